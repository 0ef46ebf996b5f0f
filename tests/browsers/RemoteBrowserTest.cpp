// The remote browser in the main window against the local service: listings,
// shares, stale and failed replies, and the operations on remote items.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>

#include "ContentStore.h"
#include "PVFileBrowserPanel.h"
#include "PVFileBrowserRemote.h"
#include "PVMainGUI.h"
#include "RemoteWindowFixture.h"
#include "ServiceModel.h"
#include "TransferModel.h"
#include "WxText.h"

namespace remotetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Adds nothing to the shared fixture; it only gives these tests a suite of their own.
class RemoteBrowserTest : public RemoteWindowTest {};

TEST_F(RemoteBrowserTest, TheRootAndAFolderAreListed) {
    const std::string docs = Folder("Docs");
    File("root.txt", "12345");
    File("inner.txt", "abc", docs);
    PVFileBrowserRemote& browser = Browser();
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), "/");
    browser.GoRoot();
    WaitIdle();
    EXPECT_THAT(Labels(browser), ElementsAre("Docs", "root.txt"));
    ASSERT_EQ(RequestsOf("folders.getContents").size(), 1u);
    // The service knows the root folder by the id "0".
    EXPECT_EQ(RequestsOf("folders.getContents")[0].Param("folder_id"), "0");

    browser.OnItemAction(RowOf(browser, "Docs"));
    WaitIdle();
    // The current folder is a path of ids, while the display path is built from the names. Tests
    // that jump to a folder therefore write "/" + id + "/".
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), "/" + docs + "/");
    EXPECT_EQ(pvtest::Utf8(browser.GetDisplayPath()), "/Docs/");
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolderID(false)), docs);
    // Below the root a ".." row comes first; the root itself has none.
    EXPECT_THAT(Labels(browser), ElementsAre("..", "inner.txt"));
    EXPECT_EQ(RequestsOf("folders.getContents").back().Param("folder_id"), docs);
    // The detail columns of a file.
    const long row = RowOf(browser, "inner.txt");
    EXPECT_EQ(pvtest::Utf8(browser.GetModel().GetCellText(row, 3)), "0");
    EXPECT_EQ(pvtest::Utf8(browser.GetModel().GetCellText(row, 5)), "Yes");
    EXPECT_EQ(pvtest::Utf8(browser.GetModel().GetCellText(row, 9)), "None");
    // Ten columns, so index 9 read above is the last one.
    EXPECT_EQ(browser.GetColumnCount(), 10);
}

TEST_F(RemoteBrowserTest, AShareEnteredByItsIdAndLeftAgain) {
    const std::string holiday = Folder("Holiday", "0", kFriend, true);
    const std::string day = Folder("Day one", holiday, kFriend);
    File("beach.jpg", "jpeg", holiday, kFriend);
    File("sea.jpg", "jpeg!", day, kFriend);
    Folder("Mine");
    PVFileBrowserRemote& browser = Browser();

    browser.EnterSharedFolder(wxString::FromUTF8(holiday.c_str()));
    // A leading ":" marks a path inside a share. The share's name is unknown until the listing
    // arrives, so "Shared" stands in for it at first and "Holiday" replaces it after the wait.
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), ":" + holiday + "/");
    EXPECT_EQ(pvtest::Utf8(browser.GetDisplayPath()), ":Shared/");
    WaitIdle();
    EXPECT_EQ(pvtest::Utf8(browser.GetDisplayPath()), ":Holiday/");
    EXPECT_TRUE(browser.IsSharedRemote());
    EXPECT_TRUE(browser.IsAtShareRoot());
    EXPECT_THAT(Labels(browser), ElementsAre(" - Return to your account - ", "Day one", "beach.jpg"));
    ASSERT_EQ(RequestsOf("folders.getShared").size(), 1u);
    EXPECT_EQ(RequestsOf("folders.getShared")[0].Param("folder_id"), holiday);
    // True means the action is forbidden: items in someone else's share cannot be renamed here,
    // but they can be transferred.
    EXPECT_TRUE(browser.Vetoed(ALLOW_RENAME));
    EXPECT_FALSE(browser.Vetoed(ALLOW_TRANSFER));

    // A sub-folder of the share: listed through the share as well.
    browser.OnItemAction(RowOf(browser, "Day one"));
    WaitIdle();
    // Each level inside the share carries its own ":", so the path still tells which share it
    // began in.
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), ":" + holiday + "/:" + day + "/");
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolderID(true)), day);
    EXPECT_FALSE(browser.IsAtShareRoot());
    // The way back to the account is offered only at the share's root; deeper down the first row
    // is the usual "..".
    EXPECT_THAT(Labels(browser), ElementsAre("..", "sea.jpg"));
    EXPECT_EQ(RequestsOf("folders.getShared").back().Param("folder_id"), day);
    // An id that matches no row gives an empty name.
    EXPECT_EQ(browser.FindItemByID(wxString::FromUTF8("x")), "");

    // Up to the share's root, then back to the account.
    browser.OnItemAction(RowOf(browser, ".."));
    WaitIdle();
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), ":" + holiday + "/");
    browser.OnItemAction(RowOf(browser, " - Return to your account - "));
    WaitIdle();
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), "/");
    EXPECT_FALSE(browser.IsSharedRemote());
    // The share was only visited: the friend's folder is not among the account's own.
    EXPECT_THAT(Labels(browser), ElementsAre("Mine"));
}

