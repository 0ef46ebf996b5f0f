#pragma once

// The browser of the account's folders on the service, and of folders other
// accounts share. Listings are asked for on worker threads; the application
// hands their items in on the main thread (AddItem, PopulateEnd). Operations
// that change remote items send one request each and change the rows only
// when the reply comes (UpdateItem). While nobody is logged in it sends
// nothing.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "PVFileBrowser.h"

class PVFileBrowserPanel;

class PVFileBrowserRemote : public PVFileBrowser {
public:
    // `cache` defaults to the host's. The browser registers itself with the
    // host while it lives.
    PVFileBrowserRemote(wxWindow* parent, const wxString& keyprefix, uint32_t allowed, bool report,
                        CPVDynamicExtensionOSDataCache* cache, PVBrowserHost& host);
    ~PVFileBrowserRemote() override;

    // The main window's remote browser, or null.
    static PVFileBrowserRemote* GetMain(PVBrowserHost& host);

    // --- folders ---
    wxString GetCurrentFolderID(bool strip) const;
    bool IsAtShareRoot() const;
    void GoRoot();
    void SetCurrentPathAndPopulate(const wxString& path);
    // Opens another account's share by its folder id (6 or 8 letters and digits).
    void EnterSharedFolder(const wxString& id);
    wxString GetSelectedFolderID() const;
    wxString GetSelectedFolderName() const;
    // The current folder's name: the whole name it was entered by, when known.
    wxString CurrentFolderName() const;
    // The name of the listed item with that id, or empty.
    wxString FindItemByID(const wxString& id) const;

    // --- listings, as the application hands them in ---
    using PVFileBrowser::AddItem;
    using PVFileBrowser::PopulateEnd;
    // Whether a listing of `folderId` taken for population `population`
    // belongs to the listing this browser waits for.
    bool IsCurrentListing(const wxString& folderId, bool shared, int population) const;
    // The rows of these ids (a refused deletion, say) are no longer pending.
    void ClearPending(const std::vector<wxString>& ids);

    // --- the kind's operations ---
    void Populate(bool addHistory) override;
    wxString GetDefaultTransferSource() override;
    wxString GetBrowserType() override { return "Remote"; }
    void GoDesktop() override {}
    void GoDocuments() override {}
    void GoHome() override { GoRoot(); }
    void BrowseForFolder() override {}
    wxString GetPathDisplayName(const wxString& path) override;
    bool IsSharedRemote() override;
    PVFileBrowserItem* AddItemCopy(const PVFileBrowserItem& item) override;
    bool HandleTransferKey(wxKeyEvent& event) override;
    wxString GetDotsLabel() override;
    bool Vetoed(uint32_t maskedBit) override;
    bool DoRename(PVFileBrowserItem* item, const wxString& name) override;
    bool DoDelete(const std::vector<PVFileBrowserItem*>& items) override;
    bool DoNewFolder(const wxString& name) override;
    bool DoInternalMove(PVFileBrowserItem* target, const wxString& fileids,
                        const wxString& folderids) override;
    void DoSendMail(int filecount, const wxString& fileids, int foldercount,
                    const wxString& folderids) override;
    bool AskForEnablingShared(PVFileBrowserItem* item, const wxString& purpose) override;
    wxString GetPathSeparator() override { return "/"; }
    wxString GetItemURL(const PVFileBrowserItem& item) override;
    wxString GetTransferMenuLabel(bool folder) override;
    bool CanAcceptDrop(const wxString& text) override;
    // The row's colour now; its detail texts for this moment, formed when the
    // row is first drawn (DeferredColumnTexts).
    void FillItemColumns(long row, const PVFileBrowserItem& item) override;
    std::vector<wxString> DeferredColumnTexts(const PVFileBrowserItem& item, int64_t moment) override;
    int GetColumnSortOrder(int column, int code) override;
    wxString GetStorageName() override { return "parcelvia account"; }
    std::unique_ptr<PVFileBrowserItem> CreateItemCopyAt(long row) override;
    void UpdateToolbar() override;

    // The destination of dropped service items: a folder id, or empty when
    // they would stay where they are.
    wxString MoveDestination(const PVFileBrowserItem* target, const wxString& fileids,
                             const wxString& folderids) const;

protected:
    // The clock of the rows' texts (seconds since 1970); tests set their own.
    virtual int64_t Now() const;

private:
    // Logged in, with a client object: requests may be sent.
    bool CanSend() const;
    // The debug line and refusal of an operation asked for inside a share.
    bool RefusedInShare(const char* message);
};

// A browser panel around a remote browser (the main window's with an empty
// prefix and the remote actions).
PVFileBrowserPanel* CreateRemoteBrowserPanel(wxWindow* parent, const wxString& keyprefix, uint32_t allowed,
                                             PVBrowserHost& host);
