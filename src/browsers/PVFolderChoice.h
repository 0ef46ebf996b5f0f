#pragma once

// Choosing a folder of the account for the "Move to folder" limit action.

#include <wx/string.h>

class wxWindow;

// Shows the folder choice over `parent`; true with the chosen folder's id and
// name when the user confirmed one.
bool SelectLimitFolder(wxWindow* parent, const wxString& current, wxString& id, wxString& name);
