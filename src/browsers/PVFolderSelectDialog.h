#pragma once

// The "Select a folder" dialog: a remote browser of folders only (a new
// folder may be made in it) from which the user picks a folder of the
// account. It starts where it was left the last time.

#include <wx/dialog.h>
#include <wx/string.h>

class PVBrowserHost;
class PVFileBrowserPanel;
class PVFileBrowserRemote;

class CPVFolderSelectDialog : public wxDialog {
public:
    // `folderid` is the result until OK changes it.
    CPVFolderSelectDialog(wxWindow* parent, const wxString& folderid, PVBrowserHost& host);
    ~CPVFolderSelectDialog() override;

    bool Validate() override { return true; }
    bool TransferDataFromWindow() override;

    const wxString& GetFolderID() const { return m_folderid; }
    const wxString& GetFolderName() const { return m_foldername; }
    // The browser shown now (the panel makes it anew when its view changes).
    PVFileBrowserRemote* GetBrowser() const;

private:
    PVBrowserHost& m_host;
    PVFileBrowserPanel* m_panel = nullptr;
    wxString m_folderid;
    wxString m_foldername;
};
