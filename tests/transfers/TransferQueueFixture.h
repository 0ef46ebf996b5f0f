#pragma once

// The queue's row store and scheduler over the recording host, with helpers
// to select rows, read their order and end workers.

#include <gtest/gtest.h>
#include <wx/string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVTransferRowStore.h"
#include "PVTransferScheduler.h"
#include "QueueTestHost.h"

class TransferQueueFixture : public ::testing::Test {
protected:
    // Row order as the ids of the rows' transfers.
    std::vector<wxString> Order() const {
        std::vector<wxString> ids;
        for (long row = 0; row < store.GetRowCount(); ++row) {
            ids.push_back(store.GetTransfer(row)->GetRemoteID());
        }
        return ids;
    }
    std::vector<wxString> Ids(std::initializer_list<const char*> ids) const {
        std::vector<wxString> out;
        for (const char* id : ids) {
            out.emplace_back(id);
        }
        return out;
    }
    void AddSix() {
        for (const char* id : {"aaaaa0", "aaaaa1", "aaaaa2", "aaaaa3", "aaaaa4", "aaaaa5"}) {
            host.AddDownload(id);
        }
    }
    void SelectRows(std::initializer_list<long> rows) {
        for (long row = 0; row < store.GetRowCount(); ++row) {
            store.Select(row, false);
        }
        for (long row : rows) {
            store.Select(row, true);
        }
    }
    std::vector<long> Selected() const {
        std::vector<long> rows;
        for (long row = 0; row < store.GetRowCount(); ++row) {
            if (store.IsSelected(row)) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    // The kept counters and running files equal a walk over every row.
    void ExpectCountsAsWalked(const std::string& where) {
        for (const bool upload : {false, true}) {
            const PVDirectionCounters walked = store.RecountByWalk(upload, nullptr);
            EXPECT_EQ(store.Counters(upload).total, walked.total) << where << " upload " << upload;
            EXPECT_EQ(store.Counters(upload).completed, walked.completed) << where << " upload " << upload;
            EXPECT_EQ(store.Counters(upload).listed, walked.listed) << where << " upload " << upload;
        }
    }
    // Every worker of the transfer reports its end, as before a finish.
    void EndWorkers(CPVFileTransfer* transfer) {
        for (const auto& part : host.parts) {
            if (part.transfer == transfer) {
                host.EndWorker(part.worker);
                transfer->RemoveThread(part.worker.id);
            }
        }
    }
    // A running part worker of the transfer, by index.
    const void* WorkerOf(const CPVFileTransfer* transfer, size_t n) const {
        size_t seen = 0;
        for (const auto& part : host.parts) {
            if (part.transfer == transfer && seen++ == n) {
                return part.worker.id;
            }
        }
        return nullptr;
    }

    QueueTestHost host;
    PVTransferRowStore& store = host.queue.Rows();
    PVTransferScheduler& scheduler = host.queue.Scheduler();
};
