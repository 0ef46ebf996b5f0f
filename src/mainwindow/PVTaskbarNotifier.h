#pragma once

// The program's emblem in the desktop's notification area: its tooltip shows
// the total speeds, its menu hides or shows the main window or quits, and a
// double click hides or shows the main window.

#include <wx/icon.h>
#include <wx/taskbar.h>

class wxMenu;

constexpr int kTrayHideCommand = 13007;
constexpr int kTrayShowCommand = 13008;
constexpr int kTrayExitCommand = 13009;

class CPVTaskbarNotifier : public wxTaskBarIcon {
public:
    CPVTaskbarNotifier();

    void SetTooltip(const wxString& text);
    // Hides the main window, or brings it back with the URL field focused.
    void ToggleMainWindow();
    wxMenu* CreatePopupMenu() override;

private:
    void OnLeftDoubleClick(wxTaskBarIconEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnMenuShowHide(wxCommandEvent& event);

    wxIcon m_emblem;

    wxDECLARE_EVENT_TABLE();
};
