// Running the queue's rows: starts within the limits, the next start, errored
// rows, finishes, the download information codes and sharing the direction's
// speed budget, over the recording host.

#include <gtest/gtest.h>
#include <wx/intl.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVRateCell.h"
#include "PVTransferScheduler.h"
#include "TransferQueueFixture.h"

namespace {

// Plays the part of the workers around a transfer scheduler: the tests queue rows, report
// finishes, failures and download information by hand, and then check the row states, the counters
// and what the host recorded. A finish takes two calls, FinishedTransfer for the row that ended
// and StartNextTransfer for the slot it freed. Most tests use the fixture's own host, store and
// scheduler, while those that loop over a setting build a fresh QueueTestHost for each pass. The
// later tests look at the speed budget, which DistributeSpeed shares among the running rows, and
// at what the row store tells its scheduler.
class TransferSchedulerTest : public TransferQueueFixture {};

// --- scheduling ---------------------------------------------------------------

TEST_F(TransferSchedulerTest, TwoOfFiveRunAndEachFinishStartsTheNextInRowOrder) {
    // Without the automatic start a finish is still counted, but its slot stays empty, so the
    // active count falls from 2 to 0. With it the count stays at 2.
    for (const bool autoNext : {true, false}) {
        QueueTestHost fresh;
        fresh.autoNext = autoNext;
        // Finished rows stay in the store in both passes, so the passes differ only in the
        // automatic start.
        fresh.autoClear = false;
        std::vector<CPVFileTransfer*> rows;
        for (const char* id : {"bbbbb0", "bbbbb1", "bbbbb2", "bbbbb3", "bbbbb4"}) {
            rows.push_back(fresh.AddDownload(id));
        }
        fresh.queue.Scheduler().StartItems();
        EXPECT_EQ(fresh.queue.Scheduler().GetActiveDownloads(), 2);
        EXPECT_TRUE(rows[0]->IsActive() && rows[1]->IsActive() && rows[2]->IsQueued());
        // The second row ends before the first, so that the choice of rows[2] shows row order at
        // work and not the place of the row that ended.
        fresh.queue.Scheduler().FinishedTransfer(rows[1]);
        fresh.queue.Scheduler().StartNextTransfer(false);
        EXPECT_EQ(rows[2]->IsActive(), autoNext);
        EXPECT_TRUE(rows[3]->IsQueued());
        fresh.queue.Scheduler().FinishedTransfer(rows[0]);
        fresh.queue.Scheduler().StartNextTransfer(false);
        EXPECT_EQ(rows[3]->IsActive(), autoNext);
        EXPECT_TRUE(rows[4]->IsQueued());
        EXPECT_EQ(fresh.queue.Scheduler().GetActiveDownloads(), autoNext ? 2 : 0);
        EXPECT_EQ(fresh.queue.Rows().GetCompletedDownloads(), 2);
    }
}

TEST_F(TransferSchedulerTest, APausedRowIsSkippedByTheNextStartButStartedByStartItems) {
    host.maxDownloads = 1;
    CPVFileTransfer* paused = host.AddDownload("aaaaa0");
    CPVFileTransfer* queued = host.AddDownload("aaaaa1");
    scheduler.TransferFile(paused, true);
    SelectRows({0});
    scheduler.StopSelectedItems();
    ASSERT_TRUE(paused->IsPaused());
    // One slot is free and the paused row comes first in the list. The slot must still go to the
    // queued row behind it, because a pause holds until the user starts the row again.
    scheduler.StartNextTransfer(false);
    EXPECT_TRUE(paused->IsPaused());
    EXPECT_TRUE(queued->IsActive());
    SelectRows({1});
    scheduler.StopSelectedItems();
    // Both rows are paused by now. The limit goes up to two so that StartItems has room for both
    // and neither stays behind for want of a slot.
    host.maxDownloads = 2;
    scheduler.StartItems();
    EXPECT_TRUE(paused->IsActive());
    EXPECT_TRUE(queued->IsActive());
}

TEST_F(TransferSchedulerTest, NothingStartsWhileLoggedOut) {
    host.loggedIn = false;
    CPVFileTransfer* errored = host.AddDownload("aaaaa0");
    CPVFileTransfer* queued = host.AddDownload("aaaaa1");
    errored->SetError("gone");
    // Setting the error may have written an activity line. Clearing here makes the emptiness check
    // below speak for StartItems alone.
    host.activity.clear();
    scheduler.StartItems();
    EXPECT_TRUE(queued->IsQueued());
    EXPECT_TRUE(errored->IsQueued()) << "errored and paused rows become queued";
    EXPECT_TRUE(host.parts.empty());
    EXPECT_TRUE(host.activity.empty());
    // The answer is true although nobody is logged in. The finished folder in
    // AFinishedFolderDoesNotStartAgain is the case that answers false.
    EXPECT_TRUE(scheduler.TransferFile(queued, false));
}

TEST_F(TransferSchedulerTest, ErroredRowsResumeWhenTheirTimeHasCome) {
    host.autoResume = true;
    host.resumeMinutes = 5;
    CPVFileTransfer* errored = host.AddDownload("aaaaa0");
    errored->SetError("cut");
    scheduler.CheckErroredTransfers();
    EXPECT_TRUE(errored->IsError());
    EXPECT_TRUE(store.GetTexts(0)[0].StartsWith("[Resume in "));
    // Five minutes are 300 seconds on the host's clock. At 299 the row still waits and at 299 + 2
    // = 301 it runs; nothing happens between the checks, since the clock moves only when the test
    // moves it.
    host.clock += 299;
    scheduler.CheckErroredTransfers();
    EXPECT_TRUE(errored->IsError());
    host.clock += 2;
    scheduler.CheckErroredTransfers();
    EXPECT_TRUE(errored->IsActive());
}

TEST_F(TransferSchedulerTest, FinishedTransferClearsOrKeepsTheRow) {
    for (const bool autoClear : {true, false}) {
        QueueTestHost fresh;
        fresh.autoClear = autoClear;
        CPVFileTransfer* upload = fresh.AddUpload("a.txt");
        fresh.queue.Scheduler().TransferFile(upload, true);
        fresh.queue.Scheduler().FinishedTransfer(upload);
        // With clearing on, the row has left the store by now, so the test asks for the row count
        // and does not read through the upload pointer.
        EXPECT_EQ(fresh.queue.Rows().GetRowCount(), autoClear ? 0 : 1) << autoClear;
        EXPECT_GE(fresh.saves, 1);
    }
}

TEST_F(TransferSchedulerTest, AFinishedFolderDoesNotStartAgain) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 1);
    folder->GetChildren()[0]->FinishTransfer(false);
    folder->FinishTransfer(false);
    host.activity.clear();
    EXPECT_FALSE(scheduler.TransferFile(folder, false));
    EXPECT_TRUE(folder->IsFinished(false));
    // The refused start leaves exactly one activity line, counted from the clear just before the
    // call.
    EXPECT_EQ(host.activity.size(), 1U);
}

