// The readers of every request kind and the frame around them, fed with fixed replies by a
// TLS server on loopback: element and attribute rules, lists, defaults, masking.
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SilentAcceptor.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "libparcelviaapi.h"

namespace {

using libpvapi::ResultInfo;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Wraps the child elements in a successful reply, so the tests spell out only the part their
// reader looks at.
std::string Ok(const std::string& children) {
    return kDecl + "<result status=\"ok\">" + children + "</result>";
}

// Answers every GET with the next queued body (an empty list answers an empty result).
class CannedService {
public:
    // The members are set up in the order of their declaration: the directory, the certificates
    // written into it, then the server that loads them.
    CannedService()
        : m_tls(pvlocal::MakeTestCertificates(m_dir.Path(), {"localhost"}, {"127.0.0.1"})),
          m_server(m_tls.cert_file.c_str(), m_tls.key_file.c_str()) {
        // Runs on the server's threads while the test queues replies and reads targets on its own,
        // hence the lock. The target is stored with its query, as it was sent and without masking.
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_targets.push_back(request.target);
            std::string body = Ok("");
            if (!m_replies.empty()) {
                body = m_replies.front();
                m_replies.pop_front();
            }
            response.set_content(body, "text/xml");
        });
        // Binding happens here and not in the thread, so the port is known and takes connections
        // before the constructor returns. Early requests wait until the thread serves them.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // Stopping comes first, because the thread ends only when the server does. It must then be
    // joined, since destroying a running std::thread ends the program.
    ~CannedService() {
        m_server.stop();
        m_thread.join();
    }

    // Uses the address and not the name, which the certificate lists as well.
    std::string Endpoint() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/rest/"; }
    const std::string& CaFile() const { return m_tls.ca_file; }
    // One reply is used up by one HTTP request, in the order queued. A call that sends several
    // requests, such as a login, needs a reply for each.
    void Queue(const std::string& body) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.push_back(body);
    }
    // Returns a copy made under the lock, so the caller can go through it while the server goes on
    // recording.
    std::vector<std::string> Targets() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets;
    }

private:
    // Has to stay in front of m_tls and m_server, which use files in it. It is also removed last.
    pvtest::TempDir m_dir;
    pvlocal::TlsFiles m_tls;
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::deque<std::string> m_replies;
    std::vector<std::string> m_targets;
};

// Connects a real ServiceAPI to the canned server. The API object is declared after the server and
// therefore goes away before it.
class Readers : public ::testing::Test {
protected:
    void SetUp() override {
        // Built here and not in a member initializer because the endpoint holds the port the
        // server was given when it started.
        m_api = std::make_unique<libpvapi::ServiceAPI>("pvtest", libpvapi::ProxyInfo(), m_service.Endpoint());
        m_api->SetCAFile(m_service.CaFile());
        libpvapi::core::Timing timing;
        timing.pause = [](std::chrono::milliseconds) {};
        m_api->SetTiming(timing);
    }

    libpvapi::ServiceAPI& Api() { return *m_api; }
    CannedService& Service() { return m_service; }

private:
    CannedService m_service;
    std::unique_ptr<libpvapi::ServiceAPI> m_api;
};

// The same reply shapes are read by the folder and the file call, which must agree. The error
// element is collected into its own list and does not turn the result into a failure.
TEST_F(Readers, DeleteSplitsTheIdTextAndCollectsErrors) {
    // The id text is split at commas: "a1,,b2" gives an empty piece in the middle, and the comma
    // at the end of "a1,b2," adds nothing. An empty and a missing id element both give no entries,
    // although the call named two ids.
    struct Case {
        std::string id_element;
        std::vector<std::string> ids;
    } cases[] = {
        {"<id>a1,,b2</id>", {"a1", "", "b2"}},
        {"<id>a1,b2,</id>", {"a1", "b2"}},
        {"<id></id>", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id_element);
        // The first reply goes to FoldersDelete and the second to FilesDelete, so the calls below
        // have to keep this order.
        Service().Queue(Ok(c.id_element + "<error id=\"x\" code=\"14\" text=\"Folder is not empty\"/>"));
        Service().Queue(Ok(c.id_element + "<error id=\"y\" code=\"11\" text=\"File not found\"/>"));
        libpvapi::FolderInfoList folders;
        libpvapi::ErrorInfoList folder_errors;
        const ResultInfo folder_result = Api().FoldersDelete("k", "a1,b2", &folders, &folder_errors);
        libpvapi::FileInfoList files;
        libpvapi::ErrorInfoList file_errors;
        const ResultInfo file_result = Api().FilesDelete("k", "a1,b2", &files, &file_errors);
        ASSERT_EQ(folder_result.GetResult(), 0) << folder_result.GetMessage();
        ASSERT_EQ(file_result.GetResult(), 0) << file_result.GetMessage();
        std::vector<std::string> folder_ids;
        for (const auto& folder : folders) {
            folder_ids.push_back(folder->id);
        }
        std::vector<std::string> file_ids;
        for (const auto& file : files) {
            file_ids.push_back(file->id);
        }
        EXPECT_EQ(folder_ids, c.ids);
        EXPECT_EQ(file_ids, c.ids);
        // Fatal, because the next line indexes the list.
        ASSERT_EQ(folder_errors.size(), 1u);
        EXPECT_EQ(folder_errors[0]->code, 14);
        ASSERT_EQ(file_errors.size(), 1u);
        EXPECT_EQ(file_errors[0]->text, "File not found");
        if (c.id_element.empty()) {
            EXPECT_EQ(folder_result.GetID(), "a1,b2") << "no id in the reply: the list called with";
        }
    }
    // Null lists are skipped.
    Service().Queue(Ok("<id>a</id><error id=\"x\" code=\"1\" text=\"t\"/>"));
    EXPECT_EQ(Api().FoldersDelete("k", "a", nullptr, nullptr).GetResult(), 0);
}

