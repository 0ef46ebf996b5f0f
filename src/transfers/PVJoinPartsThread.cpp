/*
 * Runs JoinParts on a detached thread of its own and posts the outcome to the sink as a single
 * event, so that a long copy does not hold up the caller.
 */
#include "PVJoinPartsThread.h"

#include <memory>
#include <utility>

#include "PVAPIEvent.h"

CPVJoinPartsThread::CPVJoinPartsThread(PVJoinRequest request, CPVFileTransfer* owner, wxEvtHandler* sink)
    : wxThread(wxTHREAD_DETACHED), m_request(std::move(request)), m_owner(owner), m_sink(sink) {}

bool CPVJoinPartsThread::Launch(PVJoinRequest request, CPVFileTransfer* owner, wxEvtHandler* sink) {
    // Owned here until Run succeeds, so a failed Create frees the object on return.
    auto thread = std::make_unique<CPVJoinPartsThread>(std::move(request), owner, sink);
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        return false;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        // Never ran: asking it to end deletes the object.
        thread.release()->Delete();
        return false;
    }
    // From here the thread deletes itself.
    static_cast<void>(thread.release());
    return true;
}

wxThread::ExitCode CPVJoinPartsThread::Entry() {
    const PVJoinResult result = JoinParts(m_request);
    CPVAPIEvent event(wxEVT_PV_JOIN_FINISHED, -1);
    event.SetMessage(result.path);
    event.SetResultID(result.log);
    event.SetResult(static_cast<int>(result.outcome));
    event.SetResultTransfer(m_owner);
    if (m_sink != nullptr) {
        // QueueEvent takes ownership of the clone; the sink handles it later.
        m_sink->QueueEvent(event.Clone());
    }
    return 0;
}
