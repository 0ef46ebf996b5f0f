/*
 * Builds the row store before the scheduler, whose constructor takes it.
 */
#include "PVTransferQueue.h"

PVTransferQueue::PVTransferQueue(PVTransferQueueHost& host) : m_rows(host), m_scheduler(m_rows, host) {}

PVTransferQueue::~PVTransferQueue() = default;
