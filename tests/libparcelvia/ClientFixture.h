// A client object pointed at the local service (its CA trusted through the CA-file
// setting, no waits between attempts), with a login helper.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LocalServiceTest.h"
#include "libparcelviaapi.h"

namespace pvtest {

class ClientTest : public LocalServiceTest {
public:
    static constexpr const char* kAppVersion = "1.6.3";

    void SetUp() override {
        LocalServiceTest::SetUp();
        m_api = std::make_unique<libpvapi::ServiceAPI>("pvtest", libpvapi::ProxyInfo(), Endpoint());
        m_api->SetCAFile(CaFile());
        m_api->SetServiceDomain("localhost");
        libpvapi::core::Timing timing;
        timing.pause = [](std::chrono::milliseconds) {};
        m_api->SetTiming(timing);
    }
    void TearDown() override {
        m_api.reset();
        LocalServiceTest::TearDown();
    }

    libpvapi::ServiceAPI& Api() { return *m_api; }
    std::string ApiKey() { return Service().Options().api_key; }

    // Logs in through the client library; fails the test when the login fails.
    libpvapi::AuthInfo Login(const std::string& email = kEmail, const std::string& password = kPassword) {
        libpvapi::AuthInfo auth;
        const libpvapi::ResultInfo result = Api().AuthLogin(ApiKey(), email, password, kAppVersion, &auth);
        EXPECT_EQ(result.GetResult(), 0) << result.GetMessage();
        return auth;
    }

    // The REST requests since the last ClearRequests(), as "method=..." query texts (secret values "***").
    std::vector<std::string> RestQueries() {
        std::vector<std::string> queries;
        for (const auto& request : Service().Requests()) {
            const auto question = request.target.find('?');
            if (question != std::string::npos) {
                queries.push_back(request.target.substr(question));
            }
        }
        return queries;
    }

private:
    std::unique_ptr<libpvapi::ServiceAPI> m_api;
};

}  // namespace pvtest
