#pragma once

// The application's threads as a transfer sees them: whether a part's worker
// still lives, the joins of finished downloads that shutdown waits for, and
// the speed budget the workers share.

#include <memory>

#include "PVTransferPart.h"

struct PVJoinRequest;
class CPVFileTransfer;
class PVRateCell;
class wxEvtHandler;

class PVTransferThreads {
public:
    virtual ~PVTransferThreads() = default;

    // Whether the worker is still one of the application's live workers.
    virtual bool IsLiveWorker(const PVPartWorker& worker) = 0;

    // Running part joins; shutdown waits for them.
    virtual void AddCompletionThreadCount() = 0;
    // Where finished joins are reported (wxEVT_PV_JOIN_FINISHED).
    virtual wxEvtHandler* GetJoinEventSink() = 0;
    // Counts and starts the join of a finished download on a thread of its
    // own, reporting to GetJoinEventSink(); false when it could not start.
    virtual bool StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer);

    // The speed budget of a whole direction, parent of every transfer's
    // rate cell; null for none.
    virtual std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) {
        static_cast<void>(upload);
        return nullptr;
    }
};
