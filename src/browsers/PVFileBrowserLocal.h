#pragma once

// The browser of the local disk: "My Computer" (the mounted file systems) at
// its root, the entries of one folder below it. It renames files and folders
// in place without ever replacing another entry, deletes files (never
// folders), creates folders, offers the file dialog for uploads and lists its
// folder again when something in it is created, deleted or renamed.

#include <wx/fswatcher.h>
#include <wx/timer.h>

#include <memory>

#include "Mounts.h"
#include "PVFileBrowser.h"
#include "PVStandardPaths.h"

class PVBrowserPane;

enum { ID_BROWSER_RELISTTIMER = 14712 };

class PVFileBrowserLocal : public PVFileBrowser {
public:
    PVFileBrowserLocal(wxWindow* parent, const wxString& keyprefix, uint32_t allowed, bool report,
                       CPVDynamicExtensionOSDataCache* cache, PVBrowserHost& host,
                       const pvplatform::MountRoots& mounts = pvplatform::MountRoots());
    ~PVFileBrowserLocal() override;

    // The current folder as a plain path ("/home/u/"); empty at "My Computer".
    wxString GetCurrentLocalPath() const;
    // The plain path of the row's item; empty for a row without one.
    wxString GetItemLocalPath(long row) const;
    static wxString CollapseSeparators(const wxString& path);

    void OnFileSystemChange(wxFileSystemWatcherEvent& event);
    // Lists again once a burst of changes has settled, unless the user is
    // editing a label or answering a dialog of this browser (then later).
    void OnRelistTimer(wxTimerEvent& event);
    wxTimer& GetRelistTimer() { return m_relisttimer; }
    // The folder being watched ("" for none).
    const wxString& GetWatchedFolder() const { return m_watched; }
    // The watcher, once the event loop it needs runs.
    wxFileSystemWatcher* GetWatcher() const { return m_watcher.get(); }

    // PVActionTarget
    void UpdateToolbar() override;

    // The browser kind's operations.
    void Populate(bool addHistory) override;
    wxString GetDefaultTransferSource() override;
    wxString GetBrowserType() override { return "Local"; }
    void GoDesktop() override;
    void GoDocuments() override;
    void GoHome() override;
    void BrowseForFolder() override;
    wxString GetPathDisplayName(const wxString& path) override;
    bool IsSharedRemote() override { return false; }
    PVFileBrowserItem* AddItemCopy(const PVFileBrowserItem& item) override;
    bool HandleTransferKey(wxKeyEvent& event) override;
    wxString GetDotsLabel() override { return ".."; }
    bool Vetoed(uint32_t maskedBit) override;
    bool DoRename(PVFileBrowserItem* item, const wxString& name) override;
    bool DoDelete(const std::vector<PVFileBrowserItem*>& items) override;
    bool DoNewFolder(const wxString& name) override;
    bool DoInternalMove(PVFileBrowserItem*, const wxString&, const wxString&) override { return true; }
    void DoSendMail(int, const wxString&, int, const wxString&) override {}
    bool AskForEnablingShared(PVFileBrowserItem*, const wxString&) override { return false; }
    wxString GetPathSeparator() override { return "/"; }
    wxString GetItemURL(const PVFileBrowserItem& item) override;
    wxString GetTransferMenuLabel(bool folder) override;
    bool CanAcceptDrop(const wxString& text) override;
    void FillItemColumns(long row, const PVFileBrowserItem& item) override;
    int GetColumnSortOrder(int column, int code) override;
    wxString GetStorageName() override;
    std::unique_ptr<PVFileBrowserItem> CreateItemCopyAt(long row) override;

    // Goes to a plain folder path and lists it with a history entry, when it
    // names an existing folder.
    bool GoToFolder(const wxString& plain);

private:
    void ListRoot(int population);
    void ListFolder(int population);
    void Watch(const wxString& plain);
    void StopWatching();
    void CreateWatcherWhenTheLoopRuns();

    PVStandardPaths m_paths;
    std::unique_ptr<wxFileSystemWatcher> m_watcher;
    wxTimer m_relisttimer;
    pvplatform::MountRoots m_mounts;
    wxString m_watched;
    bool m_watcherasked = false;
};

// The main window's local pane: a panel around this browser, listing its
// start folder.
PVBrowserPane* CreateLocalBrowserPane(wxWindow* parent, const wxString& keyprefix, long actions,
                                      PVBrowserHost& host);
// The local browser shown in a pane, or null (another pane, or none).
PVFileBrowserLocal* LocalBrowserOf(PVBrowserPane* pane);
