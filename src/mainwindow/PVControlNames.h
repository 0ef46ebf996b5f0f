#pragma once

// Names a control for people and for screen readers: its window name, its
// help text and the accessible name the desktop's screen reader announces.

#include <wx/string.h>

class wxWindow;

void NameControl(wxWindow* window, const wxString& name);

// The accessible name given to the window's widget; empty where the desktop
// has no accessibility layer.
wxString AccessibleNameOf(wxWindow* window);
