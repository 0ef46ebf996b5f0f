// The file servers: whole files, single ranges, 416, HEAD, and the hosts they answer on.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HttpFetch.h"
#include "LocalServiceTest.h"

namespace {

using pvtest::Fetch;
using pvtest::FetchResult;

// Makes test bytes whose value depends on the block as well as on the place within it. The factor
// 7 is odd, so 256 neighbours run through all 256 values, and i / 251 shifts each further block of
// 251 by one. Bytes 0 and 256 therefore differ (0 and 1), and blocks that are swapped, lost or
// sent twice do not pass as right. The pattern repeats only after 251 * 256 = 64256 bytes.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// Puts one 1000-byte file in the service's store and fetches it over HTTPS from the host and with
// the range and method that a test names. The upload tests reach past HTTP as well: they make the
// upload, and read back its stored bytes and its data folder, through WithModel.
class FileServerTest : public pvtest::LocalServiceTest {
public:
    void SetUp() override {
        LocalServiceTest::SetUp();
        Service().PutFile("/files/abc123/data.bin", m_bytes);
    }

    FetchResult Get(const std::string& host, const std::string& path, const std::string& range = "",
                    const std::string& method = "GET") {
        pvtest::FetchOptions options;
        options.ca_file = CaFile();
        options.range = range;
        options.method = method;
        return Fetch(HostUrl(host) + path, options);
    }

    // Built together with the fixture object, so it is ready when SetUp() stores it. The last
    // valid offset is 999.
    const std::string m_bytes = Pattern(1000);
};

TEST_F(FileServerTest, RangesAreAnsweredWithTheRightSliceAndHeaders) {
    struct Case {
        const char* range;
        long status;
        const char* content_range;
        size_t first;
        size_t count;
    };
    // An end past the file is cut to 999, so 990-5000 gives 10 bytes. "-10" means the last 10
    // bytes, from 1000 - 10 = 990, and "-5000" is cut to the whole file but is still a 206. A
    // start at 1000 or later has no byte to send and gets 416 with the size alone. Two ranges in
    // one request are not served as such: the whole file comes with 200.
    const Case cases[] = {
        {"", 200, "", 0, 1000},
        {"0-99", 206, "bytes 0-99/1000", 0, 100},
        {"1-1", 206, "bytes 1-1/1000", 1, 1},
        {"900-", 206, "bytes 900-999/1000", 900, 100},
        {"990-5000", 206, "bytes 990-999/1000", 990, 10},
        {"-10", 206, "bytes 990-999/1000", 990, 10},
        {"-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"999-999", 206, "bytes 999-999/1000", 999, 1},
        {"1000-", 416, "bytes */1000", 0, 0},
        {"5000-6000", 416, "bytes */1000", 0, 0},
        {"0-1,5-6", 200, "", 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const FetchResult reply = Get("fs1", "/files/abc123/data.bin", c.range);
        EXPECT_EQ(reply.status, c.status) << reply.headers;
        EXPECT_EQ(reply.Header("Content-Range"), c.content_range);
        // The 416 rows have a count of 0, so the same line checks that their body is empty.
        EXPECT_EQ(reply.body, m_bytes.substr(c.first, c.count));
        if (c.status != 416) {
            EXPECT_EQ(reply.Header("Content-Length"), std::to_string(c.count));
        }
    }
}

TEST_F(FileServerTest, EveryFileServerHostServesTheStore) {
    for (const std::string host : {"fs1", "fs2", "fs3", "fs4"}) {
        SCOPED_TRACE(host);
        const FetchResult reply = Get(host, "/files/abc123/data.bin", "10-19");
        EXPECT_EQ(reply.status, 206);
        EXPECT_EQ(reply.body, m_bytes.substr(10, 10));
    }
    // The path exists in the store, but the API host does not serve the store.
    EXPECT_EQ(Get("api", "/files/abc123/data.bin").status, 404);
    EXPECT_EQ(Get("fs1", "/files/abc123/other.bin").status, 404);
    // The web site's own page ("/file/ID" is a file's download page, which serves the file).
    const FetchResult web = Get("www", "/");
    EXPECT_EQ(web.status, 200);
    EXPECT_NE(web.body.find("<html>"), std::string::npos);
}

TEST_F(FileServerTest, HeadGivesTheSizeWithoutTheBody) {
    const FetchResult reply = Get("fs2", "/files/abc123/data.bin", "", "HEAD");
    // The length announces 1000 bytes that never follow; the OK shows that the client does not
    // take this for a cut transfer.
    EXPECT_EQ(reply.code, CURLE_OK) << reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Length"), "1000");
    EXPECT_EQ(reply.Header("Accept-Ranges"), "bytes");
    EXPECT_TRUE(reply.body.empty());
}

TEST_F(FileServerTest, ReplacedFileIsServedAnewAndBinaryBytesSurvive) {
    std::string all_bytes;
    // The very first byte is zero, and line ends are among the rest, so handling the body as text
    // would shorten or change it.
    for (int i = 0; i < 256; ++i) {
        all_bytes += static_cast<char>(i);
    }
    // The new content is shorter, 256 bytes in place of 1000, so leftovers of the old file would
    // show.
    Service().PutFile("/files/abc123/data.bin", all_bytes);
    EXPECT_EQ(Get("fs3", "/files/abc123/data.bin").body, all_bytes);
    Service().PutFile("/files/empty.bin", "");
    const FetchResult empty = Get("fs1", "/files/empty.bin");
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.empty());
    // An empty file has no byte 0, so even the widest range cannot be met, while a request without
    // a range gets 200 and no bytes.
    EXPECT_EQ(Get("fs1", "/files/empty.bin", "0-").status, 416);
}

TEST_F(FileServerTest, RequestsToTheFileServersAreLogged) {
    // Emptied so that the two requests below, sent one after the other, are entries 0 and 1.
    Service().ClearRequests();
    Get("fs4", "/files/abc123/data.bin", "5-9");
    pvtest::FetchOptions put;
    put.ca_file = CaFile();
    put.method = "PUT";
    put.body = std::string(321, 'x');
    Fetch(HostUrl("fs1") + "/upload/nowhere?password=hidden&x=1", put);
    const auto requests = Service().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].host, "fs4.localhost");
    EXPECT_EQ(requests[0].Header("range"), "bytes=5-9");
    EXPECT_EQ(requests[0].status, 206);
    EXPECT_FALSE(requests[0].HasHeader("remote_addr"));
    EXPECT_EQ(requests[1].method, "PUT");
    // The body's bytes are counted even though nothing takes the upload and the answer is 404.
    EXPECT_EQ(requests[1].body_size, 321u);
    EXPECT_EQ(requests[1].status, 404);
    // The log masks the value of the password parameter and keeps the rest of the address as it
    // was sent.
    EXPECT_EQ(requests[1].target, "/upload/nowhere?password=***&x=1");
}

