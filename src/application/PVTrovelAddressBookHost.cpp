#include "PVTrovelAddressBookHost.h"

#include "PVMainGUI.h"
#include "PVTrovel.h"

bool PVTrovelAddressBookHost::IsRunning() const {
    return m_app.IsRunning();
}

bool PVTrovelAddressBookHost::IsLoggedIn() const {
    return m_app.IsLoggedIn();
}

bool PVTrovelAddressBookHost::HasMainFrame() const {
    return m_app.GetCPVMainGUI() != nullptr && !m_app.IsClosePending();
}

bool PVTrovelAddressBookHost::IsMainFrameBeingDeleted() const {
    const CPVMainGUI* frame = m_app.GetCPVMainGUI();
    return frame != nullptr && frame->IsBeingDeleted();
}

libpvapi::ServiceAPI& PVTrovelAddressBookHost::GetClient() {
    return m_app.GetAPI()->GetClient();
}

std::string PVTrovelAddressBookHost::GetSession() {
    return m_app.GetSession();
}

const std::string& PVTrovelAddressBookHost::GetLoginPassword() const {
    return m_app.GetLoginPassword();
}

void PVTrovelAddressBookHost::SetAuthInfo(const libpvapi::AuthInfo& auth) {
    m_app.SetAuthInfo(auth);
}

void PVTrovelAddressBookHost::SetAPIErrorExitCode() {
    m_app.SetAPIErrorExitCode();
}

void PVTrovelAddressBookHost::AddOpenDialog() {
    m_app.AddOpenDialog();
}

void PVTrovelAddressBookHost::RemoveOpenDialog() {
    m_app.RemoveOpenDialog();
}

PVDebugLog& PVTrovelAddressBookHost::GetDebugLog() {
    return m_app.GetDebugLog();
}
