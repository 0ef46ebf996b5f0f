#include "PVMainGUI.h"

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "PVMessageDialog.h"
#include "PVMiscFunctions.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"
#include "SecretStore.h"

wxBEGIN_EVENT_TABLE(CPVMainGUI, wxFrame) EVT_MENU(kNewConnectionCommand, CPVMainGUI::OnNew)
    EVT_MENU(wxID_EXIT, CPVMainGUI::OnQuit) EVT_CLOSE(CPVMainGUI::OnClose) wxEND_EVENT_TABLE()

        namespace {
    wxString ReadConfigText(const wxString& key, const wxString& fallback = wxString()) {
        wxConfigBase* config = wxConfigBase::Get(false);
        return config != nullptr ? config->Read(key, fallback) : fallback;
    }

    // The account password is kept in the protected form of the secret store.
    wxString ReadProtectedPassword(const wxString& key) {
        const std::string stored(ReadConfigText(key).utf8_str());
        const pvplatform::SecretStore store(pvplatform::SecretStore::DefaultKeyFile());
        const std::string secret = store.Reveal(stored, key.ToStdString(), [](const std::string& line) {
            wxGetApp().DebugPrintf("%s\n", line.c_str());
        });
        return wxString::FromUTF8(secret.c_str());
    }

    void WriteProtectedPassword(const wxString& key, const wxString& password) {
        wxConfigBase* config = wxConfigBase::Get(false);
        if (config == nullptr) {
            return;
        }
        const pvplatform::SecretStore store(pvplatform::SecretStore::DefaultKeyFile());
        std::string error;
        const auto stored = store.Protect(std::string(password.utf8_str()), &error);
        if (!stored) {
            wxGetApp().DebugPrintf("MAINGUI: the password cannot be stored: %s\n", error.c_str());
            return;
        }
        config->Write(key, wxString::FromUTF8(stored->c_str()));
    }

}  // namespace

CPVMainGUI::CPVMainGUI(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size) {
    auto* file = new wxMenu;
    file->Append(kNewConnectionCommand, _("&New connection...\tCtrl+N"));
    file->AppendSeparator();
    file->Append(wxID_EXIT, _("E&xit"));
    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    SetMenuBar(bar);
    CreateStatusBar(2);
    auto* pages = new wxNotebook(this, wxID_ANY);
    m_activitylog = new wxTextCtrl(pages, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY);
    pages->AddPage(m_activitylog, _("Activity Log"));
}

CPVMainGUI::~CPVMainGUI() = default;

void CPVMainGUI::RestoreSashPositions() {}

void CPVMainGUI::ShowChangelog() {
    const wxString path = wxGetApp().GetExecutableFolder() + "Changelog.txt";
    wxString text;
    wxFFile file;
    if (!wxFileName::FileExists(path) || !file.Open(path, "rb") || !file.ReadAll(&text, wxConvAuto())) {
        wxGetApp().DebugPrintf("MAINGUI: no change log at %s\n", static_cast<const char*>(path.utf8_str()));
        return;
    }
    CPVMessageDialog dialog(this, _("Changes and news in this release"), wxEmptyString, true, text, true,
                            wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, false);
    dialog.ShowModal();
}

bool CPVMainGUI::DoDefaultLogin(bool automatic) {
    CPVTrovel& app = wxGetApp();
    if (!app.IsRunning()) {
        return false;
    }
    const wxString user = ReadConfigText("UserName").Trim().Trim(false);
    const wxString password = ReadProtectedPassword("UserPassword");
    if (user.empty() || password.empty()) {
        LogMessage(_("Please enter your e-mail address and password."), false);
        return false;
    }
    if (user.length() > 50 || password.length() > 20) {
        LogMessage(_("The e-mail address or the password is too long."), true);
        return false;
    }
    ++m_loginattempts;
    app.DebugPrintf("MAINGUI: %s login for the stored account\n", automatic ? "automatic" : "default");
    CPVAPIThread* worker = nullptr;
    try {
        worker = app.GetAPI()->Login(user, password);
    } catch (const wxString& text) {
        LogMessage(text, true);
        return false;
    }
    app.SetLoginThread(worker);
    app.SetLoginPassword(password);
    if (wxConfigBase* config = wxConfigBase::Get(false);
        config != nullptr && ReadConfigText("SavePassword", "Yes") != "Yes") {
        config->DeleteEntry("UserPassword");
    }
    SetStatusText(_("Logging in..."), 0);
    return true;
}

