// Downloads against the local service: by file id or address, whole or by range, resumed after a
// cut, expired links ("get new link"), protected files, redirects, bad ids, and replies that must
// leave the local file alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ServiceErrors.h"
#include "SilentAcceptor.h"
#include "TransferFixture.h"

namespace {

using libpvapi::ByteRange;
using libpvapi::DownloadInfo;
using libpvapi::ResultInfo;
using pvlocal::ServiceModel;

// The last valid offset is 399999; the expected Range headers below are written out for this size
// and must change with it.
constexpr std::size_t kSize = 400000;

class DownloadTest : public pvtest::TransferFixture {
protected:
    // The base must be set up first, because AddFile already needs the running service.
    void SetUp() override {
        TransferFixture::SetUp();
        m_data = pvtest::PatternBytes(kSize);
        m_id = AddFile("data.bin", m_data);
    }

    // Stores a file under the test account and returns its id. The reference to the stored file is
    // used only inside the callback; the id leaves it as a string of its own. An empty password
    // leaves the file open to a download without one.
    std::string AddFile(const std::string& name, const std::string& bytes, const std::string& password = "") {
        return Service().WithModel([&](ServiceModel& model) {
            pvlocal::StoredFile& file =
                model.Transfers().AddFile(pvtest::LocalServiceTest::kEmail, name, bytes);
            file.password = password;
            return file.id;
        });
    }

    // A fresh download address of the file.
    std::string Link(const std::string& id) {
        DownloadInfo info;
        // This is a real download.getInfo request and lands in the service's records, so tests
        // that count requests clear them after calling Link. A failure is reported but does not
        // stop the caller, which then gets whatever address was filled in.
        const ResultInfo result = Api().DownloadGetInfo(Session(), id, &info, "");
        EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        return info.url;
    }

    // The same path for the whole test, so what one download leaves is there when the next one
    // begins.
    std::string Target() { return Temp().File("target.bin"); }

    // Starts the file anew each time, with no progress callback and no file handed in; tests that
    // append or pass an open file call DownloadFile themselves.
    ResultInfo Download(const std::string& id_or_url, ByteRange range, const std::string& password = "") {
        return Api().DownloadFile(Session(), Target(), id_or_url, false, range, nullptr, nullptr, password,
                                  nullptr, false);
    }

    // The Range header of every GET of a download link, in order ("-" when none).
    std::vector<std::string> LinkRanges() {
        std::vector<std::string> ranges;
        for (const pvlocal::RecordedRequest& request : FileServerRequests()) {
            // The dash makes a request without the header visible in the list, so a missing Range
            // cannot be mistaken for a missing request.
            ranges.push_back(request.HasHeader("range") ? request.Header("range") : "-");
        }
        return ranges;
    }

    std::string m_data;
    std::string m_id;
};

// Each range is checked twice: by the header the server saw and by the bytes in the file.
// Comparing the whole list of headers also proves that a single request was enough.
TEST_F(DownloadTest, WholeAndRangedDownloads) {
    struct Case {
        const char* what;
        ByteRange range;
        std::string header;
        std::size_t first;
        std::size_t count;
    };
    const Case cases[] = {
        {"whole", ByteRange::Whole(), "-", 0, kSize},
        {"from 1,000 to the end", ByteRange::ToEnd(1000), "bytes=1000-", 1000, kSize - 1000},
        {"0 to 999", ByteRange::Through(0, 999), "bytes=0-999", 0, 1000},
        {"one byte", ByteRange::Through(5, 5), "bytes=5-5", 5, 1},
        {"the last byte", ByteRange::Through(kSize - 1, kSize - 1), "bytes=399999-399999", kSize - 1, 1},
        {"a middle part", ByteRange::Through(100000, 199999), "bytes=100000-199999", 100000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the list would still hold the ranges of the earlier cases.
        Service().ClearRequests();
        const ResultInfo result = Download(m_id, c.range);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_EQ(result.GetMessage(), "Download OK");
        // The result carries the id as the caller gave it, not the address it was resolved to.
        EXPECT_EQ(result.GetID(), m_id);
        EXPECT_EQ(LinkRanges(), std::vector<std::string>{c.header});
        EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data.substr(c.first, c.count));
    }
}

TEST_F(DownloadTest, AnAddressIsUsedDirectly) {
    const std::string url = Link(m_id);
    // Drops the download.getInfo made by Link, so the count of one below covers the download
    // alone.
    Service().ClearRequests();
    const ResultInfo result = Download(url, ByteRange::Whole());
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    // For an address the result's id is that address itself.
    EXPECT_EQ(result.GetID(), url);
    EXPECT_EQ(Service().Requests().size(), 1u) << "no download.getInfo for an address";
    EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data);
}

