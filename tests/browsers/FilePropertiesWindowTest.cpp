// The properties and time-limit dialogs as real windows: their rows in each
// mode, the handlers that change the layout, and what reaches the local
// service.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AddressBookWindowFixture.h"
#include "ContentStore.h"
#include "PVFileBrowserItem.h"
#include "PVFileProperties.h"
#include "PVMiscFunctions.h"
#include "PVTimeLimitDialog.h"
#include "PVTrovel.h"
#include "ServiceModel.h"
#include "TempDir.h"
#include "TransferModel.h"
#include "WxText.h"
#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

namespace {

using Items = CPVFileProperties::ItemList;

// Adds each child before that child's own children, so the result follows the order in which the
// windows were created, level by level inside each parent. ShownLabels() depends on this order.
void Collect(wxWindow* window, std::vector<wxWindow*>& all) {
    for (wxWindow* child : window->GetChildren()) {
        all.push_back(child);
        Collect(child, all);
    }
}

// Leaves out the dialog itself. The list is gathered anew on each call because handlers add and
// remove rows; pointers from before such a change may belong to destroyed windows.
std::vector<wxWindow*> AllWindows(wxWindow* dialog) {
    std::vector<wxWindow*> all;
    Collect(dialog, all);
    return all;
}

// The labels of the dialog that are shown, in creation order.
std::vector<std::string> ShownLabels(wxWindow* dialog) {
    std::vector<std::string> labels;
    for (wxWindow* window : AllWindows(dialog)) {
        // IsShown() tells a window's own state and not that of its parents, so a label in a hidden
        // box still reports true here.
        if (auto* label = dynamic_cast<wxStaticText*>(window); label != nullptr && label->IsShown()) {
            // A label inside the hidden limits box is hidden with it.
            if (label->GetParent() == dialog || label->GetParent()->IsShown()) {
                labels.push_back(pvtest::Utf8(label->GetLabel()));
            }
        }
    }
    return labels;
}

// Returns the first label with exactly this text, hidden ones included, or null. Tests that care
// about visibility call IsShown() on the result.
wxStaticText* FindLabel(wxWindow* dialog, const std::string& text) {
    for (wxWindow* window : AllWindows(dialog)) {
        if (auto* label = dynamic_cast<wxStaticText*>(window);
            label != nullptr && pvtest::Utf8(label->GetLabel()) == text) {
            return label;
        }
    }
    return nullptr;
}

// FindWindowByName() looks for the window name and, failing that, for the label. The cast then
// makes the result null when the window found is of another type, so null covers both "absent" and
// "not a T".
template <typename T>
T* Named(wxWindow* dialog, const char* name) {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(wxString::FromUTF8(name), dialog));
}

// Searches the dialog's children at all depths. As in Named(), a window of another type gives
// null.
template <typename T>
T* WithId(wxWindow* dialog, int id) {
    return dynamic_cast<T*>(dialog->FindWindow(id));
}

// Changes a check box as a click does.
void Click(wxDialog* dialog, int id, bool value) {
    auto* box = WithId<wxCheckBox>(dialog, id);
    // A failed ASSERT leaves this helper and not the calling test, which goes on and reports its
    // own failures after this one.
    ASSERT_NE(nullptr, box);
    // SetValue() sends no event, so without the event built below the box would change and the
    // dialog's handler would never run.
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(value ? 1 : 0);
    // ProcessEvent() runs the handler before it returns, so callers can check the new layout, and
    // any request the handler made directly, on the next line.
    dialog->GetEventHandler()->ProcessEvent(event);
}

// The counterpart of Click() for a list: SetSelection() is silent too, so the event is sent by
// hand. `entry` is the position from 0 and not the action number that is stored: entry 2 is the
// move to a folder, which items store as action 3.
void Choose(wxDialog* dialog, int id, int entry) {
    auto* choice = WithId<wxChoice>(dialog, id);
    ASSERT_NE(nullptr, choice);
    choice->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(choice);
    event.SetInt(entry);
    dialog->GetEventHandler()->ProcessEvent(event);
}

// Looks at the first static box it meets. False means either hidden or not there at all; tests for
// a missing limits area look for its controls instead.
bool IsShownLimitBox(wxWindow* dialog) {
    for (wxWindow* window : AllWindows(dialog)) {
        if (auto* box = dynamic_cast<wxStaticBox*>(window); box != nullptr) {
            return box->IsShown();
        }
    }
    return false;
}

// A complete file of the user's own: 2048 bytes, description, password and download address, but
// no limits. The fill time is the real clock, so tests that depend on remaining time set it again
// and supply a clock of their own.
std::unique_ptr<PVFileBrowserItem> RemoteFile(const char* name, const char* id) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFileID(id);
    item->SetDescription("about it");
    item->SetPassword("pw");
    item->SetSize(2048);
    item->SetDirectDownloadURL("https://www.localhost/get/" + wxString(id));
    item->SetFillTime(static_cast<int64_t>(std::time(nullptr)));
    return item;
}

// The parent "0" makes it a top-level folder, which the business box depends on. Only a shared
// folder gets an address, and without one there is nothing to show in the "Public URL" row.
std::unique_ptr<PVFileBrowserItem> RemoteFolder(const char* name, const char* id, bool shared) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFolderID(id);
    item->SetShared(shared);
    item->SetParentFolderID("0");
    if (shared) {
        item->SetPublicURL("https://www.localhost/folder/" + wxString(id));
    }
    return item;
}

// Takes the summary's pause out so that the tests don't wait for it. The clock and the folder
// selection keep their defaults unless a test sets them on the returned copy.
PVFilePropertiesHooks NoPause() {
    PVFilePropertiesHooks hooks;
    hooks.summarypause = std::chrono::milliseconds(0);
    return hooks;
}

// --- the rows of each mode ---

class PropertiesLayoutTest : public ::testing::Test {
protected:
    // The account belongs to the one application object that the tests share. Without this reset,
    // the business account set by one test would add a business box to the dialogs of the next.
    void TearDown() override { wxGetApp().GetServices().account.SetAuthInfo(libpvapi::AuthInfo()); }
};

// With no items there is nothing to read from the window, yet TransferDataFromWindow() has to
// return true, or OK could not close the dialog.
TEST_F(PropertiesLayoutTest, AnEmptyListShowsTheErrorAndOKOnly) {
    Items items;
    // The four flags after the list are: downloads are possible, upload mode, the upload is a
    // file, and the items lie in another account's share. The usual "true, false, true, false" is
    // thus the plain dialog for the user's own items.
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ(std::vector<std::string>{"Error: no items selected"}, ShownLabels(&dialog));
    EXPECT_NE(nullptr, dialog.FindWindow(wxID_OK));
    EXPECT_EQ(nullptr, dialog.FindWindow(wxID_CANCEL));
    EXPECT_TRUE(dialog.TransferDataFromWindow());
}