TEST_F(TransferSchedulerTest, DownloadInformationCodes) {
    // One slot makes the second row wait. It starts from within UpdateDownloadInfo once the first
    // row errors, with no separate StartNextTransfer call. The third argument changes its meaning
    // with the code: an error text with 0, a password with 2, and the file's address when a larger
    // number comes with a file name.
    host.maxDownloads = 1;
    // 0: the row errors and the next one starts.
    CPVFileTransfer* first = host.AddDownload("aaaaa0");
    CPVFileTransfer* second = host.AddDownload("aaaaa1");
    scheduler.UpdateDownloadInfo(first, wxString(), "No such file", 0);
    EXPECT_TRUE(first->IsError());
    EXPECT_EQ(first->GetErrorText(), "No such file");
    EXPECT_TRUE(second->IsActive());
    // 1 on a top-level row: the row goes.
    CPVFileTransfer* cancelled = host.AddDownload("aaaaa2");
    scheduler.UpdateDownloadInfo(cancelled, wxString(), wxString(), 1);
    // Three rows were added and the cancelled one is gone, which leaves the errored first and the
    // running second.
    EXPECT_EQ(store.GetRowCount(), 2);
    // 1 on a child: it errors with the password text.
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 1);
    CPVFileTransfer* child = folder->GetChildren()[0].get();
    scheduler.UpdateDownloadInfo(child, wxString(), wxString(), 1);
    EXPECT_EQ(child->GetErrorText(), _("A file with a password was cancelled and will be ignored"));
    // 2: asked again with the password.
    const size_t asked = host.RequestsOf("download-info").size();
    scheduler.UpdateDownloadInfo(second, wxString(), "secret", 2);
    EXPECT_EQ(host.RequestsOf("download-info").size(), asked + 1);
    EXPECT_EQ(host.RequestsOf("download-info").back().password, "secret");
    // A reply for a deleted row changes nothing.
    CPVFileTransfer* gone = host.AddDownload("aaaaa3");
    // The first call removes the row, so the second one passes a pointer that no longer belongs to
    // the store. The scheduler has to look the pointer up among its rows before it reads through
    // it.
    scheduler.UpdateDownloadInfo(gone, wxString(), wxString(), 1);
    scheduler.UpdateDownloadInfo(gone, "x.bin", "https://fs1.localhost/get/x", 5);
    EXPECT_EQ(store.FindItem(wxString("aaaaa3"), &CPVFileTransfer::CompareItem), -1);
    EXPECT_TRUE(host.asserts.empty());
}

