/*
 * Keeps the list of live workers under a lock, so that a lookup from another thread sees it whole.
 * The login worker is a plain pointer outside that lock, and the running joins are an atomic
 * count.
 */
#include "PVWorkerRegistry.h"

#include <wx/debug.h>

#include <algorithm>

void PVWorkerRegistry::Add(CPVAPIThread* worker) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_workers.push_back(worker);
}

bool PVWorkerRegistry::Remove(CPVAPIThread* worker) {
    // The login is cleared even when the worker turns out not to be listed.
    if (m_login == worker) {
        m_login = nullptr;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = std::find(m_workers.begin(), m_workers.end(), worker);
    if (it == m_workers.end()) {
        return false;
    }
    m_workers.erase(it);
    return true;
}

bool PVWorkerRegistry::Contains(const void* worker) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_workers.begin(), m_workers.end(), worker) != m_workers.end();
}

int PVWorkerRegistry::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_workers.size());
}

std::vector<CPVAPIThread*> PVWorkerRegistry::TakeAll() {
    std::vector<CPVAPIThread*> left;
    std::lock_guard<std::mutex> guard(m_lock);
    left.swap(m_workers);
    return left;
}

void PVWorkerRegistry::EndJoin() {
    int count = m_joins.load();
    // A failed exchange reloads the count and tries again; 1 becomes 0, and 0 stays 0 instead of
    // going negative.
    while (count > 0 && !m_joins.compare_exchange_weak(count, count - 1)) {
    }
    wxASSERT(count > 0);
}

void PVWorkerRegistry::Restart() {
    m_login = nullptr;
    m_joins = 0;
}
