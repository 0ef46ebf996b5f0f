#pragma once

// The rule for a lost session, written once for the program and the console
// tool: the service's codes that say it no longer takes a session key, how
// many automatic re-logins may follow one another, and what a call that met a
// lost session does next. What "running again" means is the caller's: the
// program parks the call until the new session, the console tool runs it at
// once, and a transfer's part goes on through its transfer.

#include <string>

#include "libparcelviaapi.h"

namespace pvsession {

// The service's codes for a session key it no longer takes.
constexpr int kNoSession = libpvapi::LIBPVAPI_SERVICE_NO_SESSION;
constexpr int kSessionInvalid = libpvapi::LIBPVAPI_SERVICE_SESSION_INVALID;
constexpr int kSessionExpired = libpvapi::LIBPVAPI_SERVICE_SESSION_EXPIRED;

// Automatic re-logins in a row, with no success in between, after which a
// lost session is the call's failure.
constexpr int kMostRelogins = 3;

bool IsLostSession(int code);

// How a call takes a lost session.
enum class CallKind {
    SessionCall,  // a login or a logout: the lost session is its own outcome; no re-login, no second run
    Once,         // the session is renewed, but the call is not run again: its asker asks anew
    Again,        // runs again under the renewed session
};

// A remote browser asks for its listing anew; a transfer waits for its own.
CallKind KindOfCall(int callId, bool forTransfer);

enum class LostSessionStep {
    NotLost,       // not a lost session: the result is handled as any other
    RunAgain,      // a newer session than the call's is held: it runs under that, without a login
    LogInAgain,    // the call's own session was lost: log in again, then the call runs again
    WaitForLogin,  // no session is held but a login is under way: the call waits for it
    GiveUp,        // too many re-logins in a row: the call fails
    NotRetried,    // the call fails as it stands
};

// One result as the rule sees it.
struct LostSessionCase {
    int code = 0;
    CallKind kind = CallKind::Again;
    int relogins = 0;          // automatic re-logins in a row so far
    bool sessionHeld = false;  // a session key is held now
    bool ownSession = false;   // the call was made with the key held now
    bool loginUnderWay = false;
};

LostSessionStep NextStep(const LostSessionCase& c);

// The count of automatic re-logins in a row, and the rule's step for a
// result under it.
class Renewal {
public:
    LostSessionStep NextStep(int code, CallKind kind, const std::string& callSession,
                             const std::string& heldSession, bool loginUnderWay) const;
    // An automatic re-login starts.
    void LoginStarted() { ++m_relogins; }
    // The session works again: the count starts afresh.
    void Renewed() { m_relogins = 0; }
    int Relogins() const { return m_relogins; }

private:
    int m_relogins = 0;
};

}  // namespace pvsession
