/*
 * Lets transfers run through their states on a simulated clock. A start hands out a worker that is
 * only an identity, list calls go on to the queue the caller has set, and Progress plays the part
 * of the threads by reporting positions for those identities. The remaining calls do nothing or
 * give fixed answers.
 */
#pragma once

// A transfer host without threads or a service, whose list calls reach a
// transfer queue: parts get identities but no workers, and the clock is a
// number the caller moves. For pictures and benchmarks of the list.

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVTransferHost.h"
#include "PVTransferQueue.h"

class ThreadlessTransferHost : public PVTransferHost {
public:
    CPVAPI* GetAPI() override { return nullptr; }
    std::string GetSession() override { return "session"; }
    PVPartWorker StartDownloadPart(CPVFileTransfer&, const PVDownloadPartRequest&,
                                   std::shared_ptr<PVRateCell>) override {
        return NextWorker();
    }
    PVPartWorker StartUploadPart(CPVFileTransfer&, const PVUploadPartRequest&,
                                 std::shared_ptr<PVRateCell>) override {
        return NextWorker();
    }
    // No thread stands behind an identity, so none is reported as live, even while its part is in
    // the Running state.
    bool IsLiveWorker(const PVPartWorker&) override { return false; }
    void DebugLog(const wxString&) override {}
    void DebugLogUtf8(const std::string&) override {}
    void ShowMessage(const wxString&, bool) override {}
    void PlaySoundEvent(const wxString&, const wxString&) override {}
    // The list's pictures and benchmarks set what they show in the program's configuration.
    const PVSettingReader& Settings() override { return ProgramSettings(); }
    bool IsAutoResumeErroredEnabled() override { return true; }
    int GetResumeErrorMinutes() override { return 5; }
    void SetTransferErrorExitCode() override {}
    void AddQueuedUpload(const wxString&) override {}
    void AddCompletionThreadCount() override {}
    wxEvtHandler* GetJoinEventSink() override { return nullptr; }
    // Accepts the join but runs nothing, so no completion will follow from here.
    bool StartJoin(const PVJoinRequest&, CPVFileTransfer&) override { return true; }
    PVExistingTargetChoice AskExistingTarget(const wxString&, const wxString&) override {
        return PVExistingTargetChoice::Rename;
    }
    void FinishedTransfer(CPVFileTransfer& transfer) override {
        queue->Scheduler().FinishedTransfer(&transfer);
    }
    bool TransferFile(CPVFileTransfer& transfer) override {
        return queue->Scheduler().TransferFile(&transfer, true);
    }
    void RefreshTransfer(CPVFileTransfer& transfer) override {
        queue->Rows().RefreshTransfer(&transfer, false);
    }
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) override {
        return queue->Scheduler().GetDirectionBudget(upload);
    }
    int64_t Now() override { return clock; }

    PVPartWorker NextWorker() {
        // The address of a heap int is the identity. It stays put when the vector grows, and since
        // the int is kept, a later worker cannot get the same address.
        ids.push_back(std::make_unique<int>(0));
        PVPartWorker worker;
        worker.id = ids.back().get();
        return worker;
    }
    // Moves every part of a running transfer to `fraction` of its length
    // after `seconds`.
    void Progress(CPVFileTransfer& transfer, double fraction, int seconds) {
        // The clock is shared by the host's transfers. To report several at the same moment, pass
        // the seconds with one of them and 0 with the others.
        clock += seconds;
        // The second condition makes the loop look at part 0 even when the part count is 0.
        for (int i = 0; i < transfer.GetPartCount() || i == 0; ++i) {
            const PVTransferPart& part = transfer.GetPart(i);
            if (part.state == PVPartState::Running) {
                // A length of 0 stands for the whole file. The position reported is absolute, not
                // an increase: start 500, length 1000 and fraction 0.25 give 750.
                const uint64_t length = part.length != 0 ? part.length : transfer.GetSize();
                transfer.UpdateThreadProgress(part.worker.id,
                                              part.start + static_cast<uint64_t>(fraction * length), clock);
            }
            // Stops before the index reaches kMostParts, whatever count the transfer gives.
            if (i + 1 >= kMostParts) {
                break;
            }
        }
        transfer.MarkDirty();
    }

    // Borrowed, not owned. Set it before a transfer makes a list call, since the four forwarding
    // methods go straight through it.
    PVTransferQueue* queue = nullptr;
    // Read from the system once; afterwards time stands still until Progress or the caller moves
    // it.
    int64_t clock = static_cast<int64_t>(std::time(nullptr));
    std::vector<std::unique_ptr<int>> ids;
};