// A client that normalised the path would turn /a/b/.. into /a/ and ask for something else than
// the address names. The recorded path is therefore compared with the one handed in.
TEST_F(DownloadTest, DotStepsOfAnAddressReachTheServerAsGiven) {
    const std::string link = Link(m_id);
    // Cuts off the last segment, the file name, so that the dot steps can take its place.
    const std::string folder = link.substr(0, link.rfind('/'));
    // Skips past "://" and the host to the first slash after it; what remains is the path as the
    // server records it.
    const std::string path = folder.substr(folder.find('/', folder.find("://") + 3));
    struct Case {
        const char* what;
        std::string url;
        std::string path;
    };
    const Case cases[] = {
        {"parent step", folder + "/..", path + "/.."},
        {"current step", folder + "/.", path + "/."},
        {"parent step before a query", folder + "/..?x=1", path + "/.."},
        {"dots inside a name", folder + "/a..b", path + "/a..b"},
    };
    for (const Case& c : cases) {
        Service().ClearRequests();
        const ResultInfo result = Download(c.url, ByteRange::Whole());
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << c.what << ": " << result.GetMessage();
        EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data) << c.what;
        ASSERT_EQ(FileServerRequests().size(), 1u) << c.what;
        EXPECT_EQ(FileServerRequests()[0].path, c.path) << c.what;
    }
}

// A range carries the file size known beforehand, and a partial reply that states another total is
// refused: the bytes would belong to a different version of the file. A difference of one byte in
// either direction is enough, and -1 turns the comparison off.
TEST_F(DownloadTest, AReplyForAnotherFileSizeIsRefusedWithoutRetries) {
    const int64_t size = static_cast<int64_t>(kSize);
    struct Case {
        const char* what;
        ByteRange range;
        int64_t announced;
        bool refused;
    };
    const Case cases[] = {
        {"range of the announced size", ByteRange::Through(0, 999), size, false},
        {"range of a longer file", ByteRange::Through(0, 999), size - 1, true},
        {"range of a shorter file", ByteRange::Through(1000, 1999), size + 1, true},
        {"size not known", ByteRange::Through(0, 999), -1, false},
    };
    const std::string link = Link(m_id);
    // Taken by value, because the announced size is filled into the case's own range below.
    for (Case c : cases) {
        Service().ClearRequests();
        // The first case leaves 1,000 bytes behind; without removing them the check for an empty
        // file would fail for a later refusal that never opened the target.
        std::remove(Target().c_str());
        c.range.file_size = c.announced;
        const ResultInfo result = Download(link, c.range);
        // Also holds for the refused cases: asking again would bring the same size, so there is no
        // second attempt.
        EXPECT_EQ(FileServerRequests().size(), 1u) << c.what;
        if (c.refused) {
            EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER) << c.what;
            EXPECT_NE(result.GetMessage().find("size was announced as " + std::to_string(c.announced)),
                      std::string::npos)
                << c.what << ": " << result.GetMessage();
            EXPECT_EQ(pvtest::ReadFileBytes(Target()), "") << c.what;
        } else {
            EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << c.what << ": " << result.GetMessage();
        }
    }
}

