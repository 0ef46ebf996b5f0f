#pragma once

// The detached thread that joins a finished download's parts (JoinParts) off
// the main thread and reports with one wxEVT_PV_JOIN_FINISHED event: message
// the file produced, result id the join log, result the outcome code,
// transfer the owner (handed back only, never used here). The creator counts
// it (PVTransferThreads::AddCompletionThreadCount) before running it.

#include <wx/thread.h>

#include "PVJoinParts.h"

class CPVFileTransfer;
class wxEvtHandler;

class CPVJoinPartsThread : public wxThread {
public:
    CPVJoinPartsThread(PVJoinRequest request, CPVFileTransfer* owner, wxEvtHandler* sink);

    // Creates and runs a join thread; false when it could not be started
    // (the caller then reports the failure itself).
    static bool Launch(PVJoinRequest request, CPVFileTransfer* owner, wxEvtHandler* sink);

protected:
    ExitCode Entry() override;

private:
    PVJoinRequest m_request;
    CPVFileTransfer* m_owner;
    wxEvtHandler* m_sink;
};
