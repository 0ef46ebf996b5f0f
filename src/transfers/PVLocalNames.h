#pragma once

// Names given by the service (download names, folder listings, the name part
// of links) become local file and folder names only through SafeLocalName,
// and every path built from them is checked with IsInsideFolder before a file
// or folder is created, so that no name can reach outside its destination.

#include <wx/string.h>

// A single path component: "/" and control characters (the bidirectional
// controls among them) become "_", "", "." and ".." become "_", and the name
// is cut to 255 bytes of valid UTF-8, keeping its extension where there is
// room for it.
wxString SafeLocalName(const wxString& name);

// SafeLocalName for the item a download makes at the top of the folder the
// user chose, often the home folder: it never begins with a dot (".profile"
// becomes "_profile"), so that no name from the service makes a hidden file
// there that a login runs, nor a hidden folder that merges into the user's
// own (".config"). Names inside a downloaded folder keep their dots.
wxString SafeTopLevelName(const wxString& name);

// The name with "(n)" before its extension (from its last ".") or at its end
// when it has none, cut so that it stays one valid local name of at most 255
// bytes (an extension too long to keep is cut with the name). For names
// already made safe.
wxString NumberedName(const wxString& name, int n);

// True when path lies inside folder (or is the folder itself) once both are
// resolved: ".." components, and symbolic links on the part of the path that
// exists, are followed. A folder that does not exist contains nothing.
bool IsInsideFolder(const wxString& folder, const wxString& path);

// True when the text is not empty and made only of ASCII letters and digits,
// the form of ids that go into local file names.
bool IsPlainId(const wxString& id);

// The first free name of the form base(n).ext beside path, with n from
// `first` on (NumberedName of the file name, so it stays within 255 bytes);
// a candidate is free when nothing of its name exists, not even a link that
// leads nowhere. `number` gets the n taken. The search gives up with an
// empty name and `error` set at the first candidate that cannot be looked
// at for any reason but its absence (a path too long, a folder that cannot
// be searched), and with EEXIST when kMostFreeNameTries candidates are all
// taken.
constexpr int kMostFreeNameTries = 100;
wxString FreeNameFor(const wxString& path, int first = 1, int* number = nullptr, int* error = nullptr);
