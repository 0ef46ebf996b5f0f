#pragma once

// What a drop target hands dragged and dropped data to. The owner alone
// decides what dropped text means. During a drag the text is always empty:
// the data cannot be read before it is dropped.

#include <wx/dnd.h>
#include <wx/string.h>

class PVDropTargetOwner {
public:
    virtual ~PVDropTargetOwner() = default;

    // The dropped data as one text; x and y are client coordinates of the
    // owner's window. The answer is passed on unchanged.
    virtual wxDragResult OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) = 0;
    // While a drag moves over the owner's window.
    virtual wxDragResult OnDragOver(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) = 0;
};