TEST_F(PropertiesLayoutTest, OneFileWithoutLimits) {
    Items items;
    items.push_back(RemoteFile("report.pdf", "abc12345"));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ("report.pdf", pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Name")->GetValue()));
    EXPECT_EQ("about it", pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Description")->GetValue()));
    EXPECT_EQ("pw", pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Password")->GetValue()));
    EXPECT_EQ("https://www.localhost/get/abc12345",
              pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Direct download URL")->GetValue()));
    // The list is exact, so it also proves that nothing from the hidden limits box counts as
    // shown. Name, description, password and address are text fields, which is why their values
    // are missing here.
    EXPECT_EQ(
        (std::vector<std::string>{"Name: ", "Description: ", "Password: ", "Direct download URL: ",
                                  "File size: ", pvtest::Utf8(FormatSpeed(2048)), "Times downloaded: ", "0"}),
        ShownLabels(&dialog));
    auto* enable = WithId<wxCheckBox>(&dialog, kPropertiesEnableLimitsId);
    ASSERT_NE(nullptr, enable);
    EXPECT_EQ("Enable download limits", pvtest::Utf8(enable->GetName()));
    EXPECT_FALSE(enable->GetValue());
    EXPECT_FALSE(IsShownLimitBox(&dialog));

    Click(&dialog, kPropertiesEnableLimitsId, true);
    EXPECT_TRUE(IsShownLimitBox(&dialog));
    // With no time limit the text is "None" in blue. Blue stands for no limit and red for a limit
    // that is set, for the time text and the download count alike.
    wxStaticText* time = FindLabel(&dialog, "None");
    ASSERT_NE(nullptr, time);
    EXPECT_TRUE(time->IsShown());
    EXPECT_EQ(*wxBLUE, time->GetForegroundColour());
    auto* limit = Named<wxSpinCtrl>(&dialog, "Download limit");
    ASSERT_NE(nullptr, limit);
    EXPECT_EQ(0, limit->GetValue());
    EXPECT_EQ(*wxBLUE, limit->GetForegroundColour());
    EXPECT_EQ(
        "Block download",
        pvtest::Utf8(Named<wxChoice>(&dialog, "Action to take when limit is reached")->GetStringSelection()));
    // The row exists all the time and is only hidden, so the label can be found and must report
    // that it isn't shown.
    EXPECT_FALSE(FindLabel(&dialog, " Destination: ")->IsShown());
}

TEST_F(PropertiesLayoutTest, TimeLimitTexts) {
    const struct {
        const char* what;
        int64_t limit;
        int64_t filledAgo;
        std::string text;
        wxColour colour;
    } cases[] = {
        {"expired", 60, 61, "Expired", *wxRED},
        {"running", 3600, 0, pvtest::Utf8(FormatDuration(3600)) + " remaining ", *wxRED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        auto item = RemoteFile("a", "abc12345");
        item->SetTimeLimit(c.limit);
        item->SetFillTime(1'000'000);
        items.push_back(std::move(item));
        PVFilePropertiesHooks hooks = NoPause();
        // The clock is fixed relative to the fill time of 1,000,000. In the first case 61 seconds
        // have passed of 60, so the limit is over; in the second none have passed and the full
        // 3600 remain, whatever the real time is.
        hooks.clock = [&c] { return 1'000'000 + c.filledAgo; };
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), hooks);
        EXPECT_TRUE(WithId<wxCheckBox>(&dialog, kPropertiesEnableLimitsId)->GetValue());
        EXPECT_TRUE(IsShownLimitBox(&dialog));
        wxStaticText* text = FindLabel(&dialog, c.text);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(c.colour, text->GetForegroundColour());
    }
}

// The remainder stops at 0: 7 downloads with a limit of 5 give "0 remaining" and not -2, while a
// limit of 10 leaves 3. A limit of 0 means none, so the bare count is shown and the number stays
// blue.
TEST_F(PropertiesLayoutTest, DownloadCounts) {
    const struct {
        int downloads;
        int limit;
        const char* text;
    } cases[] = {{7, 5, "7 (0 remaining)"}, {7, 10, "7 (3 remaining)"}, {7, 0, "7"}};
    for (const auto& c : cases) {
        Items items;
        auto item = RemoteFile("a", "abc12345");
        item->SetDownloads(c.downloads);
        item->SetDownloadLimit(c.limit);
        items.push_back(std::move(item));
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
        EXPECT_NE(nullptr, FindLabel(&dialog, c.text)) << c.text;
        EXPECT_EQ(c.limit != 0 ? *wxRED : *wxBLUE,
                  Named<wxSpinCtrl>(&dialog, "Download limit")->GetForegroundColour());
    }
}

TEST_F(PropertiesLayoutTest, AnUnknownSizeShowsADash) {
    Items items;
    auto item = RemoteFile("a", "abc12345");
    // A negative size stands for "not known" and must not be formatted as a number.
    item->SetSize(-1);
    items.push_back(std::move(item));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    ASSERT_NE(nullptr, FindLabel(&dialog, "-"));
}

// Name and limits belong to a single file, so both are missing here, and the two text fields open
// with the placeholder even though the files share the same description and password.
TEST_F(PropertiesLayoutTest, SeveralFiles) {
    Items items;
    items.push_back(RemoteFile("a", "abc12345"));
    items.push_back(RemoteFile("b", "bcd12345"));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Name"));
    EXPECT_NE(nullptr, FindLabel(&dialog, "Multiple files/folders"));
    EXPECT_EQ("- Edit to change for all items -",
              pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Description")->GetValue()));
    EXPECT_EQ("- Edit to change for all items -",
              pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Password")->GetValue()));
    EXPECT_EQ(nullptr, dialog.FindWindow(kPropertiesEnableLimitsId));
    EXPECT_EQ(nullptr, Named<wxSpinCtrl>(&dialog, "Download limit"));
    EXPECT_EQ(nullptr, dialog.FindWindow(kPropertiesSharedId)) << "no folder";
    EXPECT_NE(nullptr, FindLabel(&dialog, "Total files: "));
    EXPECT_EQ(nullptr, FindLabel(&dialog, "Folders+Subfolders"));
    EXPECT_EQ(2u, dialog.GetSummary().GetFileCount());
    // Two files of 2048 bytes each.
    EXPECT_EQ(4096u, dialog.GetSummary().GetTotalSize());
}

// One shared and one private folder give the undetermined state. No file is selected, so there is
// no description or password row either.
TEST_F(PropertiesLayoutTest, SeveralFoldersHaveAThreeStateBox) {
    Items items;
    items.push_back(RemoteFolder("a", "d1", true));
    items.push_back(RemoteFolder("b", "d2", false));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Description"));
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Password"));
    auto* shared = WithId<wxCheckBox>(&dialog, kPropertiesSharedId);
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ("Shared folder", pvtest::Utf8(shared->GetName()));
    EXPECT_TRUE(shared->Is3State());
    // The dialog can show the third state but a click can't return to it: once the box is clicked,
    // it is a decision for all the folders.
    EXPECT_FALSE(shared->Is3rdStateAllowedForUser());
    EXPECT_EQ(wxCHK_UNDETERMINED, shared->Get3StateValue());
    EXPECT_NE(nullptr, FindLabel(&dialog, "Folders+Subfolders"));
    EXPECT_EQ(nullptr, dialog.FindWindow(kPropertiesBusinessId)) << "not a business account";
}

// The fifth argument is what matters: the file itself has a description and a password like any
// other from RemoteFile(), and none of it may show. The name is a label here, so it can't be
// edited.
TEST_F(PropertiesLayoutTest, AFileInAnotherAccountsShareShowsNameAndSizeOnly) {
    Items items;
    auto item = RemoteFile("theirs.txt", "abc12345");
    item->SetDirectDownloadURL("");
    items.push_back(std::move(item));
    CPVFileProperties dialog(items, true, false, true, true, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ(
        (std::vector<std::string>{"Name: ", "theirs.txt", "File size: ", pvtest::Utf8(FormatSpeed(2048))}),
        ShownLabels(&dialog));
    EXPECT_EQ(nullptr, dialog.FindWindow(kPropertiesEnableLimitsId));
}

TEST_F(PropertiesLayoutTest, ALocalFileHasItsNameAsALabel) {
    Items items;
    // Local items take their path with one more slash in front, here for /tmp/notes.txt. The
    // dialog shows the last part of it.
    auto item = std::make_unique<PVFileBrowserItemLocal>("//tmp/notes.txt");
    item->SetFileID("");
    item->SetSize(10);
    items.push_back(std::move(item));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Name"));
    EXPECT_EQ((std::vector<std::string>{"Name: ", "notes.txt", "File size: ", pvtest::Utf8(FormatSpeed(10))}),
              ShownLabels(&dialog));
    EXPECT_TRUE(dialog.MakePlan().requests.empty());
}

// The count includes the folder itself: "top" and "top/sub" make 2 folders, the two files hold 5
// and 3 bytes, together 8. The last two numbers of the summary are the shared and business states,
// both 0 here.
TEST_F(PropertiesLayoutTest, ALocalFolderIsCountedBehindTheProgressWindow) {
    pvtest::TempDir temp;
    temp.Write("top/a.txt", "12345");
    temp.Write("top/sub/b.txt", "123");
    Items items;
    auto folder = std::make_unique<PVFileBrowserItemLocal>("/" + temp.File("top"));
    folder->SetFolderID("");
    items.push_back(std::move(folder));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ(PVSelectionSummary(2, 2, 8, 0, 0), dialog.GetSummary());
    EXPECT_EQ((std::vector<std::string>{"Name: ", "top", "Folders: ", "2", "Total files: ", "2",
                                        "Size: ", pvtest::Utf8(FormatSpeed(8))}),
              ShownLabels(&dialog));
    EXPECT_EQ(nullptr, dialog.FindWindow(kPropertiesSharedId)) << "a local folder is not shared";
    // The counting is over when the constructor returns, and the dialog must be usable again by
    // then.
    EXPECT_TRUE(dialog.IsEnabled());
}

// Two arguments shape this layout. The one-email box appears for a folder, and the password field
// appears when downloads are possible; the label of the apply box follows the password field, so
// it can't promise a password that isn't asked for.
TEST_F(PropertiesLayoutTest, UploadMode) {
    const struct {
        const char* what;
        bool isfile;
        bool capabledownload;
        bool oneemail;
        const char* applylabel;
    } cases[] = {
        {"folder upload", false, true, true,
         "Apply this description and password to all the transfers added in this group"},
        {"file upload", true, true, false,
         "Apply this description and password to all the transfers added in this group"},
        {"no download capability", true, false, false,
         "Apply this description to all the transfers added in this group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        auto carrier = std::make_unique<PVFileBrowserItem>("/home/u/photos");
        carrier->SetOwned(true);
        items.push_back(std::move(carrier));
        CPVFileProperties dialog(items, c.capabledownload, true, c.isfile, false, wxGetApp().GetBrowserHost(),
                                 NoPause());
        EXPECT_EQ(c.oneemail, dialog.FindWindow(kPropertiesOneEmailId) != nullptr);
        EXPECT_EQ(c.capabledownload, Named<wxTextCtrl>(&dialog, "Password") != nullptr);
        EXPECT_NE(nullptr, Named<wxCheckBox>(&dialog, c.applylabel));
        EXPECT_NE(nullptr, Named<wxCheckBox>(&dialog,
                                             "Don't show this dialog again (can be re-enabled in "
                                             "preferences)"));
        EXPECT_NE(nullptr, Named<wxButton>(&dialog, "Open Addressbook"));
        EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Name"));
        EXPECT_NE(nullptr, FindLabel(&dialog, "/home/u/photos")) << "the upload's path";
    }
}

// Here the values come from real controls, as the counterpart of the plan test for the carrier:
// the item in the list is changed in place and the caller reads it after OK.
TEST_F(PropertiesLayoutTest, UploadModeOKWritesTheCarrier) {
    Items items;
    auto carrier = std::make_unique<PVFileBrowserItem>("/home/u/photos");
    items.push_back(std::move(carrier));
    CPVFileProperties dialog(items, true, true, false, false, wxGetApp().GetBrowserHost(), NoPause());
    // ChangeValue() sets the text without sending a text event, which is enough here since the
    // values are read on OK.
    Named<wxTextCtrl>(&dialog, "Description")->ChangeValue("holiday");
    Named<wxTextCtrl>(&dialog, "Password")->ChangeValue("s3cret");
    Named<wxTextCtrl>(
        &dialog,
        "Please enter the email address, or comma-separated email addresses, of anyone you want to be "
        "sent the download link.")
        ->ChangeValue("a@x.yy,b@x.yy");
    WithId<wxCheckBox>(&dialog, kPropertiesOneEmailId)->SetValue(true);
    Named<wxCheckBox>(&dialog, "Apply this description and password to all the transfers added in this group")
        ->SetValue(true);
    Named<wxCheckBox>(&dialog, "Don't show this dialog again (can be re-enabled in preferences)")
        ->SetValue(true);
    // Validate() and then TransferDataFromWindow() is what wxDialog itself does for OK, in this
    // order. Calling them directly spares the test a modal loop.
    ASSERT_TRUE(dialog.Validate());
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    const PVFileBrowserItem& item = *items.front();
    EXPECT_EQ("holiday", item.GetDescription());
    EXPECT_EQ("s3cret", item.GetPassword());
    EXPECT_EQ("a@x.yy,b@x.yy", item.GetPublicURL());
    // Apply to group (1) and one email (2) are both ticked.
    EXPECT_EQ(3, item.GetTag());
    EXPECT_TRUE(item.IsShared());
}

// A single folder has a plain box with two states. Its own address and password are shown because
// it is shared; the ticking tests further down check that these rows come and go with the box.
TEST_F(PropertiesLayoutTest, ASharedOwnedFolderShowsItsAddressAndPassword) {
    Items items;
    auto folder = RemoteFolder("pics", "d1", true);
    folder->SetPassword("fpw");
    items.push_back(std::move(folder));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_EQ("https://www.localhost/folder/d1",
              pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Public URL")->GetValue()));
    EXPECT_EQ("fpw", pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Password")->GetValue()));
    auto* shared = WithId<wxCheckBox>(&dialog, kPropertiesSharedId);
    EXPECT_FALSE(shared->Is3State());
    EXPECT_TRUE(shared->GetValue());
    EXPECT_TRUE(shared->IsEnabled());
}

TEST_F(PropertiesLayoutTest, ABusinessAccountsTopLevelFolderHasTheBusinessBox) {
    libpvapi::AuthInfo business;
    business.membership_type = "business";
    // The account has to be set before the dialog is made, as the constructor decides which rows
    // exist.
    wxGetApp().GetServices().account.SetAuthInfo(business);
    const struct {
        const char* parent;
        bool box;
    } cases[] = {{"0", true}, {"d9", false}};
    for (const auto& c : cases) {
        Items items;
        auto folder = RemoteFolder("pics", "d1", false);
        folder->SetParentFolderID(c.parent);
        folder->SetBusinessShared(true);
        items.push_back(std::move(folder));
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
        auto* box = WithId<wxCheckBox>(&dialog, kPropertiesBusinessId);
        // The inner folder with parent d9 gets no box although its business flag is set: the
        // position decides and not the flag. ASSERT stops the test before a missing box could be
        // used.
        ASSERT_EQ(c.box, box != nullptr) << c.parent;
        if (box != nullptr) {
            EXPECT_EQ("Business shared folder", pvtest::Utf8(box->GetName()));
            EXPECT_TRUE(box->GetValue());
        }
    }
}

// The same rules as in the plan test for names, but through the window: a refused name makes
// Validate() return false and opens one message box, whose text the driver records instead of
// waiting for a user. The "z" after \x01 also ends the escape, since it is no hexadecimal digit.
TEST_F(PropertiesLayoutTest, TheNameIsCheckedBeforeOK) {
    DialogDriver driver;
    const struct {
        const char* typed;
        bool accepted;
        const char* box;
    } cases[] = {
        {"", false, "You cannot enter an empty file name."},
        {"a/b", false, "The new name can not contain path separators and slashes."},
        {"..", false, "The new name can not contain path separators and slashes."},
        {"a\x01z", false, "The new name can not contain path separators and slashes."},
        {"fine.txt", true, nullptr},
    };
    for (const auto& c : cases) {
        // The driver lives through the whole table, so the boxes of the case before must be
        // dropped first.
        driver.messageBoxes.clear();
        Items items;
        items.push_back(RemoteFile("report.pdf", "abc12345"));
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
        Named<wxTextCtrl>(&dialog, "Name")->ChangeValue(c.typed);
        EXPECT_EQ(c.accepted, dialog.Validate()) << c.typed;
        if (c.box != nullptr) {
            EXPECT_EQ(std::vector<std::string>{c.box}, driver.messageBoxes);
        }
        EXPECT_EQ(c.typed, pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Name")->GetValue())) << "kept as typed";
    }
}

// The file already moves to the root folder ("0") when its limit is reached, so the destination
// row is in use from the start. Choosing must change text, id and plan together; cancelling must
// leave all three as they were.
TEST_F(PropertiesLayoutTest, BrowsingForTheDestination) {
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "chosen" : "cancelled");
        Items items;
        auto file = RemoteFile("a", "abc12345");
        file->SetDownloadLimit(2);
        file->SetLimitAction(3);
        file->SetLimitActionFolder("0");
        items.push_back(std::move(file));
        std::vector<std::string> asked;
        PVFilePropertiesHooks hooks = NoPause();
        // Stands in for the folder selection. It is given the current destination and the dialog
        // as parent, and on false it leaves `id` and `name` untouched. `asked` is captured by
        // reference and is declared before the dialog, so it outlives it.
        hooks.selectfolder = [&](wxWindow* parent, const wxString& current, wxString& id, wxString& name) {
            asked.push_back(pvtest::Utf8(current) + (parent != nullptr ? " over the dialog" : ""));
            if (!chosen) {
                return false;
            }
            id = "d42";
            name = "Archive";
            return true;
        };
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), hooks);
        DialogDriver::Press(&dialog, kPropertiesBrowseDestinationId);
        EXPECT_EQ(std::vector<std::string>{"0 over the dialog"}, asked);
        const std::string shown = chosen ? "Archive" : "Root folder";
        EXPECT_EQ(shown, pvtest::Utf8(dialog.GetDestinationNameText()));
        wxStaticText* text = FindLabel(&dialog, shown);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(*wxBLUE, text->GetForegroundColour());
        const PVPropertiesPlan plan = dialog.MakePlan();
        if (chosen) {
            // ASSERT and not EXPECT, because front() on an empty list would be undefined.
            ASSERT_EQ(1u, plan.requests.size());
            EXPECT_EQ("d42", pvtest::Utf8(plan.requests.front().limitactionfolder));
            EXPECT_EQ(3, plan.requests.front().limitaction);
        } else {
            EXPECT_TRUE(plan.requests.empty());
        }
    }
}

// --- the time-limit dialog ---

TEST(TimeLimitDialog, SpinControlsShowTheSplitValue) {
    // Seconds left over are rounded to minutes: 1770 is exactly 29.5 and stays 29, 1771 becomes
    // 30, and 1000 (16.67) becomes 17. Two cases differ: 3599 stays at 59 instead of carrying into
    // an hour, and 20 seconds give 1 minute, so that a short limit doesn't turn into 0. 90061 is
    // one day, hour, minute and second; the last second is dropped.
    const struct {
        int64_t seconds;
        int weeks, days, hours, minutes;
    } cases[] = {{0, 0, 0, 0, 0},     {90061, 0, 1, 1, 1}, {3599, 0, 0, 0, 59}, {1770, 0, 0, 0, 29},
                 {1771, 0, 0, 0, 30}, {20, 0, 0, 0, 1},    {40, 0, 0, 0, 1},    {1000, 0, 0, 0, 17}};
    for (const auto& c : cases) {
        CPVTimeLimitDialog dialog(nullptr, c.seconds, wxGetApp().GetBrowserHost());
        EXPECT_EQ(c.weeks, Named<wxSpinCtrl>(&dialog, "weeks")->GetValue()) << c.seconds;
        EXPECT_EQ(c.days, Named<wxSpinCtrl>(&dialog, "days")->GetValue()) << c.seconds;
        EXPECT_EQ(c.hours, Named<wxSpinCtrl>(&dialog, "hours")->GetValue()) << c.seconds;
        EXPECT_EQ(c.minutes, Named<wxSpinCtrl>(&dialog, "minutes")->GetValue()) << c.seconds;
        // The box stays unticked even for 0 seconds, where all spinners are 0.
        EXPECT_FALSE(Named<wxCheckBox>(&dialog, "No time limit")->GetValue());
    }
}

TEST(TimeLimitDialog, ResultOfOK) {
    DialogDriver driver;
    // Every case opens with 600 seconds, so the spinners must really be read for the expected
    // values to come out. 5000 weeks are 3,024,000,000 seconds, more than a signed 32-bit number
    // can hold (2,147,483,647), which needs 64 bits all the way.
    const struct {
        const char* what;
        bool nolimit;
        int weeks, days, hours, minutes;
        int64_t expected;
    } cases[] = {
        {"unchanged zero", false, 0, 0, 0, 0, 0},
        {"2 weeks and 3 hours", false, 2, 0, 3, 0, 2 * 604800 + 3 * 3600},
        {"5000 weeks", false, 5000, 0, 0, 0, 3024000000LL},
        {"no time limit whatever the spinners hold", true, 1, 2, 3, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPVTimeLimitDialog dialog(nullptr, 600, wxGetApp().GetBrowserHost());
        bool spinnersShown = true;
        // Queued before ShowModal(), which doesn't return until the dialog closes. The step runs
        // on the open dialog and has to press OK last.
        driver.Then([&](wxDialog* d) {
            Named<wxSpinCtrl>(d, "weeks")->SetValue(c.weeks);
            Named<wxSpinCtrl>(d, "days")->SetValue(c.days);
            Named<wxSpinCtrl>(d, "hours")->SetValue(c.hours);
            Named<wxSpinCtrl>(d, "minutes")->SetValue(c.minutes);
            if (c.nolimit) {
                // Ticked after the spinners were set, to show that their values (1, 2, 3, 4) are
                // ignored and don't have to be cleared first.
                Click(d, Named<wxCheckBox>(d, "No time limit")->GetId(), true);
            }
            // Read while the dialog is still open; the comparison follows after it has closed.
            spinnersShown = Named<wxSpinCtrl>(d, "weeks")->IsShown();
            DialogDriver::Press(d, wxID_OK);
        });
        ASSERT_EQ(wxID_OK, dialog.ShowModal());
        EXPECT_EQ(c.expected, dialog.GetValue());
        EXPECT_EQ(!c.nolimit, spinnersShown);
    }
}

// The large limit again, now followed through the properties dialog: the value returned by the
// time-limit dialog, the text, and the request in the plan must all hold 3,024,000,000 without
// being cut.
TEST_F(PropertiesLayoutTest, ANewTimeLimitOfFiveThousandWeeksIsShownExactly) {
    DialogDriver driver;
    Items items;
    items.push_back(RemoteFile("a", "abc12345"));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    Click(&dialog, kPropertiesEnableLimitsId, true);
    // Must come before the press below: that press opens the time-limit dialog modally and returns
    // only when this step has closed it.
    driver.Then([](wxDialog* d) {
        Named<wxSpinCtrl>(d, "weeks")->SetValue(5000);
        DialogDriver::Press(d, wxID_OK);
    });
    DialogDriver::Press(&dialog, kPropertiesChangeTimeLimitId);
    EXPECT_EQ(3024000000LL, dialog.GetTimeLimitSeconds());
    wxStaticText* text = FindLabel(&dialog, pvtest::Utf8(FormatDuration(3024000000LL)) + " remaining ");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(*wxRED, text->GetForegroundColour());
    const PVPropertiesPlan plan = dialog.MakePlan();
    ASSERT_EQ(1u, plan.requests.size());
    EXPECT_EQ(3024000000LL, plan.requests.front().timelimit);
}

// The dialog keeps its width when a time limit is picked: the limit's text
// has its room from the start.
TEST_F(PropertiesLayoutTest, PickingATimeLimitKeepsTheDialogsWidth) {
    DialogDriver driver;
    Items items;
    items.push_back(RemoteFile("a", "abc12345"));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    Click(&dialog, kPropertiesEnableLimitsId, true);
    // Measured after the limits are ticked, as showing the box may itself change the size. What is
    // compared is just the effect of the new text.
    const int before = dialog.GetSize().GetWidth();
    driver.Then([](wxDialog* d) {
        // All four units are in use, so the text is long and would widen the dialog if no room
        // were kept for it.
        Named<wxSpinCtrl>(d, "weeks")->SetValue(12);
        Named<wxSpinCtrl>(d, "days")->SetValue(6);
        Named<wxSpinCtrl>(d, "hours")->SetValue(23);
        Named<wxSpinCtrl>(d, "minutes")->SetValue(58);
        DialogDriver::Press(d, wxID_OK);
    });
    DialogDriver::Press(&dialog, kPropertiesChangeTimeLimitId);
    ASSERT_NE(nullptr,
              FindLabel(&dialog, pvtest::Utf8(FormatDuration(dialog.GetTimeLimitSeconds())) + " remaining "));
    EXPECT_EQ(before, dialog.GetSize().GetWidth());
}

// --- against the local service ---

class PropertiesServiceTest : public AddressBookWindowTest {
protected:
    // Writes straight into the service's model, so no request is recorded for it. The reference to
    // the stored folder is used inside the callback only, and the id leaves it as a copy.
    std::string AddFolder(const std::string& name, bool shared, const std::string& parent = "0") {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFolder& folder =
                model.Content().AddFolder(pvlocal::OwnerKey(kEmail), name, parent);
            folder.shared = shared;
            return folder.id;
        });
    }
    std::string AddFile(const std::string& name, const std::string& folder) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            // The content is 5 bytes long, a number the summary test counts on.
            pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, name, "12345");
            file.folder_id = folder;
            return file.id;
        });
    }
    // The folder as the browser lists it.
    std::unique_ptr<PVFileBrowserItem> Listed(const std::string& id) {
        libpvapi::FolderInfo record;
        // This is a real request that the service records, which is why tests clear the requests
        // after listing their items. It uses the `session` of the fixture, so that session must
        // belong to the owner of the folder.
        EXPECT_EQ(0, App().GetAPI()->GetClient().FoldersGetInfo(session, id, &record).GetResult());
        auto item = std::make_unique<PVFileBrowserItemRemote>("");
        item->SetFromFolderRecord(record, false);
        return item;
    }
    // Lets the workers of asynchronous calls end and their results be handled.
    void WaitForWorkers() {
        CPVTrovel& app = wxGetApp();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Results of workers are handed to the main thread as events, so they have to be processed
        // here for the work to finish. The deadline of 60 seconds turns a worker that hangs into a
        // failure instead of an endless test.
        while (app.GetLiveThreadCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            app.ProcessPendingEvents();
            wxMilliSleep(1);
        }
        ASSERT_EQ(0, app.GetLiveThreadCount());
    }
};

// The shared box differs from the other fields: its click sends a request at once, without waiting
// for OK. Cancel therefore has nothing to take back, and the folder stays shared.
TEST_F(PropertiesServiceTest, TickingSharedSharesAtOnceAndCancelKeepsIt) {
    const std::string id = AddFolder("pics", false);
    Items items;
    items.push_back(Listed(id));
    std::vector<std::string> changed;
    PVFilePropertiesHooks hooks = NoPause();
    // The hook tells the browser about the changed item. It records the address too, because the
    // item must already carry the new address when the hook is called.
    hooks.itemchanged = [&changed](const PVFileBrowserItem& item) {
        changed.push_back(pvtest::Utf8(item.GetFolderID()) + " shared=" + std::to_string(item.IsShared()) +
                          " " + pvtest::Utf8(item.GetPublicURL()));
    };
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), hooks);
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Public URL"));
    // Removes the listing and whatever the constructor asked, so that the check below sees the
    // click alone.
    Service().ClearRequests();

    Click(&dialog, kPropertiesSharedId, true);
    EXPECT_EQ(std::vector<std::string>{"folders.setInfo"}, DistinctMethods());
    const pvlocal::RecordedRequest request = LastRequest("folders.setInfo");
    EXPECT_EQ(id, request.Param("folder_id"));
    EXPECT_EQ("1", request.Param("shared"));
    EXPECT_EQ("pics", request.Param("name"));
    const std::string address = "https://www.localhost:" + std::to_string(Port()) + "/folder/" + id;
    ASSERT_NE(nullptr, Named<wxTextCtrl>(&dialog, "Public URL"));
    EXPECT_EQ(address, pvtest::Utf8(Named<wxTextCtrl>(&dialog, "Public URL")->GetValue()));
    EXPECT_NE(nullptr, Named<wxTextCtrl>(&dialog, "Password"));
    EXPECT_EQ(std::vector<std::string>{id + " shared=1 " + address}, changed) << "the browser's row follows";

    Service().ClearRequests();
    driver->Then([](wxDialog* d) { DialogDriver::Press(d, wxID_CANCEL); });
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    // A request sent in the background might not have arrived when the dialog closes; the check
    // for "nothing sent" means something only after the workers are done.
    WaitForWorkers();
    EXPECT_TRUE(Methods().empty());
    EXPECT_TRUE(Service().WithModel(
        [&](pvlocal::ServiceModel& model) { return model.Content().FindFolder(id)->shared; }));
}