// Attribute values come from the service as text, and this test fixes how odd ones are read.
// Numbers take the leading digits, so "12abc" is 12, while "abc", an empty value and a missing
// attribute give 0.
TEST_F(Readers, ListingsTakeDirectChildrenInOrder) {
    // The elements are mixed on purpose: readers must pick by name and keep the order. The folder
    // inside "other" lies one level too deep and must not be counted, which leaves two folders.
    Service().Queue(
        Ok("<folder id=\"1\" name=\"A\" total_size=\"abc\" total_files=\"\"/>"
           "<msg text=\"first\"/><file id=\"f1\" name=\"x\" downloads=\"12abc\" business_shared=\"true\"/>"
           "<other><folder id=\"deep\"/></other><folder id=\"2\" shared=\"1\"/><msg text=\"second\"/>"));
    libpvapi::FolderContents contents;
    ResultInfo result = Api().FoldersGetContents("k", "0", &contents);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    ASSERT_EQ(contents.GetFolderCount(), 2u) << "nothing deeper is searched";
    EXPECT_EQ(contents.GetFolder(0)->total_size, 0) << "not a number reads as 0";
    EXPECT_EQ(contents.GetFolder(0)->total_files, 0);
    EXPECT_TRUE(contents.GetFolder(1)->shared);
    ASSERT_EQ(contents.GetFileCount(), 1u);
    EXPECT_EQ(contents.GetFile(0)->downloads, 12);
    EXPECT_FALSE(contents.GetFile(0)->business_shared) << "only \"1\" is true";
    EXPECT_EQ(contents.GetFile(0)->file_size, 0);
    EXPECT_EQ(contents.GetMessage(), "second") << "the last msg wins";

    // A folder comes before the current element here, so finding current must not depend on its
    // being the first child.
    Service().Queue(Ok("<folder id=\"9\"/><current id=\"5\" name=\"Shared\" shared=\"1\"/><file id=\"f\"/>"));
    libpvapi::SharedFolderInfo shared;
    result = Api().FoldersGetShared("k", "5", &shared);
    ASSERT_EQ(result.GetResult(), 0);
    EXPECT_EQ(shared.folder.name, "Shared");
    EXPECT_EQ(shared.contents.GetFolderCount(), 1u) << "current is not listed among the folders";
    EXPECT_EQ(shared.contents.GetFileCount(), 1u);

    // A partly failed move: folders 1 and 3 go into one list and the error for 2 into the other,
    // while the call as a whole still returns 0.
    Service().Queue(Ok("<folder id=\"1\"/><error id=\"2\" code=\"10\" text=\"t\"/><folder id=\"3\"/>"));
    libpvapi::FolderInfoList moved;
    libpvapi::ErrorInfoList errors;
    ASSERT_EQ(Api().FoldersMove("k", "1,2,3", "0", &moved, &errors).GetResult(), 0);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Readers, AddressBookAndProviders) {
    libpvapi::AddressBookInfo book;
    // Set beforehand so that the check below can tell a message left alone from one overwritten
    // with an empty text.
    book.SetMessage("old");
    // The note element between the contacts is passed over and does not end the list.
    Service().Queue(Ok("<contact email=\"a@b.c\" name=\"A\"/><note/><contact email=\"d@e.f\" type=\"3\"/>"));
    ASSERT_EQ(Api().AddressBookList("k", &book).GetResult(), 0);
    ASSERT_EQ(book.GetContactCount(), 2u);
    EXPECT_EQ(book.GetContact(0)->type, 0) << "a missing type reads as 0, not -1";
    EXPECT_EQ(book.GetContact(1)->type, 3);
    EXPECT_EQ(book.GetMessage(), "old") << "no msg: the message stays";

    book.Clear();
    Service().Queue(Ok("<msg text=\"empty book\"/>"));
    ASSERT_EQ(Api().AddressBookList("k", &book).GetResult(), 0);
    EXPECT_EQ(book.GetContactCount(), 0u);
    EXPECT_EQ(book.GetMessage(), "empty book");

    // The other element has a name attribute too, but only elements called provider are taken.
    Service().Queue(Ok("<provider name=\"P\" url=\"u\" icon=\"i\"/><other name=\"no\"/>"));
    libpvapi::ProvidersInfo providers;
    ASSERT_EQ(Api().AuthGetProviders("KEY", "1", &providers).GetResult(), 0);
    ASSERT_EQ(providers.GetProviderCount(), 1u);
    EXPECT_EQ(providers.GetProvider(0)->icon, "i");
}

