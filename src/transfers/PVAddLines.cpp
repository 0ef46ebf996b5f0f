/*
 * Turns one line of text into a PVAddLine without keeping any state between lines. The text is
 * first brought to a common form, an existing local path gaining its prefix and a web link its
 * standard spelling. The prefix then picks the kind. An upload ends with a browser row or a path,
 * while a download is split into id and name and counts only if the id passes the service's test.
 * A test function left empty counts as a "no".
 */
#include "PVAddLines.h"

#include <wx/regex.h>

#include "PVExternalLink.h"
#include "PVLocalNames.h"

namespace {

// Each character with a meaning in a regular expression gets a backslash, so "a.b" becomes "a\.b"
// and its dot matches a dot alone. Escaped brackets also keep the host from adding groups, which
// would shift the group numbers used below.
wxString EscapedHost(const wxString& host) {
    wxString escaped;
    for (const wxUniChar c : host) {
        if (wxString("\\^$.|?*+()[]{}").Find(c) != wxNOT_FOUND) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// The web links of the table of forms, rewritten to the site's standard form.
wxString NormaliseWebLink(const wxString& line, const wxString& host) {
    if (host.empty()) {
        return wxString();
    }
    // This part holds groups 1 and 2. The file pattern adds the kind word as group 3, so its id is
    // group 4; the folder pattern adds only the id, as group 3.
    const wxString start = "(https?://)?(www\\.)?" + EscapedHost(host) + "/";
    wxRegEx file("^" + start + "(file|pro|pro/dl)/([A-Za-z0-9]{8}|[A-Za-z0-9]{6})$", wxRE_ADVANCED);
    if (file.IsValid() && file.Matches(line)) {
        return "https://www." + host + "/file/" + file.GetMatch(line, 4);
    }
    wxRegEx folder(start + "folder/([A-Za-z0-9]{8}|[A-Za-z0-9]{6})$", wxRE_ADVANCED);
    if (folder.IsValid() && folder.Matches(line)) {
        return "https://www." + host + "/folder/" + folder.GetMatch(line, 3);
    }
    return wxString();
}

bool ParseRow(const wxString& text, long& row) {
    // Digits alone are a row: "12" gives 12, while "-1", "12a" and a number too large for a long
    // give false and are kept as a path.
    if (text.empty() || text.find_first_not_of("0123456789") != wxString::npos) {
        return false;
    }
    return text.ToLong(&row);
}

// For ":x/abc123|9|a.txt" the id part ends at the first bar, the colon sets `shared`, and the text
// after the last slash leaves "abc123"; the name is what follows the last bar, "a.txt".
void SplitDownload(const wxString& rest, PVAddLine& line) {
    const int lastBar = rest.Find('|', true);
    const int firstBar = rest.Find('|');
    wxString id = firstBar == wxNOT_FOUND ? rest : rest.Left(static_cast<size_t>(firstBar));
    const wxString name = lastBar == wxNOT_FOUND ? rest : rest.Mid(static_cast<size_t>(lastBar) + 1);
    if (id.StartsWith(":")) {
        id.Remove(0, 1);
        line.shared = true;
    }
    const int slash = id.Find('/', true);
    if (slash != wxNOT_FOUND) {
        id = id.Mid(static_cast<size_t>(slash) + 1);
    }
    line.id = id;
    // A name from a link becomes one safe component (never a path, nor a
    // hidden item); a link without a name is named once the service says.
    line.name = lastBar == wxNOT_FOUND || name.empty() ? wxString() : SafeTopLevelName(name);
}

}  // namespace

PVAddLine ClassifyAddLine(const wxString& original, const PVAddLineTests& tests) {
    PVAddLine line;
    wxString text = original;
    wxString rest;
    if (!text.StartsWith("file://") && !(tests.isFolderLink && tests.isFolderLink(text, rest))) {
        // The disk is asked before the link forms, so a local file or folder wins over a link
        // spelled the same way.
        if (tests.fileExists && tests.fileExists(text)) {
            text = "file://" + text;
        } else if (tests.folderExists && tests.folderExists(text)) {
            text = "folder://" + text;
        } else {
            const wxString link = NormaliseWebLink(text, tests.siteHost);
            if (!link.empty()) {
                text = link;
            }
        }
    }
    if (text.StartsWith("file://", &rest) || text.StartsWith("folder://", &rest)) {
        line.kind = text.StartsWith("file://") ? PVAddKind::UploadFile : PVAddKind::UploadFolder;
        if (!ParseRow(rest, line.browserRow)) {
            line.browserRow = -1;
            line.path = rest;
        }
        return line;
    }
    if (tests.isFileLink && tests.isFileLink(text, rest)) {
        line.kind = PVAddKind::DownloadFile;
    } else if (tests.isFolderLink && tests.isFolderLink(text, rest)) {
        line.kind = PVAddKind::DownloadFolder;
    } else {
        return line;
    }
    SplitDownload(rest, line);
    if (!IsServiceId(line.id)) {
        // A fresh line is returned so that the kind, name and shared flag already filled in do not
        // survive a bad id.
        return PVAddLine();
    }
    return line;
}
