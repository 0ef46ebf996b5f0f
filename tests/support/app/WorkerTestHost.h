#pragma once

// The application side of the worker tests: a host that records what the
// workers post (as the application object queues it) and plays the main
// thread's part of a result: leave the live list, then acknowledge. Its clock
// and speed-limit pauses can be replaced, so that nothing waits for real.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "PVWorkerHost.h"

class RecordingHost : public PVWorkerHost {
public:
    // Long enough for any loaded machine; reached only when a worker is broken.
    static constexpr std::chrono::seconds kPatience{30};

    bool IsRunning() const override { return m_running.load(); }
    void AddThread(CPVAPIThread* thread) override;
    void RemoveThread(CPVAPIThread* thread) override;
    void PostWorkerEvent(const CPVAPIEvent& event) override;
    void SetThreadExceptionExitCode() override { ++m_exceptions; }
    void WorkerLog(const wxString& text) override;
    int64_t WorkerClockSeconds() override;
    void WorkerPause(PVWorkerControl& control, std::chrono::milliseconds slice) override;

    void SetRunning(bool running) { m_running.store(running); }
    // The fake clock in nanoseconds, for a rate cell that the pauses move on.
    int64_t ClockNanoseconds() const { return m_clockms.load() * 1000000; }
    // A fake clock in milliseconds; the pauses then only move it on.
    void UseFakeClock(int64_t seconds) {
        m_fakeclock.store(true);
        m_clockms.store(seconds * 1000);
    }
    void SetClockSeconds(int64_t seconds) { m_clockms.store(seconds * 1000); }
    // A fake clock that moves on by `step` seconds each time it is read.
    void UseTickingClock(int64_t seconds, int64_t step) {
        UseFakeClock(seconds);
        m_tickms.store(step * 1000);
    }
    // Called for every pause slice instead of moving the fake clock, if set
    // (set it before the worker starts).
    std::function<void(PVWorkerControl&, std::chrono::milliseconds)> onPause;

    // The next event of the type, waiting for it; null when none came.
    std::unique_ptr<CPVAPIEvent> WaitForEvent(wxEventType type);
    // Events of the type taken so far and not yet waited for.
    size_t PendingCount(wxEventType type);
    // The main thread's handling of a result: leave the live list, acknowledge.
    void Handle(CPVAPIEvent& result, bool deleteFunct);

    size_t LiveCount();
    // Waits until every worker that was ever added has ended, so that none is
    // still ending when the test's host goes or the process ends.
    bool WaitAllEnded();
    int ExceptionCount() const { return m_exceptions.load(); }
    std::vector<std::chrono::milliseconds> PauseSlices();
    wxString Log();

private:
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_fakeclock{false};
    std::atomic<int64_t> m_clockms{0};
    std::atomic<int64_t> m_tickms{0};
    std::atomic<int> m_exceptions{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<CPVAPIEvent>> m_events;
    std::vector<CPVAPIThread*> m_live;
    std::vector<std::shared_ptr<PVWorkerControl>> m_started;
    std::vector<std::chrono::milliseconds> m_slices;
    wxString m_log;
};

// What a test functionoid saw and whether it is gone.
class CallProbe {
public:
    void Called(const std::string& session);
    int Calls();
    std::vector<std::string> Sessions();
    void Released() { ++m_releases; }
    int Releases() const { return m_releases.load(); }
    void Destroyed();
    bool IsDestroyed();
    // Waits until the functionoid is gone; false when it never went.
    bool WaitDestroyed();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_sessions;
    std::atomic<int> m_releases{0};
    bool m_destroyed = false;
};

// A functionoid whose call is a function of the test.
class ProbeFunctionoid : public CAPIFunctionoid {
public:
    using Body = std::function<libpvapi::ResultInfo(ProbeFunctionoid&)>;

    ProbeFunctionoid(std::shared_ptr<CallProbe> probe, int funct, Body body, bool isdownload = true);
    ~ProbeFunctionoid() override;

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    bool IsDownload() const override { return m_isdownload; }
    int GetFunct() const override { return m_funct; }
    void ReleaseFile() override;

    // A file the call writes to and holds (closed by ReleaseFile).
    FILE* file = nullptr;

private:
    std::shared_ptr<CallProbe> m_probe;
    int m_funct;
    Body m_body;
    bool m_isdownload;
};

// A one-shot gate a functionoid can wait at until the test opens it.
class Gate {
public:
    void Open();
    void Wait();
    // The worker has reached the gate.
    bool WaitArrived();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_arrived = false;
};

// The main of a worker test program: runs the tests with the toolkit up (calling
// `beforeTests` first, once it is) and then ends the process at once with their
// status. Detached workers delete themselves: the last one may still be inside the
// toolkit's thread epilogue, which races the toolkit's own clean-up at process end.
// Every test has seen its workers end, so nothing is lost by ending here. Returns 2
// only when the toolkit cannot start.
int RunWorkerTests(int argc, char** argv, const std::function<void()>& beforeTests = {});
