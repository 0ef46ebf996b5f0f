/*
 * Lets tests run workers without the real program around them. RecordingHost stores the threads,
 * events, log text and pauses that workers hand it, and tests wait for or inspect them from
 * another thread. CallProbe outlives the ProbeFunctionoid that reports to it, so calls and
 * destruction can be checked afterwards, and Gate holds a worker at a chosen point. Each class
 * guards its records with its own mutex, and waits are bounded by kPatience except in
 * Gate::Wait().
 */
#include "WorkerTestHost.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

void RecordingHost::AddThread(CPVAPIThread* thread) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_live.push_back(thread);
    // The shared control stays here after RemoveThread(), so WaitAllEnded() also covers workers
    // already taken off the live list.
    m_started.push_back(thread->GetControl());
}

bool RecordingHost::WaitAllEnded() {
    std::vector<std::shared_ptr<PVWorkerControl>> started;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Waiting on a copy leaves the mutex free for workers that must still post or log before
        // they can finish. kPatience applies to each control in turn, not to the whole wait.
        started = m_started;
    }
    for (const auto& control : started) {
        if (!control->WaitUntilFinished(kPatience)) {
            return false;
        }
    }
    return true;
}

void RecordingHost::RemoveThread(CPVAPIThread* thread) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_live.erase(std::remove(m_live.begin(), m_live.end(), thread), m_live.end());
}

void RecordingHost::PostWorkerEvent(const CPVAPIEvent& event) {
    // The host keeps its own clone, so the caller's event may go away once this returns.
    std::unique_ptr<CPVAPIEvent> clone(static_cast<CPVAPIEvent*>(event.Clone()));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(clone));
    }
    m_changed.notify_all();
}

void RecordingHost::WorkerLog(const wxString& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log += text;
}

int64_t RecordingHost::WorkerClockSeconds() {
    if (m_fakeclock.load()) {
        // fetch_add returns the time before the tick. Starting at 5000 ms with a tick of 1500,
        // successive calls give 5, 6 and 8 seconds.
        return m_clockms.fetch_add(m_tickms.load()) / 1000;
    }
    return static_cast<int64_t>(std::time(nullptr));
}

void RecordingHost::WorkerPause(PVWorkerControl& control, std::chrono::milliseconds slice) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slices.push_back(slice);
    }
    // The lock is released by now, so onPause may call back into this host. It replaces both the
    // fake clock's advance and the real pause.
    if (onPause) {
        onPause(control, slice);
    } else if (m_fakeclock.load()) {
        m_clockms += slice.count();
    } else {
        PVWorkerHost::WorkerPause(control, slice);
    }
}

std::unique_ptr<CPVAPIEvent> RecordingHost::WaitForEvent(wxEventType type) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::unique_ptr<CPVAPIEvent> found;
    // The predicate runs under the lock and takes the event out as it finds it, so two waiters
    // cannot get the same one. The earliest event of the type wins, others stay queued, and a
    // timeout returns null.
    m_changed.wait_for(lock, kPatience, [&] {
        const auto it =
            std::find_if(m_events.begin(), m_events.end(),
                         [&](const std::unique_ptr<CPVAPIEvent>& e) { return e->GetEventType() == type; });
        if (it == m_events.end()) {
            return false;
        }
        found = std::move(*it);
        m_events.erase(it);
        return true;
    });
    return found;
}

size_t RecordingHost::PendingCount(wxEventType type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(
        std::count_if(m_events.begin(), m_events.end(),
                      [&](const std::unique_ptr<CPVAPIEvent>& e) { return e->GetEventType() == type; }));
}

void RecordingHost::Handle(CPVAPIEvent& result, bool deleteFunct) {
    CPVAPIThread* worker = result.GetResultThread();
    // The worker leaves the live list before Acknowledge(), so the list does not hold it whatever
    // that call does to it.
    RemoveThread(worker);
    worker->Acknowledge(deleteFunct);
}

size_t RecordingHost::LiveCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_live.size();
}

std::vector<std::chrono::milliseconds> RecordingHost::PauseSlices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slices;
}

wxString RecordingHost::Log() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void CallProbe::Called(const std::string& session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.push_back(session);
}

int CallProbe::Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sessions.size());
}

std::vector<std::string> CallProbe::Sessions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions;
}

void CallProbe::Destroyed() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_destroyed = true;
    }
    m_changed.notify_all();
}

bool CallProbe::IsDestroyed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_destroyed;
}

bool CallProbe::WaitDestroyed() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Testing the flag makes this return at once if the destruction came before the wait.
    return m_changed.wait_for(lock, RecordingHost::kPatience, [&] { return m_destroyed; });
}

ProbeFunctionoid::ProbeFunctionoid(std::shared_ptr<CallProbe> probe, int funct, Body body, bool isdownload)
    : m_probe(std::move(probe)), m_funct(funct), m_body(std::move(body)), m_isdownload(isdownload) {}

ProbeFunctionoid::~ProbeFunctionoid() {
    // The file is released before Destroyed() wakes a waiter, so a test that saw the destruction
    // also finds the file closed.
    ReleaseFile();
    m_probe->Destroyed();
}

libpvapi::ResultInfo ProbeFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    static_cast<void>(api);
    m_probe->Called(GetSession());
    return m_body(*this);
}

void ProbeFunctionoid::ReleaseFile() {
    if (file != nullptr) {
        std::fclose(file);
        // Clearing the pointer makes a second call do nothing, so Released() is reported once per
        // file.
        file = nullptr;
        m_probe->Released();
    }
}

void Gate::Open() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

void Gate::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Arrival is announced before blocking, which lets a test use WaitArrived() to know the worker
    // is here and then call Open(). m_open is never reset, so later waits pass straight through.
    m_arrived = true;
    // Both directions share one condition variable, hence notify_all and a separate flag for each.
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_open; });
}

bool Gate::WaitArrived() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, RecordingHost::kPatience, [&] { return m_arrived; });
}

int RunWorkerTests(int argc, char** argv, const std::function<void()>& beforeTests) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 2;
    }
    // The hook runs with wxWidgets initialised and before the first test.
    if (beforeTests) {
        beforeTests();
    }
    const int status = RUN_ALL_TESTS();
    // _Exit skips static destructors and stream flushing, so buffered output must be written out
    // here or it would be lost.
    std::fflush(nullptr);
    std::_Exit(status);
}
