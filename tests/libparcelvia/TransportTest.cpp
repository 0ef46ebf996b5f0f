// The transport against the local service's file servers and REST endpoint: ranges, resumption,
// redirects, retries, stalls, time-outs and TLS checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LocalServiceTest.h"
#include "PatternBytes.h"
#include "libpvapicore.h"
#include "pvbuildconfig.h"

namespace {

using libpvapi::ByteRange;
using libpvapi::core::TransferRequest;
using libpvapi::core::TransferResult;
using libpvapi::core::Transport;
using namespace std::chrono_literals;

constexpr const char* kFilePath = "/files/data.bin";
// The cases below contain numbers worked out from this size, such as "bytes=299000-" for the last
// 1000 bytes. Whoever changes it must change them too.
constexpr std::size_t kFileSize = 300000;

class TransportTest : public pvtest::LocalServiceTest {
protected:
    void SetUp() override {
        // Comes first, since the lines below already use the service and its CA file.
        LocalServiceTest::SetUp();
        m_data = pvtest::PatternBytes(kFileSize);
        Service().PutFile(kFilePath, m_data);
        m_settings.ca_file = CaFile();
        m_settings.service_domain = "localhost";
        m_settings.timing.retry_pause = 0ms;
        // Counts and returns at once. The transport pauses only before a retry, so m_pauses tells
        // how many retries there were.
        m_settings.timing.pause = [this](std::chrono::milliseconds) { ++m_pauses; };
    }

public:
    // Public because the cases' arrange functions call it through a TransportTest reference, which
    // the test classes derived from this one may not do with a protected member.
    std::string FileUrl(const std::string& host = "fs1") const { return HostUrl(host) + kFilePath; }

protected:
    struct Outcome {
        TransferResult result;
        std::string written;
    };

    // Runs one transfer into target.bin. Opening it with "w+b" empties it, so the bytes of an
    // earlier case in the same test cannot pass for those of this one.
    Outcome Download(const std::string& url, ByteRange range, int attempts = libpvapi::core::kAttempts,
                     libpvapi::ProgressCallback callback = nullptr, void* user = nullptr) {
        const std::string path = Temp().File("target.bin");
        FILE* file = std::fopen(path.c_str(), "w+b");
        EXPECT_NE(file, nullptr);
        TransferRequest request =
            TransferRequest::Download({}, url, "Trovel test", file, range, callback, user);
        request.attempts = attempts;
        Outcome outcome;
        outcome.result = Transport(m_settings).Transfer(request);
        // Closed before it is read by its path, so that buffered bytes are on disk.
        std::fclose(file);
        outcome.written = pvtest::ReadFileBytes(path);
        return outcome;
    }

    // By default the request is made once; `attempts` is the number of further tries, so 3 allows
    // four requests.
    TransferResult Request(const std::string& url, int attempts = 0) {
        TransferRequest request = TransferRequest::ServiceRequest({}, url, "Trovel test");
        request.attempts = attempts;
        return Transport(m_settings).Transfer(request);
    }

    // The Range header of every request for the test file, in order ("" when none was sent).
    std::vector<std::string> RangesAsked() {
        std::vector<std::string> ranges;
        for (const auto& request : Service().Requests()) {
            // Compares the path alone, so the requests that a redirect sends to another file host
            // for the same path are counted as well.
            if (request.path == kFilePath) {
                ranges.push_back(request.Header("range"));
            }
        }
        return ranges;
    }

    std::vector<std::string> HostsAsked() {
        std::vector<std::string> hosts;
        for (const auto& request : Service().Requests()) {
            hosts.push_back(request.host);
        }
        return hosts;
    }

    // For tests that run several cases against one service: a fault set for every request would
    // otherwise last into the next case. The settings are left as they are.
    void Reset() {
        Service().Faults().Clear();
        Service().ClearRequests();
        m_pauses = 0;
    }

