#include "PVFileTransfer.h"
#include "PVTransferQueue.h"
#include "PVTransferRows.h"

CPVFileTransfer* PVQueueRows::FindRowTransfer(const CPVFileTransfer* transfer) {
    const long row = m_queue.FindItem(transfer, CompareItemByTransfer);
    return row >= 0 ? m_queue.GetTransfer(row) : nullptr;
}

bool PVQueueRows::IsOnDeleteList(const CPVFileTransfer* transfer) {
    return m_queue.IsOnDeleteList(transfer);
}

void PVQueueRows::DeleteMarkedTransfer(CPVFileTransfer* transfer, const void* worker) {
    m_queue.DeleteMarkedTransfer(transfer, worker);
}

void PVQueueRows::FinishedTransfer(CPVFileTransfer& transfer) {
    m_queue.FinishedTransfer(&transfer);
}

void PVQueueRows::StartNextTransfer(bool upload) {
    m_queue.StartNextTransfer(upload);
}

bool PVQueueRows::TransferFile(CPVFileTransfer& transfer, bool quiet) {
    return m_queue.TransferFile(&transfer, quiet);
}

void PVQueueRows::RefreshTransfer(CPVFileTransfer& transfer, bool full) {
    m_queue.RefreshTransfer(&transfer, full);
}

void PVQueueRows::RefreshContainingRow(CPVFileTransfer& transfer) {
    m_queue.RefreshContainingRow(&transfer);
}

void PVQueueRows::RefreshProgress(CPVFileTransfer& transfer) {
    m_queue.RefreshProgress(&transfer);
}

void PVQueueRows::JoinFinished(CPVFileTransfer& transfer) {
    m_queue.JoinFinished(&transfer);
}

void PVQueueRows::UpdateDownloadInfo(CPVFileTransfer& transfer, const wxString& name,
                                     const wxString& urlOrText, int64_t sizeOrCode) {
    m_queue.UpdateDownloadInfo(&transfer, name, urlOrText, sizeOrCode);
}
