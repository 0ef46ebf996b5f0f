// A transfer's figures from its progress, on the host double's clock.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/intl.h>

#include <memory>
#include <string>
#include <vector>

#include "PVAPIEvent.h"
#include "PVFileTransfer.h"
#include "PVMiscFunctions.h"
#include "PVRateCell.h"
#include "PVTransferResults.h"
#include "TempDir.h"
#include "TransferTestHost.h"
#include "libparcelviaapi.h"

namespace {

// Feeds byte positions and times to CPVFileTransfer and checks the speed, percentage, elapsed
// time, time left and column texts it derives from them. The first tests cover resumed runs, part
// workers and a folder over its children; the later ones cover stalls, large sizes, refused input
// and speed limits. Times are passed in as seconds from kT0 or set on the host's clock, so no test
// waits for real time. A run has to be in the Connecting state before its first report, and that
// report starts its clock.
constexpr int64_t kT0 = 1000000;
// GetSpeed counts in units of 1024 bytes per second, so positions are built with this factor and
// an expected speed is a byte rate divided by 1024.
constexpr uint64_t kKiB = 1024;

// Each test gets its own host and temporary folder. The transfers are built on a reference to the
// host, so they live as locals of the test and are gone before the fixture's members are
// destroyed.
class TransferProgressTest : public ::testing::Test {
protected:
    // A download of `size` bytes whose run started at kT0 with its first byte.
    std::unique_ptr<CPVFileTransfer> Running(uint64_t size, bool upload = false) {
        auto transfer = upload ? Upload(size) : Download(size);
        // The first report of a connecting transfer is what turns it into a running one, so the
        // state has to be set before UpdateTempData.
        transfer->SetState(CPVFileTransfer::State::Connecting);
        // Position 1 starts the clock but is not subtracted from the speed: 5000 bytes four
        // seconds later are expected as 5000 / 4 / 1024, not 4999 / 4 / 1024.
        EXPECT_TRUE(transfer->UpdateTempData(1, kT0));
        return transfer;
    }
    std::unique_ptr<CPVFileTransfer> Download(uint64_t size) {
        return std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                           .Url("https://fs1.localhost/f")
                                                           .File("f.bin")
                                                           .Destination("/tmp")
                                                           .Size(size));
    }
    // A second call in the same test writes the same up.bin again and sets its new length, so an
    // upload made earlier in that test then has a file of the later size behind it.
    std::unique_ptr<CPVFileTransfer> Upload(uint64_t size) {
        // A sparse file: its size is measured, never read.
        const std::string path = temp.Write("up.bin", "");
        // The file's length has to agree with the size given to the transfer below; truncate
        // extends the empty file to it without writing data.
        EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return std::make_unique<CPVFileTransfer>(
            host,
            CPVFileTransfer::Upload().Path(wxString::FromUTF8(path.c_str())).Destination("0").Size(size));
    }

    RecordingTransferHost host;
    pvtest::TempDir temp;
};

TEST_F(TransferProgressTest, ResumedBytesDoNotCountTowardsTheSpeed) {
    auto transfer = Download(10000);
    // The host's clock stands five seconds before the first report. The elapsed time of 2 checked
    // at the end shows that the run is measured from that report; measured from here it would be
    // 7.
    host.clock = kT0 - 5;
    transfer->SetResumePoint(600, "https://fs1.localhost/f");
    EXPECT_EQ(transfer->GetResumeBase(), 600u);
    transfer->SetState(CPVFileTransfer::State::Connecting);
    ASSERT_TRUE(transfer->UpdateTempData(600, kT0));
    EXPECT_TRUE(transfer->IsDownloading());
    ASSERT_TRUE(transfer->UpdateTempData(1000, kT0 + 2));
    // The 600 resumed bytes are taken off: (1000 - 600) / 2 s = 200 bytes per second, and 200 /
    // 1024 = 0.1953125. The percentage still counts them, 1000 of 10000.
    EXPECT_FLOAT_EQ(transfer->GetSpeed(), 0.1953125f);
    EXPECT_EQ(transfer->GetPercentText(), "10.00%");
    EXPECT_EQ(transfer->GetElapsed(), 2);
}