// The way back: the address and password rows, present because the folder was shared, must be gone
// after the click. The dialog's item has to follow as well, or the plan would still find a
// difference.
TEST_F(PropertiesServiceTest, UntickingSharedRemovesTheRows) {
    const std::string id = AddFolder("pics", true);
    Items items;
    items.push_back(Listed(id));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    ASSERT_NE(nullptr, Named<wxTextCtrl>(&dialog, "Public URL"));
    Service().ClearRequests();
    Click(&dialog, kPropertiesSharedId, false);
    EXPECT_EQ("0", LastRequest("folders.setInfo").Param("shared"));
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Public URL"));
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Password"));
    EXPECT_FALSE(Service().WithModel(
        [&](pvlocal::ServiceModel& model) { return model.Content().FindFolder(id)->shared; }));
    EXPECT_TRUE(dialog.MakePlan().requests.empty()) << "OK sends the same change again for nothing";
}

TEST_F(PropertiesServiceTest, NothingIsSentWhenNotLoggedIn) {
    const std::string id = AddFolder("pics", false);
    Items items;
    items.push_back(Listed(id));
    // Logged out after the folder was listed, since listing needs the account. The click then
    // finds no login: no request goes out and no address row appears.
    App().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    Service().ClearRequests();
    Click(&dialog, kPropertiesSharedId, true);
    EXPECT_TRUE(Methods().empty());
    EXPECT_EQ(nullptr, Named<wxTextCtrl>(&dialog, "Public URL"));
}