TEST_F(RemoteBrowserTest, OnlyServiceIdsEnterAShare) {
    PVFileBrowserRemote& browser = Browser();
    for (const char* id : {"../etc", "abc", "abc/12", "abc12\n", ":abc12", "abcdefghij", ""}) {
        SCOPED_TRACE(id);
        browser.EnterSharedFolder(wxString::FromUTF8(id));
        EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), "/");
    }
    // Waits first, so that a request sent late would still be noticed. The refusal is made on this
    // side and leaves only a line in the log.
    WaitIdle();
    EXPECT_THAT(Methods(), IsEmpty());
    EXPECT_NE(NewLogText().find("Refused to enter a shared folder"), std::string::npos);
}

TEST_F(RemoteBrowserTest, StaleListingsAddNoRows) {
    const std::string a = Folder("A");
    const std::string b = Folder("B");
    File("in-a.txt", "a", a);
    File("in-b.txt", "b", b);
    PVFileBrowserRemote& browser = Browser();
    browser.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + a + "/").c_str()));
    WaitIdle();
    ASSERT_THAT(Labels(browser), ElementsAre("..", "in-a.txt"));

    // A -> B -> A with the first listing of A held back until the end.
    pvlocal::RequestMatch listing;
    listing.rest_method = "folders.getContents";
    Service().ClearRequests();
    // Holds back one matching request only, so the later listings of B and A are answered at once.
    Service().Faults().StallNext(1, listing);
    browser.Populate(false);
    // The held listing has arrived before the next one can.
    ASSERT_TRUE(Service().WaitForRequests(1, std::chrono::seconds(10)));
    browser.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + b + "/").c_str()));
    // The browser counts as idle although the first reply is still held, so its busy state belongs
    // to the newest listing.
    ASSERT_TRUE(RunUntil([&] { return !browser.IsBusy(); }));
    EXPECT_THAT(Labels(browser), ElementsAre("..", "in-b.txt"));
    browser.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + a + "/").c_str()));
    ASSERT_TRUE(RunUntil([&] { return !browser.IsBusy(); }));
    // The old reply now arrives while A is shown again. Comparing folders would not reveal it as
    // stale, and accepting it would list in-a.txt a second time.
    Service().Faults().ReleaseStalls();
    WaitIdle();
    EXPECT_THAT(Labels(browser), ElementsAre("..", "in-a.txt"));

    // Two refreshes in a row: one set of rows.
    browser.Populate(false);
    browser.Populate(false);
    WaitIdle();
    EXPECT_THAT(Labels(browser), ElementsAre("..", "in-a.txt"));
}

