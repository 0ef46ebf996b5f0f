// The client object, its results, records and lists, without any exchange.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "libparcelviaapi.h"
#include "libpvapicore.h"

namespace {

using libpvapi::ParseFlag;
using libpvapi::ParseInt32;
using libpvapi::ParseInt64;

// Checks the parts of the client library that need no service: number parsing, results, reply
// records, lists and the client object itself. The parsing tests set the rules that the record
// tests then rely on, since a record's Read takes texts from a lookup and turns them into numbers
// and flags. The list tests cover index limits and who frees the records. The client object tests
// cover copying, the thread it may be made on and the HTTP library's state after objects are
// destroyed; the last one tries a connection to a closed loopback port.
struct NumberCase {
    const char* text;
    int64_t as64;
    int32_t as32;
};

TEST(NumberRules, ReadTextsByTheSignedSaturatingRules) {
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // not a digit, so "12 34" gives 12. In "- 5" the blank after the sign ends the number before
    // any digit, which gives 0. Values beyond a type's range stop at its limit.
    const NumberCase cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"42", 42, 42},
        {"  \t17xyz", 17, 17},
        {"+8", 8, 8},
        {"-5", -5, -5},
        {"- 5", 0, 0},
        {"12 34", 12, 12},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648LL, 2147483647},
        {"4294967296", 4294967296LL, 2147483647},
        {"-2147483649", -2147483649LL, INT32_MIN},
        {"9223372036854775807", INT64_MAX, 2147483647},
        {"9223372036854775808", INT64_MAX, 2147483647},
        {"-9223372036854775808", INT64_MIN, INT32_MIN},
        {"-99999999999999999999999", INT64_MIN, INT32_MIN},
        {"123456789012345678901234567890", INT64_MAX, 2147483647},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInt64(c.text), c.as64);
        // The 32-bit result is clamped, not cut down to its low bits. 4294967296 is 2 to the power
        // 32, whose low 32 bits are zero, yet 2147483647 is expected.
        EXPECT_EQ(ParseInt32(c.text), c.as32);
    }
}

TEST(NumberRules, FlagIsTrueOnlyForExactlyOne) {
    EXPECT_TRUE(ParseFlag("1"));
    // "01", " 1" and "1 " would all read as 1 under the number rules above, so a flag has to be
    // compared as text and not parsed.
    for (const char* text : {"", "0", "true", "yes", "01", " 1", "1 ", "2"}) {
        EXPECT_FALSE(ParseFlag(text)) << text;
    }
}

TEST(ResultInfo, PresetAndErrorText) {
    // A result that nobody filled in counts as a failure, so a path that forgets to set it cannot
    // pass for success.
    const libpvapi::ResultInfo preset;
    EXPECT_EQ(preset.GetHTTPStatus(), -1);
    EXPECT_EQ(preset.GetResult(), libpvapi::LIBPVAPI_ERR_UNKNOWN);
    EXPECT_EQ(preset.GetMessage(), "Unknown error");

    const libpvapi::ResultInfo ok(200, libpvapi::LIBPVAPI_OK, "<result status=\"ok\"/>", "log", "abc123");
    EXPECT_EQ(ok.GetErrorText(), "No error");
    // With the longer constructor a failure code brings no error text of its own, while
    // LIBPVAPI_OK gives "No error". In the three-argument form below, the last argument is the
    // error text.
    const libpvapi::ResultInfo failed(200, 10, "", "", "");
    EXPECT_EQ(failed.GetErrorText(), "");
    const libpvapi::ResultInfo service(200, 6, "Session expired");
    EXPECT_EQ(service.GetErrorText(), "Session expired");

    // The request text is set on the copy after construction, so finding it in the assigned object
    // shows that assignment carries later changes as well as the constructor's values.
    libpvapi::ResultInfo copy = ok;
    copy.SetRequest("?method=files.getInfo");
    libpvapi::ResultInfo assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetRequest(), "?method=files.getInfo");
    EXPECT_EQ(assigned.GetID(), "abc123");
    EXPECT_EQ(assigned.GetLog(), "log");
}

// A lookup over a table of reply values.
struct Reply {
    std::map<std::string, std::string> values;
    libpvapi::ValueLookup Lookup() const { return libpvapi::LookupIn(values); }
};

