/*
 * Lists, renames, deletes and creates entries on the local disk with POSIX calls. The changing
 * operations first require an absolute folder, then a valid entry name, and only then join the
 * two. The joining is plain concatenation, so the folder must already end with "/". Failures come
 * back in the return value, and renaming and creating can add a reason to show to the user.
 */
#include "PVLocalFileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace PVLocalFileOperations {

namespace {

// Gives an empty string when the bytes cannot be converted, which ListFolder() relies on to leave
// the entry out.
wxString FromNative(const char* name) {
    return wxString(name, *wxConvFileName);
}

// A null pointer means that the caller does not want the reason.
void SetError(wxString* error, const wxString& text) {
    if (error) {
        *error = text;
    }
}

wxString SystemError(int code) {
    return wxString(std::strerror(code), wxConvLibc);
}

// Every operation acts inside an absolute folder: an empty or relative one
// would resolve against the program's working folder, which the user never
// chose.
bool RefusedFolder(const wxString& folder, wxString* error) {
    if (IsAbsoluteFolder(folder)) {
        return false;
    }
    SetError(error, _("There is no folder here to act in."));
    return true;
}

}  // namespace

bool IsAbsoluteFolder(const wxString& folder) {
    return folder.StartsWith("/");
}

Listing ListFolder(const wxString& folder) {
    Listing listing;
    if (!IsAbsoluteFolder(folder)) {
        return listing;
    }
    DIR* dir = opendir(folder.fn_str());
    if (!dir) {
        return listing;
    }
    // Set even if the folder turns out to be empty, so a caller can tell that from a folder that
    // could not be opened.
    listing.opened = true;
    // The checks below go through this descriptor, so they stay in the folder that was opened even
    // if its path changes meanwhile. It belongs to `dir`, and closedir() closes it.
    const int fd = dirfd(dir);
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        // Only a refused permission hides an entry. A dangling link fails with ENOENT instead,
        // passes, and is listed with size -1.
        if (faccessat(fd, name, R_OK, 0) != 0 && errno == EACCES) {
            continue;
        }
        Entry entry;
        entry.name = FromNative(name);
        if (entry.name.empty()) {
            continue;  // a name this system's file-name encoding cannot show
        }
        struct stat info {};
        // The flag 0 follows links, so a link to a folder is reported as a folder.
        if (fstatat(fd, name, &info, 0) != 0) {
            entry.size = -1;  // a dangling link, say
        } else if (S_ISDIR(info.st_mode)) {
            entry.isFolder = true;
        } else {
            entry.size = info.st_size > 0 ? static_cast<int64_t>(info.st_size) : 0;
            entry.modified = info.st_mtime > 0 ? info.st_mtime : 0;
        }
        listing.entries.push_back(entry);
    }
    closedir(dir);
    return listing;
}

// Refusing "/" keeps the entry inside its folder: "../x" joined to "/home/u/" would reach
// "/home/x".
bool IsValidName(const wxString& name) {
    return !name.empty() && name != "." && name != ".." && name.Find('/') == wxNOT_FOUND;
}

bool Rename(const wxString& folder, const wxString& oldName, const wxString& newName, wxString* error) {
    if (RefusedFolder(folder, error)) {
        return false;
    }
    if (!IsValidName(newName) || !IsValidName(oldName)) {
        SetError(error, _("The name is not valid."));
        return false;
    }
    const wxCharBuffer from = (folder + oldName).fn_str();
    const wxCharBuffer to = (folder + newName).fn_str();
    // The kernel tests for the new name and renames in one step. With a separate test, an entry
    // created in between could be overwritten.
    if (renameat2(AT_FDCWD, from.data(), AT_FDCWD, to.data(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Saved at once, because the calls below may change errno.
    const int code = errno;
    // Where case is ignored, renaming "Readme" to "readme" meets the file itself and gives EEXIST.
    // Equal device and inode numbers confirm that, and plain rename() then changes the case.
    // lstat() looks at the entries themselves and not at what links point to.
    if (code == EEXIST && oldName.CmpNoCase(newName) == 0) {
        struct stat source {
        }, target{};
        if (lstat(from.data(), &source) == 0 && lstat(to.data(), &target) == 0 &&
            source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
            if (rename(from.data(), to.data()) == 0) {
                return true;
            }
            SetError(error, SystemError(errno));
            return false;
        }
    }
    if (code == EEXIST) {
        SetError(error, _("An entry of that name exists already."));
    } else if (code == EINVAL) {
        // The file system cannot promise not to overwrite.
        SetError(error, _("This file system cannot rename without the risk of replacing another entry."));
    } else {
        SetError(error, SystemError(code));
    }
    return false;
}

DeleteResult DeleteFiles(const wxString& folder, const std::vector<DeleteRequest>& items) {
    DeleteResult result;
    if (RefusedFolder(folder, nullptr)) {
        // With nothing requested, nothing has failed, even in a refused folder.
        result.anyFailed = !items.empty();
        return result;
    }
    for (const auto& item : items) {
        if (item.isFolder) {
            result.folderRefused = true;
            result.anyFailed = true;
            continue;
        }
        // One failure does not stop the rest, and unlink() on a link removes the link and not its
        // target.
        if (!IsValidName(item.name) || unlink((folder + item.name).fn_str()) != 0) {
            result.anyFailed = true;
            continue;
        }
        result.deleted.Add(item.name);
    }
    return result;
}

wxString FolderDeleteMessage() {
    return _("The trovel cannot delete folders on local view. Please use your Operating System's browser.");
}

bool NewFolder(const wxString& folder, const wxString& name, wxString* error) {
    if (RefusedFolder(folder, error)) {
        return false;
    }
    if (!IsValidName(name)) {
        SetError(error, _("The name is not valid."));
        return false;
    }
    // mkdir() fails if the name is already taken, so nothing is replaced.
    if (mkdir((folder + name).fn_str(), 0777) != 0) {
        SetError(error, SystemError(errno));
        return false;
    }
    return true;
}

}  // namespace PVLocalFileOperations