TEST_F(PropertiesServiceTest, ABusinessAccountSharesItsTopLevelFolderForTheBusiness) {
    libpvapi::AuthInfo auth;
    ASSERT_EQ(0, App()
                     .GetAPI()
                     ->GetClient()
                     .AuthLogin(PV_API_KEY, kBusinessEmail, kPassword, PV_VERSION_TEXT, &auth)
                     .GetResult());
    App().GetServices().account.SetAuthInfo(auth);
    // Listed() reads with this session, so it has to become that of the business account that owns
    // the folder.
    session = auth.session_key;
    ASSERT_TRUE(App().GetServices().account.IsBusinessAccount());
    const std::string id = Service().WithModel([](pvlocal::ServiceModel& model) {
        return model.Content().AddFolder(pvlocal::OwnerKey(kBusinessEmail), "team", "0").id;
    });
    Items items;
    items.push_back(Listed(id));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    auto* business = WithId<wxCheckBox>(&dialog, kPropertiesBusinessId);
    ASSERT_NE(nullptr, business);
    EXPECT_FALSE(business->GetValue());
    Service().ClearRequests();
    // A click on the business box sends nothing by itself. Its state is picked up by the next
    // request, here the one from the shared box, which therefore carries business_shared=1.
    Click(&dialog, kPropertiesBusinessId, true);
    EXPECT_TRUE(Methods().empty()) << "read on OK only";
    Click(&dialog, kPropertiesSharedId, true);
    EXPECT_EQ("1", LastRequest("folders.setInfo").Param("business_shared"));
    EXPECT_TRUE(Service().WithModel(
        [&](pvlocal::ServiceModel& model) { return model.Content().FindFolder(id)->business_shared; }));
}

