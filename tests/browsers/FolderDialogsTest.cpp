// The folder-add and folder-select dialogs against the local service, shown
// modally and driven through their buttons.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/stattext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PVExitCode.h"
#include "PVFileBrowserRemote.h"
#include "PVFolderAddDialog.h"
#include "PVFolderSelectDialog.h"
#include "PVMainGUI.h"
#include "RemoteWindowFixture.h"
#include "TempDir.h"
#include "WxText.h"

namespace remotetest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Clicks a button of a dialog as the toolkit would.
void Click(wxWindow* dialog, int id) {
    // FindWindow searches the dialog's whole window tree by id. When the button is missing, the
    // assertion fails the test but leaves just this helper, so the caller runs on.
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    // The event is handled inside ProcessEvent, so the dialog's reaction is complete when Click
    // returns. The button is set as the event's object because handlers may ask which control sent
    // it.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Ticks a check box under the dialog. FindWindowByName falls back to the label when no window has
// that name, so the visible text of a box works as its name here.
void Tick(wxWindow* dialog, const wxString& name) {
    auto* box = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName(name, dialog));
    ASSERT_NE(box, nullptr) << name;
    // SetValue sends no event by itself, so the one a user's click would cause is made by hand.
    // The value is set first, so a handler that reads the box already finds it ticked.
    box->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(1);
    box->GetEventHandler()->ProcessEvent(event);
}

// Gives the same empty string for a dialog with no "summary" text and for one whose summary is
// blank; a comparison with "" therefore accepts both.
std::string Summary(wxWindow* dialog) {
    auto* text = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("summary", dialog));
    return text == nullptr ? std::string() : pvtest::Utf8(text->GetLabel());
}

// Collects the labels of the dialog's direct children, without descending into nested windows. The
// order is that of the child list.
std::vector<std::string> Texts(wxWindow* dialog) {
    std::vector<std::string> texts;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            texts.push_back(pvtest::Utf8(text->GetLabel()));
        }
    }
    return texts;
}

// Formats a size with the toolkit's function, so the expectations hold in any locale. The
// traditional convention divides by 1024 and names the unit KB: 3000 bytes become 2.9 with one
// decimal. A size of zero gives "Not available" instead of a number.
std::string Size(uint64_t bytes) {
    return pvtest::Utf8(
        wxFileName::GetHumanReadableSize(wxULongLong(bytes), "Not available", 1, wxSIZE_CONV_TRADITIONAL));
}

// The leading space belongs to the text that Tick looks for; without it the box is not found.
const char* const kIncludeBox = " Include sub-folders";
const char* const kRememberBox = "Do this for any future shared folder added (can be reset in preferences)";

class FolderAddDialogTest : public RemoteWindowTest {};

TEST_F(FolderAddDialogTest, AnOwnFolderCountsItsFilesAndWithSubFoldersItsWholeTree) {
    const std::string pack = Folder("Pack");
    // Three files of 1000 bytes lie directly in Pack, which makes the 3 files and 3000 bytes of
    // the first summary. The 500 and 700 bytes further down come in with the sub-folders: 5 files
    // and 4200 bytes.
    for (const char* name : {"a", "b", "c"}) {
        File(name, std::string(1000, 'x'), pack);
    }
    const std::string one = Folder("One", pack);
    const std::string two = Folder("Two", pack);
    File("deep", std::string(500, 'y'), one);
    // "Three" lies inside "Two", two levels below Pack, so the count of 3 sub-folders shows that
    // the whole tree is walked and not just its first level.
    File("deeper", std::string(700, 'z'), Folder("Three", two));

    // The constructor does the counting: the texts, the sizes and the requests are checked below
    // without the dialog being shown. The second argument is true for a folder id of the service
    // and false for a path on the disk.
    CPVFolderAddDialog dialog(wxString::FromUTF8(pack.c_str()), true, wxString(), false, false,
                              wxGetApp().GetBrowserHost());
    EXPECT_THAT(Texts(&dialog),
                ::testing::Contains("You have requested to add the following folder: \n\nPack"));
    EXPECT_EQ(Summary(&dialog), "Files in this folder: 3\nTotal size: " + Size(3000) + "\n");
    EXPECT_EQ(dialog.GetTotalSize(), 3000u);
    EXPECT_FALSE(dialog.GetIncludeSubfolders());
    // ElementsAre checks the order too: the folder's information is asked for first, then its
    // contents.
    EXPECT_THAT(Methods(), ElementsAre("folders.getInfo", "folders.getContents"));

    Tick(&dialog, kIncludeBox);
    EXPECT_TRUE(dialog.GetIncludeSubfolders());
    EXPECT_EQ(Summary(&dialog), "Files in this folder: 5\nSub-folders: 3\nTotal size: " + Size(4200) + "\n");
    EXPECT_EQ(dialog.GetTotalSize(), 4200u);
    // The transfer list's form: OK and Cancel, no choice.
    EXPECT_EQ(dialog.FindWindow(ID_FOLDERADD_BROWSE), nullptr);
    EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
    EXPECT_THAT(Texts(&dialog), ::testing::Contains("Do you really want to add this content to the queue?"));
}

