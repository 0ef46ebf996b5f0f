#include "PVSizedTextCtrl.h"

CPVSizedTextCtrl::CPVSizedTextCtrl(wxWindow* parent, const wxString& value, bool readonly, wxWindowID id)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, readonly ? wxTE_READONLY : 0,
                 wxDefaultValidator, "text") {
    FitToContent();
}

void CPVSizedTextCtrl::FitToContent() {
    int width = 0;
    int height = 0;
    int descent = 0;
    int leading = 0;
    GetTextExtent(GetValue() + "  ", &width, &height, &descent, &leading);
    // The entry's own padding and border come on top, or the text would sit
    // on (or past) its edge.
    SetMinSize(wxSize(GetSizeFromTextSize(width + 2 * descent).GetWidth(), wxDefaultCoord));
    SetSize(wxSize(GetMinSize().GetWidth(), GetSize().GetHeight()));
    // The parent's sizer places it.
    Move(0, 0);
}
