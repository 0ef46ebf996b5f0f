/*
 * Shows the columns of a transfer list but adds no rows: a queued item only produces a debug line.
 * Dropped text is first judged by position in OnDragOver, then by the program's state in
 * OnDropText, which wraps it in an item for QueueItem.
 */
#include "PVTransferListStandIn.h"

#include "PVCommandIds.h"
#include "PVMainGUI.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"

PVTransferListStandIn::PVTransferListStandIn(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style, const wxValidator& validator,
                                             const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name) {
    AppendColumn(_("File"), wxLIST_FORMAT_LEFT, 260);
    AppendColumn(_("Size"), wxLIST_FORMAT_RIGHT, 90);
    AppendColumn(_("Progress"), wxLIST_FORMAT_LEFT, 110);
    AppendColumn(_("Speed"), wxLIST_FORMAT_RIGHT, 90);
    AppendColumn(_("Status"), wxLIST_FORMAT_LEFT, 160);
}

void PVTransferListStandIn::QueueItem(const CPVQueueItem& item) {
    // The converted UTF-8 text is a temporary that lasts until the call returns, so its pointer
    // must not be kept.
    wxGetApp().DebugPrintf("ListCtrl: Queueing item with dnd info: \"%s\".\n", item.text.utf8_str().data());
}

void PVTransferListStandIn::Populate() {
    QueuePendingLink();
}

// Without rows nothing can be selected: the tools for selected transfers are off.
void PVTransferListStandIn::UpdateToolbar() {
    if (CPVMainGUI* frame = wxGetApp().GetCPVMainGUI()) {
        // kEnqueue is left out, so the Add tool keeps its state.
        for (const int id :
             {pvcmd::kStartTransfer, pvcmd::kStopTransfer, pvcmd::kDelete, pvcmd::kProperties}) {
            frame->GetCPVToolBar()->SetToolEnabled(id, false);
        }
    }
}

wxDragResult PVTransferListStandIn::OnDragOver(const wxString&, wxCoord x, wxCoord y, wxDragResult) {
    // Position (0, 5) is refused and (1, 1) gives a copy, whatever result was suggested.
    return x < 1 || y < 1 ? wxDragNone : wxDragCopy;
}

wxDragResult PVTransferListStandIn::OnDropText(const wxString& text, wxCoord, wxCoord, wxDragResult def) {
    CPVTrovel& app = wxGetApp();
    CPVMainGUI* frame = app.GetCPVMainGUI();
    // Nothing is taken while the program is ending or while the frame is disabled, as under a
    // modal dialog.
    if (!app.IsRunning() || frame == nullptr || app.IsClosePending() || !frame->IsEnabled()) {
        return wxDragNone;
    }
    if (text.empty()) {
        app.DebugPrintf("Dropped text is empty\n");
        return wxDragNone;
    }
    app.DebugPrintf("Dropped text: %s\n", text.utf8_str().data());
    // Text starting with "InternalDrop" is not queued, yet the drop still returns the suggested
    // result.
    if (!text.StartsWith("InternalDrop")) {
        CPVQueueItem item;
        item.text = text;
        QueueItem(item);
    }
    return def;
}
