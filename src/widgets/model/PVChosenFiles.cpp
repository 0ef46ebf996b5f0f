#include "PVChosenFiles.h"

#include <wx/intl.h>

wxString EscapeControlCharacters(const wxString& text) {
    wxString shown;
    for (const wxUniChar c : text) {
        const auto value = c.GetValue();
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (value < 0x20 || (value >= 0x7F && value <= 0x9F)) {
            shown += wxString::Format("\\x%02X", static_cast<unsigned>(value));
        } else {
            shown += c;
        }
    }
    return shown;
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
