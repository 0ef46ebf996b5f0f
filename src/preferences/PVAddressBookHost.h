#pragma once

// What the address book, the contact dialog, the send-links dialog and the
// e-mail list reach outside themselves: whether the program is running and
// logged in, the session and the client object of the list's requests, the
// open-dialog count and the debug log. The program's host goes through the
// application object (PVTrovelAddressBookHost); tests use the program's host
// under their own application object.

#include <string>

class PVDebugLog;

namespace libpvapi {
class ServiceAPI;
struct AuthInfo;
}  // namespace libpvapi

class PVAddressBookHost {
public:
    virtual ~PVAddressBookHost() = default;

    // --- the program's state ---
    virtual bool IsRunning() const = 0;
    virtual bool IsLoggedIn() const = 0;
    // A main frame is up and no close is pending.
    virtual bool HasMainFrame() const = 0;
    // The main frame is being destroyed.
    virtual bool IsMainFrameBeingDeleted() const = 0;

    // --- the session, for the list's synchronous requests ---
    virtual libpvapi::ServiceAPI& GetClient() = 0;
    virtual std::string GetSession() = 0;
    // This session's login password, kept in memory for a new login when the
    // session expires.
    virtual const std::string& GetLoginPassword() const = 0;
    // A new login's answer becomes the session's.
    virtual void SetAuthInfo(const libpvapi::AuthInfo& auth) = 0;
    // A request got no reply: the session ends with the service-error exit code.
    virtual void SetAPIErrorExitCode() = 0;

    // --- the application's count of its own open dialogs, and its debug log ---
    virtual void AddOpenDialog() = 0;
    virtual void RemoveOpenDialog() = 0;
    virtual PVDebugLog& GetDebugLog() = 0;
};
