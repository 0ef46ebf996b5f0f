// The result handling on the program's own transfer list and local browser,
// against the local service: download information by its outcomes, the join
// that shows the new file in the local browser, and folder transfers up and
// down to "Finished".

#include <sys/stat.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textdlg.h>

#include <map>
#include <set>

#include "AppTestSupport.h"
#include "DispatchFixture.h"
#include "HiddenNames.h"
#include "PVCommandIds.h"
#include "PVExternalLink.h"
#include "PVFileBrowser.h"
#include "PVFileBrowserLocal.h"
#include "PVFileBrowserRemote.h"
#include "PVMiscFunctions.h"
#include "PVTransferQueue.h"
#include "PatternBytes.h"
#include "WxText.h"

namespace dispatchtest {
namespace {

// Maps each path below `root` to its bytes. Paths start with a slash, and a folder ends with one
// and has an empty value, so an empty folder counts in a comparison too.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    pvtest::ReadTree(root, "", tree);
    return tree;
}

// The text goes into an XML attribute unescaped, so callers must pass none with quotes, '<' or
// '&'.
std::string XmlFailure(int code, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"fail\"><error code=\"" +
           std::to_string(code) + "\" text=\"" + text + "\"/></result>";
}

// Runs the cases on the program's own transfer list and local browser. The helpers add files and
// folders to the local service, put rows into the list and run the main loop until a row has
// ended.
class ProgramDispatchTest : public DispatchTest {
public:
    // gtest constructs the fixture before it calls SetUp, so the base's SetUp already finds these
    // flags set.
    ProgramDispatchTest() {
        useRealList = true;
        useRealLocalBrowser = true;
    }
    void SetUp() override {
        DispatchTest::SetUp();
        // Finished rows stay listed, so that the test can read them.
        wxConfigBase::Get()->Write("AutoClearCompletedTransfers", "No");
        // As at start-up: the slots of each direction from the settings.
        App().ReadMaxSimultaneousTransfers();
    }

    PVTransferQueue& Queue() { return *frame->GetListCtrl()->GetQueue(); }
    PVFileBrowserLocal& Local() { return *LocalBrowserOf(frame->GetFileBrowserLocal(true)); }

    // Returns the id by value, so it can be used after the access to the model has ended. Folder
    // "0" is the account's top folder, and an empty password leaves the file unprotected.
    std::string AddServiceFile(const std::string& name, const std::string& bytes,
                               const std::string& password = std::string(), const std::string& folder = "0") {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, name, bytes);
            file.password = password;
            file.folder_id = folder;
            return file.id;
        });
    }
    std::string AddServiceFolder(const std::string& name, const std::string& parent) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            return model.Content().AddFolder(pvlocal::OwnerKey(kEmail), name, parent).id;
        });
    }
    // A row added by the service's id alone, as a link adds it: it asks for
    // its information at once.
    CPVFileTransfer* AddById(const std::string& id) {
        // The id serves as the file name too, until the service's information brings the real one.
        return AddRow(std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                                   .Url(pvtest::FromUtf8(id))
                                                                   .File(pvtest::FromUtf8(id))
                                                                   .Destination(pvtest::FromUtf8(dir))));
    }
    CPVFileTransfer* AddRow(std::unique_ptr<CPVFileTransfer> transfer) {
        // The pointer is taken before the row moves into the list, which then owns it. It is good
        // only while the row is listed, so a test whose row may vanish has to ask IsListed before
        // using it.
        CPVFileTransfer* added = transfer.get();
        Queue().Rows().InsertRow(std::move(transfer));
        return added;
    }
    // A service folder with its subfolders, downloaded into the case's folder.
    CPVFileTransfer* AddFolderDownload(const std::string& folderId) {
        return AddRow(std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                                   .Url(pvtest::FromUtf8(folderId))
                                                                   .File(pvtest::FromUtf8(folderId))
                                                                   .Destination(pvtest::FromUtf8(dir))
                                                                   .IsFile(false)
                                                                   .IncludeSubfolders(true)));
    }
    // A local folder with its subfolders, uploaded into the top folder.
    CPVFileTransfer* AddFolderUpload(const std::string& source) {
        return AddRow(std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Upload()
                                                                   .Path(pvtest::FromUtf8(source))
                                                                   .Destination("0")
                                                                   .IsFile(false)
                                                                   .IncludeSubfolders(true)));
    }
    bool IsListed(const CPVFileTransfer* transfer) { return Queue().Rows().IsInList(transfer); }
    // Until the transfer is finished or errored and every join has reported.
    bool RunToEnd(const CPVFileTransfer* transfer) {
        // The order of the conditions matters: a row that has left the list is not touched again.
        // An error ends the wait at once, while a finished row also waits until no completion
        // thread is counted. Settle then lets the remaining work run out, and the result is false
        // if either wait fails.
        return RunUntil([&] {
                   return !IsListed(transfer) || transfer->IsError() ||
                          (transfer->IsFinished(false) && App().GetCompletionThreadCount() == 0);
               }) &&
               Settle();
    }
    // The row's status and the debug log since the case began, for a failure.
    std::string Why(const CPVFileTransfer* transfer) {
        // Usable for a row that has been deleted as well: its pointer is not followed unless the
        // list still holds it.
        const std::string status =
            IsListed(transfer) ? pvtest::Utf8(transfer->GetStatus() + " " + transfer->FirstErrorText())
                               : "(gone)";
        return status + "\n" + NewLog();
    }
    std::set<std::string> Shown() {
        // A set, so the browser's sort order does not matter. Rows without an item are passed
        // over.
        std::set<std::string> names;
        for (long row = 0; row < Local().GetItemCount(); ++row) {
            if (const PVFileBrowserItem* item = Local().GetRowItem(row)) {
                names.insert(pvtest::Utf8(item->GetDisplayName()));
            }
        }
        return names;
    }
};

