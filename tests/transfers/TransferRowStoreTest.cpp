// The queue's row store without a window: moves, expansion, lookups, deletes
// and the deferred-delete list, finishes and joins reaching their rows,
// refreshes and the counters, over the recording host.

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVMiscFunctions.h"
#include "PVTransferRowStore.h"
#include "TempDir.h"
#include "TransferQueueFixture.h"

namespace {

// Drives a transfer queue's row store through a recording host and checks the rows, counters, log
// and files on disk that each action leaves. A test adds transfers through the host, selects rows
// by index, calls a store action and then reads the order and lookups back. Where work is running,
// the scheduler starts workers that the host records in its parts list, and the test itself
// reports their ends and the joins, so a late or missing report can be staged exactly. Tests with
// a case table build a fresh host for each case, because rows, recorded workers, log lines and
// part files would otherwise carry over. Pointers to transfers are borrowed from the store and die
// when it frees the row.
class TransferRowStoreTest : public TransferQueueFixture {};

// --- moves ------------------------------------------------------------------

TEST_F(TransferRowStoreTest, MovesOfTheSelection) {
    // The move is a pointer to a member function, so one loop can run the different moves. Both
    // the selection before and selectedAfter are row indexes, while order lists remote ids from
    // the top row down.
    struct Case {
        const char* name;
        std::vector<long> selection;
        void (PVTransferRowStore::*move)();
        std::vector<wxString> order;
        std::vector<long> selectedAfter;
    };
    // In the case "1, 2 and 4 down", rows 1 and 2 pass row 3 as a block and row 4 changes places
    // with row 5, giving 0, 3, 1, 2, 5, 4 with rows 2, 3 and 5 selected. Moving the selected rows
    // one at a time from the top would let row 1 swap with its selected neighbour and lose their
    // relative order.
    const Case cases[] = {
        {"rows 2 and 5 to the top",
         {2, 5},
         &PVTransferRowStore::MoveSelectedToTop,
         Ids({"aaaaa2", "aaaaa5", "aaaaa0", "aaaaa1", "aaaaa3", "aaaaa4"}),
         {0, 1}},
        {"rows 2 and 5 to the bottom",
         {2, 5},
         &PVTransferRowStore::MoveSelectedToBottom,
         Ids({"aaaaa0", "aaaaa1", "aaaaa3", "aaaaa4", "aaaaa2", "aaaaa5"}),
         {4, 5}},
        {"1, 2 and 4 down",
         {1, 2, 4},
         &PVTransferRowStore::MoveSelectedDown,
         Ids({"aaaaa0", "aaaaa3", "aaaaa1", "aaaaa2", "aaaaa5", "aaaaa4"}),
         {2, 3, 5}},
        {"a run at the last row stays",
         {4, 5},
         &PVTransferRowStore::MoveSelectedDown,
         Ids({"aaaaa0", "aaaaa1", "aaaaa2", "aaaaa3", "aaaaa4", "aaaaa5"}),
         {4, 5}},
        {"2 and 3 up",
         {2, 3},
         &PVTransferRowStore::MoveSelectedUp,
         Ids({"aaaaa0", "aaaaa2", "aaaaa3", "aaaaa1", "aaaaa4", "aaaaa5"}),
         {1, 2}},
    };
    for (const Case& c : cases) {
        QueueTestHost fresh;
        PVTransferRowStore& q = fresh.queue.Rows();
        for (const char* id : {"aaaaa0", "aaaaa1", "aaaaa2", "aaaaa3", "aaaaa4", "aaaaa5"}) {
            fresh.AddDownload(id);
        }
        for (long row : c.selection) {
            q.Select(row, true);
        }
        (q.*c.move)();
        // Order and selection are read in the same walk, so the test shows that the selection
        // travels with the transfer and doesn't stay behind on the old index.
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

// Once the folder is expanded, its row and its child rows act as one block for the moves. Row 4
// going up one step therefore passes three rows and lands on row 1. On the way down, the first
// step passes a single row and the second passes the whole block, from row 1 to row 4.
TEST_F(TransferRowStoreTest, ARowNeverMovesIntoAnExpandedFolder) {
    host.AddDownload("aaaaa0");
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 2);
    host.AddDownload("aaaaa1");
    SelectRows({1});
    store.OnExpand();
    ASSERT_EQ(store.GetRowCount(), 5);
    SelectRows({4});
    store.MoveSelectedUp();
    EXPECT_EQ(Order(), Ids({"aaaaa0", "aaaaa1", "fold01", "fold0100", "fold0101"}));
    EXPECT_TRUE(const_cast<CPVFileTransfer*>(folder)->IsExpanded(false));
    SelectRows({0});
    store.MoveSelectedDown();
    store.MoveSelectedDown();
    EXPECT_EQ(Order(), Ids({"aaaaa1", "fold01", "fold0100", "fold0101", "aaaaa0"}));
    ExpectCountsAsWalked("after moves");
}

TEST_F(TransferRowStoreTest, ExpandingShowsTheDirectChildrenAndCollapsingTakesThemAway) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 3);
    host.AddDownload("aaaaa1");
    SelectRows({0});
    store.OnExpand();
    ASSERT_EQ(store.GetRowCount(), 5);
    // Child rows sit directly below their folder in the order of its children, so child n of the
    // folder at row 0 is at row n + 1.
    EXPECT_EQ(store.GetTransfer(1), folder->GetChildren()[0].get());
    EXPECT_EQ(store.GetTransfer(3), folder->GetChildren()[2].get());
    // The two comparers answer different questions about the same child. By pointer it is found at
    // its own row, 2, while by transfer the search stops earlier, at row 0, the folder that holds
    // it.
    EXPECT_EQ(store.FindItem(folder->GetChildren()[1].get(), &CompareItemByPointer), 2);
    EXPECT_EQ(store.FindItem(folder->GetChildren()[1].get(), &CompareItemByTransfer), 0);
    // The same call toggles: on an expanded folder it collapses. The child rows leave the view
    // while the folder keeps owning the children, so nothing may reach the deferred-delete list.
    store.OnExpand();
    EXPECT_EQ(store.GetRowCount(), 2);
    EXPECT_EQ(store.GetDeleteListSize(), 0U);
    ExpectCountsAsWalked("after collapse");
    // "+" on a file row: a failed check, then only its refresh.
    SelectRows({1});
    store.OnExpand();
    // The host records the failed check in its asserts list and lets the call go on, which is why
    // the row count can still be examined afterwards.
    EXPECT_EQ(host.asserts.size(), 1U);
    EXPECT_EQ(store.GetRowCount(), 2);
}

