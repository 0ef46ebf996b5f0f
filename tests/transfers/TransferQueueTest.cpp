// The transfer queue without a window: rows, moves, deletes, the deferred-
// delete list, counters, scheduling and sharing, over the recording host.

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVMiscFunctions.h"
#include "PVRateCell.h"
#include "PVTransferQueue.h"
#include "QueueTestHost.h"

namespace {

// Drives PVTransferQueue through a recording host: rows are added, selected, moved, started,
// finished and deleted, and the resulting order, selection, files and counters are compared. A
// deleted transfer with running workers or an unfinished join moves to a deferred-delete list and
// is freed when the last of them reports. The kept counters are checked against RecountByWalk,
// which counts the rows anew. Tests that loop over settings build their own host for each case, so
// nothing carries over from one to the next.
class TransferQueueTest : public ::testing::Test {
protected:
    // Row order as the ids of the rows' transfers.
    std::vector<wxString> Order() const {
        std::vector<wxString> ids;
        for (long row = 0; row < queue.GetRowCount(); ++row) {
            ids.push_back(queue.GetTransfer(row)->GetRemoteID());
        }
        return ids;
    }
    // Turns literal ids into the type Order() returns, so that the two lists can be compared
    // directly.
    std::vector<wxString> Ids(std::initializer_list<const char*> ids) const {
        std::vector<wxString> out;
        for (const char* id : ids) {
            out.emplace_back(id);
        }
        return out;
    }
    // The last digit of each id is the row it starts in, which lets an expected order be read as
    // the old row numbers.
    void AddSix() {
        for (const char* id : {"aaaaa0", "aaaaa1", "aaaaa2", "aaaaa3", "aaaaa4", "aaaaa5"}) {
            host.AddDownload(id);
        }
    }
    // Clears the selection first, so the given rows replace it instead of adding to it. An empty
    // list deselects everything.
    void SelectRows(std::initializer_list<long> rows) {
        for (long row = 0; row < queue.GetRowCount(); ++row) {
            queue.Select(row, false);
        }
        for (long row : rows) {
            queue.Select(row, true);
        }
    }
    // Returns the selected row numbers in ascending order, whatever order they were selected in.
    std::vector<long> Selected() const {
        std::vector<long> rows;
        for (long row = 0; row < queue.GetRowCount(); ++row) {
            if (queue.IsSelected(row)) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    // The kept counters and running files equal a walk over every row.
    void ExpectCountsAsWalked(const std::string& where) {
        for (const bool upload : {false, true}) {
            // The null second argument asks for the counters alone; the seeded series further down
            // passes a vector there to get the running files as well.
            const PVDirectionCounters walked = queue.RecountByWalk(upload, nullptr);
            EXPECT_EQ(queue.Counters(upload).total, walked.total) << where << " upload " << upload;
            EXPECT_EQ(queue.Counters(upload).completed, walked.completed) << where << " upload " << upload;
            EXPECT_EQ(queue.Counters(upload).listed, walked.listed) << where << " upload " << upload;
        }
    }
    // Every worker of the transfer reports its end, as before a finish.
    void EndWorkers(CPVFileTransfer* transfer) {
        for (const auto& part : host.parts) {
            if (part.transfer == transfer) {
                // The host's record of the worker ends first, then the transfer drops the thread.
                // The queue itself is not told, so a test has to report the finish separately.
                host.EndWorker(part.worker);
                transfer->RemoveThread(part.worker.id);
            }
        }
    }
    // A running part worker of the transfer, by index.
    const void* WorkerOf(const CPVFileTransfer* transfer, size_t n) const {
        size_t seen = 0;
        for (const auto& part : host.parts) {
            // The index moves on only for parts of this transfer, because the pointer comparison
            // comes first. With parts of two transfers mixed in the list, n = 1 is still this
            // transfer's second one; an index past its parts gives null.
            if (part.transfer == transfer && seen++ == n) {
                return part.worker.id;
            }
        }
        return nullptr;
    }

    QueueTestHost host;
    // A reference into the host, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    PVTransferQueue& queue = host.queue;
};

// --- moves ------------------------------------------------------------------

TEST_F(TransferQueueTest, MovesOfTheSelection) {
    // Selected rows keep their order among themselves and stay selected at their new places.
    // Neighbouring selected rows move as a block: with 1, 2 and 4 going down, row 3 jumps above 1
    // and 2, and row 5 above 4, which leaves 0, 3, 1, 2, 5, 4.
    struct Case {
        const char* name;
        std::vector<long> selection;
        void (PVTransferQueue::*move)();
        std::vector<wxString> order;
        std::vector<long> selectedAfter;
    };
    const Case cases[] = {
        {"rows 2 and 5 to the top",
         {2, 5},
         &PVTransferQueue::MoveSelectedToTop,
         Ids({"aaaaa2", "aaaaa5", "aaaaa0", "aaaaa1", "aaaaa3", "aaaaa4"}),
         {0, 1}},
        {"rows 2 and 5 to the bottom",
         {2, 5},
         &PVTransferQueue::MoveSelectedToBottom,
         Ids({"aaaaa0", "aaaaa1", "aaaaa3", "aaaaa4", "aaaaa2", "aaaaa5"}),
         {4, 5}},
        {"1, 2 and 4 down",
         {1, 2, 4},
         &PVTransferQueue::MoveSelectedDown,
         Ids({"aaaaa0", "aaaaa3", "aaaaa1", "aaaaa2", "aaaaa5", "aaaaa4"}),
         {2, 3, 5}},
        {"a run at the last row stays",
         {4, 5},
         &PVTransferQueue::MoveSelectedDown,
         Ids({"aaaaa0", "aaaaa1", "aaaaa2", "aaaaa3", "aaaaa4", "aaaaa5"}),
         {4, 5}},
        {"2 and 3 up",
         {2, 3},
         &PVTransferQueue::MoveSelectedUp,
         Ids({"aaaaa0", "aaaaa2", "aaaaa3", "aaaaa1", "aaaaa4", "aaaaa5"}),
         {1, 2}},
    };
    for (const Case& c : cases) {
        // A new host for each case, since every case expects the six rows in their first order and
        // nothing selected.
        QueueTestHost fresh;
        PVTransferQueue& q = fresh.queue;
        for (const char* id : {"aaaaa0", "aaaaa1", "aaaaa2", "aaaaa3", "aaaaa4", "aaaaa5"}) {
            fresh.AddDownload(id);
        }
        for (long row : c.selection) {
            q.Select(row, true);
        }
        (q.*c.move)();
        // Order() and Selected() read the fixture's own queue, so the rows of the case's queue are
        // collected here by the same walk.
        std::vector<wxString> order;
        std::vector<long> selected;
        for (long row = 0; row < q.GetRowCount(); ++row) {
            order.push_back(q.GetTransfer(row)->GetRemoteID());
            if (q.IsSelected(row)) {
                selected.push_back(row);
            }
        }
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(selected, c.selectedAfter) << c.name;
        EXPECT_TRUE(fresh.asserts.empty()) << c.name;
    }
}

TEST_F(TransferQueueTest, ARowNeverMovesIntoAnExpandedFolder) {
    host.AddDownload("aaaaa0");
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 2);
    host.AddDownload("aaaaa1");
    // Expanding adds the two children as rows of their own: aaaaa0, fold01, its two children,
    // aaaaa1, five in all.
    SelectRows({1});
    queue.OnExpand();
    ASSERT_EQ(queue.GetRowCount(), 5);
    SelectRows({4});
    // One step up takes the row over the folder and both child rows together, from row 4 to row 1.
    // Stopping between them would put a foreign row among the folder's children.
    queue.MoveSelectedUp();
    EXPECT_EQ(Order(), Ids({"aaaaa0", "aaaaa1", "fold01", "fold0100", "fold0101"}));
    EXPECT_TRUE(const_cast<CPVFileTransfer*>(folder)->IsExpanded(false));
    SelectRows({0});
    // The selection travels with the row, so the second call goes on with the same one: first past
    // aaaaa1, then past the folder and its two children at once.
    queue.MoveSelectedDown();
    queue.MoveSelectedDown();
    EXPECT_EQ(Order(), Ids({"aaaaa1", "fold01", "fold0100", "fold0101", "aaaaa0"}));
    ExpectCountsAsWalked("after moves");
}

TEST_F(TransferQueueTest, ExpandingShowsTheDirectChildrenAndCollapsingTakesThemAway) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 3);
    host.AddDownload("aaaaa1");
    SelectRows({0});
    queue.OnExpand();
    ASSERT_EQ(queue.GetRowCount(), 5);
    EXPECT_EQ(queue.GetTransfer(1), folder->GetChildren()[0].get());
    EXPECT_EQ(queue.GetTransfer(3), folder->GetChildren()[2].get());
    // The two comparisons answer different questions. By pointer the child is found in its own
    // row, 2; by transfer the top-level row that holds it is found, 0.
    EXPECT_EQ(queue.FindItem(folder->GetChildren()[1].get(), &CompareItemByPointer), 2);
    EXPECT_EQ(queue.FindItem(folder->GetChildren()[1].get(), &CompareItemByTransfer), 0);
    queue.OnExpand();
    EXPECT_EQ(queue.GetRowCount(), 2);
    // Collapsing takes the child rows out of the list only. The children still belong to the
    // folder, so nothing goes to the deferred-delete list.
    EXPECT_EQ(queue.GetDeleteListSize(), 0U);
    ExpectCountsAsWalked("after collapse");
    // "+" on a file row: a failed check, then only its refresh.
    SelectRows({1});
    queue.OnExpand();
    EXPECT_EQ(host.asserts.size(), 1U);
    EXPECT_EQ(queue.GetRowCount(), 2);
}

