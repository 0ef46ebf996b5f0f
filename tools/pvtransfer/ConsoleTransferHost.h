// The application's part for transfers in a console program (and in tests):
// workers post their events into one queue, which Run hands to the transfer
// on the calling thread until the transfer is finished or errored.
#pragma once

#include <wx/event.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "APIFunctionoid.h"
#include "PVAPI.h"
#include "PVAPIEvent.h"
#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVJoinPartsThread.h"
#include "PVTransferHost.h"
#include "PVTransferResults.h"
#include "PVWorkerControl.h"
#include "PVWorkerHost.h"

namespace pvtransfer {

// A sink that hands queued events to the console loop.
class EventQueue : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.emplace_back(static_cast<CPVAPIEvent*>(event));
        }
        m_changed.notify_all();
    }
    void Post(const CPVAPIEvent& event) { QueueEvent(event.Clone()); }
    // Waits until at least `count` events of `type` are queued (none taken).
    bool WaitForQueued(wxEventType type, size_t count, std::chrono::seconds patience) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] {
            size_t queued = 0;
            for (const auto& event : m_events) {
                queued += event->GetEventType() == type ? 1 : 0;
            }
            return queued >= count;
        });
    }
    // The next event; null when none came within `patience`.
    std::unique_ptr<CPVAPIEvent> Next(std::chrono::seconds patience = std::chrono::seconds(3600)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, patience, [this] { return !m_events.empty(); })) {
            return nullptr;
        }
        auto event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<CPVAPIEvent>> m_events;
};

// The application's part for one transfer, in a console.
class ConsoleTransferHost : public PVWorkerHost, public PVTransferHost {
public:
    explicit ConsoleTransferHost(std::ostream& err) : m_err(err) {}

    // Called at each named step of a join (test builds stop there).
    std::function<void(const char*)> onJoinStep;
    // Logs in again with the account the program was given: the new session
    // key, or empty when the login failed. Unset: a lost session ends the
    // calls that met it.
    std::function<std::string()> relogin;

    void SetAPI(std::unique_ptr<CPVAPI> api) { m_api = std::move(api); }
    void SetSessionKey(const std::string& session) { m_session = session; }
    EventQueue& Events() { return m_events; }