TEST_F(TransferRowStoreTest, FindItemByKeyFindsTopLevelRowsAndFoldersHoldingTheKey) {
    host.AddDownload("aaaaa0");
    host.AddDownloadFolder("fold01", 2);
    host.AddDownload("aaaaa1");
    EXPECT_EQ(store.FindItem(wxString("aaaaa1"), &CPVFileTransfer::CompareItem), 2);
    // The folder is collapsed here, so the child has no row of its own and its key leads to the
    // folder's row. A key that nothing holds gives -1.
    EXPECT_EQ(store.FindItem(wxString("fold0101"), &CPVFileTransfer::CompareItem), 1);
    EXPECT_EQ(store.FindItem(wxString("nothere"), &CPVFileTransfer::CompareItem), -1);
    SelectRows({0});
    store.MoveSelectedToBottom();
    // After the move the rows are fold01, aaaaa1, aaaaa0. A lookup that still used positions from
    // before the move would answer 0 and 2 here.
    EXPECT_EQ(store.FindItem(wxString("aaaaa0"), &CPVFileTransfer::CompareItem), 2);
    EXPECT_EQ(store.FindItem(wxString("aaaaa1"), &CPVFileTransfer::CompareItem), 1);
}

// --- deletes ------------------------------------------------------------------

TEST_F(TransferRowStoreTest, DeletingAsksOnceForActiveRowsAndCancelKeepsAll) {
    // The limit is set before StartItems runs, so that the first three rows are active when they
    // are selected for deletion.
    host.maxDownloads = 5;
    AddSix();
    scheduler.StartItems();
    // The cancel round has to come first, because it leaves the six rows in place for the
    // confirmed round. The question count is reset each time, so 1 means a single question for
    // three active rows.
    for (const bool confirm : {false, true}) {
        host.confirm = confirm;
        host.questions = 0;
        SelectRows({0, 1, 2});
        store.DeleteSelectedItems();
        EXPECT_EQ(host.questions, 1) << confirm;
        EXPECT_EQ(store.GetRowCount(), confirm ? 3 : 6) << confirm;
        ExpectCountsAsWalked(confirm ? "after delete" : "after cancel");
    }
    EXPECT_EQ(Order(), Ids({"aaaaa3", "aaaaa4", "aaaaa5"}));
}

TEST_F(TransferRowStoreTest, DeletingQueuedRowsAsksNothing) {
    AddSix();
    SelectRows({1, 3});
    store.DeleteSelectedItems();
    EXPECT_EQ(host.questions, 0);
    EXPECT_EQ(Order(), Ids({"aaaaa0", "aaaaa2", "aaaaa4", "aaaaa5"}));
    // Two rows went in one call and the list was saved once, so saving belongs to the whole delete
    // and not to each row.
    EXPECT_EQ(host.saves, 1);
}