TEST_F(TransferQueueTest, FindItemByKeyFindsTopLevelRowsAndFoldersHoldingTheKey) {
    host.AddDownload("aaaaa0");
    host.AddDownloadFolder("fold01", 2);
    host.AddDownload("aaaaa1");
    EXPECT_EQ(queue.FindItem(wxString("aaaaa1"), &CPVFileTransfer::CompareItem), 2);
    // The child's key is found although its folder is collapsed and it has no row: the answer is
    // the folder's row. A key held nowhere gives -1.
    EXPECT_EQ(queue.FindItem(wxString("fold0101"), &CPVFileTransfer::CompareItem), 1);
    EXPECT_EQ(queue.FindItem(wxString("nothere"), &CPVFileTransfer::CompareItem), -1);
    SelectRows({0});
    queue.MoveSelectedToBottom();
    // A lookup has to follow the moves. The order is now fold01, aaaaa1, aaaaa0, so both keys have
    // changed their rows.
    EXPECT_EQ(queue.FindItem(wxString("aaaaa0"), &CPVFileTransfer::CompareItem), 2);
    EXPECT_EQ(queue.FindItem(wxString("aaaaa1"), &CPVFileTransfer::CompareItem), 1);
}

// --- deletes ------------------------------------------------------------------

TEST_F(TransferQueueTest, DeletingAsksOnceForActiveRowsAndCancelKeepsAll) {
    // Enough slots that the three rows selected below are running, which is what makes the delete
    // ask.
    host.maxDownloads = 5;
    AddSix();
    queue.StartItems();
    // The refusal comes first so that the same six rows are still there for the confirmed pass.
    // The question count is set back each time, and must be one for three active rows, not three.
    for (const bool confirm : {false, true}) {
        host.confirm = confirm;
        host.questions = 0;
        SelectRows({0, 1, 2});
        queue.DeleteSelectedItems();
        EXPECT_EQ(host.questions, 1) << confirm;
        EXPECT_EQ(queue.GetRowCount(), confirm ? 3 : 6) << confirm;
        ExpectCountsAsWalked(confirm ? "after delete" : "after cancel");
    }
    EXPECT_EQ(Order(), Ids({"aaaaa3", "aaaaa4", "aaaaa5"}));
}

TEST_F(TransferQueueTest, DeletingQueuedRowsAsksNothing) {
    AddSix();
    SelectRows({1, 3});
    queue.DeleteSelectedItems();
    EXPECT_EQ(host.questions, 0);
    EXPECT_EQ(Order(), Ids({"aaaaa0", "aaaaa2", "aaaaa4", "aaaaa5"}));
    // The list is saved once for the whole delete, not once for each of the two rows.
    EXPECT_EQ(host.saves, 1);
}

TEST_F(TransferQueueTest, AFolderInASetupStateStays) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 1);
    // The folder is still waiting for its sub-folders here, and a delete leaves a row in such a
    // setup state in the list.
    folder->SetState(CPVFileTransfer::State::WaitingForSubfolders, 50);
    SelectRows({0});
    queue.DeleteSelectedItems();
    EXPECT_EQ(queue.GetRowCount(), 1);
}

TEST_F(TransferQueueTest, SelectedChildRowsAreNotDeleted) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 2);
    // The child is started as part of a folder that is itself running, so there is an active file
    // behind the row the delete is tried on.
    folder->SetState(CPVFileTransfer::State::Downloading);
    CPVFileTransfer* child = folder->GetChildren()[0].get();
    queue.TransferFile(child, true);
    ASSERT_TRUE(child->IsActive());
    SelectRows({0});
    queue.OnExpand();
    // Row 1 is the first child. Deleting works on top-level rows, so the folder and both children
    // stay, three rows, the child goes on running and no question is asked.
    SelectRows({1});
    queue.DeleteSelectedItems();
    EXPECT_EQ(queue.GetRowCount(), 3);
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(host.questions, 0);
    ExpectCountsAsWalked("after child delete");
    EXPECT_EQ(queue.GetActiveDownloads(), 1);
}

