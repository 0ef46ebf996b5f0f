#pragma once

// The local browser's path forms, without any window. The current folder is
// "/" followed by an absolute path and a final "/" ("//home/u/"); "/" alone is
// "My Computer" (the list of mounted file systems) and "//" the file system's
// root folder. A plain path drops exactly that first separator.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

namespace PVLocalPaths {

inline constexpr char kRoot[] = "/";

// Every run of separators after the first character reduced to one; the
// first one (the current folder's mark) is never merged.
wxString CollapseSeparators(const wxString& path);
// The plain path of a current folder (or an item's path): without its first
// separator; "" at "My Computer".
wxString PlainPath(const wxString& folderOrItem);
// The current folder for an absolute plain path.
wxString FolderFromPlainPath(const wxString& plain);
// The folder entered from the current folder through an entry of that name;
// at "My Computer" the name is a mount point ("/media/usb", "/").
wxString EnterFolder(const wxString& current, const wxString& name);
// One folder up: "//home/u/" -> "//home/", "//" -> "/" ("My Computer"),
// which stays where it is.
wxString ParentFolder(const wxString& current);
// "My Computer" (translated) for the root, else the plain path.
wxString DisplayName(const wxString& path);
// "file://" or "folder://" and the item's plain path.
wxString ItemURL(const wxString& itemPath, bool isFolder);

// The transfer text for local files: "file://", the plain path and two line
// feeds, for each path. A path holding a carriage return or a line feed
// cannot be one line of it: it is left out and added to leftOut.
wxString UploadText(const wxArrayString& plainPaths, wxArrayString* leftOut);
// The name with carriage returns and line feeds written as "\r" and "\n",
// for a log line that names it.
wxString EscapeLineBreaks(const wxString& name);

// The start folder chosen from the stored "LastLocalFolder" value, with the
// lines reported on the way. A stored value that names no existing folder
// (or the root) opens documentsFolder, a plain path.
struct StartFolder {
    wxString folder;
    wxArrayString messages;
};
StartFolder ChooseStartFolder(const wxString& stored, const wxString& documentsFolder,
                              const std::function<bool(const wxString&)>& folderExists);
// The value written to "LastLocalFolder": the current folder as it is (the
// configuration never expands "$NAME", so nothing needs escaping).
wxString FolderToStore(const wxString& current);

}  // namespace PVLocalPaths
