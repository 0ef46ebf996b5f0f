#pragma once

// Shows the figures of the account logged in with, as the last login or
// reply gave them. It only reads the login record.

#include <wx/dialog.h>

#include "libparcelviaapi.h"

class PVMainWindowHost;

class CPVAccountInfoDialog : public wxDialog {
public:
    // Without a parent it stands over the application's main window.
    CPVAccountInfoDialog(const libpvapi::AuthInfo& auth, PVMainWindowHost& host, wxWindow* parent = nullptr);
    ~CPVAccountInfoDialog() override;

    void CreateControls(const libpvapi::AuthInfo& auth);

private:
    PVMainWindowHost& m_host;
};
