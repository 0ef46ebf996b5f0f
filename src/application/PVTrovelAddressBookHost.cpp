/*
 * Forwards each request of the address-book windows to the application object when it is made,
 * keeping only a reference to it, so every answer reflects the program's present state.
 */
#include "PVTrovelAddressBookHost.h"

#include "PVMainGUI.h"
#include "PVTrovel.h"

PVTrovelAddressBookHost::PVTrovelAddressBookHost(CPVTrovel& app)
    : PVAddressBookHost(app.GetServices()), m_app(app) {}

// A frame that still exists counts as absent once a close is pending.
bool PVTrovelAddressBookHost::HasMainFrame() const {
    return m_app.GetCPVMainGUI() != nullptr && !m_app.GetServices().dialogs.IsClosePending();
}

bool PVTrovelAddressBookHost::IsMainFrameBeingDeleted() const {
    const CPVMainGUI* frame = m_app.GetCPVMainGUI();
    return frame != nullptr && frame->IsBeingDeleted();
}

libpvapi::ServiceAPI& PVTrovelAddressBookHost::GetClient() {
    return m_app.GetAPI()->GetClient();
}

const std::string& PVTrovelAddressBookHost::GetLoginPassword() const {
    return m_app.Session().GetLoginPassword();
}

void PVTrovelAddressBookHost::SetAPIErrorExitCode() {
    m_app.SetAPIErrorExitCode();
}