    std::string m_data;
    libpvapi::core::TransportSettings m_settings;
    std::atomic<int> m_pauses{0};
};

// One download with the fault set up for it and what must come of it. `arrange` may be null for an
// undisturbed service. `pauses` counts retries only; following a redirect is not a retry and adds
// none.
struct DownloadCase {
    const char* name;
    std::function<void(TransportTest&)> arrange;
    ByteRange range;
    int32_t code;
    const char* text;                 // part of the result text
    std::vector<std::string> ranges;  // Range headers of the requests for the file
    int64_t first;                    // the file must hold the data from here...
    int64_t count;                    // ...this many bytes (-1: to the end)
    int pauses;
};

TEST_F(TransportTest, DownloadCases) {
    pvlocal::RequestMatch fs1;
    fs1.host = "fs1.localhost";
    const int64_t size = static_cast<int64_t>(kFileSize);
    // A retry goes on from the bytes already written. Cut after 100000 bytes, a whole download
    // next asks for "bytes=100000-". Bytes 1000 to 200999 cut after 50000 continue at 1000 + 50000
    // = 51000 and keep their end. Where nothing was written, as with a server that ignores the
    // range, each retry repeats the same range. A lasting fault takes four requests and three
    // pauses, one before each retry.
    const DownloadCase cases[] = {
        {"whole file", nullptr, ByteRange::Whole(), 0, "", {""}, 0, -1, 0},
        {"closed range",
         nullptr,
         ByteRange::Through(1000, 1499),
         0,
         "partial transfer ok",
         {"bytes=1000-1499"},
         1000,
         500,
         0},
        {"range to the end",
         nullptr,
         ByteRange::ToEnd(size - 1000),
         0,
         "partial transfer ok",
         {"bytes=299000-"},
         size - 1000,
         1000,
         0},
        {"one byte", nullptr, ByteRange::Through(7, 7), 0, "partial transfer ok", {"bytes=7-7"}, 7, 1, 0},
        {"cut whole download resumes after the bytes written",
         [](TransportTest& t) { t.Service().Faults().CutAfterBytes(100000); },
         ByteRange::Whole(),
         0,
         "",
         {"", "bytes=100000-"},
         0,
         -1,
         1},
        {"cut range keeps its end",
         [](TransportTest& t) { t.Service().Faults().CutAfterBytes(50000); },
         ByteRange::Through(1000, 200999),
         0,
         "partial transfer ok",
         {"bytes=1000-200999", "bytes=51000-200999"},
         1000,
         200000,
         1},
        {"redirect inside the domain is followed",
         [&](TransportTest& t) { t.Service().Faults().RedirectNext(302, t.FileUrl("fs2"), 1, fs1); },
         ByteRange::Whole(),
         0,
         "",
         {"", ""},
         0,
         -1,
         0},
        {"relative redirect is followed",
         [](TransportTest& t) { t.Service().Faults().RedirectNext(307, kFilePath); },
         ByteRange::Through(10, 19),
         0,
         "partial transfer ok",
         {"bytes=10-19", "bytes=10-19"},
         10,
         10,
         0},
        {"redirect outside the domain is refused at once",
         [](TransportTest& t) {
             // One request and no pause: a redirect out of the service domain is final, since
             // asking again would not make the target acceptable.
             t.Service().Faults().RedirectNext(302, "https://evil.example/files/data.bin");
         },
         ByteRange::Whole(),
         -1,
         "redirect outside: https://evil.example/",
         {""},
         0,
         0,
         0},
        {"step down to http is refused",
         [](TransportTest& t) {
             // The host is inside the domain and only the scheme differs, so this case fails if
             // the check looks at the host alone.
             t.Service().Faults().RedirectNext(
                 302, "http://fs2.localhost:" + std::to_string(t.Port()) + kFilePath);
         },
         ByteRange::Whole(),
         -1,
         "redirect outside: ",
         {""},
         0,
         0,
         0},
        {"redirect to the web site asks for a new link",
         [](TransportTest& t) { t.Service().Faults().RedirectNext(302, t.HostUrl("www") + "/file/abc123"); },
         ByteRange::Whole(),
         -1,
         "get new link",
         {""},
         0,
         0,
         0},
        {"endless redirects stop after ten hops",
         [](TransportTest& t) {
             // Set for every request without a host to match, so fs2 redirects to itself. The
             // first request is not a hop, which is why one more request than kMaxRedirects is
             // expected.
             t.Service().Faults().RedirectNext(302, t.FileUrl("fs2"), pvlocal::kEveryRequest);
         },
         ByteRange::Whole(), -1, "Too many redirects",
         std::vector<std::string>(libpvapi::core::kMaxRedirects + 1, ""), 0, 0, 0},
        {"whole answer to a range once: refused, then asked again",
         [](TransportTest& t) { t.Service().Faults().IgnoreRangeNext(1); },
         ByteRange::Through(1000, 1499),
         0,
         "partial transfer ok",
         {"bytes=1000-1499", "bytes=1000-1499"},
         1000,
         500,
         1},
        {"whole answer to a range always: failure, nothing written",
         [](TransportTest& t) { t.Service().Faults().IgnoreRangeNext(pvlocal::kEveryRequest); },
         ByteRange::ToEnd(1000), -1, "Range request answered without the range",
         std::vector<std::string>(4, "bytes=1000-"), 0, 0, 3},
        {"two server errors are retried",
         [](TransportTest& t) { t.Service().Faults().FailNext(503, 2); },
         ByteRange::Whole(),
         0,
         "",
         {"", "", ""},
         0,
         -1,
         2},
        {"a lasting 404 uses every attempt",
         [](TransportTest& t) { t.Service().Faults().FailNext(404, pvlocal::kEveryRequest); },
         ByteRange::Whole(),
         22,
         "\n -> Server responded with error code 404",
         {"", "", "", ""},
         0,
         0,
         3},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Calling an empty std::function would throw, and the undisturbed cases have none.
        if (c.arrange) {
            c.arrange(*this);
        }
        const Outcome outcome = Download(FileUrl(), c.range);
        EXPECT_EQ(outcome.result.code, c.code) << outcome.result.response << "\n" << outcome.result.log;
        EXPECT_NE(outcome.result.response.find(c.text), std::string::npos) << outcome.result.response;
        // The whole list is compared, so one request too many, one too few or a wrong order fails
        // the case.
        EXPECT_EQ(RangesAsked(), c.ranges);
        // A count of 0 expects an empty file, a negative one all the data from `first`, any other
        // exactly that many bytes.
        const std::string expected =
            c.count == 0 ? std::string()
                         : m_data.substr(static_cast<std::size_t>(c.first),
                                         c.count < 0 ? std::string::npos : static_cast<std::size_t>(c.count));
        EXPECT_TRUE(outcome.written == expected)
            << "written " << outcome.written.size() << " bytes, expected " << expected.size();
        EXPECT_EQ(m_pauses.load(), c.pauses);
    }
}

TEST_F(TransportTest, RedirectGoesToTheTargetHost) {
    pvlocal::RequestMatch fs1;
    fs1.host = "fs1.localhost";
    // Only a request to fs1 is redirected, so the one that follows at fs3 gets the file.
    Service().Faults().RedirectNext(301, FileUrl("fs3"), 1, fs1);
    const Outcome outcome = Download(FileUrl(), ByteRange::Whole());
    EXPECT_EQ(outcome.result.code, 0);
    EXPECT_EQ(HostsAsked(), (std::vector<std::string>{"fs1.localhost", "fs3.localhost"}));
    EXPECT_NE(outcome.result.log.find("fs3.localhost"), std::string::npos);
}

// Serves both ways: the test sets how the callback is to answer, and the callback records what it
// was told. Left as it is, it answers 0 and only records.
struct ProgressLog {
    int calls = 0;
    int64_t last_done = 0;
    int64_t total = 0;
    int32_t answer = 0;       // what the callback answers...
    int answers_left = -1;    // ...this many times (-1: always), then 0
    int64_t answer_from = 0;  // and only once this many bytes are done (0 before)
};

int32_t RecordProgress(void* user, int64_t total, int64_t done) {
    auto& log = *static_cast<ProgressLog*>(user);
    ++log.calls;
    log.last_done = done;
    log.total = total;
    // An answer of 0 lets the transfer go on. With answer 1, answers_left 1 and answer_from 1, a
    // report of 0 bytes gets 0, the first report with bytes gets 1, and all later ones get 0
    // again.
    if (log.answers_left == 0 || done < log.answer_from) {
        return 0;
    }
    // A negative count is left alone and therefore never runs out.
    if (log.answers_left > 0) {
        --log.answers_left;
    }
    return log.answer;
}

TEST_F(TransportTest, ProgressCountsFromTheStartOfTheFile) {
    ProgressLog progress;
    const Outcome outcome = Download(FileUrl(), ByteRange::Through(1000, 1499), 0, RecordProgress, &progress);
    EXPECT_EQ(outcome.result.code, 0);
    EXPECT_GT(progress.calls, 0);
    // The position is that in the file, 1000 + 500, while the total is the length of the range
    // only.
    EXPECT_EQ(progress.last_done, 1500);
    EXPECT_EQ(progress.total, 500);
}

// A caller that holds a download to a speed limit waits inside its progress reports; meanwhile the
// connection fills up. It can keep its limit only if it hears where each request starts and then
// of every block before the next is read, not of everything the connection held at once.
struct PositionLog {
    std::vector<int64_t> positions;
    std::function<void(int64_t)> onReport;
};

int32_t LogPosition(void* user, int64_t, int64_t done) {
    auto& log = *static_cast<PositionLog*>(user);
    log.positions.push_back(done);
    log.onReport(done);
    return 0;
}

TEST_F(TransportTest, EachRequestReportsItsStartAndThenEveryBlockBeforeReadingTheNext) {
    constexpr int64_t kStart = 1000;
    constexpr int64_t kHeldAfter = 150000;  // bytes of the first reply before it is cut
    constexpr int64_t kTlsRecord = 16384;   // the most one read gives
    const pvlocal::RequestMatch file{"GET", "", kFilePath, ""};
    // The reply stands still after 150000 bytes, at position 151000 of the file. The test can then
    // tell when all the bytes that this reply will give have been sent.
    Service().Faults().StallNext(1, file, kHeldAfter);
    PositionLog log;
    bool waited = false;
    bool released = false;
    log.onReport = [&](int64_t done) {
        // The report of the start, 1000, does not wait; the first one with bytes does. By the time
        // it returns, the service has sent its 150000 bytes, so a transport that reported once for
        // everything already received would make one great jump.
        if (!waited && done > kStart) {
            // The caller waits (as for its limit) until the service has sent all it will.
            waited = true;
            EXPECT_TRUE(Service().Faults().WaitForStalls(1, 10s));
        }
        // Reached only when the bytes held up to the stall have all been reported. The release
        // then ends this reply, and the retry asks for "bytes=151000-".
        if (!released && done == kStart + kHeldAfter) {
            // Cut there: the retry is a second request, from where this one ended.
            released = true;
            Service().Faults().ReleaseStalls();
        }
    };
    const Outcome outcome =
        Download(FileUrl(), ByteRange::ToEnd(kStart), libpvapi::core::kAttempts, LogPosition, &log);
    ASSERT_EQ(outcome.result.code, 0) << outcome.result.response;
    EXPECT_TRUE(outcome.written == m_data.substr(kStart));
    EXPECT_EQ(RangesAsked(), (std::vector<std::string>{"bytes=1000-", "bytes=151000-"}));
    ASSERT_FALSE(log.positions.empty());
    EXPECT_EQ(log.positions.front(), kStart);
    EXPECT_EQ(log.positions.back(), static_cast<int64_t>(kFileSize));
    // Equal neighbours are allowed, because the second request reports its start, 151000, which
    // the first had already reached. No step may go back or exceed one read.
    for (size_t i = 1; i < log.positions.size(); ++i) {
        EXPECT_LE(log.positions[i - 1], log.positions[i]) << i;
        EXPECT_LE(log.positions[i] - log.positions[i - 1], kTlsRecord) << "report " << i;
    }
}

// The caller holds its speed limit by pacing in the progress reports: however many blocks libcurl
// reads in one go on a fast line, no report may come later than one block after the last.
TEST_F(TransportTest, ProgressIsReportedForEveryBlockOfAFile) {
    struct Steps {
        int64_t last = 0;
        int64_t largest = 0;
    } steps;
    // The callback is a plain function pointer, which only a lambda without captures converts to;
    // the steps therefore travel through `user`.
    const auto record = [](void* user, int64_t, int64_t done) -> int32_t {
        auto& s = *static_cast<Steps*>(user);
        // Keeps the widest gap between two reports. Several blocks passed over in one report would
        // show up as a gap of more than one block.
        s.largest = std::max(s.largest, done - s.last);
        s.last = done;
        return 0;
    };
    const std::string big = pvtest::PatternBytes(8 * 1048576, 7);
    Service().PutFile("/files/big.bin", big);
    const Outcome outcome =
        Download(HostUrl("fs1") + "/files/big.bin", ByteRange::Whole(), 0, record, &steps);
    EXPECT_EQ(outcome.result.code, 0) << outcome.result.response;
    EXPECT_EQ(steps.last, static_cast<int64_t>(big.size()));
    EXPECT_LE(steps.largest, 102400);  // the block size asked of libcurl for files
}

// A stop answered to a block's report ends the request there: nothing libcurl still reads
// before its next own report reaches the file.
TEST_F(TransportTest, StopAnsweredToABlockEndsTheFileThere) {
    const std::string big = pvtest::PatternBytes(8 * 1048576, 9);
    Service().PutFile("/files/big.bin", big);
    ProgressLog progress;
    // Stops at the first report that has bytes. The file is 8 MiB, so plenty is still to come at
    // that moment.
    progress.answer = -1;
    progress.answer_from = 1;
    const Outcome outcome =
        Download(HostUrl("fs1") + "/files/big.bin", ByteRange::Whole(), 3, RecordProgress, &progress);
    // 42 is libcurl's code for a transfer ended by a callback. Three retries were allowed, but a
    // stop asked for by the user is not retried.
    EXPECT_EQ(outcome.result.code, 42);
    EXPECT_EQ(outcome.result.response, "file paused ok");
    // The file must end exactly where the stopping report stood: a block written after it would
    // make the file longer than last_done.
    EXPECT_EQ(static_cast<int64_t>(outcome.written.size()), progress.last_done);
    EXPECT_LT(outcome.written.size(), big.size());
    EXPECT_TRUE(outcome.written == big.substr(0, outcome.written.size()));
}

// In these cases the reply holds still after its first 1000 bytes, so the callback surely sees them.
TEST_F(TransportTest, UserStopEndsAtOnceWithoutRetry) {
    Service().Faults().StallNext(1, {}, 1000);
    ProgressLog progress;
    progress.answer = -1;
    progress.answer_from = 1;
    // Retries are allowed on purpose, so that the single request and the missing pause below show
    // that the stop itself prevented them.
    const Outcome outcome = Download(FileUrl(), ByteRange::Whole(), 3, RecordProgress, &progress);
    EXPECT_EQ(outcome.result.code, 42);
    EXPECT_EQ(outcome.result.response, "file paused ok");
    EXPECT_EQ(progress.last_done, 1000);
    EXPECT_EQ(RangesAsked().size(), 1u);
    EXPECT_EQ(m_pauses.load(), 0);
    EXPECT_TRUE(outcome.written == m_data.substr(0, 1000));
}

TEST_F(TransportTest, OtherCallbackAnswerIsAFailedAttempt) {
    Service().Faults().StallNext(1, {}, 1000);
    ProgressLog progress;
    // Any answer but 0 ends the attempt, yet only -1 counts as the user's stop. With 1, given
    // once, the single retry allowed here asks for the rest from byte 1000 and completes the file.
    progress.answer = 1;
    progress.answers_left = 1;
    progress.answer_from = 1;
    const Outcome outcome = Download(FileUrl(), ByteRange::Whole(), 1, RecordProgress, &progress);
    EXPECT_EQ(outcome.result.code, 0) << outcome.result.response;
    EXPECT_EQ(RangesAsked(), (std::vector<std::string>{"", "bytes=1000-"}));
    EXPECT_EQ(m_pauses.load(), 1);
    EXPECT_TRUE(outcome.written == m_data);
}

TEST_F(TransportTest, StallIsReportedAsTimeout) {
    // Bytes that stop moving for more than a second end the attempt.
    m_settings.timing.file_stall_limit = 1s;
    Service().Faults().StallNext(pvlocal::kEveryRequest, {}, 1000);
    ProgressLog progress;
    const Outcome outcome = Download(FileUrl(), ByteRange::Whole(), 1, RecordProgress, &progress);
    // The same code as for a stop by the user; only the text "timeout" tells the two apart.
    EXPECT_EQ(outcome.result.code, 42);
    EXPECT_EQ(outcome.result.response, "timeout");
    // Each attempt got the first 1000 bytes of what it asked for; the retry asked only for what was missing.
    EXPECT_EQ(RangesAsked(), (std::vector<std::string>{"", "bytes=1000-"}));
    EXPECT_TRUE(outcome.written == m_data.substr(0, 2000));
}

TEST_F(TransportTest, AStalledOrTricklingFileTransferIsRetriedLikeACut) {
    struct Case {
        const char* what;
        std::function<void(pvlocal::FaultSwitches&)> fault;
    };
    const pvlocal::RequestMatch file{"GET", "", kFilePath, ""};
    // The trickle keeps bytes moving, so a watch for complete silence would miss it; the rate has
    // to be judged as well. Each fault hits one request, which leaves the retry undisturbed.
    const Case cases[] = {
        {"no byte for the stall limit",
         [&](pvlocal::FaultSwitches& faults) { faults.StallNext(1, file, 1000); }},
        {"a trickle far below any useful rate",
         [&](pvlocal::FaultSwitches& faults) { faults.TrickleNext(1, 50ms, 1, file); }},
    };
    m_settings.timing.file_stall_limit = 1s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Service().Faults().Clear();
        Service().ClearRequests();
        m_pauses = 0;
        c.fault(Service().Faults());
        // No progress callback: the transfer is watched all the same.
        const Outcome outcome = Download(FileUrl(), ByteRange::Whole());
        EXPECT_EQ(outcome.result.code, 0) << outcome.result.response;
        EXPECT_TRUE(outcome.written == m_data);
        EXPECT_EQ(m_pauses, 1);
        const std::vector<std::string> ranges = RangesAsked();
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "");
        // Only the start of the header is checked, because how far the trickle got before it was
        // cut depends on timing.
        EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u) << "the retry goes on from the bytes already written";
    }
}