TEST_F(TransferRowStoreTest, AFolderInASetupStateStays) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 1);
    // The state is set by hand in place of a real listing. The delete must pass over this row
    // although it is selected.
    folder->SetState(CPVFileTransfer::State::WaitingForSubfolders, 50);
    SelectRows({0});
    store.DeleteSelectedItems();
    EXPECT_EQ(store.GetRowCount(), 1);
}

TEST_F(TransferRowStoreTest, SelectedChildRowsAreNotDeleted) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 2);
    folder->SetState(CPVFileTransfer::State::Downloading);
    CPVFileTransfer* child = folder->GetChildren()[0].get();
    // The child is started before the folder is expanded, so the row selected below belongs to a
    // download that is really running.
    scheduler.TransferFile(child, true);
    ASSERT_TRUE(child->IsActive());
    SelectRows({0});
    store.OnExpand();
    // Row 1 is the first child. A delete acts on top-level rows, so this selection offers it
    // nothing to delete, and no question is asked even though the child is active.
    SelectRows({1});
    store.DeleteSelectedItems();
    EXPECT_EQ(store.GetRowCount(), 3);
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(host.questions, 0);
    ExpectCountsAsWalked("after child delete");
    // The child still holds its download slot. A delete that left the row but stopped or uncounted
    // the transfer would show here.
    EXPECT_EQ(scheduler.GetActiveDownloads(), 1);
}

TEST_F(TransferRowStoreTest, ClearFinishedKeepsRowsStillJoining) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    CPVFileTransfer* finished = host.AddDownload("aaaaa1");
    host.AddDownload("aaaaa2");
    // Automatic clearing is off, so finished rows stay listed until the explicit clear below gets
    // to them.
    host.autoClear = false;
    scheduler.TransferFile(joining, true);
    scheduler.FinishedTransfer(joining);
    // The argument decides how a pending join counts: with true a joining transfer is already
    // finished, with false it isn't. Clearing must go by the stricter answer, or it would drop a
    // row whose file is still being put together.
    ASSERT_TRUE(joining->IsFinished(true));
    ASSERT_FALSE(joining->IsFinished(false));
    // This transfer is finished directly, without workers or a join, which makes it finished in
    // the strict sense too.
    finished->FinishTransfer(false);
    store.ClearFinishedTransfers();
    EXPECT_EQ(Order(), Ids({"aaaaa0", "aaaaa2"}));
    ExpectCountsAsWalked("after clear");
}

// Rows waiting to be released go before anything could mistake them: a new
// row or start (whose part files the old row's release would remove), or a
// question about the deferred-delete list.
TEST_F(TransferRowStoreTest, RowsWaitingForReleaseGoFirstWhenTheQueueIsUsedAgain) {
    struct Case {
        const char* name;
        std::function<void(QueueTestHost&)> use;
    };
    const Case cases[] = {
        {"a new row", [](QueueTestHost& h) { h.AddDownload("new001"); }},
        {"a start",
         [](QueueTestHost& h) { h.queue.Scheduler().TransferFile(h.AddDownload("new001"), true); }},
        {"the deferred-delete list asked after",
         [](QueueTestHost& h) { h.queue.Rows().GetDeleteListSize(); }},
    };
    for (const Case& c : cases) {
        QueueTestHost fresh;
        // With releaseLater set, the host puts off freeing deleted transfers. It has to be set
        // before ClearQueue for the row to be left waiting.
        fresh.releaseLater = true;
        fresh.AddDownload("old001");
        const std::string part = fresh.temp.Write("old001.bin.old001.part0", "x");
        fresh.queue.Rows().ClearQueue();
        // The part file goes when the old transfer is released, so its presence proves that the
        // release is still pending and that the next step is what triggers it.
        ASSERT_TRUE(wxFileExists(part)) << c.name;
        c.use(fresh);
        EXPECT_FALSE(wxFileExists(part)) << c.name;
        // False means nothing is left waiting, so the use released the old row itself without any
        // slice having been run.
        EXPECT_FALSE(fresh.queue.Rows().ReleasePending(1)) << c.name;
    }
}

