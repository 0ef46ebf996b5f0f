/*
 * Converts between the browser's current-folder form and plain paths, and picks the folder to
 * start in. All of it is string work; the one question about the disk goes through the callback
 * given to ChooseStartFolder(). The conversions rely on the current folder having exactly one
 * leading separator more than the plain path.
 */
#include "PVLocalPaths.h"

#include <wx/intl.h>

namespace PVLocalPaths {

wxString CollapseSeparators(const wxString& path) {
    if (path.empty()) {
        return path;
    }
    wxString out(path[0]);
    for (size_t i = 1; i < path.length(); ++i) {
        // The length test lets the separator after the mark through: "//home//u/" becomes
        // "//home/u/" and not "/home/u/".
        if (path[i] == '/' && out.Last() == '/' && out.length() > 1) {
            continue;
        }
        out += path[i];
    }
    return out;
}

wxString PlainPath(const wxString& folderOrItem) {
    return folderOrItem.StartsWith(kRoot) ? folderOrItem.Mid(1) : folderOrItem;
}

wxString FolderFromPlainPath(const wxString& plain) {
    // The final separator is added only if missing, so the plain root "/" gives "//" and not
    // "///".
    return kRoot + plain + (plain.EndsWith("/") ? "" : "/");
}

wxString EnterFolder(const wxString& current, const wxString& name) {
    return current + name + (name.EndsWith("/") ? "" : "/");
}

wxString ParentFolder(const wxString& current) {
    // Covers "/" and "//", which both lead to "My Computer".
    if (current.length() <= 2) {
        return kRoot;
    }
    // Drop the final separator, then the last name.
    const wxString withoutSlash = current.Left(current.length() - 1);
    // "//home/" is cut to "//home", then to "/", and the added separator gives "//", the file
    // system's root.
    return withoutSlash.BeforeLast('/') + "/";
}

wxString DisplayName(const wxString& path) {
    return path == kRoot ? _("My Computer") : PlainPath(path);
}

wxString ItemURL(const wxString& itemPath, bool isFolder) {
    return (isFolder ? "folder://" : "file://") + DisplayName(itemPath);
}

wxString UploadText(const wxArrayString& plainPaths, wxArrayString* leftOut) {
    wxString text;
    for (const auto& path : plainPaths) {
        if (path.find_first_of("\r\n") != wxString::npos) {
            if (leftOut) {
                leftOut->Add(path);
            }
            continue;
        }
        text += "file://" + path + "\n\n";
    }
    return text;
}

wxString EscapeLineBreaks(const wxString& name) {
    wxString escaped = name;
    escaped.Replace("\r", "\\r");
    escaped.Replace("\n", "\\n");
    return escaped;
}

StartFolder ChooseStartFolder(const wxString& stored, const wxString& documentsFolder,
                              const std::function<bool(const wxString&)>& folderExists) {
    StartFolder start;
    start.messages.Add(_("Read stored local folder: ") + stored);
    // Collapsing comes first, so a stored "//home//u/" is tested as "/home/u/". A stored "/"
    // becomes an empty path, which fails the test below before folderExists is called.
    const wxString plain = PlainPath(CollapseSeparators(stored));
    start.messages.Add(_("Local browser opening on: ") + plain);
    // Only an absolute path names a folder: a relative one would depend on
    // the working folder.
    if (plain.StartsWith("/") && folderExists(plain)) {
        start.folder = FolderFromPlainPath(plain);
        return start;
    }
    start.messages.Add(_("Path \"") + plain + _("\" does not exist - using default folder"));
    start.folder = FolderFromPlainPath(documentsFolder);
    return start;
}

wxString FolderToStore(const wxString& current) {
    return current;
}

}  // namespace PVLocalPaths
