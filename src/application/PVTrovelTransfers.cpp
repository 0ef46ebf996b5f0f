// The application's side of file transfers: the upload address, the end of
// each transfer worker (through the transfer's own routing), progress, the
// finished join, the calls that follow a finished transfer and the action
// after the last transfer of a direction (close, reboot, power off).

#include <wx/config.h>
#include <wx/filename.h>

#include <ctime>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "PVBrowserPane.h"
#include "PVChoiceDialog.h"
#include "PVDispatchTargets.h"
#include "PVFileBrowserLocal.h"
#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVMainGUI.h"
#include "PVMessageBox.h"
#include "PVMiscFunctions.h"
#include "PVResultTexts.h"
#include "PVSettingReader.h"
#include "PVTransferList.h"
#include "PVTransferQueue.h"
#include "PVTransferResults.h"
#include "PVTrovel.h"
#include "PowerControl.h"

namespace {

const char* Utf8(const wxString& text, wxCharBuffer& keep) {
    keep = text.utf8_str();
    return keep.data();
}

}  // namespace

// ---------------------------------------------------------------------------
// Upload address

void CPVTrovel::StartUpload(CPVFileTransfer* transfer, const wxString& url, int64_t maxFileSize,
                            const wxString& id, const wxString& extraInfo) {
    if (m_maingui == nullptr || !IsRunning()) {
        return;
    }
    DebugPrintf("Creating Thread Object for upload\n");
    if (transfer == nullptr) {
        DebugPrintf("The file with object could not be uploaded because it's transfer is NULL");
        return;
    }
    // The address, the size check and the start are the transfer's own.
    transfer->ApplyUploadInfo(url, static_cast<uint64_t>(maxFileSize), id, extraInfo);
    PVTransferRows* rows = GetTransferRows();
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

void CPVTrovel::ProcessTransferFinished(CPVAPIEvent& event) {
    wxCharBuffer keep;
    DebugPrintf("Transfer finished with result %s\n", Utf8(event.GetMessage(), keep));
    if (!IsRunning() || m_maingui == nullptr) {
        DebugPrintf("Wait, the application is not running!\n");
        return;
    }
    // No key is needed for what follows: the part is released and the
    // transfer finished, errored or marked even during a re-login; only the
    // calls that follow wait for the new key.
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = GetTransferRows();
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
            if ((rows = GetTransferRows()) != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
                rows->RefreshContainingRow(*transfer);
            }
            return;
        case CPVFileTransfer::WorkerEnd::Finished:
            break;
        case CPVFileTransfer::WorkerEnd::Redirected:
        case CPVFileTransfer::WorkerEnd::Failed:
            if ((rows = GetTransferRows()) != nullptr) {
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
    if ((rows = GetTransferRows()) != nullptr) {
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

void CPVTrovel::ApplyFinishedUpload(const wxString& reply) {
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
    libpvapi::SessionInfo& figures = m_account.EditAuthInfo().session_info;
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

void CPVTrovel::RequestFollowUp(FollowUp kind, CPVFileTransfer* transfer, const wxString& id) {
    if (!IsLoggedIn() || !m_api) {
        DebugPrintf("No session key: call %i waits for the next login\n", static_cast<int>(kind));
        m_followups.push_back(PendingFollowUp{kind, transfer, id});
        return;
    }
    try {
        switch (kind) {
            case FollowUp::AccountFigures:
                m_api->CheckSession(m_account.GetSession());
                return;
            case FollowUp::FileInfo:
                m_api->FilesGetInfo(m_account.GetSession(), id);
                return;
            case FollowUp::DownloadInfo:
                m_api->DownloadGetInfo(transfer, m_account.GetSession(), id, wxString());
                return;
        }
    } catch (const wxString& text) {
        wxCharBuffer keep;
        DebugPrintf("ERROR: call not started: %s\n", Utf8(text, keep));
    }
}

void CPVTrovel::RunFollowUps() {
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

bool CPVTrovel::AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id, const wxString& password) {
    if (!IsLoggedIn() && password.empty()) {
        RequestFollowUp(FollowUp::DownloadInfo, &transfer, id);
        return true;
    }
    return PVTransferHost::AskDownloadInfo(transfer, id, password);
}

// ---------------------------------------------------------------------------
// Progress and joins

void CPVTrovel::ProcessTransferProgress(CPVAPIEvent& event) {
    if (!IsRunning() || m_maingui == nullptr) {
        return;
    }
    wxASSERT_MSG(event.GetResult() == 0, "evt.GetResult() == LIBPVAPI_OK");
    wxASSERT_MSG(event.GetResultThread() != nullptr, "evt.GetResultThread()");
    wxASSERT_MSG(event.GetResultTransfer() != nullptr, "evt.GetResultTransfer()");
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = GetTransferRows();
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

void CPVTrovel::FinishedTransferJoinThread(CPVAPIEvent& event) {
    SubCompletionThreadCount();
    wxCharBuffer keep;
    CPVFileTransfer* transfer = event.GetResultTransfer();
    if (event.GetResult() == 0) {
        ShowMessage(_("Finished downloading file: ") + event.GetMessage(), false);
    }
    // A join ending while the program closes (the close waits for joins) is
    // still applied: the queue is saved after it, and a file joined whole
    // must not be saved as unfinished.
    PVTransferRows* rows = m_maingui != nullptr ? GetTransferRows() : nullptr;
    if (transfer == nullptr || rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        // A listed transfer logs the join's account itself.
        DebugPrintf("%s", Utf8(event.GetResultID(), keep));
        if (m_maingui == nullptr) {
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
    rows = GetTransferRows();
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

void CPVTrovel::RunCompletionAction(Direction direction) {
    const bool uploads = direction == Direction::Upload;
    const wxString action =
        m_settings.Text(uploads ? "UploadCompleteAction" : "DownloadCompleteAction", "Nothing");
    // Once the close is under way nothing more is asked for.
    if (action == "Nothing" || !IsRunning() || IsClosePending()) {
        return;
    }
    PVTransferList* list = m_maingui != nullptr ? m_maingui->GetListCtrl() : nullptr;
    if (list == nullptr) {
        return;
    }
    if (uploads ? list->GetActiveUploads() != 0
                : (list->GetActiveDownloads() != 0 || GetCompletionThreadCount() != 0)) {
        return;
    }
    const char* const prefix =
        direction == Direction::Join ? "APP::FinishedTransferJoinThread: " : "APP::PTF: ";
    if (action == "Reboot" || action == "Shutdown") {
        // The machine goes down at the end of the close: the queue and the
        // settings are on disk before that.
        list->SaveQueue();
        if (wxConfigBase* config = wxConfigBase::Get(false)) {
            config->Flush();
        }
    }
    if (action == "Reboot") {
        DebugPrintf("%sReboot from preferences.\n", prefix);
        ComputerAction(1);
    } else if (action == "Shutdown") {
        DebugPrintf("%sShutdown from preferences.\n", prefix);
        ComputerAction(2);
    }
    DebugPrintf("%sGUI Close from preferences.\n", prefix);
    RequestClose(true);
}

bool CPVTrovel::ComputerAction(int action) {
    if (action != 1 && action != 2) {
        wxFAIL_MSG("unknown computer action");
        return false;
    }
    // Carried out at the very end, once the queue and the settings are on
    // disk: the machine must not go down while the close still waits.
    if (!m_pendingpower) {
        m_pendingpower = action == 1 ? pvplatform::PowerAction::Reboot : pvplatform::PowerAction::PowerOff;
    }
    return true;
}

void CPVTrovel::SetPowerControl(std::unique_ptr<pvplatform::PowerControl> control) {
    m_powercontrol = std::move(control);
}

void CPVTrovel::CarryOutComputerAction() {
    if (!m_pendingpower) {
        return;
    }
    const pvplatform::PowerAction action = *m_pendingpower;
    m_pendingpower.reset();
    if (!m_powercontrol) {
        m_powercontrol = pvplatform::CreateSystemPowerControl();
    }
    const bool accepted = m_powercontrol->Request(action);
    const char* const name = action == pvplatform::PowerAction::Reboot ? "reboot" : "power-off";
    // The debug log is closed by now: the refusal goes to the error stream.
    if (m_debuglog.IsOpen()) {
        DebugPrintf(accepted ? "The system accepted the %s\n" : "The system refused the %s\n", name);
    } else if (!accepted) {
        std::fprintf(stderr, "pvgui_app: the system refused the %s\n", name);
    }
}

// ---------------------------------------------------------------------------
// The real list's rows

CPVFileTransfer* PVQueueRows::FindRowTransfer(const CPVFileTransfer* transfer) {
    const long row = m_queue.FindItem(transfer, CompareItemByTransfer);
    return row >= 0 ? m_queue.GetTransfer(row) : nullptr;
}

bool PVQueueRows::IsOnDeleteList(const CPVFileTransfer* transfer) {
    return m_queue.IsOnDeleteList(transfer);
}

void PVQueueRows::DeleteMarkedTransfer(CPVFileTransfer* transfer, const void* worker) {
    m_queue.DeleteMarkedTransfer(transfer, worker);
}

void PVQueueRows::FinishedTransfer(CPVFileTransfer& transfer) {
    m_queue.FinishedTransfer(&transfer);
}

void PVQueueRows::StartNextTransfer(bool upload) {
    m_queue.StartNextTransfer(upload);
}

bool PVQueueRows::TransferFile(CPVFileTransfer& transfer, bool quiet) {
    return m_queue.TransferFile(&transfer, quiet);
}

void PVQueueRows::RefreshTransfer(CPVFileTransfer& transfer, bool full) {
    m_queue.RefreshTransfer(&transfer, full);
}

void PVQueueRows::RefreshContainingRow(CPVFileTransfer& transfer) {
    m_queue.RefreshContainingRow(&transfer);
}

void PVQueueRows::RefreshProgress(CPVFileTransfer& transfer) {
    m_queue.RefreshProgress(&transfer);
}

void PVQueueRows::JoinFinished(CPVFileTransfer& transfer) {
    m_queue.JoinFinished(&transfer);
}

void PVQueueRows::UpdateDownloadInfo(CPVFileTransfer& transfer, const wxString& name,
                                     const wxString& urlOrText, int64_t sizeOrCode) {
    m_queue.UpdateDownloadInfo(&transfer, name, urlOrText, sizeOrCode);
}

std::shared_ptr<PVRateCell> CPVTrovel::GetDirectionBudget(bool upload) {
    PVTransferList* list = m_maingui != nullptr ? m_maingui->GetListCtrl() : nullptr;
    PVTransferQueue* queue = list != nullptr ? list->GetQueue() : nullptr;
    return queue != nullptr ? queue->GetDirectionBudget(upload) : nullptr;
}

// ---------------------------------------------------------------------------
// PVTransferHost

bool CPVTrovel::IsLiveWorker(const PVPartWorker& worker) {
    return worker.id != nullptr && IsAPIThread(static_cast<CPVAPIThread*>(const_cast<void*>(worker.id)));
}

void CPVTrovel::DebugLog(const wxString& text) {
    wxCharBuffer keep;
    DebugPrintf("%s", Utf8(text, keep));
}

void CPVTrovel::DebugLogUtf8(const std::string& text) {
    DebugPrintf("%s", text.c_str());
}

PVExistingTargetChoice CPVTrovel::AskExistingTarget(const wxString& name, const wxString& candidate) {
    CPVChoiceDialog dialog(m_maingui, _("File already exists"),
                           _("File ") + "\"" + name + "\"" +
                               _(" already exists on disk.\n\nWould you like to overwrite the existing file, "
                                 "rename the new one to ") +
                               "\"" + candidate + "\"" + _(" or cancel the download?"),
                           _("Overwrite"), _("Rename"), _("Don't download"), m_dialogs);
    const int answer = dialog.ShowModal();
    // Closed by the session's end: whatever it returned is no answer.
    if (m_dialogs.IsSessionEnding()) {
        return PVExistingTargetChoice::Unanswered;
    }
    switch (answer) {
        case wxID_YES:
            return PVExistingTargetChoice::Overwrite;
        case wxID_NO:
            return PVExistingTargetChoice::Rename;
        case wxID_CANCEL:
            return PVExistingTargetChoice::DontDownload;
        default:
            return PVExistingTargetChoice::None;
    }
}

wxString CPVTrovel::GetUserEmail() {
    return wxString::FromUTF8(m_account.GetAuthInfo().email.c_str());
}

void CPVTrovel::FinishedTransfer(CPVFileTransfer& transfer) {
    if (PVTransferRows* rows = GetTransferRows()) {
        rows->FinishedTransfer(transfer);
    }
}

bool CPVTrovel::TransferFile(CPVFileTransfer& transfer) {
    PVTransferRows* rows = GetTransferRows();
    // Without a list nothing can start: no more children are tried.
    return rows == nullptr || rows->TransferFile(transfer, true);
}

void CPVTrovel::RefreshTransfer(CPVFileTransfer& transfer) {
    PVTransferRows* rows = GetTransferRows();
    if (rows != nullptr && rows->FindRowTransfer(&transfer) != nullptr) {
        rows->RefreshTransfer(transfer, false);
    }
}

void CPVTrovel::SaveResumePoint(CPVFileTransfer& transfer) {
    PVTransferList* list = m_maingui != nullptr ? m_maingui->GetListCtrl() : nullptr;
    if (PVTransferQueue* queue = list != nullptr ? list->GetQueue() : nullptr) {
        queue->SaveResumePoint(&transfer);
    }
}

bool CPVTrovel::IsJoinPathChosen(const wxString& path, const CPVFileTransfer& asking) {
    PVTransferList* list = m_maingui != nullptr ? m_maingui->GetListCtrl() : nullptr;
    PVTransferQueue* queue = list != nullptr ? list->GetQueue() : nullptr;
    return queue != nullptr && queue->IsJoinPathChosen(path, &asking);
}

void CPVTrovel::RefreshLocalFolder(const wxString& folder) {
    if (m_maingui == nullptr) {
        return;
    }
    PVBrowserPane* pane = m_maingui->GetFileBrowserLocal(true);
    wxString shown;
    if (const PVFileBrowserLocal* browser = LocalBrowserOf(pane)) {
        shown = browser->GetCurrentLocalPath();
    } else if (auto* view = dynamic_cast<PVLocalFolderView*>(pane)) {
        shown = view->GetCurrentLocalPath();
    } else {
        return;
    }
    // "My Computer" lists no folder; otherwise compared as absolute,
    // normalised folders (a test's browser may leave out the leading
    // separator).
    if (shown.empty()) {
        return;
    }
    if (!shown.StartsWith("/")) {
        shown = "/" + shown;
    }
    if (IsSameFolder(folder, shown)) {
        pane->Populate(true);
    }
}

int64_t CPVTrovel::Now() {
    return static_cast<int64_t>(std::time(nullptr));
}