TEST_F(FolderAddDialogTest, TheTransferListsFormEndsWithOkOrCancel) {
    const std::string pack = Folder("Pack");
    for (const int button : {wxID_OK, wxID_CANCEL}) {
        CPVFolderAddDialog dialog(wxString::FromUTF8(pack.c_str()), true, wxString(), false, false,
                                  wxGetApp().GetBrowserHost());
        // The click has to be queued before ShowModal, which does not return until the dialog
        // ends. The lambda copies the button id, and ShowModal is expected to return that same id.
        driver->Then([button](wxDialog* d) { Click(d, button); });
        EXPECT_EQ(dialog.ShowModal(), button);
    }
    // Both dialogs went out of scope at the end of their loop pass, so the service's count of
    // dialogs is back at zero.
    EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
}

TEST_F(FolderAddDialogTest, AnEmptyLocalFolderHasNothingToAdd) {
    pvtest::TempDir empty;
    CPVFolderAddDialog dialog(wxString::FromUTF8(empty.Path().c_str()), false, wxString(), false, false,
                              wxGetApp().GetBrowserHost());
    // With zero bytes the size line reads "Not available", while the file count is still given as
    // 0.
    EXPECT_EQ(Summary(&dialog), "Files in this folder: 0\nTotal size: Not available\n");
    EXPECT_EQ(dialog.GetTotalSize(), 0u);
    // A folder on the disk is counted without a single request to the service.
    EXPECT_THAT(Methods(), IsEmpty());
}

TEST_F(FolderAddDialogTest, ALocalFolderWithSubFolders) {
    pvtest::TempDir folder;
    folder.Write("a.bin", std::string(100, 'a'));
    folder.Write("sub/b.bin", std::string(200, 'b'));
    // The hidden file is left out of both counts: the totals are 100, then 100 + 200 = 300 bytes.
    // Were its 50 bytes counted, they would read 150 and 350.
    folder.Write(".hidden", std::string(50, 'h'));
    CPVFolderAddDialog dialog(wxString::FromUTF8(folder.Path().c_str()), false, wxString(), false, false,
                              wxGetApp().GetBrowserHost());
    EXPECT_EQ(Summary(&dialog), "Files in this folder: 1\nTotal size: " + Size(100) + "\n");
    Tick(&dialog, kIncludeBox);
    EXPECT_EQ(Summary(&dialog), "Files in this folder: 2\nSub-folders: 1\nTotal size: " + Size(300) + "\n");
    EXPECT_EQ(dialog.GetTotalSize(), 300u);
}