bool CPVMainGUI::OnLoginResult(bool success, bool showError) {
    Enable();
    LogMessage(success ? _("Login successful") : _("Login attempt failed"), false);
    m_connected = success;
    SetStatusText(success ? _("Connected") : _("Not connected"), 0);
    // After a login that is not an automatic re-login the list takes the link
    // that arrived from outside while logged out.
    if (success && wxGetApp().GetFailedLoginCount() == 0) {
        QueuePendingLink();
    }
    if (!success) {
        if (showError) {
            wxGetApp().AddOpenDialog();
            wxMessageBox(_("Authentication failure. Please check your Email/password and try again."),
                         _("Login error"), wxOK | wxICON_ERROR, this);
            wxGetApp().RemoveOpenDialog();
        } else {
            wxCommandEvent again(wxEVT_MENU, kNewConnectionCommand);
            wxPostEvent(GetEventHandler(), again);
        }
    }
    return true;
}

void CPVMainGUI::LogMessage(const wxString& text, bool popup) {
    wxGetApp().DebugPrintf("%s\n", static_cast<const char*>(text.utf8_str()));
    if (m_activitylog != nullptr) {
        m_activitylog->AppendText(wxDateTime::Now().Format("%c: ") + text + "\n");
    }
    if (popup) {
        wxMessageBox(text, _("Trovel message"), wxOK | wxICON_INFORMATION, this);
    }
}

void CPVMainGUI::OnNew(wxCommandEvent&) {
    CPVTrovel& app = wxGetApp();
    if (!app.IsRunning()) {
        return;
    }
    wxTextEntryDialog userDialog(this, _("E-mail address:"), _("New connection"), ReadConfigText("UserName"));
    app.AddOpenDialog();
    const int userAnswer = userDialog.ShowModal();
    app.RemoveOpenDialog();
    if (userAnswer != wxID_OK) {
        return;
    }
    wxPasswordEntryDialog passwordDialog(this, _("Password:"), _("New connection"));
    app.AddOpenDialog();
    const int passwordAnswer = passwordDialog.ShowModal();
    app.RemoveOpenDialog();
    if (passwordAnswer != wxID_OK) {
        return;
    }
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->Write("UserName", userDialog.GetValue());
    }
    WriteProtectedPassword("UserPassword", passwordDialog.GetValue());
    DoDefaultLogin(false);
}

void CPVMainGUI::OnQuit(wxCommandEvent&) {
    Close(false);
}

void CPVMainGUI::OnClose(wxCloseEvent& event) {
    CPVTrovel& app = wxGetApp();
    if (event.CanVeto() && app.GetOpenDialogCount() > 0) {
        event.Veto();
        return;
    }
    Disable();
    app.PrepareShutdown();
    app.Logout();
    SaveGeometry();
    Destroy();
}

void CPVMainGUI::SaveGeometry() {
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config == nullptr) {
        return;
    }
    const bool maximized = IsMaximized();
    config->Write("IsMaximized", maximized ? 1L : 0L);
    if (!maximized && !IsIconized()) {
        const wxSize client = GetClientSize();
        const wxPoint position = GetPosition();
        config->Write("FrameClientWidth", static_cast<long>(client.GetWidth()));
        config->Write("FrameClientHeight", static_cast<long>(client.GetHeight()));
        config->Write("InitialPosX", static_cast<long>(position.x));
        config->Write("InitialPosY", static_cast<long>(position.y));
    }
}
