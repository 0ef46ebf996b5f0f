#pragma once

// The calls parked after a lost session, in the order they were parked, and
// the account whose session they were made under. A parked call belongs to
// the queue until it runs again or the queue is emptied (which frees it).

#include <wx/string.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class CAPIFunctionoid;
class CPVAPI;

// Runs a call again on a new worker under `session`, its arguments as they
// were. Throws the client object's text (wxString) when no worker can start.
void RunUnderSession(CPVAPI& api, std::unique_ptr<CAPIFunctionoid> call, const std::string& session);

class PVSessionQueue {
public:
    PVSessionQueue();
    ~PVSessionQueue();

    // The queue takes the call over; `user` is whose session it was made under.
    void Park(CAPIFunctionoid& call, const wxString& user);
    // The call parked last leaves the queue unfreed: its worker frees it.
    void UnparkLast();
    void Clear();
    bool IsEmpty() const { return m_calls.empty(); }
    size_t Count() const { return m_calls.size(); }
    // The account whose session the parked calls were made under.
    const wxString& User() const { return m_user; }
    // Every parked call leaves the queue, in the order parked, and runs again
    // under `session`; `failed` hears of each one that could not start.
    // Without a client object they are only freed.
    void RunAll(CPVAPI* api, const std::string& session, const std::function<void(int callId)>& starting,
                const std::function<void(const wxString& why)>& failed);

private:
    std::deque<std::unique_ptr<CAPIFunctionoid>> m_calls;
    wxString m_user;
};