TEST_F(FolderAddDialogTest, AShareWithoutInformationStillOffersTheChoice) {
    // No folder was made under this id, so the service has nothing to tell about it. The two true
    // arguments ask for the form with Browse, Add and the remember box in place of OK.
    CPVFolderAddDialog dialog("zzzzzz", true, wxString(), true, true, wxGetApp().GetBrowserHost());
    std::vector<std::string> texts = Texts(&dialog);
    // A single text means that neither a summary nor a question is shown beside the message. The
    // assertion also guards the index used below.
    ASSERT_EQ(texts.size(), 1u);
    // Wrapped to the dialog's width.
    std::replace(texts[0].begin(), texts[0].end(), '\n', ' ');
    EXPECT_EQ(texts[0],
              "Information for the folder couldn't be obtained. Currently the Trovel only supports "
              "downloading folders from your own account or shared folders.");
    EXPECT_NE(dialog.FindWindow(ID_FOLDERADD_BROWSE), nullptr);
    EXPECT_NE(dialog.FindWindow(wxID_ADD), nullptr);
    EXPECT_NE(wxWindow::FindWindowByName(kRememberBox, &dialog), nullptr);
    EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(dialog.FindWindow(wxID_OK), nullptr);
    EXPECT_THAT(NewLogText(), HasSubstr("Folder doesn't exist anymore when trying to fetch info\n"));
    EXPECT_THAT(NewLogText(), HasSubstr("ERROR: Remote folder (zzzzzz) failed getting info on add dialog"));
    // A folder that does not exist is an ordinary answer and leaves the exit code alone, unlike
    // the service failure and the unreadable reply in the next two tests.
    EXPECT_EQ(App().GetExitCode(), 0) << "no assertion";

    driver->Then([](wxDialog* d) { Click(d, wxID_ADD); });
    EXPECT_EQ(dialog.ShowModal(), wxID_ADD);
    // The modal result reaches callers as a plain number, so the value itself is pinned as well as
    // the name.
    EXPECT_EQ(wxID_ADD, 5118);
    // With no information fetched, the getters still answer with defined values: no sub-folders
    // and zero bytes.
    EXPECT_FALSE(dialog.GetIncludeSubfolders());
    EXPECT_EQ(dialog.GetTotalSize(), 0u);
}

TEST_F(FolderAddDialogTest, ALibraryFailureSetsTheServiceErrorCode) {
    pvlocal::RequestMatch match;
    match.rest_method = "folders.getShared";
    // The match confines the fault to folders.getShared, and kEveryRequest keeps it in force for
    // repeated calls, so a retry would meet the same 503 until Clear is called.
    Service().Faults().FailNext(503, pvlocal::kEveryRequest, match);
    CPVFolderAddDialog dialog("abcdef", true, wxString(), true, true, wxGetApp().GetBrowserHost());
    // The requests were made in the constructor, so the fault can be lifted before the results are
    // checked.
    Service().Faults().Clear();
    EXPECT_EQ(App().GetExitCode(), PVExitCode::kAPIError);
    EXPECT_EQ(Summary(&dialog), "");
    EXPECT_EQ(dialog.FindWindow(wxID_OK), nullptr);
}

// Only "no usable reply" is a service failure; a reply the program cannot
// read is a failed assertion.
TEST_F(FolderAddDialogTest, AnUnreadableReplyIsAnAssertionNotAServiceFailure) {
    pvlocal::RequestMatch match;
    match.rest_method = "folders.getShared";
    // The status is 200 and the body is cut off inside a tag: the request itself succeeds and the
    // parsing fails. That is what separates this case from the 503 above, and the exit code
    // differs accordingly.
    Service().Faults().AnswerNext(200, "<rsp><not closed", "text/xml", pvlocal::kEveryRequest, match);
    CPVFolderAddDialog dialog("abcdef", true, wxString(), true, true, wxGetApp().GetBrowserHost());
    Service().Faults().Clear();
    EXPECT_EQ(App().GetExitCode(), PVExitCode::kAssert);
    EXPECT_EQ(dialog.FindWindow(wxID_OK), nullptr);
}