// download.getInfo without a size (the attribute missing, or 0) has not
// announced one: the file is fetched whole or by any range, its own reply
// deciding how long it is.
TEST_F(DownloadTest, ASizeOfZeroIsNotAnnouncedAndChecksNothing) {
    const std::string link = Link(m_id);
    struct Case {
        const char* what;
        std::string size;  // the attribute; empty: none
        ByteRange range;
        std::size_t first;
        std::size_t count;
    };
    const Case cases[] = {
        {"a range, no size attribute", "", ByteRange::Through(0, 999), 0, 1000},
        {"a range, size 0", " file_size=\"0\"", ByteRange::Through(1000, 1999), 1000, 1000},
        {"to the end, size 0", " file_size=\"0\"", ByteRange::ToEnd(399000), 399000, 1000},
        {"whole, size 0", " file_size=\"0\"", ByteRange::Whole(), 0, kSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pvlocal::RequestMatch info;
        info.rest_method = "download.getInfo";
        // Replaces just the next download.getInfo answer. The link inside it is a genuine one, so
        // the file request that follows reaches the stored file.
        Service().Faults().AnswerNext(200,
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"ok\">"
                                      "<download file_id=\"" +
                                          m_id + "\" url=\"" + link + "\" name=\"data.bin\"" + c.size +
                                          "/></result>",
                                      "text/xml", 1, info);
        Service().ClearRequests();
        const ResultInfo result = Download(m_id, c.range);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        // A size of 0 taken at its word would clash with the reply's 400000; one request and a
        // good result show that it was not compared.
        EXPECT_EQ(FileServerRequests().size(), 1u);
        EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data.substr(c.first, c.count));
    }
}

// The server breaks off one reply after a given number of bytes, and the client goes on from what
// it has already received. The next start is the range's first byte plus the bytes received, and
// the end stays as it was.
TEST_F(DownloadTest, ACutDownloadAsksOnlyForTheMissingBytes) {
    struct Case {
        ByteRange range;
        uint64_t cut;
        std::vector<std::string> headers;
        std::size_t first;
        std::size_t count;
    };
    const Case cases[] = {
        {ByteRange::Whole(), 100000, {"-", "bytes=100000-"}, 0, kSize},
        // One byte missing stays a one-byte range, never "to the end of the file".
        {ByteRange::Through(1000, 1999), 999, {"bytes=1000-1999", "bytes=1999-1999"}, 1000, 1000},
        // Offset 1,000 and the last byte 1,999, cut after 400 bytes: the next attempt asks for 1400-1999.
        {ByteRange::Through(1000, 1999), 400, {"bytes=1000-1999", "bytes=1400-1999"}, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.front());
        Service().ClearRequests();
        // The link is fetched before the fault is set, and its own request is then cleared away.
        const std::string url = Link(m_id);
        Service().ClearRequests();
        // Limited to one GET of a download link, so the second attempt runs through to its end.
        Service().Faults().CutAfterBytes(c.cut, 1, {"GET", "", "/dl/", ""});
        const ResultInfo result = Download(url, c.range);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_EQ(LinkRanges(), c.headers);
        // Comparing the joined bytes catches a gap or a doubled stretch at the point of the cut,
        // which a right size or header alone would not.
        EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data.substr(c.first, c.count));
    }
}

// Stops the download (a user stop) once the bytes received reach the point.
int32_t StopAt(void* user, int64_t, int64_t done) {
    // Any answer other than the 0 for going on ends the transfer; here it is -1. The pointer must
    // lead to an int64_t that lives as long as the download.
    return done >= *static_cast<int64_t*>(user) ? -1 : 0;
}

TEST_F(DownloadTest, AStoppedDownloadKeepsItsBytesAndGoesOnByAppending) {
    // Eight mebibytes against a stop at one, so that the stop comes well before the end.
    const std::string big = pvtest::PatternBytes(8 * 1048576, 7);
    const std::string id = AddFile("big.bin", big);
    int64_t stop_at = 1048576;
    const ResultInfo stopped = Api().DownloadFile(Session(), Target(), id, false, ByteRange::Whole(), StopAt,
                                                  &stop_at, "", nullptr, false);
    EXPECT_EQ(stopped.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
    EXPECT_EQ(stopped.GetMessage(), "file paused ok");
    EXPECT_EQ(Pauses(), 0) << "a user stop is never retried";
    const std::string kept = pvtest::ReadFileBytes(Target());
    // Data arrives in pieces, so more than the stopping point may have been written by the time
    // the callback answers. The resume below therefore counts from the real file length, not from
    // stop_at.
    ASSERT_GE(kept.size(), static_cast<std::size_t>(stop_at));
    ASSERT_LT(kept.size(), big.size());
    EXPECT_TRUE(kept == big.substr(0, kept.size()));

    // Appending and the starting offset belong together: the range must begin at the number of
    // bytes already in the file, or the result gets a gap or a repeated part.
    const ResultInfo resumed =
        Api().DownloadFile(Session(), Target(), id, true, ByteRange::ToEnd(static_cast<int64_t>(kept.size())),
                           nullptr, nullptr, "", nullptr, false);
    ASSERT_EQ(resumed.GetResult(), libpvapi::LIBPVAPI_OK) << resumed.GetMessage();
    EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == big);
}

