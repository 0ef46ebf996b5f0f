#pragma once

// The check box of the program's dialogs. Screen readers know a control by its
// window name, so the name is the label, without the one colon a label that
// introduces the control beside it ends with. The label shown stays as given.

#include <wx/checkbox.h>

class CPVCheckBox : public wxCheckBox {
public:
    CPVCheckBox(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // The label without one final ":".
    static wxString StripTrailingColon(const wxString& label);
};
