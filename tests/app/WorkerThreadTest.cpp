// The worker threads without the client library's requests: calls are test
// functionoids, the application is a recording host, and the clock and the
// speed-limit pauses are injected wherever timing matters.

#include <gtest/gtest.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "WorkerTestHost.h"

namespace {

using libpvapi::ResultInfo;
using std::chrono::milliseconds;

// The client lives in a function-local static, so the first call builds it and later calls return
// the same object. Every worker these tests launch gets this one, and static storage keeps it
// alive across tests, however long a worker takes to end.
libpvapi::ServiceAPI& Client() {
    static libpvapi::ServiceAPI client("Parcelvia Trovel 1.6.3", libpvapi::ProxyInfo(),
                                       "https://api.localhost:1/rest/");
    return client;
}

// A made-up address with no object behind it. The tests pass it along and compare it as an
// identity, so code reached from here must not dereference it.
CPVFileTransfer* const kTransfer = reinterpret_cast<CPVFileTransfer*>(0x1000);

// Each test gets a fresh host and probe. The usual course is Start, then Result, then host.Handle,
// which gives the waiting worker its answer; a test that skips the last step must release its
// worker in another way before TearDown.
class WorkerThreadTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so no worker should still be using the host
    // it was launched with when that host goes away.
    void TearDown() override { EXPECT_TRUE(host.WaitAllEnded()) << "a worker never ended"; }

    // The functionoid shares the fixture's probe, so the test can still ask about calls, sessions
    // and destruction after the functionoid itself is gone.
    std::unique_ptr<ProbeFunctionoid> Make(int funct, ProbeFunctionoid::Body body, bool isdownload = true) {
        return std::make_unique<ProbeFunctionoid>(probe, funct, std::move(body), isdownload);
    }
    // The functionoid moves into Launch, so take any raw pointer to it beforehand. The returned
    // worker is not the caller's to delete, and it may be dereferenced only while the test knows
    // that the worker is still running or waiting.
    CPVAPIThread* Start(std::unique_ptr<CAPIFunctionoid> funct) {
        return CPVAPIThread::Launch(host, Client(), std::move(funct));
    }
    // A missing event is a non-fatal failure here, because gtest's ASSERT macros work only in
    // functions returning void. The caller gets null and has to check before using the event.
    std::unique_ptr<CPVAPIEvent> Result() {
        auto result = host.WaitForEvent(wxEVT_PV_API_RESULT);
        EXPECT_TRUE(result) << "no result event";
        return result;
    }
    // Runs the call to its acknowledged end and gives back its result event.
    std::unique_ptr<CPVAPIEvent> RunToEnd(std::unique_ptr<CAPIFunctionoid> funct) {
        Start(std::move(funct));
        auto result = Result();
        // Without an event there is nothing to acknowledge, and the null goes back so that the
        // caller's own ASSERT_TRUE ends the test.
        if (result) {
            host.Handle(*result, true);
            EXPECT_TRUE(probe->WaitDestroyed());
        }
        // By now the functionoid is destroyed, so the event's functionoid pointer may at most be
        // compared. The values it carries, such as the result code and message, remain readable.
        return result;
    }

    RecordingHost host;
    // Shared ownership lets the probe outlive both the functionoid that reports to it and the test
    // body, whichever ends last.
    std::shared_ptr<CallProbe> probe = std::make_shared<CallProbe>();
};

// The three arguments come back from the event as GetHTTPStatus, GetResult and GetMessage, in that
// order.
ResultInfo Ok() {
    return ResultInfo(200, 0, "OK");
}

