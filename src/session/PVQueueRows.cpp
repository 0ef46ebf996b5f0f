/*
 * Passes calls about transfers on to the two halves of the queue: lookups, deletions and redraws
 * go to Rows(), while starting, finishing, joining and download information go to Scheduler(). It
 * adds no state or checks of its own beyond the row lookup, and hands references on as pointers.
 */
#include "PVFileTransfer.h"
#include "PVTransferQueue.h"
#include "PVTransferRows.h"

// Looks the pointer up in the list and returns the list's own, non-const entry, or null when no
// row matches. A negative row means not found, so it must not reach GetTransfer.
CPVFileTransfer* PVQueueRows::FindRowTransfer(const CPVFileTransfer* transfer) {
    const long row = m_queue.Rows().FindItem(transfer, CompareItemByTransfer);
    return row >= 0 ? m_queue.Rows().GetTransfer(row) : nullptr;
}

bool PVQueueRows::IsOnDeleteList(const CPVFileTransfer* transfer) {
    return m_queue.Rows().IsOnDeleteList(transfer);
}

void PVQueueRows::DeleteMarkedTransfer(CPVFileTransfer* transfer, const void* worker) {
    m_queue.Rows().DeleteMarkedTransfer(transfer, worker);
}

void PVQueueRows::FinishedTransfer(CPVFileTransfer& transfer) {
    m_queue.Scheduler().FinishedTransfer(&transfer);
}

void PVQueueRows::StartNextTransfer(bool upload) {
    m_queue.Scheduler().StartNextTransfer(upload);
}

bool PVQueueRows::TransferFile(CPVFileTransfer& transfer, bool quiet) {
    return m_queue.Scheduler().TransferFile(&transfer, quiet);
}

void PVQueueRows::RefreshTransfer(CPVFileTransfer& transfer, bool full) {
    m_queue.Rows().RefreshTransfer(&transfer, full);
}

void PVQueueRows::RefreshContainingRow(CPVFileTransfer& transfer) {
    m_queue.Rows().RefreshContainingRow(&transfer);
}

void PVQueueRows::RefreshProgress(CPVFileTransfer& transfer) {
    m_queue.Rows().RefreshProgress(&transfer);
}

void PVQueueRows::JoinFinished(CPVFileTransfer& transfer) {
    m_queue.Scheduler().JoinFinished(&transfer);
}

void PVQueueRows::UpdateDownloadInfo(CPVFileTransfer& transfer, const wxString& name,
                                     const wxString& urlOrText, int64_t sizeOrCode) {
    m_queue.Scheduler().UpdateDownloadInfo(&transfer, name, urlOrText, sizeOrCode);
}
