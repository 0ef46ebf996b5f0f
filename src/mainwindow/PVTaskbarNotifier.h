#pragma once

// The program's emblem in the desktop's notification area: its tooltip shows
// the total speeds, its menu hides or shows the main window or quits, and a
// double click hides or shows the main window.

#include <wx/icon.h>
#include <wx/taskbar.h>

class PVMainWindowHost;
class wxMenu;

constexpr int kTrayHideCommand = 13007;
constexpr int kTrayShowCommand = 13008;
constexpr int kTrayExitCommand = 13009;

class CPVTaskbarNotifier : public wxTaskBarIcon {
public:
    explicit CPVTaskbarNotifier(PVMainWindowHost& host);

    // While the icon's menu is open no tip is shown (it would cover the
    // menu); the newest text comes back when the menu has gone.
    void SetTooltip(const wxString& text);
    // The tip the icon shows now.
    const wxString& GetShownTooltip() const { return m_shown; }
    // Hides the main window, or brings it back with the URL field focused.
    void ToggleMainWindow();
    wxMenu* CreatePopupMenu() override;

private:
    void OnLeftDoubleClick(wxTaskBarIconEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnMenuShowHide(wxCommandEvent& event);

    void ShowTooltip(const wxString& text);
    void MenuGone();

    PVMainWindowHost& m_host;
    wxIcon m_emblem;
    wxString m_tooltip;
    wxString m_shown;
    int m_openmenus = 0;

    wxDECLARE_EVENT_TABLE();
};
