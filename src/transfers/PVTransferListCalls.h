#pragma once

// What a transfer asks of the list that holds it, and of the local view of
// the folders it writes.

#include <wx/string.h>

class CPVFileTransfer;

class PVTransferListCalls {
public:
    virtual ~PVTransferListCalls() = default;

    // A transfer that finished without workers, a child to start, a row to
    // refresh. TransferFile tries to start a folder's child within the
    // limits on running files; true tells the caller to start no more (the
    // limit is reached, or nothing can start now).
    virtual void FinishedTransfer(CPVFileTransfer& transfer) = 0;
    virtual bool TransferFile(CPVFileTransfer& transfer) = 0;
    virtual void RefreshTransfer(CPVFileTransfer& transfer) = 0;
    // The transfer was given what a restart goes on from (an upload address,
    // a folder upload's remote folder, the name its join is to make): the
    // saved queue takes it now, before anything is done with it. A no-op
    // where nothing is saved.
    virtual void SaveResumePoint(CPVFileTransfer& transfer) { static_cast<void>(transfer); }
    // Whether the join of another listed (or deleted) download, still under
    // way, is to make the file at `path`: the name is taken although no
    // file is there yet.
    virtual bool IsJoinPathChosen(const wxString& path, const CPVFileTransfer& asking) {
        static_cast<void>(path);
        static_cast<void>(asking);
        return false;
    }
    // A finished top-level folder lets the list remove its finished rows.
    virtual void ClearFinishedTransfers() {}
    // The local browser shows a folder that changed (a no-op without one).
    virtual void RefreshLocalFolder(const wxString& folder) { static_cast<void>(folder); }
};