TEST_F(PropertiesServiceTest, TheAddressBookFillsTheRecipients) {
    Seed({{"anna@example.localhost", "Anna", "", 0}, {"bert@example.localhost", "Bert", "", 0}});
    Items items;
    items.push_back(std::make_unique<PVFileBrowserItem>("/home/u/photos"));
    CPVFileProperties dialog(items, true, true, false, false, wxGetApp().GetBrowserHost(), NoPause());
    auto* recipients =
        Named<wxTextCtrl>(&dialog,
                          "Please enter the email address, or comma-separated email addresses, of "
                          "anyone you want to be sent the download link.");
    ASSERT_NE(nullptr, recipients);
    recipients->ChangeValue("anna@example.localhost");
    std::string title;
    driver->Then([this, &title](wxDialog* d) {
        // The address book fetches its list in the background while it is open. Waiting inside
        // this step lets the list arrive before the dialog is cancelled.
        WaitForWorkers();  // the list has arrived
        title = pvtest::Utf8(d->GetTitle());
        DialogDriver::Press(d, wxID_CANCEL);
    });
    DialogDriver::Press(&dialog, kPropertiesAddressBookId);
    EXPECT_EQ("Addressbook", title);
    EXPECT_EQ("anna@example.localhost", pvtest::Utf8(recipients->GetValue()))
        << "the list given keeps its address";
}

