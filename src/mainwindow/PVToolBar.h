#pragma once

// The main window's tool bar. Its transfer tools (Add, Start, Stop, Delete)
// act on the view the user worked in last; every other tool is a plain
// command that travels up to the frame.

#include <wx/icon.h>
#include <wx/toolbar.h>

class PVActionTarget;
class PVMainWindowHost;

class CPVToolBar : public wxToolBar {
public:
    CPVToolBar(wxWindow* parent, PVMainWindowHost& host);

    void SetLastControl(PVActionTarget* target) { last_control = target; }
    PVActionTarget* GetLastControl() const { return last_control; }
    // Disables the transfer tools until a view enables them.
    void DisableItemTools();
    // Enables or disables a tool, on screen too; nothing for a missing tool.
    void SetToolEnabled(int id, bool enable);
    // Shows every tool as enabled or disabled as recorded; the desktop's
    // toolkit loses what was set before the bar first appeared.
    void RefreshToolStates();
    // Adds the Bugreport tool once.
    void AddBugreportTool();

    // Hovering a tool leaves the status line to the program's own texts.
    void OnMouseEnter(int toolid) override;

private:
    void OnEnqueue(wxCommandEvent& event);
    void OnStartTransfer(wxCommandEvent& event);
    void OnStopTransfer(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    // Runs one operation of the last view, then lets it set the tools.
    template <typename Operation>
    void ActOnLastControl(Operation operation);

    PVMainWindowHost& m_host;
    wxIcon m_background;
    PVActionTarget* last_control = nullptr;

    wxDECLARE_EVENT_TABLE();
};
