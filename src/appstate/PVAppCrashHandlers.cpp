/*
 * Turns a failure into a log report, an exit code and an orderly end, along three routes. A crash
 * signal runs TopLevelExceptionFilter and then AfterCrashSignal, std::terminate runs
 * TerminateHandler, and the unhandled-exception hook runs HandleUnhandledException. The first two
 * find the application through g_host, so InstallAppCrashHandlers has to come first; the hook is
 * given its host. The last two share ExceptionThreadPolicy, which keeps a failing worker from
 * ending the main loop.
 */
#include "PVAppCrashHandlers.h"

#include <unistd.h>

#include <cstdint>

#include "CrashHandlers.h"
#include "PVDebugLog.h"
#include "PVExitCode.h"

const char* const kNoBacktraceReport =
    "On unhandled exception: Backtrace follows:\n"
    "No backtrace available for this platform yet\n"
    "\n"
    "\n";

namespace {

// The crash handlers are process-wide, so is the object they report to.
std::atomic<PVCrashHost*> g_host{nullptr};
// Set once the closing steps after a crash signal have begun.
std::atomic<bool> g_closingAfterCrash{false};

void LogCrashReportTo(PVCrashHost& host, const char* text) {
    if (text == nullptr) {
        return;
    }
    // Formatted output is not async-signal-safe, so inside the handler the text goes out by the
    // direct write. Elsewhere the "%s" keeps a percent sign in the report from being read as a
    // format.
    if (pvplatform::IsInCrashHandler()) {
        host.GetDebugLog().WriteDirect(text);
    } else {
        host.GetDebugLog().Printf("%s", text);
    }
}

void WriteDirectLine(PVCrashHost& host, const pvplatform::SignalSafeText& text) {
    host.GetDebugLog().WriteDirect(text.Text(), text.Length());
}

// After a crash signal: record the code, then end the process after the closing
// steps. Nothing here waits for another thread.
void AfterCrashSignal(bool reentered) {
    PVCrashHost* host = g_host.load();
    // With no host there is nothing to record or close. _exit skips exit handlers and static
    // destructors, which must not run inside a signal handler.
    if (host == nullptr) {
        ::_exit(PVExitCode::ProcessStatus(PVExitCode::kCrash));
    }
    const bool mainThread = host->IsMainThread();
    if (mainThread) {
        host->GetExitCodeState().SetCrash();
    } else {
        host->GetDebugLog().WriteDirect("Thread is not main on exception\n");
        host->GetExitCodeState().SetThreadException();
    }
    host->ClearRunningFlag();
    // Read only after the code has been set above, so that the status reflects this crash.
    const int status = PVExitCode::ProcessStatus(host->GetExitCodeState().Get());
    // The exchange returns the old value: the first thread gets false and goes on to the closing
    // steps, a later one gets true and leaves here.
    if (reentered || g_closingAfterCrash.exchange(true)) {
        // A failure inside the closing steps, or a second thread failing at the
        // same time: the first one is already ending the process.
        ::_exit(status);
    }
    pvplatform::RunExitStepsUnderWatchdog([] { g_host.load()->RunCrashExitSteps(); },
                                          kCrashExitWatchdogSeconds, status);
}

void TopLevelExceptionFilter(const pvplatform::CrashInfo& info) {
    PVCrashHost* host = g_host.load();
    if (host != nullptr) {
        pvplatform::SignalSafeText line;
        line.Append("MSW Top filter called from wx thread: ")
            .AppendPointer(host->GetThreadObject())
            .Append("\n");
        WriteDirectLine(*host, line);
    }
    // The report text goes through LogCrashReport; how the process ends is left to
    // AfterCrashSignal.
    pvplatform::WriteMiniDump(info, LogCrashReport, AfterCrashSignal);
}

void TerminateHandler() {
    pvplatform::RunGuarded(
        [] {
            PVCrashHost* host = g_host.load();
            if (host != nullptr) {
                host->EnableToolkitLog(false);
            }
            LogCrashReport(kNoBacktraceReport);
            if (host != nullptr) {
                host->EnableToolkitLog(true);
            }
        },
        [](bool reentered) {
            PVCrashHost* host = g_host.load();
            // On another thread the policy has already recorded the failure and returns false, so
            // the crash code and the loop's end are left to the main thread's failures.
            if (host != nullptr && ExceptionThreadPolicy(*host, reentered)) {
                host->GetExitCodeState().SetCrash();
                host->RequestMainLoopExit();
            }
        });
    // The run-time library ends the process abnormally when this returns.
}

void ReportUnhandled(PVCrashHost& host) {
    PVDebugLog& log = host.GetDebugLog();
    host.EnableToolkitLog(false);
    log.Printf("%i threads running on unhandled exception\n", host.CountLiveWorkers());
    log.Printf("Unhandled exception on PVGUI:\n");
    LogCrashReportTo(host, kNoBacktraceReport);
    host.EnableToolkitLog(true);
}

// Reports and returns whether this call came while another report was running.
bool ReportOnce(PVCrashHost& host) {
    // The old value separates the cases: false means this call makes the full report, true means
    // one was already under way, and then a single line is written directly.
    const bool reentered = host.GetInHookFlag().exchange(true);
    if (reentered) {
        host.GetDebugLog().WriteDirect("Recursive unhandled exception, bailing out\n");
    } else {
        ReportUnhandled(host);
    }
    host.GetInHookFlag().store(false);
    return reentered;
}

void EndMainLoopAfterException(PVCrashHost& host) {
    host.EnableToolkitLog(false);
    host.ClearRunningFlag();
    host.GetExitCodeState().SetCrash();
    host.RequestMainLoopExit();
    host.EnableToolkitLog(true);
}

}  // namespace

