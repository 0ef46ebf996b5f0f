/*
 * Carries out what the browsers ask of the rest of the program, through the application object.
 * The main frame is looked up anew at each call, so a request made before it exists or after it is
 * gone meets a null pointer and is dropped, or answered with null or false. Transfers reach the
 * frame's list in two steps: they are queued as items, then started or stopped through the list's
 * action target. The two address-book choosers run modally here and return only once they are
 * closed.
 */
#include "PVTrovelBrowserHost.h"

#include "PVActionTarget.h"
#include "PVAddressBookDialog.h"
#include "PVCommandIds.h"
#include "PVMainGUI.h"
#include "PVQueueItem.h"
#include "PVSendLinksDialog.h"
#include "PVToolBar.h"
#include "PVTransferList.h"
#include "PVTrovel.h"

namespace {

// Null either without a main window or when the frame itself returns none, so callers test only
// this one result.
CPVToolBar* ToolBar(const CPVTrovel& app) {
    CPVMainGUI* main = app.GetCPVMainGUI();
    return main != nullptr ? main->GetCPVToolBar() : nullptr;
}

PVTransferList* TransferList(const CPVTrovel& app) {
    CPVMainGUI* main = app.GetCPVMainGUI();
    return main != nullptr ? main->GetListCtrl() : nullptr;
}

}  // namespace

// --- the application and the account ---

PVTrovelBrowserHost::PVTrovelBrowserHost(CPVTrovel& app) : PVBrowserHost(app.GetServices()), m_app(app) {}

// A pending close makes this false even while the running flag is still set and the frame still
// exists.
bool PVTrovelBrowserHost::IsReady() {
    return m_app.IsRunning() && m_app.GetCPVMainGUI() != nullptr &&
           !m_app.GetServices().dialogs.IsClosePending();
}

// False does not tell a missing frame from a disabled one.
bool PVTrovelBrowserHost::IsMainWindowEnabled() {
    return m_app.GetCPVMainGUI() != nullptr && m_app.GetCPVMainGUI()->IsEnabled();
}

CPVDynamicExtensionOSDataCache* PVTrovelBrowserHost::GetExtensionCache() {
    return m_app.GetExtensionCache();
}

// --- the service ---

CPVAPI* PVTrovelBrowserHost::GetAPI() {
    return m_app.GetAPI();
}

void PVTrovelBrowserHost::SetAPIErrorExitCode() {
    m_app.SetAPIErrorExitCode();
}

// --- the main window ---

wxWindow* PVTrovelBrowserHost::GetMainFrame() {
    return m_app.GetCPVMainGUI();
}

wxWindow* PVTrovelBrowserHost::GetTopWindow() {
    return m_app.GetTopWindow();
}

PVBrowserPane* PVTrovelBrowserHost::GetMainRemotePane() {
    CPVMainGUI* main = m_app.GetCPVMainGUI();
    return main != nullptr ? main->GetFileBrowserRemote() : nullptr;
}

void PVTrovelBrowserHost::SetLastControl(PVActionTarget* target) {
    if (CPVToolBar* toolbar = ToolBar(m_app)) {
        toolbar->SetLastControl(target);
    }
}

void PVTrovelBrowserHost::EnableTool(int id, bool enable) {
    if (CPVToolBar* toolbar = ToolBar(m_app)) {
        toolbar->EnableTool(id, enable);
    }
}

void PVTrovelBrowserHost::MainWindowLogLine(const wxString& text) {
    if (CPVMainGUI* main = m_app.GetCPVMainGUI()) {
        main->LogMessage(text, false);
    }
}

void PVTrovelBrowserHost::ForceCrash() {
    if (CPVMainGUI* main = m_app.GetCPVMainGUI()) {
        // Sent through the frame's handler chain as if the menu item had been chosen. ProcessEvent
        // runs the handler before it returns, unlike a queued event.
        wxCommandEvent crash(wxEVT_MENU, pvcmd::kForceCrash);
        main->GetEventHandler()->ProcessEvent(crash);
    }
}

// --- the registered remote browsers ---

void PVTrovelBrowserHost::AddBrowser(wxWindow* browser) {
    m_app.AddBrowser(browser);
}

void PVTrovelBrowserHost::RemoveBrowser(wxWindow* browser) {
    m_app.RemoveBrowser(browser);
}

bool PVTrovelBrowserHost::IsBrowserAlive(wxWindow* browser) {
    return m_app.IsBrowserAlive(browser);
}

// --- the transfer list ---

void PVTrovelBrowserHost::QueueItem(const Addition& addition) {
    // Without a list the addition is lost and only the log line tells of it; StartItems and
    // StopItems do nothing then, and log nothing.
    PVTransferList* list = TransferList(m_app);
    if (list == nullptr) {
        Services().logs.DebugLine("Browser transfer not queued (no transfer list): " + addition.text + "\n");
        return;
    }
    // The fields are copied one by one: a field added to Addition reaches the list only when it is
    // copied here too.
    CPVQueueItem item;
    item.text = addition.text;
    item.usecurrentfolder = addition.usecurrentfolder;
    item.shared = addition.shared;
    item.quiet = addition.quiet;
    item.includesubfolders = addition.includesubfolders;
    item.size = addition.size;
    list->QueueItem(item);
}

void PVTrovelBrowserHost::StartItems() {
    if (PVTransferList* list = TransferList(m_app)) {
        list->GetActionTarget().StartItems();
    }
}

void PVTrovelBrowserHost::StopItems() {
    if (PVTransferList* list = TransferList(m_app)) {
        list->GetActionTarget().StopItems();
    }
}

// --- open dialogs and the logs ---

void PVTrovelBrowserHost::Assertion(const wxString& condition, const wxString& message) {
    // File, line and function name this method, not the caller, so condition and message must
    // identify the failed check. An empty message is passed as null, and the converted strings
    // live until the call returns.
    m_app.OnAssertFailure(__TFILE__, __LINE__, wxString(__WXFUNCTION__).wc_str(), condition.wc_str(),
                          message.empty() ? nullptr : static_cast<const wxChar*>(message.wc_str()));
}

wxString PVTrovelBrowserHost::ChooseRecipients(wxWindow* parent, const wxString& recipients) {
    CPVAddressBookDialog dialog(parent, recipients, true, m_app.GetAddressBookHost());
    dialog.ShowModal();
    // Read whichever way the dialog was closed, so the dialog itself decides what a cancel yields.
    return dialog.GetSelectedContacts();
}

bool PVTrovelBrowserHost::AskSendLinks(wxWindow* parent, int files, int folders, wxString& recipients,
                                       wxString& message) {
    CPVSendLinksDialog dialog(parent, files, folders, m_app.GetAddressBookHost());
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    // Written only after OK; on any other answer the caller's strings stay as they were.
    recipients = dialog.GetRecipients();
    message = dialog.GetMessage();
    return true;
}
