// Each fault switch of the local service does what it says, for the requests it
// matches and for no others.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "HttpFetch.h"
#include "LocalServiceTest.h"

namespace {

using namespace std::chrono_literals;
using pvlocal::RequestMatch;
using pvtest::Fetch;
using pvtest::FetchResult;

// Generous bounds on waits for another thread; they only guard against a hang.
constexpr auto kGuard = 30s;

// Runs the local service with a 200000-byte file on its file servers, arms one fault switch at a
// time through Faults(), and compares what an HTTP client receives with the expected status,
// headers and bytes. A switch takes an optional count and RequestMatch, and the tests usually send
// one more request afterwards to see the normal reply return. Requests that are to be held or
// slowed run on a second thread, so that the test can wait until the service reports them held and
// then release them or stop the service.
class FaultSwitchesTest : public pvtest::LocalServiceTest {
public:
    void SetUp() override {
        // The byte values repeat every 253 positions, a length that shares no factor with round
        // offsets, so a slice taken from the wrong place shows up. Offset 1000, for example, holds
        // 1000 - 3 * 253 = 241, not 0.
        LocalServiceTest::SetUp();
        m_bytes.resize(200000);
        for (size_t i = 0; i < m_bytes.size(); ++i) {
            m_bytes[i] = static_cast<char>(i % 253);
        }
        Service().PutFile("/files/big.bin", m_bytes);
    }

    // An empty range asks for the whole file. Otherwise it is in the form "100-199", with both
    // ends included, or "199000-" for the rest of the file.
    FetchResult Get(const std::string& url, const std::string& range = "") {
        pvtest::FetchOptions options;
        options.ca_file = CaFile();
        options.range = range;
        return Fetch(url, options);
    }
    FetchResult GetFile(const std::string& host = "fs1", const std::string& range = "") {
        return Get(HostUrl(host) + "/files/big.bin", range);
    }
    // The launch policy forces a thread of its own; a deferred call would start only at get(), and
    // a wait for the stall before it would run out. The host is copied because the caller's string
    // may be gone by then. The future waits in its destructor for the request to end, so a held
    // reply must be released, or the service stopped, before the future goes out of scope.
    std::future<FetchResult> GetFileLater(const std::string& host = "fs1") {
        return std::async(std::launch::async, [this, host] { return GetFile(host); });
    }
    // The REST request used here as a probe: it needs no login, and a RequestMatch picks it by its
    // REST method, auth.createToken.
    FetchResult Token() {
        return Get(Endpoint() + "?method=auth.createToken&api_key=" + Service().Options().api_key +
                   "&api_version=1.2");
    }

    pvlocal::FaultSwitches& Faults() { return Service().Faults(); }

    std::string m_bytes;
};

TEST_F(FaultSwitchesTest, FailNextAnswersTheStatusForMatchingRequestsOnly) {
    // The four fields of the match are the HTTP method, the host, the path and the REST method,
    // and an empty one matches anything. Requests that do not match leave the count alone: the 2
    // failures survive the fs2 and token requests in between, and the third fs1 request gets 200.
    Faults().FailNext(503, 2, RequestMatch{"", "fs1.localhost", "", ""});
    EXPECT_EQ(GetFile("fs2").status, 200);
    EXPECT_EQ(GetFile("fs1").status, 503);
    EXPECT_EQ(Token().status, 200);
    EXPECT_EQ(GetFile("fs1").status, 503);
    EXPECT_EQ(GetFile("fs1").status, 200);

    // Both token requests pass without using up the single failure, which is still there for the
    // login.
    Faults().FailNext(500, 1, RequestMatch{"", "", "", "auth.login"});
    EXPECT_EQ(Token().status, 200);
    const std::string token = pvtest::ElementText(Token().body, "token");
    EXPECT_EQ(Get(Endpoint() + "?method=auth.login&user_name=x&token=" + token).status, 500);

    // With kEveryRequest the failure does not run out after a number of requests, so Clear() is
    // what ends it.
    Faults().FailNext(404, pvlocal::kEveryRequest, RequestMatch{"GET", "", "/files/", ""});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetFile().status, 404);
    }
    Faults().Clear();
    EXPECT_EQ(GetFile().status, 200);

    const auto requests = Service().Requests();
    ASSERT_FALSE(requests.empty());
    // The last entry is the 200 after Clear(), so the one before it is the third 404. The log thus
    // holds the status the switch sent, not the one the file would have had.
    EXPECT_EQ(requests[requests.size() - 2].status, 404);
}