TEST_F(FolderAddDialogTest, RememberAndBrowse) {
    const std::string holiday = Folder("Holiday", "0", kFriend, true);
    File("beach.jpg", std::string(2048, 'j'), holiday, kFriend);
    // An empty sub-folder is put there so that the summary can show it is not mentioned while the
    // sub-folder box is unticked.
    Folder("Day one", holiday, kFriend);
    CPVFolderAddDialog dialog(wxString::FromUTF8(holiday.c_str()), true, wxString(), true, true,
                              wxGetApp().GetBrowserHost());
    EXPECT_THAT(Texts(&dialog), ::testing::Contains("Select what you want to do with this folder:"));
    EXPECT_EQ(Summary(&dialog), "Files in this folder: 1\nTotal size: " + Size(2048) + "\n");
    // One folders.getShared call supplies both the name and the contents here, where the user's
    // own folder above took two calls.
    EXPECT_THAT(Methods(), ElementsAre("folders.getShared"));
    driver->Then([](wxDialog* d) {
        // The box is ticked before the click on Browse, since that click ends the dialog and takes
        // the choice with it.
        Tick(d, kRememberBox);
        Click(d, ID_FOLDERADD_BROWSE);
    });
    EXPECT_EQ(dialog.ShowModal(), 5137);
    // The dialog object outlives its modal run, so the choice can still be read after ShowModal
    // has returned.
    EXPECT_TRUE(dialog.GetRememberChoice());
}

// --- folder select ---

class FolderSelectDialogTest : public RemoteWindowTest {};