// A size no file can have (a negative one read as unsigned, or the reply
// reader's largest number, which stands for any larger one) starts nothing:
// no part file or size record is made for it. A part an earlier run left
// stays for a retry with a true size, until the row is deleted.
TEST_F(TransferRowStoreTest, ASizeNoFileCanHaveMakesNoPartAndADeleteTakesTheOldOnes) {
    // The cast turns -5 into 18446744073709551611, so the size looks huge and not negative.
    // INT64_MAX and UINT64_MAX cover the largest signed and unsigned values.
    for (const uint64_t size : {static_cast<uint64_t>(-5), static_cast<uint64_t>(INT64_MAX), UINT64_MAX}) {
        SCOPED_TRACE(size);
        QueueTestHost fresh;
        CPVFileTransfer* row = fresh.AddDownload("bad001", size);
        // The earlier part is on disk before the start, so the test can tell a part that was kept
        // from one that the failed start made.
        const std::string earlier = fresh.temp.Write("bad001.bin.bad001.part0", "x");
        fresh.queue.Scheduler().TransferFile(row, true);
        EXPECT_TRUE(row->IsError()) << row->GetStatus();
        EXPECT_EQ(row->GetErrorText(), "Invalid byte range on download request");
        EXPECT_TRUE(fresh.parts.empty()) << "a worker was started";
        EXPECT_FALSE(wxFileExists(fresh.temp.File("bad001.bin.bad001.size")));
        // Part 1 is checked because part 0 is already there from the earlier run and couldn't
        // reveal a new file.
        EXPECT_FALSE(wxFileExists(fresh.temp.File("bad001.bin.bad001.part1")));
        EXPECT_TRUE(wxFileExists(earlier));
        fresh.queue.Rows().Select(0, true);
        fresh.queue.Rows().DeleteSelectedItems();
        // No worker ever ran for this row, so the delete has to find the old part by the
        // download's name and id and not by what was started.
        EXPECT_FALSE(wxFileExists(earlier));
    }
}

