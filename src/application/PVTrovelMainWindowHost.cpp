/*
 * Connects the main window with the application object in both directions. The frame's questions,
 * log-in steps and shutdown requests are forwarded to the application, while MakeMainGUIParts
 * gives the frame the hosts it and its children call. A log-in takes two calls: StartLoginCall
 * returns the worker, and RecordLogin then stores it in the session with the user and password.
 */
#include "PVTrovelMainWindowHost.h"

#include "PVTrovelAddressBookHost.h"
#include "PVTrovelBrowserHost.h"
#include "PVTrovelTransferListHost.h"

#include "PVBrowserHost.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"
#include "PVTrovelPreferencesHost.h"

PVTrovelMainWindowHost::PVTrovelMainWindowHost(CPVTrovel& app)
    : PVMainWindowHost(app.GetServices()), m_app(app) {}

// False during OnInit, for instance, as the toolkit has no main loop until it starts running one.
bool PVTrovelMainWindowHost::HasMainLoop() const {
    return m_app.GetMainLoop() != nullptr;
}

CPVMainGUI* PVTrovelMainWindowHost::GetMainWindow() const {
    return m_app.GetCPVMainGUI();
}

// Clears the pointer only if it still names this frame: when frame A reports its end after frame B
// was set, B stays registered.
void PVTrovelMainWindowHost::MainWindowGone(CPVMainGUI* frame) {
    if (m_app.GetCPVMainGUI() == frame) {
        m_app.SetCPVMainGUI(nullptr);
    }
}

wxString PVTrovelMainWindowHost::GetExecutableFolder() const {
    return m_app.GetExecutableFolder();
}

float PVTrovelMainWindowHost::GetDownloadSpeed() const {
    return m_app.GetDownloadSpeed();
}

float PVTrovelMainWindowHost::GetUploadSpeed() const {
    return m_app.GetUploadSpeed();
}

void PVTrovelMainWindowHost::ReadSpeedDialSettings() {
    m_app.ReadSpeedDialSettings();
}

bool PVTrovelMainWindowHost::HasLoginThread() const {
    return m_app.HasLoginThread();
}

CPVAPIThread* PVTrovelMainWindowHost::StartLoginCall(const wxString& user, const wxString& password) {
    return m_app.GetAPI()->Login(user, password);
}

void PVTrovelMainWindowHost::RecordLogin(CPVAPIThread* worker, const wxString& user,
                                         const wxString& password) {
    m_app.SetLoginThread(worker);
    m_app.SetLoginPassword(password);
    m_app.Session().SetLoginUser(user);
}

void PVTrovelMainWindowHost::CancelLoginThread() {
    m_app.CancelLoginThread();
}

int PVTrovelMainWindowHost::GetFailedLoginCount() const {
    return m_app.GetFailedLoginCount();
}

bool PVTrovelMainWindowHost::HasQueuedCalls() const {
    return m_app.HasQueuedCalls();
}

void PVTrovelMainWindowHost::Logout() {
    m_app.Logout();
}

bool PVTrovelMainWindowHost::AddNewIDLink(const wxString& link) {
    return m_app.AddNewIDLink(link);
}

// The leading :: selects the free function; without it this method would call itself endlessly.
void PVTrovelMainWindowHost::QueuePendingLink() {
    ::QueuePendingLink();
}

bool PVTrovelMainWindowHost::RequestClose(bool force) {
    return m_app.RequestClose(force);
}

void PVTrovelMainWindowHost::PrepareShutdown() {
    m_app.PrepareShutdown();
}

void PVTrovelMainWindowHost::WaitForPartJoins() {
    m_app.WaitForPartJoins();
}

void PVTrovelMainWindowHost::SetCrashTestExitCode() {
    m_app.SetCrashTestExitCode();
}

// The frame's parts as the program makes them: the defaults, with the
// application's hosts for the frame and its children.
PVMainGUIParts CPVTrovel::MakeMainGUIParts() {
    // Parts not set below keep their defaults. The host pointers are borrowed from the
    // application's unique_ptr members, so they are valid only while those live, and a host not
    // made yet is passed as null.
    PVMainGUIParts parts = PVMainGUIParts::Defaults();
    parts.mainHost = m_mainwindowhost.get();
    parts.preferencesHost = m_preferenceshost.get();
    parts.listHost = m_listhost.get();
    parts.browserHost = m_browserhost.get();
    parts.addressBookHost = m_addressbookhost.get();
    return parts;
}
