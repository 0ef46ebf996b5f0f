#pragma once

// The modal dialog in which the user types the account's e-mail address and
// password. OK stores them (the password only in protected form); the login
// itself is started by the main frame.

#include <wx/dialog.h>

#include <memory>

class CPVCheckBox;
class CPVSizedTextCtrl;
class PVMainWindowHost;
class wxTextCtrl;

namespace pvplatform {
class WebBrowser;
}

inline constexpr int kRegisterButtonId = 14702;

class CPVLoginDialog : public wxDialog {
public:
    // `browser` opens the registration page; without one the page is only named.
    CPVLoginDialog(wxWindow* parent, PVMainWindowHost& host,
                   std::shared_ptr<pvplatform::WebBrowser> browser = nullptr);
    ~CPVLoginDialog() override;

    bool Validate() override;
    bool TransferDataFromWindow() override;

    wxTextCtrl* GetEmailField() const;
    wxTextCtrl* GetPasswordField() const { return m_password; }
    CPVCheckBox* GetRememberBox() const { return m_remember; }

private:
    void CreateControls();
    void OnRegister(wxCommandEvent& event);

    PVMainWindowHost& m_host;
    std::shared_ptr<pvplatform::WebBrowser> m_browser;
    CPVSizedTextCtrl* m_email = nullptr;
    wxTextCtrl* m_password = nullptr;
    CPVCheckBox* m_remember = nullptr;

    wxDECLARE_EVENT_TABLE();
};