TEST_F(TransferRowStoreTest, DeletingManyRowsRemovesExactlyThePartFilesOfTheDeletedDownloads) {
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
        PVTransferRowStore& q = fresh.queue.Rows();
        // Part files are named after target, id and number, for example run001.bin.run001.part2 in
        // the temporary folder.
        const auto part = [&fresh](const std::string& id, int n) {
            return fresh.temp.File(id + ".bin." + id + ".part" + std::to_string(n));
        };
        // Write takes a name inside the temporary folder, so the folder's path and the separator
        // after it are cut off the full path first.
        const auto write = [&fresh](const std::string& path) {
            fresh.temp.Write(path.substr(fresh.temp.Path().size() + 1), "x");
        };
        // A started download with four running workers writing its parts.
        CPVFileTransfer* running = fresh.AddDownload("run001", 4194304);
        fresh.queue.Scheduler().TransferFile(running, true);
        ASSERT_EQ(running->GetPartCount(), 4) << c.name;
        for (int n = 0; n < 4; ++n) {
            write(part("run001", n));
        }
        write(fresh.temp.File("run001.bin.run001.size"));
        // Queued again after an earlier run that left parts behind.
        fresh.AddDownload("old001");
        // Parts 0 and 4 leave a gap between them. A clean-up that counted up and stopped at the
        // first missing number would leave part 4 behind.
        write(part("old001", 0));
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
        // These names come close to the deleted ones without being theirs: an id that isn't
        // queued, part 5 of old001, a part name without a number, and the finished file itself. A
        // clean-up that matched by prefix would take too many of them.
        for (const std::string& path : foreign) {
            write(path);
        }
        fresh.confirm = true;
        if (c.clearAll) {
            q.ClearQueue();
        } else {
            // The condition row + 1 < count leaves out the last row, which is kep001, so exactly
            // one row survives the delete of the selection.
            for (long row = 0; row + 1 < q.GetRowCount(); ++row) {
                q.Select(row, true);
            }
            q.DeleteSelectedItems();
        }
        EXPECT_EQ(q.GetRowCount(), c.clearAll ? 0 : 1) << c.name;
        // The kept counters must equal a recount over the rows for downloads and uploads alike.
        // This is checked before any pending release runs, since the rows have to be counted out
        // at the delete itself.
        for (const bool upload : {false, true}) {
            EXPECT_EQ(q.Counters(upload), q.RecountByWalk(upload, nullptr)) << c.name;
        }
        if (c.releaseLater) {
            // The rows are gone and counted out; their transfers are not
            // yet released, until the host's slices run.
            EXPECT_EQ(fresh.releaseAsks, 1) << c.name;
            EXPECT_TRUE(wxFileExists(part("old001", 0))) << c.name;
            int slices = 1;
            // ReleasePending returns true while more is waiting, so the first call is counted by
            // the starting value 1. Clearing drops 63 rows (60 queued and three named), and at up
            // to seven a call that takes nine calls. The short case has four rows and is done in
            // one.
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
        write(part("run001", 2));
        // Each worker of the deleted download is ended on the host and then reported once to the
        // store. The fourth report frees the transfer, so the pointer must not be read through
        // after this loop.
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
        EXPECT_EQ(wxFileExists(part("kep001", 0)), !c.clearAll) << c.name;
        // The size records belong to the same downloads as the parts and must go with them, or a
        // later download of the same name and id would find a record without parts.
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

TEST_F(TransferRowStoreTest, ABulkDeleteLeavesLookupsSelectionAndCountersAsARecount) {
    std::vector<wxString> kept;
    std::vector<long> picked;
    for (int i = 0; i < 40; ++i) {
        const wxString id = wxString::Format("d%05d", i);
        // Every fourth row, from row 1, is an upload and every third, from row 0, is picked. The
        // two patterns overlap at rows such as 9 and 21, so the delete takes rows from both
        // directions and both sets of counters move.
        if (i % 4 == 1) {
            host.AddUpload("u" + std::to_string(i));
        } else {
            host.AddDownload(id);
        }
        if (i % 3 == 0) {
            picked.push_back(i);
        } else {
            // The id is read back from the store because uploads don't use the id built above.
            // This gives the expected order in the same form that Order returns.
            kept.push_back(store.GetTransfer(i)->GetRemoteID());
        }
    }
    // An expanded folder goes with its child rows, one of them selected too.
    host.AddDownloadFolder("fold01", 3);
    // Rows 0 to 39 are taken, so the folder is at row 40. Expanding it adds rows 41 to 43, which
    // makes 44 rows, and fold02 then lands on row 44.
    SelectRows({40});
    store.OnExpand();
    ASSERT_EQ(store.GetRowCount(), 44);
    // A folder still setting up stays, and stays selected.
    CPVFileTransfer* settingUp = host.AddDownloadFolder("fold02", 1);
    settingUp->SetState(CPVFileTransfer::State::WaitingForSubfolders, 50);
    kept.push_back("fold02");
    SelectRows({});
    for (const long row : picked) {
        store.Select(row, true);
    }
    // Row 40 is the expanded folder, 42 one of its children and 44 the folder still setting up.
    // The child must not be deleted a second time on its own account.
    for (const long row : {40L, 42L, 44L}) {
        store.Select(row, true);
    }
    // The log is emptied so that the message searched for below can come only from this delete.
    host.debugLog.clear();
    store.DeleteSelectedItems();

    EXPECT_EQ(Order(), kept);
    // Of the 40 plain rows, 14 are picked and 26 kept, and fold02 makes 27. The one selected row
    // left is therefore at index 26, far above its old index 44.
    EXPECT_EQ(Selected(), std::vector<long>{static_cast<long>(kept.size()) - 1});
    for (long row = 0; row < store.GetRowCount(); ++row) {
        const CPVFileTransfer* transfer = store.GetTransfer(row);
        // No expanded folder is left, so the three ways of looking a row up must agree on its
        // index. A stale position from before the delete would differ for the rows that closed the
        // gaps.
        EXPECT_EQ(store.FindItem(transfer, &CompareItemByPointer), row);
        EXPECT_EQ(store.FindItem(transfer, &CompareItemByTransfer), row);
        EXPECT_EQ(store.FindItem(transfer->GetMatchKey(), &CPVFileTransfer::CompareItem), row);
    }
    EXPECT_EQ(store.FindItem(wxString("fold0101"), &CPVFileTransfer::CompareItem), -1);
    ExpectCountsAsWalked("after the bulk delete");
    EXPECT_EQ(store.GetDeleteListSize(), 0U);
    // The count is 14 picked rows plus the folder, 15 in all. The selected child goes as part of
    // its folder, and fold02 isn't deleted, so neither adds to it.
    const size_t deleted = picked.size() + 1;
    EXPECT_NE(host.debugLog.Find(wxString::Format("*** Deleted %zu transfers marked for deletion", deleted)),
              wxNOT_FOUND)
        << host.debugLog;
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(host.asserts.empty());
}

// --- the deferred-delete list ------------------------------------------------

TEST_F(TransferRowStoreTest, AQueuedRowIsFreedAtOnce) {
    host.AddDownload("aaaaa0");
    SelectRows({0});
    store.DeleteSelectedItems();
    EXPECT_EQ(store.GetDeleteListSize(), 0U);
    // Even a row that is freed at once gets its line in the log, so an empty deferred-delete list
    // doesn't mean that the marking step was skipped.
    EXPECT_NE(host.debugLog.Find("marked for deletion"), wxNOT_FOUND);
}

TEST_F(TransferRowStoreTest, FourRunningPartsKeepTheTransferUntilTheLastWorkerEnds) {
    CPVFileTransfer* big = host.AddDownload("aaaaa0", 4194304);
    scheduler.TransferFile(big, true);
    ASSERT_EQ(big->GetPartCount(), 4);
    SelectRows({0});
    store.DeleteSelectedItems();
    EXPECT_EQ(store.GetRowCount(), 0);
    // The transfer has left the visible list but is still owned by the deferred-delete list,
    // because its workers may still report to it.
    EXPECT_TRUE(store.IsOnDeleteList(big));
    EXPECT_FALSE(store.IsInList(big));
    for (size_t i = 0; i < 4; ++i) {
        // The size is checked before each report, so it must still be 1 ahead of the fourth and
        // become 0 only with that one. The worker id is looked up while the transfer still exists.
        EXPECT_EQ(store.GetDeleteListSize(), 1U) << i;
        EXPECT_TRUE(store.DeleteMarkedTransfer(big, WorkerOf(big, i)));
    }
    EXPECT_EQ(store.GetDeleteListSize(), 0U);
}

// A running download deleted while its workers still run, then (in some
// rows) added again under the same name and id: when the old workers end late,
// the clean-up of the deleted one touches only part files that no listed
// transfer uses, so that a started successor finishes whole, and where none
// uses them no part is left.
TEST_F(TransferRowStoreTest, ADeletedDownloadsLateCleanUpLeavesAStartedSuccessorsParts) {
    struct Case {
        const char* what;
        bool readded;
        bool started;
    };
    const Case cases[] = {
        {"added again and started", true, true},
        {"not added again", false, false},
        {"added again, not started", true, false},
    };
    constexpr uint64_t kSize = 4194304;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueueTestHost fresh;
        fresh.autoClear = false;
        PVTransferRowStore& rows = fresh.queue.Rows();
        CPVFileTransfer* old = fresh.AddDownload("dup001", kSize);
        fresh.queue.Scheduler().TransferFile(old, true);
        ASSERT_EQ(old->GetPartCount(), 4);
        std::vector<PVPartWorker> oldWorkers;
        // The old workers are copied out now, because starting the successor adds its own four to
        // the same list.
        for (const auto& started : fresh.parts) {
            oldWorkers.push_back(started.worker);
        }
        for (int n = 0; n < 4; ++n) {
            pvtest::WriteFileBytes(std::string(old->PartPath(n).utf8_str()), "old bytes");
        }
        rows.Select(0, true);
        rows.DeleteSelectedItems();
        ASSERT_EQ(rows.GetDeleteListSize(), 1U);
        // An old worker that opens its file only now.
        pvtest::WriteFileBytes(std::string(old->PartPath(2).utf8_str()), "late");

        CPVFileTransfer* successor = c.readded ? fresh.AddDownload("dup001", kSize) : nullptr;
        std::string whole;
        if (c.started) {
            fresh.queue.Scheduler().TransferFile(successor, true);
            // Four workers of the old download and four of the successor. Both write under the
            // same part names, which is the clash this case is about.
            ASSERT_EQ(fresh.parts.size(), 8U);
            for (int n = 0; n < 4; ++n) {
                // Each part gets its planned length and its own letter, a to d. A missing part, a
                // wrong order or leftover old bytes would all show in the joined file.
                const std::string bytes(successor->PlannedPartLength(n), static_cast<char>('a' + n));
                pvtest::WriteFileBytes(std::string(successor->PartPath(n).utf8_str()), bytes);
                whole += bytes;
            }
        }
        // The old workers end after the successor's parts are on disk, so each of these reports is
        // a chance to delete files that are now in use.
        for (const PVPartWorker& worker : oldWorkers) {
            fresh.EndWorker(worker);
            EXPECT_TRUE(rows.DeleteMarkedTransfer(old, worker.id));
        }
        EXPECT_EQ(rows.GetDeleteListSize(), 0U);

        // The old transfer was freed with its last report, so the path is built from the file name
        // and not asked of it.
        const wxString target = wxString::FromUTF8(fresh.temp.File("dup001.bin").c_str());
        // A successor that is merely queued doesn't use the part files yet, so they count as
        // leftovers here just as they do with no successor at all.
        if (!c.started) {
            for (int n = 0; n < 4; ++n) {
                EXPECT_FALSE(wxFileExists(PartFilePath(target, "dup001", n))) << "part " << n;
            }
            continue;
        }
        // Indexes 4 to 7 are the successor's workers. Reporting the last of them as done is what
        // hands over the single join expected below.
        for (size_t i = 4; i < fresh.parts.size(); ++i) {
            fresh.EndWorker(fresh.parts[i].worker);
            successor->OnWorkerEnded(fresh.parts[i].worker.id, 0, "Download OK");
        }
        ASSERT_EQ(fresh.joins.size(), 1U) << successor->GetStatus() << ": " << successor->GetErrorText();
        // The join is run for real on the files in the temporary folder, so it would fail if the
        // old clean-up had removed any part.
        const PVJoinResult joined = JoinParts(fresh.joins[0]);
        ASSERT_EQ(joined.outcome, PVJoinOutcome::Joined) << joined.log;
        // The comparison is made inside EXPECT_TRUE, so a mismatch doesn't print two strings of
        // 4194304 bytes.
        EXPECT_TRUE(pvtest::ReadFileBytes(fresh.temp.File("dup001.bin")) == whole);
    }
}

// The list closes (the program ends) while the deleted download's workers
// still run and its successor is started: the successor's part files stay for
// the next start.
TEST_F(TransferRowStoreTest, ClosingTheListBeforeTheOldWorkersEndKeepsAStartedSuccessorsParts) {
    // The test owns this queue itself, so it can destroy it midway while the fixture's host lives
    // on.
    auto list = std::make_unique<PVTransferQueue>(host);
    // Both downloads come from the same steps and so share name, id and part paths. The returned
    // pointer is borrowed, since the queue owns the transfer.
    const auto add = [&] {
        auto transfer =
            std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                        .Url("dup002")
                                                        .File("dup002.bin")
                                                        .Destination(wxString::FromUTF8(host.temp.Path())));
        transfer->ApplyDownloadInfo("https://fs1.localhost/get/dup002", 4194304, "dup002.bin");
        // The plain pointer has to be taken before the transfer is moved into the queue, which
        // leaves the unique_ptr empty.
        CPVFileTransfer* added = transfer.get();
        list->Rows().InsertRow(std::move(transfer));
        list->Scheduler().TransferFile(added, true);
        for (int n = 0; n < 4; ++n) {
            pvtest::WriteFileBytes(std::string(added->PartPath(n).utf8_str()), "bytes");
        }
        return added;
    };
    add();
    list->Rows().Select(0, true);
    list->Rows().DeleteSelectedItems();
    ASSERT_EQ(list->Rows().GetDeleteListSize(), 1U);
    const CPVFileTransfer* successor = add();
    // The path is copied out first, because the reset below destroys the successor along with the
    // queue.
    const wxString part = successor->PartPath(1);
    list.reset();
    EXPECT_TRUE(wxFileExists(part));
}

