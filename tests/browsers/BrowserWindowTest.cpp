// The browser's windows under a real toolkit: the check box, the extension
// cache, the list view over a test kind, its editing actions, keys and drops,
// and the browser panel.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "GuiTestApp.h"
#include "PVCheckBox.h"
#include "PVDynamicExtensionOSDataCache.h"
#include "PVFileBrowserPanel.h"
#include "PVFileBrowserRemote.h"
#include "PVTabNavigation.h"
#include "TestBrowser.h"

using browsertest::Entry;
using browsertest::RecordingHost;
using browsertest::TestBrowser;
using browsertest::TestTree;

namespace {

// ---------------------------------------------------------------------------
// Check box

TEST(CheckBox, NameLosesOneFinalColonLabelStays) {
    // Just a colon in the very last position is dropped: "Remember password: " ends in a space and
    // keeps its colon, "Two::" loses one of its two, and ":" alone leaves an empty name. The label
    // shown on screen must come through unchanged in each case.
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"Attempt to resume errored transfers after:", "Attempt to resume errored transfers after"},
        {"Remember password: ", "Remember password: "},
        {"Two::", "Two:"},
        {":", ""},
        {"", ""},
        {"Enable sounds", "Enable sounds"},
    };
    wxFrame frame(nullptr, wxID_ANY, "check boxes");
    for (const auto& c : cases) {
        // The boxes are not deleted here: as children of the frame they are destroyed with it when
        // the stack frame goes at the end of the test.
        auto* box = new CPVCheckBox(&frame, wxID_ANY, c.label);
        EXPECT_EQ(box->GetLabel(), c.label);
        EXPECT_EQ(box->GetName(), c.name) << c.label;
    }
}

// ---------------------------------------------------------------------------
// Extension cache

class FakeSystem : public PVSystemFileTypes {
public:
    // What the pretended system knows about one extension. An empty description or a missing icon
    // stands for a partial answer, and an icon size of width 0 stands for an icon file that cannot
    // be loaded.
    struct Known {
        const char* description;
        bool icon;
        wxSize iconSize = wxSize(24, 24);
    };
    explicit FakeSystem(std::map<wxString, Known> known) : m_known(std::move(known)) {}
    // Notes every question before looking it up, so `asked` also counts extensions the system does
    // not know. The lookup is exact and case-sensitive: with "FLAC" in the map, a question for
    // "flac" gets the default answer, which is not known.
    Answer Ask(const wxString& extension) override {
        asked.push_back(std::string(extension.utf8_str()));
        Answer answer;
        const auto found = m_known.find(extension);
        if (found == m_known.end()) {
            return answer;
        }
        answer.known = true;
        answer.description = found->second.description;
        if (found->second.icon) {
            // Any existing file of its own (test programs run side by side):
            // the fake loads the picture itself.
            answer.iconFile = wxFileName::CreateTempFileName("pvicon");
            // LoadIcon is handed nothing but the file name, so the size planned for this picture
            // is kept under that name until then.
            files[answer.iconFile] = found->second.iconSize;
        }
        return answer;
    }
    // Deletes the temporary file that Ask created, because the fake never reads it, and builds a
    // picture from the remembered size instead. A width of 0, which is also what a file name never
    // noted would give, returns an invalid bitmap: the failed load the cache has to cope with.
    wxBitmap LoadIcon(const wxString& file, int) override {
        wxRemoveFile(file);
        const wxSize size = files[file];
        if (size.x == 0) {
            return wxBitmap();
        }
        // The pixels stay unset. The tests look at image counts and indexes, for which the size is
        // enough.
        return wxBitmap(size.x, size.y);
    }
    std::vector<std::string> asked;

private:
    std::map<wxString, Known> m_known;
    std::map<wxString, wxSize> files;
};

// Gives each test a cache with a scripted system behind it. Tests ask the cache for an extension
// and then read the fake's `asked` list to see whether the question went through to the system or
// was answered from what the cache already held.
class CacheTest : public ::testing::Test {
protected:
    // "bad" has an icon that fails to load, "strip" a picture twice as wide as the 24 pixels of
    // the image list, and "FLAC" is known but has neither description nor icon. The keys are
    // matched by case, so "flac" counts as unknown.
    FakeSystem* system = new FakeSystem({{"txt", {"Plain text", true}},
                                         {"doc", {"Document", true}},
                                         {"bad", {"", true, wxSize(0, 0)}},
                                         {"strip", {"Two pictures", true, wxSize(48, 24)}},
                                         {"FLAC", {"", false}}});
    // The cache takes ownership through the unique_ptr, and `system` stays as a plain pointer for
    // reading `asked`. It must be declared before the cache, whose initialiser uses it, and is
    // valid just as long as the cache lives.
    CPVDynamicExtensionOSDataCache cache{std::unique_ptr<PVSystemFileTypes>(system)};
};

TEST_F(CacheTest, BuiltInPicturesAndTheDefaultRecord) {
    // The built-in pictures take indexes 0 to 18, so the first icon that comes from the system
    // gets 19. Adding a built-in picture changes this count and also the 19 and 20 that the tests
    // below expect.
    EXPECT_EQ(cache.GetImageList()->GetImageCount(), 19);
    int w = 0, h = 0;
    cache.GetImageList()->GetSize(0, w, h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 24);
    // An empty extension gets the default record without a question to the system, which is why
    // `asked` is still empty at the end.
    const PVExtensionOSData& none = cache.GetDescriptionAndIcon("");
    EXPECT_EQ(none.description, "File");
    EXPECT_EQ(none.icon, ftAny);
    EXPECT_TRUE(system->asked.empty());
}

TEST_F(CacheTest, AsksTheSystemOncePerExtension) {
    const PVExtensionOSData& txt = cache.GetDescriptionAndIcon("txt");
    EXPECT_EQ(txt.description, "Plain text");
    EXPECT_EQ(txt.icon, 19);
    // Compares addresses, not contents: the second request must return the stored record itself.
    // Together with the single entry in `asked` this shows that nothing was looked up or built
    // twice.
    EXPECT_EQ(&cache.GetDescriptionAndIcon("txt"), &txt);
    EXPECT_EQ(system->asked, (std::vector<std::string>{"txt"}));
    EXPECT_EQ(cache.GetDescriptionAndIcon("doc").icon, 20);
}

// Where the system gives no description, the text is the extension in upper case followed by "
// File". Where it gives no usable icon, the icon comes from the built-in group of the extension,
// such as ftAudio for "flac" and ftVideo for "mkv", or is ftAny when no group matches.
TEST_F(CacheTest, FallbacksWhenTheSystemHasNoAnswer) {
    const struct {
        const char* extension;
        const char* description;
        int icon;
    } cases[] = {
        {"qqq", "QQQ File", ftAny},   {"flac", "FLAC File", ftAudio},
        {"FLAC", "FLAC File", ftAny},  // known to the system without an icon: upper case misses the groups
        {"bad", "BAD File", ftAny},    // the icon does not load
        {"mkv", "MKV File", ftVideo},
    };
    for (const auto& c : cases) {
        const PVExtensionOSData& record = cache.GetDescriptionAndIcon(c.extension);
        EXPECT_EQ(record.description, c.description) << c.extension;
        EXPECT_EQ(record.icon, c.icon) << c.extension;
    }
    EXPECT_EQ(cache.GetImageList()->GetImageCount(), 19) << "no picture was added";
    // The failed load of "bad" must not use up an index: after all the fallbacks the first real
    // icon still gets 19.
    EXPECT_EQ(cache.GetDescriptionAndIcon("txt").icon, 19);
}

// A picture of 48 by 24 pixels may enter a list of 24 pixel images as more than one image. The
// test therefore fixes no number: the icon must lie between the counts before and after, and the
// next icon must get the count after. A cache that counted its own additions could point at the
// wrong picture from here on.
TEST_F(CacheTest, IndexesAreThoseTheImageListGives) {
    const int before = cache.GetImageList()->GetImageCount();
    const PVExtensionOSData& strip = cache.GetDescriptionAndIcon("strip");
    const int after = cache.GetImageList()->GetImageCount();
    EXPECT_GE(strip.icon, before);
    EXPECT_LT(strip.icon, after);
    EXPECT_EQ(cache.GetDescriptionAndIcon("txt").icon, after)
        << "the next icon follows whatever the list holds";
}

// No fake is handed in, so the answers depend on the machine. The checks are limited to what must
// hold anywhere: a description that is not empty and an index inside the image list.
TEST(CacheOnTheSystem, TxtHasADescriptionAndAValidIndex) {
    CPVDynamicExtensionOSDataCache cache;
    const PVExtensionOSData& txt = cache.GetDescriptionAndIcon("txt");
    EXPECT_FALSE(txt.description.empty());
    EXPECT_GE(txt.icon, 0);
    EXPECT_LT(txt.icon, cache.GetImageList()->GetImageCount());
}

TEST(CacheOnTheSystem, InstalledCacheTypesItems) {
    auto* system = new FakeSystem({{"txt", {"Plain text", false}}});
    {
        // The inner block limits the life of the cache, so that the item made after it shows what
        // happens once the installed cache is gone.
        CPVDynamicExtensionOSDataCache cache{std::unique_ptr<PVSystemFileTypes>(system)};
        cache.InstallForItems();
        // The fake knows "txt" in lower case and compares exactly, so "Plain text" for a file
        // ending in ".TXT" shows that the extension is put in lower case before the cache is
        // asked.
        PVFileBrowserItemLocal item("/a/b.TXT");
        EXPECT_EQ(item.GetTypeText(), "Plain text");
    }
    PVFileBrowserItemLocal after("/a/b.txt");
    EXPECT_EQ(after.GetTypeText(), "TXT File") << "a destroyed cache is no longer asked";
}

// ---------------------------------------------------------------------------
// The view over a test kind

// Types a text into the text-entry dialog and presses a button.
std::function<void(wxDialog*)> Answer(const wxString& text, int button = wxID_OK) {
    // Text and button are captured by value, because the handler runs later, when a dialog opens,
    // and by then the arguments of this call are gone.
    return [text, button](wxDialog* dialog) {
        // A dialog of another class has no text to fill in and is just closed with the button.
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) {
            entry->SetValue(text);
        }
        dialog->EndModal(button);
    };
}

