// The engine end to end in this process against the local service: the
// console host runs the workers' events on the test's thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/config.h>
#include <wx/memconf.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "ConsoleTransferHost.h"
#include "LocalServiceTest.h"
#include "PVFileTransfer.h"
#include "PatternBytes.h"

namespace {

using pvtest::ReadFileBytes;
using std::chrono::seconds;

class EngineEndToEnd : public pvtest::LocalServiceTest {
protected:
    void SetUp() override {
        LocalServiceTest::SetUp();
        host = std::make_unique<pvtransfer::ConsoleTransferHost>(log);
        auto api = std::make_unique<CPVAPI>(wxString::FromUTF8(Endpoint().c_str()), *host);
        api->SetCAFile(CaFile());
        api->SetServiceDomain("localhost");
        host->SetAPI(std::move(api));
        host->SetSessionKey(LoginSessionKey());
        dir = Temp().File("downloads");
        mkdir(dir.c_str(), 0700);
    }
    void TearDown() override {
        host->Drain();
        host->WaitAllEnded();
        host.reset();
        LocalServiceTest::TearDown();
    }
    std::string Store(const std::string& name, const std::string& bytes) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, name, bytes);
            file.folder_id = "0";
            return file.id;
        });
    }
    std::unique_ptr<CPVFileTransfer> Download(const std::string& id) {
        const wxString wid = wxString::FromUTF8(id.c_str());
        return std::make_unique<CPVFileTransfer>(*host, false, wid, wxString::FromUTF8(dir.c_str()), wid,
                                                 true, false, 0, wxString(), 0);
    }
    int RunningParts(const CPVFileTransfer& transfer) {
        int running = 0;
        for (int i = 0; i < kMostParts; ++i) {
            running += transfer.GetPart(i).state == PVPartState::Running ? 1 : 0;
        }
        return running;
    }
    // The GETs of the file server that the transfer's address names.
    static pvlocal::RequestMatch FileServerGets(const CPVFileTransfer& transfer) {
        const std::string url(transfer.GetSourceUrl().utf8_str());
        const size_t start = url.find("://") + 3;
        pvlocal::RequestMatch match;
        match.http_method = "GET";
        match.host = url.substr(start, url.find_first_of(":/", start) - start);
        return match;
    }

    std::ostringstream log;
    std::unique_ptr<pvtransfer::ConsoleTransferHost> host;
    std::string dir;
};

TEST_F(EngineEndToEnd, AFourPartDownloadArrivesWhole) {
    const std::string data = pvtest::PatternBytes(64 * 1048576, 64);
    const std::string id = Store("big.bin", data);
    auto transfer = Download(id);
    transfer->Start();
    host->Run(*transfer);
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
    EXPECT_EQ(transfer->GetPartCount(), 4);
    EXPECT_TRUE(ReadFileBytes(dir + "/big.bin") == data);
    EXPECT_EQ(host->JoinedPath(), wxString::FromUTF8((dir + "/big.bin").c_str()));
}

TEST_F(EngineEndToEnd, FiftyPausesAndResumesAtHeldRepliesGiveTheSameFile) {
    const std::string data = pvtest::PatternBytes(64 * 1048576 + 3, 50);
    const std::string id = Store("cycles.bin", data);
    auto transfer = Download(id);
    // The information reply first, so that every later GET is a part's.
    transfer->Start();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) > 0; }, seconds(30)));
    transfer->Pause();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 0; }, seconds(30)));
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        Service().Faults().Clear();
        Service().Faults().StallNext(4, FileServerGets(*transfer), 32 * 1024);
        transfer->Resume();
        const int running = RunningParts(*transfer);
        ASSERT_GT(running, 0);
        ASSERT_TRUE(Service().Faults().WaitForStalls(static_cast<size_t>(running), std::chrono::seconds(30)));
        transfer->Pause();
        Service().Faults().ReleaseStalls();
        ASSERT_TRUE(host->Pump(
            *transfer, [&] { return RunningParts(*transfer) == 0; }, seconds(30)));
        ASSERT_TRUE(transfer->IsPaused()) << transfer->GetStatus();
    }
    Service().Faults().Clear();
    transfer->Resume();
    host->Run(*transfer);
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dir + "/cycles.bin") == data);
    // Every part's requests went on from where its file ended: each range
    // of a part starts after the previous one of the same part.
    uint64_t lastStart[4] = {0, 0, 0, 0};
    int ranges = 0;
    const uint64_t partSize = transfer->GetPartSize();
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        const std::string range = request.Header("Range");
        if (range.rfind("bytes=", 0) != 0) {
            continue;
        }
        const uint64_t first = std::stoull(range.substr(6));
        const size_t part = static_cast<size_t>(first / partSize);
        ASSERT_LT(part, 4u);
        EXPECT_GE(first, lastStart[part]) << range;
        lastStart[part] = first;
        ++ranges;
    }
    EXPECT_GT(ranges, 50);
}

TEST_F(EngineEndToEnd, ExpiredLinksAreRenewedAndTheFileArrivesWhole) {
    const std::string data = pvtest::PatternBytes(32 * 1048576 + 9, 8);
    const std::string id = Store("expiring.bin", data);
    auto transfer = Download(id);
    // The file server the service names for this id (by its last character).
    pvlocal::RequestMatch fileServer;
    fileServer.http_method = "GET";
    fileServer.host = "fs" + std::to_string(1 + id.back() % 4) + ".localhost";
    Service().Faults().StallNext(4, fileServer, 64 * 1024);
    transfer->Start();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 4; }, seconds(30)));
    ASSERT_TRUE(Service().Faults().WaitForStalls(4, std::chrono::seconds(30)));
    // Pause, expire every link, and resume: the parts' new requests meet an
    // expired link and wait for one new one together.
    transfer->Pause();
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 0; }, seconds(30)));
    ASSERT_TRUE(transfer->IsPaused()) << transfer->GetStatus();
    Service().Faults().Clear();
    Service().WithModel([](pvlocal::ServiceModel& model) {
        model.Transfers().ExpireDownloadLinks();
        return 0;
    });
    Service().ClearRequests();
    transfer->Resume();
    host->Run(*transfer);
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dir + "/expiring.bin") == data);
    int infoRequests = 0;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        infoRequests += request.Param("method") == "download.getInfo" ? 1 : 0;
    }
    // Parts that meet the expired link while a request is under way wait
    // for its answer; a part that meets it after the answer asks again.
    EXPECT_GE(infoRequests, 1);
    EXPECT_LE(infoRequests, 4);
}

}  // namespace