TEST_F(TransferQueueTest, ClearFinishedKeepsRowsStillJoining) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    CPVFileTransfer* finished = host.AddDownload("aaaaa1");
    host.AddDownload("aaaaa2");
    // Without this the finished rows could leave by themselves, and ClearFinishedTransfers would
    // have nothing to show.
    host.autoClear = false;
    queue.TransferFile(joining, true);
    queue.FinishedTransfer(joining);
    // With true, IsFinished also accepts a download whose parts are still being joined; with false
    // it does not. Clearing goes by the stricter answer, so this row stays while its join needs
    // it.
    ASSERT_TRUE(joining->IsFinished(true));
    ASSERT_FALSE(joining->IsFinished(false));
    // Finishes the transfer directly, without a join, so that it counts as finished under both
    // answers.
    finished->FinishTransfer(false);
    queue.ClearFinishedTransfers();
    EXPECT_EQ(Order(), Ids({"aaaaa0", "aaaaa2"}));
    ExpectCountsAsWalked("after clear");
}

// Rows waiting to be released go before anything could mistake them: a new
// row or start (whose part files the old row's release would remove), or a
// question about the deferred-delete list.
TEST_F(TransferQueueTest, RowsWaitingForReleaseGoFirstWhenTheQueueIsUsedAgain) {
    struct Case {
        const char* name;
        std::function<void(QueueTestHost&)> use;
    };
    const Case cases[] = {
        {"a new row", [](QueueTestHost& h) { h.AddDownload("new001"); }},
        {"a start", [](QueueTestHost& h) { h.queue.TransferFile(h.AddDownload("new001"), true); }},
        {"the deferred-delete list asked after", [](QueueTestHost& h) { h.queue.GetDeleteListSize(); }},
    };
    for (const Case& c : cases) {
        QueueTestHost fresh;
        // The host puts the release of deleted rows off, so between ClearQueue and the next use
        // the row is gone while its transfer and part file still exist.
        fresh.releaseLater = true;
        fresh.AddDownload("old001");
        const std::string part = fresh.temp.Write("old001.bin.old001.part0", "x");
        fresh.queue.ClearQueue();
        ASSERT_TRUE(wxFileExists(part)) << c.name;
        c.use(fresh);
        EXPECT_FALSE(wxFileExists(part)) << c.name;
        // ReleasePending answers whether rows are still waiting after its slice. False here means
        // that the use above has already released them.
        EXPECT_FALSE(fresh.queue.ReleasePending(1)) << c.name;
    }
}

// Sets up a running download, a queued one with old parts, a row to keep and files with similar
// names, deletes, and then checks which files are left. The cases cross few and many rows with
// release at once and release in slices, which must end with the same files.
TEST_F(TransferQueueTest, DeletingManyRowsRemovesExactlyThePartFilesOfTheDeletedDownloads) {
    struct Case {
        const char* name;
        int queued;         // extra queued downloads without part files
        bool clearAll;      // the whole queue instead of all rows but one
        bool releaseLater;  // the host releases the deleted rows in slices
    };
    // Few rows ask after each name; many read the folder once.
    const Case cases[] = {{"a few selected rows", 2, false, false},
                          {"clearing a long queue", 60, true, false},
                          {"a few selected rows, released later", 2, false, true},
                          {"clearing a long queue, released later", 60, true, true}};
    for (const Case& c : cases) {
        QueueTestHost fresh;
        fresh.releaseLater = c.releaseLater;
        PVTransferQueue& q = fresh.queue;
        // Builds the name a part has on disk, with the id in it twice: old001.bin.old001.part0.
        // The first is the file name the host gave the row, the second the transfer's id.
        const auto part = [&fresh](const std::string& id, int n) {
            return fresh.temp.File(id + ".bin." + id + ".part" + std::to_string(n));
        };
        // The temporary folder's Write takes a name inside it, so the folder's path and the
        // separator after it are cut off the full path.
        const auto write = [&fresh](const std::string& path) {
            fresh.temp.Write(path.substr(fresh.temp.Path().size() + 1), "x");
        };
        // A started download with four running workers writing its parts.
        CPVFileTransfer* running = fresh.AddDownload("run001", 4194304);
        q.TransferFile(running, true);
        ASSERT_EQ(running->GetPartCount(), 4) << c.name;
        for (int n = 0; n < 4; ++n) {
            write(part("run001", n));
        }
        write(fresh.temp.File("run001.bin.run001.size"));
        // Queued again after an earlier run that left parts behind.
        fresh.AddDownload("old001");
        write(part("old001", 0));
        // Part number 4 still counts as one of the download's own and has to go; number 5, in the
        // foreign list below, has to stay.
        write(part("old001", 4));
        write(fresh.temp.File("old001.bin.old001.size"));
        for (int i = 0; i < c.queued; ++i) {
            fresh.AddDownload(wxString::Format("q%05d", i));
        }
        // Stays listed unless the whole queue goes.
        fresh.AddDownload("kep001");
        write(part("kep001", 0));
        // Not the parts of any deleted row.
        const std::vector<std::string> foreign = {part("zzz999", 0), part("old001", 5),
                                                  fresh.temp.File("old001.bin.old001.part"),
                                                  fresh.temp.File("old001.bin")};
        for (const std::string& path : foreign) {
            write(path);
        }
        fresh.confirm = true;
        if (c.clearAll) {
            q.ClearQueue();
        } else {
            // Stops one short of the end: kep001 was added last and is the one row left
            // unselected.
            for (long row = 0; row + 1 < q.GetRowCount(); ++row) {
                q.Select(row, true);
            }
            q.DeleteSelectedItems();
        }
        EXPECT_EQ(q.GetRowCount(), c.clearAll ? 0 : 1) << c.name;
        for (const bool upload : {false, true}) {
            EXPECT_EQ(q.Counters(upload), q.RecountByWalk(upload, nullptr)) << c.name;
        }
        if (c.releaseLater) {
            // The rows are gone and counted out; their transfers are not
            // yet released, until the host's slices run.
            EXPECT_EQ(fresh.releaseAsks, 1) << c.name;
            EXPECT_TRUE(wxFileExists(part("old001", 0))) << c.name;
            // Starts at 1 because the call that ends the loop by answering false releases a slice
            // too. Clearing leaves 63 transfers (run001, old001, 60 queued and kep001), nine
            // slices of seven; the short cases have four and need one.
            int slices = 1;
            while (q.ReleasePending(7)) {
                ++slices;
            }
            EXPECT_EQ(slices, c.clearAll ? 9 : 1) << c.name;
        }
        EXPECT_FALSE(wxFileExists(part("old001", 0))) << c.name;
        EXPECT_FALSE(wxFileExists(part("old001", 4))) << c.name;
        // Its workers still write, into files no longer named: its parts
        // went at the delete, so that a crash before the workers end leaves
        // none. One a worker makes after the delete goes when the last ends.
        ASSERT_EQ(q.GetDeleteListSize(), 1U) << c.name;
        for (int n = 0; n < 4; ++n) {
            EXPECT_FALSE(wxFileExists(part("run001", n))) << c.name << " part " << n;
        }
        // Stands for a worker that writes its part again after the delete removed it. The release
        // after the last worker's end has to remove this file as well.
        write(part("run001", 2));
        // The transfer is freed at its last worker's report, so from then on the pointer is only
        // compared, not followed.
        for (const auto& started : fresh.parts) {
            if (started.transfer == running) {
                fresh.EndWorker(started.worker);
                EXPECT_TRUE(q.DeleteMarkedTransfer(running, started.worker.id)) << c.name;
            }
        }
        EXPECT_EQ(q.GetDeleteListSize(), 0U) << c.name;
        for (int n = 0; n < 4; ++n) {
            EXPECT_FALSE(wxFileExists(part("run001", n))) << c.name << " part " << n;
        }
        // The kept row's part is the counterpart of the others: it survives a delete of selected
        // rows and goes when the whole queue is cleared.
        EXPECT_EQ(wxFileExists(part("kep001", 0)), !c.clearAll) << c.name;
        for (const char* id : {"run001", "old001"}) {
            EXPECT_FALSE(wxFileExists(fresh.temp.File(std::string(id) + ".bin." + id + ".size"))) << c.name;
        }
        for (const std::string& path : foreign) {
            EXPECT_TRUE(wxFileExists(path)) << c.name << " " << path;
        }
        for (const bool upload : {false, true}) {
            EXPECT_EQ(q.Counters(upload), q.RecountByWalk(upload, nullptr)) << c.name;
        }
        EXPECT_TRUE(fresh.asserts.empty()) << c.name;
    }
}

