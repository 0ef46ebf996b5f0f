#pragma once

// The transfer queue without its window: the rows of the transfer list
// (PVTransferRowStore: store, selection, lookups, moves, expansion, deletes,
// counters and the saved queue) and what runs their transfers
// (PVTransferScheduler: starting, limits and speed sharing), owned together
// for callers that want one object. Main thread only.
//
// The list window is a thin view over it: it asks the queue for each row's
// texts, and the queue tells it through its host when rows changed.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "PVTransferQueueHost.h"
#include "PVTransferRowStore.h"
#include "PVTransferScheduler.h"

class PVTransferQueue {
public:
    explicit PVTransferQueue(PVTransferQueueHost& host);
    PVTransferQueue(const PVTransferQueue&) = delete;
    PVTransferQueue& operator=(const PVTransferQueue&) = delete;
    ~PVTransferQueue();

    PVTransferRowStore& Rows() { return m_rows; }
    const PVTransferRowStore& Rows() const { return m_rows; }
    PVTransferScheduler& Scheduler() { return m_scheduler; }
    const PVTransferScheduler& Scheduler() const { return m_scheduler; }

    // --- the rows (see PVTransferRowStore) ---
    long GetRowCount() const { return m_rows.GetRowCount(); }
    CPVFileTransfer* GetTransfer(long row) const { return m_rows.GetTransfer(row); }
    const PVRowTexts& GetTexts(long row) const { return m_rows.GetTexts(row); }
    bool IsSelected(long row) const { return m_rows.IsSelected(row); }
    void Select(long row, bool selected) { m_rows.Select(row, selected); }
    void SelectOnly(long row) { m_rows.SelectOnly(row); }
    long GetSelectedCount() const { return m_rows.GetSelectedCount(); }
    bool TakeSelectionMoved() { return m_rows.TakeSelectionMoved(); }
    long NextSelected(long from) const { return m_rows.NextSelected(from); }
    long InsertRow(std::unique_ptr<CPVFileTransfer> transfer, long row = -1);
    std::unique_ptr<CPVFileTransfer> TakeRow(long row);

    using KeyComparator = PVTransferRowStore::KeyComparator;
    using TransferComparator = PVTransferRowStore::TransferComparator;
    long FindItem(const wxString& key, KeyComparator comparator) const {
        return m_rows.FindItem(key, comparator);
    }
    long FindItem(const CPVFileTransfer* key, TransferComparator comparator) const {
        return m_rows.FindItem(key, comparator);
    }
    bool IsInList(const CPVFileTransfer* transfer) const { return m_rows.IsInList(transfer); }
    bool IsOnDeleteList(const CPVFileTransfer* transfer) { return m_rows.IsOnDeleteList(transfer); }

    void RefreshTransferData(long row, bool reshare) { m_rows.RefreshTransferData(row, reshare); }
    void RefreshTransfer(const CPVFileTransfer* transfer, bool reshare) {
        m_rows.RefreshTransfer(transfer, reshare);
    }
    void RefreshContainingRow(const CPVFileTransfer* transfer) { m_rows.RefreshContainingRow(transfer); }
    void SaveResumePoint(const CPVFileTransfer* transfer) { m_rows.SaveResumePoint(transfer); }
    bool IsJoinPathChosen(const wxString& path, const CPVFileTransfer* asking) const {
        return m_rows.IsJoinPathChosen(path, asking);
    }
    void RefreshSubItemsAfter(long row, const CPVFileTransfer* transfer, bool resumeOnly) {
        m_rows.RefreshSubItemsAfter(row, transfer, resumeOnly);
    }
    void RefreshProgress(const CPVFileTransfer* transfer) { m_rows.RefreshProgress(transfer); }
    void RefreshAll() { m_rows.RefreshAll(); }

    bool MoveItem(long orig, long dest) { return m_rows.MoveItem(orig, dest); }
    void MoveSelectedUp() { m_rows.MoveSelectedUp(); }
    void MoveSelectedDown() { m_rows.MoveSelectedDown(); }
    void MoveSelectedToTop() { m_rows.MoveSelectedToTop(); }
    void MoveSelectedToBottom() { m_rows.MoveSelectedToBottom(); }
    void MoveDroppedRows(const std::vector<long>& rows, long dropRow) {
        m_rows.MoveDroppedRows(rows, dropRow);
    }