TEST_F(FaultSwitchesTest, AnswerNextReplacesTheReplyWithTheGivenOne) {
    const std::string page = "<!DOCTYPE html><html><body>Log in to the hotel network</body></html>";
    // A page with status 200 in place of the REST reply: only the body and the content type tell a
    // client that this is not the service's answer.
    Faults().AnswerNext(200, page, "text/html", 1, RequestMatch{"", "", "", "auth.createToken"});
    const FetchResult canned = Token();
    EXPECT_EQ(canned.status, 200);
    EXPECT_EQ(canned.body, page);
    EXPECT_EQ(canned.Header("Content-Type"), "text/html");
    EXPECT_EQ(pvtest::ElementText(Token().body, "token").size(), 32u);
}

TEST_F(FaultSwitchesTest, RedirectAnswersTheStatusAndLocationUnfollowed) {
    struct Case {
        int status;
        std::string location;
    };
    // A full address on another host of the service, one on a foreign host, one on another file
    // server and a bare path: each has to reach the client exactly as given.
    const Case cases[] = {
        {302, HostUrl("www") + "/file/abc123"},
        {301, "https://elsewhere.example/file"},
        {307, HostUrl("fs2") + "/files/big.bin"},
        {302, "/files/big.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        Faults().RedirectNext(c.status, c.location);
        // The client must not follow the redirect, or the status would be that of the target; for
        // the second file server and the bare path that would be 200.
        const FetchResult reply = GetFile();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Header("Location"), c.location);
        EXPECT_TRUE(reply.body.empty());
        EXPECT_EQ(GetFile().status, 200);
    }
}

TEST_F(FaultSwitchesTest, IgnoreRangeAnswers200WithTheWholeBody) {
    Faults().IgnoreRangeNext(1);
    const FetchResult ignored = GetFile("fs1", "100-199");
    EXPECT_EQ(ignored.status, 200);
    // Header() gives an empty string for a header that the reply does not have.
    EXPECT_EQ(ignored.Header("Content-Range"), "");
    EXPECT_EQ(ignored.body, m_bytes);
    const FetchResult honoured = GetFile("fs1", "100-199");
    EXPECT_EQ(honoured.status, 206);
    EXPECT_EQ(honoured.body, m_bytes.substr(100, 100));
}

TEST_F(FaultSwitchesTest, ShortRangesAndLongerFilesAreAnsweredHonestly) {
    struct Case {
        const char* what;
        // Each row brings the call that arms its own switch, run just before its request.
        std::function<void(pvlocal::FaultSwitches&)> set;
        std::string range;
        long status;
        std::string contentRange;
        std::string body;
    };
    const std::string total = "/200000";
    // ShortRangeNext(500) moves the last byte of a range back by 500: 1000-1999 ends at 1499, and
    // 1000-1499 ends at 999, before its start, which means no bytes. A range from 0 has no number
    // below its start to end at, so it keeps one byte, 0-0. With true as second argument only a
    // range that reaches the end of the file is shortened: 199000- ends at 199998. LongerFileNext
    // adds to the total, 201000 for 1000 more, and sends the letter L for the added bytes.
    const Case cases[] = {
        {"short range", [](auto& f) { f.ShortRangeNext(500, false); }, "1000-1999", 206,
         "bytes 1000-1499" + total, m_bytes.substr(1000, 500)},
        {"range left without a byte", [](auto& f) { f.ShortRangeNext(500, false); }, "1000-1499", 206,
         "bytes 1000-999" + total, ""},
        {"range from 0 keeps a byte", [](auto& f) { f.ShortRangeNext(500, false); }, "0-99", 206,
         "bytes 0-0" + total, m_bytes.substr(0, 1)},
        {"short at the end only: a range before the end", [](auto& f) { f.ShortRangeNext(1, true); },
         "1000-1999", 206, "bytes 1000-1999" + total, m_bytes.substr(1000, 1000)},
        {"short at the end only: the last range", [](auto& f) { f.ShortRangeNext(1, true); }, "199000-", 206,
         "bytes 199000-199998" + total, m_bytes.substr(199000, 999)},
        {"longer file, a range", [](auto& f) { f.LongerFileNext(1000); }, "0-99", 206, "bytes 0-99/201000",
         m_bytes.substr(0, 100)},
        {"longer file, the whole", [](auto& f) { f.LongerFileNext(3); }, "", 200, "", m_bytes + "LLL"},
    };
    for (const Case& c : cases) {
        c.set(Faults());
        const FetchResult changed = GetFile("fs1", c.range);
        // The headers agree with the bytes sent, so the transfer itself succeeds; a client finds
        // the difference only by comparing the range or the total with what it asked for.
        EXPECT_EQ(changed.code, CURLE_OK) << c.what << ": " << changed.error;
        EXPECT_EQ(changed.status, c.status) << c.what;
        EXPECT_EQ(changed.Header("Content-Range"), c.contentRange) << c.what;
        EXPECT_EQ(changed.Header("Content-Length"), std::to_string(c.body.size())) << c.what;
        // EXPECT_TRUE on the comparison keeps up to 200000 bytes out of a failure message.
        EXPECT_TRUE(changed.body == c.body) << c.what;
        // Each acts on the next request only.
        EXPECT_EQ(GetFile("fs1", "1000-1999").body, m_bytes.substr(1000, 1000)) << c.what;
    }
}

