#pragma once

// A session for transfers without a window (the console tool, and tests):
// workers post their events into one queue, which Pump hands to the transfer
// on the calling thread until the transfer is finished or errored. A call
// that meets a lost session logs in again through `relogin` under the
// session's rule and runs again; a transfer's part goes on through its
// transfer. What it writes and what it asks are a subclass's.

#include <wx/event.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PVAPIEvent.h"
#include "PVSessionRules.h"
#include "PVTransferHost.h"
#include "PVTransferPart.h"
#include "PVWorkerHost.h"
#include "PVWorkerRegistry.h"

class CAPIFunctionoid;
class CPVAPI;
class CPVFileTransfer;
class PVWorkerControl;

// A sink that hands queued events to the session's loop.
class PVEventQueue : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override;
    void Post(const CPVAPIEvent& event) { QueueEvent(event.Clone()); }
    // Waits until at least `count` events of `type` are queued (none taken).
    bool WaitForQueued(wxEventType type, size_t count, std::chrono::seconds patience);
    // The next event; null when none came within `patience`.
    std::unique_ptr<CPVAPIEvent> Next(std::chrono::seconds patience = std::chrono::seconds(3600));

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<CPVAPIEvent>> m_events;
};

class PVTransferSession : public PVWorkerHost, public PVTransferHost {
public:
    PVTransferSession();
    ~PVTransferSession() override;

    // Called at each named step of a join (test builds stop there).
    std::function<void(const char*)> onJoinStep;
    // Logs in again with the account the session was given: the new session
    // key, or empty when the login failed. Unset: a lost session ends the
    // calls that met it.
    std::function<std::string()> relogin;

    void SetAPI(std::unique_ptr<CPVAPI> api);
    void SetSessionKey(const std::string& session) { m_session = session; }
    PVEventQueue& Events() { return m_events; }

    // PVWorkerHost
    bool IsRunning() const override { return true; }
    void AddThread(CPVAPIThread* thread) override;
    void RemoveThread(CPVAPIThread* thread) override { m_workers.Remove(thread); }
    void PostWorkerEvent(const CPVAPIEvent& event) override { m_events.Post(event); }
    void SetThreadExceptionExitCode() override {}

    // PVTransferHost
    CPVAPI* GetAPI() override;
    std::string GetSession() override { return m_session; }
    bool IsLiveWorker(const PVPartWorker& worker) override { return m_workers.Contains(worker.id); }
    void PlaySoundEvent(const wxString&, const wxString&) override {}
    // No user settings: every transfer follows the defaults.
    const PVSettingReader& Settings() override { return m_settings; }
    bool IsAutoResumeErroredEnabled() override { return false; }
    int GetResumeErrorMinutes() override { return 0; }
    void SetTransferErrorExitCode() override {}
    void AddQueuedUpload(const wxString&) override {}
    void AddCompletionThreadCount() override {}
    wxEvtHandler* GetJoinEventSink() override { return &m_events; }
    bool StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer) override;
    void FinishedTransfer(CPVFileTransfer& transfer) override;
    // A folder's child starts, as the list would start it, while fewer than
    // the most running files of the tree run.
    bool TransferFile(CPVFileTransfer& transfer) override;
    void RefreshTransfer(CPVFileTransfer&) override {}
    wxString GetUserEmail() override { return m_email; }
    int64_t Now() override;

    void SetUserEmail(const wxString& email) { m_email = email; }
    // Limits of a folder's children: files running at once, parts per file
    // and the speed limit of each (kB/s, 0 for none).
    void SetChildLimits(int mostRunning, int mostParts, float limit) {
        m_most_running = mostRunning;
        m_most_parts = mostParts;
        m_limit = limit;
    }

    // Runs the events of the transfer (and of its tree) until it is finished
    // or errored.
    void Run(CPVFileTransfer& transfer);
    // Hands events to the transfer until `done` holds; false when no event
    // came for `patience` while it did not.
    bool Pump(CPVFileTransfer& transfer, const std::function<bool()>& done,
              std::chrono::seconds patience = std::chrono::seconds(3600));
    // Lets every worker that still runs report and end.
    void Drain();
    const wxString& JoinedPath() const { return m_joined; }
    // From the join's start until its end reached this session.
    double JoinSeconds() const { return m_join_seconds; }
    // Waits until every worker's thread has ended its call.
    void WaitAllEnded();

private:
    // The session's step for a result that may have met a lost session,
    // after a re-login where the rule asks for one; NotLost also when it did
    // not meet one.
    pvsession::LostSessionStep RenewFor(const CPVAPIEvent& event, pvsession::CallKind kind);
    // A part's worker met a lost session. It is never run again: the part's
    // slot keeps the worker it started, so another one's bytes would count
    // for nothing. After the re-login the part is let go like a stopped one
    // and the transfer goes on from where it stands, through its own pause
    // and resume. False when the event is to be handled as it stands.
    bool GoOnAfterLostSession(CPVAPIEvent& event, CPVFileTransfer& target);
    // A service call of the transfer met a lost session: logs in again and
    // runs the call again under the new session. False when the event is to
    // be handled as it stands.
    bool RunAgainWithNewSession(CPVAPIEvent& event, CPVFileTransfer& target);
    int RunningFiles();
    // A child of the folder tree ended or moved on: the folder follows it and
    // the next children start.
    void AfterChildEvent(CPVFileTransfer& child);
    void StartMore();

    const PVConfigReader m_settings{nullptr};
    std::unique_ptr<CPVAPI> m_api;
    std::string m_session;
    PVEventQueue m_events;
    PVWorkerRegistry m_workers;
    pvsession::Renewal m_renewal;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<PVWorkerControl>> m_controls;
    wxString m_joined;
    std::chrono::steady_clock::time_point m_join_started;
    double m_join_seconds = 0;
    CPVFileTransfer* m_tree = nullptr;
    wxString m_email;
    int m_most_running = 2;
    int m_most_parts = kMostParts;
    float m_limit = 0;
};