TEST_F(RemoteBrowserTest, AFailedListingSendsTheBrowserToTheRoot) {
    const std::string a = Folder("A");
    Folder("Top");
    PVFileBrowserRemote& browser = Browser();
    browser.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + a + "/").c_str()));
    WaitIdle();
    pvlocal::RequestMatch listing;
    listing.rest_method = "folders.getContents";
    // The failure comes as a normal HTTP 200 with the error in its XML body. It applies once, so
    // the listing of the root that follows succeeds.
    Service().Faults().AnswerNext(200, FailureReply(10, "Folder not found"), "text/xml", 1, listing);
    browser.Populate(false);
    WaitIdle();
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), "/");
    EXPECT_FALSE(browser.IsBusy());
    EXPECT_THAT(Labels(browser), ElementsAre("A", "Top"));
    EXPECT_NE(ActivityLog().find("Error on getting remote folder info, resetting to root folder"),
              std::string::npos);

    // At the root a failure only ends the listing.
    Service().Faults().AnswerNext(200, FailureReply(10, "Folder not found"), "text/xml", 1, listing);
    browser.Populate(false);
    WaitIdle();
    EXPECT_FALSE(browser.IsBusy());
    EXPECT_THAT(Labels(browser), IsEmpty());
}

TEST_F(RemoteBrowserTest, TheServersListingMessageIsShown) {
    Service().WithModel(
        [](pvlocal::ServiceModel& model) { model.Content().SetListingMessage("Maintenance tonight"); });
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    // The message arrives along with a listing and is shown exactly once for it.
    ASSERT_EQ(driver->messageBoxes.size(), 1u);
    EXPECT_EQ(driver->messageBoxes[0], "Maintenance tonight");
    EXPECT_EQ(driver->boxCaptions[0], "Server message");
}

TEST_F(RemoteBrowserTest, NothingIsSentWhileNotLoggedIn) {
    const std::string a = Folder("A");
    // Empty login data is what "not logged in" means to the browser.
    App().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    PVFileBrowserRemote& browser = Browser();
    browser.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + a + "/").c_str()));
    EXPECT_FALSE(browser.IsBusy());
    // The path changes and ".." appears without the service; only the contents are missing.
    EXPECT_THAT(Labels(browser), ElementsAre(".."));
    // No row exists to work on, so the item is made by hand. Its id is real, which leaves the
    // login as the reason for each refusal below.
    PVFileBrowserItemRemote folder("A");
    folder.SetFolderID(wxString::FromUTF8(a.c_str()));
    EXPECT_FALSE(browser.DoRename(&folder, "B"));
    EXPECT_FALSE(browser.DoInternalMove(nullptr, "abcdef", ""));
    // Even a user who agrees gets false, because the change cannot be sent.
    driver->boxAnswers = {wxID_YES};
    EXPECT_FALSE(browser.AskForEnablingShared(&folder, "copy"));
    WaitIdle();
    EXPECT_THAT(Methods(), IsEmpty());
}

// --- operations ---

TEST_F(RemoteBrowserTest, RenamingAFileKeepsItsOtherProperties) {
    const std::string target = Folder("Target");
    const std::string id = File("old.txt", "hello");
    // Sets values that differ from those of a new file, so a rename that reset any of them would
    // show. The end of the time limit, one day ahead (86400 seconds), is returned for the
    // comparison later.
    const int64_t end = Service().WithModel([&](pvlocal::ServiceModel& model) {
        pvlocal::StoredFile* file = model.Transfers().FindFile(id);
        file->description = "keep me";
        file->password = "secret";
        pvlocal::FileDetails& details = model.Content().Details(id, model.Now());
        details.download_limit = 7;
        details.limit_action = 3;
        details.limit_action_to_folder = target;
        details.time_limit_end = model.Now() + 86400;
        return details.time_limit_end;
    });
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    PVFileBrowserItem* item = browser.GetRowItem(RowOf(browser, "old.txt"));
    ASSERT_NE(item, nullptr);
    // True only says that the rename is under way; the new name is checked after the wait. Its "ä"
    // also tests that the name reaches the service as UTF-8.
    EXPECT_TRUE(browser.DoRename(item, wxString::FromUTF8("new näme.txt")));
    WaitIdle();
    EXPECT_THAT(Labels(browser), ElementsAre("Target", "new näme.txt"));
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        const pvlocal::StoredFile* file = model.Transfers().FindFile(id);
        EXPECT_EQ(file->name, "new näme.txt");
        EXPECT_EQ(file->description, "keep me");
        EXPECT_EQ(file->password, "secret");
        EXPECT_EQ(file->folder_id, "0");
        const pvlocal::FileDetails& details = model.Content().Details(id, model.Now());
        EXPECT_EQ(details.download_limit, 7);
        EXPECT_EQ(details.limit_action, 3);
        EXPECT_EQ(details.limit_action_to_folder, target);
        // The seconds left are counted on two clocks a second apart at most.
        EXPECT_NEAR(static_cast<double>(details.time_limit_end), static_cast<double>(end), 2.0);
    });
}