TEST_F(TransferRowStoreTest, AFolderWithRunningChildrenIsFreedWhenItsLastChildWorkerEnds) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 3);
    folder->SetState(CPVFileTransfer::State::Downloading);
    host.maxDownloads = 3;
    // Transfers and worker ids are fetched before the delete, while the folder is still a listed
    // row. The reports below then need nothing from the folder.
    const CPVFileTransfer* first = folder->GetChildren()[0].get();
    const CPVFileTransfer* second = folder->GetChildren()[1].get();
    scheduler.TransferFile(folder->GetChildren()[0].get(), true);
    scheduler.TransferFile(folder->GetChildren()[1].get(), true);
    const void* w1 = WorkerOf(first, 0);
    const void* w2 = WorkerOf(second, 0);
    SelectRows({0});
    store.DeleteSelectedItems();
    ASSERT_EQ(store.GetRowCount(), 0);
    // Results of the children are recognised as the deleted folder's.
    EXPECT_TRUE(store.IsOnDeleteList(first));
    EXPECT_TRUE(store.DeleteMarkedTransfer(first, w1));
    // The folder is one entry on the list however many of its children are running, and it stays
    // there until the second worker has reported too. The third child never started and holds
    // nothing up.
    EXPECT_EQ(store.GetDeleteListSize(), 1U);
    EXPECT_TRUE(store.DeleteMarkedTransfer(second, w2));
    EXPECT_EQ(store.GetDeleteListSize(), 0U);
}