// Downloads and uploads are mixed, every third row is picked, and an expanded folder and one still
// setting up are added. After a single delete each lookup has to give the new row numbers, since
// removing many rows shifts those behind them by different amounts.
TEST_F(TransferQueueTest, ABulkDeleteLeavesLookupsSelectionAndCountersAsARecount) {
    std::vector<wxString> kept;
    std::vector<long> picked;
    for (int i = 0; i < 40; ++i) {
        const wxString id = wxString::Format("d%05d", i);
        if (i % 4 == 1) {
            host.AddUpload("u" + std::to_string(i));
        } else {
            host.AddDownload(id);
        }
        if (i % 3 == 0) {
            picked.push_back(i);
        } else {
            // Row i is the one just added at the end, so its id can be read back by the loop's
            // index.
            kept.push_back(queue.GetTransfer(i)->GetRemoteID());
        }
    }
    // An expanded folder goes with its child rows, one of them selected too.
    host.AddDownloadFolder("fold01", 3);
    SelectRows({40});
    queue.OnExpand();
    ASSERT_EQ(queue.GetRowCount(), 44);
    // A folder still setting up stays, and stays selected.
    CPVFileTransfer* settingUp = host.AddDownloadFolder("fold02", 1);
    settingUp->SetState(CPVFileTransfer::State::WaitingForSubfolders, 50);
    kept.push_back("fold02");
    // Row 40 is still selected from the expanding, so the selection starts afresh before the
    // picked rows are added.
    SelectRows({});
    for (const long row : picked) {
        queue.Select(row, true);
    }
    // Row 40 is the expanded folder, 42 its second child and 44 the folder still setting up. The
    // child goes with its folder and must not be deleted a second time.
    for (const long row : {40L, 42L, 44L}) {
        queue.Select(row, true);
    }
    host.debugLog.clear();
    queue.DeleteSelectedItems();

    EXPECT_EQ(Order(), kept);
    // The folder still setting up is the last row left, so its index is one less than the number
    // kept: 26 of 27.
    EXPECT_EQ(Selected(), std::vector<long>{static_cast<long>(kept.size()) - 1});
    for (long row = 0; row < queue.GetRowCount(); ++row) {
        const CPVFileTransfer* transfer = queue.GetTransfer(row);
        EXPECT_EQ(queue.FindItem(transfer, &CompareItemByPointer), row);
        EXPECT_EQ(queue.FindItem(transfer, &CompareItemByTransfer), row);
        EXPECT_EQ(queue.FindItem(transfer->GetMatchKey(), &CPVFileTransfer::CompareItem), row);
    }
    EXPECT_EQ(queue.FindItem(wxString("fold0101"), &CPVFileTransfer::CompareItem), -1);
    ExpectCountsAsWalked("after the bulk delete");
    EXPECT_EQ(queue.GetDeleteListSize(), 0U);
    // 14 of the 40 rows are picked (0, 3, up to 39), and the expanded folder adds one, its child
    // rows not being counted: 15 transfers.
    const size_t deleted = picked.size() + 1;
    EXPECT_NE(host.debugLog.Find(wxString::Format("*** Deleted %zu transfers marked for deletion", deleted)),
              wxNOT_FOUND)
        << host.debugLog;
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(host.asserts.empty());
}

// --- the deferred-delete list ------------------------------------------------

TEST_F(TransferQueueTest, AQueuedRowIsFreedAtOnce) {
    host.AddDownload("aaaaa0");
    SelectRows({0});
    queue.DeleteSelectedItems();
    // A queued row has no worker and no join that could still report, so nothing holds it on the
    // list after the delete.
    EXPECT_EQ(queue.GetDeleteListSize(), 0U);
    EXPECT_NE(host.debugLog.Find("marked for deletion"), wxNOT_FOUND);
}

TEST_F(TransferQueueTest, FourRunningPartsKeepTheTransferUntilTheLastWorkerEnds) {
    CPVFileTransfer* big = host.AddDownload("aaaaa0", 4194304);
    queue.TransferFile(big, true);
    ASSERT_EQ(big->GetPartCount(), 4);
    SelectRows({0});
    queue.DeleteSelectedItems();
    EXPECT_EQ(queue.GetRowCount(), 0);
    EXPECT_TRUE(queue.IsOnDeleteList(big));
    // The deleted transfer is known to the deferred-delete list but no longer to the rows, so a
    // late result can be told from one for a listed row.
    EXPECT_FALSE(queue.IsInList(big));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(queue.GetDeleteListSize(), 1U) << i;
        // The host's part list is not shortened by a report, so index i keeps naming the next
        // worker. The list still has its one entry before each of the four reports and is empty
        // after the last.
        EXPECT_TRUE(queue.DeleteMarkedTransfer(big, WorkerOf(big, i)));
    }
    EXPECT_EQ(queue.GetDeleteListSize(), 0U);
}

