/*
 * Each setter stores its flag and wakes every waiter on one shared condition; each wait rechecks
 * its own flag, so a wake-up meant for another wait does not end it. A wait returns the flag's
 * state, so false means the time ran out.
 */
#include "PVWorkerControl.h"

void PVWorkerControl::SetAndWake(std::atomic<bool>& flag) {
    {
        // Set under the mutex so that a waiter between its test and its wait
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        flag.store(true);
    }
    m_changed.notify_all();
}

void PVWorkerControl::Cancel() {
    SetAndWake(m_cancelled);
}

void PVWorkerControl::MarkLeftRunning() {
    SetAndWake(m_failed);
}

void PVWorkerControl::Acknowledge(bool deleteFunct) {
    // Stored before the acknowledged flag, so a worker that sees the acknowledgement also sees the
    // right choice.
    m_deletefunct.store(deleteFunct);
    SetAndWake(m_acknowledged);
}

bool PVWorkerControl::WaitForAcknowledgement(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_acknowledged.load(); });
}

bool PVWorkerControl::WaitUntilFinished(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_finished.load(); });
}

bool PVWorkerControl::WaitUnlessStopped(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return IsStopRequested(); });
}