TEST_F(WorkerThreadTest, ResultEventCarriesTheCallAndItsRecord) {
    wxWindow* const owner = reinterpret_cast<wxWindow*>(0x2000);
    auto funct = Make(funct_filegetinfo, [](ProbeFunctionoid&) {
        // The message literal is split before its last letter because a hex escape takes in every
        // hex digit that follows. Joined up, the final e would become part of the \x9f escape
        // instead of a character of its own.
        ResultInfo result(200, 0,
                          "Gr\xc3\xbc\xc3\x9f"
                          "e",
                          "log line\n", "ab12cd");
        result.SetRequest("?method=files.getInfo&session_key=***&file_id=ab12cd");
        return result;
    });
    funct->SetTarget(kTransfer);
    funct->SetOwner(owner);
    // Taken before the move, since funct is null afterwards. The comparison with the event then
    // shows that the worker ran this very object and not a copy.
    CAPIFunctionoid* const raw = funct.get();
    CPVAPIThread* const worker = Start(std::move(funct));
    // The worker counts as live once Launch has returned, and it stays counted until its result is
    // handled, when the count drops to zero.
    EXPECT_EQ(host.LiveCount(), 1u);

    auto result = Result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetId(), -1);
    EXPECT_EQ(result->GetResultThread(), worker);
    EXPECT_EQ(result->GetResultFunct(), raw);
    EXPECT_EQ(result->GetResultTransfer(), kTransfer);
    EXPECT_EQ(result->GetOwner(), owner);
    EXPECT_TRUE(result->GetIsDownload());
    EXPECT_EQ(result->GetHTTPStatus(), 200);
    EXPECT_EQ(result->GetResult(), 0);
    EXPECT_EQ(result->GetMessage(), wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f"
                                                       "e"));
    EXPECT_EQ(result->GetResultID(), "ab12cd");
    EXPECT_EQ(result->GetRequestURL(), "?method=files.getInfo&session_key=***&file_id=ab12cd");
    // The elapsed time differs from run to run, so only the text around it is compared: the prefix
    // with the function's number, then the suffix, where the call's own log follows the timing
    // line.
    EXPECT_TRUE(result->GetDebugInfo().StartsWith("-=- API call with functionoid 6 ended, elapsed time: "));
    EXPECT_TRUE(result->GetDebugInfo().EndsWith(" seconds\nlog line\n"));
    // The record is read while the worker waits: the functionoid is still there.
    EXPECT_FALSE(probe->IsDestroyed());

    host.Handle(*result, true);
    EXPECT_TRUE(probe->WaitDestroyed());
    EXPECT_EQ(host.LiveCount(), 0u);
    // Result has already taken the one event out of the queue, so zero here means that the worker
    // did not post a second.
    EXPECT_EQ(host.PendingCount(wxEVT_PV_API_RESULT), 0u);
}

TEST_F(WorkerThreadTest, UploadCallsAreNotDownloads) {
    // The false is the functionoid's isdownload argument, which Make otherwise defaults to true.
    // The event must report the flag it was built with.
    auto result = RunToEnd(Make(
        funct_upload, [](ProbeFunctionoid&) { return Ok(); }, false));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->GetIsDownload());
}

TEST_F(WorkerThreadTest, KeptFunctionoidRunsAgainWithANewSessionKey) {
    // Both runs of the same functionoid increment this counter, on different worker threads. They
    // cannot overlap, because the second worker is started only after the first one's result has
    // arrived.
    int runs = 0;
    auto funct = Make(funct_filedelete, [&runs](ProbeFunctionoid&) {
        ++runs;
        return runs == 1 ? ResultInfo(200, 6, "Session expired") : Ok();
    });
    funct->SetSession("old-key");
    Start(std::move(funct));
    auto first = Result();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetResult(), 6);
    // Parked: the main thread takes the functionoid over, the worker ends.
    std::unique_ptr<CAPIFunctionoid> parked(first->GetResultFunct());
    // With false the worker ends without deleting the functionoid, which parked now owns. Passing
    // true here would destroy it twice.
    host.Handle(*first, false);
    EXPECT_FALSE(probe->IsDestroyed());

    // The key must be changed before the relaunch, while no worker is using the functionoid.
    parked->SetSession("new-key");
    CAPIFunctionoid* const raw = parked.get();
    CPVAPIThread* const again = Start(std::move(parked));
    auto second = Result();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetResultThread(), again);
    EXPECT_EQ(second->GetResultFunct(), raw);
    EXPECT_EQ(second->GetResult(), 0);
    EXPECT_EQ(second->GetMessage(), "OK");
    host.Handle(*second, true);
    EXPECT_TRUE(probe->WaitDestroyed());
    // The probe lists the session key of each run, so this proves both that the call ran exactly
    // twice and that the second run used the replaced key.
    EXPECT_EQ(probe->Sessions(), (std::vector<std::string>{"old-key", "new-key"}));
}

