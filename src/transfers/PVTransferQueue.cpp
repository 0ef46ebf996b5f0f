#include "PVTransferQueue.h"

#include <utility>

#include "PVFileTransfer.h"

PVTransferQueue::PVTransferQueue(PVTransferQueueHost& host) : m_rows(host), m_scheduler(m_rows, host) {}

PVTransferQueue::~PVTransferQueue() = default;

long PVTransferQueue::InsertRow(std::unique_ptr<CPVFileTransfer> transfer, long row) {
    return m_rows.InsertRow(std::move(transfer), row);
}

std::unique_ptr<CPVFileTransfer> PVTransferQueue::TakeRow(long row) {
    return m_rows.TakeRow(row);
}

void PVTransferQueue::AddToDeleteList(std::unique_ptr<CPVFileTransfer> transfer) {
    m_rows.AddToDeleteList(std::move(transfer));
}

std::unique_ptr<CPVFileTransfer> PVTransferQueue::MakeTransfer(PVTransferHost& transfers,
                                                               const PVAddRequest& request) {
    return PVTransferRowStore::MakeTransfer(transfers, request);
}