// The ground for the browser tests: a small remote tree, a host that records what the browser asks
// of it, and a frame to put browsers in. A test usually calls Make, drives the browser's handlers
// directly with hand-made events, and then reads what the browser and the host recorded.
class BrowserViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sort order, column widths and the last view are read back from the configuration, so
        // settings left by an earlier test would change the rows and views expected here.
        wxConfigBase::Get()->DeleteAll();
        // The entries are added out of order on purpose. The browser shows folders first and then
        // names without regard to case: Docs, Alpha.mp3, beta.txt, unknown. Many tests use these
        // row numbers 0 to 3 directly, so a new entry here shifts them.
        remote.Add("/", Entry{"beta.txt", false, "bbb222", 2048});
        remote.Add("/", Entry{"Alpha.mp3", false, "aaa111", 10});
        remote.Add("/", Entry{"Docs", true, "ddd444", 0});
        remote.Add("/", Entry{"unknown", false, "uuu555", -1});
        // Paths are made of folder ids, not names: this file lies in "Docs", whose id is ddd444.
        remote.Add("/ddd444/", Entry{"inner.pdf", false, "iii666", 1});
        frame = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(600, 400));
    }
    // At once: a frame left for idle time would outlive the host its browsers use.
    void TearDown() override { delete frame; }

    // Puts a new browser in the frame and lists the root in it. Each call gives the frame a new
    // sizer, and replacing a sizer does not destroy the windows it held, so a test that makes
    // several browsers in a loop has to detach and destroy each one itself.
    TestBrowser* Make(uint32_t allowed = 0x3DFF | ALLOW_EDITLABELS, bool report = true,
                      bool listRoot = true) {
        auto* browser = new TestBrowser(frame, remote, host, allowed, report, &cache);
        browser->CreateColumns(false);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(browser, 1, wxEXPAND);
        // Shown and laid out before the listing, because several tests ask for the rectangles of
        // rows and need real sizes.
        frame->Show();
        frame->Layout();
        if (listRoot) {
            browser->SetCurrentFolder("/");
            browser->Populate(true);
        }
        return browser;
    }

    TestTree remote{true};
    RecordingHost host;
    // A system that knows nothing makes the type texts and icons come from the cache's fallbacks,
    // for example "MP3 File" and ftAudio, whatever is installed on the machine.
    CPVDynamicExtensionOSDataCache cache{
        std::make_unique<FakeSystem>(std::map<wxString, FakeSystem::Known>{})};
    wxFrame* frame = nullptr;
    // Passed to command handlers when the contents of the event do not matter.
    wxCommandEvent none;
};

TEST_F(BrowserViewTest, RowsIconsAndColours) {
    TestBrowser* browser = Make();
    EXPECT_EQ(browser->GetName(), "listCtrl");
    EXPECT_TRUE(browser->HasFlag(wxLC_VIRTUAL));
    EXPECT_EQ(browser->GetImageList(wxIMAGE_LIST_SMALL), cache.GetImageList());
    ASSERT_EQ(browser->Labels(), (std::vector<std::string>{"Docs", "Alpha.mp3", "beta.txt", "unknown"}));
    // Row 2 is beta.txt with 2048 bytes, shown as "2kB". The unknown size of -1 shows as "-", and
    // a folder has no size text at all.
    EXPECT_EQ(browser->GetItemText(2, 1), "2kB");
    EXPECT_EQ(browser->GetItemText(3, 1), "-");
    EXPECT_EQ(browser->GetItemText(0, 1), "");
    EXPECT_EQ(browser->GetItemText(1, 2), "MP3 File");
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(browser->GetItem(item));
    EXPECT_EQ(item.GetImage(), ftAudio);
    EXPECT_EQ(browser->GetColumnWidth(0), 300);
    EXPECT_EQ(browser->GetColumnWidth(1), 100);

    browser->Select({1, 2});
    wxCommandEvent cut(wxEVT_MENU, wxID_CUT);
    browser->OnCut(cut);
    EXPECT_EQ(browser->GetItemTextColour(1), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    EXPECT_EQ(browser->GetItemTextColour(0), browser->GetItemTextColour(0));
    EXPECT_NE(browser->GetItemTextColour(0), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));

    // The listing is started but held back, so the browser stays in its loading state: one red row
    // without an icon in place of the items. `item` still asks for the image, now of row 0.
    browser->holdListing = true;
    browser->Populate(false);
    ASSERT_EQ(browser->Labels(), (std::vector<std::string>{"Loading..."}));
    EXPECT_EQ(browser->GetItemTextColour(0), *wxRED);
    item.SetId(0);
    ASSERT_TRUE(browser->GetItem(item));
    EXPECT_EQ(item.GetImage(), -1);
}

// The list view is not virtual and does not ask for its texts while drawing, so the rows have to
// be copied into the control. Labels and GetItemText are both checked for that reason.
TEST_F(BrowserViewTest, ListViewIsFilledFromTheModel) {
    TestBrowser* browser = Make(0x3DFF, false);
    EXPECT_FALSE(browser->HasFlag(wxLC_VIRTUAL));
    EXPECT_TRUE(browser->HasFlag(wxLC_LIST));
    EXPECT_EQ(browser->Labels(), (std::vector<std::string>{"Docs", "Alpha.mp3", "beta.txt", "unknown"}));
    EXPECT_EQ(browser->GetItemText(0), "Docs");
    // Making and filling a list view must leave the saved header settings of the report view
    // untouched; after the reset in SetUp the group does not even exist.
    EXPECT_FALSE(wxConfigBase::Get()->HasGroup("RemoteNewBrowserHeaders"));
}

TEST_F(BrowserViewTest, AHeaderClickResortsAndSaves) {
    TestBrowser* browser = Make();
    wxListEvent click(wxEVT_LIST_COL_CLICK, browser->GetId());
    click.m_col = 0;
    browser->OnColumnClick(click);
    // The rows started in ascending name order, so a click on the name column turns it round. The
    // folder stays on top: the direction applies within the files.
    EXPECT_EQ(browser->Labels(), (std::vector<std::string>{"Docs", "unknown", "beta.txt", "Alpha.mp3"}));
    // The default of -1 tells a missing entry from a saved order of 0.
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("RemoteNewBrowserHeaders/CurrentSortOrder", -1), 0);
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("RemoteNewBrowserHeaders/Column0", -1), 300);
    click.m_col = 1;
    browser->OnColumnClick(click);
    // By size the files come as 10 and 2048 bytes, and the unknown size of -1 goes last instead of
    // counting as the smallest.
    EXPECT_EQ(browser->Labels(), (std::vector<std::string>{"Docs", "Alpha.mp3", "beta.txt", "unknown"}));
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("RemoteNewBrowserHeaders/CurrentSortOrder", -1), 3);
}

// Turns the selected rows into names through the model. Row numbers change when items are added,
// removed or sorted, so names are what can be compared before and after a step.
std::vector<std::string> SelectedLabels(const TestBrowser& browser) {
    std::vector<std::string> labels;
    for (const long row : browser.GetSelectedRows()) {
        labels.push_back(std::string(browser.GetModel().GetCellText(row, 0).utf8_str()));
    }
    return labels;
}

// The selection belongs to the items: a sort or an item's update moves it
// with them, a rebuild of the rows (a listing, the filter) leaves none, and
// Delete then acts on exactly what is shown selected. In both views: the
// report view keeps the toolkit's selection by row number, the list view
// is filled again at every change. The keyboard focus goes with the
// selection. Showing them again is not the user's doing: a reply's update
// leaves the tool bar's last control alone.
TEST_F(BrowserViewTest, TheSelectionStaysWithItsItemUntilTheRowsAreRebuilt) {
    using Step = std::function<void(TestBrowser&)>;
    // The click on the name column reverses the order, which takes Alpha.mp3 from row 1 to row 3.
    const Step sort = [](TestBrowser& browser) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, browser.GetId());
        click.m_col = 0;
        browser.OnColumnClick(click);
    };
    // An update with an id that is not on the list adds a row. "Archive" sorts before "Docs", so
    // Alpha.mp3 moves from row 1 to row 2.
    const Step folderAbove = [](TestBrowser& browser) {
        PVFileBrowserItemRemote added("Archive");
        added.SetFolderID("arc777");
        browser.UpdateItem(added);
    };
    // An update with a known id and an empty name removes the item. Docs goes, and Alpha.mp3 moves
    // from row 1 to row 0.
    const Step rowRemovedAbove = [](TestBrowser& browser) {
        PVFileBrowserItemRemote gone(wxEmptyString);
        gone.SetFolderID("ddd444");
        browser.UpdateItem(gone);
    };
    // This step goes through the key handler, so unlike the others it counts as the user's doing
    // and makes the browser the host's last control.
    const Step refresh = [](TestBrowser& browser) {
        wxKeyEvent f5(wxEVT_CHAR);
        f5.m_keyCode = WXK_F5;
        browser.OnChar(f5);
    };
    // The filter text is set first and takes effect with ApplyFilter. Of the four names, Alpha.mp3
    // and beta.txt contain an "a".
    const Step filter = [](TestBrowser& browser) {
        browser.SetSearchFilter("a");
        browser.ApplyFilter();
    };
    // `kept` says whether selection and keyboard focus are still on Alpha.mp3 after the step, and
    // `typed` whether the step must register the browser as the last control used.
    const struct {
        const char* name;
        Step step;
        std::vector<std::string> rowsAfter;
        bool kept;
        bool typed;
    } cases[] = {
        {"sort", sort, {"Docs", "unknown", "beta.txt", "Alpha.mp3"}, true, false},
        {"a folder added above",
         folderAbove,
         {"Archive", "Docs", "Alpha.mp3", "beta.txt", "unknown"},
         true,
         false},
        {"a row removed above", rowRemovedAbove, {"Alpha.mp3", "beta.txt", "unknown"}, true, false},
        {"F5", refresh, {"Docs", "Alpha.mp3", "beta.txt", "unknown"}, false, true},
        {"filter", filter, {"Alpha.mp3", "beta.txt"}, false, false},
    };
    for (const bool report : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (report ? " in report view" : " in list view"));
            // The sort step saves its order in the configuration, so without a reset the next
            // round would start with reversed rows.
            wxConfigBase::Get()->DeleteAll();
            TestBrowser* browser = Make(0x3DFF, report);
            const long row = browser->FindRowByName("Alpha.mp3");
            browser->Select({row});
            // Selection and focus are separate states in the toolkit, so both are set here and
            // each is checked after the step.
            browser->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            // Cleared right before the step, so that a value found afterwards comes from the step
            // and not from the preparation.
            host.lastControl = nullptr;
            c.step(*browser);
            ASSERT_EQ(browser->Labels(), c.rowsAfter);
            EXPECT_EQ(host.lastControl, c.typed ? browser : nullptr);
            const std::vector<std::string> selected =
                c.kept ? std::vector<std::string>{"Alpha.mp3"} : std::vector<std::string>{};
            EXPECT_EQ(SelectedLabels(*browser), selected);
            // GetNextItem returns -1 when no row has the focus; that becomes an empty name, which
            // is what the steps that rebuild the rows must leave.
            const long focused = browser->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            EXPECT_EQ(focused < 0 ? std::string() : browser->Labels()[static_cast<size_t>(focused)],
                      c.kept ? "Alpha.mp3" : "")
                << "the keyboard goes on from the same item";
            // The question is answered with OK, so `deletes` holds what would really be lost:
            // Alpha.mp3 where the selection was kept, and nothing where the rows were rebuilt. A
            // selection that is wrong by one row would show up here as another file's name.
            DialogDriver ok(wxID_OK);
            browser->DeleteSelectedItems();
            EXPECT_EQ(browser->deletes, selected);
            frame->GetSizer()->Detach(browser);
            browser->Destroy();
        }
    }
}

