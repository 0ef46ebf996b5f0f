#pragma once

// A message box drawn by the toolkit itself rather than by the desktop, so
// that it behaves alike everywhere (and can be pictured headless). Answers
// as wxMessageBox does: wxOK, wxCANCEL, wxYES or wxNO.

#include <wx/string.h>

class wxWindow;

int PVMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);