TEST_F(TransferSchedulerTest, ANewDownloadLinkReachesTheDebugLogWithItsTokenMasked) {
    host.maxDownloads = 0;
    CPVFileTransfer* row = host.AddDownload("aaaaa4");
    host.debugLog.clear();
    scheduler.UpdateDownloadInfo(row, "report.pdf",
                                 "https://fs1.localhost:4443/dl/dl-s3cret-token/report.pdf", 1000);
    // The mask replaces both path segments between the port and the file name, "dl" and the token
    // after it, so the line still shows which server and which file were meant.
    EXPECT_TRUE(host.debugLog.Contains("Setting URL to https://fs1.localhost:4443/********/report.pdf\n"))
        << host.debugLog;
    EXPECT_FALSE(host.debugLog.Contains("dl-s3cret-token")) << host.debugLog;
    EXPECT_EQ(row->GetInfo().GetUrl(), "https://fs1.localhost:4443/dl/dl-s3cret-token/report.pdf")
        << "only the log line is masked";
}

// A slot that came free while the next rows still waited for their
// information is taken by the first of them to get it, not left free until
// another transfer ends.
TEST_F(TransferSchedulerTest, AFreeSlotGoesToARowWhoseInformationArrivesLater) {
    host.maxDownloads = 1;
    host.autoClear = false;
    CPVFileTransfer* running = host.AddDownload("aaaaa0");
    // Built by hand because the row has to be waiting for its information before it enters the
    // store. It sits between the running and the queued row.
    auto waiting = std::make_unique<CPVFileTransfer>(
        host, CPVFileTransfer::Download().Url("aaaaa1").File("aaaaa1").Destination(
                  wxString::FromUTF8(host.temp.Path())));
    waiting->SetState(CPVFileTransfer::State::GettingInfo);
    // Taken before the move, since the store owns the object afterwards and the unique_ptr is
    // empty.
    CPVFileTransfer* late = waiting.get();
    store.InsertRow(std::move(waiting));
    CPVFileTransfer* queued = host.AddDownload("aaaaa2");
    ASSERT_TRUE(scheduler.TransferFile(running, true));
    scheduler.FinishedTransfer(running);
    scheduler.StartNextTransfer(false);
    EXPECT_TRUE(queued->IsActive()) << "a queued row behind a waiting one takes the slot";
    scheduler.FinishedTransfer(queued);
    scheduler.StartNextTransfer(false);
    // The slot is free, but the row has no address to fetch from yet and is passed over.
    EXPECT_FALSE(late->IsActive());
    // The arriving information must start the row by itself, as no further finish will come to
    // trigger a start.
    scheduler.UpdateDownloadInfo(late, "aaaaa1.bin", "https://fs1.localhost/get/aaaaa1", 1000);
    EXPECT_TRUE(late->IsActive()) << late->GetStatus().ToStdString();
    EXPECT_TRUE(host.asserts.empty());
}