    // PVWorkerHost
    bool IsRunning() const override { return true; }
    void AddThread(CPVAPIThread* thread) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_live.insert(thread);
        m_controls.push_back(thread->GetControl());
    }
    void RemoveThread(CPVAPIThread* thread) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_live.erase(thread);
    }
    void PostWorkerEvent(const CPVAPIEvent& event) override { m_events.Post(event); }
    void SetThreadExceptionExitCode() override {}
    void WorkerLog(const wxString& text) override { Log(text); }

    // PVTransferHost
    CPVAPI* GetAPI() override { return m_api.get(); }
    std::string GetSession() override { return m_session; }
    bool IsLiveWorker(const PVPartWorker& worker) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.count(static_cast<CPVAPIThread*>(const_cast<void*>(worker.id))) != 0;
    }
    void DebugLog(const wxString& text) override { Log(text); }
    void ShowMessage(const wxString& text, bool popup) override {
        if (popup) {
            m_err << "message: " << text.utf8_str() << "\n";
        }
        Log(text + "\n");
    }
    void PlaySoundEvent(const wxString&, const wxString&) override {}
    // No user settings: every transfer follows the defaults.
    const PVSettingReader& Settings() override { return m_settings; }
    bool IsAutoResumeErroredEnabled() override { return false; }
    int GetResumeErrorMinutes() override { return 0; }
    void SetTransferErrorExitCode() override {}
    void AddQueuedUpload(const wxString&) override {}
    void AddCompletionThreadCount() override {}
    wxEvtHandler* GetJoinEventSink() override { return &m_events; }
    bool StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer) override {
        PVJoinRequest withSteps = request;
        withSteps.onStep = onJoinStep;
        m_join_started = std::chrono::steady_clock::now();
        return CPVJoinPartsThread::Launch(withSteps, &transfer, &m_events);
    }
    PVExistingTargetChoice AskExistingTarget(const wxString&, const wxString&) override {
        return PVExistingTargetChoice::Rename;
    }
    void FinishedTransfer(CPVFileTransfer& transfer) override {
        transfer.FinishTransfer(true);
        AfterChildEvent(transfer);
    }
    // A folder's child starts, as the list would start it, while fewer than
    // the most running files of the tree run.
    bool TransferFile(CPVFileTransfer& transfer) override {
        if (RunningFiles() >= m_most_running) {
            return true;
        }
        if (!transfer.IsFolder()) {
            transfer.SetMostParts(m_most_parts);
            transfer.SetSpeedLimit(m_limit);
        }
        if (transfer.IsPaused() && !transfer.IsFolder()) {
            transfer.Resume();
        } else {
            transfer.Start();
        }
        return RunningFiles() >= m_most_running;
    }
    void RefreshTransfer(CPVFileTransfer&) override {}
    wxString GetUserEmail() override { return m_email; }

    void SetUserEmail(const wxString& email) { m_email = email; }
    // Limits of a folder's children: files running at once, parts per file
    // and the speed limit of each (kB/s, 0 for none).
    void SetChildLimits(int mostRunning, int mostParts, float limit) {
        m_most_running = mostRunning;
        m_most_parts = mostParts;
        m_limit = limit;
    }
    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }

    // Runs the events of the transfer (and of its tree) until it is finished
    // or errored.
    void Run(CPVFileTransfer& transfer) {
        Pump(transfer, [&] { return transfer.IsFinished(false) || transfer.IsError(); });
    }
    // Hands events to the transfer until `done` holds; false when no event
    // came for `patience` while it did not.
    bool Pump(CPVFileTransfer& transfer, const std::function<bool()>& done,
              std::chrono::seconds patience = std::chrono::seconds(3600)) {
        m_tree = &transfer;
        while (!done()) {
            std::unique_ptr<CPVAPIEvent> event = m_events.Next(patience);
            if (!event) {
                return false;
            }
            // Events of transfers that are not (or no longer) in the tree are
            // dropped, as the list drops those of deleted rows.
            CPVFileTransfer* target = event->GetResultTransfer();
            const bool ours = target != nullptr && transfer.Contains(target);
            const wxEventType type = event->GetEventType();
            if (type == wxEVT_PV_API_RESULT) {
                CPVAPIThread* worker = event->GetResultThread();
                if (ours && GoOnAfterLostSession(*event, *target)) {
                    RemoveThread(worker);
                    worker->Acknowledge(true);
                    continue;
                }
                if (ours && RunAgainWithNewSession(*event, *target)) {
                    // The call runs again on a new worker and is no longer
                    // this one's to free.
                    RemoveThread(worker);
                    worker->Acknowledge(false);
                    continue;
                }
                if (ours && !ApplyFolderResult(transfer, *event)) {
                    ApplyTransferResult(*target, *event);
                    AfterChildEvent(*target);
                } else if (ours) {
                    StartMore();
                }
                RemoveThread(worker);
                worker->Acknowledge(true);
            } else if (type == wxEVT_PV_TRANSFER_PROGRESS && ours) {
                ApplyTransferProgress(transfer, *target, *event);
            } else if (type == wxEVT_PV_JOIN_FINISHED && ours) {
                if (target == &transfer) {
                    m_joined = event->GetMessage();
                    m_join_seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_join_started)
                            .count();
                }
                ApplyJoinResult(*target, *event);
                AfterChildEvent(*target);
            }
        }
        return true;
    }
    // Lets every worker that still runs report and end.
    void Drain() {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_live.empty()) {
                    return;
                }
            }
            std::unique_ptr<CPVAPIEvent> event = m_events.Next();
            if (event->GetEventType() == wxEVT_PV_API_RESULT) {
                CPVAPIThread* worker = event->GetResultThread();
                RemoveThread(worker);
                worker->Acknowledge(true);
            }
        }
    }
    const wxString& JoinedPath() const { return m_joined; }
    // From the join's start until its end reached this host.
    double JoinSeconds() const { return m_join_seconds; }
    // Waits until every worker's thread has ended its call.
    void WaitAllEnded() {
        std::vector<std::shared_ptr<PVWorkerControl>> controls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            controls = m_controls;
        }
        for (const auto& control : controls) {
            while (!control->WaitUntilFinished(std::chrono::seconds(1))) {
            }
        }
    }

