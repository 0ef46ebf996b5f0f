#pragma once

// The application's side of failure handling: what is reported into the debug
// log, which exit code a failure leaves and how the process or thread ends.
// The application object implements PVCrashHost; tests use a small fake.

#include <atomic>

class PVDebugLog;
class PVExitCode;

class PVCrashHost {
public:
    virtual ~PVCrashHost() = default;

    virtual PVDebugLog& GetDebugLog() = 0;
    virtual PVExitCode& GetExitCodeState() = 0;
    // Set while an unhandled-exception report is being made.
    virtual std::atomic<bool>& GetInHookFlag() = 0;
    // Must be safe inside a signal handler.
    virtual bool IsMainThread() = 0;
    // The thread value printed in reports (the toolkit thread object, or null).
    virtual const void* GetThreadObject() = 0;
    // A single store, safe inside a signal handler.
    virtual void ClearRunningFlag() = 0;
    virtual int CountLiveWorkers() = 0;
    // The calling thread is a live service worker that has not reported an exception yet.
    virtual bool IsCurrentThreadUnreportedWorker() = 0;
    // Has the calling worker post its internal-error result and wait for the main thread.
    virtual void PostWorkerExceptionAndWait() = 0;
    virtual void RequestMainLoopExit() = 0;
    // Switches the toolkit's own log output off (false) or on again.
    virtual void EnableToolkitLog(bool enable) = 0;
    // The closing steps after a crash signal: close the debug log, write the
    // configuration. Runs inside the signal handler, under a watchdog.
    // The last steps after a crash signal, inside the handler: async-signal-safe
    // calls only.
    virtual void RunCrashExitSteps() = 0;
};

// Longest time the closing steps after a crash signal may take.
constexpr unsigned kCrashExitWatchdogSeconds = 5;
// Exit status when a second exception arrives while one is being reported.
constexpr int kRecursiveExceptionStatus = 16;

// Installs the crash signal handlers and the terminate handler for `host`,
// which must live until the process ends.
void InstallAppCrashHandlers(PVCrashHost& host);
// The report function of the crash module.
void LogCrashReport(const char* text);
// Returns true on the main thread; on another thread records the thread's
// failure and returns false once the thread may end.
bool ExceptionThreadPolicy(PVCrashHost& host, bool reentered);

// The unhandled-exception hook: reports, and on the main thread records -5 and
// ends the main loop; a second exception during the report ends the process with 16.
void HandleUnhandledException(PVCrashHost& host);
// An exception that escaped an event handler of the main loop: reported like an
// unhandled one; the caller then ends the main loop normally.
void HandleMainLoopException(PVCrashHost& host);

// The text of a report made without a stack walk.
extern const char* const kNoBacktraceReport;
