// The local browser on real temporary folders under a real toolkit: the start
// folder, listings, "My Computer" over a fixture mount table, renaming,
// deleting and new folders on the disk, drops, drag texts, tool states and
// the folder watcher.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/stopwatch.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "EnvironmentGuard.h"
#include "GuiTestApp.h"
#include "PVConfigStore.h"
#include "PVDynamicExtensionOSDataCache.h"
#include "PVExitCode.h"
#include "PVExternalLink.h"
#include "PVFileBrowserLocal.h"
#include "PVFileBrowserPanel.h"
#include "PVMainGUI.h"
#include "TempDir.h"
#include "TestBrowser.h"
#include "WxText.h"

namespace fs = std::filesystem;
using browsertest::RecordingHost;

namespace {

// The permissions the tests give a local browser, with in-place label editing added to the basic
// set. One test below takes ALLOW_DELETE out again.
constexpr uint32_t kLocalBits = 0x3D0F | ALLOW_EDITLABELS;

// Permission bits do not stop root from reading or deleting, so tests that lock a file or folder
// with chmod ask this first and either skip or expect more rows.
bool IsRoot() {
    return geteuid() == 0;
}

// No system answers: type texts and icons come from the built-in groups.
class NoSystemTypes : public PVSystemFileTypes {
public:
    Answer Ask(const wxString&) override { return Answer(); }
    wxBitmap LoadIcon(const wxString&, int) override { return wxBitmap(); }
};

// Creates the file or replaces its contents; the default is 5 bytes. The temporary stream is
// closed at the end of the statement, so the bytes are in the file when Touch returns.
void Touch(const std::string& path, const std::string& bytes = "12345") {
    std::ofstream(path) << bytes;
}

// Gives each test a temporary folder, a recording host and a frame to hold its browsers. Browsers
// are children of the frame, so tests do not delete them. Deleting the frame in TearDown destroys
// them while the cache, the host and the mount settings they were given still exist, because
// members go after TearDown.
class LocalBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is shared by the whole process; wiping it keeps the folder and view
        // stored by one test from deciding where the next one opens.
        wxConfigBase::Get()->DeleteAll();
        frame = new wxFrame(nullptr, wxID_ANY, "local browser", wxDefaultPosition, wxSize(700, 400));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    }
    // At once: the browser's destructor writes to the configuration and uses the host.
    void TearDown() override { delete frame; }

    // Opens a browser on a folder given as a plain path. The browser's own form of a path has one
    // more slash in front: "/tmp/x" is stored as "//tmp/x" and becomes "//tmp/x/". In that form
    // "/" alone is "My Computer" and "//" is the root of the disk.
    PVFileBrowserLocal* Make(const std::string& plainFolder, bool report = true) {
        wxConfigBase::Get()->Write("LastLocalFolder", "/" + pvtest::FromUtf8(plainFolder));
        return MakeAsStored(report);
    }
    // Opens a browser on whatever the configuration holds now. The folder is read during
    // construction, so the value must be written before this call. Populate comes last, once the
    // columns and the layout are in place.
    PVFileBrowserLocal* MakeAsStored(bool report = true) {
        auto* browser =
            new PVFileBrowserLocal(frame, wxEmptyString, kLocalBits, report, &cache, host, mounts);
        browser->CreateColumns(false);
        frame->GetSizer()->Add(browser, 1, wxEXPAND);
        frame->Show();
        frame->Layout();
        browser->Populate(true);
        return browser;
    }
    // Destroys a browser ahead of the frame. Destroy deletes a child window at once, so what its
    // destructor writes to the configuration can be read as soon as Drop returns.
    void Drop(PVFileBrowserLocal* browser) {
        frame->GetSizer()->Detach(browser);
        browser->Destroy();
    }

    // Collects the names as a set: the order of the rows and repeated names are not seen by
    // comparisons with it. Tests that care about the order ask Row instead.
    static std::set<std::string> Names(const PVFileBrowserLocal* browser) {
        std::set<std::string> names;
        for (long row = 0; row < browser->GetItemCount(); ++row) {
            if (const PVFileBrowserItem* item = browser->GetRowItem(row)) {
                names.insert(std::string(item->GetDisplayName().utf8_str()));
            }
        }
        return names;
    }
    // Gives a negative number when no row has the name, which is how tests check that something is
    // absent.
    static long Row(const PVFileBrowserLocal* browser, const std::string& name) {
        return browser->FindRowByName(pvtest::FromUtf8(name));
    }
    // Makes the selection exactly the named rows by clearing the others first; an empty list just
    // clears it. A name without a row fails the test and ends this helper early.
    static void Select(PVFileBrowserLocal* browser, const std::vector<std::string>& names) {
        for (long row = 0; row < browser->GetItemCount(); ++row) {
            browser->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        }
        for (const auto& name : names) {
            const long row = Row(browser, name);
            ASSERT_GE(row, 0) << name;
            browser->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    // Looks for the text anywhere within a line, so a check can leave out the parts of a log line
    // that it does not care about.
    bool HasActivity(const std::string& part) const {
        return std::any_of(host.activity.begin(), host.activity.end(),
                           [&part](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    // The temporary folder with a closing slash, the form in which the browser gives its plain
    // path.
    std::string Folder() const { return dir.Path() + "/"; }
    wxString Documents() const { return wxStandardPaths::Get().GetDocumentsDir(); }

    pvtest::TempDir dir;
    RecordingHost host;
    // The file type source answers nothing, so the texts and icons do not depend on what is
    // installed on the machine running the tests.
    CPVDynamicExtensionOSDataCache cache{std::make_unique<NoSystemTypes>()};
    // Left at its defaults here; LocalRootTest points it at a fixture before a browser is made.
    pvplatform::MountRoots mounts;
    wxFrame* frame = nullptr;
    wxCommandEvent none;
};

// ---------------------------------------------------------------------------
// Start folder, stored folder and view

TEST_F(LocalBrowserTest, StartFolderFromTheStoredValue) {
    fs::create_directories(dir / "x");
    // A missing folder and the bare "/" both lead to the documents folder, so a browser does not
    // start in "My Computer". In the last case the first slash is the browser's own and the runs
    // of slashes in the rest shrink to one: "///tmp/x//y//" would become "//tmp/x/y/".
    const struct {
        std::string stored;
        std::string folder;  // "" for the documents folder
        bool substituted;
    } cases[] = {
        {"", "", true},
        {"/", "", true},
        {"/" + dir.File("missing") + "/", "", true},
        {"/" + Folder(), "/" + Folder(), false},
        {"///" + dir.Path() + "//x//", "/" + Folder() + "x/", false},
    };
    for (const auto& c : cases) {
        host.activity.clear();
        wxConfigBase::Get()->Write("LastLocalFolder", pvtest::FromUtf8(c.stored));
        auto* browser = new PVFileBrowserLocal(frame, wxEmptyString, kLocalBits, true, &cache, host, mounts);
        // The documents folder may or may not come with a closing slash, so one is added just
        // where it is missing.
        const wxString expected = c.folder.empty()
                                      ? "/" + Documents() + (Documents().EndsWith("/") ? "" : "/")
                                      : pvtest::FromUtf8(c.folder);
        EXPECT_EQ(browser->GetCurrentFolder(), expected) << c.stored;
        // Guards the two indexes below. The first line logs the value as it was stored, before any
        // correction, and the second the folder chosen.
        ASSERT_GE(host.activity.size(), 2u);
        EXPECT_EQ(host.activity[0], "Read stored local folder: " + c.stored);
        EXPECT_EQ(host.activity[1].rfind("Local browser opening on: ", 0), 0u);
        EXPECT_EQ(HasActivity("does not exist - using default folder"), c.substituted) << c.stored;
        // Destroyed in each pass, because the destructor writes to the configuration; the next
        // pass then writes its own value over that.
        browser->Destroy();
    }
}

TEST_F(LocalBrowserTest, AFolderWithBackslashDollarReopensThroughTheFile) {
    // The name on the disk is a\$b. The toolkit's configuration classes can expand variables on
    // reading and take a backslash before a dollar as an escape, which would drop the backslash
    // and lead to a folder that does not exist.
    const std::string odd = dir.File("a\\$b");
    fs::create_directories(odd);
    // The program's own store, on a file of this test's.
    const wxString path = pvtest::FromUtf8(dir.File("store.ini"));
    // Set hands back the store in use until now. It is kept and put back at the end, since the
    // other tests share it; release passes the new one to the toolkit as a plain pointer.
    wxConfigBase* old = wxConfigBase::Set(CreateConfigObject(path).release());
    PVFileBrowserLocal* browser = Make(odd, false);
    EXPECT_EQ(browser->GetCurrentFolder(), pvtest::FromUtf8("/" + odd + "/"));
    Drop(browser);
    // The view is written while the browser is destroyed in Drop; the false given to Make is
    // stored as "icon".
    EXPECT_EQ(wxConfigBase::Get()->Read("LastLocalView"), "icon");
    // Needed before the next step: there the fresh store is created first and the old one deleted
    // afterwards, so anything the old store still held in memory would come too late for the fresh
    // one to read.
    wxConfigBase::Get()->Flush();

    // Read back through a fresh store on the same file.
    delete wxConfigBase::Set(CreateConfigObject(path).release());
    EXPECT_EQ(wxConfigBase::Get()->Read("LastLocalFolder"), pvtest::FromUtf8("/" + odd + "/"));
    // MakeAsStored and not Make, which would write the folder again and hide a value that was
    // damaged in the file.
    PVFileBrowserLocal* again = MakeAsStored();
    EXPECT_EQ(again->GetCurrentFolder(), pvtest::FromUtf8("/" + odd + "/"));
    EXPECT_FALSE(HasActivity("does not exist"));
    Drop(again);
    EXPECT_EQ(wxConfigBase::Get()->Read("LastLocalView"), "report");
    // Both browsers are gone by now, so nothing writes to the test's store while it is replaced
    // and deleted.
    delete wxConfigBase::Set(old);
}

// ---------------------------------------------------------------------------
// Listing

TEST_F(LocalBrowserTest, ListingShowsHiddenSkipsUnreadableAndSizesLinks) {
    Touch(dir.File(".hidden"));
    Touch(dir.File("plain.txt"), "1234567");
    Touch(dir.File("locked"));
    // With no permission bits left, the file cannot be opened by an ordinary user, and the listing
    // leaves it out.
    chmod(dir.File("locked").c_str(), 0);
    // The link's target does not exist. It still gets a row, with a size of -1 and an empty date,
    // as its target cannot be asked for either.
    fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    fs::create_directories(dir / "sub");
    PVFileBrowserLocal* browser = Make(dir.Path());
    std::set<std::string> expected{"..", ".hidden", "plain.txt", "dangling", "sub"};
    if (IsRoot()) {
        expected.insert("locked");  // root reads everything
    }
    EXPECT_EQ(Names(browser), expected);
    const PVFileBrowserItem* plain = browser->GetRowItem(Row(browser, "plain.txt"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSize(), 7);
    EXPECT_NE(plain->GetTime(), 0);
    const PVFileBrowserItem* dangling = browser->GetRowItem(Row(browser, "dangling"));
    ASSERT_NE(dangling, nullptr);
    EXPECT_EQ(dangling->GetSize(), -1);
    EXPECT_TRUE(browser->GetRowItem(Row(browser, "sub"))->IsFolder());

    // The date column: added once, empty for a time of 0.
    ASSERT_EQ(browser->GetColumnCount(), 4);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    browser->GetColumn(3, column);
    EXPECT_EQ(column.GetText(), "Date modified");
    EXPECT_FALSE(browser->GetModel().GetCellText(Row(browser, "plain.txt"), 3).empty());
    EXPECT_TRUE(browser->GetModel().GetCellText(Row(browser, "dangling"), 3).empty());
    browser->Populate(false);
    EXPECT_EQ(browser->GetColumnCount(), 4);
}

TEST_F(LocalBrowserTest, AnUnreadableFolderListsTheParentRowAndALogLine) {
    if (IsRoot()) {
        GTEST_SKIP() << "root reads every folder";
    }
    fs::create_directories(dir / "closed");
    Touch(dir.File("closed/inside"));
    chmod(dir.File("closed").c_str(), 0);
    // Must exist before the listing: a message box would be recorded here instead of waiting for a
    // click, and the test then shows that there was none.
    DialogDriver boxes;
    PVFileBrowserLocal* browser = Make(dir.File("closed"));
    EXPECT_EQ(Names(browser), (std::set<std::string>{".."}));
    EXPECT_TRUE(HasActivity("Unable to list the folder " + dir.File("closed")));
    EXPECT_TRUE(boxes.messageBoxes.empty());
    // Restored so that the temporary folder can be emptied and removed. The checks before it are
    // EXPECTs, which do not return early, so this line is reached even when one of them fails.
    chmod(dir.File("closed").c_str(), 0700);
}

TEST_F(LocalBrowserTest, PathsOfTheFolderAndItsRows) {
    fs::create_directories(dir / "sub");
    Touch(dir.File("a.txt"));
    PVFileBrowserLocal* browser = Make(dir.Path());
    EXPECT_EQ(browser->GetCurrentLocalPath(), pvtest::FromUtf8(Folder()));
    EXPECT_EQ(browser->GetItemLocalPath(Row(browser, "a.txt")), pvtest::FromUtf8(dir.File("a.txt")));
    // A negative row, such as a failed search gives, yields an empty path and not the folder's
    // own.
    EXPECT_EQ(browser->GetItemLocalPath(-1), "");
    const PVFileBrowserItem* file = browser->GetRowItem(Row(browser, "a.txt"));
    const PVFileBrowserItem* folder = browser->GetRowItem(Row(browser, "sub"));
    // The scheme tells a file from a folder, so the receiver of a transfer text can tell them
    // apart without looking at the disk.
    EXPECT_EQ(browser->GetItemURL(*file), pvtest::FromUtf8("file://" + dir.File("a.txt")));
    EXPECT_EQ(browser->GetItemURL(*folder), pvtest::FromUtf8("folder://" + dir.File("sub")));
    // The single slash has a name of its own; other paths are shown without the extra slash in
    // front.
    EXPECT_EQ(browser->GetPathDisplayName("/"), "My Computer");
    EXPECT_EQ(browser->GetPathDisplayName(pvtest::FromUtf8("/" + Folder())), pvtest::FromUtf8(Folder()));
    EXPECT_EQ(browser->GetTransferMenuLabel(true), "&Upload folder\tF8");
    EXPECT_EQ(browser->GetTransferMenuLabel(false), "&Upload file\tF8");
    EXPECT_EQ(browser->GetStorageName(), "computer");
    EXPECT_EQ(browser->GetBrowserType(), "Local");

    // Into "sub" and back up, each with a history entry.
    browser->OnItemAction(Row(browser, "sub"));
    EXPECT_EQ(browser->GetCurrentLocalPath(), pvtest::FromUtf8(Folder() + "sub/"));
    EXPECT_EQ(Names(browser), (std::set<std::string>{".."}));
    browser->OnItemAction(Row(browser, ".."));
    EXPECT_EQ(browser->GetCurrentLocalPath(), pvtest::FromUtf8(Folder()));
    EXPECT_EQ(browser->GetHistoryEntries(true).size(), 2u);
}

TEST_F(LocalBrowserTest, SortCodesOfTheDateColumn) {
    PVFileBrowserLocal* browser = Make(dir.Path());
    // Column 3 swaps its two codes, 13 to 12 and 12 to 13, and starts with 13 when the present
    // code belongs to another column, as 1 does. The other columns tried answer 1 whatever the
    // code, including column 4, one past the last.
    const struct {
        int column, code, expected;
    } cases[] = {{3, 13, 12}, {3, 12, 13}, {3, 1, 13}, {0, 13, 1}, {4, 5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(browser->GetColumnSortOrder(c.column, c.code), c.expected) << c.column << "/" << c.code;
    }
}

TEST_F(LocalBrowserTest, HomeDesktopAndDocumentsFolders) {
    // A home folder of the test's own, whose user-dirs file gives the desktop and documents
    // folders French names. Reaching them shows that the file is read and no fixed English names
    // are assumed.
    const std::string home = dir.File("home");
    fs::create_directories(home + "/Bureau");
    fs::create_directories(home + "/Papiers");
    dir.Write("home/.config/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
    pvtest::EnvironmentGuard environment;
    environment.Set("HOME", home);
    // Without this variable the file is looked for under $HOME/.config, where the fixture has put
    // it.
    environment.Unset("XDG_CONFIG_HOME");
    PVFileBrowserLocal* browser = Make(dir.Path());
    // Opening the browser may already have left entries, so the three moves are counted from here.
    const size_t history = browser->GetHistoryEntries(true).size();
    browser->GoHome();
    EXPECT_EQ(browser->GetCurrentFolder(), pvtest::FromUtf8("/" + home + "/"));
    browser->GoDesktop();
    EXPECT_EQ(browser->GetCurrentFolder(), pvtest::FromUtf8("/" + home + "/Bureau/"));
    browser->GoDocuments();
    EXPECT_EQ(browser->GetCurrentFolder(), pvtest::FromUtf8("/" + home + "/Papiers/"));
    EXPECT_EQ(browser->GetHistoryEntries(true).size(), history + 3);

    // A desktop folder that is not there changes nothing.
    fs::remove(home + "/Bureau");
    // With Bureau gone, the lookup may name another folder that does exist, and going there would
    // be right. The check is made just when the answer is a missing folder.
    if (!wxDirExists(PVStandardPaths().GetDesktopDir())) {
        browser->GoDesktop();
        EXPECT_EQ(browser->GetCurrentFolder(), pvtest::FromUtf8("/" + home + "/Papiers/"));
    }
}

TEST_F(LocalBrowserTest, GoingToAChosenFolder) {
    fs::create_directories(dir / "sub");
    PVFileBrowserLocal* browser = Make(dir.Path());
    // Empty, relative and missing paths are refused. An accepted path has its doubled slashes
    // reduced and gains the browser's slash in front, so the disk's root "/" becomes "//", which
    // is not the same place as "/".
    const struct {
        std::string plain;
        bool goes;
        std::string folder;
    } cases[] = {
        {"", false, ""},
        {"relative/path", false, ""},
        {dir.File("missing"), false, ""},
        {dir.Path() + "//sub//", true, "/" + Folder() + "sub/"},
        {"/", true, "//"},
    };
    for (const auto& c : cases) {
        // A refused path must leave the browser where it was, which at that point is the folder
        // reached by the case before.
        const wxString before = browser->GetCurrentFolder();
        EXPECT_EQ(browser->GoToFolder(pvtest::FromUtf8(c.plain)), c.goes) << c.plain;
        EXPECT_EQ(browser->GetCurrentFolder(), c.goes ? pvtest::FromUtf8(c.folder) : before) << c.plain;
    }

    // The folder dialog: its texts, and Cancel goes nowhere.
    wxString message;
    wxString name;
    DialogDriver boxes;
    // The texts are copied inside the handler, since the dialog no longer exists once
    // BrowseForFolder returns. EndModal is needed here, or the call would not return.
    boxes.ForEveryDialog([&](wxDialog* dialog) {
        message = static_cast<wxDirDialog*>(dialog)->GetMessage();
        name = dialog->GetName();
        dialog->EndModal(wxID_CANCEL);
    });
    const wxString before = browser->GetCurrentFolder();
    browser->BrowseForFolder();
    EXPECT_EQ(message, "Choose a folder");
    EXPECT_EQ(name, "wxDirCtrl");
    EXPECT_EQ(browser->GetCurrentFolder(), before);
}

TEST_F(LocalBrowserTest, TheMainWindowsLocalPaneIsTheLocalBrowser) {
    Touch(dir.File("shown"));
    wxConfigBase::Get()->Write("LastLocalFolder", pvtest::FromUtf8("/" + Folder()));
    PVMainGUIParts parts = wxGetApp().MakeMainGUIParts();
    PVBrowserPane* local =
        parts.createBrowser(frame, true, wxEmptyString, kLocalBrowserActions, parts.browserHost);
    // Gives null for a pane that is not a local browser, as the remote pane at the end shows.
    PVFileBrowserLocal* browser = LocalBrowserOf(local);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->GetCurrentLocalPath(), pvtest::FromUtf8(Folder()));
    // Populate is not called in this test, so the row proves that the factory lists the folder
    // itself.
    EXPECT_GE(Row(browser, "shown"), 0) << "listed at once";
    PVBrowserPane* remote =
        parts.createBrowser(frame, false, wxEmptyString, kRemoteBrowserActions, parts.browserHost);
    EXPECT_EQ(LocalBrowserOf(remote), nullptr);
}

// ---------------------------------------------------------------------------
// "My Computer"

class LocalRootTest : public LocalBrowserTest {
protected:
    // Builds a small copy of what the kernel tells about disks. Of the four mounts, the first two
    // name block devices and become rows; proc and devpts have none and are left out. The parent's
    // SetUp runs first because the frame and the cleared configuration are needed here too.
    void SetUp() override {
        LocalBrowserTest::SetUp();
        fs::create_directories(dir / "usb");
        fs::create_directories(dir / "proc");
        fs::create_directories(dir / "fixture/block/sda/sda1");
        fs::create_directories(dir / "fixture/block/sdb/sdb1");
        fs::create_directories(dir / "fixture/by-label");
        // These flags tell the fixed disk from the removable stick; the drive kind and the icon
        // checked below follow from them.
        dir.Write("fixture/block/sda/removable", "0\n");
        dir.Write("fixture/block/sdb/removable", "1\n");
        // The link points to nothing here, as the fixture has no device files. The name at the end
        // of its target, sdb1, is enough to connect the label STICK with the second mount.
        fs::create_symlink("../../sdb1", dir / "fixture/by-label/STICK");
        dir.Write("fixture/mountinfo",
                  "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                  "22 21 8:17 / " +
                      dir.File("usb") +
                      " rw - vfat /dev/sdb1 rw\n"
                      "23 21 0:5 / " +
                      dir.File("proc") +
                      " rw - proc proc rw\n"
                      "24 21 0:6 / " +
                      dir.File("usb") + "/x rw - devpts devpts rw\n");
        mounts.mountInfo = dir.File("fixture/mountinfo");
        mounts.sysBlock = dir.File("fixture/block");
        mounts.byLabel = dir.File("fixture/by-label");
    }
    // Goes to "My Computer" in two steps, because a stored "/" is replaced by the documents folder
    // when a browser opens. The folder has to be set on a browser that already exists.
    PVFileBrowserLocal* MakeAtRoot() {
        PVFileBrowserLocal* browser = Make(dir.Path());
        browser->SetCurrentFolder("/");
        browser->Populate(true);
        return browser;
    }
};

TEST_F(LocalRootTest, OneRowPerRealFileSystemWithItsLabelAndKind) {
    PVFileBrowserLocal* browser = MakeAtRoot();
    EXPECT_EQ(browser->GetCurrentLocalPath(), "");
    // The stick is shown by its label. The disk has no entry among the labels and gets a general
    // name; the mount point follows in brackets for both.
    EXPECT_EQ(Names(browser), (std::set<std::string>{"Local Disk (/)", "STICK (" + dir.File("usb") + ")"}));
    const PVFileBrowserItem* stick = browser->GetRowItem(Row(browser, "STICK (" + dir.File("usb") + ")"));
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->GetDriveKind(), 4);
    EXPECT_EQ(stick->GetIconIndex(), ftDriveFixed + 3);
    EXPECT_EQ(browser->GetRowItem(Row(browser, "Local Disk (/)"))->GetIconIndex(), ftDriveFixed);
    // Nothing is watched here, as the list of mounts is not a folder on the disk.
    EXPECT_EQ(browser->GetWatchedFolder(), "");
}

TEST_F(LocalRootTest, EnterAndGoUpFromMountRows) {
    PVFileBrowserLocal* browser = MakeAtRoot();
    browser->OnItemAction(Row(browser, "STICK (" + dir.File("usb") + ")"));
    EXPECT_EQ(browser->GetCurrentFolder(), pvtest::FromUtf8("/" + dir.File("usb") + "/"));
    browser->GoParent();
    // Up from a mount point leads to the folder that contains it, by its path, and not back to the
    // list of mounts the user came from. The disk's root below has no containing folder, so from
    // there the way up does lead to "My Computer".
    EXPECT_EQ(browser->GetCurrentFolder(), pvtest::FromUtf8("/" + Folder()));

    browser->SetCurrentFolder("/");
    browser->Populate(true);
    browser->OnItemAction(Row(browser, "Local Disk (/)"));
    EXPECT_EQ(browser->GetCurrentFolder(), "//");
    EXPECT_EQ(browser->GetCurrentLocalPath(), "/");
    // The disk's root still has a parent row, which leads to "My Computer"; that list itself has
    // none, as the last line of the test checks.
    EXPECT_GE(Row(browser, ".."), 0);
    browser->GoParent();
    EXPECT_EQ(browser->GetCurrentFolder(), "/");
    EXPECT_LT(Row(browser, ".."), 0);
}

// "/" holds proc and sys; its rows only lead somewhere.
TEST_F(LocalRootTest, MountRowsNeverTravel) {
    PVFileBrowserLocal* browser = MakeAtRoot();
    // With every mount selected, the transfer text, the links of the rows and the cut buffer must
    // still come out empty, so a whole disk can be neither queued nor moved.
    browser->SelectAll();
    EXPECT_EQ(browser->GetSelectedDnDText(false), "");
    for (long row = 0; row < browser->GetItemCount(); ++row) {
        EXPECT_EQ(browser->GetItemURL(*browser->GetRowItem(row)), "");
    }
    wxCommandEvent cut;
    browser->OnCut(cut);
    EXPECT_EQ(browser->GetCutBuffer(), "");
}

// "My Computer" is no folder: nothing is made or renamed there, and above
// all not in the working folder, whatever the mount rows are called. A new
// folder is asked for as anywhere else, and its failure is told.
TEST_F(LocalRootTest, NoFolderIsMadeOrRenamedAtTheRoot) {
    PVFileBrowserLocal* browser = MakeAtRoot();
    PVFileBrowserItem* mount = browser->GetRowItem(Row(browser, "STICK (" + dir.File("usb") + ")"));
    ASSERT_NE(mount, nullptr);
    // A bait: a folder named like the mount row, placed in what becomes the working folder. If a
    // rename or a new folder treated the row's name as a relative path, it would hit this one.
    dir.Write("work/" + std::string(mount->GetName().utf8_str()) + "/inside", "kept");
    const pvtest::WorkingFolder working(dir / "work");
    std::map<std::string, std::string> before;
    // The tree is read before and after, so a folder that appears or moves anywhere in it is
    // noticed, whatever it is called.
    pvtest::ReadTree(dir.Path(), "/work", before);

    EXPECT_FALSE(browser->Vetoed(ALLOW_NEWFOLDER));
    EXPECT_TRUE(browser->Vetoed(ALLOW_RENAME));
    DialogDriver boxes;
    int asked = 0;
    // The handler counts the dialogs and answers each with a valid name. The count is what later
    // shows whether a command was stopped before or after it asked.
    boxes.ForEveryDialog([&asked](wxDialog* dialog) {
        ++asked;
        static_cast<wxTextEntryDialog*>(dialog)->SetValue("made");
        dialog->EndModal(wxID_OK);
    });
    browser->OnNewFolder(none);
    EXPECT_EQ(asked, 1);
    // Comparing the whole vector also proves that there was a single box.
    EXPECT_EQ(
        boxes.messageBoxes,
        std::vector<std::string>{"Unable to create folder made. Check the log view for more information"});
    EXPECT_EQ(boxes.boxCaptions, std::vector<std::string>{"Error creating folder"});
    Select(browser, {"STICK (" + dir.File("usb") + ")"});
    browser->OnRename(none);
    // Still 1: the rename was refused before its dialog opened, while the new folder above was
    // asked for and failed afterwards.
    EXPECT_EQ(asked, 1);
    // Called directly, past the veto and the dialogs: both operations must refuse at the root by
    // themselves.
    EXPECT_FALSE(browser->DoNewFolder("made"));
    EXPECT_FALSE(browser->DoRename(mount, "renamed"));
    EXPECT_EQ(Names(browser), (std::set<std::string>{"Local Disk (/)", "STICK (" + dir.File("usb") + ")"}));

    std::map<std::string, std::string> after;
    pvtest::ReadTree(dir.Path(), "/work", after);
    EXPECT_EQ(after, before);
}

// ---------------------------------------------------------------------------
// Renaming, deleting, new folders

TEST_F(LocalBrowserTest, RenameInPlaceNeverReplaces) {
    Touch(dir.File("a.txt"), "A");
    Touch(dir.File("b.txt"), "B");
    PVFileBrowserLocal* browser = Make(dir.Path());
    PVFileBrowserItem* a = browser->GetRowItem(Row(browser, "a.txt"));
    ASSERT_TRUE(browser->DoRename(a, "c.txt"));
    EXPECT_EQ(pvtest::ReadFileBytes(dir.File("c.txt")), "A");
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_GE(Row(browser, "c.txt"), 0);
    EXPECT_LT(Row(browser, "a.txt"), 0);

    // The item is looked up anew after a rename, so the test holds no pointer from before the list
    // changed.
    PVFileBrowserItem* c = browser->GetRowItem(Row(browser, "c.txt"));
    // The target exists: the call fails and both files keep their contents, "A" and "B". A plain
    // rename on POSIX would have replaced b.txt silently.
    EXPECT_FALSE(browser->DoRename(c, "b.txt"));
    EXPECT_EQ(pvtest::ReadFileBytes(dir.File("c.txt")), "A");
    EXPECT_EQ(pvtest::ReadFileBytes(dir.File("b.txt")), "B");

    c = browser->GetRowItem(Row(browser, "c.txt"));
    // A change of case alone is a new name, and must not be taken for a file that is already
    // there.
    EXPECT_TRUE(browser->DoRename(c, "C.txt"));
    EXPECT_EQ(pvtest::ReadFileBytes(dir.File("C.txt")), "A");

    // Through the dialog: a separator is refused with the box, nothing moves.
    DialogDriver boxes;
    boxes.ForEveryDialog([](wxDialog* dialog) {
        static_cast<wxTextEntryDialog*>(dialog)->SetValue("x/y");
        dialog->EndModal(wxID_OK);
    });
    Select(browser, {"C.txt"});
    browser->OnRename(none);
    EXPECT_EQ(boxes.messageBoxes,
              (std::vector<std::string>{"The new name can not contain path separators and slashes."}));
    EXPECT_TRUE(fs::exists(dir / "C.txt"));
}

TEST_F(LocalBrowserTest, DeleteRemovesFilesAndRefusesFolders) {
    Touch(dir.File("one"));
    Touch(dir.File("two"));
    fs::create_directories(dir / "keep");
    Touch(dir.File("keep/inside"));
    PVFileBrowserLocal* browser = Make(dir.Path());
    Select(browser, {"one", "two", "keep"});
    // A folder in the selection vetoes the command...
    EXPECT_TRUE(browser->Vetoed(ALLOW_DELETE));
    // ...which the kind still answers for itself when asked directly.
    std::vector<PVFileBrowserItem*> items{browser->GetRowItem(Row(browser, "one")),
                                          browser->GetRowItem(Row(browser, "two")),
                                          browser->GetRowItem(Row(browser, "keep")), nullptr};
    // Succeeds although the folder was refused: a refusal is logged and does not count as a failed
    // deletion.
    EXPECT_TRUE(browser->DoDelete(items));
    EXPECT_FALSE(fs::exists(dir / "one"));
    EXPECT_FALSE(fs::exists(dir / "two"));
    EXPECT_TRUE(fs::exists(dir / "keep/inside"));
    EXPECT_TRUE(HasActivity("cannot delete folders on local view"));
    EXPECT_TRUE(host.HasDebug("NULL item"));
    // A deleted item has its name emptied and a refused one keeps it. This is how the caller can
    // tell afterwards which rows to take away.
    EXPECT_TRUE(items[0]->GetName().empty());
    EXPECT_EQ(items[2]->GetName(), "keep");
}

// Through the program's own host a browser's failed assertion is reported
// like any other: the session's exit code becomes -2.
TEST_F(LocalBrowserTest, AFailedAssertionMarksTheSessionsExitCode) {
    Touch(dir.File("f"));
    auto& app = static_cast<CPVTrovel&>(*wxTheApp);
    // The exit code belongs to the application object shared by the tests, so it is cleared here
    // and again at the end.
    app.GetExitCodeState().Reset();
    wxConfigBase::Get()->Write("LastLocalFolder", "/" + pvtest::FromUtf8(dir.Path()));
    // Built by hand because it needs two things Make does not offer: permissions without
    // ALLOW_DELETE, and the program's host in place of the recording one.
    auto* browser = new PVFileBrowserLocal(frame, wxEmptyString, kLocalBits & ~ALLOW_DELETE, true, &cache,
                                           app.GetBrowserHost(), mounts);
    frame->GetSizer()->Add(browser, 1, wxEXPAND);
    browser->Populate(true);
    Select(browser, {"f"});
    // Deleting without the permission is a caller's mistake, so it ends in an assertion; the file
    // must be untouched.
    browser->DeleteSelectedItems();
    EXPECT_EQ(app.GetExitCode(), PVExitCode::kAssert);
    EXPECT_TRUE(fs::exists(dir / "f"));
    app.GetExitCodeState().Reset();
}

TEST_F(LocalBrowserTest, DeleteThroughTheCommandRemovesTheRows) {
    Touch(dir.File("one"));
    Touch(dir.File("two"));
    PVFileBrowserLocal* browser = Make(dir.Path());
    Select(browser, {"one", "two"});
    EXPECT_FALSE(browser->Vetoed(ALLOW_DELETE));
    // Has to exist before the command, which asks for confirmation in a message box.
    DialogDriver boxes;
    browser->DeleteSelectedItems();
    // One box is the question alone. A failed deletion adds a second one, as the test with the
    // read-only folder shows.
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_NE(boxes.messageBoxes[0].find("from your computer"), std::string::npos);
    EXPECT_EQ(Names(browser), (std::set<std::string>{".."}));
    EXPECT_FALSE(fs::exists(dir / "one"));
}

TEST_F(LocalBrowserTest, DeleteInAReadOnlyFolderFails) {
    if (IsRoot()) {
        GTEST_SKIP() << "root may delete anywhere";
    }
    fs::create_directories(dir / "ro");
    Touch(dir.File("ro/f"));
    // Read and enter, but not write: the folder can still be listed, while removing an entry
    // fails, since that needs write permission on the folder and not on the file.
    chmod(dir.File("ro").c_str(), 0555);
    PVFileBrowserLocal* browser = Make(dir.File("ro"));
    Select(browser, {"f"});
    DialogDriver boxes;
    browser->DeleteSelectedItems();
    // Given back before the checks, so that the temporary folder can be removed even if one of the
    // assertions below ends the test.
    chmod(dir.File("ro").c_str(), 0700);
    EXPECT_TRUE(fs::exists(dir / "ro/f"));
    EXPECT_GE(Row(browser, "f"), 0);
    // The first box is the question and the second reports the failure. The row stays because its
    // file does.
    ASSERT_EQ(boxes.messageBoxes.size(), 2u);
    EXPECT_EQ(boxes.messageBoxes[1],
              "Unable to delete all requested items. Check the log view for more information.");
}

// A new folder and a rename move the selected file's row down; Delete then
// removes that file and no other.
TEST_F(LocalBrowserTest, DeleteAfterANewFolderAndARenameRemovesTheSelectedFile) {
    Touch(dir.File("b.dat"));
    Touch(dir.File("c.dat"));
    Touch(dir.File("d.dat"));
    PVFileBrowserLocal* browser = Make(dir.Path());
    // The file is selected at row 2, after ".." and b.dat. The new folder sorts before the files
    // and moves it to 3, and a.dat moves it to 4. Row 2 then holds a.dat, which is what a deletion
    // by the old number would remove.
    Select(browser, {"c.dat"});
    ASSERT_TRUE(browser->DoNewFolder("A"));
    ASSERT_TRUE(browser->DoRename(browser->GetRowItem(Row(browser, "d.dat")), "a.dat"));
    ASSERT_EQ(Row(browser, "c.dat"), 4) << "below \"..\", the new folder, a.dat and b.dat";
    EXPECT_EQ(browser->GetSelectedRows(), std::vector<long>{4});
    DialogDriver boxes;
    browser->DeleteSelectedItems();
    EXPECT_FALSE(fs::exists(dir / "c.dat"));
    EXPECT_TRUE(fs::exists(dir / "a.dat"));
    EXPECT_TRUE(fs::exists(dir / "b.dat"));
    EXPECT_EQ(Names(browser), (std::set<std::string>{"..", "A", "a.dat", "b.dat"}));
}

TEST_F(LocalBrowserTest, NewFolderIsCreatedAndShown) {
    PVFileBrowserLocal* browser = Make(dir.Path());
    DialogDriver boxes;
    boxes.ForEveryDialog([](wxDialog* dialog) {
        static_cast<wxTextEntryDialog*>(dialog)->SetValue("fresh");
        dialog->EndModal(wxID_OK);
    });
    browser->OnNewFolder(none);
    EXPECT_TRUE(fs::is_directory(dir / "fresh"));
    const long row = Row(browser, "fresh");
    ASSERT_GE(row, 0);
    EXPECT_TRUE(browser->GetRowItem(row)->IsFolder());
    // The folder exists by now, so the second attempt fails. Called directly it reports this by
    // its result alone; no message box appears.
    EXPECT_FALSE(browser->DoNewFolder("fresh"));
    EXPECT_TRUE(boxes.messageBoxes.empty());
}

// ---------------------------------------------------------------------------
// Tools, drops and transfer texts

TEST_F(LocalBrowserTest, ToolStatesFollowTheSelection) {
    Touch(dir.File("f"));
    fs::create_directories(dir / "d");
    PVFileBrowserLocal* browser = Make(dir.Path());
    // The delete tool is on as soon as a file is among the selected rows, and off for a folder
    // alone or for no selection. The other two tools keep their state in the four cases.
    const struct {
        std::vector<std::string> selected;
        bool deleteTool;
    } cases[] = {{{"f"}, true}, {{"d"}, false}, {{}, false}, {{"f", "d"}, true}};
    for (const auto& c : cases) {
        Select(browser, c.selected);
        // The host adds each call to its record, so the calls made before this case have to be
        // removed.
        host.tools.clear();
        browser->UpdateToolbar();
        EXPECT_EQ(host.tools,
                  (std::vector<std::pair<int, bool>>{{5051, true}, {5038, c.deleteTool}, {5041, false}}))
            << c.selected.size();
    }
}

TEST_F(LocalBrowserTest, VetoesByPermissionSelectionAndAccount) {
    Touch(dir.File("f"));
    fs::create_directories(dir / "d");
    PVFileBrowserLocal* browser = Make(dir.Path());
    Select(browser, {"f"});
    // Zero is what remains when a permission bit is masked with a set that lacks it, so it has to
    // count as refused.
    EXPECT_TRUE(browser->Vetoed(0));
    EXPECT_FALSE(browser->Vetoed(ALLOW_CUT));
    EXPECT_FALSE(browser->Vetoed(ALLOW_RENAME));
    Select(browser, {"d"});
    EXPECT_TRUE(browser->Vetoed(ALLOW_CUT));
    // A drop goes into the folder on show and not onto the selection, so a selected folder does
    // not forbid it.
    EXPECT_FALSE(browser->Vetoed(ALLOW_DROP));
}

// A drop works on the whole text: the browser's own links are a move that
// changes nothing; any other text goes whole to the transfer list, whose
// intake judges each line.
TEST_F(LocalBrowserTest, DropsMoveOwnLinksAndQueueAnyOtherTextWhole) {
    fs::create_directories(dir / "d");
    PVFileBrowserLocal* browser = Make(dir.Path());
    const wxString site = PublicSiteAddress();
    const wxString file = site + "/file/aaa111|";
    const wxString folder = site + "/folder/fol123|";
    // Both links are local, one of them from outside the folder on show. Text made of such links
    // alone is not queued.
    const wxString own = "file://" + pvtest::FromUtf8(dir.File("d")) + "\n\nfolder:///etc\n\n";
    // One local link among others does not make the text the browser's own: it is queued
    // unchanged, with the local link and the line that is no link still in it.
    const wxString mixed = "folder://" + pvtest::FromUtf8(dir.File("d")) + "\n\n" + file + "\n\nnot a link\n";
    const wxString links = file + "\n\n" + folder + "\r\n\r\n";
    const struct {
        wxString text;
        bool queued;
        wxDragResult drop;
    } cases[] = {
        {own, false, wxDragCopy},
        {links, true, wxDragNone},
        {mixed, true, wxDragNone},
        {"just words\n", true, wxDragNone},
    };
    for (const auto& c : cases) {
        host.queued.clear();
        // Own links give back the drag result that was offered. Queued text gives wxDragNone, so
        // the source of the drag does not take the drop for a finished copy or move.
        EXPECT_EQ(browser->OnDropText(c.text, 5, 5, wxDragCopy), c.drop) << c.text;
        if (!c.queued) {
            EXPECT_TRUE(host.queued.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(host.queued.size(), 1u) << c.text;
        EXPECT_EQ(host.queued[0].text, c.text);
        // A drop is meant for the folder on show, so the queued text is marked to use it. The
        // upload dialog further down leaves this mark unset.
        EXPECT_TRUE(host.queued[0].usecurrentfolder);
        EXPECT_FALSE(host.queued[0].shared);
        // While the drag is still moving the same text is accepted, so the cursor shows that a
        // drop is possible although the drop itself will answer wxDragNone.
        EXPECT_EQ(browser->OnDragOver(c.text, 5, 5, wxDragCopy), wxDragCopy) << c.text;
    }
    EXPECT_TRUE(fs::is_directory(dir / "d"));
}

// A name with a line break cannot be one line of a transfer text.
TEST_F(LocalBrowserTest, NamesWithLineBreaksAreLeftOutOfTransferTexts) {
    // Both characters are legal in file names here, but a reader that splits the text into lines
    // would take such a name for two entries.
    Touch(dir.File("line\nbreak"));
    Touch(dir.File("carriage\rreturn"));
    Touch(dir.File("fine.txt"));
    PVFileBrowserLocal* browser = Make(dir.Path());
    Select(browser, {"line\nbreak", "carriage\rreturn", "fine.txt"});
    const wxString expected = pvtest::FromUtf8("file://" + dir.File("fine.txt") + "\n\n");
    EXPECT_EQ(browser->GetSelectedDnDText(false), expected);
    // The log shows the break as a backslash and a letter, so the message about such a name stays
    // on one line itself.
    EXPECT_TRUE(HasActivity(dir.File("line\\nbreak")));
    EXPECT_TRUE(HasActivity(dir.File("carriage\\rreturn")));
    // Queuing the selection goes by the same rule as the drag text and sends just the one name
    // that fits on a line.
    browser->Enqueue();
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0].text, expected);
}

// ---------------------------------------------------------------------------
// The upload file dialog through F8

// The toolkit's file dialog is GTK's own chooser; pick files in it through
// GTK's functions, found at run time (the test has no GTK headers).
struct GtkChooser {
    using SetFolder = int (*)(void*, const char*);
    using SelectAll = void (*)(void*);
    using Filenames = void* (*)(void*);
    // dlsym searches the libraries already loaded into the process, and gives null for a function
    // that is not among them. Usable checks the three pointers before one of them is called.
    SetFolder setFolder =
        reinterpret_cast<SetFolder>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_set_current_folder"));
    SelectAll selectAll = reinterpret_cast<SelectAll>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_select_all"));
    Filenames filenames = reinterpret_cast<Filenames>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filenames"));
    bool Usable() const { return setFolder != nullptr && selectAll != nullptr && filenames != nullptr; }
    // The names selected now (GLib's list cells: data, next).
    std::set<std::string> Selected(void* widget) const {
        // Mirrors the first two fields of GLib's singly linked list cell, in the same order. The
        // layout must stay as it is, since the chooser's own memory is read through it.
        struct Cell {
            char* data;
            Cell* next;
        };
        std::set<std::string> names;
        for (const Cell* cell = static_cast<Cell*>(filenames(widget)); cell != nullptr; cell = cell->next) {
            names.insert(cell->data);
        }
        return names;
    }
};

TEST_F(LocalBrowserTest, F8WithNothingSelectedQueuesTheFilesPickedInTheDialog) {
    const GtkChooser gtk;
    if (!gtk.Usable()) {
        GTEST_SKIP() << "the file chooser's functions are not there";
    }
    Touch(dir.File("first.bin"));
    Touch(dir.File("second"));
    PVFileBrowserLocal* browser = Make(dir.Path());
    // With nothing selected, F8 opens the file dialog; a selection would be something to queue
    // directly.
    Select(browser, {});
    wxString message;
    long style = 0;
    wxString wildcard;
    wxString name;
    wxString cwd = wxGetCwd();
    DialogDriver boxes;
    const std::string first = dir.File("first.bin");
    const std::string second = dir.File("second");
    boxes.ForEveryDialog([&](wxDialog* dialog) {
        auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
        // Inside the lambda a failed assertion returns from the lambda alone, not from the test.
        ASSERT_NE(chooser, nullptr);
        message = chooser->GetMessage();
        style = chooser->GetWindowStyle();
        wildcard = chooser->GetWildcard();
        name = chooser->GetName();
        // On GTK the dialog's handle is the chooser widget itself, which the functions looked up
        // above expect.
        void* widget = dialog->GetHandle();
        // Both files, the only entries of the folder: the chooser loads the
        // folder in the background, so select until both show as selected
        // (bounded, in case they never do).
        gtk.setFolder(widget, dir.Path().c_str());
        const wxStopWatch watch;
        // The selection is repeated until it holds both files, or for 20 seconds at most.
        // Selecting once could come before the folder has been loaded and pick nothing.
        while (gtk.Selected(widget) != std::set<std::string>{first, second} && watch.Time() < 20000) {
            gtk.selectAll(widget);
            // Lets the running modal loop handle events for up to 100 milliseconds. The chooser
            // loads its folder through these events, so a loop without this call would wait in
            // vain.
            wxEventLoopBase::GetActive()->DispatchTimeout(100);
        }
        dialog->EndModal(wxID_OK);
    });
    wxKeyEvent f8(wxEVT_CHAR);
    f8.m_keyCode = WXK_F8;
    browser->OnChar(f8);
    EXPECT_EQ(message, "Choose a file or files to upload");
    EXPECT_EQ(wildcard, "*");
    EXPECT_EQ(name, "filedlg");
    // The dialog must not change the working folder, which the comparison with the folder noted
    // earlier confirms.
    EXPECT_EQ(style & wxFD_CHANGE_DIR, 0);
    EXPECT_NE(style & wxFD_MULTIPLE, 0);
    EXPECT_EQ(wxGetCwd(), cwd);
    ASSERT_EQ(host.queued.size(), 1u);
    std::vector<std::string> lines{"file://" + first + "\n\n", "file://" + second + "\n\n"};
    const std::string text(host.queued[0].text.utf8_str());
    // The chooser promises no order for the files picked, so both orders are accepted.
    EXPECT_TRUE(text == lines[0] + lines[1] || text == lines[1] + lines[0]) << text;
    EXPECT_FALSE(host.queued[0].usecurrentfolder);

    // Cancel queues nothing.
    host.queued.clear();
    boxes.ForEveryDialog([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
    browser->OnChar(f8);
    EXPECT_TRUE(host.queued.empty());
}

// ---------------------------------------------------------------------------
// The folder watcher: inotify through the toolkit, on an event loop of the
// test's own. Events are taken as they are (no waiting for time to pass): the
// kernel has queued a change's event before the call that made it returns.

class WatcherTest : public LocalBrowserTest {
protected:
    // One file is there before the browser opens, so the tests can tell a new listing from an
    // empty one and have something to write into.
    void SetUp() override {
        LocalBrowserTest::SetUp();
        Touch(dir.File("existing"));
    }
    // Handles every event already there, then whatever that led to.
    void Drain() {
        // Handling an event may queue others, and those may cause more events in turn, hence
        // several rounds. The inner loop asks Pending first, so Dispatch does not block when
        // nothing is left.
        for (int round = 0; round < 3; ++round) {
            while (loop.Pending()) {
                loop.Dispatch();
            }
            wxTheApp->ProcessPendingEvents();
        }
    }
    // Runs the settle timer's step now.
    void Settle(PVFileBrowserLocal* browser) {
        // Stopped first, so the step does not run a second time by itself. It also means that a
        // timer found running after Settle was started again by the handler.
        browser->GetRelistTimer().Stop();
        wxTimerEvent tick(browser->GetRelistTimer());
        browser->OnRelistTimer(tick);
    }
    PVFileBrowserLocal* MakeWatching() {
        PVFileBrowserLocal* browser = Make(dir.Path());
        EXPECT_NE(browser->GetWatcher(), nullptr);
        EXPECT_EQ(browser->GetWatchedFolder(), pvtest::FromUtf8(Folder()));
        // Events left over from making the files and opening the browser are used up here, so that
        // a later change is the sole cause of what a test sees.
        Drain();
        return browser;
    }

    // The loop is declared before its activator, which points to it, so it is destroyed after it.
    // The watcher needs an active loop when the browser is made, and has one until TearDown has
    // deleted the browser.
    wxGUIEventLoop loop;
    wxEventLoopActivator active{&loop};
};

TEST_F(WatcherTest, ChangesFromOutsideListAgainWithoutHistory) {
    PVFileBrowserLocal* browser = MakeWatching();
    const size_t history = browser->GetHistoryEntries(true).size();
    // The cases build on one another and cannot be reordered: "renamed" comes from the "new" of
    // the first case and is removed by the third.
    const struct {
        const char* what;
        std::function<void()> change;
        std::set<std::string> names;
    } cases[] = {
        {"create", [this] { Touch(dir.File("new")); }, {"..", "existing", "new"}},
        {"rename", [this] { fs::rename(dir / "new", dir / "renamed"); }, {"..", "existing", "renamed"}},
        {"delete", [this] { fs::remove(dir / "renamed"); }, {"..", "existing"}},
        {"folder", [this] { fs::create_directories(dir / "made"); }, {"..", "existing", "made"}},
    };
    for (const auto& c : cases) {
        const int population = browser->GetModel().GetPopulation();
        c.change();
        Drain();
        EXPECT_TRUE(browser->GetRelistTimer().IsRunning()) << c.what;
        Settle(browser);
        // The number rises by one with each listing, so this shows exactly one listing per change.
        EXPECT_EQ(browser->GetModel().GetPopulation(), population + 1) << c.what;
        EXPECT_EQ(Names(browser), c.names) << c.what;
        EXPECT_EQ(browser->GetHistoryEntries(true).size(), history) << c.what;
    }
}

TEST_F(WatcherTest, WritingIntoAFileDoesNotListAgain) {
    PVFileBrowserLocal* browser = MakeWatching();
    const int population = browser->GetModel().GetPopulation();
    {
        // The inner block closes the stream, so the events for writing and closing are queued
        // before Drain looks for them.
        std::ofstream out(dir.File("existing"), std::ios::app);
        out << "more";
    }
    // Changing the permissions is an event of its own kind, and it must not start the timer
    // either.
    chmod(dir.File("existing").c_str(), 0640);
    Drain();
    EXPECT_FALSE(browser->GetRelistTimer().IsRunning());
    EXPECT_EQ(browser->GetModel().GetPopulation(), population);
}

TEST_F(WatcherTest, ABurstOfCreationsListsOnce) {
    PVFileBrowserLocal* browser = MakeWatching();
    const int population = browser->GetModel().GetPopulation();
    for (int i = 0; i < 1000; ++i) {
        Touch(dir.File("burst" + std::to_string(i)), "");
    }
    Drain();
    // The timer may already have fired while the burst was being read; settling then would add a
    // listing that no change called for.
    if (browser->GetRelistTimer().IsRunning()) {
        Settle(browser);
    }
    Drain();
    // The settle time may pass while a long burst is read: then twice.
    const int lists = browser->GetModel().GetPopulation() - population;
    EXPECT_GE(lists, 1);
    EXPECT_LE(lists, 2);
    // The 1000 new files, the existing one and "..".
    EXPECT_EQ(Names(browser).size(), 1002u);
}

// A change during an in-place edit waits, and the edit renames the
// item it began on.
TEST_F(WatcherTest, AChangeDuringALabelEditWaitsForTheEdit) {
    Touch(dir.File("m.txt"), "M");
    PVFileBrowserLocal* browser = MakeWatching();
    // The row is 2 here, after ".." and "existing". With a-first.txt listed, row 2 would be
    // "existing", and an edit that ended on that number would rename the wrong file.
    const long row = Row(browser, "m.txt");
    wxListEvent begin(wxEVT_LIST_BEGIN_LABEL_EDIT, browser->GetId());
    begin.m_itemIndex = row;
    browser->OnBeginLabelEdit(begin);
    // The edit has to be under way for the rest of the test to mean anything, so a refusal ends it
    // here.
    ASSERT_TRUE(begin.IsAllowed());
    const int population = browser->GetModel().GetPopulation();

    Touch(dir.File("a-first.txt"), "other");
    Drain();
    Settle(browser);
    EXPECT_EQ(browser->GetModel().GetPopulation(), population) << "no listing under the edit";
    // Settle has stopped the timer, so it runs now because the handler put the listing off and
    // started it again.
    EXPECT_TRUE(browser->GetRelistTimer().IsRunning()) << "tried again later";

    wxListEvent end(wxEVT_LIST_END_LABEL_EDIT, browser->GetId());
    // The same row number as at the start. It still fits, because the listing has waited.
    end.m_itemIndex = row;
    end.m_item.SetText("renamed.txt");
    browser->OnEndLabelEdit(end);
    EXPECT_EQ(pvtest::ReadFileBytes(dir.File("renamed.txt")), "M");
    EXPECT_EQ(pvtest::ReadFileBytes(dir.File("a-first.txt")), "other");
    Drain();
    Settle(browser);
    // More than before is all that is asked; the waiting change and the rename itself may each
    // lead to a listing.
    EXPECT_GT(browser->GetModel().GetPopulation(), population);
    EXPECT_EQ(Names(browser), (std::set<std::string>{"..", "existing", "a-first.txt", "renamed.txt"}));
}

TEST_F(WatcherTest, AViewSwitchKeepsWatchingTheFolder) {
    // Written directly, because here the panel makes its browser through the factory and not
    // through Make.
    wxConfigBase::Get()->Write("LastLocalFolder", pvtest::FromUtf8("/" + Folder()));
    auto* panel = new PVFileBrowserPanel(
        frame, true, wxEmptyString, kLocalBits,
        [this](wxWindow* parent, uint32_t bits, bool report, const wxString& prefix) {
            // The factory receives the permissions and the view before the prefix, while the
            // constructor wants the prefix first. Browsers made for either view share the one
            // cache and host.
            return new PVFileBrowserLocal(parent, prefix, bits, report, &cache, host, mounts);
        },
        host);
    frame->GetSizer()->Add(panel, 1, wxEXPAND);
    panel->Populate(true);
    Drain();
    panel->SwitchView();
    Drain();
    // Fetched after the switch and not before, since the panel may have had the factory build
    // another browser for the new view.
    auto* browser = static_cast<PVFileBrowserLocal*>(panel->GetBrowser());
    EXPECT_FALSE(browser->IsReportView());
    EXPECT_EQ(browser->GetWatchedFolder(), pvtest::FromUtf8(Folder()));
    Touch(dir.File("after-switch"));
    Drain();
    ASSERT_TRUE(browser->GetRelistTimer().IsRunning());
    Settle(browser);
    EXPECT_GE(Row(browser, "after-switch"), 0);
}

TEST_F(WatcherTest, TheListedFolderRemovedFromOutside) {
    fs::create_directories(dir / "doomed");
    Touch(dir.File("doomed/inside"));
    PVFileBrowserLocal* browser = MakeWatching();
    browser->OnItemAction(Row(browser, "doomed"));
    Drain();
    // Removes the file and then the folder itself, so the watch loses the very thing it was set
    // on.
    fs::remove_all(dir / "doomed");
    Drain();
    // Whether the timer is still running depends on how the events were delivered, so it is
    // settled just if it is.
    if (browser->GetRelistTimer().IsRunning()) {
        Settle(browser);
    }
    Drain();
    EXPECT_EQ(Names(browser), (std::set<std::string>{".."}));
    EXPECT_TRUE(HasActivity("Unable to list the folder"));
    // The row for the parent remains usable, and going there sets a new watch on a folder that
    // exists.
    browser->OnItemAction(Row(browser, ".."));
    EXPECT_EQ(browser->GetWatchedFolder(), pvtest::FromUtf8(Folder()));
}

TEST_F(WatcherTest, OnlyCreationsDeletionsAndRenamesCount) {
    PVFileBrowserLocal* browser = MakeWatching();
    const struct {
        int type;
        bool relists;
    } cases[] = {{wxFSW_EVENT_CREATE, true},   {wxFSW_EVENT_DELETE, true},  {wxFSW_EVENT_RENAME, true},
                 {wxFSW_EVENT_MODIFY, false},  {wxFSW_EVENT_ACCESS, false}, {wxFSW_EVENT_ATTRIB, false},
                 {wxFSW_EVENT_WARNING, false}, {wxFSW_EVENT_ERROR, false}};
    for (const auto& c : cases) {
        // Stopped before each case, or a timer started by the case before would pass for one
        // started by this event.
        browser->GetRelistTimer().Stop();
        wxFileSystemWatcherEvent event(c.type);
        browser->OnFileSystemChange(event);
        EXPECT_EQ(browser->GetRelistTimer().IsRunning(), c.relists) << c.type;
    }
    browser->GetRelistTimer().Stop();
}

TEST_F(WatcherTest, TheWatchFollowsTheListedFolder) {
    fs::create_directories(dir / "sub");
    PVFileBrowserLocal* browser = MakeWatching();
    browser->OnItemAction(Row(browser, "sub"));
    EXPECT_EQ(browser->GetWatchedFolder(), pvtest::FromUtf8(Folder() + "sub/"));
    // Uses up events from before the move, so that the check below concerns the new file alone.
    Drain();
    Touch(dir.File("outside"));
    Drain();
    EXPECT_FALSE(browser->GetRelistTimer().IsRunning()) << "the old folder is no longer watched";
    Touch(dir.File("sub/inside"));
    Drain();
    EXPECT_TRUE(browser->GetRelistTimer().IsRunning());
    // Stopped so that the listing due for "sub" does not run after the browser has gone to "My
    // Computer".
    browser->GetRelistTimer().Stop();
    browser->SetCurrentFolder("/");
    browser->Populate(true);
    // Leaving for the list of mounts drops the watch, not just the listing.
    EXPECT_EQ(browser->GetWatchedFolder(), "");
}

}  // namespace
