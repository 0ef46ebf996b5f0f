// The session's side of file transfers: the upload address, the end of each
// transfer worker (through the transfer's own routing), progress, the
// finished join, the calls that follow a finished transfer and the action
// after the last transfer of a direction (close, reboot, power off).

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <cstdint>
#include <map>
#include <optional>

#include "PVAPI.h"
#include "PVAPIEvent.h"
#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVResultTexts.h"
#include "PVServices.h"
#include "PVSession.h"
#include "PVSessionHost.h"
#include "PVTransferResults.h"
#include "PVTransferRows.h"

namespace {

const char* Utf8(const wxString& text, wxCharBuffer& keep) {
    keep = text.utf8_str();
    return keep.data();
}

}  // namespace

// ---------------------------------------------------------------------------
// Upload address

void PVSession::StartUpload(CPVFileTransfer* transfer, const wxString& url, int64_t maxFileSize,
                            const wxString& id, const wxString& extraInfo) {
    if (!m_host.HasMainWindow() || !m_services.account.IsRunning()) {
        return;
    }
    DebugPrintf("Creating Thread Object for upload\n");
    if (transfer == nullptr) {
        DebugPrintf("The file with object could not be uploaded because it's transfer is NULL");
        return;
    }
    // The address, the size check and the start are the transfer's own.
    transfer->ApplyUploadInfo(url, static_cast<uint64_t>(maxFileSize), id, extraInfo);
    PVTransferRows* rows = m_host.GetTransferRows();
    if (rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        return;
    }
    rows->RefreshTransfer(*transfer, true);
    if (transfer->IsError()) {
        rows->StartNextTransfer(transfer->IsUpload());
    }
}

// ---------------------------------------------------------------------------
// End of a transfer worker

void PVSession::ProcessTransferFinished(CPVAPIEvent& event) {
    wxCharBuffer keep;
    DebugPrintf("Transfer finished with result %s\n", Utf8(event.GetMessage(), keep));
    if (!m_services.account.IsRunning() || !m_host.HasMainWindow()) {
        DebugPrintf("Wait, the application is not running!\n");
        return;
    }
    // No key is needed for what follows: the part is released and the
    // transfer finished, errored or marked even during a re-login; only the
    // calls that follow wait for the new key.
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = m_host.GetTransferRows();
    if (rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        DebugPrintf("Event from a deleted transfer - Checking deleted transfer list.\n");
        if (rows != nullptr) {
            rows->DeleteMarkedTransfer(transfer, event.GetResultThread());
        }
        return;
    }
    DebugPrintf("Checking partial status\n");
    const bool upload = transfer->IsUpload();
    const wxString path = transfer->GetLocalPath();
    const CPVFileTransfer::WorkerEnd end =
        transfer->OnWorkerEnded(event.GetResultThread(), event.GetResult(), event.GetMessage());
    switch (end) {
        case CPVFileTransfer::WorkerEnd::Ignored:
            return;
        case CPVFileTransfer::WorkerEnd::Paused:
            DebugPrintf("Thread %p paused file ok\n", static_cast<void*>(event.GetResultThread()));
            return;
        case CPVFileTransfer::WorkerEnd::PartReleased:
            DebugPrintf("Partial thread removal\n");
            return;
        case CPVFileTransfer::WorkerEnd::NewLinkAsked:
            DebugPrintf("The file needs a new download link - request it\nThread marked, requesting...\n");
            return;
        case CPVFileTransfer::WorkerEnd::NewLinkAwaited:
            DebugPrintf("The file needs a new download link - already requested\n");
            return;
        case CPVFileTransfer::WorkerEnd::NewerLinkTaken:
            DebugPrintf("The part went on with a newer link\n");
            return;
        case CPVFileTransfer::WorkerEnd::NewUploadAddressAsked:
            if ((rows = m_host.GetTransferRows()) != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
                rows->RefreshContainingRow(*transfer);
            }
            return;
        case CPVFileTransfer::WorkerEnd::Finished:
            break;
        case CPVFileTransfer::WorkerEnd::Redirected:
        case CPVFileTransfer::WorkerEnd::Failed:
            if ((rows = m_host.GetTransferRows()) != nullptr) {
                if (rows->FindRowTransfer(transfer) != nullptr) {
                    rows->RefreshContainingRow(*transfer);
                }
                rows->StartNextTransfer(upload);
            }
            if (end == CPVFileTransfer::WorkerEnd::Redirected) {
                ShowRedirectWarning(RedirectAddress(event.GetMessage()));
            }
            return;
    }
    if ((rows = m_host.GetTransferRows()) != nullptr) {
        rows->StartNextTransfer(upload);
    }
    if (!upload) {
        // The file is named once its parts are joined (a free name when the
        // target was taken meanwhile): the join's end reports it.
        RequestFollowUp(FollowUp::AccountFigures, nullptr, wxString());
    } else {
        ShowMessage(_("Finished uploading file: ") + path, false);
        ApplyFinishedUpload(event.GetMessage());
    }
    RunCompletionAction(upload ? Direction::Upload : Direction::Download);
}