// Labels of a menu's entries, separators left out, disabled ones marked "-".
std::vector<std::string> Entries(wxMenu& menu) {
    std::vector<std::string> entries;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            continue;
        }
        // GetItemLabel returns the label with its "&" and with the shortcut after the tab, so the
        // expected texts contain both.
        entries.push_back((item->IsEnabled() ? "" : "-") + std::string(item->GetItemLabel().utf8_str()));
    }
    return entries;
}

// 0x3D0F is 0x3DFF without the bits 0xF0, and without them the entries for copying a link,
// cutting, pasting and sending a link are missing. Paste is shown but disabled because nothing has
// been cut. With rows 0 to 2 the first one is a folder, so the entry reads "Download folder".
// Rename stays on the menu for several rows; it is refused when used.
TEST_F(BrowserViewTest, ContextMenusPerPermissionsAndSelection) {
    const struct {
        uint32_t allowed;
        std::vector<long> rows;
        std::vector<std::string> entries;
    } cases[] = {
        {0x3DFF, {}, {"New folder\tCtrl+F", "-Paste\tCtrl+V", "Refresh\tF5", "Go to Home folder\tCtrl+H"}},
        {0x3D0F, {}, {"New folder\tCtrl+F", "Refresh\tF5", "Go to Home folder\tCtrl+H"}},
        {0x808, {}, {"New folder\tCtrl+F", "Refresh\tF5", "Go to Home folder\tCtrl+H"}},
        {0x3DFF,
         {2},
         {"New folder\tCtrl+F", "&Download file\tF7", "Copy link location\tCtrl+L", "Rename\tF2",
          "Cut\tCtrl+X", "-Paste\tCtrl+V", "Delete\tDEL", "Properties\tAlt+Enter", "Send File Link\tCtrl+E",
          "Refresh\tF5", "Go to Home folder\tCtrl+H"}},
        {0x3D0F,
         {2},
         {"New folder\tCtrl+F", "&Download file\tF7", "Rename\tF2", "Delete\tDEL", "Properties\tAlt+Enter",
          "Refresh\tF5", "Go to Home folder\tCtrl+H"}},
        {0x3DFF,
         {0, 1, 2},
         {"New folder\tCtrl+F", "&Download folder\tF7", "Copy link location\tCtrl+L", "Rename\tF2",
          "Cut\tCtrl+X", "-Paste\tCtrl+V", "Delete\tDEL", "Properties\tAlt+Enter", "Send Links\tCtrl+E",
          "Refresh\tF5", "Go to Home folder\tCtrl+H"}},
    };
    for (const auto& c : cases) {
        TestBrowser* browser = Make(c.allowed);
        browser->Select(c.rows);
        std::unique_ptr<wxMenu> menu = browser->BuildContextMenu();
        EXPECT_EQ(Entries(*menu), c.entries) << std::hex << c.allowed << " " << c.rows.size();
        frame->GetSizer()->Detach(browser);
        browser->Destroy();
    }
}

TEST_F(BrowserViewTest, TheParentEntryOnlyBelowTheRoot) {
    TestBrowser* browser = Make();
    browser->Select({0});
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, browser->GetId());
    activate.m_itemIndex = 0;
    browser->OnItemActivated(activate);
    ASSERT_EQ(browser->GetCurrentFolder(), "/ddd444/");
    std::unique_ptr<wxMenu> menu = browser->BuildContextMenu();
    // The menus built at the root, in the table of the test before this one, have no such entry.
    EXPECT_NE(menu->FindItem(wxID_UP), nullptr);
    EXPECT_EQ(host.lastControl, browser);
}

// Builds the character event by hand for a direct call of OnChar. For Ctrl with a letter such an
// event carries the control code and not the letter, so the tests pass 1 for Ctrl+A, 22 for Ctrl+V
// and 24 for Ctrl+X.
wxKeyEvent Key(int code, int modifiers = wxMOD_NONE) {
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = code;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    return key;
}

// One browser goes through all the keys, and each step starts from the state the last one left:
// the cut needs the selection made by Ctrl+A, the paste needs the cut, and Backspace leaves the
// folder entered near the top. Steps cannot be reordered freely.
TEST_F(BrowserViewTest, KeyTable) {
    TestBrowser* browser = Make();
    {
        DialogDriver answer;
        answer.ForEveryDialog(Answer("", wxID_CANCEL));
        browser->Select({0});
        wxKeyEvent f2 = Key(WXK_F2);
        browser->OnChar(f2);
        EXPECT_EQ(host.OpenDialogs(), 0) << "counted while open and released";
    }
    // Into "Docs": the dots row arrives.
    browser->OnItemAction(0);
    ASSERT_EQ(browser->Labels(), (std::vector<std::string>{"..", "inner.pdf"}));
    {
        DialogDriver answer;
        bool asked = false;
        // Should a dialog open after all, the handler closes it, so that the test reports a
        // failure instead of waiting in a modal loop.
        answer.ForEveryDialog([&asked](wxDialog* d) {
            asked = true;
            d->EndModal(wxID_CANCEL);
        });
        browser->Select({0});
        wxKeyEvent f2 = Key(WXK_F2);
        browser->OnChar(f2);
        EXPECT_FALSE(asked) << "F2 on the dots row";
    }
    browser->Select({});
    wxKeyEvent ctrlA = Key(1, wxMOD_CONTROL);
    browser->OnChar(ctrlA);
    // The list has two rows, and Ctrl+A takes row 1 alone: the dots row is not an item that can be
    // cut or deleted.
    EXPECT_EQ(browser->GetSelectedRows(), (std::vector<long>{1}));
    wxKeyEvent ctrlX = Key(24, wxMOD_CONTROL);
    browser->OnChar(ctrlX);
    EXPECT_FALSE(browser->GetCutBuffer().empty());
    browser->Select({});
    wxKeyEvent ctrlV = Key(22, wxMOD_CONTROL);
    browser->OnChar(ctrlV);
    EXPECT_TRUE(browser->GetCutBuffer().empty());
    // A recorded move reads target, files, folders, separated by "|". The selection was cleared
    // before the paste, so there is no target row ("-"), one file and no folder.
    EXPECT_EQ(browser->moves, (std::vector<std::string>{"-|iii666|"}));
    wxKeyEvent back = Key(WXK_BACK);
    browser->OnChar(back);
    EXPECT_EQ(browser->GetCurrentFolder(), "/");
    wxKeyEvent f7 = Key(WXK_F7);
    browser->OnChar(f7);
    EXPECT_EQ(browser->calls.back(), "TransferKey");
    wxKeyEvent ctrlF11 = Key(WXK_F11, wxMOD_CONTROL);
    browser->OnChar(ctrlF11);
    EXPECT_EQ(host.crashTests, 1) << "the crash test";
    {
        DialogDriver answer(wxID_CANCEL);
        browser->Select({1});
        wxKeyEvent del = Key(WXK_DELETE);
        browser->OnChar(del);
        EXPECT_EQ(answer.messageBoxes.size(), 1u);
    }
    // Nothing while the main window is disabled.
    host.mainEnabled = false;
    const auto before = browser->calls.size();
    wxKeyEvent f5 = Key(WXK_F5);
    browser->OnChar(f5);
    EXPECT_EQ(browser->calls.size(), before);
    host.mainEnabled = true;
    // The same event object, refused a moment ago, now lists the folder: the host's flag made the
    // difference.
    browser->OnChar(f5);
    EXPECT_EQ(browser->calls.back(), "Populate");
}

// What a navigation key event carried when it reached a window.
struct SeenNavigation {
    wxWindow* at = nullptr;
    bool forward = false;
    bool fromTab = false;
    bool windowChange = false;
    wxWindow* current = nullptr;

    // Compares the receiving window as well as the contents of the event, so a navigation sent to
    // the wrong container fails even if its flags are right.
    bool operator==(const SeenNavigation& other) const {
        return at == other.at && forward == other.forward && fromTab == other.fromTab &&
               windowChange == other.windowChange && current == other.current;
    }
};

// GoogleTest finds this by its name and argument type and uses it to print a readable value when a
// comparison fails; it has to stay in the same namespace as the struct.
void PrintTo(const SeenNavigation& seen, std::ostream* os) {
    *os << "at " << seen.at << (seen.forward ? " forward" : " backward") << (seen.fromTab ? " tab" : "")
        << (seen.windowChange ? " window-change" : "") << " from " << seen.current;
}

// The handler does not call Skip, so the event ends here: the container's own navigation does not
// run, the focus does not move, and the recorded entry is the window that got the event first.
void RecordNavigation(wxWindow* window, std::vector<SeenNavigation>& seen) {
    window->Bind(wxEVT_NAVIGATION_KEY, [window, &seen](wxNavigationKeyEvent& event) {
        seen.push_back({window, event.GetDirection(), event.IsFromTab(), event.IsWindowChange(),
                        event.GetCurrentFocus()});
    });
}

