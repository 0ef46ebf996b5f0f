#pragma once

// The worker thread of one asynchronous service call. It works on its own copy
// of the client object, runs its functionoid once, posts one result event to
// the application and waits until the main thread acknowledges it; the
// acknowledgement says whether the worker frees the functionoid or the main
// thread keeps it for a retry. The thread object deletes itself when it ends.

#include <wx/thread.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVRateCell.h"
#include "PVWorkerControl.h"
#include "PVWorkerHost.h"
#include "libparcelviaapi.h"

class CPVFileTransfer;

// The progress callback of every upload and download, run on the worker: stops
// the transfer when asked to, posts a progress event at most every two clock
// seconds and paces the bytes to the call's rate cell. `user` is the transfer,
// an opaque value here that only travels in the events.
int32_t TransferProgressCallback(void* user, int64_t total, int64_t done);

class CPVAPIThread : public wxThread {
public:
    // How a worker is put on a system thread; tests replace the steps.
    struct StartSteps {
        std::function<wxThreadError(wxThread&)> create;
        std::function<wxThreadError(wxThread&)> run;
    };

    CPVAPIThread(PVWorkerHost& host, const libpvapi::ServiceAPI& client,
                 std::unique_ptr<CAPIFunctionoid> funct, bool isdownload, CPVFileTransfer* target,
                 wxWindow* owner);
    ~CPVAPIThread() override;

    // Makes a worker for the functionoid, adds it to the host's live workers
    // and starts it. When the thread cannot be made or started, the worker
    // leaves the live list again, the functionoid is freed and the wxString
    // "An unknown threading error has occured" is thrown.
    static CPVAPIThread* Launch(PVWorkerHost& host, const libpvapi::ServiceAPI& client,
                                std::unique_ptr<CAPIFunctionoid> funct,
                                const StartSteps& steps = StartSteps());

    // Main thread, after the result is handled; the worker may be gone after it.
    void Acknowledge(bool deleteFunct) { m_control->Acknowledge(deleteFunct); }
    void Cancel() { m_control->Cancel(); }
    bool IsCancelled() const { return m_control->IsCancelled(); }
    // Shutdown leaves this worker behind: it posts nothing and frees its call.
    void MarkThreadLeftRunning() { m_control->MarkLeftRunning(); }
    bool IsFailed() const { return m_control->IsFailed(); }
    bool HadException() const { return m_exception.load(); }
    bool GetIsDownload() const { return m_isdownload; }
    int64_t GetLastProgressTime() const { return m_lastprogress; }
    void SetLastProgressTime(int64_t time) { m_lastprogress = time; }
    CPVFileTransfer* GetTarget() const { return m_target; }
    // The block to keep instead of this pointer where it may outlive the worker.
    std::shared_ptr<PVWorkerControl> GetControl() const { return m_control; }

    // Called on this worker's own thread when an exception escaped its body:
    // posts an internal-error result and waits for its acknowledgement, so the
    // call still gets its one answer. The thread ends when its entry returns.
    void ReportExceptionAndWait();

    // The progress callback's work on this worker (TransferProgressCallback).
    int32_t OnTransferProgress(CPVFileTransfer* transfer, int64_t done);

protected:
    ExitCode Entry() override;
    // Called by the toolkit once the thread is committed to ending, whether its
    // body ran or not; from here the toolkit's own end of the process waits
    // for it.
    void OnExit() override;

private:
    libpvapi::ResultInfo RunCall(bool& exception);
    void FillResult(const libpvapi::ResultInfo& result, int64_t start);
    // Posts the result event and waits for the acknowledgement. With
    // exception, the event first becomes an internal-error result. False when
    // the wait ended because the process is ending.
    bool PostAndWait(bool exception);
    // Pays the bytes moved since the last report (and ahead for the next
    // block) to the rate cell and waits what it asks; false when the call was
    // stopped meanwhile.
    bool PaceProgress(int64_t done);
    bool ShouldStopTransfer();

    // Declared first, so freed last: the host hears of the end only once the
    // client object and the call are gone.
    struct Presence {
        explicit Presence(PVWorkerHost& host) : count(host.WorkerObjectCount()) {
            if (count) {
                ++*count;
            }
        }
        ~Presence() {
            if (count) {
                --*count;
            }
        }
        Presence(const Presence&) = delete;
        Presence& operator=(const Presence&) = delete;
        std::shared_ptr<std::atomic<int>> count;
    };
    Presence m_presence;
    PVWorkerHost& m_host;
    libpvapi::ServiceAPI m_client;
    std::unique_ptr<CAPIFunctionoid> m_funct;
    CPVFileTransfer* m_target;
    bool m_isdownload;
    std::shared_ptr<PVWorkerControl> m_control;
    std::atomic<bool> m_exception{false};
    int64_t m_lastprogress = 0;  // used on the worker only
    std::shared_ptr<PVRateCell> m_rate;
    PVRatePacer m_pacer;  // used on the worker only
    CPVAPIEvent m_event;
    wxWindow* m_owner;
};