    void OnExpand() { m_rows.OnExpand(); }
    long DeleteSubItemsAfter(long row) { return m_rows.DeleteSubItemsAfter(row); }
    void DeleteSelectedItems() { m_rows.DeleteSelectedItems(); }
    void ClearFinishedTransfers() { m_rows.ClearFinishedTransfers(); }
    void ClearQueue() { m_rows.ClearQueue(); }

    void AddToDeleteList(std::unique_ptr<CPVFileTransfer> transfer);
    bool DeleteMarkedTransfer(const CPVFileTransfer* transfer, const void* worker) {
        return m_rows.DeleteMarkedTransfer(transfer, worker);
    }
    size_t GetDeleteListSize() { return m_rows.GetDeleteListSize(); }
    bool ReleasePending(size_t most) { return m_rows.ReleasePending(most); }
    void ReleaseAllPending() { m_rows.ReleaseAllPending(); }

    CPVFileTransfer* AddTransfer(PVTransferHost& transfers, const PVAddRequest& request) {
        return m_rows.AddTransfer(transfers, request);
    }
    CPVFileTransfer* AddTransfer(PVTransferHost& transfers, PVAddRequest request, PVAddPrompts& prompts) {
        return m_rows.AddTransfer(transfers, std::move(request), prompts);
    }
    static void MarkRestoredFinished(CPVFileTransfer& transfer) {
        PVTransferRowStore::MarkRestoredFinished(transfer);
    }
    static std::unique_ptr<CPVFileTransfer> MakeTransfer(PVTransferHost& transfers,
                                                         const PVAddRequest& request);
    bool WriteSavedQueue(wxConfigBase& config) { return m_rows.WriteSavedQueue(config); }
    bool WriteSavedQueueOnceRestored(wxConfigBase& config) {
        return m_rows.WriteSavedQueueOnceRestored(config);
    }
    bool IsSavedQueueRestored() const { return m_rows.IsSavedQueueRestored(); }
    using Adder = PVTransferRowStore::Adder;
    void RestoreSavedQueue(wxConfigBase& config, const Adder& add) { m_rows.RestoreSavedQueue(config, add); }

    int GetTotalUploads() const { return m_rows.GetTotalUploads(); }
    int GetCompletedUploads() const { return m_rows.GetCompletedUploads(); }
    int GetTotalDownloads() const { return m_rows.GetTotalDownloads(); }
    int GetCompletedDownloads() const { return m_rows.GetCompletedDownloads(); }
    PVDirectionCounters Counters(bool upload) const { return m_rows.Counters(upload); }

    void UpdateToolbar() { m_rows.UpdateToolbar(); }
    PVTransferQueueHost& Host() { return m_rows.Host(); }

    // --- the scheduler (see PVTransferScheduler) ---
    bool TransferFile(CPVFileTransfer* transfer, bool quiet) {
        return m_scheduler.TransferFile(transfer, quiet);
    }
    void StartItems() { m_scheduler.StartItems(); }
    void StopItems() { m_scheduler.StopItems(); }
    void StartSelectedItems() { m_scheduler.StartSelectedItems(); }
    void StopSelectedItems() { m_scheduler.StopSelectedItems(); }
    void StartNextTransfer(bool upload) { m_scheduler.StartNextTransfer(upload); }
    void CheckErroredTransfers() { m_scheduler.CheckErroredTransfers(); }
    void FinishedTransfer(CPVFileTransfer* transfer) { m_scheduler.FinishedTransfer(transfer); }
    void JoinFinished(CPVFileTransfer* transfer) { m_scheduler.JoinFinished(transfer); }
    void UpdateDownloadInfo(CPVFileTransfer* transfer, const wxString& name, const wxString& urlOrText,
                            int64_t sizeOrCode) {
        m_scheduler.UpdateDownloadInfo(transfer, name, urlOrText, sizeOrCode);
    }
    void DistributeSpeed(bool upload) { m_scheduler.DistributeSpeed(upload); }
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) const {
        return m_scheduler.GetDirectionBudget(upload);
    }
    int GetActiveUploads() const { return m_scheduler.GetActiveUploads(); }
    int GetActiveDownloads() const { return m_scheduler.GetActiveDownloads(); }
    const std::vector<CPVFileTransfer*>& GetActive(bool upload) const {
        return m_scheduler.GetActive(upload);
    }

private:
    // The rows first: the scheduler watches them while it lives.
    PVTransferRowStore m_rows;
    PVTransferScheduler m_scheduler;
};
