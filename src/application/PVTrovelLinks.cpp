// The application object's handling of links from outside: the external-command
// events of the pipe thread and the links of the "addlink" option.

#include <wx/config.h>
#include <wx/toplevel.h>

#include "PVAPIEvent.h"
#include "PVExternalLink.h"
#include "PVMainGUI.h"
#include "PVTransferList.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"

namespace {

PVQueueItemTarget* TransferListOf(CPVMainGUI* maingui) {
    return maingui != nullptr ? maingui->GetListCtrl() : nullptr;
}

}  // namespace

void StealFocusIfAsked(wxWindow* mainWindow) {
    const wxConfigBase* config = wxConfigBase::Get(false);
    if (config == nullptr || config->Read("StealFocus", "No") != "Yes") {
        return;
    }
    auto* frame = wxDynamicCast(mainWindow, wxTopLevelWindow);
    if (frame == nullptr || frame->IsShownOnScreen()) {
        return;
    }
    if (frame->IsIconized()) {
        frame->Iconize(false);
    }
    frame->Show();
    frame->Raise();
    // The toolkit's attention request crashes without a running main loop (as
    // during start-up), so it is made from the loop.
    frame->CallAfter([frame] { frame->RequestUserAttention(wxUSER_ATTENTION_INFO); });
}

void CPVTrovel::OnExternalCommand(CPVAPIEvent& event) {
    if (event.GetMessage() != "addlink") {
        DebugPrintf("Unknown external command: %s\n", event.GetMessage().utf8_str().data());
        return;
    }
    const wxString& link = event.GetResultID();
    // The sender was told that the link was taken: a start-up question on
    // screen (whose loop runs this) must not lose it.
    if (m_startingup) {
        m_startuplinks.push_back(link);
        DebugPrintf("Keeping the link from outside until start-up ends: %s\n",
                    EscapedLinkText(link).utf8_str().data());
        return;
    }
    if (!IsRunning() || m_dialogs.IsClosePending()) {
        DebugPrintf("The program is ending; the link from outside is not taken: %s\n",
                    EscapedLinkText(link).utf8_str().data());
        return;
    }
    AddNewIDLink(link);
}

bool CPVTrovel::AddNewIDLink(const wxString& link) {
    if (link.empty()) {
        return false;
    }
    if (!IsRunning() || GetCPVMainGUI() == nullptr) {
        wxFAIL_COND_MSG("0", "a link from outside arrived while the program cannot take it");
        return false;
    }
    const PVLinkOutcome outcome =
        TakeExternalLink(link, PublicSiteAddress(), m_account.IsLoggedIn(), TransferListOf(GetCPVMainGUI()),
                         m_pendinglink, [this](const wxString& text) { ShowMessage(text, false); });
    if (outcome == PVLinkOutcome::KeptPending) {
        DebugPrintf("Keeping the link from outside until the next login: %s\n",
                    m_pendinglink.utf8_str().data());
    }
    StealFocusIfAsked(GetTopWindow());
    return true;
}

void QueuePendingLink() {
    CPVTrovel& app = wxGetApp();
    wxString pending = app.GetPendingLink();
    if (HandOverPendingLink(pending, PublicSiteAddress(), TransferListOf(app.GetCPVMainGUI()))) {
        app.ClearPendingLink();
    }
}