private:
    // Re-logins in a row without a call succeeding in between before a lost
    // session is taken as the call's failure.
    static constexpr int kMostRelogins = 3;

    static bool IsLostSession(int code) {
        return libpvapi::IsRenewableSessionCode(code) || code == libpvapi::LIBPVAPI_SERVICE_NO_SESSION;
    }
    static bool IsPartCall(const CAPIFunctionoid* funct) {
        return funct != nullptr && (funct->GetFunct() == funct_upload || funct->GetFunct() == funct_download);
    }
    // Logs in again for a call made under `failed`, unless a call before it
    // did so already; false when no new session can be had.
    bool LogInAgainFor(const std::string& failed) {
        if (!relogin) {
            return false;
        }
        if (failed == m_session) {
            if (m_relogins >= kMostRelogins) {
                return false;
            }
            ++m_relogins;
            const std::string key = relogin();
            if (key.empty()) {
                return false;
            }
            Log("Session lost: logged in again\n");
            m_session = key;
        }
        return true;
    }

    // A part's worker met a lost session. It is never run again: the part's
    // slot keeps the worker it started, so another one's bytes would count
    // for nothing. After the re-login the part is let go like a stopped one
    // and the transfer goes on from where it stands, through its own pause
    // and resume. False when the event is to be handled as it stands.
    bool GoOnAfterLostSession(CPVAPIEvent& event, CPVFileTransfer& target) {
        const CAPIFunctionoid* funct = event.GetResultFunct();
        if (!IsPartCall(funct) || !IsLostSession(event.GetResult()) || target.IsError() ||
            !LogInAgainFor(funct->GetSession())) {
            return false;
        }
        target.RemoveThread(event.GetResultThread());
        if (target.IsActive()) {
            target.Pause();
            target.Resume();
        }
        return true;
    }

    // A service call of the transfer met a lost session: logs in again and
    // runs the call again under the new session. False when the event is to
    // be handled as it stands.
    bool RunAgainWithNewSession(CPVAPIEvent& event, CPVFileTransfer& target) {
        CAPIFunctionoid* funct = event.GetResultFunct();
        const bool lost = IsLostSession(event.GetResult());
        if (!lost) {
            m_relogins = 0;
        }
        if (!lost || funct == nullptr || IsPartCall(funct) || funct->GetFunct() == funct_login ||
            funct->GetFunct() == funct_logout || !LogInAgainFor(funct->GetSession())) {
            return false;
        }
        funct->SetSession(m_session);
        try {
            m_api->RunQueuedFunctionoid(std::unique_ptr<CAPIFunctionoid>(funct));
        } catch (const wxString& text) {
            target.SetError(text);
        }
        return true;
    }

    int RunningFiles() {
        if (m_tree == nullptr) {
            return 0;
        }
        std::vector<CPVFileTransfer*> running;
        int completed = 0;
        m_tree->CountTransfers(running, completed);
        return static_cast<int>(running.size());
    }
    // A child of the folder tree ended or moved on: the folder follows it and
    // the next children start.
    void AfterChildEvent(CPVFileTransfer& child) {
        if (m_tree == nullptr || !m_tree->IsFolder() || &child == m_tree) {
            return;
        }
        m_tree->UpdateFolderTotals(Now());
        m_tree->UpdateFolderStatus();
        StartMore();
    }
    void StartMore() {
        if (m_tree != nullptr && m_tree->IsFolder() && m_tree->IsStartable() && !m_tree->IsPaused()) {
            TransferFile(*m_tree);
        }
    }

    void Log(const wxString& text) {
        if (std::getenv("PV_TRANSFER_DEBUG") != nullptr) {
            m_err << text.utf8_str();
        }
    }

    std::ostream& m_err;
    const PVConfigReader m_settings{nullptr};
    std::unique_ptr<CPVAPI> m_api;
    std::string m_session;
    EventQueue m_events;
    std::mutex m_mutex;
    std::set<CPVAPIThread*> m_live;
    std::vector<std::shared_ptr<PVWorkerControl>> m_controls;
    wxString m_joined;
    std::chrono::steady_clock::time_point m_join_started;
    double m_join_seconds = 0;
    CPVFileTransfer* m_tree = nullptr;
    wxString m_email;
    int m_relogins = 0;
    int m_most_running = 2;
    int m_most_parts = kMostParts;
    float m_limit = 0;
};

}  // namespace pvtransfer
