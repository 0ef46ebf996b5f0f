#pragma once

// The account the program logs in with, and the account's switches, of the
// "Account" page.

#include <wx/string.h>

#include "PVSettingsForms.h"

class wxConfigBase;

class PVAccountSettings {
public:
    wxString userName;
    wxString password;  // clear text while the dialog is open
    bool savePassword = true;
    bool autoLogin = true;
    bool sendEmail = false;

    static PVAccountSettings Load(const wxConfigBase& config);
    // Protects the password (blanks at both ends removed); refuses when the
    // secret store cannot.
    PVCheckResult Check();
    // The password is written whatever "SavePassword" says.
    void Save(wxConfigBase& config) const;

private:
    wxString m_protectedPassword;
};
