#pragma once

// What the result handling of the application needs of the windows it
// reports to, beyond what the main window's parts offer to everyone: the
// transfer list's rows, the remote browser's listing and the local browser's
// folder. The real windows implement these next to their own interfaces; the
// application finds them on the main window's parts and leaves a result
// unapplied (with a debug line) where a part does not offer them.

#include <wx/string.h>

#include <memory>

class CPVFileTransfer;
class PVFileBrowserItem;

// The transfer list, by the transfers it shows.
class PVTransferRows {
public:
    virtual ~PVTransferRows() = default;

    // The top-level transfer whose row shows the transfer or holds it at any
    // depth; null when no row does (the transfer was deleted).
    virtual CPVFileTransfer* FindRowTransfer(const CPVFileTransfer* transfer) = 0;
    // A deleted transfer whose workers still run, kept until their last result.
    virtual bool IsOnDeleteList(const CPVFileTransfer* transfer) = 0;
    // A worker of such a transfer reported; the transfer goes with its last one.
    virtual void DeleteMarkedTransfer(CPVFileTransfer* transfer, const void* worker) = 0;
    // The transfer's last part arrived (a download's join starts here).
    virtual void FinishedTransfer(CPVFileTransfer& transfer) = 0;
    // Starts the next queued transfer of the direction, when allowed.
    virtual void StartNextTransfer(bool upload) = 0;
    // Tries to start one transfer; true when no more should be started.
    virtual bool TransferFile(CPVFileTransfer& transfer, bool quiet) = 0;
    // Rewrites the transfer's row; `full` also re-shares the bandwidth.
    virtual void RefreshTransfer(CPVFileTransfer& transfer, bool full) = 0;
    // Rewrites the top-level row holding the transfer.
    virtual void RefreshContainingRow(CPVFileTransfer& transfer) = 0;
    // Removes the top-level row of the transfer (a download given up).
    virtual void DeleteTransfer(CPVFileTransfer& transfer) = 0;
};

// The remote browser's listing of the account's folders.
class PVRemoteListing {
public:
    virtual ~PVRemoteListing() = default;

    // "0" at the account root, else the shown folder's id; dropFirst removes
    // the ":" that marks a folder of another user's share.
    virtual wxString GetCurrentFolderID(bool dropFirst) = 0;
    // One row of a listing; the browser owns the item from here.
    virtual void AddItem(std::unique_ptr<PVFileBrowserItem> item) = 0;
    // Applies the item to the row with its id; an empty name removes the row.
    virtual void UpdateItem(const PVFileBrowserItem& item) = 0;
    // Makes the account root the shown folder and lists it.
    virtual void GoRoot() = 0;
    // Ends a running listing (nothing when none runs).
    virtual void PopulateEnd() = 0;
    // Lists the shown folder again.
    virtual void Populate(bool history) = 0;
    // The name of the row with that id, empty when none.
    virtual wxString FindItemByID(const wxString& id) = 0;
    virtual wxString GetDisplayPath() = 0;
    virtual void SetDisplayPath(const wxString& path) = 0;
    virtual void UpdatePathLabel() = 0;
};

// The local browser's shown folder.
class PVLocalFolderView {
public:
    virtual ~PVLocalFolderView() = default;
    virtual wxString GetCurrentLocalPath() = 0;
    virtual void Populate(bool history) = 0;
};
