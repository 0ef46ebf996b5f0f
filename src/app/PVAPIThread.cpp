/*
 * Carries one service call through a detached thread, from start to answered result. Launch
 * registers the worker with the host before running it; Entry then makes the call, posts a result
 * event and blocks until the main thread answers through the shared control block. That answer
 * decides who owns the functionoid afterwards. While a transfer runs, the progress callback
 * re-enters the same worker object on its own thread to check for a stop, report and pace.
 */
#include "PVAPIThread.h"

#include <cxxabi.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "PVMiscFunctions.h"

namespace {

// Thrown by value as a wxString, which a handler for std::exception does not catch.
const wxString kThreadingError = "An unknown threading error has occured";

wxThreadError CreateSystemThread(wxThread& thread) {
    return thread.Create();
}
wxThreadError RunSystemThread(wxThread& thread) {
    return thread.Run();
}

}  // namespace

// A detached wxThread deletes itself, so the object must live on the heap. The rate cell is read
// from the member m_funct, not from the parameter, which is already empty by then; this relies on
// m_funct being declared before m_rate.
CPVAPIThread::CPVAPIThread(PVWorkerHost& host, const libpvapi::ServiceAPI& client,
                           std::unique_ptr<CAPIFunctionoid> funct, bool isdownload, CPVFileTransfer* target,
                           wxWindow* owner)
    : wxThread(wxTHREAD_DETACHED),
      m_presence(host),
      m_host(host),
      m_client(client),
      m_funct(std::move(funct)),
      m_target(target),
      m_isdownload(isdownload),
      m_control(std::make_shared<PVWorkerControl>()),
      m_rate(m_funct ? m_funct->GetRateCell() : nullptr),
      m_event(wxEVT_PV_API_RESULT, -1),
      m_owner(owner) {}

CPVAPIThread::~CPVAPIThread() {
    // A thread that never ran its body ends here without OnExit.
    m_control->MarkFinished();
}

CPVAPIThread* CPVAPIThread::Launch(PVWorkerHost& host, const libpvapi::ServiceAPI& client,
                                   std::unique_ptr<CAPIFunctionoid> funct, const StartSteps& steps) {
    const auto create = steps.create ? steps.create : CreateSystemThread;
    const auto run = steps.run ? steps.run : RunSystemThread;
    host.WorkerLog(
        wxString::Format("Creating Thread Object with functionoid object number %i\n", funct->GetFunct()));
    // These are read first because funct is empty once the worker has been constructed.
    const bool isdownload = funct->IsDownload();
    CPVFileTransfer* target = funct->GetTarget();
    wxWindow* owner = funct->GetOwner();
    auto thread = std::make_unique<CPVAPIThread>(host, client, std::move(funct), isdownload, target, owner);
    host.WorkerLog(wxString::Format("Creating Thread %p\n", static_cast<void*>(thread.get())));
    if (create(*thread) != wxTHREAD_NO_ERROR) {
        // No system thread exists: the object and its functionoid go at once.
        host.WorkerLog("Error creating thread!\n");
        throw kThreadingError;
    }
    host.WorkerLog("Running thread\n");
    CPVAPIThread* const worker = thread.get();
    // The worker must be listed before it runs, since its result may be posted before run returns
    // here.
    host.AddThread(worker);
    if (run(*worker) != wxTHREAD_NO_ERROR) {
        host.RemoveThread(worker);
        host.WorkerLog("An unknown threading error has occured\n");
        // The system thread exists but never ran: asking it to end makes it
        // delete the object without running the call.
        thread.release()->Delete();
        throw kThreadingError;
    }
    // From here the thread owns and deletes itself.
    thread.release();
    return worker;
}