TEST_F(WorkerThreadTest, UnacknowledgedResultKeepsItsWorkerWaiting) {
    CPVAPIThread* const dropped = Start(Make(funct_checksession, [](ProbeFunctionoid&) { return Ok(); }));
    // Copied while the worker is certainly alive, so the test can acknowledge later through the
    // control block without going through the worker pointer.
    const std::shared_ptr<PVWorkerControl> control = dropped->GetControl();
    auto ignored = Result();
    ASSERT_TRUE(ignored);
    // Shutdown has begun: the main thread drops the result and only leaves
    // the worker out of its list.
    host.RemoveThread(dropped);

    // Another call runs to its end meanwhile; the dropped one still waits
    // with its functionoid alive.
    auto otherProbe = std::make_shared<CallProbe>();
    // The second call needs its own probe, since the fixture's probe has to show that the dropped
    // call is still undestroyed.
    Start(
        std::make_unique<ProbeFunctionoid>(otherProbe, funct_logout, [](ProbeFunctionoid&) { return Ok(); }));
    // The dropped worker's event was already taken from the queue, so the next result can only
    // belong to this second call.
    auto other = Result();
    ASSERT_TRUE(other);
    host.Handle(*other, true);
    EXPECT_TRUE(otherProbe->WaitDestroyed());
    EXPECT_FALSE(probe->IsDestroyed());
    EXPECT_FALSE(control->IsFinished());

    // A late acknowledgement still ends it cleanly.
    control->Acknowledge(true);
    EXPECT_TRUE(probe->WaitDestroyed());
}

TEST_F(WorkerThreadTest, WorkerLeftRunningAtShutdownPostsNothingAndFreesItsCall) {
    // The call's body holds a reference to the gate, so the gate must outlive it. Waiting for the
    // functionoid's destruction before the test returns ensures that.
    Gate gate;
    CPVAPIThread* const worker = Start(Make(funct_download, [&gate](ProbeFunctionoid&) {
        gate.Wait();
        return Ok();
    }));
    // The worker has to be inside its call before it is marked. Otherwise the test might mark it
    // before the call began and would not cover a call that ends after shutdown.
    ASSERT_TRUE(gate.WaitArrived());
    host.RemoveThread(worker);
    worker->MarkThreadLeftRunning();
    gate.Open();
    // Waiting for destruction first gives the next check its meaning: an empty queue looked at
    // earlier could still receive a late event.
    EXPECT_TRUE(probe->WaitDestroyed());
    EXPECT_EQ(host.PendingCount(wxEVT_PV_API_RESULT), 0u);
}

TEST_F(WorkerThreadTest, ControlBlockStaysUsableAfterTheWorkerIsGone) {
    // A transfer's part slot keeps the control block, not the worker: pausing
    // the transfer after its worker ended must touch nothing that is freed.
    CPVAPIThread* const worker = Start(Make(funct_download, [](ProbeFunctionoid&) { return Ok(); }));
    const std::shared_ptr<PVWorkerControl> slot = worker->GetControl();
    auto result = Result();
    ASSERT_TRUE(result);
    host.Handle(*result, true);
    // Waits with a time limit for the worker to finish, so that Cancel and MarkLeftRunning below
    // really act on a control block whose worker is done.
    ASSERT_TRUE(slot->WaitUntilFinished(RecordingHost::kPatience));
    slot->Cancel();
    slot->MarkLeftRunning();
    EXPECT_TRUE(slot->IsCancelled());
    EXPECT_TRUE(slot->IsFinished());
}

// One way for a call to fail. The worker's call invokes raise, so the exception starts on the
// worker's thread and has to be caught there.
struct ThrownKind {
    const char* name;
    std::function<void()> raise;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ThrownKind& kind, std::ostream* out) {
    *out << kind.name;
}

class WorkerExceptionTest : public WorkerThreadTest, public ::testing::WithParamInterface<ThrownKind> {};

