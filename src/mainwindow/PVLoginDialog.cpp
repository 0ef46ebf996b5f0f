/*
 * Collects the account's e-mail address and password in a modal dialog and writes them to the
 * settings store. The constructor fills the fields from the store; on OK, wxDialog calls Validate
 * and then TransferDataFromWindow, and closes the dialog if both return true. The frame's login
 * code then reads the credentials back from the store, not from these fields. Constructor and
 * destructor form a pair that keeps the dialog in the host's count of open dialogs.
 */
#include "PVLoginDialog.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include "PVMessageBox.h"

#include "PVCheckBox.h"
#include "PVExternalLink.h"
#include "PVMainWindowHost.h"
#include "PVProtectedPassword.h"
#include "PVSizedTextCtrl.h"
#include "PVWebPages.h"
#include "WebBrowser.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CPVLoginDialog, wxDialog)
    EVT_BUTTON(kRegisterButtonId, CPVLoginDialog::OnRegister)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {
    // Trim(true) cuts white space on the right and Trim(false) on the left, so " a@b " becomes
    // "a@b". The text is taken by value, so what the field shows stays as typed.
    wxString Stripped(wxString text) {
        text.Trim(true).Trim(false);
        return text;
    }

}  // namespace

CPVLoginDialog::CPVLoginDialog(wxWindow* parent, PVMainWindowHost& host,
                               std::shared_ptr<pvplatform::WebBrowser> browser)
    : wxDialog(parent, wxID_ANY, _("User Login"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      m_host(host),
      m_browser(std::move(browser)) {
    // With this style, command events the dialog does not handle stop here instead of travelling
    // on to the parent frame, which has handlers of its own.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    m_host.Services().dialogs.Add();
    CreateControls();
    Centre(wxBOTH);
}

CPVLoginDialog::~CPVLoginDialog() {
    m_host.Services().dialogs.Remove();
}

void CPVLoginDialog::CreateControls() {
    const wxConfigBase* config = m_host.Services().settings.Store();
    const wxString user = config != nullptr ? config->Read("UserName", wxString()) : wxString();
    const wxString password =
        config != nullptr
            ? ReadProtectedPassword(*config, "UserPassword",
                                    [this](const std::string& line) {
                                        m_host.Services().logs.DebugPrintf("%s\n", line.c_str());
                                    })
            : wxString();
    // A missing store or a missing entry counts as "Yes"; any stored text other than exactly "Yes"
    // leaves the box unticked.
    const bool remember = config == nullptr || config->Read("SavePassword", "Yes") == "Yes";

    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Email"), wxDefaultPosition, wxDefaultSize, 0, "staticText"),
              0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_email = new CPVSizedTextCtrl(this, user, false);
    m_email->SetName("Email");
    grid->Add(m_email, 1, wxEXPAND | wxALL, 5);
    grid->Add(
        new wxStaticText(this, wxID_ANY, _("Password"), wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
        wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_password = new wxTextCtrl(this, wxID_ANY, password, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                wxDefaultValidator, "Password");
    grid->Add(m_password, 1, wxEXPAND | wxALL, 5);
    box->Add(grid, 0, wxEXPAND);

    m_remember = new CPVCheckBox(this, wxID_ANY, _("Remember password"));
    m_remember->SetValue(remember);
    box->Add(m_remember, 0, wxALL, 5);
    box->Add(new wxButton(this, kRegisterButtonId, _("Click here to register!"), wxDefaultPosition,
                          wxDefaultSize, 0, wxDefaultValidator, "button"),
             0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(box);
    // Fits the dialog to its contents and makes that size its minimum.
    box->SetSizeHints(this);
}

wxTextCtrl* CPVLoginDialog::GetEmailField() const {
    return m_email;
}

// Returning false keeps the dialog open with the typed text still in it.
bool CPVLoginDialog::Validate() {
    if (m_email->GetValue().empty() || m_password->GetValue().empty()) {
        PVMessageBox(_("Please enter a valid email and a password"), _("Login error"), wxOK | wxICON_ERROR,
                     this);
        return false;
    }
    return true;
}

bool CPVLoginDialog::TransferDataFromWindow() {
    wxConfigBase* config = m_host.Services().settings.Store();
    if (config == nullptr) {
        return true;
    }
    config->Write("UserName", Stripped(m_email->GetValue()));
    // The password is written below whatever the box says, because DoDefaultLogin reads the
    // credentials from the store and calls ForgetPasswordUnlessSaved afterwards.
    config->Write("SavePassword", m_remember->GetValue() ? "Yes" : "No");
    wxString error;
    if (!WriteProtectedPassword(*config, "UserPassword", Stripped(m_password->GetValue()), &error)) {
        // Nothing in clear: without its protected form the password is not kept.
        config->Write("UserPassword", wxString());
        m_host.Services().logs.DebugPrintf("Login dialog: the password cannot be stored: %s\n",
                                           static_cast<const char*>(error.utf8_str()));
    }
    // Writes the values out at once instead of leaving that to the end of the config object.
    config->Flush();
    return true;
}

// The message names the address, so the user can still reach the page when no browser opens. The
// dialog stays open on both answers, ready for the new account's data.
void CPVLoginDialog::OnRegister(wxCommandEvent&) {
    const wxString address = RegistrationPageAddress(PublicSiteAddress());
    const wxString text =
        _("The Trovel will now open a browser window with the registration page.\n\nIf for some reason your "
          "browser doesn't open, please\naccess ") +
        address +
        _(" to complete your registration.\n\nOnce completed, you can enter the email and password here to "
          "use "
          "the Trovel.");
    if (PVMessageBox(text, _("Registration process"), wxOK | wxCANCEL | wxICON_INFORMATION, this) != wxOK) {
        return;
    }
    if (m_browser && !m_browser->Open(std::string(address.utf8_str()))) {
        m_host.Services().logs.DebugPrintf("Login dialog: the web browser did not open %s\n",
                                           static_cast<const char*>(address.utf8_str()));
    }
}