void InstallAppCrashHandlers(PVCrashHost& host) {
    // Stored before the handlers are installed, so that a crash right afterwards already finds its
    // host.
    g_host.store(&host);
    pvplatform::InstallCrashHandlers(TopLevelExceptionFilter, TerminateHandler);
}

void LogCrashReport(const char* text) {
    PVCrashHost* host = g_host.load();
    if (host != nullptr) {
        LogCrashReportTo(*host, text);
    }
}

bool ExceptionThreadPolicy(PVCrashHost& host, bool reentered) {
    if (host.IsMainThread()) {
        return true;
    }
    PVDebugLog& log = host.GetDebugLog();
    log.Printf("Thread is not main on exception\n");
    host.GetExitCodeState().SetThreadException();
    // The thread object's address serves as the ID in the log.
    const auto threadId = reinterpret_cast<std::uintptr_t>(host.GetThreadObject());
    // Only a worker's first, not re-entered failure is posted to the main thread; any other
    // thread's is just logged.
    if (!reentered && host.IsCurrentThreadUnreportedWorker()) {
        log.Printf("Thread ID %lx ok, attempting graceful kill\n", static_cast<unsigned long>(threadId));
        host.PostWorkerExceptionAndWait();
        return false;
    }
    // The thread ends when the hook returns to its entry.
    log.Printf("Thread ID %lx is unknown, terminating and praying for the best\n",
               static_cast<unsigned long>(threadId));
    return false;
}

// There are three ways out: another thread returns once the policy is done, a re-entered call on
// the main thread ends the process at once, and a first one there asks the main loop to end.
void HandleUnhandledException(PVCrashHost& host) {
    const bool reentered = ReportOnce(host);
    if (!ExceptionThreadPolicy(host, reentered)) {
        return;
    }
    if (reentered) {
        // _exit runs no destructors, so the log has to be closed by hand first.
        host.GetDebugLog().CloseWithoutLock();
        ::_exit(kRecursiveExceptionStatus);
    }
    EndMainLoopAfterException(host);
}

void HandleMainLoopException(PVCrashHost& host) {
    HandleUnhandledException(host);
}
