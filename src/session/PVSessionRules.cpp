/*
 * Decides what a call does after a lost session. KindOfCall sorts the call by its id, and NextStep
 * picks the step; Renewal supplies its count and compares the session keys. Nothing here logs in
 * or runs a call.
 */
#include "PVSessionRules.h"

#include "APIFunctionoid.h"

namespace pvsession {

CallKind KindOfCall(int callId, bool forTransfer) {
    if (callId == funct_login || callId == funct_logout) {
        return CallKind::SessionCall;
    }
    if (callId == funct_getfoldercontents && !forTransfer) {
        return CallKind::Once;
    }
    return CallKind::Again;
}

bool IsLostSession(int code) {
    return code == kNoSession || code == kSessionInvalid || code == kSessionExpired;
}

LostSessionStep NextStep(const LostSessionCase& c) {
    if (!IsLostSession(c.code)) {
        return LostSessionStep::NotLost;
    }
    if (c.kind == CallKind::SessionCall) {
        return LostSessionStep::NotRetried;
    }
    // Running under a newer session costs no login, so the limit does not
    // hold it back.
    if (c.sessionHeld && !c.ownSession) {
        return LostSessionStep::RunAgain;
    }
    // With kMostRelogins at 3, counts 0 to 2 still allow a login and 3 gives up.
    if (c.relogins >= kMostRelogins) {
        return LostSessionStep::GiveUp;
    }
    if (c.sessionHeld) {
        return LostSessionStep::LogInAgain;
    }
    // A Once call does not wait; it falls through to NotRetried.
    if (c.loginUnderWay && c.kind == CallKind::Again) {
        return LostSessionStep::WaitForLogin;
    }
    return LostSessionStep::NotRetried;
}

LostSessionStep Renewal::NextStep(int code, CallKind kind, const std::string& callSession,
                                  const std::string& heldSession, bool loginUnderWay) const {
    LostSessionCase c;
    c.code = code;
    c.kind = kind;
    c.relogins = m_relogins;
    c.sessionHeld = !heldSession.empty();
    // Two empty keys also compare equal, but sessionHeld is false then, and the rule reads
    // ownSession only when a session is held.
    c.ownSession = callSession == heldSession;
    c.loginUnderWay = loginUnderWay;
    return pvsession::NextStep(c);
}

}  // namespace pvsession
