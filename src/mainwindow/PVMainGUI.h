#pragma once

// The main frame: menus, status line and the activity log. It opens, logs in
// with the stored account or opens the login question, and closes in order.

#include <wx/frame.h>

class wxTextCtrl;

// Menu command that opens the login dialog.
constexpr int kNewConnectionCommand = 5002;

class CPVMainGUI : public wxFrame {
public:
    CPVMainGUI(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~CPVMainGUI() override;

    void RestoreSashPositions();
    void ShowChangelog();
    bool DoDefaultLogin(bool automatic);
    void LogMessage(const wxString& text, bool popup);
    // The outcome of the login started by DoDefaultLogin.
    bool OnLoginResult(bool success, bool showError);
    bool IsConnected() const { return m_connected; }
    // Counts the login attempts started (for the title and tests).
    int GetLoginAttempts() const { return m_loginattempts; }

private:
    void OnNew(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void SaveGeometry();

    wxTextCtrl* m_activitylog = nullptr;
    int m_loginattempts = 0;
    bool m_connected = false;

    wxDECLARE_EVENT_TABLE();
};