// The files made in a folder from now on, counted from the kernel's notices (read after the
// requests ended, so nothing is waited for).
class CreatedFiles {
public:
    // Non-blocking mode matters for Count(): with no notice left, read() then fails at once
    // instead of waiting for the next file. Only creation is watched, so a file renamed into the
    // folder is not counted.
    explicit CreatedFiles(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) {
            inotify_add_watch(m_fd, folder.c_str(), IN_CREATE);
        }
    }
    ~CreatedFiles() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;

    bool Watching() const { return m_fd >= 0; }
    // Reading takes the notices off the kernel's queue, so the sum is kept in m_count and a second
    // call gives the running total, not 0.
    size_t Count() {
        // The buffer is read as inotify_event records, so it must have their alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                m_count += (event->mask & IN_CREATE) != 0 ? 1 : 0;
                // The records differ in length: a fixed head is followed by len bytes of file
                // name, padding included. Stepping by the head alone would land inside a name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    int m_fd;
    size_t m_count = 0;
};

// Upload bodies of every size, whole or in pieces: every byte arrives in
// order, and each body is written once, straight into the upload's own file
// (the one file the upload makes in the data folder), whatever its size.
TEST_F(FileServerTest, UploadBodiesOfEverySizeArriveWhole) {
    // A start and a length; the Content-Range header wants the last byte instead, hence the - 1
    // where it is built.
    struct Piece {
        size_t first;
        size_t length;
    };
    struct Case {
        const char* name;
        size_t total;
        std::vector<Piece> pieces;  // empty: one request without Content-Range
    };
    constexpr size_t kLarge = (9u << 20) + 17;
    const Case cases[] = {
        {"small, whole", 1000, {}},
        {"large, whole", kLarge, {}},
        {"large first piece, small second", kLarge + 1000, {{0, kLarge}, {kLarge, 1000}}},
        {"small first piece, large second", kLarge + 1000, {{0, 1000}, {1000, kLarge}}},
        {"large pieces after a small one",
         2 * kLarge + 1000,
         {{0, 1000}, {1000, kLarge}, {1000 + kLarge, kLarge}}},
    };
    const std::string folder =
        Service().WithModel([](pvlocal::ServiceModel& model) { return model.Transfers().DataFolderPath(); });
    for (const Case& c : cases) {
        const std::string bytes = Pattern(c.total);
        // The upload is made before the watch starts, so the one file counted below must appear
        // while the bodies arrive.
        const std::string id = Service().WithModel(
            [](pvlocal::ServiceModel& model) { return model.Transfers().CreateUpload("").id; });
        const std::string address = HostUrl("fs1") + "/upload?u=" + id + "&userfile=big.bin";
        std::vector<Piece> pieces = c.pieces;
        // The whole body becomes a single piece so that one loop serves both kinds. Whether a
        // header is sent is still decided by c.pieces, which stays empty here.
        if (pieces.empty()) {
            pieces.push_back({0, c.total});
        }
        Service().ClearRequests();
        CreatedFiles created(folder);
        ASSERT_TRUE(created.Watching());
        FetchResult last;
        for (const Piece& piece : pieces) {
            pvtest::FetchOptions put;
            put.ca_file = CaFile();
            put.method = "PUT";
            put.body = bytes.substr(piece.first, piece.length);
            if (!c.pieces.empty()) {
                // Both ends are included: the first piece of kLarge = 9437201 bytes goes as
                // 0-9437200/9438201.
                put.headers.push_back("Content-Range: bytes " + std::to_string(piece.first) + "-" +
                                      std::to_string(piece.first + piece.length - 1) + "/" +
                                      std::to_string(c.total));
            }
            last = Fetch(address, put);
            ASSERT_EQ(last.status, 200) << c.name << ": " << last.body;
        }
        // Only the reply to the last piece names the stored file, so the earlier replies may be
        // overwritten.
        const std::string file_id = pvtest::ElementText(last.body, "file_id");
        ASSERT_FALSE(file_id.empty()) << c.name << ": " << last.body;
        // The file belongs to the model, so its bytes are copied out inside the call. An unknown
        // id gives an empty string, which then fails the comparison.
        const std::string stored = Service().WithModel([&](pvlocal::ServiceModel& model) {
            const pvlocal::StoredFile* file = model.Transfers().FindFile(file_id);
            return file != nullptr ? file->bytes->ReadAll() : std::string();
        });
        EXPECT_TRUE(stored == bytes) << c.name << ": " << stored.size() << " of " << bytes.size() << " bytes";
        EXPECT_EQ(created.Count(), 1u) << c.name << ": files made in the data folder";
        const auto requests = Service().Requests();
        ASSERT_EQ(requests.size(), pieces.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(requests[i].body_size, pieces[i].length) << c.name << " piece " << i;
        }
    }
}