// --- sharing ------------------------------------------------------------------

TEST(BudgetShare, Table) {
    struct Case {
        float budget;
        std::vector<float> speeds;
        std::vector<float> limits;
    };
    // Speeds are listed slowest first, and a limit of 0 leaves a file free. In the first case 90 /
    // 3 = 30; the file at 10 stays below that and is left free, and the remaining 80 is split into
    // 40 for each of the other two. A budget of 0 means no limit for anyone.
    const Case cases[] = {
        {90, {10, 50, 60}, {0, 40, 40}},
        {0, {10, 50}, {0, 0}},
        {0, {0, 0}, {0, 0}},
        {100, {0}, {0}},
        {100, {30, 30, 30, 30}, {25, 25, 25, 25}},
        {100, {}, {}},
    };
    for (const Case& c : cases) {
        // The vectors are compared exactly, which works because the shares in the table are whole
        // numbers.
        EXPECT_EQ(PVTransferScheduler::ShareBudget(c.budget, c.speeds), c.limits) << c.budget;
    }
    // Fractions within the same whole number do not order two speeds: 10.2 and 10.9 tie, while
    // 11.3 against 10.2 gives 1. Small wobbles therefore need not reshuffle the running files.
    EXPECT_EQ(PVTransferScheduler::CompareSpeedValues(10.2F, 10.9F), 0);
    EXPECT_EQ(PVTransferScheduler::CompareSpeedValues(11.3F, 10.2F), 1);
    EXPECT_EQ(PVTransferScheduler::CompareSpeedValues(9.0F, 10.5F), -1);
}

TEST_F(TransferSchedulerTest, TheDirectionBudgetIsTheParentOfEveryTransfersCell) {
    host.downloadBudgetKB = 90;
    host.maxDownloads = 3;
    CPVFileTransfer* a = host.AddDownload("aaaaa0");
    CPVFileTransfer* b = host.AddDownload("aaaaa1");
    scheduler.StartItems();
    // The host states kilobytes and the cell counts bytes, so 90 becomes 92160.
    EXPECT_EQ(scheduler.GetDirectionBudget(false)->GetBytesPerSecond(), 90U * 1024U);
    // Already when their workers started: no first block slips past it.
    ASSERT_FALSE(host.parts.empty());
    for (const auto& part : host.parts) {
        EXPECT_EQ(part.budgetAtStart, 90U * 1024U);
    }
    EXPECT_EQ(a->GetRateCell()->GetParent(), scheduler.GetDirectionBudget(false));
    EXPECT_EQ(b->GetRateCell()->GetParent(), scheduler.GetDirectionBudget(false));
    // Just started, without a speed: free of its own limit, but the
    // direction's cell caps both together.
    EXPECT_EQ(a->GetSpeedLimit(), 0);
    host.downloadBudgetKB = 0;
    // A changed budget is checked only after this call, which carries the host's value into the
    // cell. Zero there lifts the cap.
    scheduler.DistributeSpeed(false);
    EXPECT_EQ(scheduler.GetDirectionBudget(false)->GetBytesPerSecond(), 0U);
}

