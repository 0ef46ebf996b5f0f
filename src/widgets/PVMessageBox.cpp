/*
 * Runs a generic dialog until it closes and translates the id it ends with into a style flag; an
 * id not listed counts as wxCANCEL.
 */
#include "PVMessageBox.h"

#include <wx/msgdlg.h>
// The generic dialog needs the declarations above first.
#include <wx/generic/msgdlgg.h>

int PVMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    wxGenericMessageDialog dialog(parent, text, caption, style);
    switch (dialog.ShowModal()) {
        case wxID_OK:
            return wxOK;
        case wxID_YES:
            return wxYES;
        case wxID_NO:
            return wxNO;
        default:
            return wxCANCEL;
    }
}