TEST_F(FaultSwitchesTest, CutEndsTheConnectionAfterTheGivenBodyBytes) {
    Faults().CutAfterBytes(70000, 2, RequestMatch{"", "fs3.localhost", "", ""});
    for (int i = 0; i < 2; ++i) {
        const FetchResult cut = GetFile("fs3");
        EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE) << cut.error;
        // The full length is still announced, and that is how the client knows 70000 bytes are too
        // few and reports a partial file.
        EXPECT_EQ(cut.Header("Content-Length"), "200000");
        EXPECT_EQ(cut.body, m_bytes.substr(0, 70000));
    }
    const FetchResult whole = GetFile("fs3");
    EXPECT_EQ(whole.code, CURLE_OK);
    EXPECT_EQ(whole.body, m_bytes);

    // A cut inside a range counts from the start of the range's body.
    Faults().CutAfterBytes(10);
    const FetchResult part = GetFile("fs1", "1000-1999");
    EXPECT_EQ(part.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(part.body, m_bytes.substr(1000, 10));

    // A cut of a REST reply leaves a reply no client can take for whole.
    Faults().CutAfterBytes(5, 1, RequestMatch{"", "", "", "auth.createToken"});
    const FetchResult rest = Token();
    EXPECT_EQ(rest.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(rest.body.size(), 5u);
}

TEST_F(FaultSwitchesTest, TrickleSendsTheWholeBodyInSmallSlices) {
    // The 100 bytes of the range go out in 15 slices, 14 of 7 bytes and a last one of 2, with 20
    // ms between them.
    Faults().TrickleNext(7, std::chrono::milliseconds(20), 1, RequestMatch{"", "fs4.localhost", "", ""});
    auto later = std::async(std::launch::async, [this] { return GetFile("fs4", "0-99"); });
    // The reply waits between its slices while the request is under way.
    ASSERT_TRUE(Faults().WaitForDelays(1, kGuard));
    const FetchResult slow = later.get();
    EXPECT_EQ(slow.code, CURLE_OK) << slow.error;
    EXPECT_EQ(slow.body, m_bytes.substr(0, 100));
    // Spent: the next request goes at full speed.
    const FetchResult fast = GetFile("fs4", "0-99");
    EXPECT_EQ(fast.body, m_bytes.substr(0, 100));
}

TEST_F(FaultSwitchesTest, StallHoldsTheReplyUntilReleasedThenCloses) {
    // The last argument is the number of body bytes sent before the reply is held.
    Faults().StallNext(1, RequestMatch{"", "fs2.localhost", "", ""}, 1000);
    auto stalled = GetFileLater("fs2");
    // Without this wait the fs1 request could be over before the fs2 one arrives, and the count of
    // held replies could still be 0.
    ASSERT_TRUE(Faults().WaitForStalls(1, kGuard));
    // Other requests go on while one reply is held.
    EXPECT_EQ(GetFile("fs1").status, 200);
    EXPECT_EQ(Faults().StalledNow(), 1u);
    Faults().ReleaseStalls();
    const FetchResult reply = stalled.get();
    EXPECT_EQ(reply.status, 200);
    // Release does not send the rest: the connection closes after 1000 of the 200000 announced
    // bytes.
    EXPECT_EQ(reply.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(reply.body, m_bytes.substr(0, 1000));
    EXPECT_EQ(Faults().StalledNow(), 0u);
    EXPECT_EQ(GetFile("fs2").body, m_bytes);
}

TEST_F(FaultSwitchesTest, TheLogKeepsWhenEachReplyBeganAndEnded) {
    Faults().StallNext(1, RequestMatch{"", "fs2.localhost", "", ""}, 1000);
    // The log is emptied before either request starts, and the wait for the stall puts the fs2
    // request first, so the indexes 0 and 1 below are fixed.
    Service().ClearRequests();
    auto stalled = GetFileLater("fs2");
    ASSERT_TRUE(Faults().WaitForStalls(1, kGuard));
    EXPECT_EQ(GetFile("fs1").status, 200);
    // The argument 1 lets the wait succeed while one of the two replies is still held; without it,
    // as further down, every reply must have ended.
    ASSERT_TRUE(Service().WaitForRepliesEnded(kGuard, 1));
    // The held reply has begun and not ended; the one sent whole has ended.
    std::vector<pvlocal::RecordedRequest> log = Service().Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].host, "fs2.localhost");
    EXPECT_FALSE(log[0].HasEnded());
    EXPECT_TRUE(log[1].HasEnded());
    EXPECT_LT(log[0].serial, log[1].serial);
    EXPECT_LE(log[0].started, log[1].started);
    EXPECT_LE(log[1].started, log[1].ended);
    // A wait of 0 ms only looks at the present state, which is false while fs2 is held.
    EXPECT_FALSE(Service().WaitForRepliesEnded(std::chrono::milliseconds(0)));

    Faults().ReleaseStalls();
    stalled.get();
    ASSERT_TRUE(Service().WaitForRepliesEnded(kGuard));
    // The first log is a copy and does not change when the reply ends, so it is fetched again.
    log = Service().Requests();
    ASSERT_TRUE(log[0].HasEnded());
    // Held past the whole second reply.
    EXPECT_GT(log[0].ended, log[1].ended);
}

