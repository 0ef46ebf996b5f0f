// Downloads from a real nginx over TLS: a file of a few MiB whole and in ranges, and redirects
// whose replies carry a body.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "PeerProcess.h"
#include "TempDir.h"
#include "libpvapicore.h"

namespace {

using libpvapi::ByteRange;
using libpvapi::core::TransferRequest;
using libpvapi::core::TransferResult;
using libpvapi::core::Transport;

// An xorshift generator with a fixed start: the bytes are the same in each run, yet have no short
// period, so a part written to the wrong place shows up in a comparison. The start must not be
// zero, since the shifts and XORs would then give zeros for ever.
std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
}

class TransportNginxTest : public ::testing::Test {
protected:
    // 3158073 bytes, which four does not divide: parts of 789518 bytes leave one byte over, and
    // the last part must pick it up.
    static constexpr std::size_t kSize = 3 * 1024 * 1024 + 12345;

    // nginx itself fills in $server_port with the port that the request came in on, so these lines
    // need not know it. The targets are a file host inside the service domain, a foreign host and
    // the web site's host.
    TransportNginxTest()
        : m_nginx(
              "    location = /moved { return 302 https://fs2.localhost:$server_port/big.bin; }\n"
              "    location = /moved-away { return 302 https://evil.example/big.bin; }\n"
              "    location = /moved-to-site { return 302 https://www.localhost:$server_port/file/x; }\n") {}

    void SetUp() override {
        const std::string why = m_nginx.Start();
        if (why == "nginx is not installed") {
            // A machine without nginx skips the tests, while any other reason for not starting is
            // a failure. The skip also returns from SetUp, so nothing below runs without a server.
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(why.empty()) << why;
        m_data = PatternBytes(kSize);
        m_nginx.Put("big.bin", m_data);
        m_settings.ca_file = m_nginx.CaFile();
        m_settings.service_domain = "localhost";
        m_settings.timing.pause = [](std::chrono::milliseconds) {};
    }

    // Downloads into a new file (or appends to `name`) and gives back what the file holds.
    std::string Download(const std::string& url, ByteRange range, TransferResult* result,
                         const std::string& name = "out.bin") {
        const std::string path = m_dir.File(name);
        FILE* file = std::fopen(path.c_str(), "w+b");
        EXPECT_NE(file, nullptr);
        const TransferRequest request =
            TransferRequest::Download({}, url, "Trovel test", file, range, nullptr, nullptr);
        *result = Transport(m_settings).Transfer(request);
        // Must come before the file is read back, as the last bytes may still be in the stdio
        // buffer.
        std::fclose(file);
        return pvtest::ReadFileBytes(path);
    }

    pvpeer::Nginx m_nginx;
    pvtest::TempDir m_dir;
    std::string m_data;
    libpvapi::core::TransportSettings m_settings;
};

TEST_F(TransportNginxTest, WholeFileArrivesByteIdentical) {
    TransferResult result;
    const std::string written =
        Download(m_nginx.Url("fs1.localhost", "/big.bin"), ByteRange::Whole(), &result);
    EXPECT_EQ(result.code, 0) << result.response;
    EXPECT_EQ(written.size(), m_data.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(written == m_data);
}

TEST_F(TransportNginxTest, FourRangesJoinToTheFile) {
    const int64_t size = static_cast<int64_t>(kSize);
    const int64_t part = size / 4;
    std::string joined;
    for (int i = 0; i < 4; ++i) {
        // The ranges include both ends: the first is 0 to 789517, the second begins at 789518. The
        // last begins at 2368554 and is left open, which gives it 789519 bytes.
        const int64_t first = i * part;
        const ByteRange range =
            i == 3 ? ByteRange::ToEnd(first) : ByteRange::Through(first, first + part - 1);
        TransferResult result;
        joined +=
            Download(m_nginx.Url("fs1.localhost", "/big.bin"), range, &result, "part" + std::to_string(i));
        EXPECT_EQ(result.code, 0) << result.response;
        EXPECT_EQ(result.response, "partial transfer ok");
    }
    EXPECT_EQ(joined.size(), m_data.size());
    EXPECT_TRUE(joined == m_data);
}

TEST_F(TransportNginxTest, PartsDownloadOnParallelThreads) {
    // As the transfer engine does: one thread per part, each with its own transport and file.
    constexpr int kParts = 4;
    const int64_t part = static_cast<int64_t>(kSize) / kParts;
    // Sized before the threads start, so no vector grows while they run. Each thread writes only
    // its own element and needs no lock.
    std::vector<TransferResult> results(kParts);
    std::vector<std::string> written(kParts);
    std::vector<std::thread> workers;
    for (int i = 0; i < kParts; ++i) {
        // `i` is captured by value, because the loop changes it while the threads run. The file
        // name made from it keeps the parts in separate files.
        workers.emplace_back([&, i] {
            const int64_t first = i * part;
            const ByteRange range =
                i == kParts - 1 ? ByteRange::ToEnd(first) : ByteRange::Through(first, first + part - 1);
            const std::string host = "fs" + std::to_string(i % 2 + 1) + ".localhost";
            written[i] = Download(m_nginx.Url(host, "/big.bin"), range, &results[i], "p" + std::to_string(i));
        });
    }
    std::string joined;
    for (int i = 0; i < kParts; ++i) {
        // A part's result may be read only after its thread has ended. Joining in order also puts
        // the parts together in file order.
        workers[i].join();
        EXPECT_EQ(results[i].code, 0) << results[i].response;
        joined += written[i];
    }
    EXPECT_TRUE(joined == m_data);
}

TEST_F(TransportNginxTest, RedirectBodyNeverReachesTheFile) {
    struct Case {
        const char* path;
        int32_t code;
        const char* text;
        bool data;  // the file holds the whole data (else nothing)
    };
    const Case cases[] = {
        {"/moved", 0, "", true},
        {"/moved-away", -1, "redirect outside: https://evil.example/big.bin", false},
        {"/moved-to-site", -1, "get new link", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TransferResult result;
        const std::string written =
            Download(m_nginx.Url("fs1.localhost", c.path), ByteRange::Whole(), &result);
        EXPECT_EQ(result.code, c.code) << result.response;
        EXPECT_NE(result.response.find(c.text), std::string::npos) << result.response;
        // nginx sends a small HTML page with each 302, which must not end up in front of the data.
        EXPECT_EQ(written.find("<html>"), std::string::npos) << "the 302 page was written";
        EXPECT_TRUE(c.data ? written == m_data : written.empty()) << written.size() << " bytes written";
    }
}

TEST_F(TransportNginxTest, RangedRedirectKeepsTheRange) {
    TransferResult result;
    // Both ends count, so 100 to 100099 is 100000 bytes. If the second request lost the range, the
    // whole file would come.
    const std::string written =
        Download(m_nginx.Url("fs1.localhost", "/moved"), ByteRange::Through(100, 100099), &result);
    EXPECT_EQ(result.code, 0) << result.response;
    EXPECT_TRUE(written == m_data.substr(100, 100000));
}

}  // namespace
