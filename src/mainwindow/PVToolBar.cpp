/*
 * Builds the main window's tools, keeps their enabled state in step with the screen, and carries
 * out the transfer commands on the view stored in last_control. Such a command goes from the event
 * table through ActOnLastControl to one PVActionTarget method, after which the view updates the
 * tools itself. State changes made here go through SetToolEnabled, which tolerates ids the bar
 * does not have.
 */
#include "PVToolBar.h"

#include <wx/config.h>

#include "PVActionTarget.h"
#include "PVCommandIds.h"
#include "PVIcons.h"
#include "PVMainWindowHost.h"

CPVToolBar::CPVToolBar(wxWindow* parent, PVMainWindowHost& host)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_NODIVIDER, "toolbar"),
      m_host(host) {
    // The band is kept for a painted background; the bar shows the toolkit's own.
    m_background.CopyFromBitmap(GetBitmap(pvicons::ToolBarBand()));
    const wxBitmap connect = GetBitmap(pvicons::Connect());
    // The Connect picture sets the bitmap size for the bar, before any tool is added.
    SetToolBitmapSize(connect.GetSize());
    AddTool(pvcmd::kNewConnection, "Connect", connect, "Connect", wxITEM_NORMAL);
    SetToolLongHelp(pvcmd::kNewConnection, "Start a new connection.");
    AddTool(pvcmd::kDisconnect, "Disconnect", GetBitmap(pvicons::Disconnect()), wxEmptyString);
    AddSeparator();
    AddTool(pvcmd::kStartTransfer, "Start", GetBitmap(pvicons::Start()), wxEmptyString);
    AddTool(pvcmd::kStopTransfer, "Stop", GetBitmap(pvicons::Stop()), wxEmptyString);
    AddSeparator();
    AddTool(pvcmd::kEnqueue, "Add", GetBitmap(pvicons::Add()), wxEmptyString);
    AddTool(pvcmd::kDelete, "Delete", GetBitmap(pvicons::Delete()), wxEmptyString);
    AddSeparator();
    AddTool(pvcmd::kPreferencesTool, "Preferences", GetBitmap(pvicons::Preferences()), wxEmptyString);
    AddSeparator();
    AddTool(pvcmd::kSpeedDial, "Speed Control", GetBitmap(pvicons::SpeedControl()), wxEmptyString);
    AddSeparator();
    AddTool(pvcmd::kFeedback, "Feedback", GetBitmap(pvicons::Feedback()), wxEmptyString);
    AddSeparator();
    AddTool(pvcmd::kUpgrade, "Upgrade", GetBitmap(pvicons::Upgrade()), wxEmptyString);
    // Any stored text other than exactly "Yes" leaves the tool out; AddBugreportTool can still add
    // it later.
    if (m_host.Services().settings.Text("ShowCrashButton", "No") == "Yes") {
        AddSeparator();
        AddTool(pvcmd::kForceCrash, "Bugreport", GetBitmap(pvicons::Bugreport()), wxEmptyString);
    }
    DisableItemTools();
}

void CPVToolBar::DisableItemTools() {
    // The constructor adds no tool for kProperties; SetToolEnabled simply passes over it.
    for (const int id :
         {pvcmd::kEnqueue, pvcmd::kStartTransfer, pvcmd::kStopTransfer, pvcmd::kDelete, pvcmd::kProperties}) {
        SetToolEnabled(id, false);
    }
}

void CPVToolBar::SetToolEnabled(int id, bool enable) {
    if (FindById(id) == nullptr) {
        return;
    }
    // The toolkit passes a change on only when its own record changes; a tool
    // set before the bar was shown may differ on screen, so it is set anew.
    if (GetToolEnabled(id) == enable) {
        // For a tool recorded as disabled that is to be disabled, this enables it first, so the
        // call below is a real change and reaches the screen.
        EnableTool(id, !enable);
    }
    EnableTool(id, enable);
}

void CPVToolBar::RefreshToolStates() {
    for (size_t i = 0; i < GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = GetToolByPos(static_cast<int>(i));
        if (tool != nullptr && !tool->IsSeparator()) {
            // Passing the recorded state back makes SetToolEnabled switch the tool over and back,
            // so the record ends as it was while the screen is set anew.
            SetToolEnabled(tool->GetId(), tool->IsEnabled());
        }
    }
}

void CPVToolBar::AddBugreportTool() {
    // The constructor may have added the tool already; a second call also ends here.
    if (FindById(pvcmd::kForceCrash) != nullptr) {
        return;
    }
    AddTool(pvcmd::kForceCrash, "Bugreport", GetBitmap(pvicons::Bugreport()), wxEmptyString);
    // A tool added after the bar was built appears only once the bar is laid out again.
    Realize();
}

// The base version is deliberately not called: it would put a tool's long help, such as "Start a
// new connection.", in the status line.
void CPVToolBar::OnMouseEnter(int) {}

template <typename Operation>
void CPVToolBar::ActOnLastControl(Operation operation) {
    // Without a main window the command is dropped quietly, before the assertion. The bar does not
    // own last_control, so a view must be replaced through SetLastControl before it is destroyed.
    if (m_host.GetMainWindow() == nullptr) {
        return;
    }
    wxASSERT_MSG(last_control, "last_control");
    // Still needed after the assertion, which does not stop the call where assertions are switched
    // off.
    if (last_control == nullptr) {
        return;
    }
    (last_control->*operation)();
    // The operation may have changed what can be started, stopped or deleted, so the tools are set
    // after it.
    last_control->UpdateToolbar();
}

void CPVToolBar::OnEnqueue(wxCommandEvent&) {
    ActOnLastControl(&PVActionTarget::Enqueue);
}

void CPVToolBar::OnStartTransfer(wxCommandEvent&) {
    ActOnLastControl(&PVActionTarget::StartItems);
}

void CPVToolBar::OnStopTransfer(wxCommandEvent&) {
    ActOnLastControl(&PVActionTarget::StopItems);
}

void CPVToolBar::OnDelete(wxCommandEvent&) {
    ActOnLastControl(&PVActionTarget::DeleteSelectedItems);
}

void CPVToolBar::OnProperties(wxCommandEvent&) {
    ActOnLastControl(&PVActionTarget::ShowProperties);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVToolBar, wxToolBar)
    EVT_TOOL(pvcmd::kEnqueue, CPVToolBar::OnEnqueue)
    EVT_TOOL(pvcmd::kStartTransfer, CPVToolBar::OnStartTransfer)
    EVT_TOOL(pvcmd::kStopTransfer, CPVToolBar::OnStopTransfer)
    EVT_TOOL(pvcmd::kDelete, CPVToolBar::OnDelete)
    EVT_TOOL(pvcmd::kProperties, CPVToolBar::OnProperties)
wxEND_EVENT_TABLE()
    // clang-format on