TEST_F(FolderSelectDialogTest, OkWithoutASelectionAtTheRootGivesTheRoot) {
    Folder("Docs");
    File("not-shown.txt", "x");
    CPVFolderSelectDialog dialog(frame, "abcdef", wxGetApp().GetBrowserHost());
    // The listing arrives in the background; the labels may be read once the browser is idle.
    WaitIdle();
    PVFileBrowserRemote* browser = dialog.GetBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_THAT(Labels(*browser), ElementsAre("Docs")) << "folders only";
    EXPECT_EQ(pvtest::Utf8(dialog.GetTitle()), "Select a folder");
    // The dialog counts from its construction on, before it has been shown.
    EXPECT_EQ(App().GetServices().dialogs.Count(), 1);
    driver->Then([](wxDialog* d) { Click(d, wxID_OK); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // The dialog was opened with "abcdef"; OK with nothing selected replaces that by the folder
    // the browser is in, and at the root this is "0".
    EXPECT_EQ(pvtest::Utf8(dialog.GetFolderID()), "0");
    EXPECT_EQ(pvtest::Utf8(dialog.GetFolderName()), "Root folder");
}

TEST_F(FolderSelectDialogTest, ASelectedFolderOrCancel) {
    const std::string docs = Folder("Docs");
    {
        CPVFolderSelectDialog dialog(frame, "abcdef", wxGetApp().GetBrowserHost());
        WaitIdle();
        Select(*dialog.GetBrowser(), {"Docs"});
        driver->Then([](wxDialog* d) { Click(d, wxID_OK); });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(pvtest::Utf8(dialog.GetFolderID()), docs);
        EXPECT_EQ(pvtest::Utf8(dialog.GetFolderName()), "Docs");
    }
    {
        CPVFolderSelectDialog dialog(frame, "abcdef", wxGetApp().GetBrowserHost());
        WaitIdle();
        Select(*dialog.GetBrowser(), {"Docs"});
        driver->Then([](wxDialog* d) { Click(d, wxID_CANCEL); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        // Cancel leaves the id given to the constructor, although Docs was selected, and the name
        // stays empty.
        EXPECT_EQ(pvtest::Utf8(dialog.GetFolderID()), "abcdef");
        EXPECT_EQ(pvtest::Utf8(dialog.GetFolderName()), "");
    }
    EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
}

TEST_F(FolderSelectDialogTest, ReopeningStartsWhereItEnded) {
    const std::string docs = Folder("Docs");
    Folder("Inner", docs);
    {
        CPVFolderSelectDialog dialog(frame, "0", wxGetApp().GetBrowserHost());
        WaitIdle();
        PVFileBrowserRemote* browser = dialog.GetBrowser();
        // The action on the row enters Docs, which starts another listing; hence the second wait.
        // The dialog is destroyed at the end of the block without having been shown, and its place
        // is kept all the same.
        browser->OnItemAction(RowOf(*browser, "Docs"));
        WaitIdle();
    }
    CPVFolderSelectDialog again(frame, "0", wxGetApp().GetBrowserHost());
    // Checked before waiting: the place is known at construction, the rows come later. The current
    // folder is built from ids and the display path from names. The "0" passed to the constructor
    // gives way to the remembered place.
    EXPECT_EQ(pvtest::Utf8(again.GetBrowser()->GetCurrentFolder()), "/" + docs + "/");
    EXPECT_EQ(pvtest::Utf8(again.GetBrowser()->GetDisplayPath()), "/Docs/");
    WaitIdle();
    EXPECT_THAT(Labels(*again.GetBrowser()), ElementsAre("..", "Inner"));
    // The main window's browser keeps its own place.
    EXPECT_EQ(pvtest::Utf8(Browser().GetCurrentFolder()), "/");
}

TEST_F(FolderSelectDialogTest, ANewFolderMayBeMadeInIt) {
    CPVFolderSelectDialog dialog(frame, "0", wxGetApp().GetBrowserHost());
    WaitIdle();
    PVFileBrowserRemote* browser = dialog.GetBrowser();
    // Masking with the browser's own permissions turns a bit that is not granted into zero, so the
    // two lines tell a granted action from one that is refused.
    EXPECT_FALSE(browser->Vetoed(browser->GetModel().GetAllowed() & ALLOW_NEWFOLDER));
    EXPECT_TRUE(browser->Vetoed(browser->GetModel().GetAllowed() & ALLOW_DELETE));
    EXPECT_TRUE(browser->DoNewFolder("Fresh"));
    WaitIdle();
    EXPECT_THAT(Labels(*browser), ElementsAre("Fresh"));
    EXPECT_THAT(Labels(Browser()), IsEmpty()) << "the main window's browser was not asked";
}

// A folder made in the dialog lands above the chosen one: OK still gives
// the chosen folder.
TEST_F(FolderSelectDialogTest, AFolderMadeAboveTheChosenOneLeavesItChosen) {
    const std::string docs = Folder("Docs");
    CPVFolderSelectDialog dialog(frame, "0", wxGetApp().GetBrowserHost());
    WaitIdle();
    PVFileBrowserRemote* browser = dialog.GetBrowser();
    // Docs is row 0 when it is selected and row 1 once Archive is sorted in before it. A selection
    // kept by row number would make OK return Archive.
    Select(*browser, {"Docs"});
    EXPECT_TRUE(browser->DoNewFolder("Archive"));
    WaitIdle();
    ASSERT_THAT(Labels(*browser), ElementsAre("Archive", "Docs"));
    EXPECT_THAT(SelectedLabels(*browser), ElementsAre("Docs"));
    driver->Then([](wxDialog* d) { Click(d, wxID_OK); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(pvtest::Utf8(dialog.GetFolderID()), docs);
    EXPECT_EQ(pvtest::Utf8(dialog.GetFolderName()), "Docs");
}

TEST_F(FolderSelectDialogTest, ItsFailedListingIsItsOwn) {
    const std::string docs = Folder("Docs");
    File("main.txt", "m", docs);
    PVFileBrowserRemote& main = Browser();
    // The main browser is first taken into a folder with content, so that a listing failure
    // reaching it by mistake would be visible as a changed place or changed rows.
    main.SetCurrentPathAndPopulate(wxString::FromUTF8(("/" + docs + "/").c_str()));
    WaitIdle();
    ASSERT_THAT(Labels(main), ElementsAre("..", "main.txt"));

    pvlocal::RequestMatch listing;
    listing.rest_method = "folders.getContents";
    // The fault is set after the main browser's listing has finished and answers a single request,
    // so the dialog's listing is the one that receives it.
    Service().Faults().AnswerNext(200, FailureReply(10, "Folder not found"), "text/xml", 1, listing);
    CPVFolderSelectDialog dialog(frame, "0", wxGetApp().GetBrowserHost());
    WaitIdle();
    PVFileBrowserRemote* browser = dialog.GetBrowser();
    EXPECT_FALSE(browser->IsBusy()) << "no \"Loading...\" left";
    EXPECT_THAT(Labels(*browser), IsEmpty());
    EXPECT_EQ(pvtest::Utf8(main.GetCurrentFolder()), "/" + docs + "/");
    EXPECT_THAT(Labels(main), ElementsAre("..", "main.txt"));
    EXPECT_THAT(ActivityLog(), ::testing::Not(HasSubstr("resetting to root folder")));
}

}  // namespace
}  // namespace remotetest
