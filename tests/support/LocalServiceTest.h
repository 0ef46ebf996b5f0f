// Fixture that gives each test a fresh local service on 127.0.0.1 with an ephemeral
// port, a fresh test CA in a temporary folder (removed afterwards) and one account.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LocalService.h"
#include "TempDir.h"

namespace pvtest {

class LocalServiceTest : public ::testing::Test {
public:
    // The account every fresh service has.
    static constexpr const char* kEmail = "tester@parcelvia.localhost";
    static constexpr const char* kPassword = "pa55 w\xc3\xb6rd&=?";
    // A business account (with the same password): its top-level folders can be business-shared.
    static constexpr const char* kBusinessEmail = "business@parcelvia.localhost";

    void SetUp() override;
    void TearDown() override;

    // The accessors are public so that tables of cases (lambdas) can use them.

    // "https://api.localhost:PORT/rest/"
    std::string Endpoint() const { return m_service->Endpoint(); }
    const std::string& CaFile() const { return m_service->CaFile(); }
    int Port() const { return m_service->Port(); }
    // HostUrl("fs1") is "https://fs1.localhost:PORT".
    std::string HostUrl(const std::string& name) const { return m_service->HostUrl(name); }
    pvlocal::LocalService& Service() { return *m_service; }
    TempDir& Temp() { return *m_temp; }

    // Logs in through auth.createToken and auth.login with libcurl; returns the
    // session key, empty when the login failed.
    std::string LoginSessionKey(const std::string& email = kEmail, const std::string& password = kPassword);

protected:
    // Hook for fixtures that need other settings (REST path, domain...).
    virtual void AdjustOptions(pvlocal::ServiceOptions& options) { (void)options; }

private:
    std::unique_ptr<TempDir> m_temp;
    std::unique_ptr<pvlocal::LocalService> m_service;
};

// Percent-encodes every byte but letters, digits, "-", "." and "_".
std::string UrlEncode(const std::string& text);

// Logs in to `service` through auth.createToken and auth.login with libcurl;
// returns the session key, empty when the login failed.
std::string LoginSessionKey(const pvlocal::LocalService& service, const std::string& email,
                            const std::string& password);

}  // namespace pvtest