TEST(Records, FileInfoReadsEveryFieldByItsRule) {
    const Reply reply{{{"id", "abc123"},
                       {"name", "report.pdf"},
                       {"upload_time", "4294967296"},
                       {"file_size", "6000000000"},
                       {"downloads", "x"},
                       {"time_limit", "-7"},
                       {"limit_action", "3"},
                       {"limit_action_to_folder", "f1"},
                       {"business_shared", "1"},
                       {"not_owned", "true"}}};
    libpvapi::FileInfo file;
    // Filled beforehand because the reply has no description: Read must overwrite the field and
    // not skip it, or a reused record would keep old data.
    file.description = "stale";
    file.Read(reply.Lookup());
    EXPECT_EQ(file.id, "abc123");
    EXPECT_EQ(file.name, "report.pdf");
    EXPECT_EQ(file.description, "") << "a missing value reads as empty text";
    EXPECT_EQ(file.upload_time, 4294967296LL) << "times read as 64-bit, past 2038";
    EXPECT_EQ(file.file_size, 6000000000LL) << "64-bit rule";
    // The reply says "x", which holds no digits and so reads as 0 without any error.
    EXPECT_EQ(file.downloads, 0);
    EXPECT_EQ(file.time_limit, -7);
    EXPECT_EQ(file.limit_action, 3);
    EXPECT_EQ(file.limit_action_to_folder, "f1");
    EXPECT_TRUE(file.business_shared);
    // The reply says "true", but a flag is set only by "1".
    EXPECT_FALSE(file.not_owned);
}

TEST(Records, LoginFillsTheSessionFiguresToo) {
    const Reply reply{{{"session_key", "k1"},
                       {"membership_ends", "-1"},
                       {"capable_upload", "1"},
                       {"capable_download", "yes"},
                       {"bandwidth_left", "-1"},
                       {"diskspace_used", "12345678901"},
                       {"points", "99999999999"}}};
    libpvapi::AuthInfo auth;
    // One Read fills both the login record and the session record nested in it from the same flat
    // set of values.
    auth.Read(reply.Lookup());
    EXPECT_EQ(auth.session_key, "k1");
    EXPECT_EQ(auth.membership_ends, -1);
    EXPECT_TRUE(auth.capable_upload);
    EXPECT_FALSE(auth.capable_download);
    EXPECT_EQ(auth.session_info.bandwidth_left, -1);
    EXPECT_EQ(auth.session_info.diskspace_used, 12345678901LL);
    // Points follow the 32-bit rule, so 99999999999 stops at the upper limit. The used disk space
    // above is just as far out of that range but is kept in full, being 64-bit.
    EXPECT_EQ(auth.session_info.points, 2147483647);

    libpvapi::AuthInfo kept;
    kept = auth;
    EXPECT_EQ(kept.session_info.diskspace_used, 12345678901LL);
}

TEST(Records, ContactTypeIsUnsetUntilReadAndZeroWhenTheReplyLacksIt) {
    libpvapi::ContactInfo made;
    // The value -1 marks a type that was never read. Once a reply has been read, a missing type is
    // empty text, which parses to 0, so the two states can be told apart.
    EXPECT_EQ(made.type, -1);
    libpvapi::ContactInfo read;
    // The temporary Reply lives until the end of this whole statement, so its map still exists
    // while Read uses the lookup.
    read.Read(Reply{{{"email", "a@b.c"}, {"name", "A"}}}.Lookup());
    EXPECT_EQ(read.type, 0);
    EXPECT_EQ(read.email, "a@b.c");
    const libpvapi::ContactInfo copy(read);
    EXPECT_EQ(copy.name, "A");
}

TEST(Records, DefaultsOfTheSmallRecords) {
    const libpvapi::ProxyInfo proxy;
    EXPECT_FALSE(proxy.enabled);
    EXPECT_EQ(proxy.type, libpvapi::PROXY_NONE);
    // An address that was never set is reported as null, not as an empty string, so callers have
    // to test the pointer.
    EXPECT_EQ(proxy.GetAddress(), nullptr);
    EXPECT_EQ(proxy.GetCredentials(), nullptr);
    const libpvapi::ErrorInfo error;
    EXPECT_EQ(error.code, 0);
    EXPECT_TRUE(error.text.empty());
}

TEST(Lists, IndexedGettersGiveNullOutOfRange) {
    libpvapi::FolderContents contents;
    EXPECT_EQ(contents.GetFile(0), nullptr);
    EXPECT_EQ(contents.GetFolder(0), nullptr);
    contents.AddFile(new libpvapi::FileInfo());
    contents.AddFolder(new libpvapi::FolderInfo());
    EXPECT_NE(contents.GetFile(0), nullptr);
    // The index equal to the count is the first one out of range. With one file stored, 0 is valid
    // and 1 gives null.
    EXPECT_EQ(contents.GetFile(contents.GetFileCount()), nullptr);
    EXPECT_EQ(contents.GetFolder(1), nullptr);

    libpvapi::AddressBookInfo book;
    EXPECT_EQ(book.GetContact(0), nullptr);
    book.AddContact(new libpvapi::ContactInfo());
    EXPECT_EQ(book.GetContactCount(), 1u);
    EXPECT_EQ(book.GetContact(1), nullptr);
    book.Clear();
    EXPECT_EQ(book.GetContactCount(), 0u);

    libpvapi::ProvidersInfo providers;
    EXPECT_EQ(providers.GetProvider(0), nullptr);
}