TEST_P(WorkerExceptionTest, BecomesOneInternalErrorResultAndClosesTheHeldFile) {
    TempFolder folder;
    const std::string part = folder.File("target.bin.ab12cd.part0");
    auto funct = Make(funct_download, [&](ProbeFunctionoid& self) -> ResultInfo {
        // Buffered, not yet on disk when the call throws.
        std::fputs("first bytes", self.file);
        // Each case throws here, so the Ok below is not reached and the result the test receives
        // must come from the worker's exception handling.
        GetParam().raise();
        return Ok();
    });
    // The test opens the file but leaves closing it to the functionoid's release, which the probe
    // counts. The test must not close it as well.
    funct->file = std::fopen(part.c_str(), "wb");
    ASSERT_NE(funct->file, nullptr);
    CPVAPIThread* const worker = Start(std::move(funct));

    auto result = Result();
    ASSERT_TRUE(result);
    // The code and message are the same for all three thrown types. The thrown text itself does
    // not appear in the message.
    EXPECT_EQ(result->GetResult(), 409);
    EXPECT_EQ(result->GetMessage(), "Error: Internal error");
    EXPECT_EQ(result->GetRequestURL(),
              "[No url on exception, function ID is 17, please report to Parcelvia support]");
    EXPECT_TRUE(result->GetDebugInfo().StartsWith("*** An exception occurred while processing thread "));
    EXPECT_TRUE(worker->HadException());
    EXPECT_EQ(host.ExceptionCount(), 1);
    // The file is closed before the main thread hears of the failure, so a
    // restarted part never races a late flush of the old buffer.
    EXPECT_EQ(probe->Releases(), 1);
    EXPECT_EQ(ReadWholeFile(part), "first bytes");

    host.Handle(*result, true);
    EXPECT_TRUE(probe->WaitDestroyed());
    EXPECT_EQ(host.PendingCount(wxEVT_PV_API_RESULT), 0u);
}

// The cases cover a standard exception, a wxString thrown by value and a plain int, which neither
// of the first two handlers would match. The name generator uses the plain names because gtest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WorkerExceptionTest,
    ::testing::Values(ThrownKind{"StdException", [] { throw std::runtime_error("proxy settings unusable"); }},
                      ThrownKind{"ToolkitText", [] { throw wxString("Can't download file with name: x"); }},
                      ThrownKind{"Other", [] { throw 42; }}),
    [](const ::testing::TestParamInfo<ThrownKind>& info) { return std::string(info.param.name); });

// Selects the start step that fails: true makes create return an error, false lets creation go
// ahead and makes run return one.
struct LaunchFailure {
    const char* name;
    bool createFails;
};

