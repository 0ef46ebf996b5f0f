#pragma once

// What the address book, the contact dialog, the send-links dialog and the
// e-mail list reach outside themselves: the main frame's state, the client
// object of the list's requests and the login password, besides the shared
// services (account, open dialogs, logs, settings) they are handed with it.
// The program's host goes through the application object
// (PVTrovelAddressBookHost); tests use the program's host under their own
// application object.

#include <string>
#include "PVServices.h"

namespace libpvapi {
class ServiceAPI;
struct AuthInfo;
}  // namespace libpvapi

class PVAddressBookHost {
public:
    explicit PVAddressBookHost(const PVServices& services) : m_services(services) {}
    virtual ~PVAddressBookHost() = default;

    // The account's state, the open-dialog count, the logs and the settings
    // the application object made once for every window.
    const PVServices& Services() const { return m_services; }

    // --- the program's state ---
    // A main frame is up and no close is pending.
    virtual bool HasMainFrame() const = 0;
    // The main frame is being destroyed.
    virtual bool IsMainFrameBeingDeleted() const = 0;

    // --- the session, for the list's synchronous requests ---
    virtual libpvapi::ServiceAPI& GetClient() = 0;
    // This session's login password, kept in memory for a new login when the
    // session expires.
    virtual const std::string& GetLoginPassword() const = 0;
    // A request got no reply: the session ends with the service-error exit code.
    virtual void SetAPIErrorExitCode() = 0;

private:
    PVServices m_services;
};
