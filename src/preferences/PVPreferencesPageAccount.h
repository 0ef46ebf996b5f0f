/*
 * Loads the settings into its controls when built and, once they are read back, holds them until
 * they are saved.
 */
#pragma once

// The "Account" page: the e-mail address and password the program logs in
// with, and the account's switches.

#include "PVAccountSettings.h"
#include "PVPreferencesPage.h"

class wxCheckBox;
class wxCommandEvent;
class wxTextCtrl;

class CPVPreferencesPageAccount : public CPVPreferencesPage {
public:
    // The binding on the dialog uses this id to tell the check box's events from others.
    enum { ID_REMEMBER_PASSWORD = 5059 };

    CPVPreferencesPageAccount(wxWindow* parent, PVPreferencesHost& host);
    static std::unique_ptr<CPVPreferencesPage> Create(wxWindow* parent, PVPreferencesHost& host);

    void CreateControls() override;
    void SaveConfig() override;
    wxString GetName() const override;
    bool Validate() override;
    void ConnectEvents(wxWindow* window) override;

    void OnRememberPassword(wxCommandEvent& event);

    // The controls belong to the parent window, not to the page; the pointers are null only until
    // CreateControls runs.
    wxTextCtrl* m_email = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxCheckBox* m_rememberpassword = nullptr;
    wxCheckBox* m_autologin = nullptr;
    wxCheckBox* m_sendemail = nullptr;

private:
    // The controls as Validate last read them. SaveConfig writes this; before a Validate it holds
    // default values.
    PVAccountSettings m_checked;
};