TEST_F(TransferQueueTest, AFolderWithRunningChildrenIsFreedWhenItsLastChildWorkerEnds) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 3);
    folder->SetState(CPVFileTransfer::State::Downloading);
    // Room for all three children, though only two are started; the third has no worker and does
    // not hold the folder back.
    host.maxDownloads = 3;
    const CPVFileTransfer* first = folder->GetChildren()[0].get();
    const CPVFileTransfer* second = folder->GetChildren()[1].get();
    queue.TransferFile(folder->GetChildren()[0].get(), true);
    queue.TransferFile(folder->GetChildren()[1].get(), true);
    // The worker ids are taken before the delete, since afterwards the children belong to a folder
    // that waits to be freed.
    const void* w1 = WorkerOf(first, 0);
    const void* w2 = WorkerOf(second, 0);
    SelectRows({0});
    queue.DeleteSelectedItems();
    ASSERT_EQ(queue.GetRowCount(), 0);
    // Results of the children are recognised as the deleted folder's.
    EXPECT_TRUE(queue.IsOnDeleteList(first));
    EXPECT_TRUE(queue.DeleteMarkedTransfer(first, w1));
    // There is one entry, the folder, and not one for each child. The first child's end leaves it
    // in place because the second child's worker still runs.
    EXPECT_EQ(queue.GetDeleteListSize(), 1U);
    EXPECT_TRUE(queue.DeleteMarkedTransfer(second, w2));
    EXPECT_EQ(queue.GetDeleteListSize(), 0U);
}

TEST_F(TransferQueueTest, AJoiningRowIsFreedWhenItsJoinReports) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    host.autoClear = true;
    queue.TransferFile(joining, true);
    // With its workers ended, the join is the only thing that still holds the transfer. Otherwise
    // the list could stay filled for another reason.
    EndWorkers(joining);
    queue.FinishedTransfer(joining);
    ASSERT_EQ(queue.GetRowCount(), 1) << "a row still joining is not cleared";
    SelectRows({0});
    queue.DeleteSelectedItems();
    EXPECT_EQ(queue.GetDeleteListSize(), 1U);
    // The join's report is what frees a transfer deleted during its join. No worker is left that
    // could do it.
    queue.JoinFinished(joining);
    EXPECT_EQ(queue.GetDeleteListSize(), 0U);
}

TEST_F(TransferQueueTest, ARowGoesWhenItsJoinSucceeds) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    queue.TransferFile(joining, true);
    queue.FinishedTransfer(joining);
    ASSERT_EQ(queue.GetRowCount(), 1);
    // The result is given to the transfer first and then the queue is told, because JoinFinished
    // decides about the row by the state the transfer has reached.
    joining->OnJoinFinished(0, host.temp.File("aaaaa0.bin"), "joined\n");
    queue.JoinFinished(joining);
    EXPECT_EQ(queue.GetRowCount(), 0);
}

TEST_F(TransferQueueTest, AFailedJoinReachesItsRow) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    queue.TransferFile(joining, true);
    queue.FinishedTransfer(joining);
    // A code other than 0 is a failed join. The row has to stay in the list with its error, where
    // a successful join would have taken it away.
    joining->OnJoinFinished(3, wxString(), "part 2 short\n");
    queue.JoinFinished(joining);
    ASSERT_EQ(queue.GetRowCount(), 1);
    EXPECT_TRUE(queue.GetTransfer(0)->IsError());
}

// The folder decides when it is done: a sub-folder whose listing has not come
// yet keeps it (and its row) however many files have finished; once every
// sub-folder is listed the last join finishes it, its empty sub-folders are
// made on disk and the row goes.
TEST_F(TransferQueueTest, AFolderIsFinishedOnlyWhenItsSubFoldersAreListed) {
    struct Case {
        const char* name;
        bool subListed;
        bool finished;
    };
    for (const Case& c :
         {Case{"sub-folder still listing", false, false}, Case{"sub-folder listed", true, true}}) {
        SCOPED_TRACE(c.name);
        QueueTestHost fresh;
        fresh.autoClear = true;
        CPVFileTransfer* folder = fresh.AddDownloadFolder("fold01", 1);
        const wxString inside = wxString::FromUTF8(fresh.temp.File("fold01"));
        // Added after the folder's one file, with no listing of its own yet. AddChild returns a
        // reference to the child the folder now owns.
        CPVFileTransfer& sub =
            folder->AddChild(std::make_unique<CPVFileTransfer>(fresh, CPVFileTransfer::Download()
                                                                          .Url("subid1")
                                                                          .File("sub")
                                                                          .Destination(inside)
                                                                          .IsFile(false)
                                                                          .IncludeSubfolders(true)
                                                                          .Depth(1)
                                                                          .SubPath("fold01/")));
        if (c.subListed) {
            // Marks the sub-folder as listed while it has no files, which makes it one of the
            // empty folders to be created on disk.
            sub.SetFolderReady();
        }
        // The path is copied now because the sub-folder goes with its parent when the row is
        // cleared, before the check on disk.
        const wxString subPath = sub.GetLocalPath();
        CPVFileTransfer* file = folder->GetChildren()[0].get();
        fresh.queue.TransferFile(file, true);
        fresh.queue.FinishedTransfer(file);
        ASSERT_EQ(fresh.queue.GetRowCount(), 1) << "a file still joining keeps its folder";
        EXPECT_FALSE(folder->IsFinished(false));
        file->OnJoinFinished(0, inside + "/fold0100.bin", "joined\n");
        fresh.queue.JoinFinished(file);
        EXPECT_EQ(fresh.queue.GetRowCount(), c.finished ? 0 : 1);
        // The folder is asked only where its row is still there. In the other case the row went
        // with the join, and the pointer must not be used any more.
        if (!c.finished) {
            EXPECT_FALSE(folder->IsFinished(false));
        }
        EXPECT_EQ(wxDirExists(subPath), c.finished);
    }
}

TEST_F(TransferQueueTest, AFinishedChildMovesItsFoldersFigures) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold02", 4);
    // The folder's size is four files of 1000 bytes, so each finished one adds 25%: 1000 of 4000,
    // then 2000.
    folder->SetSizeKnown(4000);
    for (int n = 1; n <= 2; ++n) {
        CPVFileTransfer* file = folder->GetChildren()[static_cast<size_t>(n - 1)].get();
        queue.TransferFile(file, true);
        EndWorkers(file);
        queue.FinishedTransfer(file);
        EXPECT_EQ(folder->GetPercentText(), wxString::Format("%i.00%%", n * 25));
        EXPECT_EQ(folder->GetTransferredText(), FormatSpeed(n * 1000.0f));
    }
}

