#pragma once

#include <wx/string.h>

#include <memory>
#include <sstream>
#include <string>

#include "ConsoleTransferHost.h"
#include "LocalServiceTest.h"
#include "PVAPI.h"
#include "WxText.h"

namespace pvtest {

// The command-line tool's transfer host, logged in to the local service: the
// engine moves real bytes through it. Every worker has ended before the
// service stops.
class ServiceHostTest : public LocalServiceTest {
protected:
    void SetUp() override {
        LocalServiceTest::SetUp();
        host = std::make_unique<pvtransfer::ConsoleTransferHost>(log);
        auto api = std::make_unique<CPVAPI>(pvtest::FromUtf8(Endpoint()), *host);
        api->SetCAFile(CaFile());
        api->SetServiceDomain("localhost");
        host->SetAPI(std::move(api));
        host->SetSessionKey(LoginSessionKey());
    }
    void TearDown() override {
        host->Drain();
        host->WaitAllEnded();
        host.reset();
        LocalServiceTest::TearDown();
    }

    std::ostringstream log;
    std::unique_ptr<pvtransfer::ConsoleTransferHost> host;
};

}  // namespace pvtest
