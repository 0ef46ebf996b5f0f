/*
 * Shows the stored account settings in controls and collects them again on OK. The constructor
 * loads them and fills the controls; Validate copies the controls into m_checked and checks that
 * copy, and SaveConfig writes the same copy. Because of this, SaveConfig needs a Validate before
 * it. The password field is enabled only while the remember box is ticked.
 */
#include "PVPreferencesPageAccount.h"

#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PVPreferencesHost.h"
#include "PVPreferencesIcons.h"

CPVPreferencesPageAccount::CPVPreferencesPageAccount(wxWindow* parent, PVPreferencesHost& host)
    : CPVPreferencesPage(parent, host) {
    // A virtual call from a constructor reaches this class's own override, so controls and icon
    // exist as soon as the page does.
    CreateControls();
}

std::unique_ptr<CPVPreferencesPage> CPVPreferencesPageAccount::Create(wxWindow* parent,
                                                                      PVPreferencesHost& host) {
    return std::make_unique<CPVPreferencesPageAccount>(parent, host);
}

wxString CPVPreferencesPageAccount::GetName() const {
    return _("Account");
}

void CPVPreferencesPageAccount::CreateControls() {
    m_icon = std::make_unique<wxBitmap>(DrawPreferencesIcon(PVPreferencesIcon::Account));
    const PVAccountSettings s = PVAccountSettings::Load(*m_host.Services().settings.Store());

    auto* grid = new wxFlexGridSizer(3, 2, 0, 0);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(m_parent, wxID_ANY, _("Email: ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_email = new wxTextCtrl(m_parent, wxID_ANY, s.userName, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, _("Email"));
    grid->Add(m_email, 0, wxEXPAND | wxALL, 2);
    m_rememberpassword = MakeCheckBox(ID_REMEMBER_PASSWORD, _("Remember password: "), s.savePassword);
    grid->Add(m_rememberpassword, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_password = new wxTextCtrl(m_parent, wxID_ANY, s.password, wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD, wxDefaultValidator, _("Password"));
    // Matches the field to the box at the start; OnRememberPassword does it later, only when the
    // box is clicked.
    m_password->Enable(s.savePassword);
    grid->Add(m_password, 0, wxEXPAND | wxALL, 2);

    m_autologin =
        MakeCheckBox(wxID_ANY, _("Automatically login on startup if last login was successful"), s.autoLogin);
    m_sendemail = MakeCheckBox(wxID_ANY, _("Send me an email when a file upload is finished"), s.sendEmail);

    Add(grid, 0, wxEXPAND);
    // Added straight to the page, not to the grid, so the dialog's WrapLongCheckBoxes can find
    // these two boxes when it walks the page's items.
    Add(m_autologin, 0, wxEXPAND | wxALL, 2);
    Add(m_sendemail, 0, wxEXPAND | wxALL, 2);
}

void CPVPreferencesPageAccount::ConnectEvents(wxWindow* window) {
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageAccount::OnRememberPassword, this, ID_REMEMBER_PASSWORD);
}

void CPVPreferencesPageAccount::OnRememberPassword(wxCommandEvent&) {
    m_password->Enable(m_rememberpassword->GetValue());
}

bool CPVPreferencesPageAccount::Validate() {
    m_checked = PVAccountSettings();
    m_checked.userName = m_email->GetValue();
    // A disabled field still returns its text, so the password is copied even when it is not to be
    // remembered.
    m_checked.password = m_password->GetValue();
    m_checked.savePassword = m_rememberpassword->GetValue();
    m_checked.autoLogin = m_autologin->GetValue();
    m_checked.sendEmail = m_sendemail->GetValue();
    return ShowCheckResult(m_checked.Check());
}

void CPVPreferencesPageAccount::SaveConfig() {
    LogSaving();
    m_checked.Save(*m_host.Services().settings.Store());
}