// A file's progress in an expanded tree of folders: the top row is written
// with one share of the bandwidth, and the sub-folder's row and the file's
// own move.
TEST_F(TransferQueueTest, ProgressRewritesTheShownRowsHoldingTheFileAndSharesOnce) {
    const wxString base = wxString::FromUTF8(host.temp.Path());
    auto top = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                           .Url("trip01")
                                                           .File("Trip")
                                                           .Destination(base)
                                                           .IsFile(false)
                                                           .IncludeSubfolders(true));
    auto days = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                            .Url("days01")
                                                            .File("Days")
                                                            .Destination(base + "/Trip")
                                                            .IsFile(false)
                                                            .IncludeSubfolders(true)
                                                            .Depth(1)
                                                            .SubPath("Trip/"));
    // The reference stays good when days is moved into its parent below: moving a unique_ptr hands
    // over the ownership, and the object stays where it is.
    CPVFileTransfer& file =
        days->AddChild(std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                                   .Url("file01")
                                                                   .File("d1.bin")
                                                                   .Destination(base + "/Trip/Days")
                                                                   .Depth(2)
                                                                   .SubPath("Trip/Days/")
                                                                   .Size(1000)));
    days->SetSizeKnown(1000);
    top->AddChild(std::move(days));
    top->SetSizeKnown(1000);
    CPVFileTransfer* root = top.get();
    queue.InsertRow(std::move(top));
    // The order matters: expanding row 0 brings up the sub-folder as row 1, and only then can row
    // 1 be expanded to show the file as row 2.
    for (const long row : {0L, 1L}) {
        SelectRows({row});
        queue.OnExpand();
    }
    ASSERT_EQ(queue.GetRowCount(), 3);
    host.clock += 2;
    // Gives the file 400 bytes without running a worker. UpdateFolderTotals then carries them up,
    // so that the folders have something new to show.
    file.SetResumePoint(400, "https://fs1.localhost/dl/t/d1.bin");
    root->UpdateFolderTotals(host.clock);
    // Inserting and expanding may have shared the bandwidth already, so the difference is checked.
    // One refresh has to give one share, although three shown rows are involved.
    const int shares = host.shares;
    queue.RefreshProgress(&file);
    EXPECT_EQ(host.shares - shares, 1);
    for (long row = 1; row < 3; ++row) {
        // Column 3 holds the transferred text. Both the sub-folder's row and the file's have to
        // show the same 400 bytes.
        EXPECT_EQ(queue.GetTexts(row)[3], FormatSpeed(400.0f)) << row;
    }
}

// --- scheduling ---------------------------------------------------------------

TEST_F(TransferQueueTest, TwoOfFiveRunAndEachFinishStartsTheNextInRowOrder) {
    for (const bool autoNext : {true, false}) {
        QueueTestHost fresh;
        fresh.autoNext = autoNext;
        // Finished rows stay in the list, so the pointers collected in rows remain usable to the
        // end of the case.
        fresh.autoClear = false;
        std::vector<CPVFileTransfer*> rows;
        for (const char* id : {"bbbbb0", "bbbbb1", "bbbbb2", "bbbbb3", "bbbbb4"}) {
            rows.push_back(fresh.AddDownload(id));
        }
        fresh.queue.StartItems();
        EXPECT_EQ(fresh.queue.GetActiveDownloads(), 2);
        EXPECT_TRUE(rows[0]->IsActive() && rows[1]->IsActive() && rows[2]->IsQueued());
        // The second row finishes before the first. The next to start is still the first queued
        // one in row order, rows[2], and rows[3] has to wait for the next free slot.
        fresh.queue.FinishedTransfer(rows[1]);
        fresh.queue.StartNextTransfer(false);
        EXPECT_EQ(rows[2]->IsActive(), autoNext);
        EXPECT_TRUE(rows[3]->IsQueued());
        fresh.queue.FinishedTransfer(rows[0]);
        fresh.queue.StartNextTransfer(false);
        EXPECT_EQ(rows[3]->IsActive(), autoNext);
        EXPECT_TRUE(rows[4]->IsQueued());
        // With autoNext two slots are filled again after two finishes. Without it nothing follows
        // and both slots are empty.
        EXPECT_EQ(fresh.queue.GetActiveDownloads(), autoNext ? 2 : 0);
        EXPECT_EQ(fresh.queue.GetCompletedDownloads(), 2);
    }
}

TEST_F(TransferQueueTest, APausedRowIsSkippedByTheNextStartButStartedByStartItems) {
    host.maxDownloads = 1;
    CPVFileTransfer* paused = host.AddDownload("aaaaa0");
    CPVFileTransfer* queued = host.AddDownload("aaaaa1");
    queue.TransferFile(paused, true);
    SelectRows({0});
    queue.StopSelectedItems();
    ASSERT_TRUE(paused->IsPaused());
    // The slot is free and the paused row comes first, yet the next start passes over it and takes
    // the queued row behind it.
    queue.StartNextTransfer(false);
    EXPECT_TRUE(paused->IsPaused());
    EXPECT_TRUE(queued->IsActive());
    SelectRows({1});
    queue.StopSelectedItems();
    // With both rows paused and two slots, StartItems has to bring back both: unlike
    // StartNextTransfer it also starts paused rows.
    host.maxDownloads = 2;
    queue.StartItems();
    EXPECT_TRUE(paused->IsActive());
    EXPECT_TRUE(queued->IsActive());
}

TEST_F(TransferQueueTest, NothingStartsWhileLoggedOut) {
    host.loggedIn = false;
    CPVFileTransfer* errored = host.AddDownload("aaaaa0");
    CPVFileTransfer* queued = host.AddDownload("aaaaa1");
    errored->SetError("gone");
    // Cleared after the error is set, so that the check below concerns only what StartItems itself
    // writes.
    host.activity.clear();
    queue.StartItems();
    EXPECT_TRUE(queued->IsQueued());
    EXPECT_TRUE(errored->IsQueued()) << "errored and paused rows become queued";
    EXPECT_TRUE(host.parts.empty());
    EXPECT_TRUE(host.activity.empty());
    // While logged out the call still answers true; the false of TransferFile is seen below for a
    // folder that has already finished.
    EXPECT_TRUE(queue.TransferFile(queued, false));
}