// The list takes every key: Tab leaves the browser's panel forward, Shift+Tab
// goes back among the panel's own controls.
TEST_F(BrowserViewTest, TabLeavesThePanelShiftTabStaysInIt) {
    auto* outer = new wxPanel(frame);
    auto* panel = new wxPanel(outer);
    auto* browser = new TestBrowser(panel, remote, host, 0x3DFF, true, &cache);
    browser->CreateColumns(false);
    frame->Show();
    browser->SetCurrentFolder("/");
    browser->Populate(true);
    std::vector<SeenNavigation> seen;
    RecordNavigation(outer, seen);
    RecordNavigation(panel, seen);
    // Two nested panels tell the directions apart. Forward, the event must reach the outer panel
    // and name the inner one as the start, so the search goes on after the whole browser panel.
    // Backward, it must reach the inner panel and name the browser itself.
    const struct {
        int modifiers;
        SeenNavigation expected;
    } cases[] = {
        {wxMOD_NONE, {outer, true, true, false, panel}},
        {wxMOD_SHIFT, {panel, false, true, false, browser}},
    };
    for (const auto& c : cases) {
        seen.clear();
        wxKeyEvent tab = Key(WXK_TAB, c.modifiers);
        browser->OnChar(tab);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.expected);
    }
}

// The shared Tab step hands the container the Tab key's navigation, as the
// toolkit's own lists do, with the window it starts from.
TEST(TabNavigation, TheContainerGetsTheTabKeysNavigation) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tab", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new wxPanel(frame);
    auto* field = new wxTextCtrl(panel, wxID_ANY);
    std::vector<SeenNavigation> seen;
    RecordNavigation(panel, seen);
    // Each entry is both input and expectation: its window, direction and window-change flag go
    // into the call and must come back out of the event. The Tab flag is not passed in, so
    // NavigateByTab has to set it. A null starting window is allowed.
    const SeenNavigation cases[] = {
        {panel, true, true, false, field},
        {panel, false, true, false, field},
        {panel, true, true, true, nullptr},
        {panel, false, true, true, nullptr},
    };
    for (const SeenNavigation& c : cases) {
        seen.clear();
        NavigateByTab(*panel, c.current, c.forward, c.windowChange);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c);
    }
    delete frame;
}

TEST_F(BrowserViewTest, RenameThroughTheDialog) {
    // An unchanged name, an empty one and a cancelled dialog end quietly without a rename. A
    // separator, ".." or a line break in the name brings exactly one message box and no rename
    // either. Row 2 is beta.txt.
    const struct {
        const char* answer;
        int button;
        std::vector<std::string> renames;
        size_t boxes;
    } cases[] = {
        {"gamma.txt", wxID_OK, {"beta.txt>gamma.txt"}, 0},
        {"beta.txt", wxID_OK, {}, 0},
        {"", wxID_OK, {}, 0},
        {"gamma.txt", wxID_CANCEL, {}, 0},
        {"a/b", wxID_OK, {}, 1},
        {"..", wxID_OK, {}, 1},
        {"line\nbreak", wxID_OK, {}, 1},
    };
    for (const auto& c : cases) {
        TestBrowser* browser = Make();
        DialogDriver answer;
        answer.ForEveryDialog(Answer(wxString::FromUTF8(c.answer), c.button));
        browser->Select({2});
        browser->OnRename(none);
        EXPECT_EQ(browser->renames, c.renames) << c.answer;
        EXPECT_EQ(answer.messageBoxes.size(), c.boxes) << c.answer;
        frame->GetSizer()->Detach(browser);
        browser->Destroy();
    }
}

TEST_F(BrowserViewTest, NewFolderNamesAreCheckedLikeRenames) {
    // An empty answer creates nothing and says nothing. Separators of both kinds, the two dot
    // names and a line break are each refused with one message box.
    const struct {
        const char* answer;
        std::vector<std::string> made;
        size_t boxes;
    } cases[] = {
        {"Reports", {"Reports"}, 0},
        {"", {}, 0},
        {"a/b", {}, 1},
        {".", {}, 1},
        {"..", {}, 1},
        {"a\rb", {}, 1},
        {"back\\slash", {}, 1},
    };
    for (const auto& c : cases) {
        TestBrowser* browser = Make();
        DialogDriver answer;
        answer.ForEveryDialog(Answer(wxString::FromUTF8(c.answer)));
        browser->OnNewFolder(none);
        EXPECT_EQ(browser->newFolders, c.made) << c.answer;
        EXPECT_EQ(answer.messageBoxes.size(), c.boxes) << c.answer;
        EXPECT_EQ(host.OpenDialogs(), 0);
        frame->GetSizer()->Detach(browser);
        browser->Destroy();
    }
}

TEST_F(BrowserViewTest, OneItemOperationsRefuseSeveralRows) {
    TestBrowser* browser = Make();
    browser->Select({1, 2});
    DialogDriver answer;
    // The word handed in appears in lower case in the message. With several rows selected the
    // result is null, so callers have to test it before use.
    EXPECT_EQ(browser->GetSingleSelectedItem("Rename"), nullptr);
    EXPECT_EQ(answer.messageBoxes,
              (std::vector<std::string>{
                  "You cannot rename more than one item at a time. Please select a single item."}));
    EXPECT_EQ(answer.boxCaptions, (std::vector<std::string>{""}));
    browser->Select({2});
    // With one row selected the browser's own item is returned, not a copy.
    EXPECT_EQ(browser->GetSingleSelectedItem("Rename"), browser->GetRowItem(2));
}

TEST_F(BrowserViewTest, ARelistDuringTheRenameDialogRenamesTheSameItem) {
    TestBrowser* browser = Make();
    browser->Select({2});  // beta.txt
    DialogDriver answer;
    answer.ForEveryDialog([browser](wxDialog* dialog) {
        // Meanwhile a new listing puts another item on row 2.
        browser->tree.Add("/", Entry{"Aardvark.doc", false, "zzz999", 1});
        browser->Populate(false);
        Answer("gamma.txt")(dialog);
    });
    browser->OnRename(none);
    // After the new listing the rows are Docs, Aardvark.doc, Alpha.mp3, beta.txt. The file chosen
    // for the rename is now on row 3, and going by the old row number would rename Alpha.mp3. The
    // browser has to find the item again once the dialog closes.
    EXPECT_EQ(browser->renames, (std::vector<std::string>{"beta.txt>gamma.txt"}));
}

TEST_F(BrowserViewTest, AnItemGoneDuringTheRenameDialogIsSkipped) {
    TestBrowser* browser = Make();
    browser->Select({2});
    DialogDriver answer;
    answer.ForEveryDialog([browser](wxDialog* dialog) {
        // A copy of the item keeps its id, and the emptied name makes UpdateItem remove that item
        // while the dialog is still open.
        PVFileBrowserItemRemote gone(*browser->GetRowItem(2));
        gone.SetName(wxEmptyString);
        browser->UpdateItem(gone);
        Answer("gamma.txt")(dialog);
    });
    browser->OnRename(none);
    EXPECT_TRUE(browser->renames.empty());
    // The vanished item is noted in the debug output, and no rename is sent for it.
    EXPECT_TRUE(host.HasDebug("no longer on the list"));
}

TEST_F(BrowserViewTest, InPlaceEditFollowsTheItemNotTheRow) {
    TestBrowser* browser = Make();
    wxListEvent begin(wxEVT_LIST_BEGIN_LABEL_EDIT, browser->GetId());
    begin.m_itemIndex = 2;
    browser->OnBeginLabelEdit(begin);
    ASSERT_TRUE(begin.IsAllowed());
    // Each pair is a tool's id and its new state: three tools are switched off when the edit
    // begins. The order of the calls is part of the comparison.
    EXPECT_EQ(host.tools, (std::vector<std::pair<int, bool>>{{5051, false}, {5041, false}, {5038, false}}));
    browser->tree.Add("/", Entry{"Aardvark.doc", false, "zzz999", 1});
    browser->Populate(false);
    wxListEvent end(wxEVT_LIST_END_LABEL_EDIT, browser->GetId());
    // The event still names row 2, but after the new listing Alpha.mp3 is there and beta.txt is on
    // row 3. The browser therefore has to remember the item from the begin event and must not
    // trust the row in the end event.
    end.m_itemIndex = 2;
    end.m_item.SetText("gamma.txt");
    browser->OnEndLabelEdit(end);
    EXPECT_FALSE(end.IsAllowed()) << "the label waits for the changed item";
    EXPECT_EQ(browser->renames, (std::vector<std::string>{"beta.txt>gamma.txt"}));

    // None of these may cause a rename: an unchanged label, an empty one and a cancelled edit are
    // dropped quietly, and a name with a separator is answered with a message box.
    const struct {
        const char* label;
        bool cancelled;
        size_t boxes;
    } cases[] = {{"beta.txt", false, 0}, {"", false, 0}, {"x", true, 0}, {"a/b", false, 1}};
    for (const auto& c : cases) {
        browser->renames.clear();
        // Looked up again because the listing above moved beta.txt away from row 2.
        const long row = browser->FindRowByName("beta.txt");
        begin.m_itemIndex = row;
        browser->OnBeginLabelEdit(begin);
        DialogDriver answer;
        wxListEvent edit(wxEVT_LIST_END_LABEL_EDIT, browser->GetId());
        edit.m_itemIndex = row;
        edit.m_item.SetText(c.label);
        edit.SetEditCanceled(c.cancelled);
        browser->OnEndLabelEdit(edit);
        EXPECT_TRUE(browser->renames.empty()) << c.label;
        EXPECT_EQ(answer.messageBoxes.size(), c.boxes) << c.label;
    }
}

// The list starts an in-place edit some time after a click on a selected
// row. A command since that click wins over it, and a command first ends an
// edit under way.
TEST_F(BrowserViewTest, CommandsWinOverInPlaceEdits) {
    TestBrowser* browser = Make();
    const long beta = browser->FindRowByName("beta.txt");
    browser->Select({beta});
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    browser->OnMouseDown(click);
    {
        DialogDriver answer;
        wxTextCtrl* lateEdit = nullptr;
        // The click's edit comes due while the delete question is up.
        answer.whileBoxShows = [&] { lateEdit = browser->EditLabel(beta); };
        wxKeyEvent del = Key(WXK_DELETE);
        browser->OnChar(del);
        // Needed before the next check: had the question not been shown, `lateEdit` would be null
        // just because its callback never ran.
        ASSERT_EQ(answer.messageBoxes.size(), 1u);
        EXPECT_EQ(lateEdit, nullptr);
        EXPECT_EQ(browser->GetEditControl(), nullptr);
        EXPECT_EQ(browser->deletes, (std::vector<std::string>{"beta.txt"}));
    }
    browser->OnMouseDown(click);
    const long alpha = browser->FindRowByName("Alpha.mp3");
    // The new click counts again: the delete before it must not block edits for good, so this one
    // opens and gives the command below an edit to end.
    ASSERT_NE(browser->EditLabel(alpha), nullptr) << "a click alone may start an edit";
    browser->Select({alpha});
    DialogDriver cancel(wxID_CANCEL);
    // Starts as true so that the check below also fails if the question never appears and the
    // callback does not run.
    bool editOpenAtTheQuestion = true;
    cancel.whileBoxShows = [&] { editOpenAtTheQuestion = browser->GetEditControl() != nullptr; };
    browser->DeleteSelectedItems();
    EXPECT_FALSE(editOpenAtTheQuestion);
    EXPECT_EQ(browser->GetEditControl(), nullptr);
    // The edit cut short by the command must not be taken as a finished one and turned into a
    // rename.
    EXPECT_TRUE(browser->renames.empty());
}

