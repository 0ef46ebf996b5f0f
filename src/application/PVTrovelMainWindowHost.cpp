#include "PVTrovelMainWindowHost.h"

#include "PVTrovelAddressBookHost.h"
#include "PVTrovelBrowserHost.h"
#include "PVTrovelTransferListHost.h"

#include "PVBrowserHost.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"
#include "PVTrovelPreferencesHost.h"

bool PVTrovelMainWindowHost::IsRunning() const {
    return m_app.IsRunning();
}

bool PVTrovelMainWindowHost::IsClosePending() const {
    return m_app.IsClosePending();
}

bool PVTrovelMainWindowHost::HasMainLoop() const {
    return m_app.GetMainLoop() != nullptr;
}

CPVMainGUI* PVTrovelMainWindowHost::GetMainWindow() const {
    return m_app.GetCPVMainGUI();
}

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

void PVTrovelMainWindowHost::AddOpenDialog() {
    m_app.AddOpenDialog();
}

void PVTrovelMainWindowHost::RemoveOpenDialog() {
    m_app.RemoveOpenDialog();
}

int PVTrovelMainWindowHost::GetOpenDialogCount() const {
    return m_app.GetOpenDialogCount();
}

void PVTrovelMainWindowHost::DebugVPrintf(const char* format, va_list args) {
    m_app.GetDebugLog().VPrintf(format, args);
}

void PVTrovelMainWindowHost::ShowMessage(const wxString& text, bool popup) {
    m_app.ShowMessage(text, popup);
}

const libpvapi::AuthInfo& PVTrovelMainWindowHost::GetAuthInfo() const {
    return m_app.GetAuthInfo();
}

bool PVTrovelMainWindowHost::CanDownload() const {
    return m_app.CanDownload();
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
    m_app.SetLoginUser(user);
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
    PVMainGUIParts parts = PVMainGUIParts::Defaults();
    parts.mainHost = m_mainwindowhost.get();
    parts.preferencesHost = m_preferenceshost.get();
    parts.listHost = m_listhost.get();
    parts.browserHost = m_browserhost.get();
    parts.addressBookHost = m_addressbookhost.get();
    return parts;
}
