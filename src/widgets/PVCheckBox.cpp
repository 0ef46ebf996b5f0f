/*
 * The label reaches the base class untouched as the shown text, and SetName then replaces the
 * window name: "Host:" is named "Host".
 */
#include "PVCheckBox.h"

CPVCheckBox::CPVCheckBox(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxCheckBox(parent, id, label, pos, size, style, wxDefaultValidator, label) {
    SetName(StripTrailingColon(label));
}

wxString CPVCheckBox::StripTrailingColon(const wxString& label) {
    return label.EndsWith(":") ? label.Left(label.length() - 1) : label;
}
