#pragma once

// Running the transfers of the list's rows: starting and pausing them within
// each direction's limit on simultaneous files, the automatic start of the
// next transfer, resuming errored ones, what a finished transfer or a
// download's information changes, and sharing each direction's speed budget
// among the files that run. Main thread only.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "PVTransferRowStoreObserver.h"

class CPVFileTransfer;
class PVRateCell;
class PVTransferQueueHost;
class PVTransferRowStore;

class PVTransferScheduler : private PVTransferRowStoreObserver {
public:
    // Runs the transfers of `rows`, which tell it of their changes from now
    // until it is destroyed.
    PVTransferScheduler(PVTransferRowStore& rows, PVTransferQueueHost& host);
    PVTransferScheduler(const PVTransferScheduler&) = delete;
    PVTransferScheduler& operator=(const PVTransferScheduler&) = delete;
    ~PVTransferScheduler() override;

    // --- starting and stopping ---
    bool TransferFile(CPVFileTransfer* transfer, bool quiet);
    void StartItems();
    void StopItems();
    void StartSelectedItems();
    void StopSelectedItems();
    void StartNextTransfer(bool upload);
    void CheckErroredTransfers();
    void FinishedTransfer(CPVFileTransfer* transfer);
    // A download's join reported; its row goes once it is finished.
    void JoinFinished(CPVFileTransfer* transfer);
    void UpdateDownloadInfo(CPVFileTransfer* transfer, const wxString& name, const wxString& urlOrText,
                            int64_t sizeOrCode);

    // --- sharing ---
    void DistributeSpeed(bool upload);
    static int CompareSpeed(const CPVFileTransfer* a, const CPVFileTransfer* b);
    // Speeds in kB/s that differ by less than 1 kB/s compare equal.
    static int CompareSpeedValues(float a, float b) { return static_cast<int>(a - b); }
    // The limits (kB/s, 0 for none) that a budget in KB/s gives files running
    // at `speeds`, slowest first: a file slower than its equal share keeps
    // what it uses and leaves the rest to the faster ones.
    static std::vector<float> ShareBudget(float budget, const std::vector<float>& speeds);
    // The files in the order a share takes them: slowest first, equal speeds
    // in the order given.
    static std::vector<CPVFileTransfer*> OrderBySpeed(const std::vector<CPVFileTransfer*>& files);
    // The budget cell of a direction: the parent of every transfer's rate
    // cell, so that all workers of the direction together keep the budget.
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) const;

    // --- the running files ---
    int GetActiveUploads() const { return static_cast<int>(m_active[1].size()); }
    int GetActiveDownloads() const { return static_cast<int>(m_active[0].size()); }
    // The running files of a direction, slowest first, as of the last share.
    const std::vector<CPVFileTransfer*>& GetActive(bool upload) const { return m_active[upload ? 1 : 0]; }

    PVTransferRowStore& Rows() { return m_rows; }

private:
    // PVTransferRowStoreObserver
    void Reshare(bool upload) override { DistributeSpeed(upload); }
    void RootForgotten(const CPVFileTransfer& root) override;
    void AllForgotten() override;

    static int Dir(bool upload) { return upload ? 1 : 0; }
    // Sets the direction's budget cell from the host's budget; answers the budget in kB/s.
    int UpdateBudgetCell(bool upload);

    PVTransferRowStore& m_rows;
    PVTransferQueueHost& m_host;
    std::array<std::vector<CPVFileTransfer*>, 2> m_active;
    std::array<std::shared_ptr<PVRateCell>, 2> m_budget;
    // A free download slot found only rows still waiting for their
    // information: the first of them to get it is started then, or the slot
    // would stay free until some other transfer ends.
    bool m_slot_waits_for_info = false;
};

// Per-row functions of the scheduler.
long StartTransferByPos(PVTransferScheduler& scheduler, long row);
long StopTransferByPos(PVTransferScheduler& scheduler, long row);