TEST_F(PropertiesServiceTest, DestinationNames) {
    // The bytes are UTF-8 for a name with accented letters, so the test also shows that the name
    // survives the way from the service to the label.
    const std::string target = AddFolder("Archive \xc3\xa9t\xc3\xa9", false);
    const struct {
        std::string destination;
        std::string shown;
        bool asked;
    } cases[] = {
        {"0", "Root folder", false}, {"", "None", false}, {target, "Archive \xc3\xa9t\xc3\xa9", true}};
    // "0" and the empty id have fixed names and cost no request. Any other id is looked up once
    // with folders.getInfo. The item's own destination is no change, so the plan stays empty in
    // each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        Items items;
        auto file = RemoteFile("a", "abc12345");
        file->SetDownloadLimit(3);
        file->SetLimitAction(3);
        file->SetLimitActionFolder(wxString::FromUTF8(c.destination.c_str()));
        items.push_back(std::move(file));
        // Cleared before the dialog is made, because the name is looked up in the constructor and
        // that request is the one counted.
        Service().ClearRequests();
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
        EXPECT_EQ(c.shown, pvtest::Utf8(dialog.GetDestinationNameText()));
        wxStaticText* text = FindLabel(&dialog, c.shown);
        ASSERT_NE(nullptr, text);
        EXPECT_TRUE(text->IsShown());
        EXPECT_TRUE(FindLabel(&dialog, " Destination: ")->IsShown());
        EXPECT_EQ(c.asked ? 1 : 0, CountMethod("folders.getInfo"));
        if (c.asked) {
            EXPECT_EQ(target, LastRequest("folders.getInfo").Param("folder_id"));
        }
        EXPECT_TRUE(dialog.MakePlan().requests.empty()) << "nothing changed";
    }
}