TEST_F(TransferSchedulerTest, KeptCountsAndShareEqualTheFullWalkAfterASeededSeries) {
    // A fixed seed gives the same series on each run, so a failing step number can be reached
    // again.
    std::mt19937 random(20261217);
    host.maxDownloads = 3;
    host.maxUploads = 2;
    host.downloadBudgetKB = 300;
    host.uploadBudgetKB = 100;
    // Finished rows must stay, because case 5 reads t after FinishedTransfer has returned.
    host.autoClear = false;
    int made = 0;
    for (int step = 0; step < 400; ++step) {
        // Values 0 to 7 have a case of their own and 8 falls to the default, which moves the clock
        // and starts what it can.
        const int op = static_cast<int>(random() % 9);
        const long rows = store.GetRowCount();
        // An empty store gives -1 instead of a division by zero. The cases below then do nothing,
        // guarded either by the row number or by the null check on t.
        const long row = rows > 0 ? static_cast<long>(random() % static_cast<unsigned>(rows)) : -1;
        CPVFileTransfer* t = store.GetTransfer(row);
        switch (op) {
            case 0:
                host.AddDownload(wxString::Format("c%05d", made++), 1000 + random() % 3000000);
                break;
            case 1:
                host.AddUpload("u" + std::to_string(made++));
                break;
            case 2:
                if (row >= 0) {
                    SelectRows({row});
                    scheduler.StartSelectedItems();
                }
                break;
            case 3:
                if (row >= 0) {
                    SelectRows({row});
                    scheduler.StopSelectedItems();
                }
                break;
            case 4:
                if (row >= 0) {
                    SelectRows({row});
                    store.DeleteSelectedItems();
                }
                break;
            case 5:
                if (t != nullptr && t->IsActive()) {
                    scheduler.FinishedTransfer(t);
                    scheduler.StartNextTransfer(t->IsUpload());
                }
                break;
            case 6:
                if (t != nullptr && t->IsActive()) {
                    // Half the size arrives 1 to 20 seconds after the present clock, so the time
                    // step is never zero and the rows end up with differing speeds.
                    t->UpdateTempData(t->GetSize() / 2, host.clock + 1 + random() % 20);
                    store.RefreshTransfer(t, true);
                }
                break;
            case 7:
                if (row >= 0) {
                    SelectRows({row});
                    store.MoveSelectedToTop();
                }
                break;
            default:
                host.clock += 1;
                scheduler.StartItems();
                break;
        }
        ExpectCountsAsWalked("step " + std::to_string(step));
        for (const bool upload : {false, true}) {
            // Brings the kept order and the limits up to date before they are compared; the steps
            // above may have changed speeds without a new share.
            scheduler.DistributeSpeed(upload);
            std::vector<CPVFileTransfer*> walked;
            // The walk collects the running rows afresh from the list, independent of what the
            // scheduler keeps. Sorting them with the scheduler's own OrderBySpeed makes ties fall
            // the same way.
            store.RecountByWalk(upload, &walked);
            walked = PVTransferScheduler::OrderBySpeed(walked);
            // This has to be fatal: the loop below indexes limits by the walked rows and would
            // mean little if the two orders differed.
            ASSERT_EQ(scheduler.GetActive(upload), walked) << "step " << step;
            std::vector<float> speeds;
            for (const CPVFileTransfer* file : walked) {
                speeds.push_back(file->GetSpeed());
            }
            // The 100 and 300 repeat the host's upload and download budgets set at the top and
            // have to change with them.
            const std::vector<float> limits =
                PVTransferScheduler::ShareBudget(static_cast<float>(upload ? 100 : 300), speeds);
            for (size_t k = 0; k < walked.size(); ++k) {
                EXPECT_FLOAT_EQ(walked[k]->GetSpeedLimit(), limits[k]) << "step " << step;
            }
        }
        // A fatal failure inside a helper returns only from that helper, so the series has to be
        // stopped here.
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_TRUE(host.asserts.empty());
}

// --- the rows' notices ------------------------------------------------------

// The rows tell the scheduler that a running row left the list: its slot is
// free at once, before any share counts the running files again.
TEST_F(TransferSchedulerTest, ARunningRowTakenOutFreesItsSlotAtOnce) {
    host.maxDownloads = 1;
    CPVFileTransfer* running = host.AddDownload("aaaaa0");
    CPVFileTransfer* next = host.AddDownload("aaaaa1");
    ASSERT_TRUE(scheduler.TransferFile(running, true));
    ASSERT_EQ(scheduler.GetActive(false), std::vector<CPVFileTransfer*>{running});
    DeleteTransferByPos(store, 0);
    ASSERT_EQ(store.GetRowCount(), 1);
    // No DistributeSpeed runs between the removal and these checks. The count and the list must
    // already be right, or the start below would find the only slot still taken.
    EXPECT_EQ(scheduler.GetActiveDownloads(), 0);
    EXPECT_TRUE(scheduler.GetActive(false).empty());
    scheduler.TransferFile(next, true);
    EXPECT_TRUE(next->IsActive());
    EXPECT_TRUE(host.asserts.empty());
}

// Rows kept after their scheduler went tell it nothing more; while it lives,
// a refresh that asks for a share reaches it.
TEST_F(TransferSchedulerTest, RowsOutliveTheirScheduler) {
    // A store of its own, so that the scheduler can be destroyed while its rows live on. The host
    // is still the fixture's, which is why shares are compared as a difference.
    PVTransferRowStore rows(host);
    auto own = std::make_unique<PVTransferScheduler>(rows, host);
    auto made =
        std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                    .Url("aaaaa0")
                                                    .File("aaaaa0.bin")
                                                    .Destination(wxString::FromUTF8(host.temp.Path())));
    CPVFileTransfer* transfer = made.get();
    rows.InsertRow(std::move(made));
    const int shares = host.shares;
    rows.RefreshTransfer(transfer, true);
    EXPECT_EQ(host.shares - shares, 1);
    // From here on the rows must not hold on to the scheduler. The refresh and the deletion below
    // are both moments at which they would otherwise call it.
    own.reset();
    rows.RefreshTransfer(transfer, true);
    rows.SelectOnly(0);
    rows.DeleteSelectedItems();
    EXPECT_EQ(host.shares - shares, 1);
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(rows.Counters(false), PVDirectionCounters{});
}

