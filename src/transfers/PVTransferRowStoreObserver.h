#pragma once

// What the rows tell whoever runs their transfers, without knowing it: a
// direction's running files may have changed, and rows left the list.
// Main thread only.

class CPVFileTransfer;

class PVTransferRowStoreObserver {
public:
    virtual ~PVTransferRowStoreObserver() = default;

    // The running files of the direction may have changed: share its budget
    // again.
    virtual void Reshare(bool upload) = 0;
    // A top-level row left the list: no file of its tree runs as the list's.
    virtual void RootForgotten(const CPVFileTransfer& root) = 0;
    // Every row left the list at once.
    virtual void AllForgotten() = 0;
};