// A login sends two requests, one for a token and one that uses it, so two replies are queued.
TEST_F(Readers, LoginReadsChildTextsByTheirRules) {
    Service().Queue(Ok("<token>t0k</token>"));
    Service().Queue(
        Ok("<session_key>sk</session_key><capable_upload>true</capable_upload>"
           "<capable_download>1</capable_download><membership_ends>4102444800</membership_ends>"
           "<bandwidth_left>x</bandwidth_left><points>7</points>"));
    libpvapi::AuthInfo auth;
    // A value other than 0, so that the 0 expected below proves that unreadable text is stored as
    // 0 and does not leave the field as it was.
    auth.session_info.bandwidth_left = 99;
    const ResultInfo result = Api().AuthLogin("KEY", "u", "pw", "1", &auth);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(auth.session_key, "sk");
    // The text must be "1" to count as true, as with attributes; the word "true" does not.
    EXPECT_FALSE(auth.capable_upload);
    EXPECT_TRUE(auth.capable_download);
    // Larger than 2147483647, the highest 32-bit signed value, so the time has to pass through
    // 64-bit types all the way.
    EXPECT_EQ(auth.membership_ends, 4102444800LL);
    EXPECT_EQ(auth.session_info.bandwidth_left, 0);
    EXPECT_EQ(auth.session_info.points, 7);
    const auto targets = Service().Targets();
    // Guards the index below: target 0 is the token request and target 1 the login.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[1].find("&token=t0k&tokened_password=" + libpvapi::URLEncode("")), std::string::npos);
    EXPECT_EQ(result.GetMessage().find(">sk<"), std::string::npos) << "session key masked in the stored body";
}

TEST_F(Readers, RecordsAndIdsAroundTheReply) {
    libpvapi::FolderInfo folder;
    // Marks the record, so that the checks can tell whether a call wrote to it.
    folder.name = "kept";
    // A failed request reads nothing.
    Service().Queue(kDecl +
                    "<result status=\"fail\"><error code=\"10\" text=\"Folder not found\"/></result>");
    ResultInfo result = Api().FoldersGetInfo("k", "12", &folder);
    EXPECT_EQ(result.GetResult(), 10);
    EXPECT_EQ(folder.name, "kept");
    // The reply has no id, so the result carries the one the call was made with.
    EXPECT_EQ(result.GetID(), "12");
    // A reply without the element fills the record with the empty reading.
    Service().Queue(Ok(""));
    result = Api().FoldersGetInfo("k", "12", &folder);
    EXPECT_EQ(result.GetResult(), 0);
    // After a success without a folder element the old name is gone: the record is overwritten,
    // not merged. A failed request left it alone above.
    EXPECT_EQ(folder.name, "");
    // folders.create keeps no id of its own; a reply's id wins over the call's.
    Service().Queue(Ok("<folder id=\"77\"/>"));
    EXPECT_EQ(Api().FoldersCreate("k", "n", false, "0", "", &folder).GetID(), "");
    Service().Queue(Ok("<id>other</id><file id=\"f\"/>"));
    // The record pointer may be null; the result's id is still filled in, here from the reply and
    // not from the "f" passed in.
    EXPECT_EQ(Api().FilesGetInfo("k", "f", nullptr).GetID(), "other");
    // "fail" without an error element: the frame reports that it could not read the reply.
    Service().Queue(kDecl + "<result status=\"fail\"/>");
    result = Api().FilesGetInfo("k", "abc123", nullptr);
    // Taken by itself, the parser gives code 0 for such a reply. The API must not pass that on as
    // a success, so it returns 409, a text of its own and the id of the call.
    EXPECT_EQ(result.GetResult(), 409);
    EXPECT_EQ(result.GetMessage(), "Error: Unknown error parsing data from the server response");
    EXPECT_EQ(result.GetID(), "abc123");
    // The stored request starts at the question mark, without host and path, and holds asterisks
    // in place of the session key.
    EXPECT_EQ(result.GetRequest(), "?method=files.getInfo&session_key=********&file_id=abc123");
    EXPECT_NE(result.GetLog().find("Exception while executing inner macro code"), std::string::npos);
}