TEST_F(BrowserViewTest, DeleteConfirmationTexts) {
    // The selected rows choose the wording: files alone, folders alone, or a mixture, which is
    // called "files and folders" at first and "objects" in the warning. In the local tree row 1 is
    // a.txt; in the remote one rows 0 and 1 are Docs and Alpha.mp3.
    const struct {
        bool remote;
        std::vector<long> rows;
        const char* what;
        const char* storage;
        const char* noun;
    } cases[] = {
        {false, {1}, "files", "computer", "files"},
        {true, {0}, "folders", "parcelvia account", "folders"},
        {true, {0, 1}, "files and folders", "parcelvia account", "objects"},
    };
    for (const auto& c : cases) {
        TestTree local(false);
        local.Add("/", Entry{"dir", true, "", 0});
        local.Add("/", Entry{"a.txt", false, "", 1});
        auto* browser = new TestBrowser(frame, c.remote ? remote : local, host, 0x3DFF, true, &cache);
        browser->CreateColumns(false);
        browser->SetCurrentFolder("/");
        browser->Populate(true);
        browser->Select(c.rows);
        const auto labels = browser->Labels();
        {
            // The question is cancelled first, to show that nothing is deleted and no row changes.
            // The block ends this driver's life before the one that answers OK is made.
            DialogDriver cancel(wxID_CANCEL);
            browser->DeleteSelectedItems();
            ASSERT_EQ(cancel.messageBoxes.size(), 1u);
            EXPECT_EQ(cancel.messageBoxes[0], std::string("You are about to delete one or more ") + c.what +
                                                  " from your " + c.storage +
                                                  ".\nWARNING: This action can NOT be reversed. The " +
                                                  c.noun + " will be removed permanently.\nAre you sure?");
            EXPECT_EQ(cancel.boxCaptions[0], "Confirm action");
            EXPECT_TRUE(browser->deletes.empty());
            EXPECT_EQ(browser->Labels(), labels);
        }
        DialogDriver ok(wxID_OK);
        browser->DeleteSelectedItems();
        EXPECT_EQ(browser->deletes.size(), c.rows.size());
        if (!c.remote) {
            EXPECT_EQ(browser->Labels(), (std::vector<std::string>{"dir"})) << "the deleted file's row went";
        }
        browser->Destroy();
    }
}

TEST_F(BrowserViewTest, CutAndPasteWithNothingSelected) {
    TestBrowser* browser = Make();
    browser->Select({1, 2});
    browser->OnCut(none);
    const wxString site = PublicSiteAddress();
    // The buffer holds one link per item in row order, each closed by "|" and an empty line. It is
    // the same form that the drop test uses for links of the service.
    EXPECT_EQ(browser->GetCutBuffer(), site + "/file/aaa111|\n\n" + site + "/file/bbb222|\n\n");
    browser->Select({});
    browser->OnPaste(none);
    EXPECT_EQ(browser->moves, (std::vector<std::string>{"-|aaa111,bbb222|"})) << "no target row";
    EXPECT_TRUE(browser->GetCutBuffer().empty());
    std::unique_ptr<wxMenu> menu = browser->BuildContextMenu();
    // The paste emptied the buffer, so there is nothing left to paste and the menu entry is
    // disabled.
    EXPECT_FALSE(menu->IsEnabled(wxID_PASTE));
}

TEST_F(BrowserViewTest, CopyLinksPutsThemOnTheClipboard) {
    // Added before Make, because the listing is made there.
    remote.Add("/", Entry{"direct.bin", false, "ccc333", 1});
    TestBrowser* browser = Make();
    for (long row = 0; row < browser->GetItemCount(); ++row) {
        PVFileBrowserItem* item = browser->GetRowItem(row);
        item->SetDownloadPageURL("https://page/" + item->GetItemID(false));
        if (item->GetName() == "direct.bin") {
            item->SetDirectDownloadURL("https://direct/ccc333");
        }
    }
    browser->Select({0, 1, 2});  // the folder is not shared and stays so
    // The answer to the question about sharing the folder is no, so the folder is left out and the
    // copy goes on with the two files. Their links are each followed by a carriage return and line
    // feed, the last one included.
    browser->shareAnswer = false;
    browser->CopyLinksToClipboard();
    EXPECT_EQ(browser->calls.back(), "AskShared copy");
    // The clipboard has to be opened before it can be read, and is closed again right after so
    // that others can use it.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), "https://page/aaa111\r\nhttps://page/bbb222\r\n");
}

TEST_F(BrowserViewTest, SendLinksAfterTheShareQuestionFindItemsAgain) {
    TestBrowser* browser = Make();
    browser->Select({0, 1});
    browser->shareAnswer = true;
    // The folder is listed again while the question is open, which replaces the rows behind the
    // selection. The mail must still name the folder and the file that were chosen before the
    // question.
    browser->duringShareQuestion = [browser] { browser->Populate(false); };
    wxCommandEvent send(wxEVT_MENU, ID_BROWSER_SENDLINK);
    browser->OnSendLink(send);
    EXPECT_EQ(browser->mails, (std::vector<std::string>{"1:aaa111 1:ddd444"}));
}

TEST_F(BrowserViewTest, Drops) {
    TestBrowser* browser = Make();
    // Two local links: one addition with both lines, into the current folder.
    const wxString local = "file:///home/u/a.txt\n\nfile:///home/u/b.txt\n\n";
    // The answer is wxDragNone although the links were queued, so the returned value does not tell
    // whether a drop of local files was taken; the host's queue does.
    EXPECT_EQ(browser->OnDropText(local, 5, 5, wxDragCopy), wxDragNone);
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0].text, local);
    EXPECT_TRUE(host.queued[0].usecurrentfolder);
    EXPECT_FALSE(host.queued[0].shared);

    // Service links dropped on the folder row's real coordinates.
    wxRect rect;
    ASSERT_TRUE(browser->GetRowRect(0, rect, wxLIST_RECT_LABEL));
    // Drops arrive in the coordinates of the rows' own window, below the header.
    ASSERT_NE(browser->GetRowsWindow(), browser);
    // GetRowRect counts from the window of the rows and GetItemRect from the whole control. The
    // two differ by the height of the header, here read from the position of the rows' window.
    // Mixing them up would put a drop on the wrong row.
    wxRect listRect;
    browser->GetItemRect(0, listRect, wxLIST_RECT_LABEL);
    EXPECT_EQ(listRect.GetY() - rect.GetY(), browser->GetRowsWindow()->GetPosition().y);
    const wxString site = PublicSiteAddress();
    // Two of the four links are usable. "bad id" contains a space and "toolongid9" has ten
    // characters where the accepted ids have six; both are left out, and the valid file and folder
    // still move together to "Docs".
    const wxString links = site + "/file/aaa111|\n\n" + site + "/folder/fol123|\n\n" + site +
                           "/file/bad id|\n\n" + site + "/file/toolongid9|\n\n";
    EXPECT_EQ(browser->OnDropText(links, rect.GetX() + 5, rect.GetY() + rect.GetHeight() / 2, wxDragCopy),
              wxDragCopy);
    EXPECT_EQ(browser->moves, (std::vector<std::string>{"Docs|aaa111|fol123"}));
    EXPECT_TRUE(host.HasDebug("bad id"));

    // Inside a share: the box, nothing queued or moved.
    browser->sharedRemote = true;
    {
        DialogDriver answer;
        EXPECT_EQ(browser->OnDropText(local, 5, 5, wxDragCopy), wxDragNone);
        EXPECT_EQ(answer.messageBoxes,
                  (std::vector<std::string>{
                      "You cannot upload a file to another user's shared folder or modify it."}));
    }
    EXPECT_EQ(host.queued.size(), 1u);
    browser->sharedRemote = false;
    frame->GetSizer()->Detach(browser);
    browser->Destroy();

    // Without ALLOW_DROP nothing is taken.
    TestBrowser* folders = Make(0x808);
    EXPECT_EQ(folders->OnDropText(local, 5, 5, wxDragCopy), wxDragNone);
    EXPECT_EQ(folders->OnDragOver(wxEmptyString, 5, 5, wxDragCopy), wxDragNone);
    EXPECT_EQ(host.queued.size(), 1u);
    EXPECT_TRUE(folders->moves.empty());
}

TEST_F(BrowserViewTest, DragOverAnswers) {
    TestBrowser* browser = Make();
    wxRect rect;
    ASSERT_TRUE(browser->GetRowRect(1, rect, wxLIST_RECT_LABEL));
    const wxPoint file(rect.GetX() + 5, rect.GetY() + rect.GetHeight() / 2);
    EXPECT_EQ(browser->OnDragOver(wxEmptyString, file.x, file.y, wxDragCopy), wxDragCopy);
    // A link to an item of the service would mean a move into the row under the mouse, and a file
    // cannot take one, so the same spot that accepted the drag above now refuses it.
    EXPECT_EQ(browser->OnDragOver(PublicSiteAddress() + "/file/aaa111|", file.x, file.y, wxDragCopy),
              wxDragNone);
    // An x of -1 lies outside the window, which is refused whatever is dragged.
    EXPECT_EQ(browser->OnDragOver(wxEmptyString, -1, 4, wxDragCopy), wxDragNone);
}