TEST(Lists, ListThatDoesNotOwnLeavesItsRecordsAlive) {
    libpvapi::FileInfo* taken = nullptr;
    {
        libpvapi::FolderContents contents;
        contents.AddFile(new libpvapi::FileInfo());
        taken = contents.GetFile(0);
        taken->name = "kept";
        // Has to be set before the closing brace, where the list is destroyed. From there on the
        // record has no other owner, and the unique_ptr below frees it.
        contents.owns = false;
    }
    // Still ours to use and to free.
    std::unique_ptr<libpvapi::FileInfo> owned(taken);
    EXPECT_EQ(owned->name, "kept");
}

// The client object: the first one is made on this test program's main thread.
class ClientObject : public ::testing::Test {
protected:
    // The proxy is switched on explicitly, because a default record is disabled and has type
    // PROXY_NONE.
    static libpvapi::ProxyInfo Proxy(const std::string& address) {
        libpvapi::ProxyInfo proxy;
        proxy.enabled = true;
        proxy.type = libpvapi::PROXY_HTTP;
        proxy.address = address;
        return proxy;
    }
};

TEST_F(ClientObject, CopiesCarryTheSettingsAndKeepThemWhenTheMainObjectChanges) {
    libpvapi::ServiceAPI api("Trovel test", Proxy("127.0.0.1:3128"), "https://api.localhost:1/rest/");
    api.SetCAFile("/tmp/ca.pem");
    EXPECT_FALSE(api.IsCopy());
    const libpvapi::ServiceAPI copy(api);
    EXPECT_TRUE(copy.IsCopy());
    EXPECT_EQ(copy.GetProxy().address, "127.0.0.1:3128");
    EXPECT_EQ(copy.GetCAFile(), "/tmp/ca.pem");
    EXPECT_EQ(copy.GetURL(), "https://api.localhost:1/rest/");
    // The change is made after the copy was taken. The copy must keep port 3128, so a copy holds
    // its own settings and does not look them up in the object it came from.
    api.SetProxy(Proxy("127.0.0.1:9999"));
    EXPECT_EQ(copy.GetProxy().address, "127.0.0.1:3128");
    EXPECT_EQ(api.GetProxy().address, "127.0.0.1:9999");
}

TEST_F(ClientObject, RefusesToBeMadeOnAnotherThread) {
    const libpvapi::ServiceAPI main_object("Trovel test", {}, "https://api.localhost:1/rest/");
    bool refused = false;
    std::string text;
    std::thread worker([&] {
        // The exception must be caught inside the thread: one that leaves a thread function ends
        // the whole program.
        try {
            libpvapi::ServiceAPI api("Trovel test", {}, "https://api.localhost:1/rest/");
        } catch (const libpvapi::ServiceError& error) {
            refused = true;
            text = error.what();
        }
    });
    // Joining before the checks also makes the worker's writes to the flag and the text visible
    // here, so no lock is needed.
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(text, "Initializing the libparcelvia API object from a child thread is not allowed");
    // A copy may be made anywhere.
    std::thread copier([&] { const libpvapi::ServiceAPI copy(main_object); });
    copier.join();
}

TEST_F(ClientObject, TheHttpLibraryStaysUsableAfterObjectsAreDestroyed) {
    {
        libpvapi::ServiceAPI api("Trovel test", {}, "https://api.localhost:1/rest/");
        const libpvapi::ServiceAPI copy(api);
    }
    // Made after the object and its copy are both gone. If the destruction of either shut the HTTP
    // library down for good, this one could not transfer anything.
    const libpvapi::ServiceAPI survivor("Trovel test", {}, "https://api.localhost:1/rest/");
    // Port 1 on loopback refuses: the library must report that, not a failed set-up.
    auto request = libpvapi::core::TransferRequest::ServiceRequest({}, "http://127.0.0.1:1/", "Trovel test");
    request.attempts = 0;
    const libpvapi::core::TransferResult result = survivor.MakeTransport().Transfer(request);
    // 7 is libcurl's code for a failed connection, which shows that the library was working and
    // really tried the port.
    EXPECT_EQ(result.code, 7) << result.response;
    EXPECT_EQ(result.response.rfind("Curl error text: ", 0), 0u);
}

}  // namespace