void PVSession::ApplyFinishedUpload(const wxString& reply) {
    const std::map<wxString, wxString> lines = ReadReplyLines(reply);
    const auto value = [&lines](const char* key) {
        const auto it = lines.find(key);
        return it != lines.end() ? it->second : wxString();
    };
    RequestFollowUp(FollowUp::FileInfo, nullptr, value("file_id").Strip(wxString::both));
    const std::optional<int64_t> bandwidth = StringToInt64(value("bandwidth_left"));
    const std::optional<int64_t> diskspace = StringToInt64(value("diskspace_left"));
    if (!bandwidth && !diskspace) {
        RequestFollowUp(FollowUp::AccountFigures, nullptr, wxString());
        return;
    }
    libpvapi::SessionInfo& figures = m_services.account.EditAuthInfo().session_info;
    if (bandwidth) {
        figures.bandwidth_left = *bandwidth;
    }
    if (diskspace) {
        figures.diskspace_left = *diskspace;
    }
    if (const auto used = StringToInt64(value("diskspace_used"))) {
        figures.diskspace_used = *used;
    }
    if (const auto points = StringToInt64(value("points"))) {
        if (*points >= INT32_MIN && *points <= INT32_MAX) {
            figures.points = static_cast<int32_t>(*points);
        }
    }
}

// ---------------------------------------------------------------------------
// Calls that follow a transfer

void PVSession::RequestFollowUp(FollowUp kind, CPVFileTransfer* transfer, const wxString& id) {
    if (!IsLoggedIn() || !m_api) {
        DebugPrintf("No session key: call %i waits for the next login\n", static_cast<int>(kind));
        m_followups.push_back(PendingFollowUp{kind, transfer, id});
        return;
    }
    const std::string& session = m_services.account.GetSession();
    try {
        switch (kind) {
            case FollowUp::AccountFigures:
                m_api->CheckSession(session);
                return;
            case FollowUp::FileInfo:
                m_api->FilesGetInfo(session, id);
                return;
            case FollowUp::DownloadInfo:
                m_api->DownloadGetInfo(transfer, session, id, wxString());
                return;
        }
    } catch (const wxString& text) {
        wxCharBuffer keep;
        DebugPrintf("ERROR: call not started: %s\n", Utf8(text, keep));
    }
}

void PVSession::RunFollowUps() {
    std::vector<PendingFollowUp> waiting;
    waiting.swap(m_followups);
    for (const PendingFollowUp& call : waiting) {
        // A transfer deleted meanwhile needs its new link no more.
        if (call.transfer != nullptr && !IsTransferKnown(call.transfer)) {
            continue;
        }
        RequestFollowUp(call.kind, call.transfer, call.id);
    }
}

bool PVSession::AskDownloadInfoAfterLogin(CPVFileTransfer& transfer, const wxString& id) {
    if (IsLoggedIn()) {
        return false;
    }
    RequestFollowUp(FollowUp::DownloadInfo, &transfer, id);
    return true;
}

// ---------------------------------------------------------------------------
// Progress and joins

void PVSession::ProcessTransferProgress(CPVAPIEvent& event) {
    if (!m_services.account.IsRunning() || !m_host.HasMainWindow()) {
        return;
    }
    wxASSERT_MSG(event.GetResult() == 0, "evt.GetResult() == LIBPVAPI_OK");
    wxASSERT_MSG(event.GetResultThread() != nullptr, "evt.GetResultThread()");
    wxASSERT_MSG(event.GetResultTransfer() != nullptr, "evt.GetResultTransfer()");
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = m_host.GetTransferRows();
    if (transfer != nullptr && rows != nullptr) {
        if (CPVFileTransfer* top = rows->FindRowTransfer(transfer)) {
            ApplyTransferProgress(*top, *transfer, event);
            rows->RefreshProgress(*transfer);
        } else {
            DebugPrintf("False elapse avoided on progress event: Item not in queue anymore\n");
        }
    }
    if (!event.GetMessage().empty()) {
        wxCharBuffer keep;
        DebugPrintf("%s", Utf8(event.GetMessage(), keep));
    }
}