TEST_F(RemoteBrowserTest, RenamingAFolderRenamesItsRow) {
    Folder("Old");
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    // The row takes the new name through a single request to the folder's own method, which
    // differs from the one for files.
    EXPECT_TRUE(browser.DoRename(browser.GetRowItem(RowOf(browser, "Old")), "New"));
    WaitIdle();
    EXPECT_THAT(Labels(browser), ElementsAre("New"));
    ASSERT_EQ(RequestsOf("folders.setInfo").size(), 1u);
    EXPECT_EQ(RequestsOf("folders.setInfo")[0].Param("name"), "New");
}

TEST_F(RemoteBrowserTest, DeletingFilesAndAnEmptyFolderSendsOneRequestEach) {
    const std::string empty = Folder("Empty");
    const std::string a = File("a.txt", "a");
    const std::string b = File("b.txt", "b");
    File("c.txt", "c");
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    Select(browser, {"Empty", "a.txt", "b.txt"});
    browser.DeleteSelectedItems();
    WaitIdle();
    // An empty folder raises no further question, so one confirmation covers the whole selection.
    ASSERT_EQ(driver->messageBoxes.size(), 1u) << "only the confirmation";
    // The two requests may arrive in either order.
    EXPECT_THAT(Methods(), UnorderedElementsAre("folders.delete", "files.delete"));
    EXPECT_EQ(RequestsOf("folders.delete")[0].Param("folder_id"), empty);
    // Files are deleted together, their ids joined by commas in the order of the rows.
    EXPECT_EQ(RequestsOf("files.delete")[0].Param("file_id"), a + "," + b);
    EXPECT_THAT(Labels(browser), ElementsAre("c.txt"));
}

TEST_F(RemoteBrowserTest, CancelOnANonEmptyFolderDeletesTheFilesOnly) {
    const std::string full = Folder("Full");
    File("inside.txt", "x", full);
    const std::string a = File("a.txt", "a");
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    Select(browser, {"Full", "a.txt"});
    // Answers are used in order: OK to the general confirmation, Cancel to the question about the
    // full folder.
    driver->boxAnswers = {wxID_OK, wxID_CANCEL};
    browser.DeleteSelectedItems();
    WaitIdle();
    ASSERT_EQ(driver->messageBoxes.size(), 2u);
    EXPECT_EQ(driver->messageBoxes[1],
              "You are about to delete a folder (Full) that is not empty. Are you sure?");
    // Cancel takes only that folder out of the deletion; the file beside it is still removed.
    EXPECT_THAT(Methods(), ElementsAre("files.delete"));
    EXPECT_THAT(Labels(browser), ElementsAre("Full"));
    // A row waiting for deletion is marked as cut; the mark has to go when the folder stays.
    EXPECT_FALSE(browser.GetModel().GetRow(RowOf(browser, "Full")).cut);
}