TEST_F(TransferRowStoreTest, AJoiningRowIsFreedWhenItsJoinReports) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    host.autoClear = true;
    scheduler.TransferFile(joining, true);
    // The workers are ended before the finish is reported, so after the delete the pending join is
    // the one thing that keeps the transfer alive.
    EndWorkers(joining);
    scheduler.FinishedTransfer(joining);
    ASSERT_EQ(store.GetRowCount(), 1) << "a row still joining is not cleared";
    SelectRows({0});
    store.DeleteSelectedItems();
    EXPECT_EQ(store.GetDeleteListSize(), 1U);
    // A deleted transfer can also be freed from the scheduler's side: here the join's report
    // empties the list, without a DeleteMarkedTransfer call.
    scheduler.JoinFinished(joining);
    EXPECT_EQ(store.GetDeleteListSize(), 0U);
}

TEST_F(TransferRowStoreTest, ARowGoesWhenItsJoinSucceeds) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    scheduler.TransferFile(joining, true);
    scheduler.FinishedTransfer(joining);
    ASSERT_EQ(store.GetRowCount(), 1);
    // The result is first stored in the transfer and then announced to the scheduler, which acts
    // on it. In the other order the scheduler would look at a transfer that is still joining.
    joining->OnJoinFinished(0, host.temp.File("aaaaa0.bin"), "joined\n");
    scheduler.JoinFinished(joining);
    EXPECT_EQ(store.GetRowCount(), 0);
}

TEST_F(TransferRowStoreTest, AFailedJoinReachesItsRow) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    scheduler.TransferFile(joining, true);
    scheduler.FinishedTransfer(joining);
    // A result other than 0, with no joined file named, is a failure. The row must then stay
    // listed and show the error instead of being cleared like a finished one.
    joining->OnJoinFinished(3, wxString(), "part 2 short\n");
    scheduler.JoinFinished(joining);
    ASSERT_EQ(store.GetRowCount(), 1);
    EXPECT_TRUE(store.GetTransfer(0)->IsError());
}