// No selectfolder hook is set, so the button opens the real selection dialog. Cancel keeps the old
// destination; OK takes over the folder that is shown, even when no entry was selected.
TEST_F(PropertiesServiceTest, BrowseOpensTheFolderSelectDialog) {
    const std::string start = AddFolder("Old place", false);
    for (const int answer : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(answer == wxID_OK ? "OK" : "Cancel");
        Items items;
        auto file = RemoteFile("a", "abc12345");
        file->SetDownloadLimit(2);
        file->SetLimitAction(3);
        file->SetLimitActionFolder(wxString::FromUTF8(start.c_str()));
        items.push_back(std::move(file));
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
        ASSERT_EQ("Old place", pvtest::Utf8(dialog.GetDestinationNameText()));
        std::string title;
        driver->Then([this, &title, answer](wxDialog* d) {
            // The dialog loads its folders in the background; answering earlier would close it
            // before the listing is there.
            WaitForWorkers();  // its listing has arrived
            title = pvtest::Utf8(d->GetTitle());
            DialogDriver::Press(d, answer);
        });
        DialogDriver::Press(&dialog, kPropertiesBrowseDestinationId);
        EXPECT_EQ("Select a folder", title);
        if (answer == wxID_OK) {
            // Nothing selected: the folder shown, the account's root.
            EXPECT_EQ("0", pvtest::Utf8(dialog.GetDestinationID()));
            EXPECT_EQ("Root folder", pvtest::Utf8(dialog.GetDestinationNameText()));
            EXPECT_NE(nullptr, FindLabel(&dialog, "Root folder"));
        } else {
            EXPECT_EQ(start, pvtest::Utf8(dialog.GetDestinationID()));
            EXPECT_EQ("Old place", pvtest::Utf8(dialog.GetDestinationNameText()));
        }
    }
}

// The download limit of 3 makes the limits box open, and the destination row then follows the
// chosen action alone. Entry 2 shows the row, with "None" since no folder was picked yet, and
// entry 1 hides it again.
TEST_F(PropertiesServiceTest, ChoosingMoveToFolderShowsTheDestinationRow) {
    Items items;
    auto file = RemoteFile("a", "abc12345");
    file->SetDownloadLimit(3);
    items.push_back(std::move(file));
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    EXPECT_FALSE(FindLabel(&dialog, " Destination: ")->IsShown());
    Choose(&dialog, kPropertiesLimitActionId, 2);
    EXPECT_TRUE(FindLabel(&dialog, " Destination: ")->IsShown());
    EXPECT_EQ("None", pvtest::Utf8(dialog.GetDestinationNameText()));
    Choose(&dialog, kPropertiesLimitActionId, 1);
    EXPECT_FALSE(FindLabel(&dialog, " Destination: ")->IsShown());
}