TEST_F(RemoteBrowserTest, ARefusedFolderDeletionShowsItsBoxAndLeavesThePendingState) {
    Folder("Busy");
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    pvlocal::RequestMatch match;
    match.rest_method = "folders.delete";
    // The folder really is empty, so the browser asks nothing extra and the refusal comes from the
    // service alone.
    Service().Faults().AnswerNext(200, FailureReply(14, "Folder is not empty"), "text/xml", 1, match);
    Select(browser, {"Busy"});
    browser.DeleteSelectedItems();
    WaitIdle();
    EXPECT_TRUE(
        driver->Saw("Cannot delete a non-empty remote folder. Please empty the folder and try again."));
    // Has to hold before the next line, which uses the row number as an index.
    ASSERT_GE(RowOf(browser, "Busy"), 0);
    EXPECT_FALSE(browser.GetModel().GetRow(RowOf(browser, "Busy")).cut);
}

TEST_F(RemoteBrowserTest, MovesOntoRowsAndFromElsewhere) {
    const std::string a = Folder("A");
    const std::string target = Folder("Target", a);
    const std::string f1 = File("one.txt", "1", a);
    const std::string f2 = File("two.txt", "2", a);
    const std::string outside = File("outside.txt", "o");
    PVFileBrowserRemote& browser = Browser();
    browser.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + a + "/").c_str()));
    WaitIdle();
    ASSERT_THAT(Labels(browser), ElementsAre("..", "Target", "one.txt", "two.txt"));

    // Onto a folder row.
    EXPECT_TRUE(browser.DoInternalMove(browser.GetRowItem(RowOf(browser, "Target")),
                                       wxString::FromUTF8(f1.c_str()), wxString()));
    WaitIdle();
    EXPECT_EQ(RequestsOf("files.movetoFolder").back().Param("folder_id"), target);
    EXPECT_THAT(Labels(browser), ElementsAre("..", "Target", "two.txt"));
    // Onto "..", one level below the root: the root.
    EXPECT_TRUE(browser.DoInternalMove(browser.GetRowItem(RowOf(browser, "..")),
                                       wxString::FromUTF8(f2.c_str()), wxString()));
    WaitIdle();
    // The current folder is "/A/", so its parent is the root with the id "0".
    EXPECT_EQ(RequestsOf("files.movetoFolder").back().Param("folder_id"), "0");
    EXPECT_THAT(Labels(browser), ElementsAre("..", "Target"));
    // Items of this folder dropped on empty space stay where they are.
    Service().ClearRequests();
    // Target already lies in this folder, so the move would change nothing. It is refused before
    // any request, as the single method listed further down confirms.
    EXPECT_FALSE(browser.DoInternalMove(nullptr, wxString(), wxString::FromUTF8(target.c_str())));
    EXPECT_TRUE(driver->Saw("Cannot move remote file(s): Destination folder is the same."));
    EXPECT_EQ(driver->boxCaptions.back(), "Move file(s) error");
    // From elsewhere onto empty space: into this folder.
    EXPECT_TRUE(browser.DoInternalMove(nullptr, wxString::FromUTF8(outside.c_str()), wxString()));
    WaitIdle();
    EXPECT_THAT(Methods(), ElementsAre("files.movetoFolder"));
    // The target is the folder on screen, although no row was given.
    EXPECT_EQ(RequestsOf("files.movetoFolder").back().Param("folder_id"), a);
    EXPECT_THAT(Labels(browser), ElementsAre("..", "Target", "outside.txt"));
}

TEST_F(RemoteBrowserTest, FolderMovesRelistOrRemoveAndShowTheirErrors) {
    const std::string here = Folder("Here");
    const std::string other = Folder("Other");
    const std::string elsewhere = Folder("Elsewhere", other);
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    // A listed folder moved away loses its row; the bad id gets the box.
    EXPECT_TRUE(browser.DoInternalMove(browser.GetRowItem(RowOf(browser, "Other")), wxString(),
                                       wxString::FromUTF8((here + ",zzzzzz").c_str())));
    WaitIdle();
    EXPECT_THAT(Labels(browser), ElementsAre("Other"));
    ASSERT_FALSE(driver->messageBoxes.empty());
    EXPECT_EQ(driver->boxCaptions.back(), "Error during folder operation");
    EXPECT_NE(driver->messageBoxes.back().find("folder(s) with ID zzzzzz."), std::string::npos);
    // A folder from elsewhere moved here: the folder is listed again.
    driver->messageBoxes.clear();
    // This folder had no row before, so it can only appear through a new listing, sorted in above
    // Other.
    EXPECT_TRUE(browser.DoInternalMove(nullptr, wxString(), wxString::FromUTF8(elsewhere.c_str())));
    WaitIdle();
    EXPECT_THAT(Labels(browser), ElementsAre("Elsewhere", "Other"));
    EXPECT_THAT(driver->messageBoxes, IsEmpty());
}