TEST_F(DownloadTest, AnExpiredLinkAsksForANewOne) {
    const std::string url = Link(m_id);
    // The link was issued before this, so it is expired while the file itself is still stored.
    Service().WithModel([](ServiceModel& model) { model.Transfers().ExpireDownloadLinks(); });
    const ResultInfo expired = Download(url, ByteRange::Whole());
    EXPECT_EQ(expired.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
    // No HTTP status is reported here; the caller recognises the case by the message.
    EXPECT_EQ(expired.GetHTTPStatus(), -1);
    EXPECT_EQ(expired.GetMessage(), "get new link");
    EXPECT_EQ(Pauses(), 0) << "never retried";
    EXPECT_TRUE(pvtest::ReadFileBytes(Target()).empty());

    // A newly issued link works at once, which shows that only the address had run out.
    const ResultInfo renewed = Download(Link(m_id), ByteRange::Whole());
    ASSERT_EQ(renewed.GetResult(), libpvapi::LIBPVAPI_OK) << renewed.GetMessage();
    EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data);
}

TEST_F(DownloadTest, RedirectsInsideTheServiceAreFollowedOthersRefused) {
    struct Case {
        std::string location;
        int32_t code;
        std::string message;
    };
    const std::string url = Link(m_id);
    // Keeps the part from /dl/ on, so the same link can be put behind other host names.
    const std::string path = url.substr(url.find("/dl/"));
    const Case cases[] = {
        {HostUrl("fs3") + path, libpvapi::LIBPVAPI_OK, "Download OK"},
        {"https://evil.example" + path, libpvapi::LIBPVAPI_ERR_TRANSFER,
         "redirect outside: https://evil.example" + path},
        {"https://fs1.localhost.example" + path, libpvapi::LIBPVAPI_ERR_TRANSFER,
         "redirect outside: https://fs1.localhost.example" + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // Only requests to fs1 are redirected, and only one of them, so the request that follows
        // to fs3 gets the file.
        Service().Faults().RedirectNext(302, c.location, 1, {"GET", "fs1.localhost", "/dl/", ""});
        const ResultInfo result = Download(HostUrl("fs1") + path, ByteRange::Whole());
        EXPECT_EQ(result.GetResult(), c.code);
        EXPECT_EQ(result.GetMessage(), c.message);
        // The first case fills the target, so finding it empty afterwards also shows that a
        // refused download from the start does not leave the earlier content looking like a
        // result.
        EXPECT_TRUE(c.code == 0 ? pvtest::ReadFileBytes(Target()) == m_data
                                : pvtest::ReadFileBytes(Target()).empty());
    }
}

// The password is checked when the id is resolved, so a missing or wrong one gives the service's
// own error code, the same for both, and no download link is requested.
TEST_F(DownloadTest, AProtectedFileNeedsItsPassword) {
    const std::string id = AddFile("locked.bin", "locked bytes", "open sesame");
    struct Case {
        const char* password;
        int32_t code;
    };
    const Case cases[] = {
        {"", pvlocal::errors::kPasswordRequired},
        {"wrong", pvlocal::errors::kPasswordRequired},
        {"open sesame", libpvapi::LIBPVAPI_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        Service().ClearRequests();
        const ResultInfo result = Download(id, ByteRange::Whole(), c.password);
        EXPECT_EQ(result.GetResult(), c.code) << result.GetMessage();
        EXPECT_EQ(result.GetID(), id);
        // Searches for a part of the password without the blank, so it is found however the blank
        // is encoded in the request text.
        EXPECT_EQ(result.GetRequest().find("sesame"), std::string::npos) << "the password is masked";
        EXPECT_EQ(result.GetLog().find("sesame"), std::string::npos);
        if (c.code == 0) {
            EXPECT_EQ(pvtest::ReadFileBytes(Target()), "locked bytes");
        } else {
            // The refusal came from download.getInfo; the file server was not asked.
            EXPECT_TRUE(FileServerRequests().empty());
        }
    }
}

// Anything that is neither an address nor of one of the two lengths is turned down by the client
// itself. The lengths 5, 7, 9 and 0 lie around the allowed ones.
TEST_F(DownloadTest, FileIdsOfSixOrEightCharactersOnly) {
    struct Case {
        std::string id;
        int32_t code;
    };
    const Case cases[] = {
        {"abc12", libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT},
        {"abcdefg", libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT},
        {"abcd12345", libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT},
        {"", libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT},
        {"ftp://fs1.localhost/x", libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT},
        {"abc123", pvlocal::errors::kNotFound},    // resolved, unknown to the service
        {"abcd1234", pvlocal::errors::kNotFound},  // likewise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Service().ClearRequests();
        const ResultInfo result = Download(c.id, ByteRange::Whole());
        EXPECT_EQ(result.GetResult(), c.code);
        EXPECT_EQ(result.GetID(), c.id);
        if (c.code == libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT) {
            EXPECT_EQ(result.GetHTTPStatus(), -1);
            EXPECT_EQ(result.GetMessage(), "Invalid file ID \"" + c.id +
                                               "\" on download request (did you forget http(s):// on url?)");
            // A bad id costs no request at all.
            EXPECT_TRUE(Service().Requests().empty());
        } else {
            // The id has a valid form, so the service is asked once, and its answer of not found
            // is final.
            EXPECT_EQ(Service().Requests().size(), 1u);
        }
    }
    // An address of another scheme is no id either; the token it holds is masked in the message.
    const ResultInfo tokened = Download("ftp://fs1.localhost/dl/t0k3n/x.bin", ByteRange::Whole());
    // The mask takes the place of "dl/t0k3n" as a whole; the host and the file name stay readable.
    EXPECT_EQ(tokened.GetMessage(),
              "Invalid file ID \"ftp://fs1.localhost/********/x.bin\" on download request "
              "(did you forget http(s):// on url?)");
}

// Whether anything has connected to the listener (its connections wait, unanswered, in its queue).
bool AnythingConnected(const pvtest::SilentAcceptor& plain) {
    // A listening socket becomes readable as soon as a connection waits to be accepted. The
    // timeout of 0 makes this a look at the present state, without waiting.
    pollfd waiting{plain.Fd(), POLLIN, 0};
    return poll(&waiting, 1, 0) == 1;
}

// A download address is fetched only over https, as an upload address is sent to: the file and the
// token of its address never go in clear, nor does a reply make the client read a local file. The
// scheme's letter case does not matter; any other form is refused before a connection and before the
// local file is touched.
TEST_F(DownloadTest, OnlyAnHttpsAddressIsFetched) {
    const pvtest::SilentAcceptor plain;
    const std::string plainPort = std::to_string(plain.Port());
    // The file really exists, so a client that followed the file address would have something to
    // read and the check on the target would notice.
    const std::string secret = Temp().Write("secret.txt", "a local file the service names");
    const std::string link = Link(m_id);
    // The first five characters are the scheme, which is replaced by its upper-case form.
    const std::string upper = "HTTPS" + link.substr(5);
    struct Case {
        const char* what;
        std::string url;
        bool named;           // by download.getInfo (else handed in as the address)
        const char* refusal;  // part of the message; null: fetched
    };
    const Case cases[] = {
        {"plain http named by the service", "http://fs1.localhost:" + plainPort + "/dl/t0k3n/data.bin", true,
         "Download address refused: the file comes only from an https address"},
        {"plain http handed in", "http://fs1.localhost:" + plainPort + "/dl/t0k3n/data.bin", false,
         "Download address refused: the file comes only from an https address"},
        {"ftp", "ftp://127.0.0.1:" + plainPort + "/dl/t0k3n/data.bin", true,
         "Invalid download address from the service"},
        {"a local file", "file://" + secret, true, "Invalid download address from the service"},
        {"a blank before https", " " + link, true, "Invalid download address from the service"},
        {"upper-case https named by the service", upper, true, nullptr},
        {"upper-case https handed in", upper, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the target something to lose: opening it for a new download would already empty
        // it.
        pvtest::WriteFileBytes(Target(), "kept as it is");
        // The answer is prepared only for cases that resolve an id. For an address handed in
        // nothing would use it up, and it would be left over for a later case.
        if (c.named) {
            pvlocal::RequestMatch info;
            info.rest_method = "download.getInfo";
            Service().Faults().AnswerNext(200,
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"ok\">"
                                          "<download file_id=\"" +
                                              m_id + "\" url=\"" + c.url +
                                              "\" name=\"data.bin\" file_size=\"" + std::to_string(kSize) +
                                              "\"/></result>",
                                          "text/xml", 1, info);
        }
        Service().ClearRequests();
        // Named addresses go in by way of the file id, the others directly, so both ways into the
        // download meet the same rule.
        const ResultInfo result = Download(c.named ? m_id : c.url, ByteRange::Whole());
        if (c.refusal == nullptr) {
            ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
            EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data);
            // The checks below are for refusals only.
            continue;
        }
        EXPECT_NE(result.GetResult(), libpvapi::LIBPVAPI_OK);
        EXPECT_NE(result.GetMessage().find(c.refusal), std::string::npos) << result.GetMessage();
        // The refusal may describe the address, but the token in it must not appear.
        EXPECT_EQ(result.GetMessage().find("t0k3n"), std::string::npos) << result.GetMessage();
        EXPECT_EQ(pvtest::ReadFileBytes(Target()), "kept as it is");
        EXPECT_TRUE(FileServerRequests().empty());
        // The listener is shared by the cases and accepts nothing, so one stray connection would
        // stay queued and make the later cases fail as well; the first failure is the one to look
        // at.
        EXPECT_FALSE(AnythingConnected(plain));
    }
}

// The caller hands in a file it has opened itself and wants bytes appended. A reply that is not
// the requested range must add nothing: a 200 would bring the file from byte 0, and a 409 an error
// body.
TEST_F(DownloadTest, RepliesThatMustNotTouchTheFile) {
    struct Case {
        const char* what;
        std::function<void(pvlocal::FaultSwitches&)> fault;
        std::string message_part;
    };
    // Only the GET of a link is hit, so resolving an id or fetching a link still works.
    const pvlocal::RequestMatch links{"GET", "", "/dl/", ""};
    const Case cases[] = {
        {"range answered with 200",
         [&](pvlocal::FaultSwitches& faults) { faults.IgnoreRangeNext(pvlocal::kEveryRequest, links); },
         "Range request answered without the range"},
        {"409 on every attempt",
         [&](pvlocal::FaultSwitches& faults) { faults.FailNext(409, pvlocal::kEveryRequest, links); },
         "Server responded with error code 409"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = Link(m_id);
        const std::string before = "the bytes the part file held before";
        const std::string path = Temp().Write("part.bin", before);
        // Append mode puts each write at the end, so wrongly written bytes would show up after the
        // old ones.
        FILE* file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        c.fault(Service().Faults());
        const ResultInfo result = Api().DownloadFile(Session(), path, url, true, ByteRange::Through(100, 199),
                                                     nullptr, nullptr, "", file, false);
        // Closing flushes what is still buffered; reading the file before that could miss bytes
        // that were written by mistake.
        std::fclose(file);
        // The faults have no end of their own and would carry over into the next case.
        Service().Faults().Clear();
        EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
        EXPECT_NE(result.GetMessage().find(c.message_part), std::string::npos) << result.GetMessage();
        EXPECT_EQ(pvtest::ReadFileBytes(path), before);
    }
}

TEST_F(DownloadTest, A409IsRetriedForTheSameRange) {
    // Set before the link is fetched, but the match for GET and /dl/ leaves that request alone and
    // the single failure for the download.
    Service().Faults().FailNext(409, 1, {"GET", "", "/dl/", ""});
    const std::string url = Link(m_id);
    Service().ClearRequests();
    const ResultInfo result = Download(url, ByteRange::Through(1000, 1999));
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    // The second attempt starts at 1000 again: the body of the error reply does not count as bytes
    // received.
    EXPECT_EQ(LinkRanges(), (std::vector<std::string>{"bytes=1000-1999", "bytes=1000-1999"}));
    EXPECT_TRUE(pvtest::ReadFileBytes(Target()) == m_data.substr(1000, 1000));
}

TEST_F(DownloadTest, ADownloadFromTheStartReplacesWhatTheFileHeld) {
    // Twice the size of the download, so a file that is overwritten but not shortened would keep
    // 400000 old bytes at its end.
    const std::string path = Temp().Write("reused.bin", std::string(kSize * 2, 'x'));
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // Leaves the position at the end; the download has to go back to the start by itself before it
    // writes.
    std::fseek(file, 0, SEEK_END);
    const ResultInfo result = Api().DownloadFile(Session(), path, m_id, false, ByteRange::Whole(), nullptr,
                                                 nullptr, "", file, false);
    std::fclose(file);
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    EXPECT_TRUE(pvtest::ReadFileBytes(path) == m_data);
}

TEST_F(DownloadTest, AppendingAddsAfterWhatTheFileHolds) {
    const std::string path = Temp().Write("parts.bin", m_data.substr(0, 1000));
    // The offset of 1000 matches the 1,000 bytes already in the file, so the two pieces join
    // without a gap or an overlap.
    const ResultInfo result = Api().DownloadFile(Session(), path, m_id, true, ByteRange::ToEnd(1000), nullptr,
                                                 nullptr, "", nullptr, false);
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    EXPECT_TRUE(pvtest::ReadFileBytes(path) == m_data);
}

// The name from the service comes back unchanged, folder steps included, but the path given by the
// caller alone decides where the bytes go.
TEST_F(DownloadTest, TheServicesFileNameIsOnlyData) {
    const std::string name = "../../escaped.bin";
    const std::string id = AddFile(name, "payload");
    DownloadInfo info;
    ASSERT_EQ(Api().DownloadGetInfo(Session(), id, &info, "").GetResult(), libpvapi::LIBPVAPI_OK);
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.file_id, id);
    EXPECT_EQ(info.file_size, 7);
    const ResultInfo result = Download(id, ByteRange::Whole());
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    EXPECT_EQ(pvtest::ReadFileBytes(Target()), "payload");
    struct stat info_of_file {};
    // The name is looked up from the temporary folder and from the working directory, the two
    // places it could have been resolved against.
    EXPECT_NE(stat((Temp().Path() + "/" + name).c_str(), &info_of_file), 0);
    EXPECT_NE(stat(name.c_str(), &info_of_file), 0);
}

TEST_F(DownloadTest, NoFileWantedAndAFileThatCannotBeOpened) {
    // The last argument asks for the download without a local file: it succeeds, and the path
    // given with it is not created.
    const ResultInfo dropped = Api().DownloadFile(Session(), Temp().File("never.bin"), m_id, false,
                                                  ByteRange::Whole(), nullptr, nullptr, "", nullptr, true);
    EXPECT_EQ(dropped.GetResult(), libpvapi::LIBPVAPI_OK) << dropped.GetMessage();
    struct stat never {};
    EXPECT_NE(stat(Temp().File("never.bin").c_str(), &never), 0);

    // The folder does not exist, so opening the target has to fail.
    const std::string bad = Temp().File("no-such-folder/target.bin");
    Service().ClearRequests();
    const ResultInfo refused = Api().DownloadFile(Session(), bad, Link(m_id), false, ByteRange::Whole(),
                                                  nullptr, nullptr, "", nullptr, false);
    EXPECT_EQ(refused.GetResult(), libpvapi::LIBPVAPI_ERR_FILE);
    EXPECT_EQ(refused.GetMessage(), "Can't open file for download: " + bad);
    // Link has made its own request by now, but no link was fetched: the file is opened before the
    // download begins, so a failure there costs no transfer.
    EXPECT_TRUE(FileServerRequests().empty());
}

// The text goes out as given, with the session key the caller put in. The reply's body is returned
// as the message, while the request kept in the result has the key masked.
TEST_F(DownloadTest, RequestURLRunsAnyRequestText) {
    const ResultInfo result =
        Api().RequestURL("?method=download.getInfo&session_key=" + Session() + "&file_id=" + m_id);
    EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    EXPECT_EQ(result.GetRequest().find(Session()), std::string::npos);
    EXPECT_NE(result.GetMessage().find("<download"), std::string::npos);
}

}  // namespace
