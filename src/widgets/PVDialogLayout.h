#pragma once

// Layout shared by the program's own message-style dialogs.

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/window.h>

// The grid that holds a dialog's message and what goes beneath it: one column that
// takes the width, the message text (window name "staticText") as its first row, and
// the row below it, when there is one, taking the height (a growable row that does not
// exist makes the toolkit assert at every layout).
inline wxFlexGridSizer* NewMessageGrid(wxWindow* dialog, const wxString& message, bool rowBeneath) {
    auto* grid = new wxFlexGridSizer(1, 0, 0);
    grid->AddGrowableCol(0);
    if (rowBeneath) {
        grid->AddGrowableRow(1);
    }
    grid->Add(new wxStaticText(dialog, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
              0, wxALL, 5);
    return grid;
}
