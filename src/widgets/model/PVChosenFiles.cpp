/*
 * Sorts paths, in the order given, into joined text and refusal lines, so one refused name does
 * not hold back the others.
 */
#include "PVChosenFiles.h"

#include <wx/intl.h>

#include "PVExternalLink.h"

wxString EscapeControlCharacters(const wxString& text) {
    return EscapedLinkText(text);
}

PVChosenFiles ChosenFilesText(const wxArrayString& paths) {
    PVChosenFiles chosen;
    for (const wxString& path : paths) {
        if (path.find_first_of("\r\n") != wxString::npos) {
            chosen.refused.push_back(
                wxString::Format(_("The file \"%s\" cannot be uploaded: its name holds a line break."),
                                 EscapeControlCharacters(path)));
            continue;
        }
        chosen.text += "file://" + path + "\n\n";
    }
    return chosen;
}