void PVSession::FinishedTransferJoinThread(CPVAPIEvent& event) {
    m_workers.EndJoin();
    wxCharBuffer keep;
    CPVFileTransfer* transfer = event.GetResultTransfer();
    if (event.GetResult() == 0) {
        ShowMessage(_("Finished downloading file: ") + event.GetMessage(), false);
    }
    // A join ending while the program closes (the close waits for joins) is
    // still applied: the queue is saved after it, and a file joined whole
    // must not be saved as unfinished.
    const bool mainWindow = m_host.HasMainWindow();
    PVTransferRows* rows = mainWindow ? m_host.GetTransferRows() : nullptr;
    if (transfer == nullptr || rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        // A listed transfer logs the join's account itself.
        DebugPrintf("%s", Utf8(event.GetResultID(), keep));
        if (!mainWindow) {
            return;
        }
        DebugPrintf("Join finished for a transfer no longer listed\n");
        if (transfer != nullptr && rows != nullptr && rows->IsOnDeleteList(transfer)) {
            rows->DeleteMarkedTransfer(transfer, nullptr);
        }
        if (event.GetResult() == 0) {
            RunCompletionAction(Direction::Join);
        }
        return;
    }
    // A name taken meanwhile is no failure: the transfer joins again under another.
    if (event.GetResult() != 0 && event.GetResult() != static_cast<int>(PVJoinOutcome::NameTaken)) {
        const wxString folder = wxFileName(event.GetMessage()).GetPath();
        wxDiskspaceSize_t total = 0;
        wxDiskspaceSize_t free = 0;
        wxString text;
        if (wxGetDiskSpace(folder, &total, &free)) {
            text = "Disk space on failed join for file " + event.GetMessage() + " : " +
                   wxString::Format("%lld", static_cast<long long>(free.GetValue())) + " out of " +
                   wxString::Format("%lld", static_cast<long long>(total.GetValue()));
        } else {
            text = "Unable to get diskspace on failed join for file " + event.GetMessage();
        }
        DebugPrintf("%s\n", Utf8(text, keep));
    }
    // The transfer sets its own state (and re-lists the local folder).
    ApplyJoinResult(*transfer, event);
    rows = m_host.GetTransferRows();
    if (rows != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
        rows->RefreshTransfer(*transfer, false);
        // The row may go only now that the file is whole.
        rows->JoinFinished(*transfer);
    }
    if (event.GetResult() == 0) {
        RunCompletionAction(Direction::Join);
    }
}

// ---------------------------------------------------------------------------
// Completion actions

void PVSession::RunCompletionAction(Direction direction) {
    const bool uploads = direction == Direction::Upload;
    const wxString action =
        m_services.settings.Text(uploads ? "UploadCompleteAction" : "DownloadCompleteAction", "Nothing");
    // Once the close is under way nothing more is asked for.
    if (action == "Nothing" || !m_services.account.IsRunning() || m_services.dialogs.IsClosePending()) {
        return;
    }
    const std::optional<int> active = m_host.GetActiveTransfers(uploads);
    if (!active) {
        return;
    }
    if (*active != 0 || (!uploads && m_workers.JoinCount() != 0)) {
        return;
    }
    const char* const prefix =
        direction == Direction::Join ? "APP::FinishedTransferJoinThread: " : "APP::PTF: ";
    if (action == "Reboot" || action == "Shutdown") {
        // The machine goes down at the end of the close: the queue and the
        // settings are on disk before that.
        m_host.SaveQueue();
        if (wxConfigBase* config = wxConfigBase::Get(false)) {
            config->Flush();
        }
    }
    if (action == "Reboot") {
        DebugPrintf("%sReboot from preferences.\n", prefix);
        m_host.ComputerAction(1);
    } else if (action == "Shutdown") {
        DebugPrintf("%sShutdown from preferences.\n", prefix);
        m_host.ComputerAction(2);
    }
    DebugPrintf("%sGUI Close from preferences.\n", prefix);
    m_host.RequestClose();
}
