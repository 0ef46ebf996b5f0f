#pragma once

// What a worker thread needs of the application object. CPVTrovel implements
// it; tests use a small double that records the events and acknowledges them.

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class CPVAPIEvent;
class CPVAPIThread;
class CPVFileTransfer;
class PVWorkerControl;

class PVWorkerHost {
public:
    virtual ~PVWorkerHost() = default;

    // False once shutdown has begun; transfers then stop.
    virtual bool IsRunning() const = 0;
    // The list of live workers.
    virtual void AddThread(CPVAPIThread* thread) = 0;
    virtual void RemoveThread(CPVAPIThread* thread) = 0;
    // Queues a copy of the event for the main thread (any thread may call it).
    virtual void PostWorkerEvent(const CPVAPIEvent& event) = 0;
    // An exception ended a call on a worker.
    virtual void SetThreadExceptionExitCode() = 0;
    // One debug-log text, written as data.
    virtual void WorkerLog(const wxString& text) = 0;

    // The clock of the workers, whole seconds since the epoch.
    virtual int64_t WorkerClockSeconds();
    // One slice of a speed-limit wait; ends early when the call is stopped.
    virtual void WorkerPause(PVWorkerControl& control, std::chrono::milliseconds slice);
    // The count of worker objects not yet wholly freed, their copies of the
    // client object included. Shared, as a worker may be freed after its host.
    virtual std::shared_ptr<std::atomic<int>> WorkerObjectCount() { return nullptr; }
};
