/*
 * Launches a download's join and counts it only if the launch succeeded.
 */
#include "PVTransferThreads.h"

#include "PVJoinPartsThread.h"

bool PVTransferThreads::StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer) {
    if (!CPVJoinPartsThread::Launch(request, &transfer, GetJoinEventSink())) {
        return false;
    }
    AddCompletionThreadCount();
    return true;
}
