#pragma once

// Counts the files and folders below a local folder and their total size,
// optionally keeping their paths, with progress and cancel through a
// PVDirScanProgress. Walks never follow symbolic links: a link to a folder is
// counted as a folder and never entered (so a loop ends, and no walk leaves
// the chosen folder), a link to a file counts its target's size, if any.
// Hidden entries are not visited.

#include <wx/arrstr.h>
#include <wx/dir.h>

#include <cstdint>
#include <string>

#include "PVDirScanProgress.h"

class PVDirScanTraverser : public wxDirTraverser {
public:
    // progress may be null: no progress text and no cancelling. The counts
    // before are only added in the progress text.
    PVDirScanTraverser(PVDirScanProgress* progress, long filesBefore, long foldersBefore,
                       uint64_t bytesBefore, bool keepPaths = false);

    // Walks folder: files and folders, or with filesOnly the files directly
    // in it. False when the folder itself cannot be opened. Folders that
    // cannot be opened below it are skipped and named in the debug log; no
    // error is shown.
    bool Scan(const wxString& folder, bool filesOnly);

    // The same counting for a walk of the toolkit's own (wxDir::Traverse with
    // wxDIR_NO_FOLLOW), where a link to a folder arrives as a file.
    wxDirTraverseResult OnFile(const wxString& path) override;
    wxDirTraverseResult OnDir(const wxString& path) override;
    wxDirTraverseResult OnOpenError(const wxString& path) override;

    // Empty unless paths are kept.
    const wxArrayString& GetFiles() const { return m_files; }
    const wxArrayString& GetFolders() const { return m_folders; }
    long GetFileCount() const { return m_fileCount; }
    long GetFolderCount() const { return m_folderCount; }
    uint64_t GetTotalSize() const { return m_totalSize; }
    bool IsCancelled() const { return m_cancelled; }
    // Folders met that could not be opened (and so were not counted into).
    const wxArrayString& GetSkippedFolders() const { return m_skipped; }

    // Forgets the paths, counts and size of earlier walks; the progress
    // counter and a cancel stay.
    void Reset();

private:
    void RefreshProgress();
    // Counts one entry; false once the walk is to stop.
    bool Enter(bool isFolder, bool sized, uint64_t size, const std::string& path);
    // Walks the open folder fd (closed on return) whose path is path.
    bool WalkFolder(int fd, std::string& path);

    PVDirScanProgress* m_progress;
    bool m_cancelled = false;
    bool m_keepPaths;
    bool m_filesOnly = false;
    wxArrayString m_files;
    wxArrayString m_folders;
    wxArrayString m_skipped;
    long m_fileCount = 0;
    long m_folderCount = 0;
    uint64_t m_totalSize = 0;
    int m_sinceUpdate = 0;
    long m_foldersBefore;
    long m_filesBefore;
    uint64_t m_bytesBefore;
};
