#pragma once

// The transfer list as the result handling sees it, by the transfers it
// shows: the real list's window-free queue, or a test's list. Where the
// program has no list, a result is left unapplied with a debug line.

#include <wx/string.h>

#include <cstdint>

class CPVFileTransfer;
class PVTransferQueue;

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
    // The transfer's progress arrived: rewrites the top-level row holding it
    // (re-sharing the bandwidth once) and the shown rows below that hold it.
    virtual void RefreshProgress(CPVFileTransfer& transfer) = 0;
    // The download's join reported: its row may go now (auto-clear).
    virtual void JoinFinished(CPVFileTransfer& transfer) = 0;
    // A download information reply (a name, the link and the size) or, with
    // an empty name, its outcome: 0 errors the transfer with the text, 1
    // gives a protected file up, 2 asks again with the password in the text.
    virtual void UpdateDownloadInfo(CPVFileTransfer& transfer, const wxString& name,
                                    const wxString& urlOrText, int64_t sizeOrCode) = 0;
};

// The rows of the real list, over its window-free queue.
class PVQueueRows : public PVTransferRows {
public:
    explicit PVQueueRows(PVTransferQueue& queue) : m_queue(queue) {}
    PVTransferQueue& Queue() const { return m_queue; }

    CPVFileTransfer* FindRowTransfer(const CPVFileTransfer* transfer) override;
    bool IsOnDeleteList(const CPVFileTransfer* transfer) override;
    void DeleteMarkedTransfer(CPVFileTransfer* transfer, const void* worker) override;
    void FinishedTransfer(CPVFileTransfer& transfer) override;
    void StartNextTransfer(bool upload) override;
    bool TransferFile(CPVFileTransfer& transfer, bool quiet) override;
    void RefreshTransfer(CPVFileTransfer& transfer, bool full) override;
    void RefreshContainingRow(CPVFileTransfer& transfer) override;
    void RefreshProgress(CPVFileTransfer& transfer) override;
    void JoinFinished(CPVFileTransfer& transfer) override;
    void UpdateDownloadInfo(CPVFileTransfer& transfer, const wxString& name, const wxString& urlOrText,
                            int64_t sizeOrCode) override;

private:
    PVTransferQueue& m_queue;
};
