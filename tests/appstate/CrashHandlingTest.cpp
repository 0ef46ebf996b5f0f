/*
 * Drives the crash and unhandled-exception handlers and checks the exit code, log text, dump file
 * and host state they leave. The fixture gives the handlers a fake host whose switches cause
 * trouble on request and whose flags and counters record their calls. Tests that end the process
 * crash in a forked child, so the parent learns the outcome from the exit code and files alone,
 * and the child's changes to the host are lost. Tests that the process survives call the handler
 * directly and then read the host's fields.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "AppTestSupport.h"
#include "CrashHandlers.h"
#include "PVAppCrashHandlers.h"
#include "PVDebugLog.h"
#include "PVExitCode.h"

namespace {

// A real invalid memory access. A sanitizer build must let it reach the
// signal handlers under test rather than report it as undefined behaviour.
__attribute__((no_sanitize("undefined"))) void TouchNowhere() {
    // Without volatile the compiler could drop the store, and nothing would fault.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// On Linux the first thread's ID equals the process ID. This also holds in a death-test child,
// where the thread that forked becomes the main one.
bool OnProcessMainThread() {
    return ::syscall(SYS_gettid) == ::getpid();
}

// Stands in for the application object.
class FakeHost : public PVCrashHost {
public:
    PVDebugLog& GetDebugLog() override { return log; }
    PVExitCode& GetExitCodeState() override { return exitCode; }
    std::atomic<bool>& GetInHookFlag() override { return inHook; }
    bool IsMainThread() override { return OnProcessMainThread(); }
    const void* GetThreadObject() override {
        // The log is expected to show null as "(nil)" and the made-up worker value as "0x1234" or
        // "Thread ID 1234", so changing it breaks those checks.
        return OnProcessMainThread() ? nullptr : reinterpret_cast<const void*>(0x1234);
    }
    void ClearRunningFlag() override { running = false; }
    int CountLiveWorkers() override {
        if (failWhileReporting) {
            throw std::runtime_error("second failure");
        }
        return 3;
    }
    bool IsCurrentThreadUnreportedWorker() override { return workerUnreported; }
    void PostWorkerExceptionAndWait() override {
        ++postedResults;
        // With the flag cleared, the next exception on a worker counts as coming from an unknown
        // thread.
        workerUnreported = false;
    }
    void RequestMainLoopExit() override { ++loopExitRequests; }
    void EnableToolkitLog(bool) override {}
    void RunCrashExitSteps() override {
        log.Printf("closing steps ran\n");
        log.CloseWithoutLock();
        // Written before the optional fault or hang, so the file proves that the steps were
        // reached even when they never return.
        WriteWholeFile("steps-ran", "yes");
        if (exitStepsFault) {
            TouchNowhere();
        }
        // pause() returns once a signal handler has run, so the loop goes back to waiting; the
        // process has to be ended from elsewhere.
        while (exitStepsHang) {
            ::pause();
        }
    }

    PVDebugLog log;
    PVExitCode exitCode;
    std::atomic<bool> inHook{false};
    std::atomic<bool> running{true};
    std::atomic<bool> workerUnreported{false};
    std::atomic<int> postedResults{0};
    std::atomic<int> loopExitRequests{0};
    bool failWhileReporting = false;
    bool exitStepsFault = false;
    bool exitStepsHang = false;
};

// Each test runs in its own working folder, where the log and the dump land.
class CrashHandlingTest : public ::testing::Test {
protected:
    // The fast style forks and runs the statement at once, so the child inherits the folder, the
    // open log and any host switches set beforehand. The folder is entered before the log is
    // opened because the log's name is relative.
    void SetUp() override {
        ::testing::FLAGS_gtest_death_test_style = "fast";
        ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
        ASSERT_TRUE(host.log.Open("app_stdout"));
    }
    void TearDown() override {
        host.log.Close();
        ::chdir("/");
    }
    // Reads the file rather than the log object, because a death-test child writes through its own
    // copy of that object.
    std::string LogText() const { return ReadWholeFile(folder.File("app_stdout")); }

    // Declared before the host and therefore destroyed after it, so the log inside the host goes
    // first.
    TempFolder folder;
    FakeHost host;
};

[[noreturn]] void Segfault() {
    TouchNowhere();
    std::abort();
}

TEST_F(CrashHandlingTest, MainThreadSegfaultReportsDumpsAndEndsWithCrashCode) {
    // Handlers are installed in the child alone and cannot disturb later tests. ExitedWithCode
    // wants a normal exit, so a child killed by the signal itself fails; the empty pattern accepts
    // whatever is on stderr.
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            Segfault();
        },
        ::testing::ExitedWithCode(251), "");
    const std::string log = LogText();
    EXPECT_NE(log.find("MSW Top filter called from wx thread: (nil)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("********* Memory dump result: \nBacktrace was caused by thread "), std::string::npos);
    EXPECT_NE(log.find("Correctly saved windows memory dump file\n"), std::string::npos);
    EXPECT_NE(log.find("closing steps ran"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(folder.File("steps-ran")), "yes");
    const std::string dump = ReadWholeFile(folder.File("memory_dump.dmp"));
    EXPECT_NE(dump.find("signal: 11 (SIGSEGV)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("address: (nil)\n"), std::string::npos);
    EXPECT_NE(dump.find("memory map:\n"), std::string::npos);
    EXPECT_EQ(FileMode(folder.File("memory_dump.dmp")), 0600);
}

// glibc ends the process with SIGABRT when it finds its heap damaged (a
// double free, a freed pointer it never handed out): a crash like the others.
TEST_F(CrashHandlingTest, MainThreadAbortReportsDumpsAndEndsWithCrashCode) {
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            std::abort();
        },
        ::testing::ExitedWithCode(251), "");
    const std::string log = LogText();
    EXPECT_NE(log.find("MSW Top filter called from wx thread: (nil)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Correctly saved windows memory dump file\n"), std::string::npos) << log;
    const std::string dump = ReadWholeFile(folder.File("memory_dump.dmp"));
    EXPECT_NE(dump.find("signal: 6 (SIGABRT)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("memory map:\n"), std::string::npos);
}

TEST_F(CrashHandlingTest, CrashTestCodeSurvivesTheCrash) {
    // A main-thread crash otherwise ends with 251; flagging a crash test first has to turn that
    // into 252.
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            host.exitCode.SetCrashTest();
            Segfault();
        },
        ::testing::ExitedWithCode(252), "");
}

TEST_F(CrashHandlingTest, WorkerThreadSignalEndsWithOtherThreadCode) {
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            std::thread([] {
                // An alternate signal stack belongs to one thread, so the worker sets up its own
                // before it faults. The join keeps the main thread waiting until the crash ends
                // the whole process.
                pvplatform::InstallAltStackForThisThread();
                Segfault();
            }).join();
        },
        ::testing::ExitedWithCode(249), "");
    const std::string log = LogText();
    EXPECT_NE(log.find("MSW Top filter called from wx thread: 0x1234\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Thread is not main on exception\n"), std::string::npos);
    EXPECT_NE(log.find("closing steps ran"), std::string::npos);
}

TEST_F(CrashHandlingTest, FaultDuringClosingStepsEndsAtOnce) {
    // The steps raise a second SIGSEGV while the first is still being handled, and the exit code
    // must stay that of the first crash.
    host.exitStepsFault = true;
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            Segfault();
        },
        ::testing::ExitedWithCode(251), "");
    EXPECT_EQ(ReadWholeFile(folder.File("steps-ran")), "yes");
}

TEST_F(CrashHandlingTest, HangingClosingStepsAreCutByTheWatchdog) {
    // The steps never return, so without a time limit the child, and this test with it, would wait
    // forever.
    host.exitStepsHang = true;
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            Segfault();
        },
        ::testing::ExitedWithCode(251), "");
}

TEST_F(CrashHandlingTest, DumpIsNotWrittenThroughASymbolicLink) {
    const std::string target = folder.File("elsewhere");
    WriteWholeFile(target, "untouched");
    // The link waits under the dump's own name: following it would overwrite the target. The
    // failed dump must not change the exit code.
    ASSERT_EQ(::symlink(target.c_str(), folder.File("memory_dump.dmp").c_str()), 0);
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            Segfault();
        },
        ::testing::ExitedWithCode(251), "");
    EXPECT_EQ(ReadWholeFile(target), "untouched");
    EXPECT_NE(LogText().find("Can't create dump file: Error "), std::string::npos);
}

TEST_F(CrashHandlingTest, UnhandledExceptionOnMainThreadEndsTheLoop) {
    HandleUnhandledException(host);
    EXPECT_EQ(host.exitCode.Get(), -5);
    EXPECT_FALSE(host.running);
    EXPECT_EQ(host.loopExitRequests, 1);
    EXPECT_FALSE(host.inHook);
    const std::string log = LogText();
    EXPECT_NE(log.find("3 threads running on unhandled exception\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unhandled exception on PVGUI:\n"), std::string::npos);
    EXPECT_NE(log.find(kNoBacktraceReport), std::string::npos);
}

TEST_F(CrashHandlingTest, UnhandledExceptionKeepsCrashTestCode) {
    // The same failure without this flag gives -5, as in the test above.
    host.exitCode.SetCrashTest();
    HandleMainLoopException(host);
    EXPECT_EQ(host.exitCode.Get(), -4);
}

TEST_F(CrashHandlingTest, SecondExceptionWhileReportingEndsWith16) {
    EXPECT_EXIT(
        {
            host.inHook = true;  // a report is under way
            HandleUnhandledException(host);
        },
        ::testing::ExitedWithCode(16), "");
    EXPECT_NE(LogText().find("Recursive unhandled exception, bailing out\n"), std::string::npos);
}

TEST_F(CrashHandlingTest, WorkerExceptionGivesOneExceptionResult) {
    // Both threads pass for one worker, as the host gives them the same thread value. The first
    // call finds the flag set, posts a result and clears the flag; the second finds it cleared, so
    // the count stays at 1 and the exit code becomes -7.
    host.workerUnreported = true;
    std::thread([this] { HandleUnhandledException(host); }).join();
    EXPECT_EQ(host.postedResults, 1);
    // The same worker failing again is treated as an unknown thread.
    std::thread([this] { HandleUnhandledException(host); }).join();
    EXPECT_EQ(host.postedResults, 1);
    EXPECT_EQ(host.exitCode.Get(), -7);
    // Unlike an exception on the main thread, a worker's leaves the main loop running.
    EXPECT_TRUE(host.running);
    EXPECT_EQ(host.loopExitRequests, 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("Thread is not main on exception\n"), std::string::npos);
    EXPECT_NE(log.find("Thread ID 1234 ok, attempting graceful kill\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Thread ID 1234 is unknown, terminating and praying for the best\n"),
              std::string::npos);
}

// The run-time library aborts once the terminate handler returns: the abort
// is then reported and ends the process like any crash of the main thread.
TEST_F(CrashHandlingTest, TerminateReportsBeforeTheProcessAborts) {
    EXPECT_EXIT(
        {
            InstallAppCrashHandlers(host);
            std::terminate();
        },
        ::testing::ExitedWithCode(251), "");
    const std::string log = LogText();
    EXPECT_NE(log.find(kNoBacktraceReport), std::string::npos) << log;
    // Comparing positions in the log shows the order: the terminate report first, the signal
    // handler's line after it.
    EXPECT_LT(log.find(kNoBacktraceReport), log.find("MSW Top filter called from wx thread: ")) << log;
    EXPECT_NE(ReadWholeFile(folder.File("memory_dump.dmp")).find("signal: 6 (SIGABRT)\n"), std::string::npos);
}

}  // namespace