// The budget goes to the running files slowest first, whatever their rows'
// order, and the host hears the direction's total speed.
TEST_F(TransferSchedulerTest, DistributeSpeedSharesTheBudgetSlowestFirst) {
    host.maxDownloads = 3;
    host.downloadBudgetKB = 90;
    std::vector<CPVFileTransfer*> running;
    for (const char* id : {"aaaaa0", "aaaaa1", "aaaaa2"}) {
        running.push_back(host.AddDownload(id, 10 * 1024 * 1024));
    }
    scheduler.StartItems();
    const int64_t start = host.clock;
    // The first update sets a base of one byte and the second adds this many kilobytes one second
    // later, which makes the speeds 60, 10 and 50 KB/s in row order.
    const uint64_t kilobytes[] = {60, 10, 50};
    for (size_t i = 0; i < running.size(); ++i) {
        running[i]->UpdateTempData(1, start);
        running[i]->UpdateTempData(kilobytes[i] * 1024 + 1, start + 1);
    }
    scheduler.DistributeSpeed(false);
    const std::vector<CPVFileTransfer*> slowestFirst{running[1], running[2], running[0]};
    EXPECT_EQ(scheduler.GetActive(false), slowestFirst);
    // An equal share is 90 / 3 = 30. The file at 10 stays free, and the 80 it leaves is halved, so
    // the files at 50 and 60 each get 40.
    EXPECT_FLOAT_EQ(running[1]->GetSpeedLimit(), 0);
    EXPECT_NEAR(running[2]->GetSpeedLimit(), 40, 0.01);
    EXPECT_NEAR(running[0]->GetSpeedLimit(), 40, 0.01);
    // The host hears the measured sum, 60 + 10 + 50, and not the budget of 90.
    EXPECT_NEAR(host.downloadSpeed, 120, 0.01);
    EXPECT_EQ(scheduler.GetDirectionBudget(false)->GetBytesPerSecond(), 90U * 1024U);
    EXPECT_TRUE(host.asserts.empty());
}

}  // namespace