TEST_F(TransferQueueTest, ErroredRowsResumeWhenTheirTimeHasCome) {
    host.autoResume = true;
    // Five minutes are 300 seconds. The checks fall at 0, 299 and 301 seconds after the error, so
    // the row must still wait at the second and start at the third.
    host.resumeMinutes = 5;
    CPVFileTransfer* errored = host.AddDownload("aaaaa0");
    errored->SetError("cut");
    queue.CheckErroredTransfers();
    EXPECT_TRUE(errored->IsError());
    // The first column shows the waiting time in front of the status, so a waiting row can be told
    // from one that stays in error.
    EXPECT_TRUE(queue.GetTexts(0)[0].StartsWith("[Resume in "));
    host.clock += 299;
    queue.CheckErroredTransfers();
    EXPECT_TRUE(errored->IsError());
    host.clock += 2;
    queue.CheckErroredTransfers();
    EXPECT_TRUE(errored->IsActive());
}

TEST_F(TransferQueueTest, FinishedTransferClearsOrKeepsTheRow) {
    for (const bool autoClear : {true, false}) {
        QueueTestHost fresh;
        fresh.autoClear = autoClear;
        // An upload has no parts to join, so its row can go at FinishedTransfer itself. A
        // download's row would stay until its join has reported.
        CPVFileTransfer* upload = fresh.AddUpload("a.txt");
        fresh.queue.TransferFile(upload, true);
        fresh.queue.FinishedTransfer(upload);
        EXPECT_EQ(fresh.queue.GetRowCount(), autoClear ? 0 : 1) << autoClear;
        EXPECT_GE(fresh.saves, 1);
    }
}

TEST_F(TransferQueueTest, AFinishedFolderDoesNotStartAgain) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 1);
    folder->GetChildren()[0]->FinishTransfer(false);
    folder->FinishTransfer(false);
    host.activity.clear();
    EXPECT_FALSE(queue.TransferFile(folder, false));
    EXPECT_TRUE(folder->IsFinished(false));
    // The refused start leaves one line in the activity log, and the folder's finished state is
    // not touched.
    EXPECT_EQ(host.activity.size(), 1U);
}

// The last argument is a result code, and the meaning of the text before it depends on it: an
// error message with 0, a password with 2 and the link with a real answer. Codes 0, 1 and 2 are
// handled as special cases.
TEST_F(TransferQueueTest, DownloadInformationCodes) {
    host.maxDownloads = 1;
    // 0: the row errors and the next one starts.
    CPVFileTransfer* first = host.AddDownload("aaaaa0");
    CPVFileTransfer* second = host.AddDownload("aaaaa1");
    // The failed row gives up its turn within the same call: the second one is active afterwards
    // without StartNextTransfer being called here.
    queue.UpdateDownloadInfo(first, wxString(), "No such file", 0);
    EXPECT_TRUE(first->IsError());
    EXPECT_EQ(first->GetErrorText(), "No such file");
    EXPECT_TRUE(second->IsActive());
    // 1 on a top-level row: the row goes.
    CPVFileTransfer* cancelled = host.AddDownload("aaaaa2");
    queue.UpdateDownloadInfo(cancelled, wxString(), wxString(), 1);
    // The cancelled row is gone, leaving the first two.
    EXPECT_EQ(queue.GetRowCount(), 2);
    // 1 on a child: it errors with the password text.
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 1);
    CPVFileTransfer* child = folder->GetChildren()[0].get();
    // A child cannot be taken out like a top-level row, so the same code leaves it in its folder
    // with an error that explains why it is ignored.
    queue.UpdateDownloadInfo(child, wxString(), wxString(), 1);
    EXPECT_EQ(child->GetErrorText(), _("A file with a password was cancelled and will be ignored"));
    // 2: asked again with the password.
    const size_t asked = host.RequestsOf("download-info").size();
    queue.UpdateDownloadInfo(second, wxString(), "secret", 2);
    EXPECT_EQ(host.RequestsOf("download-info").size(), asked + 1);
    EXPECT_EQ(host.RequestsOf("download-info").back().password, "secret");
    // A reply for a deleted row changes nothing.
    CPVFileTransfer* gone = host.AddDownload("aaaaa3");
    queue.UpdateDownloadInfo(gone, wxString(), wxString(), 1);
    // A second answer for the removed row, this time a proper link, must neither bring the row
    // back nor trip a check.
    queue.UpdateDownloadInfo(gone, "x.bin", "https://fs1.localhost/get/x", 5);
    EXPECT_EQ(queue.FindItem(wxString("aaaaa3"), &CPVFileTransfer::CompareItem), -1);
    EXPECT_TRUE(host.asserts.empty());
}

TEST_F(TransferQueueTest, ANewDownloadLinkReachesTheDebugLogWithItsTokenMasked) {
    // With no slots the arriving link does not start the download, so the log holds what is
    // written on receiving the link.
    host.maxDownloads = 0;
    CPVFileTransfer* row = host.AddDownload("aaaaa4");
    host.debugLog.clear();
    queue.UpdateDownloadInfo(row, "report.pdf", "https://fs1.localhost:4443/dl/dl-s3cret-token/report.pdf",
                             1000);
    // The path between host and file name is replaced as a whole, while the port and the file name
    // stay readable. The transfer itself has to keep the full link, or the download could not use
    // it.
    EXPECT_TRUE(host.debugLog.Contains("Setting URL to https://fs1.localhost:4443/********/report.pdf\n"))
        << host.debugLog;
    EXPECT_FALSE(host.debugLog.Contains("dl-s3cret-token")) << host.debugLog;
    EXPECT_EQ(row->GetInfo().GetUrl(), "https://fs1.localhost:4443/dl/dl-s3cret-token/report.pdf")
        << "only the log line is masked";
}

// A slot that came free while the next rows still waited for their
// information is taken by the first of them to get it, not left free until
// another transfer ends.
TEST_F(TransferQueueTest, AFreeSlotGoesToARowWhoseInformationArrivesLater) {
    host.maxDownloads = 1;
    host.autoClear = false;
    CPVFileTransfer* running = host.AddDownload("aaaaa0");
    auto waiting = std::make_unique<CPVFileTransfer>(
        host, CPVFileTransfer::Download().Url("aaaaa1").File("aaaaa1").Destination(
                  wxString::FromUTF8(host.temp.Path())));
    // Marks the row as waiting for its information, as it has neither a link nor a size yet. The
    // raw pointer is taken before the row is handed to the queue.
    waiting->SetState(CPVFileTransfer::State::GettingInfo);
    CPVFileTransfer* late = waiting.get();
    queue.InsertRow(std::move(waiting));
    CPVFileTransfer* queued = host.AddDownload("aaaaa2");
    ASSERT_TRUE(queue.TransferFile(running, true));
    queue.FinishedTransfer(running);
    queue.StartNextTransfer(false);
    EXPECT_TRUE(queued->IsActive()) << "a queued row behind a waiting one takes the slot";
    queue.FinishedTransfer(queued);
    // The remaining row has no information yet, so this start finds nothing to run and the slot
    // stays free.
    queue.StartNextTransfer(false);
    EXPECT_FALSE(late->IsActive());
    // The arriving information has to start the row itself. No other transfer is running whose end
    // could call for the next start later.
    queue.UpdateDownloadInfo(late, "aaaaa1.bin", "https://fs1.localhost/get/aaaaa1", 1000);
    EXPECT_TRUE(late->IsActive()) << late->GetStatus().ToStdString();
    EXPECT_TRUE(host.asserts.empty());
}