// An upload that goes on at an address used before first asks the service's
// count there; its worker reports the byte it started from (the query's), then
// the service's count and the bytes it sends from there. The speed and the
// time left come from the bytes this run moved: within 10 % of what moved
// over the time it took, whatever the saved and the service's counts were.
TEST_F(TransferProgressTest, AnUploadGoingOnFromTheServicesCountShowsTheSpeedOfThisRun) {
    // Large enough that the upload is far from done in each case: the biggest start, 2 MiB, plus
    // 20 seconds at kRate is 4145152 of 20971520 bytes. The unsigned subtraction for the bytes
    // left therefore cannot wrap.
    constexpr uint64_t kSize = 20 * 1048576;
    constexpr uint64_t kRate = 100 * kKiB;  // bytes per second
    struct Case {
        const char* what;
        bool paused;     // the run before was paused here, not saved and restored
        uint64_t saved;  // the count saved (or counted before the pause)
        uint64_t held;   // the service's count at the address
    };
    // The gap between saved and held is what could spoil the speed. In the first case, counting
    // the 2 MiB as sent would give (2097152 + 2048000) / 20 = 207257 bytes per second, about twice
    // the real 102400.
    const Case cases[] = {
        {"saved 0, the service holds 2 MiB", false, 0, 2 * 1048576},
        {"saved 512 KiB, the service holds 2 MiB", false, 512 * kKiB, 2 * 1048576},
        {"saved 0, the service holds 0", false, 0, 0},
        {"paused and resumed, the service holding more than counted", true, 10 * kRate,
         10 * kRate + 400 * kKiB},
    };
    const wxString address = "https://fs1.localhost/upload?u=up1&MAX_FILE_SIZE=0&userfile=up.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host outlives the cases, so workers of the previous one are dropped; parts[0] and
        // parts.back() below then belong to this case.
        host.parts.clear();
        host.clock = kT0 - 10;
        auto transfer = Upload(kSize);
        int64_t start = kT0;
        if (c.paused) {
            transfer->Start();
            transfer->ApplyUploadInfo(address, 0, "up1", "");
            ASSERT_EQ(host.parts.size(), 1U);
            // Reports run from 0 to 10 seconds at kRate, so the count ends at 10 * kRate, which is
            // the saved value of this case.
            for (int64_t second = 0; second <= 10; second += 2) {
                ASSERT_TRUE(transfer->UpdateThreadProgress(
                    host.parts[0].worker.id, static_cast<uint64_t>(second) * kRate, kT0 + second));
            }
            ASSERT_EQ(transfer->GetTransferred(), c.saved);
            // The paused run's worker has to end, and the transfer has to hear of it, before
            // Resume can start a new worker for the same address.
            transfer->Pause();
            host.EndWorker(host.parts[0].worker);
            transfer->OnWorkerEnded(host.parts[0].worker.id, 404, "file paused ok");
            // Ten seconds lie between the last report and the resume. A speed that reached back
            // over the pause would come out too low.
            start = kT0 + 20;
            host.clock = start;
            transfer->Resume();
        } else {
            // A restored upload gets its address and saved count before Start, so that its first
            // worker already goes on from there.
            transfer->SetUploadResume(transfer->GetLocalPath(), address, false, c.saved);
            transfer->Start();
        }
        ASSERT_FALSE(host.parts.empty());
        const RecordingTransferHost::StartedPart& part = host.parts.back();
        // The worker has to ask for the service's count first, and still carries the saved count
        // as its offset until the answer comes.
        ASSERT_TRUE(part.upload.askCountFirst);
        ASSERT_EQ(part.upload.offset, c.saved);
        // This report carries the saved count and starts the run's clock. The next one jumps to
        // the held count plus two seconds of data, and the jump must not be taken for sent bytes.
        ASSERT_TRUE(transfer->UpdateThreadProgress(part.worker.id, c.saved, start));
        for (int64_t second = 2; second <= 20; second += 2) {
            ASSERT_TRUE(transfer->UpdateThreadProgress(
                part.worker.id, c.held + static_cast<uint64_t>(second) * kRate, start + second));
        }
        const double shown = static_cast<double>(transfer->GetSpeed()) * 1024.0;
        EXPECT_NEAR(shown, static_cast<double>(kRate), 0.1 * kRate);
        // For the first case 20971520 - 2097152 - 2048000 = 16826368 bytes are left, and at 102400
        // per second the division cuts 164.3 down to 164 seconds.
        const uint64_t left = kSize - c.held - 20 * kRate;
        EXPECT_EQ(transfer->GetTimeLeftText(), FormatDuration(static_cast<uint32_t>(left / kRate)));
    }
}

