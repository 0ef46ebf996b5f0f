// The saved queue across a restart, in this process against the local
// service: a folder upload stopped part-way is saved, the program "ends",
// and the folder read back from the saved queue goes on where it stood.
#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVTransferQueue.h"
#include "PatternBytes.h"
#include "ServiceHostTest.h"
#include "WxText.h"

namespace {

using std::chrono::seconds;

// The queue only keeps the rows here: the console host runs the transfers.
class KeepingQueueHost : public PVTransferQueueHost {
public:
    bool IsRunning() override { return true; }
    bool IsLoggedIn() override { return true; }
    int GetMaxSimultaneous(bool) override { return 1; }
    int GetSpeedBudget(bool) override { return 0; }
    void SetCurrentSpeed(bool, float) override {}
    bool ReadFlag(const wxString&, bool fallback) override { return fallback; }
    void DebugLog(const wxString&) override {}
    void ShowMessage(const wxString& text) override { activity.push_back(text); }
    bool ConfirmCancelActive() override { return true; }

    std::vector<wxString> activity;
};

class SavedQueueEndToEnd : public pvtest::ServiceHostTest {
protected:
    void SetUp() override {
        ServiceHostTest::SetUp();
        host->SetUserEmail(kEmail);
        host->SetChildLimits(1, kMostParts, 0);
        config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString,
                                                pvtest::FromUtf8(Temp().File("queue.ini")), wxEmptyString,
                                                wxCONFIG_USE_LOCAL_FILE);
    }
    int Count(const std::string& method) {
        int count = 0;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            count += request.Param("method") == method ? 1 : 0;
        }
        return count;
    }
    void SetAcceptLimit(int64_t limit) {
        Service().WithModel([limit](pvlocal::ServiceModel& model) {
            model.Transfers().Behaviour().accept_limit = limit;
            return 0;
        });
    }
    // name -> bytes of the files the service holds in a folder, and the
    // names of its sub-folders by their ids.
    std::multimap<std::string, std::string> FilesIn(const std::string& folder) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            std::multimap<std::string, std::string> files;
            for (const pvlocal::StoredFile* file : model.Transfers().FilesIn(kEmail, folder)) {
                files.emplace(file->name, file->bytes->ReadAll());
            }
            return files;
        });
    }
    std::multimap<std::string, std::string> FoldersIn(const std::string& folder) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            std::multimap<std::string, std::string> folders;
            const std::string owner = model.Content().FindFolder(folder)->owner;
            for (const pvlocal::StoredFolder* child : model.Content().FoldersIn(owner, folder)) {
                folders.emplace(child->name, child->id);
            }
            return folders;
        });
    }

    std::unique_ptr<wxFileConfig> config;
};

TEST_F(SavedQueueEndToEnd, AFolderUploadStoppedPartWayGoesOnAfterARestart) {
    const std::string big = pvtest::PatternBytes(3 * 1048576 + 5, 31);
    const std::string top = Temp().File("Outgoing");
    Temp().Write("Outgoing/a.txt", "first file");
    Temp().Write("Outgoing/Inner/big.bin", big);
    const std::string bigPath = top + "/Inner/big.bin";

    // The earlier run: one file at a time; the big file's first piece is
    // only partly kept by the service, and its answer is held.
    KeepingQueueHost firstList;
    PVTransferQueue first(firstList);
    CPVFileTransfer* folder = nullptr;
    {
        auto made = std::make_unique<CPVFileTransfer>(*host, CPVFileTransfer::Upload()
                                                                 .Path(pvtest::FromUtf8(top))
                                                                 .Destination("0")
                                                                 .IsFile(false)
                                                                 .IncludeSubfolders(true));
        folder = made.get();
        first.Rows().InsertRow(std::move(made));
    }
    CPVFileTransfer* bigFile = folder->FindChild(pvtest::FromUtf8(bigPath), true);
    ASSERT_NE(bigFile, nullptr);
    constexpr uint64_t kKept = 300000;
    SetAcceptLimit(kKept);
    folder->Start();
    // The big file's upload address is asked for on this thread's events:
    // once it is started, the next PUT is its own.
    ASSERT_TRUE(host->Pump(
        *folder, [&] { return bigFile->IsActive() || folder->IsError(); }, seconds(30)));
    ASSERT_FALSE(folder->IsError()) << folder->FirstErrorText();
    pvlocal::RequestMatch puts;
    puts.http_method = "PUT";
    Service().Faults().StallNext(1, puts, 0);
    ASSERT_TRUE(host->Pump(
        *folder, [&] { return bigFile->GetTransferred() > kKept; }, seconds(30)));
    ASSERT_TRUE(Service().Faults().WaitForStalls(1, seconds(30)));
    folder->Pause();
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(host->Pump(
        *folder, [&] { return bigFile->GetPart(0).state != PVPartState::Running; }, seconds(30)));
    const std::string outgoing(folder->GetRemoteID().utf8_str());
    ASSERT_FALSE(outgoing.empty());
    std::string uploadId;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        uploadId = request.method == "PUT" ? request.Param("u") : uploadId;
    }
    ASSERT_FALSE(uploadId.empty());
    const uint64_t counted = bigFile->GetTransferred();
    first.Rows().WriteSavedQueue(*config);
    host->Drain();

    // The restart: the rows are gone, the saved queue is read back and the
    // folder started again, the service keeping every byte now.
    first.Rows().ClearQueue();
    SetAcceptLimit(0);
    Service().ClearRequests();
    KeepingQueueHost secondList;
    PVTransferQueue second(secondList);
    second.Rows().RestoreSavedQueue(
        *config, [&](const PVAddRequest& request) { return second.Rows().AddTransfer(*host, request); });
    ASSERT_EQ(second.Rows().GetRowCount(), 1);
    CPVFileTransfer* restored = second.Rows().GetTransfer(0);
    ASSERT_TRUE(restored->IsFolder());
    EXPECT_EQ(restored->GetRemoteID(), pvtest::FromUtf8(outgoing));
    ASSERT_NE(restored->FindChild(pvtest::FromUtf8(bigPath), true), nullptr);
    EXPECT_EQ(restored->FindChild(pvtest::FromUtf8(bigPath), true)->GetTransferred(), counted);
    restored->Start();
    host->Run(*restored);
    ASSERT_TRUE(restored->IsFinished(false)) << restored->FirstErrorText();

    // No folder was made a second time, and the big file went on from what
    // the service held rather than from its first byte.
    EXPECT_EQ(Count("folders.create"), 0);
    std::vector<std::string> ranges;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.method == "PUT" && request.Param("u") == uploadId) {
            ranges.push_back(request.Header("Content-Range"));
        }
    }
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges[0].rfind("bytes " + std::to_string(kKept) + "-", 0), 0u) << ranges[0];
    // The service holds the tree once, every file whole.
    const auto sub = FoldersIn(outgoing);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub.begin()->first, "Inner");
    EXPECT_EQ(FilesIn(outgoing), (std::multimap<std::string, std::string>{{"a.txt", "first file"}}));
    const auto inner = FilesIn(sub.begin()->second);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner.begin()->first, "big.bin");
    EXPECT_TRUE(inner.begin()->second == big);
}

}  // namespace
