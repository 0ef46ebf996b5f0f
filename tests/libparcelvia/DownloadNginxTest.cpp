// Downloads through the client object from a real nginx over TLS (a fresh test CA trusted through
// the CA-file setting): whole, by ranges, resumed by appending, and a link that sends the client to
// the web site.
#include <gtest/gtest.h>

#include <string>

#include "PeerProcess.h"
#include "TempDir.h"
#include "TransferFixture.h"
#include "libparcelviaapi.h"

namespace {

using libpvapi::ByteRange;
using libpvapi::ResultInfo;

// 5,247,201 bytes: neither a whole number of mebibytes nor divisible by four, so parts of equal
// size leave a remainder to get right.
constexpr int64_t kSize = 5 * 1048576 + 4321;

class DownloadNginxTest : public ::testing::Test {
protected:
    // The extra location answers one exact path with a redirect to the www host on the same port,
    // which stands for a link that is no longer valid.
    DownloadNginxTest()
        : m_nginx(
              "    location = /expired { return 302 https://www.localhost:$server_port/file/abc123; }\n") {}

    void SetUp() override {
        const std::string why = m_nginx.Start();
        // The reason is compared as exact text, so it must match what Start returns. Skipping in
        // SetUp keeps the test body from running, which matters because m_api is still null here.
        if (why == "nginx is not installed") {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(why.empty()) << why;
        m_data = pvtest::PatternBytes(kSize, 99);
        m_nginx.Put("data.bin", m_data);
        m_api = std::make_unique<libpvapi::ServiceAPI>("Trovel test", libpvapi::ProxyInfo(),
                                                       m_nginx.Url("localhost", "/rest/"));
        m_api->SetCAFile(m_nginx.CaFile());
        m_api->SetServiceDomain("localhost");
        libpvapi::core::Timing timing;
        // Pauses return at once, so a retry would not slow the test down.
        timing.pause = [](std::chrono::milliseconds) {};
        m_api->SetTiming(timing);
    }

    // The path is turned into a full address on the fs1 host and handed in where a file id could
    // stand, so the session and the password stay empty.
    ResultInfo Download(const std::string& path, ByteRange range, bool append, const std::string& target) {
        return m_api->DownloadFile(std::string(), target, m_nginx.Url("fs1.localhost", path), append, range,
                                   nullptr, nullptr, std::string(), nullptr, false);
    }

    // Members are destroyed in reverse order: the client goes first, then the folder it wrote to,
    // then the server.
    pvpeer::Nginx m_nginx;
    pvtest::TempDir m_dir;
    std::string m_data;
    std::unique_ptr<libpvapi::ServiceAPI> m_api;
};

TEST_F(DownloadNginxTest, DownloadsArriveByteIdentical) {
    struct Case {
        const char* what;
        ByteRange range;
        int64_t first;
        int64_t count;
    };
    // Both ends of a range count: 1048576 through 3145727 is 3145727 - 1048576 + 1 = 2097152
    // bytes.
    const Case cases[] = {
        {"whole", ByteRange::Whole(), 0, kSize},
        {"to the end", ByteRange::ToEnd(1000), 1000, kSize - 1000},
        {"first 1,000 bytes", ByteRange::Through(0, 999), 0, 1000},
        {"one byte", ByteRange::Through(77, 77), 77, 1},
        {"a middle part", ByteRange::Through(1048576, 3145727), 1048576, 2097152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one target without appending, so each shorter result must also replace
        // the longer one before it.
        const std::string target = m_dir.File("out.bin");
        const ResultInfo result = Download("/data.bin", c.range, false, target);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_EQ(result.GetMessage(), "Download OK");
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
        EXPECT_TRUE(pvtest::ReadFileBytes(target) ==
                    m_data.substr(static_cast<std::size_t>(c.first), static_cast<std::size_t>(c.count)));
    }
}

TEST_F(DownloadNginxTest, FourPartsAppendedMakeTheFile) {
    const std::string target = m_dir.File("joined.bin");
    // Integer division gives 1,311,800 and leaves one byte over, which the open-ended last range
    // picks up: it brings 1,311,801 bytes.
    const int64_t part = kSize / 4;
    for (int i = 0; i < 4; ++i) {
        const int64_t first = i * part;
        const ByteRange range =
            i == 3 ? ByteRange::ToEnd(first) : ByteRange::Through(first, first + part - 1);
        // The first part starts the file and the later ones append, so the order of the parts
        // decides the result.
        const ResultInfo result = Download("/data.bin", range, i > 0, target);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    }
    EXPECT_TRUE(pvtest::ReadFileBytes(target) == m_data);
}

TEST_F(DownloadNginxTest, ALinkToTheWebSiteAsksForANewLink) {
    const std::string target = m_dir.File("expired.bin");
    const ResultInfo result = Download("/expired", ByteRange::Whole(), false, target);
    EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
    // The redirect stays within the service domain, yet the www host is answered with this message
    // and none of its page may end up in the file.
    EXPECT_EQ(result.GetMessage(), "get new link");
    EXPECT_TRUE(pvtest::ReadFileBytes(target).empty());
}

}  // namespace