TEST_F(RemoteBrowserTest, SendingLinksMakesTwoRequestsWithTheSameRecipients) {
    const std::string shared = Folder("Shared", "0", kEmail, true);
    const std::string a = File("a.txt", "a");
    const std::string b = File("b.txt", "b");
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    // Prepared in advance, since the dialog is modal and DoSendMail waits for it. The fields are
    // found by their window names, which are the labels' texts.
    driver->Then([](wxDialog* dialog) {
        auto* to = dynamic_cast<wxTextCtrl*>(
            wxWindow::FindWindowByName("Recipient email addresses (comma separated): ", dialog));
        ASSERT_NE(to, nullptr);
        to->ChangeValue("x@example.com, y@example.com");
        auto* message = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("Message (optional): ", dialog));
        ASSERT_NE(message, nullptr);
        message->ChangeValue("Have a look");
        // The click is made by hand and sent to the dialog's handler, with the OK button as its
        // source, so no real input is needed.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->GetEventHandler()->ProcessEvent(click);
    });
    // Two files and one folder, each count followed by its ids. The service has separate methods
    // for the two kinds, so one dialog leads to two requests.
    browser.DoSendMail(2, wxString::FromUTF8((a + "," + b).c_str()), 1, wxString::FromUTF8(shared.c_str()));
    WaitIdle();
    const auto files = RequestsOf("files.sendmail");
    const auto folders = RequestsOf("folders.sendmail");
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(files[0].Param("emails"), folders[0].Param("emails"));
    EXPECT_EQ(files[0].Param("message"), "Have a look");
    EXPECT_EQ(folders[0].Param("message"), "Have a look");
    EXPECT_NE(ActivityLog().find("was sent correctly to the destination email(s)."), std::string::npos);
}

TEST_F(RemoteBrowserTest, TheSharingQuestion) {
    Folder("Private");
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    const long row = RowOf(browser, "Private");
    // Row 0 matters: code that took 0 for "no row" would pass over this folder.
    ASSERT_EQ(row, 0) << "the first row, which counts too";
    EXPECT_EQ(pvtest::Utf8(browser.GetModel().GetCellText(row, 5)), "No");
    PVFileBrowserItem* item = browser.GetRowItem(row);
    EXPECT_TRUE(item->GetPublicURL().empty()) << "a private folder has no address";

    driver->boxAnswers = {wxID_NO};
    // Declining ends the matter: false goes back to the caller and nothing is sent.
    EXPECT_FALSE(browser.AskForEnablingShared(item, "copy"));
    EXPECT_THAT(Methods(), IsEmpty());
    EXPECT_EQ(driver->boxCaptions.back(), "This folder is not shared");

    driver->boxAnswers = {wxID_YES};
    // The checks follow at once without a wait, so the call returns only after the service has
    // answered and the row has been updated.
    EXPECT_TRUE(browser.AskForEnablingShared(item, "copy"));
    ASSERT_EQ(RequestsOf("folders.setInfo").size(), 1u);
    EXPECT_EQ(RequestsOf("folders.setInfo")[0].Param("shared"), "1");
    // The item is fetched again and the earlier pointer is not used after the row has changed.
    item = browser.GetRowItem(row);
    EXPECT_TRUE(item->IsShared());
    EXPECT_NE(pvtest::Utf8(item->GetPublicURL()).find("/folder/"), std::string::npos);
    EXPECT_EQ(pvtest::Utf8(browser.GetModel().GetCellText(row, 5)), "Yes");
    // The browser must accept input again after the question and the request.
    EXPECT_TRUE(browser.IsThisEnabled());
}