TEST_F(BrowserViewTest, AutoScrollTimerAtTheEdgeRows) {
    for (int i = 0; i < 60; ++i) {
        // Sixty more rows make the list longer than the window, so that it can scroll at all.
        remote.Add("/", Entry{wxString::Format("file%02d", i), false, wxString::Format("id%04d", i), 1});
    }
    TestBrowser* browser = Make();
    wxTimer& timer = browser->GetDragTimer();
    // Gives a point close to the upper or lower edge of the row, not its centre: one pixel below
    // the top, or two above the bottom. The delay of the timer depends on which half of an edge
    // row the mouse is over.
    const auto middleOf = [browser](long row, bool upperHalf) {
        wxRect rect;
        EXPECT_TRUE(browser->GetRowRect(row, rect, wxLIST_RECT_BOUNDS));
        return wxPoint(rect.GetX() + 5, rect.GetY() + (upperHalf ? 1 : rect.GetHeight() - 2));
    };
    // Over the first row of the list nothing scrolls.
    wxPoint p = middleOf(0, true);
    browser->AutoScrollOnDrag(p.x, p.y, true);
    EXPECT_FALSE(timer.IsRunning());

    // Scrolls down so that rows are hidden above the first visible one; only then does the upper
    // edge have somewhere to scroll to.
    browser->EnsureVisible(30);
    const long top = browser->GetTopItem();
    ASSERT_GT(top, 0);
    p = middleOf(top, true);
    browser->AutoScrollOnDrag(p.x, p.y, true);
    ASSERT_TRUE(timer.IsRunning());
    EXPECT_TRUE(timer.IsOneShot());
    EXPECT_EQ(timer.GetInterval(), 1000);
    timer.Stop();
    p = middleOf(top, false);
    // With false as the last argument the call acts as a tick of the timer: it moves the list up
    // by one row and starts the timer again with 300 milliseconds. The call with true before it
    // merely armed the timer with 1000.
    browser->AutoScrollOnDrag(p.x, p.y, false);
    EXPECT_EQ(timer.GetInterval(), 300);
    EXPECT_EQ(browser->GetTopItem(), top - 1) << "a tick scrolls one row";
    timer.Stop();

    // GetCountPerPage counts the rows that fit completely, so this is the row just below them, at
    // the lower edge of the window. In its lower half the delay is 1000 milliseconds, and in its
    // upper half, further from the edge, 2000.
    const long bottom = browser->GetTopItem() + browser->GetCountPerPage();
    p = middleOf(bottom, false);
    browser->AutoScrollOnDrag(p.x, p.y, true);
    ASSERT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), 1000);
    timer.Stop();
    p = middleOf(bottom, true);
    browser->AutoScrollOnDrag(p.x, p.y, true);
    EXPECT_EQ(timer.GetInterval(), 2000);
    timer.Stop();
}

TEST(ToolTips, Table) {
    // The moment is passed to ToolTipText, so the results do not depend on the clock of the
    // machine.
    const int64_t now = 1'700'000'000;
    auto folder = std::make_unique<PVFileBrowserItemRemote>("Shared stuff");
    folder->SetFolderID("abc123");
    folder->SetShared(true);
    folder->SetPublicURL("https://www.localhost/folder/abc123");
    auto localFolder = std::make_unique<PVFileBrowserItemLocal>("/data/dir");
    // Setting a folder id, even an empty one, makes the item a folder, and its tip has no size
    // line. The file below gets an empty file id in the same way.
    localFolder->SetFolderID(wxEmptyString);
    auto localFile = std::make_unique<PVFileBrowserItemLocal>("/data/big.iso");
    localFile->SetFileID(wxEmptyString);
    // An unknown size still gets its line, written as "-". Local items have no line about
    // downloads, unlike the remote files below.
    localFile->SetSize(-1);
    auto downloaded = std::make_unique<PVFileBrowserItemRemote>("a.txt");
    downloaded->SetFileID("aaa111");
    downloaded->SetSize(10);
    downloaded->SetDownloads(3);
    downloaded->SetDescription("notes");
    downloaded->SetDownloadLimit(5);
    auto fresh = std::make_unique<PVFileBrowserItemRemote>("b.txt");
    fresh->SetFileID("bbb222");
    fresh->SetSize(2048);
    // A time limit is enough for the closing line about restrictions, just as the download limit
    // is for the file before. The limit is one hour and the file was filled two hours before
    // `now`; the line is there all the same.
    fresh->SetTimeLimit(3600);
    fresh->SetFillTime(now - 7200);
    const struct {
        const PVFileBrowserItem& item;
        const char* text;
    } cases[] = {
        {*folder, "Shared stuff\nShared: yes\nPublic URL: https://www.localhost/folder/abc123"},
        {*localFolder, "dir"},
        {*localFile, "big.iso\nSize: -"},
        {*downloaded,
         "a.txt\nSize: 10bytes\nDownloaded: 3 times\nDescription: notes\n\nDownload restrictions active."},
        {*fresh, "b.txt\nSize: 2kB\nNever downloaded\n\nDownload restrictions active."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PVFileBrowser::ToolTipText(c.item, now), c.text);
    }
}

// The tip under a resting mouse describes the row as it is now.
TEST_F(BrowserViewTest, TheToolTipFollowsTheRowUnderTheMouse) {
    TestBrowser* browser = Make();
    const auto tip = [browser] { return std::string(browser->GetToolTipText().utf8_str()); };
    const long beta = browser->FindRowByName("beta.txt");
    wxRect rect;
    ASSERT_TRUE(browser->GetRowRect(beta, rect));
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(rect.GetPosition() + wxPoint(5, rect.height / 2));
    // The motion event goes straight to the rows' window, so neither a real pointer nor its
    // position on the screen matters.
    browser->GetRowsWindow()->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(tip(), "beta.txt\nSize: 2kB\nNever downloaded");
    // The copy keeps the item's id, so the update replaces this row. No mouse event follows: the
    // browser has to remember which row the mouse rests on and renew the tip itself.
    PVFileBrowserItemRemote changed(*browser->GetRowItem(beta));
    changed.SetDownloads(3);
    browser->UpdateItem(changed);
    EXPECT_EQ(tip(), "beta.txt\nSize: 2kB\nDownloaded: 3 times");
    // Once the mouse has left, changes leave the tip alone.
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    browser->GetRowsWindow()->GetEventHandler()->ProcessEvent(leave);
    changed.SetDownloads(4);
    browser->UpdateItem(changed);
    EXPECT_EQ(tip(), "beta.txt\nSize: 2kB\nDownloaded: 3 times");
}

// A row's tip does not cover the context menu, nor a dialog opened from it:
// it goes when either opens, a change of the row while it is open does not
// bring it back, and only the next move of the mouse does.
TEST_F(BrowserViewTest, TheToolTipStaysAwayWhileAMenuOrADialogIsOpen) {
    TestBrowser* browser = Make();
    const auto tip = [browser] { return std::string(browser->GetToolTipText().utf8_str()); };
    const long beta = browser->FindRowByName("beta.txt");
    wxRect rect;
    ASSERT_TRUE(browser->GetRowRect(beta, rect));
    // The rectangle is taken once and stays right, because the updates below change the number of
    // downloads and not the name, so the row keeps its place.
    const auto moveOverRow = [&] {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(rect.GetPosition() + wxPoint(5, rect.height / 2));
        browser->GetRowsWindow()->GetEventHandler()->ProcessEvent(move);
    };
    PVFileBrowserItemRemote changed(*browser->GetRowItem(beta));
    // While it is open, the row changes and its tip is read.
    const auto whileOpen = [&](std::vector<std::string>& seen, int downloads) {
        seen.push_back(tip());
        changed.SetDownloads(downloads);
        browser->UpdateItem(changed);
        seen.push_back(tip());
    };

    moveOverRow();
    ASSERT_EQ(tip(), "beta.txt\nSize: 2kB\nNever downloaded");
    std::vector<std::string> seenInMenu;
    browser->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        wxMenu* menu = event.GetMenu();
        // Put off until the menu's own event loop runs: the open event arrives while the menu is
        // still being shown. `menu` is captured by value because it is a local of the handler,
        // which will have returned by then.
        browser->CallAfter([&, menu] {
            whileOpen(seenInMenu, 3);
            using PopdownFn = void (*)(void*);
            // The function is looked up at run time, so the test needs no GTK headers. It closes
            // the menu from inside its loop; ShowContextMenu does not return while the menu is up.
            if (auto popdown = reinterpret_cast<PopdownFn>(::dlsym(RTLD_DEFAULT, "gtk_menu_popdown"))) {
                popdown(menu->m_menu);
            }
        });
    });
    browser->Select({beta});
    browser->ShowContextMenu(true);
    EXPECT_EQ(seenInMenu, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(tip(), "");

    moveOverRow();
    // The change made while the menu was open was not lost: the next move of the mouse shows the
    // new count.
    ASSERT_EQ(tip(), "beta.txt\nSize: 2kB\nDownloaded: 3 times");
    std::vector<std::string> seenInDialog;
    DialogDriver driver;
    // Runs while the rename dialog is open and closes it, which lets OnRename return.
    driver.Then([&](wxDialog* dialog) {
        whileOpen(seenInDialog, 4);
        dialog->EndModal(wxID_CANCEL);
    });
    browser->OnRename(none);
    EXPECT_EQ(seenInDialog, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(tip(), "");

    moveOverRow();
    EXPECT_EQ(tip(), "beta.txt\nSize: 2kB\nDownloaded: 4 times");
}

TEST_F(BrowserViewTest, EnqueueAndForwardedCommands) {
    TestBrowser* browser = Make();
    browser->Select({});
    // With no row selected, Enqueue takes this text from the browser in place of links to selected
    // items.
    browser->defaultSource = PublicSiteAddress() + "/folder/0|";
    browser->Enqueue();
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0].text, browser->defaultSource);
    browser->Select({1});
    // Inside someone's share the queued entry is marked as shared and does not use the current
    // folder.
    browser->sharedRemote = true;
    browser->Enqueue();
    ASSERT_EQ(host.queued.size(), 2u);
    EXPECT_EQ(host.queued[1].text, PublicSiteAddress() + "/file/aaa111|\n\n");
    EXPECT_TRUE(host.queued[1].shared);
    EXPECT_FALSE(host.queued[1].usecurrentfolder);
    browser->StartItems();
    browser->StopItems();
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(host.stops, 1);
    // Activating a file row queues it too.
    browser->sharedRemote = false;
    browser->Select({2});
    browser->OnItemAction(2);
    EXPECT_EQ(host.queued.size(), 3u);
}

