#pragma once

// A one-line text field that opens wide enough for its first value: its
// minimum width is set once, at creation, from that value, so that a dialog
// laid out by sizers shows a long address or link whole. Later values do not
// change it.

#include <wx/textctrl.h>

class CPVSizedTextCtrl : public wxTextCtrl {
public:
    CPVSizedTextCtrl(wxWindow* parent, const wxString& value, bool readonly, wxWindowID id = wxID_ANY);

    // Sets the minimum width to the current value plus two blanks and twice
    // the font's descent, plus the entry's padding and border; the height
    // stays the toolkit's.
    void FitToContent();
};
