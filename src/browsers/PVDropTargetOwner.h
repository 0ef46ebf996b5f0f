#pragma once

// What a drop target hands dragged and dropped text to; the owner alone
// decides what the text means. x and y are client coordinates of its window.

#include <wx/dnd.h>
#include <wx/string.h>

class PVDropTargetOwner {
public:
    virtual ~PVDropTargetOwner() = default;
    virtual wxDragResult OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) = 0;
    virtual wxDragResult OnDragOver(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) = 0;
};
