/*
 * Carries requests from the session handling over to the running program's windows, message boxes,
 * transfer list and remote browsers. The main window is looked up anew at each use instead of
 * being stored, so a window that has closed is noticed. Without it, requests to the window or its
 * list do nothing or return false, null or an empty optional. The only thing kept between calls is
 * the wrapper around the transfer queue.
 */
#include "PVTrovelSessionHost.h"

#include <wx/textdlg.h>

#include "PVFileBrowserRemote.h"
#include "PVMainGUI.h"
#include "PVMessageBox.h"
#include "PVRemoteBrowserReplies.h"
#include "PVTransferList.h"
#include "PVTransferRows.h"
#include "PVTrovel.h"
#include "WebBrowser.h"

PVTrovelSessionHost::PVTrovelSessionHost(CPVTrovel& app) : m_app(app) {}

// Defaulted here, where PVQueueRows is a complete type, as destroying m_queuerows requires.
PVTrovelSessionHost::~PVTrovelSessionHost() = default;

// --- the main window and its login window ---

bool PVTrovelSessionHost::HasMainWindow() {
    return m_app.GetCPVMainGUI() != nullptr;
}

// False can mean either that there is no main window or that the window itself returned false.
bool PVTrovelSessionHost::OnLoginResult(bool success, bool showError) {
    CPVMainGUI* frame = m_app.GetCPVMainGUI();
    return frame != nullptr && frame->OnLoginResult(success, showError);
}

bool PVTrovelSessionHost::DoAutomaticLogin(const wxString& user, const wxString& password) {
    CPVMainGUI* frame = m_app.GetCPVMainGUI();
    return frame != nullptr && frame->DoAutomaticLogin(user, password);
}

void PVTrovelSessionHost::SetConnected(bool connected) {
    if (CPVMainGUI* frame = m_app.GetCPVMainGUI()) {
        frame->SetConnected(connected);
    }
}

void PVTrovelSessionHost::DeleteLoginDialog() {
    if (CPVMainGUI* frame = m_app.GetCPVMainGUI()) {
        frame->DeleteLoginDialog();
    }
}

void PVTrovelSessionHost::CloseMainWindow() {
    if (CPVMainGUI* frame = m_app.GetCPVMainGUI()) {
        frame->Close(true);
    }
}

void PVTrovelSessionHost::RequestClose() {
    m_app.RequestClose(true);
}

// --- what the user is shown and asked ---

int PVTrovelSessionHost::ShowBox(const wxString& text, const wxString& caption, long style,
                                 BoxParent parent) {
    // The parent is chosen per call. With no main window the box has no parent in either case.
    return PVMessageBox(text, caption, style,
                        parent == BoxParent::MainWindow ? m_app.GetCPVMainGUI() : nullptr);
}

// An empty optional means that the prompt was not confirmed, while a confirmed blank entry comes
// back as an empty string. The prompt runs an event loop, so callers should look up transfers
// again afterwards.
std::optional<wxString> PVTrovelSessionHost::AskPassword(const wxString& text, const wxString& caption) {
    wxPasswordEntryDialog prompt(m_app.GetCPVMainGUI(), text, caption, wxEmptyString,
                                 wxOK | wxCANCEL | wxCENTRE);
    if (prompt.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return prompt.GetValue();
}

void PVTrovelSessionHost::OpenWebAddress(const wxString& address) {
    m_app.GetWebBrowser().Open(std::string(address.utf8_str()));
}

// --- the transfer list ---

PVTransferRows* PVTrovelSessionHost::GetTransferRows() {
    // Uses the list itself if it implements PVTransferRows, and otherwise a wrapper around its
    // queue. Null means that there is no list or no queue.
    CPVMainGUI* frame = m_app.GetCPVMainGUI();
    PVTransferList* list = frame != nullptr ? frame->GetListCtrl() : nullptr;
    if (list == nullptr) {
        return nullptr;
    }
    if (auto* rows = dynamic_cast<PVTransferRows*>(list)) {
        return rows;
    }
    PVTransferQueue* queue = list->GetQueue();
    if (queue == nullptr) {
        return nullptr;
    }
    // A list with another queue gets a new wrapper and the old one is freed, so the returned
    // pointer should be fetched again rather than kept.
    if (!m_queuerows || &m_queuerows->Queue() != queue) {
        m_queuerows = std::make_unique<PVQueueRows>(*queue);
    }
    return m_queuerows.get();
}

// An empty optional says that there is no list to ask, which differs from 0, where the list exists
// and nothing is active.
std::optional<int> PVTrovelSessionHost::GetActiveTransfers(bool upload) {
    CPVMainGUI* frame = m_app.GetCPVMainGUI();
    PVTransferList* list = frame != nullptr ? frame->GetListCtrl() : nullptr;
    if (list == nullptr) {
        return std::nullopt;
    }
    return upload ? list->GetActiveUploads() : list->GetActiveDownloads();
}

void PVTrovelSessionHost::SaveQueue() {
    CPVMainGUI* frame = m_app.GetCPVMainGUI();
    if (PVTransferList* list = frame != nullptr ? frame->GetListCtrl() : nullptr) {
        list->SaveQueue();
    }
}

// --- the remote browsers ---

bool PVTrovelSessionHost::ApplyBrowserResult(const CPVAPIEvent& event) {
    return pvremote::ApplyBrowserResult(m_app.GetBrowserHost(), event);
}

void PVTrovelSessionHost::ApplyFolderRecord(const CPVAPIEvent& event, const libpvapi::FolderInfo& record) {
    pvremote::ApplyFolderRecord(m_app.GetBrowserHost(), event, record);
}

void PVTrovelSessionHost::ShowErrorList(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                                        const wxString& kind) {
    pvremote::ShowErrorList(m_app.GetBrowserHost(), errors, operation, kind);
}

void PVTrovelSessionHost::EndRemoteListing() {
    if (PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain(m_app.GetBrowserHost())) {
        browser->PopulateEnd();
    }
}

void PVTrovelSessionHost::ResetRemoteListing() {
    PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain(m_app.GetBrowserHost());
    if (browser == nullptr) {
        m_app.DebugPrintf("No remote browser to reset after a failed listing\n");
        return;
    }
    // "0" is the root's ID. From another folder the browser goes back to the root; at the root it
    // only ends the wait, as asking again could fail in the same way.
    if (browser->GetCurrentFolderID(false) != "0") {
        m_app.ShowMessage(wxString::FromUTF8("Error on getting remote folder info, resetting to root folder"),
                          false);
        browser->GoRoot();
    } else {
        browser->PopulateEnd();
    }
}

// --- the program's end ---

void PVTrovelSessionHost::ComputerAction(int action) {
    m_app.ComputerAction(action);
}
