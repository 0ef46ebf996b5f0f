// A logged-in client object against a fresh local service, for upload and download tests:
// pauses between attempts cost nothing, the service's CA is trusted through the CA-file setting.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "LocalServiceTest.h"
#include "PatternBytes.h"
#include "libparcelviaapi.h"

namespace pvtest {

class TransferFixture : public LocalServiceTest {
protected:
    void SetUp() override {
        LocalServiceTest::SetUp();
        m_api = std::make_unique<libpvapi::ServiceAPI>("Trovel test", libpvapi::ProxyInfo(), Endpoint());
        m_api->SetCAFile(CaFile());
        m_api->SetServiceDomain("localhost");
        libpvapi::core::Timing timing;
        timing.retry_pause = std::chrono::milliseconds(0);
        timing.pause = [this](std::chrono::milliseconds) { ++m_pauses; };
        m_api->SetTiming(timing);
        m_session = LoginSessionKey();
        ASSERT_FALSE(m_session.empty());
    }

    libpvapi::ServiceAPI& Api() { return *m_api; }
    const std::string& Session() const { return m_session; }
    int Pauses() const { return m_pauses; }

    // The requests of the service that went to a file server (uploads and downloads).
    std::vector<pvlocal::RecordedRequest> FileServerRequests() {
        std::vector<pvlocal::RecordedRequest> found;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            if (request.host.compare(0, 2, "fs") == 0) {
                found.push_back(request);
            }
        }
        return found;
    }

private:
    std::unique_ptr<libpvapi::ServiceAPI> m_api;
    std::string m_session;
    int m_pauses = 0;
};

}  // namespace pvtest