// ---------------------------------------------------------------------------
// Download information

TEST_F(ProgramDispatchTest, DownloadInformationReachesTheRowByItsOutcome) {
    LogIn();
    const std::string bytes = pvtest::PatternBytes(70000, 3);
    const std::string plain = AddServiceFile("plain.bin", bytes);
    const std::string secret = AddServiceFile("secret.bin", bytes, "s3cr3t-f0r-file");
    const std::string other = AddServiceFile("next.bin", "the next one");
    // Where the row of the case must stand afterwards. Gone means that it was removed from the
    // list, as happens when the password prompt is cancelled.
    enum class End { Finished, Queued, Errored, Gone };
    // `typed` matters for the protected file alone: no prompt is expected for the others, so their
    // null is never used. In the one case that is not started, the second row must stay queued as
    // well.
    const struct {
        const char* name;
        std::string id;
        bool started;
        const char* typed;  // the password prompt's answer; null: Cancel
        End end;
        const char* error;
        bool nextRuns;  // the other queued row is started after it
    } cases[] = {
        {"a started row", plain, true, nullptr, End::Finished, "", true},
        {"a row not started stays queued", plain, false, nullptr, End::Queued, "", false},
        {"an unknown file", "zzzz9999", true, nullptr, End::Errored, "File not found", true},
        {"a protected file with its password", secret, true, "s3cr3t-f0r-file", End::Finished, "", true},
        {"a protected file given up", secret, true, nullptr, End::Gone, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of download.getInfo requests and the log check below are to cover this case
        // alone, without the login or the cases before it.
        Service().ClearRequests();
        logStart = LogText().size();
        // Deleting position 0 until the list is empty needs no index, as the rows behind move up.
        while (Queue().Rows().GetRowCount() > 0) {
            DeleteTransferByPos(Queue().Rows(), 0);
        }
        // The distance from the start of the table is the case's index, giving dl-0 to dl-4. It
        // works because `c` is a reference into the table and not a copy.
        dir = Temp().File(std::string("dl-") + std::to_string(&c - cases));
        ::mkdir(dir.c_str(), 0700);
        std::string prompt;
        const bool protectedFile = c.id == secret;
        if (protectedFile) {
            // The answer is set up before any row is added, because the prompt opens while the
            // loop runs further down. The lambda holds references to `prompt` and `c`, which live
            // until the end of this round.
            driver->Then([&](wxDialog* dialog) {
                auto* entry = dynamic_cast<wxPasswordEntryDialog*>(dialog);
                // A failed ASSERT here leaves only the lambda, not the test. `prompt` then stays
                // empty, and the check after the switch fails as well.
                ASSERT_NE(entry, nullptr);
                prompt = "asked";
                if (c.typed != nullptr) {
                    entry->SetValue(pvtest::FromUtf8(c.typed));
                    DialogDriver::Press(dialog, wxID_OK);
                } else {
                    DialogDriver::Press(dialog, wxID_CANCEL);
                }
            });
        }
        // The other row is queued with its information before the row of the
        // case is added and started while its own is still on the way.
        CPVFileTransfer* next = AddById(other);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(pvtest::Utf8(next->GetStatus()), "Queued");
        CPVFileTransfer* first = AddById(c.id);
        EXPECT_TRUE(first->IsGettingInfo());
        if (c.started) {
            Queue().Scheduler().TransferFile(first, true);
            ASSERT_TRUE(RunToEnd(first)) << Why(first);
        }
        if (c.nextRuns) {
            // The test never starts this row itself: it has to be started by the queue once the
            // first row has finished, failed or gone.
            ASSERT_TRUE(RunToEnd(next)) << Why(next);
        }
        ASSERT_TRUE(Settle());
        switch (c.end) {
            case End::Finished:
                ASSERT_TRUE(IsListed(first));
                EXPECT_TRUE(first->IsFinished(false)) << pvtest::Utf8(first->GetStatus());
                EXPECT_EQ(pvtest::ReadFileBytes(pvtest::Utf8(first->GetLocalPath())), bytes);
                break;
            case End::Queued:
                ASSERT_TRUE(IsListed(first));
                EXPECT_EQ(pvtest::Utf8(first->GetStatus()), "Queued");
                EXPECT_FALSE(first->IsGettingInfo());
                // The name has changed from the id to the service's name, which shows that the
                // information arrived although the row was not started.
                EXPECT_EQ(pvtest::Utf8(first->GetLocalFileName().GetFullName()), "plain.bin");
                EXPECT_FALSE(first->IsActive());
                break;
            case End::Errored:
                ASSERT_TRUE(IsListed(first));
                EXPECT_TRUE(first->IsError());
                EXPECT_EQ(pvtest::Utf8(first->GetErrorText()), c.error);
                break;
            case End::Gone:
                EXPECT_FALSE(IsListed(first));
                break;
        }
        // The prompt must appear for the protected file and for no other.
        EXPECT_EQ(!prompt.empty(), protectedFile);
        if (c.typed != nullptr) {
            // A typed password must not reach the debug log.
            EXPECT_FALSE(Contains(LogText(), c.typed));
            EXPECT_EQ(CountMethod("download.getInfo"), 3);  // the first asked twice, then the next
        }
        ASSERT_TRUE(IsListed(next));
        if (c.nextRuns) {
            EXPECT_TRUE(next->IsFinished(false)) << pvtest::Utf8(next->GetStatus());
        } else {
            EXPECT_EQ(pvtest::Utf8(next->GetStatus()), "Queued");
        }
    }
}

// The session is lost before each of four downloads: every re-login is
// accepted, so each download goes on under the renewed session, and no
// renewal lists the saved queue again.
TEST_F(ProgramDispatchTest, DownloadsGoOnThroughFourLostSessions) {
    LogIn();
    const std::string bytes = pvtest::PatternBytes(70000, 4);
    std::vector<CPVFileTransfer*> downloads;
    for (int expiry = 1; expiry <= 4; ++expiry) {
        SCOPED_TRACE(expiry);
        const std::string id = AddServiceFile("lost" + std::to_string(expiry) + ".bin", bytes);
        // The sessions are ended before the row is added, so the row's request for information
        // already meets a lost session.
        Service().ExpireAllSessions();
        CPVFileTransfer* download = AddById(id);
        Queue().Scheduler().TransferFile(download, true);
        ASSERT_TRUE(RunToEnd(download)) << Why(download);
        ASSERT_TRUE(IsListed(download));
        EXPECT_TRUE(download->IsFinished(false)) << Why(download);
        // One login from the start of the test and one for each lost session: after the third
        // download the count must be 4. A higher count would mean that one loss caused several
        // logins.
        EXPECT_EQ(CountMethod("auth.login"), 1 + expiry);
        downloads.push_back(download);
    }
    EXPECT_FALSE(BoxShown("Login has failed"));
    EXPECT_TRUE(frame->IsConnected());
    // Four downloads were added, so a fifth row would have come from a renewal that listed the
    // saved queue again.
    EXPECT_EQ(Queue().Rows().GetRowCount(), 4);
    for (const CPVFileTransfer* download : downloads) {
        // Comparing inside EXPECT_TRUE keeps a failure from printing both strings of 70000 bytes.
        EXPECT_TRUE(pvtest::ReadFileBytes(pvtest::Utf8(download->GetLocalPath())) == bytes);
    }
}

// The activity log's lines about a download, from its addition to its end,
// by the way it came: a download is told as added when it is added (with its
// name where the link gives one, else with none), never when its information
// arrives, and a restored row is no addition.
// Downloads often go to the home folder: what a download makes at the top of
// it is never a hidden file that a login would run, nor a hidden folder that
// merges into the user's own (".config/autostart").
TEST_F(ProgramDispatchTest, NoServiceNameMakesAHiddenItemAtTheTopOfTheDownloadFolder) {
    LogIn();
    // `expected` starts as the home folder's own content and grows with each case. All cases share
    // one folder, so an item that replaced or merged into something already there would show in
    // the final comparison.
    std::map<std::string, std::string> expected = pvtest::MakeHomeWithConfig(dir);
    for (const pvtest::HiddenNameCase& c : pvtest::kHiddenNameCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = std::string("from the service: ") + c.name;
        CPVFileTransfer* row = nullptr;
        if (c.folder) {
            const std::string top = AddServiceFolder(c.name, "0");
            // Builds NAME/autostart/x.desktop on the service. If NAME were kept as a hidden
            // ".config", the file would land among the programs that a desktop login starts.
            AddServiceFile("x.desktop", bytes, std::string(), AddServiceFolder("autostart", top));
            row = AddFolderDownload(top);
        } else {
            row = AddById(AddServiceFile(c.name, bytes));
        }
        pvtest::AddDownloaded(c, bytes, expected);
        Queue().Scheduler().TransferFile(row, true);
        ASSERT_TRUE(RunToEnd(row)) << Why(row);
        EXPECT_TRUE(row->IsFinished(false)) << Why(row);
        // `c.local` is the name the item must get on disk, which may differ from the service's
        // name in `c.name`.
        EXPECT_EQ(pvtest::Utf8(row->GetLocalPath()), dir + "/" + c.local);
    }
    // Compares the whole tree, so an item too many fails as surely as a missing or changed one.
    EXPECT_EQ(Tree(dir), expected);
}

TEST_F(ProgramDispatchTest, ADownloadIsToldAsAddedWhenItIsAddedOnly) {
    LogIn();
    // With this setting off, a link's download goes to LocalIncoming, which is pointed at the
    // folder of each case below.
    wxConfigBase::Get()->Write("UseCurrentFolderDown", "No");
    wxConfigBase::Get()->Write("LocalIncoming", pvtest::FromUtf8(dir));
    const std::string id = AddServiceFile("named.bin", "named bytes");
    const std::string missing = "zzzz9999";
    enum class Way { Link, NamedLink, Restored };
    // The folder is created only when the case runs, so the table writes DIR and the real path is
    // put in later. With a bare id the line for the addition ends in "DIR/", as no name is known
    // at that time.
    const struct {
        const char* name;
        Way way;
        std::string id;
        std::vector<std::string> lines;  // "DIR" stands for the download folder
    } cases[] = {
        {"a link with the id alone",
         Way::Link,
         id,
         {"New download added, id: " + id + ", destination file: DIR/",
          "Finished downloading file: DIR/named.bin"}},
        {"a link with a name",
         Way::NamedLink,
         id,
         {"New download added, id: " + id + ", destination file: DIR/mine.bin",
          "Finished downloading file: DIR/mine.bin"}},
        {"a restored row", Way::Restored, id, {"Finished downloading file: DIR/named.bin"}},
        {"a file the service does not know",
         Way::Link,
         missing,
         {"New download added, id: " + missing + ", destination file: DIR/",
          "Transfer of file File ID: " + missing + " failed with error:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (Queue().Rows().GetRowCount() > 0) {
            DeleteTransferByPos(Queue().Rows(), 0);
        }
        dir = Temp().File(std::string("told-") + std::to_string(&c - cases));
        ::mkdir(dir.c_str(), 0700);
        wxConfigBase::Get()->Write("LocalIncoming", pvtest::FromUtf8(dir));
        if (c.way == Way::Restored) {
            // Saved by an earlier run, before its information came.
            AddById(c.id);
            // The queue is saved while the row is listed, and the row is then deleted from the
            // list. The one row that Populate brings back must therefore come from the saved
            // queue.
            frame->GetListCtrl()->SaveQueue();
            while (Queue().Rows().GetRowCount() > 0) {
                DeleteTransferByPos(Queue().Rows(), 0);
            }
        }
        // Cleared after the preparation above, since adding and deleting the row that is saved may
        // write lines of their own.
        frame->GetActivityLog()->Clear();
        if (c.way == Way::Restored) {
            frame->GetListCtrl()->Populate();
        } else {
            CPVQueueItem item;
            // The part after '|' is the name the link gives the file, so it is known before the
            // service has answered.
            item.text = PublicSiteAddress() + "/file/" + pvtest::FromUtf8(c.id) +
                        (c.way == Way::NamedLink ? "|mine.bin" : "");
            frame->GetListCtrl()->QueueItem(item);
            frame->GetListCtrl()->ProcessQueue();
        }
        ASSERT_EQ(Queue().Rows().GetRowCount(), 1);
        CPVFileTransfer* row = Queue().Rows().GetTransfer(0);
        // No call starts the row here: links and the restored row alike have to start by
        // themselves.
        ASSERT_TRUE(RunToEnd(row)) << Why(row);
        std::vector<std::string> told;
        for (const std::string& line : SplitLines(ActivityLog())) {
            // Each line begins with its date and time.
            for (const char* start : {"New download added", "Finished downloading", "Transfer of file"}) {
                // Cuts off the date and time by keeping the line from the phrase on. Lines with
                // none of the three phrases are ignored, and the break keeps a line from being
                // counted twice.
                const size_t at = line.find(start);
                if (at != std::string::npos) {
                    told.push_back(line.substr(at));
                    break;
                }
            }
        }
        std::vector<std::string> expected;
        // Taken by value, since the placeholder is replaced in the copy and the table stays as it
        // is. The 3 is the length of "DIR".
        for (std::string line : c.lines) {
            const size_t folder = line.find("DIR");
            if (folder != std::string::npos) {
                line.replace(folder, 3, dir);
            }
            expected.push_back(line);
        }
        // Comparing the vectors checks order and number too, so a second "New download added" line
        // fails the case.
        EXPECT_EQ(told, expected) << ActivityLog();
    }
}

TEST_F(ProgramDispatchTest, DownloadInformationForADeletedRowChangesNothing) {
    LogIn();
    const std::string id = AddServiceFile("late.bin", "late bytes");
    pvlocal::RequestMatch info;
    info.rest_method = "download.getInfo";
    // The service keeps back its answer to the next download.getInfo, which leaves the row waiting
    // for as long as the test needs.
    Service().Faults().HoldNext("info", 1, info);
    CPVFileTransfer* row = AddById(id);
    Queue().Scheduler().TransferFile(row, true);
    // The row may be deleted only after the request has reached the service. Deleted earlier,
    // there might be no late answer to test.
    ASSERT_TRUE(Service().Faults().WaitForHeld("info", 1, std::chrono::seconds(30)));
    // From here on `row` must not be used: the checks below look at the list and the folder
    // instead.
    DeleteTransferByPos(Queue().Rows(), Queue().Rows().FindItem(row, CompareItemByPointer));
    Service().Faults().ReleaseHeld("info");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Queue().Rows().GetRowCount(), 0);
    // The deleted row must not be left behind in the delete list either once its request has
    // ended.
    EXPECT_EQ(Queue().Rows().GetDeleteListSize(), 0u);
    EXPECT_TRUE(Tree(dir).empty());
}

// ---------------------------------------------------------------------------
// Joins and the local browser

TEST_F(ProgramDispatchTest, AJoinReListsTheLocalBrowserOnlyWhenItShowsTheFilesFolder) {
    const std::string shown = Temp().File("shown");
    const std::string elsewhere = Temp().File("elsewhere");
    ::mkdir(shown.c_str(), 0700);
    ::mkdir(elsewhere.c_str(), 0700);
    // The second case names the shown folder as "shown/../shown/", so comparing the two paths as
    // plain text would miss that they are the same folder.
    const struct {
        const char* name;
        std::string folder;  // where the joined file is written
        bool relisted;
    } cases[] = {
        {"into the shown folder", shown, true},
        {"through another spelling of it", shown + "/../shown/", true},
        {"elsewhere", elsewhere, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "joined-" + std::to_string(&c - cases) + ".bin";
        const std::string marker = "marker-" + std::to_string(&c - cases) + ".txt";
        ASSERT_TRUE(Local().GoToFolder(pvtest::FromUtf8(shown)));
        // Written after the listing: only a new listing shows them.
        pvtest::WriteFileBytes(c.folder + "/" + file, "whole");
        // The marker always goes into the shown folder, even when the joined file goes elsewhere.
        // It belongs to no transfer, so it can appear only through a new listing and not by the
        // joined file being added to the old one.
        pvtest::WriteFileBytes(shown + "/" + marker, "marker");
        // Makes sure that the browser has not picked up the marker already, which would leave the
        // check after the join without meaning.
        ASSERT_EQ(Shown().count(marker), 0u);
        // The row describes a download whose bytes are already on disk: its size of 5 is the
        // length of "whole".
        CPVFileTransfer* download =
            AddRow(std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                                .Url("join1234")
                                                                .File(pvtest::FromUtf8(file))
                                                                .Destination(pvtest::FromUtf8(c.folder))
                                                                .Size(5)));
        // No join thread runs in this test. One is counted by hand so that the handler finds the
        // count as it would be after a real join.
        App().AddCompletionThreadCount();
        CPVAPIEvent joined(wxEVT_PV_JOIN_FINISHED, -1);
        joined.SetResult(0);
        joined.SetMessage(pvtest::FromUtf8(c.folder + "/" + file));
        joined.SetResultID("Joined.\n");
        joined.SetResultTransfer(download);
        // Handled at once, without the loop: the browser's own folder watcher
        // has no chance to list anything meanwhile.
        App().FinishedTransferJoinThread(joined);
        EXPECT_TRUE(download->IsFinished(false)) << pvtest::Utf8(download->GetStatus());
        EXPECT_EQ(Shown().count(marker), c.relisted ? 1u : 0u);
        // The joined file shows in the first two cases because it lies in the shown folder. In the
        // third it lies elsewhere and must not show.
        EXPECT_EQ(Shown().count(file), c.relisted ? 1u : 0u);
        DeleteTransferByPos(Queue().Rows(), Queue().Rows().FindItem(download, CompareItemByPointer));
    }
}

// ---------------------------------------------------------------------------
// Folder transfers

// A file's progress in an expanded folder tree moves the shown rows that hold
// the file below the top row: its sub-folder's and its own.
TEST_F(ProgramDispatchTest, ProgressMovesTheSubFolderRowsHoldingTheFile) {
    const wxString top = pvtest::FromUtf8(dir) + "/Trip";
    // The tree is built by hand, without the service: Trip holds Days, and Days holds two files of
    // 1000 bytes. Depth and SubPath have to match each item's place, as in "Trip/Days/" at depth
    // 2.
    auto folder = std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                               .Url("trip01")
                                                               .File("Trip")
                                                               .Destination(pvtest::FromUtf8(dir))
                                                               .IsFile(false)
                                                               .IncludeSubfolders(true));
    auto days = std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                             .Url("days01")
                                                             .File("Days")
                                                             .Destination(top)
                                                             .IsFile(false)
                                                             .IncludeSubfolders(true)
                                                             .Depth(1)
                                                             .SubPath("Trip/"));
    // The reference stays good when `days` and later `folder` are moved, because moving a
    // unique_ptr does not move the object it owns.
    CPVFileTransfer& file =
        days->AddChild(std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                                    .Url("file01")
                                                                    .File("d1.bin")
                                                                    .Destination(top + "/Days")
                                                                    .Depth(2)
                                                                    .SubPath("Trip/Days/")
                                                                    .Size(1000)));
    days->AddChild(std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                                .Url("file02")
                                                                .File("d2.bin")
                                                                .Destination(top + "/Days")
                                                                .Depth(2)
                                                                .SubPath("Trip/Days/")
                                                                .Size(1000)));
    days->SetSizeKnown(2000);
    CPVFileTransfer& sub = folder->AddChild(std::move(days));
    folder->SetSizeKnown(2000);
    CPVFileTransfer* root = AddRow(std::move(folder));
    // Trip must be expanded first, since Days has no row before that. Afterwards the rows are
    // Trip, Days, d1.bin and d2.bin, which makes the 4 checked below. Each row is deselected again
    // so that the next expansion acts on one row alone.
    for (const long row : {0L, 1L}) {
        Queue().Rows().Select(row, true);
        Queue().Rows().OnExpand();
        Queue().Rows().Select(row, false);
    }
    ASSERT_EQ(Queue().Rows().GetRowCount(), 4);
    ASSERT_EQ(Queue().Rows().GetTransfer(1), &sub);
    // As a second later: the rows written at the expansion are due again.
    root->MarkDirty();
    sub.MarkDirty();
    file.MarkDirty();
    // Gives the file 600 bytes already transferred, the same amount the progress event reports.
    file.SetResumePoint(600, "https://fs1.localhost/dl/t/d1.bin");
    CPVAPIEvent progress(wxEVT_PV_TRANSFER_PROGRESS, -1);
    progress.SetResultTransfer(&file);
    progress.SetResultThread(reinterpret_cast<CPVAPIThread*>(&file));
    progress.SetProgress(600);
    // The handler is called directly, so the rows can be read as soon as it returns, without
    // running the loop.
    App().ProcessTransferProgress(progress);
    constexpr int kTransferredColumn = 3;
    EXPECT_EQ(pvtest::Utf8(Queue().Rows().GetTexts(1)[kTransferredColumn]),
              pvtest::Utf8(FormatSpeed(600.0f)));
    // Days holds 2 x 1000 bytes, of which 600 are transferred: 600 / 2000 is 30.00%. Its
    // transferred column shows the same 600 as the file's own row, since d2.bin has not begun.
    EXPECT_EQ(pvtest::Utf8(Queue().Rows().GetTexts(1)[kTransferredColumn + 1]), "30.00%");
    EXPECT_EQ(pvtest::Utf8(Queue().Rows().GetTexts(2)[kTransferredColumn]),
              pvtest::Utf8(FormatSpeed(600.0f)));
}