// The selection belongs to the files, through the service's own replies: a
// sort, a folder made above and a file moved away from above keep it on the
// same file, a listing and a search leave none; Delete then sends exactly
// the selected file.
TEST_F(RemoteBrowserTest, TheSelectionStaysOnItsFileAndDeleteTakesThatFile) {
    PVFileBrowserRemote& browser = Browser();
    auto* panel = dynamic_cast<PVFileBrowserPanel*>(browser.GetParent());
    ASSERT_NE(panel, nullptr);
    // ChangeValue sends no event, so the timer's tick is delivered by hand; the search runs at
    // once instead of after a delay.
    const auto search = [panel](const char* text) {
        panel->GetSearchField()->ChangeValue(text);
        wxTimerEvent tick(panel->GetSearchTimer());
        panel->OnSearchTimer(tick);
    };
    using Step = std::function<void(const std::string& big)>;
    const struct {
        const char* name;
        Step step;
        std::vector<std::string> rowsAfter;
        // Whether small1.dat is still selected after the step. If not, Delete must send nothing at
        // all.
        bool kept;
    } cases[] = {
        {"sort by size",
         [&browser](const std::string&) {
             wxListEvent click(wxEVT_LIST_COL_CLICK, browser.GetId());
             // Column 1 sorts by size: 1, 2 and 100 bytes put small1.dat first among the files. It
             // moves from row 2 to row 1, and row 2 becomes small2.dat.
             click.m_col = 1;
             browser.OnColumnClick(click);
         },
         {"..", "small1.dat", "small2.dat", "big.dat"},
         true},
        {"a folder made above",
         [&browser](const std::string&) { EXPECT_TRUE(browser.DoNewFolder("Photos")); },
         {"..", "Photos", "big.dat", "small1.dat", "small2.dat"},
         true},
        {"a file above moved away",
         [&browser](const std::string& big) {
             // Dropping big.dat on ".." sends it to the root, and the rows below it move up by
             // one. A selection kept by row number would now be on small2.dat and delete the wrong
             // file.
             EXPECT_TRUE(browser.DoInternalMove(browser.GetRowItem(RowOf(browser, "..")),
                                                wxString::FromUTF8(big.c_str()), wxString()));
         },
         {"..", "small1.dat", "small2.dat"},
         true},
        {"F5",
         [&browser](const std::string&) {
             wxKeyEvent f5(wxEVT_CHAR);
             f5.m_keyCode = WXK_F5;
             // F5 lists the folder again, and the new rows start without a selection even though
             // the names are the same.
             browser.OnChar(f5);
         },
         {"..", "big.dat", "small1.dat", "small2.dat"},
         false},
        {"a search",
         [&search](const std::string&) { search("small"); },
         {"..", "small1.dat", "small2.dat"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one browser and the first changes its sorting, so the stored order is
        // set again before each listing. The assertion on the rows below relies on it.
        wxConfigBase::Get()->Write("RemoteNewBrowserHeaders/CurrentSortOrder", 1L);
        // Each case has its own folder, so files moved or deleted by one do not affect the next.
        const std::string folder = Folder(c.name);
        const std::string big = File("big.dat", std::string(100, 'b'), folder);
        const std::string small1 = File("small1.dat", "1", folder);
        File("small2.dat", "22", folder);
        browser.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + folder + "/").c_str()));
        WaitIdle();
        ASSERT_THAT(Labels(browser), ElementsAre("..", "big.dat", "small1.dat", "small2.dat"));
        Select(browser, {"small1.dat"});
        c.step(big);
        WaitIdle();
        ASSERT_EQ(Labels(browser), c.rowsAfter);
        EXPECT_EQ(SelectedLabels(browser),
                  c.kept ? std::vector<std::string>{"small1.dat"} : std::vector<std::string>{});
        // Forgets the requests of the step, so that only those of the deletion are compared.
        Service().ClearRequests();
        browser.DeleteSelectedItems();
        WaitIdle();
        if (c.kept) {
            EXPECT_THAT(Methods(), ElementsAre("files.delete"));
            ASSERT_EQ(RequestsOf("files.delete").size(), 1u);
            EXPECT_EQ(RequestsOf("files.delete")[0].Param("file_id"), small1);
        } else {
            EXPECT_THAT(Methods(), IsEmpty());
        }
        // Clears the filter, which would otherwise still hide rows in the next case.
        search("");
    }
}