TEST_F(BrowserViewTest, NotReadyVetoesListEvents) {
    TestBrowser* browser = Make();
    host.ready = false;
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, browser->GetId());
    activate.m_itemIndex = 0;
    browser->OnItemActivated(activate);
    // The veto has to come before any effect: the folder stays the same, and a drop is neither
    // taken nor queued while the host is not ready.
    EXPECT_FALSE(activate.IsAllowed());
    EXPECT_EQ(browser->GetCurrentFolder(), "/");
    EXPECT_EQ(browser->OnDropText("file:///x", 1, 1, wxDragCopy), wxDragNone);
    EXPECT_TRUE(host.queued.empty());
}

TEST_F(BrowserViewTest, PathLabelIsShortenedToFit) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, frame, "Remote");
    TestBrowser* browser = Make();
    browser->SetPathLabelSizer(box);
    browser->SetDisplayPath("/short/");
    browser->UpdatePathLabel();
    EXPECT_EQ(box->GetStaticBox()->GetLabel(), "Remote:  /short/");
    browser->SetSize(200, 200);
    // Too long for a browser 200 pixels wide. The path is cut at its beginning, with "(...)" for
    // the part left out, because the end names the folder one is in.
    browser->SetDisplayPath("/a very long folder name/another very long folder name/and the last one here/");
    browser->UpdatePathLabel();
    const wxString label = box->GetStaticBox()->GetLabel();
    EXPECT_TRUE(label.StartsWith("Remote:  (...)")) << label;
    EXPECT_TRUE(label.EndsWith("last one here/")) << label;
    // The sizer was never handed to the frame, so the test deletes it itself.
    delete box;
}

// A remote browser lives in the host it is handed: it registers there, not
// with the application object, and without a logged-in host it sends nothing.
TEST_F(BrowserViewTest, ARemoteBrowserRegistersWithTheHostItIsHanded) {
    auto* browser = new PVFileBrowserRemote(frame, wxEmptyString, 0x3DFF, true, &cache, host);
    EXPECT_TRUE(host.IsBrowserAlive(browser));
    EXPECT_FALSE(wxGetApp().IsBrowserAlive(browser));
    EXPECT_EQ(PVFileBrowserRemote::GetMain(host), nullptr) << "the host has no main window";
    browser->Populate(false);
    EXPECT_EQ(browser->GetItemCount(), 0);
    // The destructor takes the browser off the host's list again, so the host is left without a
    // pointer to it.
    delete browser;
    EXPECT_TRUE(host.browsers.empty());
}

// A remote browser on a clock of the test's.
class ClockedRemote : public PVFileBrowserRemote {
public:
    using PVFileBrowserRemote::PVFileBrowserRemote;
    int64_t now = 0;

protected:
    // Replaces the time source of the browser, so a test can move time forward between the listing
    // and the drawing of a row by setting `now`.
    int64_t Now() const override { return now; }
};

// Only the rows drawn have their detail texts formed, when first drawn; each is
// formed from the item and the moment of the listing, so that a row drawn long
// after the listing shows what a row drawn at once shows (texts, colour and
// icon): the time limit that has run out since still shows its end and what was
// left, and the colour stays.
TEST_F(BrowserViewTest, ARowPaintedLateShowsWhatItShowedAtTheListing) {
    const int64_t listed = 1'700'000'000;
    const auto list = [&](ClockedRemote& browser) {
        browser.now = listed;
        browser.CreateColumns(false);
        browser.SetCurrentFolder("/abc123/");
        // PopulateStart returns the number of this listing, and the items and the end are handed
        // in with the same number. The listing is done by hand here, so no server is needed.
        const int population = browser.PopulateStart(false);
        const auto add = [&](const char* name, auto&& set) {
            auto item = std::make_unique<PVFileBrowserItemRemote>(name);
            item->SetFileID("fff111");
            item->SetSize(1000);
            item->SetTime(listed - 86400);
            set(*item);
            browser.AddItem(std::move(item), population);
        };
        // Filled 3000 seconds before the listing with a limit of 3600, so 600 seconds are left
        // when it is listed and none when the late browser is drawn.
        add("runs out soon.txt", [&](PVFileBrowserItem& item) {
            item.SetTimeLimit(3600);
            item.SetFillTime(listed - 3000);
        });
        add("limited.txt", [&](PVFileBrowserItem& item) {
            item.SetDownloads(5);
            item.SetLastDownloadTime(listed - 60);
            item.SetDownloadLimit(3);
        });
        add("plain.txt", [](PVFileBrowserItem& item) { item.SetDescription("notes"); });
        auto folder = std::make_unique<PVFileBrowserItemRemote>("Folder");
        folder->SetFolderID("ddd444");
        folder->SetShared(true);
        browser.AddItem(std::move(folder), population);
        browser.PopulateEnd(population);
    };
    // Reading every cell is what forms the texts, so the first call of this stands for the first
    // drawing of the rows. The colour and the icon are included because they must not change with
    // time either.
    const auto shown = [](ClockedRemote& browser) {
        std::vector<std::string> rows;
        for (long row = 0; row < browser.GetItemCount(); ++row) {
            wxListItem icon;
            icon.SetId(row);
            icon.SetMask(wxLIST_MASK_IMAGE);
            browser.GetItem(icon);
            std::string text =
                (browser.GetModel().GetRow(row).red ? "red " : "plain ") + std::to_string(icon.GetImage());
            for (int column = 0; column < browser.GetColumnCount(); ++column) {
                text += " | " + std::string(browser.GetItemText(row, column).utf8_str());
            }
            rows.push_back(text);
        }
        return rows;
    };
    auto* atOnce = new ClockedRemote(frame, wxEmptyString, 0x3DFF, true, &cache, host);
    list(*atOnce);
    // Read while the clock still stands at the listing; these rows are the measure for both later
    // readings.
    const std::vector<std::string> expected = shown(*atOnce);
    auto* late = new ClockedRemote(frame, wxEmptyString, 0x3DFF, true, &cache, host);
    list(*late);
    late->now = listed + 7200;  // the time limit ran out an hour ago
    atOnce->now = late->now;
    // Four items were added, and the dots row makes five because the folder is not the root.
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(shown(*late), expected);
    EXPECT_EQ(shown(*atOnce), expected) << "texts drawn once stay";
    const long soon = late->FindRowByName("runs out soon.txt");
    ASSERT_GE(soon, 0);
    // Column 8 holds the text about the limit. These checks make sure that the two browsers do not
    // agree merely because both show nothing there.
    EXPECT_NE(late->GetItemText(soon, 8), "None");
    EXPECT_TRUE(late->GetItemText(soon, 8).EndsWith(" remaining)")) << late->GetItemText(soon, 8);
    EXPECT_TRUE(late->GetModel().GetRow(soon).red);
    delete late;
    delete atOnce;
}

// ---------------------------------------------------------------------------
// The panel

class PanelTest : public BrowserViewTest {
protected:
    PVFileBrowserPanel* MakePanel(bool local, uint32_t allowed = 0x3DFF) {
        // The panel does not make its browser itself but calls this function, once at the start
        // and again for a view switch. `made` counts the calls, and the tests get a recording
        // TestBrowser in place of a real one.
        auto* panel = new PVFileBrowserPanel(
            frame, local, wxEmptyString, allowed,
            [this](wxWindow* parent, uint32_t bits, bool report, const wxString& prefix) {
                auto* browser = new TestBrowser(parent, remote, host, bits, report, &cache, prefix);
                ++made;
                return browser;
            },
            host);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(panel, 1, wxEXPAND);
        frame->Show();
        frame->Layout();
        return panel;
    }
    // The cast holds because the function given to the panel creates nothing but TestBrowser
    // objects. Call it again after SwitchView, which puts another browser in the panel.
    static TestBrowser* Browser(PVFileBrowserPanel* panel) {
        return static_cast<TestBrowser*>(panel->GetBrowser());
    }
    int made = 0;
};

TEST_F(PanelTest, ButtonsNamesAndTips) {
    PVFileBrowserPanel* remotePanel = MakePanel(false);
    EXPECT_EQ(remotePanel->GetName(), "Remote browser control");
    EXPECT_EQ(remotePanel->GetBrowser()->GetName(), "Remote browser");
    EXPECT_TRUE(remotePanel->GetBrowser()->HasFlag(wxLC_EDIT_LABELS));
    for (const int id : {ID_PANEL_DESKTOP, ID_PANEL_DOCUMENTS, ID_PANEL_CHOOSE}) {
        EXPECT_EQ(remotePanel->FindWindow(id), nullptr) << id;
    }
    wxWindow* up = remotePanel->FindWindow(wxID_UP);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->GetName(), "Go to the parent folder");
    EXPECT_EQ(up->GetToolTipText(), "Go to the parent folder");
    EXPECT_NE(remotePanel->FindWindow(ID_PANEL_VIEW), nullptr);
    EXPECT_EQ(remotePanel->GetSearchField()->GetName(), "Search files");
    // Destroys the remote panel together with its sizer item, so the local panel below has the
    // frame to itself.
    frame->GetSizer()->Clear(true);

    PVFileBrowserPanel* localPanel = MakePanel(true, 0x3D0F);
    for (const int id : {ID_PANEL_DESKTOP, ID_PANEL_DOCUMENTS, ID_PANEL_CHOOSE}) {
        EXPECT_NE(localPanel->FindWindow(id), nullptr) << id;
    }
    wxCommandEvent desktop(wxEVT_BUTTON, ID_PANEL_DESKTOP);
    localPanel->OnButton(desktop);
    EXPECT_EQ(Browser(localPanel)->calls.back(), "GoDesktop");
}

// The local pane of a main window 1180 pixels wide: half of it, less the
// splitter's sash.
TEST_F(PanelTest, LocalToolRowFitsOnOneLineInHalfOfANarrowWindow) {
    // 1180 / 2 - 4 gives 586 pixels. The size is set before the panel is made, so its first layout
    // already has this width.
    frame->SetClientSize(1180 / 2 - 4, 500);
    PVFileBrowserPanel* panel = MakePanel(true, 0x3D0F);
    const int top = panel->FindWindow(wxID_BACKWARD)->GetPosition().y;
    for (const int id : {ID_PANEL_CHOOSE, ID_PANEL_VIEW}) {
        EXPECT_EQ(panel->FindWindow(id)->GetPosition().y, top) << id;
    }
    wxWindow* search = panel->GetSearchField();
    // The field may be less high than the buttons or placed differently on the line, so equal tops
    // are not required: it must start above the lower edge of the buttons, which it would not on a
    // second line.
    EXPECT_LT(search->GetPosition().y, top + panel->FindWindow(wxID_BACKWARD)->GetSize().GetHeight());
    EXPECT_LE(search->GetRect().GetRight(), panel->GetClientSize().GetWidth());
}