TEST_F(PropertiesServiceTest, TheSummaryAsksOwnFoldersByInfoAndSharedOnesByTheShare) {
    const std::string own = AddFolder("mine", false);
    AddFile("inside.txt", own);
    const std::string theirs = Service().WithModel([](pvlocal::ServiceModel& model) {
        pvlocal::StoredFolder& folder = model.Content().AddFolder("someone@else.example", "theirs", "0");
        folder.shared = true;
        return folder.id;
    });
    Items items;
    items.push_back(Listed(own));
    auto shared = std::make_unique<PVFileBrowserItemRemote>("theirs");
    // The colon in front marks a folder in another account's share. The dialog must take it off
    // and ask folders.getShared with the bare id, as folders.getInfo serves the user's own
    // folders.
    shared->SetFolderID(wxString::FromUTF8((":" + theirs).c_str()));
    shared->SetShared(true);
    items.push_back(std::move(shared));
    Service().ClearRequests();
    CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
    std::vector<std::string> asked;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        asked.push_back(request.Param("method") + " " + request.Param("folder_id"));
    }
    // One request per folder, in the order of the items.
    EXPECT_EQ((std::vector<std::string>{"folders.getInfo " + own, "folders.getShared " + theirs}), asked);
    // Two folders, one file of 5 bytes from "mine" and nothing from "theirs". The own folder is
    // private and the other one shared, so the shared state is 2, which the box shows as
    // undetermined.
    EXPECT_EQ(PVSelectionSummary(2, 1, 5, 2, 0), dialog.GetSummary());
    EXPECT_EQ(wxCHK_UNDETERMINED, WithId<wxCheckBox>(&dialog, kPropertiesSharedId)->Get3StateValue());
}

TEST_F(PropertiesServiceTest, OKWithNothingChangedSendsNothing) {
    const std::string folder = AddFolder("pics", true);
    const std::string file = AddFile("a.txt", "0");
    // Builds the item from the service's own record, as Listed() does for folders. The comparison
    // on OK thus runs against real values, where a field read differently from how it is shown
    // would count as a change.
    const auto listedFile = [this](const std::string& id) {
        libpvapi::FileInfo record;
        EXPECT_EQ(0, App().GetAPI()->GetClient().FilesGetInfo(session, id, &record).GetResult());
        auto item = std::make_unique<PVFileBrowserItemRemote>("");
        item->SetFromFileRecord(record);
        return item;
    };
    const struct {
        const char* what;
        bool withFile;
        bool withFolder;
    } cases[] = {{"one file", true, false}, {"one folder", false, true}, {"a file and a folder", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        if (c.withFile) {
            items.push_back(listedFile(file));
        }
        if (c.withFolder) {
            items.push_back(Listed(folder));
        }
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
        // The constructor may ask the service about folders for its summary; those requests are
        // not what OK sends.
        Service().ClearRequests();
        driver->messageBoxes.clear();
        driver->Then([](wxDialog* d) { DialogDriver::Press(d, wxID_OK); });
        EXPECT_EQ(wxID_OK, dialog.ShowModal());
        WaitForWorkers();
        EXPECT_TRUE(Methods().empty());
        EXPECT_TRUE(driver->messageBoxes.empty()) << "no question either";
    }
}

TEST_F(PropertiesServiceTest, SeveralFilesAskFirstAndKeepTheirLimits) {
    const std::string first = AddFile("a.txt", "0");
    const std::string second = AddFile("b.txt", "0");
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        // Only the first file gets limits, so the requests must differ: a limit of one file may
        // not reach the other.
        pvlocal::FileDetails& details = model.Content().Details(first, model.Now());
        details.download_limit = 5;
        details.limit_action = 2;
    });
    const auto listed = [this](const std::string& id) {
        libpvapi::FileInfo record;
        EXPECT_EQ(0, App().GetAPI()->GetClient().FilesGetInfo(session, id, &record).GetResult());
        auto item = std::make_unique<PVFileBrowserItemRemote>("");
        item->SetFromFileRecord(record);
        return item;
    };
    // Cancel comes first because it leaves the files untouched; after OK their descriptions would
    // already be the new text on the service.
    for (const int answer : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(answer == wxID_OK ? "OK" : "Cancel");
        Items items;
        items.push_back(listed(first));
        items.push_back(listed(second));
        CPVFileProperties dialog(items, true, false, true, false, wxGetApp().GetBrowserHost(), NoPause());
        Service().ClearRequests();
        // The answer to the question that appears after OK, set anew in each round together with
        // an empty record of boxes.
        driver->boxAnswers = {answer};
        driver->messageBoxes.clear();
        driver->Then([](wxDialog* d) {
            Named<wxTextCtrl>(d, "Description")->ChangeValue("new words");
            DialogDriver::Press(d, wxID_OK);
        });
        // The dialog ends with OK in both rounds. Answering the question with Cancel stops the
        // requests but doesn't bring the dialog back.
        EXPECT_EQ(wxID_OK, dialog.ShowModal());
        WaitForWorkers();
        ASSERT_EQ(1u, driver->messageBoxes.size());
        EXPECT_NE(std::string::npos, driver->messageBoxes.front().find("\n\n\t* Description\n\nClick"));
        if (answer == wxID_CANCEL) {
            EXPECT_TRUE(Methods().empty());
            continue;
        }
        std::vector<std::string> sent;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            sent.push_back(request.Param("method") + " " + request.Param("file_id") + " " +
                           request.Param("name") + " " + request.Param("description") + " " +
                           request.Param("download_limit") + " " + request.Param("limit_action"));
        }
        // The requests are sent by separate workers and may arrive in either order, so both lists
        // are sorted before they are compared.
        std::sort(sent.begin(), sent.end());
        // The first file keeps its 5 downloads and action 2. The second has no limits: its
        // download limit is 0 and its action reads as empty, which leaves the space at the end of
        // the line.
        std::vector<std::string> expected = {"files.setInfo " + first + " a.txt new words 5 2",
                                             "files.setInfo " + second + " b.txt new words 0 "};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sent);
    }
}

}  // namespace
