#pragma once

// The check box of the program's dialogs: a label that ends in ":" loses the colon.

#include <wx/checkbox.h>

class CPVCheckBox : public wxCheckBox {
public:
    CPVCheckBox(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    static wxString StripTrailingColon(const wxString& label);
};
