#pragma once

// The program's drop target: whatever is dropped (text, a file manager's
// files, a web browser's link) becomes one text for the target's owner.

#include <wx/dataobj.h>
#include <wx/dnd.h>

class PVDropTargetOwner;
class PVLogs;

// Receives a file manager's or web browser's URI list, or plain text. The URI
// list comes first: a file manager offers both, and its files must not
// arrive as encoded addresses.
class PVDnDDataObject : public wxDataObjectComposite {
public:
    // `logs` learns what a drop refuses or cannot read.
    PVDnDDataObject(bool text, bool files, PVLogs& logs);

    // The last drop as one text: local files one path per line (each followed
    // by a line feed), other addresses or text as they came; empty for any
    // other format (with a debug line).
    wxString OnDropData();

private:
    PVLogs& m_logs;
    wxCustomDataObject* m_uris = nullptr;
    wxTextDataObject* m_text = nullptr;
};

class PVDnDDropTarget : public wxDropTarget {
public:
    PVDnDDropTarget(PVDropTargetOwner* owner, bool text, bool files, PVLogs& logs);

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override { return OnDragOver(x, y, def); }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // Hands the data already in the data object to the owner (after the
    // toolkit has copied a drop into it).
    wxDragResult DeliverDrop(wxCoord x, wxCoord y, wxDragResult def);
    PVDnDDataObject* GetDnDData() const { return m_data; }

private:
    PVDropTargetOwner* m_owner;
    PVDnDDataObject* m_data;
};
