#pragma once

// The live workers: every service call's worker that was started and whose
// result has not been taken yet, the one running the login in progress, and
// the running joins of finished downloads' part files. The main thread
// changes the list; the crash handling looks a worker up in it from the
// worker's own thread.

#include <atomic>
#include <mutex>
#include <vector>

class CPVAPIThread;

class PVWorkerRegistry {
public:
    void Add(CPVAPIThread* worker);
    // Takes the worker off the list, and off the login it ran; false when it
    // was not listed.
    bool Remove(CPVAPIThread* worker);
    bool Contains(const void* worker) const;
    int Count() const;
    // Empties the list: the workers still on it, which the caller leaves behind.
    std::vector<CPVAPIThread*> TakeAll();

    // The worker of the login in progress, null while none runs (main thread only).
    void SetLoginWorker(CPVAPIThread* worker) { m_login = worker; }
    CPVAPIThread* GetLoginWorker() const { return m_login; }

    // Running joins; the close waits for them.
    void AddJoin() { ++m_joins; }
    void EndJoin();
    int JoinCount() const { return m_joins.load(); }

    // A new start of the program's windows: no login and no join yet.
    void Restart();

private:
    mutable std::mutex m_lock;
    std::vector<CPVAPIThread*> m_workers;
    CPVAPIThread* m_login = nullptr;
    std::atomic<int> m_joins{0};
};