wxThread::ExitCode CPVAPIThread::Entry() {
    const int64_t start = m_host.WorkerClockSeconds();
    m_lastprogress = start;
    // Filled before the call, so that an internal-error result also names its worker, transfer,
    // owner and functionoid. The event holds plain pointers, which is why the functionoid is given
    // up only after the wait.
    m_event.SetResultThread(this);
    m_event.SetIsDownload(m_isdownload);
    m_event.SetResultTransfer(m_target);
    m_event.SetOwner(m_owner);
    m_event.SetResultFunct(m_funct.get());

    bool exception = false;
    const libpvapi::ResultInfo result = RunCall(exception);
    if (m_rate) {
        m_pacer.Finish(*m_rate);
    }
    // A file the call still holds is closed now, on the normal path and after
    // an exception alike, before the main thread can start the part again.
    m_funct->ReleaseFile();

    bool ended = true;
    // A worker that shutdown left behind skips the post and the wait, as nobody would answer. In
    // that case ended stays true and the control block alone decides about the functionoid.
    if (!m_control->IsFailed()) {
        if (!exception) {
            FillResult(result, start);
        }
        ended = PostAndWait(exception);
    }
    if (ended && m_control->ShouldDeleteFunct()) {
        m_funct.reset();
    } else {
        // Kept by the main thread's session queue, or the process is ending
        // with the result unhandled: the functionoid is not ours to free.
        static_cast<void>(m_funct.release());
    }
    return 0;
}

void CPVAPIThread::ReportExceptionAndWait() {
    if (m_funct) {
        try {
            m_funct->ReleaseFile();
        } catch (...) {
            // Already reporting an exception: a second one from the same
            // clean-up must not end the thread before the call is answered.
        }
    }
    // PostAndWait sets m_exception before it posts, so a call already answered with an internal
    // error is not answered twice.
    if (m_exception.load() || m_control->IsFailed()) {
        return;
    }
    const bool ended = PostAndWait(true);
    // When the functionoid is to be freed, nothing is done here: m_funct frees it together with
    // the thread object.
    if (!(ended && m_control->ShouldDeleteFunct())) {
        static_cast<void>(m_funct.release());
    }
}

void CPVAPIThread::OnExit() {
    m_control->MarkFinished();
}

libpvapi::ResultInfo CPVAPIThread::RunCall(bool& exception) {
    try {
        return (*m_funct)(m_client);
    } catch (abi::__forced_unwind&) {
        // Thread cancellation and pthread_exit unwind the stack with this exception in glibc,
        // which aborts the process if a handler swallows it.
        throw;
    } catch (const std::exception& error) {
        m_host.WorkerLog(wxString::Format("ERROR: exception in a service call: %s\n", error.what()));
    } catch (const std::string& text) {
        m_host.WorkerLog(
            wxString::Format("ERROR: exception in a service call: %s\n", wxString::FromUTF8(text)));
    } catch (const wxString& text) {
        m_host.WorkerLog(wxString::Format("ERROR: exception in a service call: %s\n", text));
    } catch (...) {
        m_host.WorkerLog("ERROR: unknown exception in a service call\n");
    }
    // Reached only after a swallowed exception, because a successful call has already returned its
    // result.
    exception = true;
    m_host.SetThreadExceptionExitCode();
    m_host.WorkerLog(wxString::Format("Thread ID %lx ok, attempting graceful kill\n",
                                      static_cast<unsigned long>(GetCurrentId())));
    return libpvapi::ResultInfo();
}

void CPVAPIThread::FillResult(const libpvapi::ResultInfo& result, int64_t start) {
    m_event.SetRequestURL(Utf8ToString(result.GetRequest().c_str()));
    m_event.SetHTTPStatus(result.GetHTTPStatus());
    m_event.SetResult(result.GetResult());
    m_event.SetMessage(Utf8ToString(result.GetMessage().c_str()));
    // With a start at 100 and the clock now at 107, the debug text reports 7 seconds, followed by
    // the call's own log.
    const int elapsed = static_cast<int>(m_host.WorkerClockSeconds() - start);
    m_event.SetDebugInfo(
        wxString::Format("-=- API call with functionoid %i ended, elapsed time: %i seconds\n",
                         m_funct->GetFunct(), elapsed) +
        Utf8ToString(result.GetLog().c_str()));
    m_event.SetResultID(Utf8ToString(result.GetID().c_str()));
}