// The caller must get the real password in the record, while the message and log kept with the
// result must not contain it. So masking may touch the stored copies, but not the text the record
// is read from.
TEST_F(Readers, PasswordsOfRepliesNeverReachStoredTexts) {
    Service().Queue(Ok("<file id=\"f\" name=\"n\" password=\"s3cr3t-file\"/>"));
    libpvapi::FileInfo file;
    ResultInfo result = Api().FilesGetInfo("k", "f", &file);
    ASSERT_EQ(result.GetResult(), 0);
    EXPECT_EQ(file.password, "s3cr3t-file");
    EXPECT_EQ(result.GetMessage().find("s3cr3t"), std::string::npos) << result.GetMessage();
    EXPECT_EQ(result.GetLog().find("s3cr3t"), std::string::npos) << result.GetLog();

    Service().Queue(Ok("<folder id=\"1\" password=\"s3cr3t-folder\"/>"));
    libpvapi::FolderInfo folder;
    result = Api().FoldersGetInfo("k", "1", &folder);
    EXPECT_EQ(folder.password, "s3cr3t-folder");
    EXPECT_EQ(result.GetMessage().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(result.GetLog().find("s3cr3t"), std::string::npos);
}

// Stands in for a program that supplies its login data when asked. It fills all five outputs and
// agrees to the renewal.
bool Credentials(std::string* api_key, std::string* user, std::string* password, std::string* version,
                 libpvapi::AuthInfo** auth) {
    // Static because its address is handed out: the caller goes on using the record after this
    // function has returned.
    static libpvapi::AuthInfo record;
    *api_key = "KEY";
    *user = "u";
    *password = "pw";
    *version = "1";
    *auth = &record;
    return true;
}

// Four requests are expected: the call with the old key, the token request, the login and the call
// repeated with the new key.
TEST_F(Readers, RenewalRepeatsOnceWithTheNewKeyOnly) {
    // Code 6 is the session error that starts the renewal.
    const std::string expired =
        kDecl + "<result status=\"fail\"><error code=\"6\" text=\"Invalid session key\"/></result>";
    Service().Queue(expired);
    Service().Queue(Ok("<token>t</token>"));
    Service().Queue(Ok("<session_key>NEWKEY</session_key>"));
    // The repeated call fails in the same way. Another renewal would send more requests and break
    // the count of four below.
    Service().Queue(expired);
    Api().SetAuthCallback(Credentials);
    const ResultInfo result = Api().FoldersGetContents("OLDKEY", "5", nullptr);
    EXPECT_EQ(result.GetResult(), 6) << "a second session error is returned unchanged";
    const auto targets = Service().Targets();
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[0], "/rest/?method=folders.getContents&session_key=OLDKEY&folder_id=5");
    // Differs from the first request in the key alone, so the other parameters must survive the
    // renewal unchanged.
    EXPECT_EQ(targets[3], "/rest/?method=folders.getContents&session_key=NEWKEY&folder_id=5");
    EXPECT_EQ(result.GetRequest(), "?method=folders.getContents&session_key=********&folder_id=5");
}

// Nothing answers at the endpoint, so the result can come only from the text of the failed
// transfer. It takes the same route as the parser's row for such a text: code 403 with status 0.
TEST(Frame, TransportFailureIsAnHttpErrorWithStatusZero) {
    // A port that was free a moment ago and has no listener now.
    const int port = pvtest::FreeLoopbackPort();
    // Port 0 would mean that no free port was found, and the rest would test nothing.
    ASSERT_NE(port, 0);
    libpvapi::ServiceAPI api("pvtest", libpvapi::ProxyInfo(),
                             "https://127.0.0.1:" + std::to_string(port) + "/rest/");
    libpvapi::core::Timing timing;
    // Takes the waiting out of any pause between attempts.
    timing.pause = [](std::chrono::milliseconds) {};
    api.SetTiming(timing);
    const ResultInfo result = api.AuthCheckSession("SECRETKEY", nullptr);
    EXPECT_EQ(result.GetResult(), 403);
    EXPECT_EQ(result.GetHTTPStatus(), 0);
    // The failure text is copied into the message, so the key, which is part of the request, could
    // get in with it. The next two checks make sure that neither message nor log shows it.
    EXPECT_NE(result.GetMessage().find("Raw follows:\n"), std::string::npos);
    EXPECT_EQ(result.GetMessage().find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(result.GetLog().find("SECRETKEY"), std::string::npos);
}

}  // namespace
