// The application object as the transfers' host: the program's list, its
// live workers, its question about an existing file and the local browser;
// and the reboot or power-off recorded for the end of the program.

#include <wx/intl.h>

#include <cstdio>
#include <ctime>

#include "PVBrowserPane.h"
#include "PVChoiceDialog.h"
#include "PVDispatchTargets.h"
#include "PVFileBrowserLocal.h"
#include "PVFileTransfer.h"
#include "PVMainGUI.h"
#include "PVResultTexts.h"
#include "PVTransferList.h"
#include "PVTransferQueue.h"
#include "PVTrovel.h"
#include "PVTrovelSessionHost.h"
#include "PowerControl.h"

namespace {

const char* Utf8(const wxString& text, wxCharBuffer& keep) {
    keep = text.utf8_str();
    return keep.data();
}

}  // namespace

// ---------------------------------------------------------------------------
// Reboot and power-off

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

std::shared_ptr<PVRateCell> CPVTrovel::GetDirectionBudget(bool upload) {
    PVTransferList* list = m_maingui != nullptr ? m_maingui->GetListCtrl() : nullptr;
    PVTransferQueue* queue = list != nullptr ? list->GetQueue() : nullptr;
    return queue != nullptr ? queue->Scheduler().GetDirectionBudget(upload) : nullptr;
}

// ---------------------------------------------------------------------------
// PVTransferHost

PVTransferRows* CPVTrovel::GetTransferRows() {
    return m_sessionhost->GetTransferRows();
}

bool CPVTrovel::AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id, const wxString& password) {
    if (password.empty() && m_session->AskDownloadInfoAfterLogin(transfer, id)) {
        return true;
    }
    return PVTransferHost::AskDownloadInfo(transfer, id, password);
}

bool CPVTrovel::IsLiveWorker(const PVPartWorker& worker) {
    return worker.id != nullptr && m_session->Workers().Contains(worker.id);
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
        queue->Rows().SaveResumePoint(&transfer);
    }
}

bool CPVTrovel::IsJoinPathChosen(const wxString& path, const CPVFileTransfer& asking) {
    PVTransferList* list = m_maingui != nullptr ? m_maingui->GetListCtrl() : nullptr;
    PVTransferQueue* queue = list != nullptr ? list->GetQueue() : nullptr;
    return queue != nullptr && queue->Rows().IsJoinPathChosen(path, &asking);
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