bool CPVAPIThread::PostAndWait(bool exception) {
    if (exception) {
        // Set before the event is posted, so that HadException is already true when the main
        // thread handles the result.
        m_exception.store(true);
        const int funct = m_funct ? m_funct->GetFunct() : -1;
        m_event.SetRequestURL(wxString::Format(
            "[No url on exception, function ID is %i, please report to Parcelvia support]", funct));
        m_event.SetResult(libpvapi::LIBPVAPI_ERR_EXCEPTION);
        m_event.SetMessage("Error: Internal error");
        m_event.SetDebugInfo(wxString::Format("*** An exception occurred while processing thread %8p\n",
                                              static_cast<void*>(this)));
    }
    m_host.PostWorkerEvent(m_event);
    // The acknowledgement wakes the wait at once; the one-second rounds only
    // let the toolkit's end of the process reach a worker whose result was
    // dropped.
    while (!m_control->WaitForAcknowledgement(std::chrono::seconds(1))) {
        if (TestDestroy()) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Progress and speed limit

bool CPVAPIThread::ShouldStopTransfer() {
    return TestDestroy() || m_control->IsStopRequested() || !m_host.IsRunning();
}

bool CPVAPIThread::PaceProgress(int64_t done) {
    if (!m_rate) {
        return true;
    }
    // The callback returns true to stop. It checks before the pause, to avoid sleeping for a
    // cancelled call, and again after it, to notice a stop that came meanwhile.
    const bool stopped = m_pacer.Report(*m_rate, done, [this](std::chrono::milliseconds slice) {
        if (ShouldStopTransfer()) {
            return true;
        }
        m_host.WorkerPause(*m_control, slice);
        return ShouldStopTransfer();
    });
    return !stopped;
}

// Returns -1 to abort the transfer and 0 to let it go on. Without a transfer object the call can
// still be stopped, but it is neither reported nor paced.
int32_t CPVAPIThread::OnTransferProgress(CPVFileTransfer* transfer, int64_t done) {
    const int64_t now = m_host.WorkerClockSeconds();
    if (ShouldStopTransfer()) {
        return -1;
    }
    if (transfer == nullptr) {
        return 0;
    }
    // With the last report at 100, a call at 101 posts nothing and one at 102 does. Entry sets the
    // first mark to the start time, so short transfers may post no progress.
    if (now > m_lastprogress + 1) {
        if (m_funct) {
            m_funct->FlushFile();
        }
        // A separate event, so that m_event stays untouched for the final result.
        CPVAPIEvent event(wxEVT_PV_TRANSFER_PROGRESS, -1);
        event.SetResultThread(this);
        event.SetResultTransfer(transfer);
        event.SetTime(now);
        event.SetIsDownload(m_isdownload);
        event.SetProgress(done);
        event.SetResult(0);
        m_host.PostWorkerEvent(event);
        m_lastprogress = now;
    }
    // Pacing comes after the report, so a long wait for the speed limit does not hold back the
    // progress event.
    if (!PaceProgress(done)) {
        return -1;
    }
    return ShouldStopTransfer() ? -1 : 0;
}

int32_t TransferProgressCallback(void* user, int64_t total, int64_t done) {
    static_cast<void>(total);
    // The worker is found from the current thread, since user carries only the transfer. On the
    // main thread or a different kind of thread the cast gives null, and the transfer continues
    // unreported.
    auto* worker = dynamic_cast<CPVAPIThread*>(wxThread::This());
    if (worker == nullptr) {
        return 0;
    }
    return worker->OnTransferProgress(static_cast<CPVFileTransfer*>(user), done);
}
