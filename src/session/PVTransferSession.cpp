/*
 * Drives transfers without a window: worker threads push events into one locked queue, and Pump
 * takes them off on the calling thread and applies them to a transfer tree. A result is first
 * checked for a lost session, which may lead to a new login and the work going on; otherwise it
 * goes to the folder or to the transfer itself, and waiting children may start. Pump also sets the
 * tree that the counting and starting helpers use, so before its first run they see no running
 * files.
 */
#include "PVTransferSession.h"

#include <ctime>

#include "APIFunctionoid.h"
#include "PVAPI.h"
#include "PVAPIThread.h"
#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVJoinPartsThread.h"
#include "PVSessionQueue.h"
#include "PVTransferResults.h"
#include "PVWorkerControl.h"

namespace {

bool IsPartCall(const CAPIFunctionoid* funct) {
    return funct != nullptr && (funct->GetFunct() == funct_upload || funct->GetFunct() == funct_download);
}

}  // namespace

// ---------------------------------------------------------------------------
// The event queue

void PVEventQueue::QueueEvent(wxEvent* event) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The queue takes ownership of the event. The cast is unchecked, so only CPVAPIEvent
        // objects may be queued.
        m_events.emplace_back(static_cast<CPVAPIEvent*>(event));
    }
    // Next and WaitForQueued wait on the same condition for different things; waking just one
    // thread could pick a waiter whose condition still fails.
    m_changed.notify_all();
}

// With a count of 2, one queued result and one queued progress event keep a wait for results
// going; a count of 0 returns true at once.
bool PVEventQueue::WaitForQueued(wxEventType type, size_t count, std::chrono::seconds patience) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, patience, [&] {
        size_t queued = 0;
        for (const auto& event : m_events) {
            queued += event->GetEventType() == type ? 1 : 0;
        }
        return queued >= count;
    });
}

std::unique_ptr<CPVAPIEvent> PVEventQueue::Next(std::chrono::seconds patience) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, patience, [this] { return !m_events.empty(); })) {
        return nullptr;
    }
    auto event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

// ---------------------------------------------------------------------------
// The session

PVTransferSession::PVTransferSession() = default;

// Defined here, where CPVAPI is complete: the header only declares it, and the unique_ptr must be
// able to delete it.
PVTransferSession::~PVTransferSession() = default;

void PVTransferSession::SetAPI(std::unique_ptr<CPVAPI> api) {
    m_api = std::move(api);
}

CPVAPI* PVTransferSession::GetAPI() {
    return m_api.get();
}

void PVTransferSession::AddThread(CPVAPIThread* thread) {
    m_workers.Add(thread);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The control stays here after the worker leaves the registry, so WaitAllEnded can still wait
    // for its thread.
    m_controls.push_back(thread->GetControl());
}

bool PVTransferSession::StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer) {
    PVJoinRequest withSteps = request;
    withSteps.onStep = onJoinStep;
    m_join_started = std::chrono::steady_clock::now();
    return CPVJoinPartsThread::Launch(withSteps, &transfer, &m_events);
}

void PVTransferSession::FinishedTransfer(CPVFileTransfer& transfer) {
    transfer.FinishTransfer(true);
    AfterChildEvent(transfer);
}

// True means stop starting. With a limit of 2, a start that takes the count from 1 to 2 returns
// true and one from 0 to 1 returns false; at 2 already, nothing is started.
bool PVTransferSession::TransferFile(CPVFileTransfer& transfer) {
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

int64_t PVTransferSession::Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

void PVTransferSession::Run(CPVFileTransfer& transfer) {
    Pump(transfer, [&] { return transfer.IsFinished(false) || transfer.IsError(); });
}

// The condition is checked before each wait, so events still queued when it holds are left there.
// The patience starts anew with each event and does not bound the whole run.
bool PVTransferSession::Pump(CPVFileTransfer& transfer, const std::function<bool()>& done,
                             std::chrono::seconds patience) {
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
                // Unlike the rerun below, the part's call is not handed to another worker, so this
                // one is acknowledged as after an ordinary result.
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
            // A result the folder takes needs no more than a try at starting children; any other
            // is applied to its target, and the folder's totals follow.
            if (ours && !ApplyFolderResult(transfer, *event)) {
                ApplyTransferResult(*target, *event);
                AfterChildEvent(*target);
            } else if (ours) {
                StartMore();
            }
            // Reached for results from outside the tree too: a worker left in the registry after
            // its result was taken would keep Drain waiting.
            RemoveThread(worker);
            worker->Acknowledge(true);
        } else if (type == wxEVT_PV_TRANSFER_PROGRESS && ours) {
            ApplyTransferProgress(transfer, *target, *event);
        } else if (type == wxEVT_PV_JOIN_FINISHED && ours) {
            if (target == &transfer) {
                m_joined = event->GetMessage();
                m_join_seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - m_join_started).count();
            }
            ApplyJoinResult(*target, *event);
            AfterChildEvent(*target);
        }
    }
    return true;
}