// The folder decides when it is done: a sub-folder whose listing has not come
// yet keeps it (and its row) however many files have finished; once every
// sub-folder is listed the last join finishes it, its empty sub-folders are
// made on disk and the row goes.
TEST_F(TransferRowStoreTest, AFolderIsFinishedOnlyWhenItsSubFoldersAreListed) {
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
        // AddChild takes ownership and returns a reference to the child, which stays usable for as
        // long as the folder lives.
        CPVFileTransfer& sub =
            folder->AddChild(std::make_unique<CPVFileTransfer>(fresh, CPVFileTransfer::Download()
                                                                          .Url("subid1")
                                                                          .File("sub")
                                                                          .Destination(inside)
                                                                          .IsFile(false)
                                                                          .IncludeSubfolders(true)
                                                                          .Depth(1)
                                                                          .SubPath("fold01/")));
        // This call stands in for the arrival of the sub-folder's listing. The sub-folder has no
        // children, so once it is listed nothing in it is left to wait for.
        if (c.subListed) {
            sub.SetFolderReady();
        }
        // The path is read now because in the finished case the folder, and the sub-folder with
        // it, is gone before the check at the end.
        const wxString subPath = sub.GetLocalPath();
        CPVFileTransfer* file = folder->GetChildren()[0].get();
        fresh.queue.Scheduler().TransferFile(file, true);
        fresh.queue.Scheduler().FinishedTransfer(file);
        ASSERT_EQ(fresh.queue.Rows().GetRowCount(), 1) << "a file still joining keeps its folder";
        EXPECT_FALSE(folder->IsFinished(false));
        file->OnJoinFinished(0, inside + "/fold0100.bin", "joined\n");
        fresh.queue.Scheduler().JoinFinished(file);
        EXPECT_EQ(fresh.queue.Rows().GetRowCount(), c.finished ? 0 : 1);
        // The folder may be read only in the unfinished case, since in the other one its row has
        // just been removed.
        if (!c.finished) {
            EXPECT_FALSE(folder->IsFinished(false));
        }
        EXPECT_EQ(wxDirExists(subPath), c.finished);
    }
}

TEST_F(TransferRowStoreTest, AFinishedChildMovesItsFoldersFigures) {
    CPVFileTransfer* folder = host.AddDownloadFolder("fold02", 4);
    // The known size is 4000 bytes over four files of 1000, so one finished file gives 25.00% and
    // 1000 transferred, and two give 50.00% and 2000.
    folder->SetSizeKnown(4000);
    for (int n = 1; n <= 2; ++n) {
        CPVFileTransfer* file = folder->GetChildren()[static_cast<size_t>(n - 1)].get();
        scheduler.TransferFile(file, true);
        EndWorkers(file);
        // No join is reported in this test, so the folder's figures have to move as soon as a
        // file's download has finished.
        scheduler.FinishedTransfer(file);
        EXPECT_EQ(folder->GetPercentText(), wxString::Format("%i.00%%", n * 25));
        EXPECT_EQ(folder->GetTransferredText(), FormatSpeed(n * 1000.0f));
    }
}

// A file's progress in an expanded tree of folders: the top row is written
// with one share of the bandwidth, and the sub-folder's row and the file's
// own move.
TEST_F(TransferRowStoreTest, ProgressRewritesTheShownRowsHoldingTheFileAndSharesOnce) {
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
    // The reference stays valid when days is moved into top below, because only the ownership
    // changes hands and the objects stay where they are.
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
    store.InsertRow(std::move(top));
    // The order matters: expanding row 0 brings the sub-folder to row 1, and expanding that brings
    // the file to row 2.
    for (const long row : {0L, 1L}) {
        SelectRows({row});
        store.OnExpand();
    }
    ASSERT_EQ(store.GetRowCount(), 3);
    host.clock += 2;
    file.SetResumePoint(400, "https://fs1.localhost/dl/t/d1.bin");
    // The file now has 400 of its 1000 bytes. The folder totals are summed up before the refresh,
    // so that the sub-folder's row can show the same 400.
    root->UpdateFolderTotals(host.clock);
    // Expanding and inserting may already have shared the bandwidth, so the test measures the
    // difference made by this one refresh.
    const int shares = host.shares;
    store.RefreshProgress(&file);
    EXPECT_EQ(host.shares - shares, 1);
    // The sub-folder at row 1 and the file at row 2 must both show 400 bytes, as the file is all
    // that the sub-folder holds.
    for (long row = 1; row < 3; ++row) {
        EXPECT_EQ(store.GetTexts(row)[3], FormatSpeed(400.0f)) << row;
    }
}

}  // namespace