TEST_F(ProgramDispatchTest, FolderTransfersRunToFinishedThroughTheProgram) {
    LogIn();
    // Down: a tree with a file of several parts, joined at the end.
    const std::string album = AddServiceFolder("Album", "0");
    const std::string inner = AddServiceFolder("Inner", album);
    // An empty folder has no file whose download could create it, so it must be made for its own
    // sake.
    AddServiceFolder("Empty", album);
    const std::string a = pvtest::PatternBytes(1000, 1);
    // 2 x 1048576 + 11 is 2097163 bytes. The odd remainder makes the last part shorter than the
    // others if the parts are of even size.
    const std::string big = pvtest::PatternBytes(2 * 1048576 + 11, 2);
    AddServiceFile("a.txt", a, std::string(), album);
    AddServiceFile("c.bin", big, std::string(), inner);
    CPVFileTransfer* down = AddFolderDownload(album);
    Queue().Scheduler().TransferFile(down, true);
    ASSERT_TRUE(RunToEnd(down)) << Why(down);
    ASSERT_TRUE(IsListed(down));
    EXPECT_TRUE(down->IsFinished(false))
        << pvtest::Utf8(down->GetStatus()) << " " << pvtest::Utf8(down->FirstErrorText());
    const std::map<std::string, std::string> expected = {{"/Album/", ""},
                                                         {"/Album/a.txt", a},
                                                         {"/Album/Inner/", ""},
                                                         {"/Album/Inner/c.bin", big},
                                                         {"/Album/Empty/", ""}};
    EXPECT_EQ(Tree(dir), expected);

    // Up: a local tree with a sub-folder becomes a new folder of the account.
    const std::string source = Temp().File("Outgoing");
    ::mkdir(source.c_str(), 0700);
    ::mkdir((source + "/sub").c_str(), 0700);
    const std::string one = pvtest::PatternBytes(3000, 4);
    const std::string two = pvtest::PatternBytes(5000, 5);
    pvtest::WriteFileBytes(source + "/one.txt", one);
    pvtest::WriteFileBytes(source + "/sub/two.txt", two);
    CPVFileTransfer* up = AddFolderUpload(source);
    Queue().Scheduler().TransferFile(up, true);
    ASSERT_TRUE(RunToEnd(up)) << Why(up);
    ASSERT_TRUE(IsListed(up));
    EXPECT_TRUE(up->IsFinished(false))
        << pvtest::Utf8(up->GetStatus()) << " " << pvtest::Utf8(up->FirstErrorText());
    // The upload's remote id is that of the folder created for it, so the checks below need not
    // search the account by name.
    const std::string created = pvtest::Utf8(up->GetRemoteID());
    ASSERT_FALSE(created.empty());
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        const pvlocal::StoredFolder* folder = model.Content().FindFolder(created);
        // EXPECT with a separate null check, because a failing ASSERT returns no value and this
        // lambda returns one.
        EXPECT_NE(folder, nullptr);
        if (folder != nullptr) {
            EXPECT_EQ(folder->name, "Outgoing");
            EXPECT_EQ(folder->parent_id, "0");
        }
        std::map<std::string, std::string> files;
        for (const pvlocal::StoredFile* file : model.Transfers().FilesIn(kEmail, created)) {
            // A stored file may have no bytes object, which counts as empty content here.
            files[file->name] = file->bytes ? file->bytes->ReadAll() : std::string();
        }
        // FilesIn is asked for the new folder itself, so two.txt appearing here would mean that
        // the tree had been flattened.
        EXPECT_EQ(files, (std::map<std::string, std::string>{{"one.txt", one}}));
        // The sub-folder, made inside the new folder, holds the other file.
        std::map<std::string, std::string> inside;
        // The sub-folder's id comes from the upload's own child row. If no child is a folder,
        // `inside` stays empty and the comparison after the loop fails.
        for (const auto& child : up->GetChildren()) {
            if (!child->IsFolder()) {
                continue;
            }
            const std::string id = pvtest::Utf8(child->GetRemoteID());
            const pvlocal::StoredFolder* sub = model.Content().FindFolder(id);
            // The null check has to stand first, as the rest reads through the pointer.
            EXPECT_TRUE(sub != nullptr && sub->parent_id == created && sub->name == "sub");
            for (const pvlocal::StoredFile* file : model.Transfers().FilesIn(kEmail, id)) {
                inside[file->name] = file->bytes ? file->bytes->ReadAll() : std::string();
            }
        }
        EXPECT_EQ(inside, (std::map<std::string, std::string>{{"two.txt", two}}));
        return 0;
    });
    // One request for Outgoing and one for sub. A third would mean that a folder was created
    // twice.
    EXPECT_EQ(CountMethod("folders.create"), 2);
}