TEST_F(TransportTest, TlsRefusesAWrongHostNameAndAnUntrustedAuthority) {
    // A loopback name that the certificate does not list.
    const TransferResult wrong_name =
        Request("https://other.localhost:" + std::to_string(Port()) + kFilePath);
    // 60 is libcurl's code for a peer certificate that fails verification.
    EXPECT_EQ(wrong_name.code, 60) << wrong_name.response;
    m_settings.ca_file.clear();
    const TransferResult untrusted = Request(FileUrl());
    EXPECT_EQ(untrusted.code, 60) << untrusted.response;
    m_settings.ca_file = Temp().Write("not-a-ca.pem", "nothing here\n");
    const TransferResult bad_bundle = Request(FileUrl());
    // Which code a bundle without any certificate gives is left open; it must only not pass as
    // success.
    EXPECT_NE(bad_bundle.code, 0);
    // Holds for all three tries: the connection fails in the TLS handshake, before the address or
    // any header is sent.
    EXPECT_TRUE(Service().Requests().empty());
}

TEST_F(TransportTest, FailuresThatCannotChangeEndAtOnceWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(libpvapi::core::TransportSettings&)> arrange;
        std::string url;
        int32_t code;
        std::string reason;
    };
    const std::string port = std::to_string(Port());
    // The three failures would be the same on each try: a certificate does not change between
    // attempts, and the file's 300000 bytes stay above a cap of 1000.
    const Case cases[] = {
        {"a host name the certificate does not list", [](libpvapi::core::TransportSettings&) {},
         "https://other.localhost:" + port + kFilePath, 60, "Curl error text: "},
        {"an authority that is not trusted",
         [](libpvapi::core::TransportSettings& settings) { settings.ca_file.clear(); }, FileUrl(), 60,
         "Curl error text: "},
        {"a reply over the size cap",
         [](libpvapi::core::TransportSettings& settings) { settings.reply_cap = 1000; }, FileUrl(), 23,
         "(reply larger than 1000 bytes)"},
    };
    // Each case edits m_settings, so it starts from this copy; without it, the cleared CA file
    // would make the next case fail for the wrong reason.
    const libpvapi::core::TransportSettings original = m_settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_settings = original;
        c.arrange(m_settings);
        m_pauses = 0;
        Service().ClearRequests();
        const TransferResult result = Request(c.url, libpvapi::core::kAttempts);
        EXPECT_EQ(result.code, c.code) << result.response;
        EXPECT_NE(result.response.find(c.reason), std::string::npos) << result.response;
        EXPECT_EQ(m_pauses, 0) << "tried again";
        // The two certificate cases send no request at all; the capped reply needs one.
        EXPECT_LE(Service().Requests().size(), 1u);
    }
}