TEST_F(FaultSwitchesTest, StallOfARestReplyHoldsItsBody) {
    Faults().StallNext(1, RequestMatch{"", "", "", "auth.createToken"});
    auto stalled = std::async(std::launch::async, [this] { return Token(); });
    ASSERT_TRUE(Faults().WaitForStalls(1, kGuard));
    Faults().ReleaseStalls();
    const FetchResult reply = stalled.get();
    EXPECT_EQ(reply.code, CURLE_PARTIAL_FILE);
    // No byte count was given to StallNext, so the reply is held before its first body byte.
    EXPECT_TRUE(reply.body.empty());
}

TEST_F(FaultSwitchesTest, StopEndsStalledAndDelayedRepliesWithoutHanging) {
    Faults().StallNext(2, RequestMatch{"", "fs1.localhost", "", ""});
    // An hour is far beyond any test run: if Stop() sat the delay out, the test would hang.
    Faults().DelayNext(std::chrono::hours(1), 1, RequestMatch{"", "fs2.localhost", "", ""});
    auto first = GetFileLater("fs1");
    auto second = GetFileLater("fs1");
    auto delayed = GetFileLater("fs2");
    // All three requests must be held before Stop(), or it might only turn away late connections
    // and prove nothing about replies under way.
    ASSERT_TRUE(Faults().WaitForStalls(2, kGuard));
    ASSERT_TRUE(Faults().WaitForDelays(1, kGuard));
    Service().Stop();
    EXPECT_NE(first.get().code, CURLE_OK);
    EXPECT_NE(second.get().code, CURLE_OK);
    delayed.get();     // whatever it got, it ended
    Service().Stop();  // a second stop is harmless
}

TEST_F(FaultSwitchesTest, DelayWaitsAtLeastTheDelayThenAnswersNormally) {
    Faults().DelayNext(150ms, 1, RequestMatch{"", "", "", "auth.createToken"});
    const auto start = std::chrono::steady_clock::now();
    const FetchResult reply = Token();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only the lower bound is checked, since a busy machine can make the reply later but not
    // earlier. The steady clock does not jump when the system time is set.
    EXPECT_GE(elapsed, 150ms);
    EXPECT_EQ(pvtest::ElementText(reply.body, "token").size(), 32u);
}

}  // namespace