// Results are dropped unapplied, as are other events; each result takes its worker off the
// registry, which brings the count down to zero.
void PVTransferSession::Drain() {
    while (m_workers.Count() > 0) {
        std::unique_ptr<CPVAPIEvent> event = m_events.Next();
        if (event->GetEventType() == wxEVT_PV_API_RESULT) {
            CPVAPIThread* worker = event->GetResultThread();
            RemoveThread(worker);
            worker->Acknowledge(true);
        }
    }
}

void PVTransferSession::WaitAllEnded() {
    std::vector<std::shared_ptr<PVWorkerControl>> controls;
    {
        // Copied so that the lock is not held during the waits, which would block AddThread.
        // Workers added after the copy are not waited for.
        std::lock_guard<std::mutex> lock(m_mutex);
        controls = m_controls;
    }
    for (const auto& control : controls) {
        while (!control->WaitUntilFinished(std::chrono::seconds(1))) {
        }
    }
}

// ---------------------------------------------------------------------------
// A lost session

pvsession::LostSessionStep PVTransferSession::RenewFor(const CPVAPIEvent& event, pvsession::CallKind kind) {
    using pvsession::LostSessionStep;
    const CAPIFunctionoid* funct = event.GetResultFunct();
    const LostSessionStep step = m_renewal.NextStep(event.GetResult(), kind, funct->GetSession(), m_session,
                                                    /*loginUnderWay=*/false);
    if (!relogin || (step != LostSessionStep::RunAgain && step != LostSessionStep::LogInAgain)) {
        // Without relogin, or when the rule allows no retry, callers get NotLost or NotRetried,
        // and both leave the event to be handled as it stands.
        return step == LostSessionStep::NotLost ? step : LostSessionStep::NotRetried;
    }
    if (step == LostSessionStep::LogInAgain) {
        m_renewal.LoginStarted();
        const std::string key = relogin();
        if (key.empty()) {
            return LostSessionStep::NotRetried;
        }
        DebugLog("Session lost: logged in again\n");
        m_session = key;
    }
    return step;
}

bool PVTransferSession::GoOnAfterLostSession(CPVAPIEvent& event, CPVFileTransfer& target) {
    if (!IsPartCall(event.GetResultFunct()) || !pvsession::IsLostSession(event.GetResult()) ||
        target.IsError()) {
        return false;
    }
    const pvsession::LostSessionStep step = RenewFor(event, pvsession::CallKind::Again);
    if (step != pvsession::LostSessionStep::RunAgain && step != pvsession::LostSessionStep::LogInAgain) {
        return false;
    }
    // Detached first, so that Pause and Resume act on the transfer without this worker. A transfer
    // that is not active afterwards is not resumed.
    target.RemoveThread(event.GetResultThread());
    if (target.IsActive()) {
        target.Pause();
        target.Resume();
    }
    return true;
}

bool PVTransferSession::RunAgainWithNewSession(CPVAPIEvent& event, CPVFileTransfer& target) {
    CAPIFunctionoid* funct = event.GetResultFunct();
    if (!pvsession::IsLostSession(event.GetResult())) {
        // Part results get here too when their session was not lost, because GoOnAfterLostSession
        // declines them first.
        m_renewal.Renewed();
        return false;
    }
    if (funct == nullptr || IsPartCall(funct)) {
        return false;
    }
    const pvsession::LostSessionStep step = RenewFor(event, pvsession::KindOfCall(funct->GetFunct(), true));
    if (step != pvsession::LostSessionStep::RunAgain && step != pvsession::LostSessionStep::LogInAgain) {
        return false;
    }
    try {
        // The unique_ptr takes the call over even when the start throws, so true is returned
        // either way and Pump acknowledges the old worker with false.
        RunUnderSession(*m_api, std::unique_ptr<CAPIFunctionoid>(funct), m_session);
    } catch (const wxString& text) {
        target.SetError(text);
    }
    return true;
}

int PVTransferSession::RunningFiles() {
    if (m_tree == nullptr) {
        return 0;
    }
    std::vector<CPVFileTransfer*> running;
    int completed = 0;
    m_tree->CountTransfers(running, completed);
    return static_cast<int>(running.size());
}

void PVTransferSession::AfterChildEvent(CPVFileTransfer& child) {
    if (m_tree == nullptr || !m_tree->IsFolder() || &child == m_tree) {
        return;
    }
    m_tree->UpdateFolderTotals(Now());
    m_tree->UpdateFolderStatus();
    StartMore();
}

void PVTransferSession::StartMore() {
    // A paused or unstartable folder starts no further children, though results of those already
    // running are still applied.
    if (m_tree != nullptr && m_tree->IsFolder() && m_tree->IsStartable() && !m_tree->IsPaused()) {
        TransferFile(*m_tree);
    }
}
