#include "PVDirScanTraverser.h"

#include <sys/stat.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "PVMiscFunctions.h"

namespace {

// The progress text changes at most once per this many entries and one.
constexpr int kEntriesPerRefresh = 100;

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
    const size_t skippedBefore = m_skipped.size();
    bool opened = false;
    {
        // The toolkit would report folders it cannot open in an error box.
        wxLogNull quiet;
        wxDir dir(folder);
        opened = dir.IsOpened();
        if (!opened) {
            m_skipped.Add(folder);
        } else {
            dir.Traverse(*this, wxEmptyString, wxDIR_FILES | wxDIR_NO_FOLLOW | (filesOnly ? 0 : wxDIR_DIRS));
        }
    }
    for (size_t i = skippedBefore; i < m_skipped.size(); ++i) {
        wxLogDebug("Directory scan skipped a folder it cannot open: %s", m_skipped[i]);
    }
    return opened;
}

wxDirTraverseResult PVDirScanTraverser::OnFile(const wxString& path) {
    RefreshProgress();
    if (m_cancelled) {
        return wxDIR_STOP;
    }
    const wxCharBuffer native = path.fn_str();
    struct stat info {};
    bool sized = lstat(native.data(), &info) == 0;
    if (sized && S_ISLNK(info.st_mode)) {
        sized = stat(native.data(), &info) == 0;
        // Without following links the toolkit reports a link to a folder as
        // a file: it is a folder that is not entered.
        if (sized && S_ISDIR(info.st_mode)) {
            if (!m_filesOnly) {
                AddFolder(path);
            }
            return wxDIR_CONTINUE;
        }
    }
    ++m_fileCount;
    if (m_keepPaths) {
        m_files.Add(path);
    }
    // A file that cannot be examined (a dangling link, say) adds nothing.
    if (sized && info.st_size > 0) {
        m_totalSize += static_cast<uint64_t>(info.st_size);
    }
    ++m_sinceUpdate;
    return wxDIR_CONTINUE;
}

wxDirTraverseResult PVDirScanTraverser::OnDir(const wxString& path) {
    RefreshProgress();
    if (m_cancelled) {
        return wxDIR_STOP;
    }
    AddFolder(path);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult PVDirScanTraverser::OnOpenError(const wxString& path) {
    m_skipped.Add(path);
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

void PVDirScanTraverser::AddFolder(const wxString& path) {
    ++m_folderCount;
    if (m_keepPaths) {
        m_folders.Add(path);
    }
    ++m_sinceUpdate;
}

void PVDirScanTraverser::RefreshProgress() {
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
