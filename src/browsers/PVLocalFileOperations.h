#pragma once

// What the local browser does to the disk, without any window: listing a
// folder, renaming in place without ever overwriting, deleting files (never
// folders) and creating folders. Folders are plain paths ending with "/".

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <ctime>
#include <vector>

namespace PVLocalFileOperations {

struct Entry {
    wxString name;
    bool isFolder = false;  // a link to a folder counts as a folder
    int64_t size = 0;       // -1 when the entry's status cannot be read
    time_t modified = 0;
};

struct Listing {
    bool opened = false;
    std::vector<Entry> entries;
};

// A folder the operations below act in: an absolute path. Every one of them
// refuses any other (nothing is ever resolved against the working folder).
bool IsAbsoluteFolder(const wxString& folder);

// Every entry, hidden ones too; entries the user may not read are left out.
Listing ListFolder(const wxString& folder);

// A name for an entry of a folder: not empty, not "." or "..", no "/".
bool IsValidName(const wxString& name);

// Renames folder+oldName to folder+newName; an entry of the new name is never
// replaced, except when it is the same file under a name differing only in
// letter case (a file system that ignores case). False with a reason.
bool Rename(const wxString& folder, const wxString& oldName, const wxString& newName, wxString* error);

struct DeleteRequest {
    wxString name;
    bool isFolder = false;
};
struct DeleteResult {
    bool anyFailed = false;
    bool folderRefused = false;  // the caller shows FolderDeleteMessage()
    wxArrayString deleted;
};
// Removes the files permanently; folders are refused and count as failed.
DeleteResult DeleteFiles(const wxString& folder, const std::vector<DeleteRequest>& items);
wxString FolderDeleteMessage();

// mkdir with 0777 (less the umask); false with a reason.
bool NewFolder(const wxString& folder, const wxString& name, wxString* error);

}  // namespace PVLocalFileOperations