// Hands out the bytes of a body up to `stop`, then ends the request.
struct CutFeed {
    // A reference, so the string must outlive the transfer.
    const std::string& bytes;
    size_t at;
    size_t stop;

    // libcurl calls this for more body bytes and takes at most size * count of them at a time.
    // Returning 0 would mean the normal end of the body; the abort value breaks the request off
    // instead.
    static size_t Read(char* buffer, size_t size, size_t count, void* user) {
        auto* feed = static_cast<CutFeed*>(user);
        if (feed->at >= feed->stop) {
            return CURL_READFUNC_ABORT;
        }
        const size_t n = std::min(size * count, feed->stop - feed->at);
        std::memcpy(buffer, feed->bytes.data() + feed->at, n);
        feed->at += n;
        return n;
    }
};

// A piece cut short is not taken: the upload's count stays where it was, and
// what the piece wrote into the upload's file on its way goes again, so that
// the file holds the bytes counted and no more.
TEST_F(FileServerTest, APieceCutShortLeavesTheUploadAsItWas) {
    constexpr size_t kFirst = 1000;
    // With the cut at half, the service is sent 4194304 of the 8388608 bytes that the piece
    // announces.
    constexpr size_t kPiece = 8u << 20;
    const std::string bytes = Pattern(kFirst + kPiece);
    const std::string id = Service().WithModel(
        [](pvlocal::ServiceModel& model) { return model.Transfers().CreateUpload("").id; });
    const std::string address = HostUrl("fs1") + "/upload?u=" + id + "&userfile=cut.bin&chunked=1";
    const auto range = [&](size_t first, size_t length) {
        return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) +
               "/" + std::to_string(bytes.size());
    };
    pvtest::FetchOptions put;
    put.ca_file = CaFile();
    put.method = "PUT";
    put.body = bytes.substr(0, kFirst);
    put.headers = {range(0, kFirst)};
    // After a piece that does not complete the upload, the reply is the number of bytes held so
    // far, here 1000.
    ASSERT_EQ(Fetch(address, put).body, std::to_string(kFirst) + "\n");

    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    // The feed starts at offset 1000, where the first piece ended, and stops at 1000 + 4194304 =
    // 4195304.
    CutFeed feed{bytes, kFirst, kFirst + kPiece / 2};
    curl_slist* headers = curl_slist_append(nullptr, range(kFirst, kPiece).c_str());
    // A header name with nothing after the colon makes libcurl leave that header out, so it sends
    // the body without first waiting for the service's consent.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, CaFile().c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // This sets the announced length to the full piece, which is how the service can tell that the
    // body ended early.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kPiece));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CutFeed::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &feed);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_ABORTED_BY_CALLBACK);
    // The handle goes first because libcurl uses the header list without copying it.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    // Stopping waits until every request is done with.
    Service().Stop();
    const uint64_t held = Service().WithModel(
        [&](pvlocal::ServiceModel& model) { return model.Transfers().FindUpload(id)->HeldSize(); });
    EXPECT_EQ(held, kFirst);
    const std::string folder =
        Service().WithModel([](pvlocal::ServiceModel& model) { return model.Transfers().DataFolderPath(); });
    std::vector<uintmax_t> sizes;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        sizes.push_back(entry.file_size());
    }
    // Comparing the whole list checks two things at once: there is exactly one file, and it is
    // back to 1000 bytes.
    EXPECT_EQ(sizes, std::vector<uintmax_t>{kFirst}) << "the files of the data folder";
}

}  // namespace
