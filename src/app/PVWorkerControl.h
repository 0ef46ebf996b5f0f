#pragma once

// The state that a worker shares with the main thread: cancellation, the
// failed mark of a worker left behind at shutdown, the acknowledgement of its
// result and whether it ended. Holders that may outlive the worker (a
// transfer's part slot, say) keep this block through a shared pointer rather
// than the worker itself, so asking a finished worker to stop is harmless.
//
// The flags are atomics so that either side can read them without a lock; the
// mutex only pairs with the condition that wakes a worker's waits.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class PVWorkerControl {
public:
    // Asks the call to stop: a transfer ends at its next progress report.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    // Marks a worker that shutdown leaves behind: it posts nothing more.
    void MarkLeftRunning();
    bool IsFailed() const { return m_failed.load(); }
    bool IsStopRequested() const { return IsCancelled() || IsFailed(); }

    // The main thread has handled the result; deleteFunct tells the worker
    // whether it may free the functionoid or the main thread kept it.
    void Acknowledge(bool deleteFunct);
    bool IsAcknowledged() const { return m_acknowledged.load(); }
    bool ShouldDeleteFunct() const { return m_deletefunct.load(); }

    void MarkFinished() { SetAndWake(m_finished); }
    // The worker's thread is ending; the worker may no longer exist.
    bool IsFinished() const { return m_finished.load(); }
    // Waits at most `timeout` for the worker's end; true once it ended.
    bool WaitUntilFinished(std::chrono::milliseconds timeout);

    // Waits at most `timeout` for the acknowledgement; true once it came.
    bool WaitForAcknowledgement(std::chrono::milliseconds timeout);
    // Waits `timeout` unless a stop is asked for; true when it was.
    bool WaitUnlessStopped(std::chrono::milliseconds timeout);

private:
    void SetAndWake(std::atomic<bool>& flag);

    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_acknowledged{false};
    std::atomic<bool> m_deletefunct{true};
    std::atomic<bool> m_finished{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
