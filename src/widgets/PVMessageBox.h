#pragma once

// A message box drawn by the toolkit itself rather than by the desktop, so
// that it behaves alike everywhere (and can be pictured headless). Answers
// as wxMessageBox does: wxOK, wxCANCEL, wxYES or wxNO. While it is shown it
// counts as an open dialog of the program (PVModalDialogs), so that the main
// window is not closed under it; the session's end closes it with wxCANCEL.

#include <wx/string.h>

class wxWindow;

int PVMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);
