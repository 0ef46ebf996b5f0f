#pragma once

// The running program as the address-book windows' host: the application
// object's client object, login password and exit code, and its main frame.

#include "PVAddressBookHost.h"

class CPVTrovel;
class wxWindow;

class PVTrovelAddressBookHost : public PVAddressBookHost {
public:
    explicit PVTrovelAddressBookHost(CPVTrovel& app);

    bool HasMainFrame() const override;
    bool IsMainFrameBeingDeleted() const override;
    libpvapi::ServiceAPI& GetClient() override;
    const std::string& GetLoginPassword() const override;
    void SetAPIErrorExitCode() override;

private:
    CPVTrovel& m_app;
};
