#pragma once

// The pending addition made of files chosen for upload: "file://" and the
// path, each followed by an empty line. A name holding a line feed or a
// carriage return would split into entries of its own, so it is refused.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

struct PVChosenFiles {
    wxString text;                  // the accepted files; empty when none
    std::vector<wxString> refused;  // activity-log lines of the refused names
};

PVChosenFiles ChosenFilesText(const wxArrayString& paths);

// The text with line ends, tabs and other control characters shown as escapes.
wxString EscapeControlCharacters(const wxString& text);