void PrintTo(const LaunchFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class WorkerLaunchTest : public WorkerThreadTest, public ::testing::WithParamInterface<LaunchFailure> {};

TEST_P(WorkerLaunchTest, FailureIsThrownToTheCallerAndLeavesNothingBehind) {
    CPVAPIThread::StartSteps steps;
    if (GetParam().createFails) {
        steps.create = [](wxThread&) { return wxTHREAD_NO_RESOURCE; };
    } else {
        steps.run = [](wxThread&) { return wxTHREAD_MISC_ERROR; };
    }
    // Stays empty if Launch returns normally, so the comparison after the try block also fails
    // when nothing was thrown.
    wxString thrown;
    try {
        CPVAPIThread::Launch(host, Client(), Make(funct_checksession, [](ProbeFunctionoid&) { return Ok(); }),
                             steps);
    } catch (const wxString& text) {
        thrown = text;
    }
    EXPECT_EQ(thrown, "An unknown threading error has occured");
    EXPECT_EQ(host.LiveCount(), 0u);
    // Launch already owns the functionoid when it fails, so it has to be freed on that path too,
    // although its call was never made.
    EXPECT_TRUE(probe->WaitDestroyed());
    EXPECT_EQ(probe->Calls(), 0);
    EXPECT_EQ(host.PendingCount(wxEVT_PV_API_RESULT), 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, WorkerLaunchTest,
                         ::testing::Values(LaunchFailure{"CreateFails", true},
                                           LaunchFailure{"RunFails", false}),
                         [](const ::testing::TestParamInfo<LaunchFailure>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Progress and speed limit

// A transfer as the library runs it: one progress report per clock second of
// the script; the call ends when a report says stop.
struct ScriptedTransfer {
    std::vector<int64_t> clock;           // the clock at each report
    std::vector<int32_t> answers;         // what each report returned
    std::function<void(size_t)> between;  // after each report
};

class WorkerProgressTest : public WorkerThreadTest {
protected:
    // The clock is set before any worker starts, because the two-second spacing of progress events
    // is counted from the time at the start.
    void SetUp() override { host.UseFakeClock(kStart); }

    // The call keeps a reference to the script and fills in answers on the worker's thread. The
    // script must therefore outlive the call, and the test should read answers only once the
    // result event has arrived.
    std::unique_ptr<ProbeFunctionoid> Transfer(ScriptedTransfer& script,
                                               CPVFileTransfer* target = kTransfer) {
        return Make(funct_download, [this, &script, target](ProbeFunctionoid&) {
            for (size_t i = 0; i < script.clock.size(); ++i) {
                host.SetClockSeconds(script.clock[i]);
                // The reported position grows by 100 bytes a step, so the first report says 100
                // and the third 300, out of a fixed total of 1000.
                const int32_t answer =
                    TransferProgressCallback(target, 1000, static_cast<int64_t>(i + 1) * 100);
                script.answers.push_back(answer);
                // The hook runs after the answer is stored but before a stop is acted on, so what
                // it changes can first affect the next report.
                if (script.between) {
                    script.between(i);
                }
                if (answer == -1) {
                    return ResultInfo(200, 404, "file paused ok");
                }
            }
            return Ok();
        });
    }
    // Checks the count before each take, so it empties the queue without waiting for an event that
    // is not coming. Call it once the worker has posted its result, or later events could be
    // missed.
    std::vector<int64_t> ProgressTimes() {
        std::vector<int64_t> times;
        while (host.PendingCount(wxEVT_PV_TRANSFER_PROGRESS) > 0) {
            times.push_back(host.WaitForEvent(wxEVT_PV_TRANSFER_PROGRESS)->GetTime());
        }
        return times;
    }

    static constexpr int64_t kStart = 10;
};

// From the start at 10, the reports at 10 and 11 come too early and 12 posts. The second 12 and 13
// are within two seconds of that, 14 posts, and 17 posts with its own time, not 16.
TEST_F(WorkerProgressTest, PostsAtMostOneEventEveryTwoClockSeconds) {
    ScriptedTransfer script{{10, 11, 12, 12, 13, 14, 17}, {}, {}};
    auto result = RunToEnd(Transfer(script));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResult(), 0);
    EXPECT_EQ(script.answers, std::vector<int32_t>(7, 0));
    EXPECT_EQ(ProgressTimes(), (std::vector<int64_t>{12, 14, 17}));
}

TEST_F(WorkerProgressTest, ProgressEventNamesTheWorkerTheTransferAndTheBytes) {
    ScriptedTransfer script{{12}, {}, {}};
    // Start is used instead of RunToEnd because the test needs the worker's pointer to compare
    // with the one in the event.
    CPVAPIThread* worker = Start(Transfer(script));
    auto progress = host.WaitForEvent(wxEVT_PV_TRANSFER_PROGRESS);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->GetId(), -1);
    EXPECT_EQ(progress->GetResultThread(), worker);
    EXPECT_EQ(progress->GetResultTransfer(), kTransfer);
    EXPECT_EQ(progress->GetProgress(), 100);
    EXPECT_EQ(progress->GetResult(), 0);
    EXPECT_TRUE(progress->GetIsDownload());
    auto result = Result();
    ASSERT_TRUE(result);
    host.Handle(*result, true);
    EXPECT_TRUE(probe->WaitDestroyed());
}

// The clock steps are wide enough for an event at each report, so only the null transfer explains
// the empty queue. The reports still answer 0, which lets the call carry on.
TEST_F(WorkerProgressTest, WithoutATransferNothingIsPosted) {
    ScriptedTransfer script{{12, 20, 30}, {}, {}};
    ASSERT_TRUE(RunToEnd(Transfer(script, nullptr)));
    EXPECT_EQ(script.answers, std::vector<int32_t>(3, 0));
    EXPECT_EQ(host.PendingCount(wxEVT_PV_TRANSFER_PROGRESS), 0u);
}

// The workers' speed limit: a rate cell on the fake clock, which the pauses
// move on. Each scripted report moves 100 bytes.
std::shared_ptr<PVRateCell> FakeClockCell(RecordingHost& host, uint64_t rate) {
    // The clock function holds a reference to the host, so the cell must not be read after the
    // host is gone.
    auto cell = std::make_shared<PVRateCell>(nullptr, [&host] { return host.ClockNanoseconds(); });
    cell->SetBytesPerSecond(rate);
    return cell;
}

class WorkerPacingTest : public WorkerProgressTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(WorkerPacingTest, WaitsWhatTheBytesCostAtTheLimitInShortSlices) {
    const uint64_t rate = GetParam();
    constexpr int64_t kBlock = static_cast<int64_t>(PVRatePacer::kFirstBlock);
    // The start, then three blocks; only the pauses move the clock.
    auto funct = Make(funct_download, [](ProbeFunctionoid&) {
        // With a block size B the reports are at 0, B, 2B and 3B, which makes four reports for
        // three blocks moved.
        for (int64_t done = 0; done <= 3 * kBlock; done += kBlock) {
            if (TransferProgressCallback(kTransfer, 3 * kBlock, done) != 0) {
                return ResultInfo(200, 404, "stopped");
            }
        }
        return Ok();
    });
    funct->SetRateCell(FakeClockCell(host, rate));
    auto result = RunToEnd(std::move(funct));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResult(), 0);
    milliseconds total{0};
    for (const milliseconds slice : host.PauseSlices()) {
        // The slice length bounds how long a worker can go without noticing a stop, so no single
        // pause may exceed it, however low the rate.
        EXPECT_LE(slice, kPaceSlice);
        total += slice;
    }
    // Every report pays ahead for the next block before the worker reads
    // on, the start for the first: four blocks for three moved.
    const int64_t expected = rate == 0 ? 0 : 4 * kBlock * 1000 / static_cast<int64_t>(rate);
    // The slices are whole milliseconds while the exact cost need not be, hence the small
    // tolerance. Four times the rate means a quarter of the wait.
    EXPECT_NEAR(static_cast<double>(total.count()), static_cast<double>(expected), 3.0);
}

// Zero stands for no limit and must give no pauses at all. The other rates rise by factors of 4
// and 16, so the expected total shrinks by the same factors.
INSTANTIATE_TEST_SUITE_P(Rates, WorkerPacingTest, ::testing::Values(0u, 16384u, 65536u, 1048576u));

TEST_F(WorkerProgressTest, AWorkerWithoutARateCellNeverWaits) {
    ScriptedTransfer script{{12, 14, 16}, {}, {}};
    ASSERT_TRUE(RunToEnd(Transfer(script)));
    EXPECT_TRUE(host.PauseSlices().empty());
}

struct StopKind {
    const char* name;
    // Called from inside the host's pause, so the stop arrives while the worker is in the middle
    // of waiting.
    std::function<void(RecordingHost&, PVWorkerControl&)> stop;
    bool posts;  // a worker left behind at shutdown posts nothing
};

void PrintTo(const StopKind& kind, std::ostream* out) {
    *out << kind.name;
}

class WorkerPauseStopTest : public WorkerProgressTest, public ::testing::WithParamInterface<StopKind> {};

TEST_P(WorkerPauseStopTest, EndsThePauseWithinOneSliceAndStopsTheTransfer) {
    int seen = 0;
    host.onPause = [&](PVWorkerControl& control, milliseconds) {
        // The stop comes during the third slice. Exactly three recorded slices then show that the
        // worker neither began a fourth nor gave up early.
        if (++seen == 3) {
            GetParam().stop(host, control);
        }
    };
    ScriptedTransfer script{{12, 40, 50}, {}, {}};
    auto funct = Transfer(script);
    // At 10 bytes per second, what the start pays ahead for its first block
    // is a wait of half an hour.
    funct->SetRateCell(FakeClockCell(host, 10));
    Start(std::move(funct));
    // A worker marked as left running posts no result, so waiting for one would fail the test. In
    // that case the destruction of its functionoid is the only sign that it ended.
    if (GetParam().posts) {
        auto result = Result();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetMessage(), "file paused ok");
        host.Handle(*result, true);
    }
    EXPECT_TRUE(probe->WaitDestroyed());
    EXPECT_EQ(host.PendingCount(wxEVT_PV_API_RESULT), 0u);
    EXPECT_EQ(host.PauseSlices().size(), 3u);
    // One answer means that the pause belonged to the first report, which itself returned the
    // stop. The reports at 40 and 50 were not reached.
    EXPECT_EQ(script.answers, (std::vector<int32_t>{-1}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WorkerPauseStopTest,
    ::testing::Values(
        StopKind{"Cancel", [](RecordingHost&, PVWorkerControl& c) { c.Cancel(); }, true},
        StopKind{"Shutdown", [](RecordingHost& h, PVWorkerControl&) { h.SetRunning(false); }, true},
        StopKind{"LeftRunning", [](RecordingHost&, PVWorkerControl& c) { c.MarkLeftRunning(); }, false}),
    [](const ::testing::TestParamInfo<StopKind>& info) { return std::string(info.param.name); });

TEST_F(WorkerProgressTest, CancelledTransferStopsAtItsNextReportWhateverTheTime) {
    Gate gate;
    // All three reports share one clock second, so no progress event is due after the first. The
    // second must still return -1, which shows that cancelling is checked independently of the
    // event spacing.
    ScriptedTransfer script{{12, 12, 12}, {}, [&gate](size_t i) {
                                if (i == 0) {
                                    gate.Wait();
                                }
                            }};
    Start(Transfer(script));
    auto progress = host.WaitForEvent(wxEVT_PV_TRANSFER_PROGRESS);
    ASSERT_TRUE(progress);
    // Pausing a transfer cancels its worker, here between two reports.
    ASSERT_TRUE(gate.WaitArrived());
    // The worker is held at the gate here, so the pointer from the event still refers to a living
    // worker.
    progress->GetResultThread()->Cancel();
    gate.Open();
    auto result = Result();
    ASSERT_TRUE(result);
    EXPECT_EQ(script.answers, (std::vector<int32_t>{0, -1}));
    host.Handle(*result, true);
    EXPECT_TRUE(probe->WaitDestroyed());
}

TEST_F(WorkerProgressTest, TransferStopsOnceTheApplicationNoLongerRuns) {
    // The application stops running after the report at 11, which has already answered 0. The
    // report at 12 is the first that can see it and returns -1.
    ScriptedTransfer script{{11, 12}, {}, [this](size_t) { host.SetRunning(false); }};
    auto result = RunToEnd(Transfer(script));
    ASSERT_TRUE(result);
    EXPECT_EQ(script.answers, (std::vector<int32_t>{0, -1}));
}

TEST_F(WorkerProgressTest, RealPauseEndsOnCancelLongBeforeItsLength) {
    // At one byte per second, what the first report pays ahead for the first
    // block is hours of waiting, which must not hold a paused transfer (nor
    // its idle connection) that long.
    host.onPause = [](PVWorkerControl& control, milliseconds slice) { control.WaitUnlessStopped(slice); };
    ScriptedTransfer script{{110, 500}, {}, {}};
    auto funct = Transfer(script);
    // Built without the fake clock, unlike FakeClockCell, so this pause takes real time and only
    // the cancel can cut it short.
    auto cell = std::make_shared<PVRateCell>();
    cell->SetBytesPerSecond(1);
    funct->SetRateCell(cell);
    Start(std::move(funct));
    // The event is posted before the report starts its pause, so its arrival shows that the worker
    // has got as far as the first report and is still in it.
    auto progress = host.WaitForEvent(wxEVT_PV_TRANSFER_PROGRESS);
    ASSERT_TRUE(progress);
    const auto asked = std::chrono::steady_clock::now();
    progress->GetResultThread()->Cancel();
    auto result = Result();
    ASSERT_TRUE(result);
    const auto latency = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - asked);
    // The latency is recorded in the test report and not asserted, so a slow machine does not fail
    // the test. It includes the time taken to deliver the result.
    RecordProperty("pause_latency_ms", static_cast<int>(latency.count()));
    EXPECT_EQ(script.answers, (std::vector<int32_t>{-1}));
    host.Handle(*result, true);
    EXPECT_TRUE(probe->WaitDestroyed());
}

// ---------------------------------------------------------------------------
// The event

TEST(CPVAPIEventTest, CloneCopiesEveryFieldAndSharesNoStringBuffer) {
    CPVAPIEvent event(wxEVT_PV_API_RESULT, -1);
    event.SetMessage("message text");
    // This is 42949672960, which needs more than 32 bits. Cut down to 32 bits it would be 0, so a
    // narrowed field shows up in the comparison.
    event.SetProgress(int64_t(5) << 33);
    event.SetHTTPStatus(206);
    event.SetTime(1700000000);
    event.SetResult(404);
    event.SetIsDownload(true);
    event.SetRequestURL("?method=download.getInfo");
    event.SetResultID("ab12cd");
    event.SetDebugInfo("debug");
    // The pointers here are made-up, distinct addresses. They are only compared, and the differing
    // values would reveal a clone that mixed up two fields.
    event.SetResultThread(reinterpret_cast<CPVAPIThread*>(0x10));
    event.SetResultTransfer(kTransfer);
    event.SetResultFunct(reinterpret_cast<CAPIFunctionoid*>(0x30));
    event.SetOwner(reinterpret_cast<wxWindow*>(0x40));

    // Clone returns a new object through the base type, and the caller owns it, hence the cast and
    // the unique_ptr.
    std::unique_ptr<CPVAPIEvent> clone(static_cast<CPVAPIEvent*>(event.Clone()));
    EXPECT_EQ(clone->GetEventType(), wxEVT_PV_API_RESULT);
    EXPECT_EQ(clone->GetId(), -1);
    EXPECT_EQ(clone->GetProgress(), int64_t(5) << 33);
    EXPECT_EQ(clone->GetHTTPStatus(), 206);
    EXPECT_EQ(clone->GetTime(), 1700000000);
    EXPECT_EQ(clone->GetResult(), 404);
    EXPECT_TRUE(clone->GetIsDownload());
    EXPECT_EQ(clone->GetResultThread(), event.GetResultThread());
    EXPECT_EQ(clone->GetResultTransfer(), kTransfer);
    EXPECT_EQ(clone->GetResultFunct(), event.GetResultFunct());
    EXPECT_EQ(clone->GetOwner(), event.GetOwner());
    // The pairs hold references because copies of the strings would have buffers of their own, and
    // the address check below would then say nothing about the event and its clone.
    const std::pair<const wxString&, const wxString&> strings[] = {
        {clone->GetMessage(), event.GetMessage()},
        {clone->GetRequestURL(), event.GetRequestURL()},
        {clone->GetResultID(), event.GetResultID()},
        {clone->GetDebugInfo(), event.GetDebugInfo()},
    };
    for (const auto& pair : strings) {
        EXPECT_EQ(pair.first, pair.second);
        // Equal text at different addresses shows a real copy. It matters because an event passes
        // from a worker's thread to the main thread, where a shared buffer would be touched by
        // both.
        EXPECT_NE(static_cast<const void*>(pair.first.wx_str()),
                  static_cast<const void*>(pair.second.wx_str()));
    }
}

TEST(CPVAPIEventTest, TheFourTypesAreDistinctAndInOrder) {
    // Three strict comparisons of neighbours are enough: by transitivity they also settle the
    // order and distinctness of the pairs not compared.
    EXPECT_LT(wxEVT_PV_API_RESULT, wxEVT_PV_TRANSFER_PROGRESS);
    EXPECT_LT(wxEVT_PV_TRANSFER_PROGRESS, wxEVT_PV_JOIN_FINISHED);
    EXPECT_LT(wxEVT_PV_JOIN_FINISHED, wxEVT_PV_EXTERNAL_COMMAND);
}

}  // namespace

// The callable ignores the reference that Client returns. Its effect is to construct the shared
// client, so calling it ahead of the tests moves that work out of the first launch.
int main(int argc, char** argv) {
    return RunWorkerTests(argc, argv, [] { Client(); });
}
