/*
 * Counts files, folders and bytes by walking a directory tree through open descriptors, one folder
 * level per recursive call. Both this walk and the callbacks of the toolkit's own traversal end in
 * Enter, which updates the counts, keeps paths if asked and reports progress. Counts, paths and
 * skipped folders add up over several scans until Reset, but a cancel stays for the object's
 * lifetime and stops later scans at their first entry.
 */
#include "PVDirScanTraverser.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <string>
#include <vector>

#include "PVMiscFunctions.h"

namespace {

// The progress text changes at most once per this many entries and one.
constexpr int kEntriesPerRefresh = 100;

wxString FromNative(const std::string& path) {
    return wxString(path.c_str(), *wxConvFileName);
}

}  // namespace

PVDirScanTraverser::PVDirScanTraverser(PVDirScanProgress* progress, long filesBefore, long foldersBefore,
                                       uint64_t bytesBefore, bool keepPaths)
    : m_progress(progress),
      m_keepPaths(keepPaths),
      m_foldersBefore(foldersBefore),
      m_filesBefore(filesBefore),
      m_bytesBefore(bytesBefore) {}

bool PVDirScanTraverser::Scan(const wxString& folder, bool filesOnly) {
    m_filesOnly = filesOnly;
    // Skipped folders of earlier scans stay in the list, so only those added from here on are
    // logged below.
    const size_t skippedBefore = m_skipped.size();
    std::string path(folder.fn_str());
    // Children are appended with a "/", so "/data/x//" is cut to "/data/x" first. The length test
    // leaves the root "/" as it is.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // The chosen folder itself may be reached through a link; nothing below it is.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool opened = fd >= 0;
    if (!opened) {
        m_skipped.Add(folder);
    } else {
        WalkFolder(fd, path);
    }
    for (size_t i = skippedBefore; i < m_skipped.size(); ++i) {
        wxLogDebug("Directory scan skipped a folder it cannot open: %s", m_skipped[i]);
    }
    // Tells only whether the folder opened: a cancelled walk also returns true, and IsCancelled
    // tells the two apart.
    return opened;
}

// Takes over fd and uses path as one buffer shared by all levels, cut back to its entry length on
// return. False means the whole walk must stop; an unreadable folder is merely recorded and gives
// true.
bool PVDirScanTraverser::WalkFolder(int fd, std::string& path) {
    // On success the DIR owns fd and closedir closes it, so only the failure branch closes it
    // directly.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        m_skipped.Add(FromNative(path));
        return true;
    }
    bool goOn = true;
    std::vector<std::string> folders;
    const size_t length = path.size();
    while (goOn) {
        const dirent* item = readdir(dir);
        if (!item) {
            break;
        }
        // Hidden entries ("." and ".." among them) are not visited.
        if (item->d_name[0] == '.') {
            continue;
        }
        struct stat info {};
        unsigned char type = item->d_type;
        bool known = false;
        // Some file systems do not report a type with the entry, so it is looked up without
        // following links. If that fails too, the entry goes on as a file without a size.
        if (type == DT_UNKNOWN) {
            known = fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
            type = !known                  ? DT_UNKNOWN
                   : S_ISDIR(info.st_mode) ? DT_DIR
                   : S_ISLNK(info.st_mode) ? DT_LNK
                                           : DT_REG;
        }
        if (type == DT_DIR) {
            if (!m_filesOnly) {
                // Subfolders wait until the listing is finished, so a folder's own files are
                // counted before anything below it. The name is copied because the next readdir
                // may overwrite the entry.
                folders.emplace_back(item->d_name);
            }
            continue;
        }
        // Cuts off the previous entry's name before this one is added.
        path.resize(length);
        path.append("/").append(item->d_name);
        if (type == DT_LNK) {
            // A link counts as what it points to; a link to a folder is a
            // folder that is never entered.
            known = fstatat(fd, item->d_name, &info, 0) == 0;
            if (known && S_ISDIR(info.st_mode)) {
                // With files only, the link is passed over uncounted and the walk goes on.
                goOn = m_filesOnly || Enter(true, false, 0, path);
                continue;
            }
        } else if (!known) {
            known = fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        }
        goOn = Enter(false, known, known && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0, path);
    }
    for (const auto& name : folders) {
        if (!goOn) {
            break;
        }
        path.resize(length);
        path.append("/").append(name);
        // The folder is counted before it is opened, so one that turns out to be unreadable is in
        // both the folder count and the skipped list.
        goOn = Enter(true, false, 0, path);
        if (!goOn) {
            break;
        }
        // Opened relative to fd, which must therefore stay open until the loop ends. O_NOFOLLOW
        // makes the call fail if the name has become a link since it was listed.
        const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            m_skipped.Add(FromNative(path));
            continue;
        }
        goOn = WalkFolder(child, path);
    }
    path.resize(length);
    closedir(dir);
    return goOn;
}

bool PVDirScanTraverser::Enter(bool isFolder, bool sized, uint64_t size, const std::string& path) {
    // Progress comes first, so its text covers the entries before this one, and an entry at which
    // the user cancels is not counted.
    RefreshProgress();
    if (m_cancelled) {
        return false;
    }
    if (isFolder) {
        ++m_folderCount;
        if (m_keepPaths) {
            m_folders.Add(FromNative(path));
        }
    } else {
        ++m_fileCount;
        if (m_keepPaths) {
            m_files.Add(FromNative(path));
        }
        // A file that cannot be examined (a dangling link, say) adds nothing.
        if (sized) {
            m_totalSize += size;
        }
    }
    ++m_sinceUpdate;
    return true;
}

wxDirTraverseResult PVDirScanTraverser::OnFile(const wxString& path) {
    const std::string native(path.fn_str());
    struct stat info {};
    // stat follows links, which is how a link to a folder, delivered here as a file, is recognised
    // and counted as a folder.
    const bool sized = stat(native.c_str(), &info) == 0;
    const bool folder = sized && S_ISDIR(info.st_mode);
    if (folder && m_filesOnly) {
        return wxDIR_CONTINUE;
    }
    return Enter(folder, sized && !folder,
                 sized && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0, native)
               ? wxDIR_CONTINUE
               : wxDIR_STOP;
}

wxDirTraverseResult PVDirScanTraverser::OnDir(const wxString& path) {
    return Enter(true, false, 0, std::string(path.fn_str())) ? wxDIR_CONTINUE : wxDIR_STOP;
}

wxDirTraverseResult PVDirScanTraverser::OnOpenError(const wxString& path) {
    m_skipped.Add(path);
    // Makes the toolkit's walk leave this folder out and carry on with the rest.
    return wxDIR_IGNORE;
}

void PVDirScanTraverser::Reset() {
    m_files.Clear();
    m_folders.Clear();
    m_skipped.Clear();
    m_fileCount = 0;
    m_folderCount = 0;
    m_totalSize = 0;
}

void PVDirScanTraverser::RefreshProgress() {
    // On a new object the 102nd entry triggers the first text, with 101 entries counted, and the
    // 203rd the next. This keeps the dialog from slowing the walk.
    if (!m_progress || m_sinceUpdate <= kEntriesPerRefresh) {
        return;
    }
    const wxString text =
        wxString::Format(
            _("Getting information about the files/folders...\n\tFiles: %li\n\tFolders: %li\n\tTotal "
              "size: "),
            m_fileCount + m_filesBefore, m_folderCount + m_foldersBefore) +
        FormatSize(m_totalSize + m_bytesBefore);
    if (!m_progress->Pulse(text)) {
        m_cancelled = true;
    }
    m_sinceUpdate = 0;
}