TEST_F(ProgramDispatchTest, ARefusedFolderRequestErrorsTheRow) {
    LogIn();
    const std::string album = AddServiceFolder("Album", "0");
    AddServiceFile("a.txt", "aaaa", std::string(), album);
    const std::string source = Temp().File("Outgoing");
    ::mkdir(source.c_str(), 0700);
    pvtest::WriteFileBytes(source + "/one.txt", "one");
    // Each method is one the transfer needs before any file can move: the upload must create its
    // folder, and the download must list the service's folder.
    const struct {
        const char* name;
        const char* method;
        bool upload;
    } cases[] = {
        {"a folder create", "folders.create", true},
        {"a folder listing", "folders.getContents", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pvlocal::RequestMatch match;
        match.rest_method = c.method;
        // The HTTP status is 200 and the refusal stands in the XML alone, so the row must take its
        // error from the body. The answer is given once, to the next request for this method.
        Service().Faults().AnswerNext(200, XmlFailure(12, "Refused by the test"), "text/xml; charset=utf-8",
                                      1, match);
        CPVFileTransfer* row = c.upload ? AddFolderUpload(source) : AddFolderDownload(album);
        Queue().Scheduler().TransferFile(row, true);
        ASSERT_TRUE(RunToEnd(row)) << Why(row);
        ASSERT_TRUE(IsListed(row));
        EXPECT_TRUE(row->IsError()) << pvtest::Utf8(row->GetStatus());
        // The service's own text has to reach the row unchanged, whether the refused request
        // belonged to an upload or a download.
        EXPECT_EQ(pvtest::Utf8(row->FirstErrorText()), "Refused by the test");
        EXPECT_FALSE(row->IsActive());
        // The row is removed so that the next case starts without it.
        DeleteTransferByPos(Queue().Rows(), Queue().Rows().FindItem(row, CompareItemByPointer));
    }
}

// With the program's remote browser too, at the account's root.
class ProgramRemoteDispatchTest : public ProgramDispatchTest {
public:
    // The base's constructor has already run, so the real list and the real local browser stay
    // switched on beside this one.
    ProgramRemoteDispatchTest() { useRealRemoteBrowser = true; }
};

TEST_F(ProgramRemoteDispatchTest, AFolderMadeForAnUploadShowsInTheRemoteBrowserWhereItLies) {
    LogIn();
    PVFileBrowserRemote* remote = PVFileBrowserRemote::GetMain(App().GetBrowserHost());
    ASSERT_NE(remote, nullptr);
    // The browser must show the top folder "0", where the upload creates its folder. Otherwise the
    // lookups at the end would prove nothing.
    ASSERT_EQ(pvtest::Utf8(remote->GetCurrentFolderID(false)), "0");
    const std::string source = Temp().File("Shown");
    ::mkdir(source.c_str(), 0700);
    ::mkdir((source + "/inner").c_str(), 0700);
    pvtest::WriteFileBytes(source + "/inner/f.txt", "inner file");
    CPVFileTransfer* up = AddFolderUpload(source);
    Queue().Scheduler().TransferFile(up, true);
    ASSERT_TRUE(RunToEnd(up)) << Why(up);
    ASSERT_TRUE(up->IsFinished(false)) << Why(up);
    // The one child is the folder "inner", whose remote id is looked up below.
    ASSERT_EQ(up->GetChildren().size(), 1u);
    // The new folder lies in the shown root; the one inside it does not.
    EXPECT_EQ(pvtest::Utf8(remote->FindItemByID(up->GetRemoteID())), "Shown");
    // An empty name means that the browser has no such row. Listing "inner" here would show it
    // beside its own parent.
    EXPECT_EQ(pvtest::Utf8(remote->FindItemByID(up->GetChildren()[0]->GetRemoteID())), "");
}

// The link the program itself copies for an uploaded file ("Copy link
// location" in the remote browser) pasted into its link field downloads that
// file: the service's own links are of the forms the field knows.
TEST_F(ProgramRemoteDispatchTest, TheCopiedLinkOfAnUploadedFilePastedIntoTheLinkFieldDownloadsIt) {
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("ServiceSiteHost", pvtest::FromUtf8(HostUrl("www").substr(std::string("https://").size())));
    config->Write("UseCurrentFolderDown", "No");
    config->Write("LocalIncoming", pvtest::FromUtf8(dir));
    LogIn();
    const std::string bytes = pvtest::PatternBytes(3 * 1048576 + 21, 77);
    const std::string source = Temp().File("linked.bin");
    pvtest::WriteFileBytes(source, bytes);
    CPVFileTransfer* up = AddRow(Upload(source));
    Queue().Scheduler().TransferFile(up, true);
    ASSERT_TRUE(RunToEnd(up)) << Why(up);
    ASSERT_TRUE(up->IsFinished(false)) << Why(up);
    // Reads the id from the service itself and not from the program. Anything but exactly one file
    // in the top folder gives an empty id, which fails the check below.
    const std::string id = Service().WithModel([](pvlocal::ServiceModel& model) {
        const auto files = model.Transfers().FilesIn(kEmail, "0");
        return files.size() == 1 ? files[0]->id : std::string();
    });
    ASSERT_FALSE(id.empty());

    // The uploaded file's row in the remote browser, selected, and its link copied.
    PVFileBrowserRemote* remote = PVFileBrowserRemote::GetMain(App().GetBrowserHost());
    ASSERT_NE(remote, nullptr);
    long row = -1;
    // The upload's end does not mean that the browser has listed the file yet, so the loop runs
    // until a row with its id appears.
    ASSERT_TRUE(RunUntil([&] {
        for (long r = 0; r < remote->GetItemCount(); ++r) {
            const PVFileBrowserItem* item = remote->GetRowItem(r);
            if (item != nullptr && pvtest::Utf8(item->GetItemID(false)) == id) {
                row = r;
            }
        }
        return row >= 0;
    }));
    // Every other row is deselected, so that the copied link can only be this file's.
    for (long r = 0; r < remote->GetItemCount(); ++r) {
        remote->SetItemState(r, r == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    wxCommandEvent copy(wxEVT_MENU, ID_BROWSER_COPYLINK);
    // Sends the menu command straight to the browser, without opening a menu.
    remote->GetEventHandler()->ProcessEvent(copy);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject copied;
    ASSERT_TRUE(wxTheClipboard->GetData(copied));
    // Closed before the paste below, because the text field has to open the clipboard itself.
    wxTheClipboard->Close();
    EXPECT_EQ(pvtest::Utf8(copied.GetText()), HostUrl("www") + "/pro/dl/" + id);

    // Pasted into the link field and taken with Enter.
    wxTextCtrl* field = frame->GetUrlTextCtrl();
    field->Clear();
    field->Paste();
    ASSERT_EQ(pvtest::Utf8(field->GetValue()), HostUrl("www") + "/pro/dl/" + id);
    // The upload's row is still listed. Counting from here keeps it from being taken for the new
    // download.
    const long rowsBefore = Queue().Rows().GetRowCount();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, pvcmd::kUrlField);
    enter.SetEventObject(field);
    field->ProcessWindowEvent(enter);
    // An emptied field shows that the link was taken, and the check after it that no message box
    // refused it.
    EXPECT_TRUE(field->IsEmpty()) << "the field keeps only a link it did not take";
    EXPECT_FALSE(BoxShown("not a parcelvia download URL"));
    CPVFileTransfer* down = nullptr;
    // The row may be added later from the main loop, so the test waits for it instead of expecting
    // it at once.
    ASSERT_TRUE(RunUntil([&] {
        for (long r = rowsBefore; r < Queue().Rows().GetRowCount(); ++r) {
            down = Queue().Rows().GetTransfer(r);
        }
        return down != nullptr;
    })) << ActivityLog();
    ASSERT_FALSE(down->IsUpload());
    ASSERT_TRUE(RunToEnd(down)) << Why(down);
    ASSERT_TRUE(down->IsFinished(false)) << Why(down);
    // The link holds nothing but the id, so the name linked.bin must have come from the service.
    EXPECT_EQ(pvtest::Utf8(down->GetLocalPath()), dir + "/linked.bin");
    // The bytes have gone up and come back down. EXPECT_TRUE keeps a failure from printing more
    // than 3 MB twice.
    EXPECT_TRUE(pvtest::ReadFileBytes(dir + "/linked.bin") == bytes);
}

}  // namespace
}  // namespace dispatchtest
