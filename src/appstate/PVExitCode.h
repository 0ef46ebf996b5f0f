#pragma once

// The session's exit code and the rules by which one failure outranks another.
// A single lock-free word: any thread, and the crash handlers, may set it.

#include <atomic>

class PVExitCode {
public:
    static constexpr int kAssert = -2;
    static constexpr int kAPIError = -3;
    static constexpr int kCrashTest = -4;
    static constexpr int kCrash = -5;
    static constexpr int kThreadException = -7;
    static constexpr int kTransferError = -8;

    int Get() const { return m_code.load(); }
    // Back to 0, as at the start of a session (tests run many in one process).
    void Reset() { m_code.store(0); }

    // Kept only while nothing else was recorded.
    void SetAssert() { SetIfZero(kAssert); }
    void SetAPIError() { SetIfZero(kAPIError); }
    // Replace whatever was recorded.
    void SetCrashTest() { m_code.store(kCrashTest); }
    void SetThreadException() { m_code.store(kThreadException); }
    void SetTransferError() { m_code.store(kTransferError); }
    // Replaces everything but the crash-test code.
    void SetCrash();

    // Whether a normal end passes the code on as the process's exit status.
    static bool IsPassedOnAtExit(int code);
    // The status a process ends with for a code (its low eight bits).
    static int ProcessStatus(int code) { return code & 0xff; }
    // The status of a normal end: the code when it is passed on, else 0.
    static int NormalEndStatus(int code) { return IsPassedOnAtExit(code) ? ProcessStatus(code) : 0; }

private:
    void SetIfZero(int code);

    std::atomic<int> m_code{0};
    static_assert(std::atomic<int>::is_always_lock_free, "the crash handlers set the code");
};