TEST_F(RemoteBrowserTest, InAShareLinkKeysAreTakenAndDoNothing) {
    const std::string holiday = Folder("Holiday", "0", kFriend, true);
    File("beach.jpg", "jpeg", holiday, kFriend);
    PVFileBrowserRemote& browser = Browser();
    browser.EnterSharedFolder(wxString::FromUTF8(holiday.c_str()));
    WaitIdle();
    Select(browser, {"beach.jpg"});
    Service().ClearRequests();
    for (const int key : {12, 5}) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = key;
        event.m_controlDown = true;
        // True means the browser has used up the key, so it is not passed on to do something else;
        // in a share that is all that happens.
        EXPECT_TRUE(browser.HandleTransferKey(event)) << key;
    }
    WaitIdle();
    EXPECT_THAT(Methods(), IsEmpty());
    EXPECT_THAT(driver->messageBoxes, IsEmpty());
}

// A folder's name may hold "/": going up and naming the folder take it whole.
TEST_F(RemoteBrowserTest, ANameWithASlashStaysOneLevel) {
    const std::string outer = Folder("a/b");
    const std::string inner = Folder("c", outer);
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    browser.OnItemAction(RowOf(browser, "a/b"));
    WaitIdle();
    browser.OnItemAction(RowOf(browser, "c"));
    WaitIdle();
    // The names alone would read as three levels. The ids keep them at two, so ".." leads to
    // "/a/b/" and not to "/a/".
    EXPECT_EQ(pvtest::Utf8(browser.GetDisplayPath()), "/a/b/c/");
    browser.OnItemAction(RowOf(browser, ".."));
    WaitIdle();
    EXPECT_EQ(pvtest::Utf8(browser.GetCurrentFolder()), "/" + outer + "/");
    EXPECT_EQ(pvtest::Utf8(browser.GetDisplayPath()), "/a/b/");
    // Nothing is selected, so the folder being shown is named. Taking the part after the last "/"
    // would give only "b".
    EXPECT_EQ(pvtest::Utf8(browser.GetSelectedFolderName()), "a/b");
    // The folder's address and its name, separated by "|"; the address uses the id, so the slash
    // in the name does no harm there.
    EXPECT_EQ(pvtest::Utf8(browser.GetDefaultTransferSource()),
              "https://www.localhost/folder/" + outer + "|a/b");
    browser.OnItemAction(RowOf(browser, ".."));
    WaitIdle();
    EXPECT_EQ(pvtest::Utf8(browser.GetDisplayPath()), "/");
    EXPECT_THAT(Labels(browser), ElementsAre("a/b"));
}

TEST_F(RemoteBrowserTest, TheDefaultTransferSourceAndSelectedFolder) {
    const std::string docs = Folder("Docs");
    PVFileBrowserRemote& browser = Browser();
    ListAndWait(browser);
    // The root has no name in this text, so a substitute is used, while the selected folder below
    // is called "Root folder".
    EXPECT_EQ(pvtest::Utf8(browser.GetDefaultTransferSource()),
              "https://www.localhost/folder/0|Unknown name");
    EXPECT_EQ(pvtest::Utf8(browser.GetSelectedFolderID()), "0");
    EXPECT_EQ(pvtest::Utf8(browser.GetSelectedFolderName()), "Root folder");
    // A selected folder takes precedence over the one being shown.
    Select(browser, {"Docs"});
    EXPECT_EQ(pvtest::Utf8(browser.GetSelectedFolderID()), docs);
    EXPECT_EQ(pvtest::Utf8(browser.GetSelectedFolderName()), "Docs");
    EXPECT_EQ(pvtest::Utf8(browser.FindItemByID(wxString::FromUTF8(docs.c_str()))), "Docs");
    // An empty id matches no row, not even one without an id of its own.
    EXPECT_EQ(pvtest::Utf8(browser.FindItemByID(wxString())), "");
}

}  // namespace
}  // namespace remotetest