// A window that starts narrow (the tool row on two lines) and is then
// widened, as a maximized start is: the row goes back to one line and the
// list follows it up, leaving no empty band above the list.
TEST_F(PanelTest, AWidenedPanelLeavesNoEmptyBandAboveTheList) {
    frame->SetClientSize(370, 500);
    PVFileBrowserPanel* panel = MakePanel(true, 0x3D0F);
    wxWindow* back = panel->FindWindow(wxID_BACKWARD);
    // Checks the starting point: were the row on one line already at 370 pixels, the widening
    // would prove nothing.
    ASSERT_GT(panel->GetSearchField()->GetPosition().y, back->GetRect().GetBottom()) << "not on two lines";
    // Widened as the window manager widens it: one size event.
    frame->SetClientSize(1180 / 2 - 4, 500);
    // Waits in the event loop until the new size has really arrived, since the resize goes through
    // the window system. The panel ends near 586 pixels, so 500 tells it from the old 370.
    ASSERT_TRUE(
        pvtest::RunLoopUntil([&] { return panel->GetSize().GetWidth() > 500; }, std::chrono::seconds(10)));
    wxWindow* search = panel->GetSearchField();
    ASSERT_LT(search->GetPosition().y, back->GetRect().GetBottom()) << "not on one line";
    const int rowBottom = std::max(back->GetRect().GetBottom(), search->GetRect().GetBottom());
    // GetBottom gives the last pixel inside a rectangle, so 1 leads to the first free one, and up
    // to 4 more are allowed as a gap.
    EXPECT_LE(panel->GetBrowser()->GetPosition().y, rowBottom + 1 + 4);
}

TEST_F(PanelTest, TheMainWindowDrivesThePanelAsAPane) {
    PVFileBrowserPanel* panel = MakePanel(false);
    // Used through the interface from here on, so the test covers the calls a main window can make
    // without knowing the panel's class.
    PVBrowserPane& pane = *panel;
    EXPECT_EQ(pane.GetWindow(), panel);
    Browser(panel)->SetCurrentFolder("/");
    pane.Populate(true);
    EXPECT_EQ(Browser(panel)->Labels().size(), 4u);
    // The first listing has nothing before it and so adds no entry for going back.
    EXPECT_EQ(Browser(panel)->GetHistoryEntries(true).size(), 0u);
    pane.ClearItems();
    EXPECT_TRUE(Browser(panel)->Labels().empty());
    // Both the rows shown and the items behind them must be gone, or a later filter or sort could
    // bring the rows back.
    EXPECT_TRUE(Browser(panel)->GetModel().GetItems().empty());
}

TEST_F(PanelTest, ExtendedVoiceoverForcesReportViewWithoutSwitch) {
    // The saved view asks for the list view, and the first panel follows it. The second panel must
    // use the report view all the same, because ExtendedVoiceover outweighs the saved choice, and
    // it offers no button to switch.
    wxConfigBase::Get()->Write("LastRemoteView", "icon");
    {
        PVFileBrowserPanel* panel = MakePanel(false);
        EXPECT_FALSE(panel->GetBrowser()->IsReportView());
        frame->GetSizer()->Clear(true);
    }
    wxConfigBase::Get()->Write("ExtendedVoiceover", 1L);
    PVFileBrowserPanel* panel = MakePanel(false);
    EXPECT_TRUE(panel->GetBrowser()->IsReportView());
    EXPECT_EQ(panel->FindWindow(ID_PANEL_VIEW), nullptr);
}

TEST_F(PanelTest, SearchAppliesOnceAfterTheDelayAndColoursTheField) {
    PVFileBrowserPanel* panel = MakePanel(false);
    TestBrowser* browser = Browser(panel);
    browser->SetCurrentFolder("/");
    browser->Populate(true);
    wxTextCtrl* field = panel->GetSearchField();
    for (const char* text : {"a", "al", "alp"}) {
        // ChangeValue sends no text event, unlike typing, so the handler is called by hand once
        // for each step.
        field->ChangeValue(text);
        wxCommandEvent changed(wxEVT_TEXT, ID_PANEL_SEARCH);
        panel->OnSearchChanged(changed);
        EXPECT_EQ(browser->Labels().size(), 4u) << "nothing filtered before the timer";
    }
    EXPECT_TRUE(panel->GetSearchTimer().IsOneShot());
    EXPECT_EQ(panel->GetSearchTimer().GetInterval(), 200);
    // The test does not wait for the 200 milliseconds; it delivers the tick itself.
    wxTimerEvent tick(panel->GetSearchTimer());
    panel->OnSearchTimer(tick);
    EXPECT_EQ(browser->Labels(), (std::vector<std::string>{"Alpha.mp3"}));
    EXPECT_EQ(field->GetForegroundColour(), *wxRED);
    // The one listing is the Populate call above. The filter works on the items already loaded,
    // and clearing it brings all four back without asking again.
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"Populate"})) << "a search lists nothing";
    field->ChangeValue("");
    panel->OnSearchTimer(tick);
    EXPECT_EQ(field->GetForegroundColour(), *wxBLACK);
    EXPECT_EQ(browser->Labels().size(), 4u);
}

TEST_F(PanelTest, HistoryMenusAndButtons) {
    PVFileBrowserPanel* panel = MakePanel(false);
    TestBrowser* browser = Browser(panel);
    browser->SetCurrentFolder("/");
    browser->Populate(true);
    EXPECT_FALSE(panel->FindWindow(wxID_BACKWARD)->IsEnabled());
    EXPECT_FALSE(panel->FindWindow(ID_PANEL_BACK_HISTORY)->IsEnabled());
    EXPECT_FALSE(panel->FindWindow(wxID_UP)->IsEnabled()) << "at the root";
    // Fifteen folders after the root leave fifteen places to go back to, more than the ten ids
    // 16000 to 16009 that the menu has room for.
    for (int i = 0; i < 15; ++i) {
        browser->SetCurrentFolder(wxString::Format("/f%02d/", i));
        browser->Populate(true);
    }
    EXPECT_TRUE(panel->FindWindow(wxID_BACKWARD)->IsEnabled());
    EXPECT_TRUE(panel->FindWindow(wxID_UP)->IsEnabled());
    std::unique_ptr<wxMenu> menu = panel->BuildHistoryMenu(true);
    ASSERT_NE(menu, nullptr);
    int entries = 0;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        entries += item->GetId() >= 16000 && item->GetId() <= 16009 ? 1 : 0;
    }
    EXPECT_EQ(entries, 10);
    EXPECT_NE(menu->FindItem(16009), nullptr);
    EXPECT_EQ(panel->GetHistoryMenuEntries().size(), 10u);
    // Nothing has been gone back from yet, so there is no way forward, and the result is null
    // instead of an empty menu.
    EXPECT_EQ(panel->BuildHistoryMenu(false), nullptr);
    // 16002 is the third entry. The history begins with the root and /f00/, so counted from the
    // oldest the third is /f01/.
    wxCommandEvent jump(wxEVT_MENU, 16002);
    panel->OnHistoryJump(jump);
    EXPECT_EQ(browser->GetCurrentFolder(), "/f01/");
    EXPECT_TRUE(panel->FindWindow(wxID_FORWARD)->IsEnabled());
}

TEST_F(PanelTest, ViewSwitchKeepsItemsAndSearchWithoutListing) {
    PVFileBrowserPanel* panel = MakePanel(false);
    TestBrowser* browser = Browser(panel);
    browser->SetCurrentFolder("/");
    browser->Populate(true);
    browser->SetCurrentFolder("/ddd444/");
    browser->Populate(true);
    // No timer tick follows, so the new browser has to take the search text straight from the
    // field. The dots row is shown although it does not match.
    panel->GetSearchField()->ChangeValue("inner");
    panel->SwitchView();
    TestBrowser* switched = Browser(panel);
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(switched->IsReportView());
    EXPECT_EQ(switched->Labels(), (std::vector<std::string>{"..", "inner.pdf"}));
    EXPECT_TRUE(switched->calls.empty()) << "no listing";
    // The old browser had the root in its history; the new one starts without entries.
    EXPECT_TRUE(switched->GetHistoryEntries(true).empty());
    EXPECT_EQ(switched->GetCurrentFolder(), "/ddd444/");
    EXPECT_EQ(host.lastControl, switched);
}

// A folder name holding "/" stays one level across a view switch.
TEST_F(PanelTest, AViewSwitchKeepsWholeFolderNames) {
    remote.Add("/", Entry{"a/b", true, "abc123", 0});
    PVFileBrowserPanel* panel = MakePanel(false);
    TestBrowser* browser = Browser(panel);
    browser->SetCurrentFolder("/");
    browser->Populate(true);
    browser->OnItemAction(browser->FindRowByName("a/b"));
    ASSERT_EQ(browser->GetDisplayPath(), "/a/b/");
    panel->SwitchView();
    TestBrowser* switched = Browser(panel);
    // Split at each "/", the path "/a/b/" would look like two levels and lead to "/a/". The
    // browser has to know that "a/b" is one name and go straight to the root.
    switched->GoParent();
    EXPECT_EQ(switched->GetCurrentFolder(), "/");
    EXPECT_EQ(switched->GetDisplayPath(), "/");
}

TEST_F(PanelTest, AViewSwitchDuringAListingListsAgain) {
    PVFileBrowserPanel* panel = MakePanel(false);
    TestBrowser* browser = Browser(panel);
    browser->SetCurrentFolder("/");
    // Set on the first browser, whose listing therefore never finishes and leaves no items to hand
    // over. The second one is made without it, so its own listing runs to the end.
    browser->holdListing = true;
    browser->Populate(true);
    panel->SwitchView();
    TestBrowser* switched = Browser(panel);
    EXPECT_EQ(switched->calls, (std::vector<std::string>{"Populate"}));
    EXPECT_EQ(switched->Labels(), (std::vector<std::string>{"Docs", "Alpha.mp3", "beta.txt", "unknown"}));
    EXPECT_TRUE(switched->GetHistoryEntries(true).empty());
}

}  // namespace