// --- sharing ------------------------------------------------------------------

TEST(BudgetShare, Table) {
    // A limit of 0 means that none is set. With 90 for speeds 10, 50 and 60 an equal share is 30;
    // the first uses less and stays free, and its unused part goes to the others: (90 - 10) / 2 =
    // 40 each. A budget of 0 leaves all of them free.
    struct Case {
        float budget;
        std::vector<float> speeds;
        std::vector<float> limits;
    };
    const Case cases[] = {
        {90, {10, 50, 60}, {0, 40, 40}},
        {0, {10, 50}, {0, 0}},
        {0, {0, 0}, {0, 0}},
        {100, {0}, {0}},
        {100, {30, 30, 30, 30}, {25, 25, 25, 25}},
        {100, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PVTransferQueue::ShareBudget(c.budget, c.speeds), c.limits) << c.budget;
    }
    // Speeds 0.7 apart count as equal, while 1.1 and 1.5 apart do not, so small changes do not
    // alter the order.
    EXPECT_EQ(PVTransferQueue::CompareSpeedValues(10.2F, 10.9F), 0);
    EXPECT_EQ(PVTransferQueue::CompareSpeedValues(11.3F, 10.2F), 1);
    EXPECT_EQ(PVTransferQueue::CompareSpeedValues(9.0F, 10.5F), -1);
}

TEST_F(TransferQueueTest, TheDirectionBudgetIsTheParentOfEveryTransfersCell) {
    host.downloadBudgetKB = 90;
    host.maxDownloads = 3;
    CPVFileTransfer* a = host.AddDownload("aaaaa0");
    CPVFileTransfer* b = host.AddDownload("aaaaa1");
    queue.StartItems();
    EXPECT_EQ(queue.GetDirectionBudget(false)->GetBytesPerSecond(), 90U * 1024U);
    // Already when their workers started: no first block slips past it.
    ASSERT_FALSE(host.parts.empty());
    // The budget in force at the moment each worker started is recorded by the host. Checking the
    // cell only afterwards would miss a worker that began before it was set.
    for (const auto& part : host.parts) {
        EXPECT_EQ(part.budgetAtStart, 90U * 1024U);
    }
    EXPECT_EQ(a->GetRateCell()->GetParent(), queue.GetDirectionBudget(false));
    EXPECT_EQ(b->GetRateCell()->GetParent(), queue.GetDirectionBudget(false));
    // Just started, without a speed: free of its own limit, but the
    // direction's cell caps both together.
    EXPECT_EQ(a->GetSpeedLimit(), 0);
    host.downloadBudgetKB = 0;
    // A changed budget on the host reaches the direction's cell when the speed is distributed.
    // Zero takes the cap away.
    queue.DistributeSpeed(false);
    EXPECT_EQ(queue.GetDirectionBudget(false)->GetBytesPerSecond(), 0U);
}

TEST_F(TransferQueueTest, KeptCountsAndShareEqualTheFullWalkAfterASeededSeries) {
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a
    // failing step number leads to the same operations on the next run.
    std::mt19937 random(20261217);
    host.maxDownloads = 3;
    host.maxUploads = 2;
    host.downloadBudgetKB = 300;
    host.uploadBudgetKB = 100;
    // Finished rows stay, which keeps the completed counters in play and lets case 5 use its
    // transfer after the finish.
    host.autoClear = false;
    int made = 0;
    for (int step = 0; step < 400; ++step) {
        const int op = static_cast<int>(random() % 9);
        const long rows = queue.GetRowCount();
        // An empty queue gives row -1. The cases that need a row test for that, and those that use
        // the transfer test the pointer for null first.
        const long row = rows > 0 ? static_cast<long>(random() % static_cast<unsigned>(rows)) : -1;
        CPVFileTransfer* t = queue.GetTransfer(row);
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
                    queue.StartSelectedItems();
                }
                break;
            case 3:
                if (row >= 0) {
                    SelectRows({row});
                    queue.StopSelectedItems();
                }
                break;
            case 4:
                if (row >= 0) {
                    SelectRows({row});
                    queue.DeleteSelectedItems();
                }
                break;
            case 5:
                if (t != nullptr && t->IsActive()) {
                    // The next start has to be in the direction of the finished transfer, as that
                    // is where a slot came free.
                    queue.FinishedTransfer(t);
                    queue.StartNextTransfer(t->IsUpload());
                }
                break;
            case 6:
                if (t != nullptr && t->IsActive()) {
                    // Half the size at a time 1 to 20 seconds ahead gives the transfer a speed, so
                    // that the sharing has different values to work on. The clock itself is not
                    // moved.
                    t->UpdateTempData(t->GetSize() / 2, host.clock + 1 + random() % 20);
                    queue.RefreshTransfer(t, true);
                }
                break;
            case 7:
                if (row >= 0) {
                    SelectRows({row});
                    queue.MoveSelectedToTop();
                }
                break;
            default:
                // Time moves on only here, followed by a start of whatever the slots allow, which
                // also brings back rows stopped by earlier steps.
                host.clock += 1;
                queue.StartItems();
                break;
        }
        ExpectCountsAsWalked("step " + std::to_string(step));
        for (const bool upload : {false, true}) {
            // The limits are worked out anew before the comparison, because the step may have
            // changed the running files or their speeds since the last share.
            queue.DistributeSpeed(upload);
            std::vector<CPVFileTransfer*> walked;
            queue.RecountByWalk(upload, &walked);
            // The order has to agree too, not just the set: speeds and limits are matched to the
            // files by index below.
            ASSERT_EQ(queue.GetActive(upload), walked) << "step " << step;
            std::vector<float> speeds;
            for (const CPVFileTransfer* file : walked) {
                speeds.push_back(file->GetSpeed());
            }
            // The budgets 100 and 300 repeat the values set on the host at the top and have to be
            // changed together with them.
            const std::vector<float> limits =
                PVTransferQueue::ShareBudget(static_cast<float>(upload ? 100 : 300), speeds);
            for (size_t k = 0; k < walked.size(); ++k) {
                EXPECT_FLOAT_EQ(walked[k]->GetSpeedLimit(), limits[k]) << "step " << step;
            }
        }
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_TRUE(host.asserts.empty());
}

}  // namespace
