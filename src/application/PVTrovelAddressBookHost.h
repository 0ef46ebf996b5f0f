#pragma once

// The running program as the address-book windows' host: the application
// object's running state, session, client object, exit code, open-dialog
// count and debug log, and its main frame.

#include "PVAddressBookHost.h"

class CPVTrovel;
class wxWindow;

class PVTrovelAddressBookHost : public PVAddressBookHost {
public:
    explicit PVTrovelAddressBookHost(CPVTrovel& app) : m_app(app) {}

    bool IsRunning() const override;
    bool IsLoggedIn() const override;
    bool HasMainFrame() const override;
    bool IsMainFrameBeingDeleted() const override;
    libpvapi::ServiceAPI& GetClient() override;
    std::string GetSession() override;
    const std::string& GetLoginPassword() const override;
    void SetAuthInfo(const libpvapi::AuthInfo& auth) override;
    void SetAPIErrorExitCode() override;
    void AddOpenDialog() override;
    void RemoveOpenDialog() override;
    PVDebugLog& GetDebugLog() override;

private:
    CPVTrovel& m_app;
};
