/*
 * Holds calls that met a lost session and starts them again under a new one: Park fills the queue,
 * RunAll or Clear empties it, and UnparkLast takes back the latest Park.
 */
#include "PVSessionQueue.h"

#include "APIFunctionoid.h"
#include "PVAPI.h"

void RunUnderSession(CPVAPI& api, std::unique_ptr<CAPIFunctionoid> call, const std::string& session) {
    call->SetSession(session);
    api.RunQueuedFunctionoid(std::move(call));
}

PVSessionQueue::PVSessionQueue() = default;

PVSessionQueue::~PVSessionQueue() = default;

void PVSessionQueue::Park(CAPIFunctionoid& call, const wxString& user) {
    // The first call parked sets the account for the whole queue.
    if (m_calls.empty()) {
        m_user = user;
    }
    m_calls.emplace_back(&call);
}

void PVSessionQueue::UnparkLast() {
    // Without release() the pop would free a call that its worker frees later. The queue must not
    // be empty here.
    static_cast<void>(m_calls.back().release());
    m_calls.pop_back();
}

void PVSessionQueue::Clear() {
    m_calls.clear();
}

void PVSessionQueue::RunAll(CPVAPI* api, const std::string& session,
                            const std::function<void(int callId)>& starting,
                            const std::function<void(const wxString& why)>& failed) {
    while (!m_calls.empty()) {
        std::unique_ptr<CAPIFunctionoid> call = std::move(m_calls.front());
        // Popped before it runs, so the callbacks see only calls still waiting.
        m_calls.pop_front();
        if (!call || api == nullptr) {
            continue;
        }
        starting(call->GetFunct());
        try {
            RunUnderSession(*api, std::move(call), session);
        } catch (const wxString& text) {
            failed(text);
        }
    }
}