// A progress event of the part that starts at `first` (its worker's report).
CPVAPIEvent PartProgress(const RecordingTransferHost& host, const CPVFileTransfer& transfer,
                         uint64_t position, int64_t time) {
    // Picks the worker whose part holds the position: a later match replaces an earlier one as
    // long as its first byte is not past the position. This relies on the host listing a
    // transfer's parts in ascending order. A transfer without parts leaves the worker null.
    const void* worker = nullptr;
    for (const auto& part : host.parts) {
        if (part.transfer == &transfer && (worker == nullptr || part.download.first <= position)) {
            worker = part.worker.id;
        }
    }
    CPVAPIEvent event(wxEVT_PV_TRANSFER_PROGRESS, -1);
    // The worker's id is an opaque pointer in the test host. It is cast to the type the event
    // carries and serves here to tell which part reports.
    event.SetResultThread(static_cast<CPVAPIThread*>(const_cast<void*>(worker)));
    event.SetResultTransfer(const_cast<CPVFileTransfer*>(&transfer));
    event.SetProgress(static_cast<int64_t>(position));
    event.SetTime(time);
    return event;
}

// Part files of an earlier run are put on disk before Start, then the running parts report twice,
// two seconds apart. Bytes found on disk belong to the transferred count and the percentage, while
// the speed comes from the arriving bytes alone.
TEST_F(TransferProgressTest, AResumedDownloadCountsTheBytesOnDiskButNotTowardsTheSpeed) {
    constexpr uint64_t kFour = 4194304;
    // The first part's file gets this many bytes. Where that equals the planned length of the
    // part, it is complete and the report loop skips it.
    constexpr uint64_t kPart = kFour / 4 + 1;
    struct Case {
        const char* what;
        uint64_t size;
        std::vector<uint64_t> onDisk;    // per part
        std::vector<uint64_t> arriving;  // per part, within two seconds
    };
    const Case cases[] = {
        {"one part", 10000, {600}, {400}},
        {"four parts at different points", kFour, {kPart, 1000, 0, 500}, {0, 1000, 2000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pvtest::TempDir dir;
        auto transfer =
            std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                        .Url("k3x9ab")
                                                        .File("f.bin")
                                                        .Destination(wxString::FromUTF8(dir.Path()))
                                                        .Size(c.size));
        // The size and link have to be applied before PlanParts, which divides the file into the
        // parts the positions below are computed from.
        transfer->ApplyDownloadInfo("https://fs1.localhost/dl/t/f.bin", c.size, "f.bin");
        const uint64_t partSize = transfer->PlanParts();
        uint64_t done = 0;
        uint64_t moved = 0;
        for (size_t i = 0; i < c.onDisk.size(); ++i) {
            // The names are built from the file name, the transfer's id and the part number, as in
            // f.bin.k3x9ab.part0; under other names the earlier bytes would not be found.
            dir.Write("f.bin.k3x9ab.part" + std::to_string(i), std::string(c.onDisk[i], 'p'));
            done += c.onDisk[i] + c.arriving[i];
            moved += c.arriving[i];
        }
        // Made for this size by an earlier run.
        dir.Write("f.bin.k3x9ab.size", std::to_string(c.size) + "\n");
        // PartProgress matches parts by the transfer's address. The previous case's transfer is
        // freed by now and its address may be used again, so old entries must not stay.
        host.parts.clear();
        transfer->Start();
        ASSERT_TRUE(transfer->IsConnecting()) << transfer->GetStatus();
        // Each running part reports where it starts, then its new bytes.
        for (const int64_t second : {int64_t(0), int64_t(2)}) {
            for (size_t i = 0; i < c.onDisk.size(); ++i) {
                if (c.onDisk[i] == transfer->PlannedPartLength(static_cast<int>(i))) {
                    continue;
                }
                // Positions count from the start of the whole file, not of the part: the second
                // part begins at partSize and, with 1000 bytes on disk, first reports partSize +
                // 1000, then partSize + 2000.
                const uint64_t position = i * partSize + c.onDisk[i] + (second == 0 ? 0 : c.arriving[i]);
                ApplyTransferProgress(*transfer, *transfer,
                                      PartProgress(host, *transfer, position, kT0 + second));
            }
        }
        EXPECT_FALSE(transfer->IsError()) << transfer->GetErrorText();
        // In the four-part case 1048577 + 2000 + 2000 + 1500 = 1054077 bytes are done, which is
        // 25.13% of 4194304.
        EXPECT_EQ(transfer->GetTransferredText(), FormatSpeed(static_cast<float>(done)));
        EXPECT_EQ(
            transfer->GetPercentText(),
            wxString::Format("%.2f%%", static_cast<double>(done) / static_cast<double>(c.size) * 100.0));
        // Only the arriving bytes count: 4000 in two seconds in the four-part case, so 4000 / 2 /
        // 1024 = 1.953125.
        EXPECT_FLOAT_EQ(transfer->GetSpeed(), static_cast<float>(moved / 2.0 / 1024.0));
    }
}

// Reports go to the children, and ApplyTransferProgress carries them on to the folder, whose
// percentage, count, speed and time left are checked after the steps.
TEST_F(TransferProgressTest, AFolderFollowsTheProgressOfItsChildren) {
    pvtest::TempDir dir;
    CPVFileTransfer top(host, CPVFileTransfer::Download()
                                  .Url("9")
                                  .File("Trip")
                                  .Destination(wxString::FromUTF8(dir.Path()))
                                  .IsFile(false)
                                  .IncludeSubfolders(true));
    host.tree = &top;
    libpvapi::FolderContents listing;
    const char* files[][2] = {{"aaaa11", "a.bin"}, {"bbbb22", "b.bin"}, {"cccc33", "c.bin"}};
    for (size_t i = 0; i < 3; ++i) {
        auto record = std::make_unique<libpvapi::FileInfo>();
        record->id = files[i][0];
        record->name = files[i][1];
        // The sizes are 1000, 2000 and 3000, which makes the folder's 6000.
        record->file_size = static_cast<int64_t>(1000 * (i + 1));
        listing.AddFile(std::move(record));
    }
    top.SetFolderContents(listing);
    top.ContinueFolderSetup();
    top.Start();
    ASSERT_EQ(top.GetSize(), 6000u);
    CPVFileTransfer& a = *top.GetChildren()[0];
    CPVFileTransfer& b = *top.GetChildren()[1];
    // The first two children get their links so that they have workers to report for. The third
    // stays queued and adds nothing to the transferred count, though its 3000 bytes are part of
    // the folder's size.
    a.ApplyDownloadInfo("https://fs1.localhost/dl/t/a.bin", 1000, "a.bin");
    b.ApplyDownloadInfo("https://fs1.localhost/dl/t/b.bin", 2000, "b.bin");
    ASSERT_TRUE(top.GetChildren()[2]->IsQueued());
    struct Step {
        CPVFileTransfer* child;
        uint64_t position;
        int64_t second;
        const char* percent;  // the folder's
        uint64_t transferred;
    };
    // A child's count moves at its speed samples, so a folder follows a step behind.
    const Step steps[] = {
        {&a, 400, 0, "-", 0},          {&b, 500, 0, "-", 0},          {&a, 800, 2, "13.33%", 800},
        {&b, 1500, 2, "38.33%", 2300}, {&b, 1800, 4, "43.33%", 2600},
    };
    // In the third step the folder shows 800 of 6000, 13.33%: the second child's first report of
    // 500 is not in it yet. That child enters with its next report, 800 + 1500 = 2300, or 38.33%.
    for (const Step& step : steps) {
        ApplyTransferProgress(top, *step.child,
                              PartProgress(host, *step.child, step.position, kT0 + step.second));
        EXPECT_EQ(top.GetPercentText(), step.percent) << step.position;
        EXPECT_EQ(top.GetTransferredText(),
                  step.transferred == 0 ? wxString("-") : FormatSpeed(static_cast<float>(step.transferred)))
            << step.position;
    }
    // The folder's run began with its first child's first report.
    EXPECT_EQ(top.GetSpeedText(), FormatSpeed(650.0f) + "/s");
    // The last step leaves 2600 bytes after four seconds, 650 per second. The remaining 3400 / 650
    // = 5.2 is shown as 5 seconds.
    EXPECT_EQ(top.GetTimeLeftText(), FormatDuration(5));
}

// Reaching the last byte alone does not finish a running transfer: its status stays and its time
// left is "-". In the Finishing state the same report shows "Finished" and "Complete"; an upload's
// status then moves on to Finished, while a download's stays at Finishing.
TEST_F(TransferProgressTest, CompleteShowsAHundredPercentAndFinishingShowsFinished) {
    struct Case {
        bool upload;
        CPVFileTransfer::State state;
        const char* timeLeft;
        const char* transferredText;
        const char* statusAfter;
    };
    const Case cases[] = {
        {false, CPVFileTransfer::State::Downloading, "-", nullptr, "Downloading"},
        {false, CPVFileTransfer::State::Finishing, "Finished", "Complete", "Finishing"},
        {true, CPVFileTransfer::State::Uploading, "-", nullptr, "Uploading"},
        {true, CPVFileTransfer::State::Finishing, "Finished", "Complete", "Finished"},
    };
    for (const Case& c : cases) {
        const wxString status = CPVFileTransfer::StatusText(c.state);
        auto transfer = Running(5000, c.upload);
        // Set after Running, because the first report there has already moved the transfer out of
        // Connecting.
        transfer->SetState(c.state);
        ASSERT_TRUE(transfer->UpdateTempData(5000, kT0 + 4));
        EXPECT_EQ(transfer->GetPercentText(), "100%") << status;
        EXPECT_FLOAT_EQ(transfer->GetPercent(), 100.0f);
        EXPECT_EQ(transfer->GetTimeLeftText(), c.timeLeft) << status;
        EXPECT_EQ(transfer->GetTransferredText(),
                  c.transferredText ? wxString(c.transferredText) : FormatSpeed(5000.0f))
            << status;
        EXPECT_EQ(transfer->GetStatus(), c.statusAfter) << status;
        EXPECT_FLOAT_EQ(transfer->GetSpeed(), 5000.0f / 4 / 1024) << status;
    }
}

// Without a known size no share or time left can be computed. The position 100 is still accepted,
// unlike a position beyond a known size, and the texts stay at "-".
TEST_F(TransferProgressTest, SizeZeroNeverChangesItsFigures) {
    auto transfer = Running(0);
    EXPECT_TRUE(transfer->UpdateTempData(100, kT0 + 3));
    EXPECT_EQ(transfer->GetSizeText(), "-");
    EXPECT_EQ(transfer->GetPercentText(), "-");
    EXPECT_EQ(transfer->GetTransferredText(), "-");
    EXPECT_EQ(transfer->GetSpeedText(), "-");
}

TEST_F(TransferProgressTest, SlowedTransferShowsItsRecentSpeedUnlessLimited) {
    struct Case {
        float limit;
        float expected;  // kB/s
    };
    // 10240000 bytes after ten seconds, then 10342400 after twelve. The average of the whole run
    // is 10342400 / 12 / 1024 = 841.7, far from the recent 50, so the two ways of measuring cannot
    // be confused.
    const uint64_t fast = 1000 * kKiB * 10;      // ten seconds at 1000 kB/s
    const uint64_t slow = fast + 50 * kKiB * 2;  // then two at 50 kB/s
    for (const Case c : {Case{0, 50.0f}, Case{100, static_cast<float>(slow) / 12 / 1024}}) {
        auto transfer = Running(100 * fast);
        // With a limit set, the average over the whole run is shown even after a slow stretch;
        // without one, the speed of the latest stretch is.
        transfer->SetSpeedLimit(c.limit);
        ASSERT_TRUE(transfer->UpdateTempData(fast, kT0 + 10));
        EXPECT_NEAR(transfer->GetSpeed(), 1000.0f, 0.01f);
        ASSERT_TRUE(transfer->UpdateTempData(slow, kT0 + 12));
        EXPECT_NEAR(transfer->GetSpeed(), c.expected, 0.01f) << "limit " << c.limit;
    }
}

TEST_F(TransferProgressTest, ShortStallKeepsTheSampleAndALongOneShowsSpeedZero) {
    auto transfer = Running(1000 * kKiB);
    ASSERT_TRUE(transfer->UpdateTempData(100 * kKiB, kT0 + 10));
    const float average = transfer->GetSpeed();
    EXPECT_EQ(transfer->GetTransferred(), 100 * kKiB);
    // 20 seconds without a byte: the sample stays, the average shows.
    ASSERT_TRUE(transfer->UpdateTempData(100 * kKiB, kT0 + 30));
    // The 100 KiB are now spread over 30 seconds instead of 10, so the average falls from 10 to
    // 3.33.
    EXPECT_NEAR(transfer->GetSpeed(), average * 10 / 30, 0.001f);
    EXPECT_NE(transfer->GetSpeedText(), "-");
    // 30 seconds: the sampled rate 0 is taken and the speed shows "-".
    ASSERT_TRUE(transfer->UpdateTempData(100 * kKiB, kT0 + 40));
    EXPECT_EQ(transfer->GetSpeed(), 0.0f);
    EXPECT_EQ(transfer->GetSpeedText(), "-");
    // The sample point moved on: with new bytes the average shows again.
    ASSERT_TRUE(transfer->UpdateTempData(110 * kKiB, kT0 + 41));
    // The speed is again the run's average, 110 KiB / 41 s = 2.68, and not the 10 KiB of the last
    // second.
    EXPECT_NEAR(transfer->GetSpeed(), 110.0f / 41, 0.01f);
}

TEST_F(TransferProgressTest, MoreThanFourGibibytesInOneRun) {
    const uint64_t gib = uint64_t(1) << 30;
    auto transfer = Running(10 * gib);
    // 5 GiB does not fit in 32 bits and would wrap to 1 GiB there, giving a fifth of the speed and
    // 10% instead of 50%.
    ASSERT_TRUE(transfer->UpdateTempData(5 * gib, kT0 + 10));
    EXPECT_FLOAT_EQ(transfer->GetSpeed(), static_cast<float>(5 * gib / 10.0 / 1024));
    EXPECT_EQ(transfer->GetPercentText(), "50.00%");
    EXPECT_EQ(transfer->GetTimeLeftText(), FormatDuration(10));
}

TEST_F(TransferProgressTest, AClockThatWentBackChangesNothing) {
    auto transfer = Running(1000);
    ASSERT_TRUE(transfer->UpdateTempData(500, kT0 + 5));
    const wxString percent = transfer->GetPercentText();
    const float speed = transfer->GetSpeed();
    // The time lies before the start of the run. The report is answered with true, yet its
    // position 900 is dropped with it and the figures stay at 500 of 1000.
    EXPECT_TRUE(transfer->UpdateTempData(900, kT0 - 3));
    EXPECT_EQ(transfer->GetPercentText(), percent);
    EXPECT_EQ(transfer->GetSpeed(), speed);
    EXPECT_EQ(transfer->GetElapsed(), 5);
}

TEST_F(TransferProgressTest, APositionPastTheSizeIsRefused) {
    auto transfer = Running(1000);
    ASSERT_TRUE(transfer->UpdateTempData(500, kT0 + 5));
    // One byte past the size is enough to be refused: the call returns false, logs both numbers
    // and leaves the 50.00% of the last good report.
    EXPECT_FALSE(transfer->UpdateTempData(1001, kT0 + 6));
    EXPECT_EQ(transfer->GetPercentText(), "50.00%");
    EXPECT_TRUE(host.debugLog.Contains("Transferred 1001 is higher than size 1000"));
}

TEST_F(TransferProgressTest, PausedErroredAndFinishedTransfersKeepTheirFigures) {
    using State = CPVFileTransfer::State;
    for (const State state : {State::Paused, State::Error, State::Finished}) {
        auto transfer = Running(1000);
        ASSERT_TRUE(transfer->UpdateTempData(500, kT0 + 5));
        transfer->SetState(state);
        // A late report in one of these states is no error, so the answer is true, but its 800
        // must not replace the 500 shown.
        EXPECT_TRUE(transfer->UpdateTempData(800, kT0 + 6));
        EXPECT_EQ(transfer->GetPercentText(), "50.00%") << CPVFileTransfer::StatusText(state);
    }
}

TEST_F(TransferProgressTest, ColumnTexts) {
    auto transfer = Running(2048);
    ASSERT_TRUE(transfer->UpdateTempData(1024, kT0 + 2));
    EXPECT_EQ(transfer->GetSizeText(), FormatSpeed(2048.0f));
    // The speed text is made from bytes per second, 1024 / 2 = 512, not from the 0.5 that
    // corresponds to it in GetSpeed's unit. The remaining 1024 bytes then take two seconds.
    EXPECT_EQ(transfer->GetSpeedText(), FormatSpeed(512.0f) + "/s");
    EXPECT_EQ(transfer->GetElapsedText(), FormatDuration(2));
    EXPECT_EQ(transfer->GetTransferredText(), FormatSpeed(1024.0f));
    EXPECT_EQ(transfer->GetTimeLeftText(), FormatDuration(2));
}

TEST_F(TransferProgressTest, SpeedLimitReachesTheSharedRateCell) {
    auto transfer = Download(1000);
    // The cell is fetched once, before the limits are set. Its value has to change in place, since
    // a holder of the pointer would not notice a replacement.
    const std::shared_ptr<PVRateCell> cell = transfer->GetRateCell();
    ASSERT_TRUE(cell);
    transfer->SetSpeedLimit(100);
    EXPECT_EQ(cell->GetBytesPerSecond(), 102400u);
    // The limit is in units of 1024 bytes and may be a fraction: 0.5 becomes 512 bytes per second.
    // Zero and negative values both become 0.
    transfer->SetSpeedLimit(0.5f);
    EXPECT_EQ(cell->GetBytesPerSecond(), 512u);
    transfer->SetSpeedLimit(0);
    EXPECT_EQ(cell->GetBytesPerSecond(), 0u);
    transfer->SetSpeedLimit(-3);
    EXPECT_EQ(cell->GetBytesPerSecond(), 0u);
}

TEST_F(TransferProgressTest, TheDirectionBudgetIsTheParentOfEveryCell) {
    // The budget has to be on the host before the transfer is made for its cell to get it as
    // parent. Only the download budget is set, so the upload's cell has none.
    host.downloadBudget = std::make_shared<PVRateCell>();
    auto transfer = Download(1000);
    EXPECT_EQ(transfer->GetRateCell()->GetParent(), host.downloadBudget);
    EXPECT_EQ(Upload(10)->GetRateCell()->GetParent(), nullptr);
}

}  // namespace
