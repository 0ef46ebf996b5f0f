#pragma once

// "Add folder warning": stands between the request to transfer a whole folder
// and the transfer. It names the folder, counts its files (and, on request,
// its sub-folders) with their size, and returns whether sub-folders are
// included and the size found. For another account's shared folder it can
// also offer to browse the folder instead, and to remember that choice.

#include <wx/dialog.h>
#include <wx/string.h>

#include <cstdint>

#include "PVDirScanTraverser.h"
#include "libparcelviaapi.h"

class CPVCheckBox;
class PVBrowserHost;
class wxStaticText;

enum {
    // The browse button's modal result.
    ID_FOLDERADD_BROWSE = 5137,
};

class CPVFolderAddDialog : public wxDialog {
public:
    // `folder`: a local path, or for a remote folder its id. An empty `name`
    // is asked of the service (a remote folder) or is the path itself. Its
    // parent is the host's main frame.
    CPVFolderAddDialog(const wxString& folder, bool remote, const wxString& name, bool shared,
                       bool offerChoice, PVBrowserHost& host);
    ~CPVFolderAddDialog() override;

    uint64_t GetTotalSize() const { return m_totalsize; }
    bool GetIncludeSubfolders() const { return m_includesubfolders; }
    bool GetRememberChoice() const { return m_rememberchoice; }
    const wxString& GetFolderName() const { return m_name; }

    bool Validate() override { return true; }
    bool TransferDataFromWindow() override { return true; }

    // Handlers, public so that tests can drive them as the toolkit would.
    void OnCheckBox(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    // The summary of a scan with or without sub-folders (sets the total size).
    wxString ScanFolder(bool includeSubfolders);

private:
    void FetchRemoteName();
    void CreateControls();
    bool SessionAndClient(std::string& session) const;

    PVBrowserHost& m_host;
    wxString m_path;
    wxString m_name;
    PVDirScanTraverser m_scan;
    wxStaticText* m_summary = nullptr;
    CPVCheckBox* m_includebox = nullptr;
    bool m_includesubfolders = false;
    bool m_remote;
    bool m_shared;
    bool m_offerchoice;
    bool m_rememberchoice = false;
    libpvapi::SharedFolderInfo m_folderinfo;
    uint64_t m_totalsize = 0;
    CPVCheckBox* m_rememberbox = nullptr;

    wxDECLARE_EVENT_TABLE();
};