TEST_F(TransportTest, ServiceRequestReturnsHeadersAndBodyAndMasksTheLog) {
    const TransferResult result =
        Request(Endpoint() + "?method=auth.createToken&api_key=" + PV_API_KEY + "&api_version=1.2");
    EXPECT_EQ(result.code, 0) << result.response;
    EXPECT_EQ(result.response.rfind("HTTP/1.1 200", 0), 0u) << result.response;
    // The body follows directly on the empty line that ends the headers, so the caller gets the
    // complete reply as one text.
    EXPECT_NE(result.response.find("\r\n\r\n<?xml"), std::string::npos);
    EXPECT_NE(result.response.find("<token>"), std::string::npos);
    // The key is part of the address, and the log has to mention the request without it.
    EXPECT_EQ(result.log.find(PV_API_KEY), std::string::npos) << result.log;
    EXPECT_NE(result.log.find("libpvapi::core::api::content\n"), std::string::npos);
}

TEST_F(TransportTest, ServiceRequestErrorsAreRetriedAndTold) {
    Service().Faults().FailNext(404, pvlocal::kEveryRequest);
    const TransferResult result = Request(Endpoint() + "?method=auth.createToken", 3);
    EXPECT_EQ(result.code, 22);
    const std::string tail = "\n -> Server responded with error code 404";
    // Keeps the unsigned subtraction in the next check from wrapping round on a short text.
    ASSERT_GE(result.response.size(), tail.size());
    EXPECT_EQ(result.response.substr(result.response.size() - tail.size()), tail);
    EXPECT_EQ(result.response.rfind("Curl error text: ", 0), 0u);
    // The first request and three retries, with a pause before each retry.
    EXPECT_EQ(Service().Requests().size(), 4u);
    EXPECT_EQ(m_pauses.load(), 3);
}

