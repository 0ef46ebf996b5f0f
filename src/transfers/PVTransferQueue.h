#pragma once

// The transfer queue without its window: the owner of the rows of the
// transfer list (PVTransferRowStore: store, selection, lookups, moves,
// expansion, deletes, counters and the saved queue) and of what runs their
// transfers (PVTransferScheduler: starting, limits and speed sharing), made
// together in the order they need. Callers use the two parts directly. Main
// thread only.
//
// The list window is a thin view over it: it asks the rows for each row's
// texts, and the rows tell it through its host when rows changed.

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

private:
    // The rows first: the scheduler watches them while it lives.
    PVTransferRowStore m_rows;
    PVTransferScheduler m_scheduler;
};