TEST_F(TransportTest, SilentServerCannotHoldAServiceRequest) {
    // Both limits are cut to seconds, far below the ten minutes of silence. Either one ends the
    // request with 28, libcurl's time-out code.
    m_settings.timing.request_low_speed_time = 1s;
    m_settings.timing.request_total_timeout = 2s;
    Service().Faults().DelayNext(10min);
    const TransferResult result = Request(Endpoint() + "?method=auth.createToken");
    EXPECT_EQ(result.code, 28) << result.response;
}

TEST_F(TransportTest, ReplyKeptInMemoryIsCapped) {
    m_settings.reply_cap = 64 * 1024;
    const TransferResult result = Request(FileUrl());
    // 23 is libcurl's code for a failed write: the cap of 65536 bytes is reached while the 300000
    // bytes come in, and the transfer stops there.
    EXPECT_EQ(result.code, 23) << result.response.substr(0, 200);
    EXPECT_NE(result.response.find("reply larger than 65536 bytes"), std::string::npos);
    // The part received before the cap is not handed back; the text holds only the reason.
    EXPECT_LT(result.response.size(), 1024u);
}

TEST_F(TransportTest, DownloadWithoutFileDropsTheBody) {
    TransferRequest request = TransferRequest::Download({}, FileUrl(), "Trovel test", nullptr,
                                                        ByteRange::Whole(), nullptr, nullptr);
    // There is no file to write to, so the body is dropped. The result text then holds the reply's
    // head, and its small size shows that the 300000 bytes were not kept there instead.
    request.discard_body = true;
    const TransferResult result = Transport(m_settings).Transfer(request);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.response.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_LT(result.response.size(), 1024u);
}

}  // namespace
