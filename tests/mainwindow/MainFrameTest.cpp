// The main window under a real application object, with recording parts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <string>

#include "AppTestSupport.h"
#include "GuiTestApp.h"
#include "MainFrameFakes.h"
#include "PVAppCrashHandlers.h"
#include "PVCommandIds.h"
#include "PVControlNames.h"
#include "PVDnDDropTarget.h"
#include "PVMainGUI.h"
#include "PVMessageDialog.h"
#include "PVMiscFunctions.h"
#include "PVPreferencesHost.h"
#include "PVTaskbarNotifier.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "WxText.h"

namespace {

// Holds one frame per test on top of state that outlives the test: the application object, the
// configuration, the record and the debug log. SetUp brings that state back to a known start. A
// test calls Make before Command, Key or the enabled checks, since these dereference the frame.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = wxConfigBase::Get();
        config->DeleteAll();
        // The whole record is replaced because Clear empties just the calls; the opened pages, the
        // row count and the save marker would otherwise carry over from the test before.
        Record() = FakeRecord();
        // A fresh session: an earlier test may have ended its own.
        app().GetServices().dialogs.Reset();
        app().GetServices().account.SetRunning(true);
        // The debug log keeps growing while tests run in one process. Log() cuts off what was
        // there at this point: with 500 bytes now, it returns the text from byte 500 on.
        logStart = ReadWholeFile(LogPath()).size();
    }

    void TearDown() override {
        if (frame) {
            // The application lets go of the frame before it is destroyed, so that nothing run
            // from the idle call below reaches a dying window through it.
            app().SetCPVMainGUI(nullptr);
            frame->Destroy();
        }
        // Destroy on a top-level window merely schedules the deletion; idle processing carries it
        // out. Without this call the frame would live on into the next test.
        wxTheApp->ProcessIdle();
        // Each dialog counted during the test must have been counted off again, so a test that
        // calls Add has to call Remove as often.
        EXPECT_EQ(app().GetServices().dialogs.Count(), 0);
        // No assertion fired on the way.
        EXPECT_EQ(app().GetExitCode(), 0) << Log();
    }

    static CPVTrovel& app() { return wxGetApp(); }
    std::string LogPath() const { return static_cast<GuiTestApp&>(app()).folder.File("app_stdout"); }
    // What this test wrote to the debug log.
    std::string Log() const { return ReadWholeFile(LogPath()).substr(logStart); }

    // Takes the parts by value so that a test can adjust its own copy and move it in. The record
    // is cleared last, which means tests see calls made after construction and not those of the
    // constructor itself.
    CPVMainGUI* Make(PVMainGUIParts parts = FakeParts()) {
        frame = new CPVMainGUI("Parcelvia Trovel 1.6.3", wxPoint(30, 40), wxSize(900, 700), std::move(parts));
        // The default sash positions are derived from the client area, so its size is fixed here
        // and not left to the window's borders and bars.
        frame->SetClientSize(900, 700);
        app().SetCPVMainGUI(frame);
        Record().Clear();
        return frame;
    }

    // Delivers the command synchronously: when this returns the handler has finished, including
    // any modal loop it ran. The event goes straight to the frame, so a command whose menu item is
    // disabled is delivered as well.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }

    // Sends the key as the char hook event a frame sees before its children. Just Alt and Control
    // are taken from the modifiers; the keyboard focus plays no part.
    void Key(int code, int modifiers) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.m_altDown = (modifiers & wxMOD_ALT) != 0;
        key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        key.SetEventObject(frame);
        frame->ProcessWindowEvent(key);
    }

    bool MenuEnabled(int id) const { return frame->GetMenuBar()->IsEnabled(id); }
    bool ToolEnabled(int id) const { return frame->GetCPVToolBar()->GetToolEnabled(id); }

    wxConfigBase* config = nullptr;
    // Turns null by itself when the frame is deleted. Tests use that to prove a shutdown really
    // freed the window, and TearDown uses it to avoid destroying it twice.
    wxWeakRef<CPVMainGUI> frame;
    size_t logStart = 0;
};

// --- construction -----------------------------------------------------------

TEST_F(MainFrameTest, ConstructionBuildsTheWindowDisconnected) {
    Make();
    EXPECT_EQ(pvtest::Utf8(frame->GetName()), "Parcelvia Trovel 1.6.3");
    // Pages, the activity log's first line and the status line.
    wxNotebook* notebook = frame->GetNotebook();
    ASSERT_EQ(notebook->GetPageCount(), 2u);
    EXPECT_EQ(pvtest::Utf8(notebook->GetPageText(0)), "Transfers");
    EXPECT_EQ(pvtest::Utf8(notebook->GetPageText(1)), "Activity Log");
    // Disconnected, the activity log is in front. SetConnected(true) is expected to bring page 0,
    // the transfers, forward.
    EXPECT_EQ(notebook->GetSelection(), 1);
    EXPECT_FALSE(notebook->IsEnabled());
    EXPECT_NE(
        pvtest::Utf8(frame->GetActivityLog()->GetValue()).find(": Parcelvia Trovel is up and running\n"),
        std::string::npos);
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_EQ(status->GetFieldsCount(), 5);
    EXPECT_EQ(pvtest::Utf8(status->GetName()), "status_line");
    EXPECT_EQ(pvtest::Utf8(status->GetStatusText(0)), "Disconnected.");
    // The four figures stay blank until a timer tick. The tick tests below read the uploads from
    // field 1, the bandwidth from field 3 and the disk space from field 4.
    for (int field = 1; field <= 4; ++field) {
        EXPECT_EQ(pvtest::Utf8(status->GetStatusText(field)), "") << field;
    }
    // Names, help texts and accessible names.
    struct Named {
        wxWindow* window;
        const char* name;
    };
    for (const Named& named :
         {Named{frame->GetMainSplitter(), "Main splitter"},
          Named{frame->GetBrowserSplitter(), "Local and remote browser splitter"},
          Named{notebook, "Transfers and Application Log"},
          Named{frame->GetListCtrl()->GetWindow(), "Transfers"},
          Named{frame->GetActivityLog(), "Activity log"}, Named{frame->GetUrlTextCtrl(), "Parcelvia URL:"},
          Named{frame->FindWindow(pvcmd::kUrlDownload), "Add this file to download from parcelvia"},
          Named{frame->FindWindow(pvcmd::kMultiDownload), "Add multiple files to download from parcelvia"}}) {
        SCOPED_TRACE(named.name);
        EXPECT_EQ(pvtest::Utf8(named.window->GetName()), named.name);
        EXPECT_EQ(pvtest::Utf8(named.window->GetHelpText()), named.name);
        const wxString accessible = AccessibleNameOf(named.window);
        // An empty accessible name is accepted, so the comparison applies just where one can be
        // read back.
        if (!accessible.empty()) {
            EXPECT_EQ(pvtest::Utf8(accessible), named.name);
        }
    }
    // The browsers from one factory with their action bits.
    auto* local = dynamic_cast<FakeBrowser*>(frame->GetFileBrowserLocal(false));
    auto* remote = dynamic_cast<FakeBrowser*>(frame->GetFileBrowserRemote());
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    // The two masks differ in 0x00F0 alone: the remote browser carries four more action bits, and
    // 0x3D0F is common to both.
    EXPECT_EQ(local->Actions(), 0x3D0F);
    EXPECT_EQ(remote->Actions(), 0x3DFF);
    EXPECT_FALSE(local->IsEnabled());
    EXPECT_FALSE(remote->IsEnabled());
    // The transfer list is the tools' first view.
    EXPECT_EQ(frame->GetCPVToolBar()->GetLastControl(), &frame->GetListCtrl()->GetActionTarget());
}

TEST_F(MainFrameTest, MenusAndToolsOfTheDisconnectedState) {
    Make();
    EXPECT_TRUE(MenuEnabled(pvcmd::kNewConnection));
    EXPECT_FALSE(MenuEnabled(pvcmd::kDisconnect));
    EXPECT_TRUE(MenuEnabled(pvcmd::kQuit));
    EXPECT_FALSE(MenuEnabled(pvcmd::kChooseFiles));
    EXPECT_EQ(pvtest::Utf8(frame->GetMenuBar()->GetLabel(pvcmd::kChooseFiles)),
              "&Choose files to upload\tAlt-u");
    // Windows this frame was made without: disabled, their help left as it
    // is (the program has every window, so no text says one is missing).
    for (const int id : {pvcmd::kPreferences, pvcmd::kAccountInfo, pvcmd::kAddressBook}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(MenuEnabled(id));
        EXPECT_EQ(pvtest::Utf8(frame->GetMenuBar()->GetHelpString(id)).find("Not available"),
                  std::string::npos);
    }
    EXPECT_FALSE(ToolEnabled(pvcmd::kPreferencesTool));
    EXPECT_EQ(
        pvtest::Utf8(frame->GetCPVToolBar()->GetToolShortHelp(pvcmd::kPreferencesTool)).find("Not available"),
        std::string::npos);
    EXPECT_FALSE(frame->GetUrlTextCtrl()->IsEnabled());
    // Tools in order, with only Connect carrying a tooltip.
    CPVToolBar* bar = frame->GetCPVToolBar();
    std::vector<int> ids;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (!tool->IsSeparator()) {
            ids.push_back(tool->GetId());
        }
    }
    // Written as numbers and not as pvcmd names, so that a renumbered constant fails here just
    // like a changed order. Separators were left out above, so moving one does not matter.
    EXPECT_EQ(ids, (std::vector<int>{5002, 5001, 5052, 5124, 5051, 5038, 5054, 14699, 14669, 14670}));
    EXPECT_EQ(pvtest::Utf8(bar->GetToolShortHelp(5002)), "Connect");
    EXPECT_EQ(pvtest::Utf8(bar->GetToolShortHelp(5052)), "");
    EXPECT_TRUE(ToolEnabled(5002));
    EXPECT_FALSE(ToolEnabled(5001));
    for (const int id : {5052, 5124, 5051, 5038}) {
        EXPECT_FALSE(ToolEnabled(id)) << id;
    }
    EXPECT_TRUE(ToolEnabled(14699));
    EXPECT_TRUE(ToolEnabled(14670));
    EXPECT_TRUE(ToolEnabled(14669));
}

TEST_F(MainFrameTest, BugreportToolOnlyForExactlyYesAndOnce) {
    // The setting is compared exactly, letter case included: "yes" and the empty text give no
    // tool. Each value needs a new frame because the check looks at the toolbar as it was
    // constructed.
    for (const char* value : {"Yes", "yes", "No", ""}) {
        SCOPED_TRACE(value);
        config->Write("ShowCrashButton", value);
        Make();
        CPVToolBar* bar = frame->GetCPVToolBar();
        EXPECT_EQ(bar->FindById(pvcmd::kForceCrash) != nullptr, std::string(value) == "Yes");
        // Two calls must leave one tool in each round. With "Yes" the tool exists already and both
        // calls add nothing; with the other values the first call adds it and the second does not.
        bar->AddBugreportTool();
        bar->AddBugreportTool();
        int count = 0;
        for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
            count += bar->GetToolByPos(static_cast<int>(i))->GetId() == pvcmd::kForceCrash ? 1 : 0;
        }
        EXPECT_EQ(count, 1);
        // The frame is torn down inside the loop because the next Make overwrites the weak
        // reference, and TearDown destroys just the frame it still refers to.
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// --- connected state --------------------------------------------------------

TEST_F(MainFrameTest, ConnectedStateEnablesAndRestoresTheQueueOnlyIntoAnEmptyList) {
    config->Write("UserName", "demo@parcelvia.localhost");
    Make();
    // The row count is what the fake list reports. With 0 the saved queue is loaded; with 4 the
    // list is left as it is, so reconnecting does not load the queue on top of rows already there.
    for (const int rows : {0, 4}) {
        SCOPED_TRACE(rows);
        Record().rows = rows;
        Record().Clear();
        frame->SetConnected(true);
        EXPECT_EQ(Record().Has("list:Populate"), rows == 0);
        EXPECT_TRUE(Record().Has("local:Populate(history)"));
        EXPECT_TRUE(Record().Has("remote:Populate(history)"));
        // The tools are refreshed after the list and both browsers have been filled, so that they
        // reflect the final contents.
        EXPECT_EQ(Record().calls.back(), "list:UpdateToolbar");
        EXPECT_EQ(pvtest::Utf8(frame->GetStatusBar()->GetStatusText(0)),
                  "Logged in as: demo@parcelvia.localhost");
        EXPECT_EQ(frame->GetNotebook()->GetSelection(), 0);
        EXPECT_TRUE(MenuEnabled(pvcmd::kDisconnect));
        EXPECT_FALSE(MenuEnabled(pvcmd::kNewConnection));
        EXPECT_TRUE(MenuEnabled(pvcmd::kChooseFiles));
        EXPECT_TRUE(ToolEnabled(pvcmd::kEnqueue));
        // Still missing windows stay off whatever the state.
        EXPECT_FALSE(MenuEnabled(pvcmd::kAddressBook));
        EXPECT_TRUE(frame->GetUrlTextCtrl()->IsEnabled());
        // The same frame serves both rounds, so it goes back to the disconnected state here, which
        // also checks that the remote listing is emptied.
        frame->SetConnected(false);
        EXPECT_EQ(pvtest::Utf8(frame->GetStatusBar()->GetStatusText(0)), "Disconnected.");
        EXPECT_TRUE(Record().Has("remote:ClearItems"));
    }
}

TEST_F(MainFrameTest, ATickShowsTheCountsAndHandsWorkToTheList) {
    Make();
    // The timer is not started; it just lends its id and owner to the event. The tick therefore
    // happens exactly once, when it is processed, and the test does not wait.
    wxTimer timer(frame, pvcmd::kGuiTimer);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
    // The counts are the fixed answers of FakeList: 3 uploads with 1 completed and 2 active, 5
    // downloads with 4 completed and 1 active. The title joins the frame's name and both texts
    // with " | ".
    const std::string uploads = "Uploads: 3 (1 completed, 2 active at 0.00kB/s)";
    const std::string downloads = "Downloads: 5 (4 completed, 1 active at 0.00kB/s)";
    EXPECT_EQ(pvtest::Utf8(frame->GetTitle()), "Parcelvia Trovel 1.6.3 | " + uploads + " | " + downloads);
    EXPECT_EQ(pvtest::Utf8(frame->GetStatusBar()->GetStatusText(1)), uploads);
    // This test sets no account figures, and the field then shows a dash instead of a number.
    EXPECT_EQ(pvtest::Utf8(frame->GetStatusBar()->GetStatusText(3)), "Bandwidth Left: -");
    EXPECT_TRUE(Record().Has("list:ProcessQueue"));
    EXPECT_TRUE(Record().Has("list:CheckErroredTransfers"));
}

TEST_F(MainFrameTest, AnUnlimitedAccountFigureReadsUnlimited) {
    libpvapi::AuthInfo auth;
    // A figure of -1 reads as "Unlimited", while 2048 is shown as a size. The expected size comes
    // from FormatSize itself, so this test does not fix the wording of the unit.
    auth.session_info.bandwidth_left = -1;
    auth.session_info.diskspace_left = 2048;
    app().GetServices().account.SetAuthInfo(auth);
    Make();
    wxTimer timer(frame, pvcmd::kGuiTimer);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
    EXPECT_EQ(pvtest::Utf8(frame->GetStatusBar()->GetStatusText(3)), "Bandwidth Left: Unlimited");
    EXPECT_EQ(pvtest::Utf8(frame->GetStatusBar()->GetStatusText(4)),
              "Diskspace Left: " + pvtest::Utf8(FormatSize(2048)));
    // The account object outlives the test and SetUp does not reset its figures. Left in place,
    // they would show up in a later test that expects the dash.
    app().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
}

// --- sashes and the hidden local browser -----------------------------------

TEST_F(MainFrameTest, SashesComeFromTheKeysOrTheirDefaults) {
    // The order matters: the configuration is emptied in SetUp and not between rounds, so the
    // round without stored keys has to come first.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        if (stored) {
            config->Write("SashPos", 250L);
            config->Write("BrowserSashPos", 300L);
        }
        Make();
        // The splitters need their size before the sashes are placed, because a sash position is
        // limited by the size of its splitter.
        frame->Layout();
        frame->RestoreSashPositions();
        const wxSize client = frame->GetClientSize();
        // Integer arithmetic: a client area of 900 by 700 gives 700 * 2 / 3 = 466 for the main
        // sash and 900 / 2 = 450 for the browser sash. Stored values are used as they are.
        EXPECT_EQ(frame->GetMainSplitter()->GetSashPosition(), stored ? 250 : client.GetHeight() * 2 / 3);
        EXPECT_EQ(frame->GetBrowserSplitter()->GetSashPosition(), stored ? 300 : client.GetWidth() / 2);
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// Without a stored position the browser sash keeps its gravity: when the
// window grows, the local browser takes a fifth of the growth.
TEST_F(MainFrameTest, WithoutAStoredPositionTheBrowserSashKeepsItsGravity) {
    config->Write("IsMaximized", 0L);
    Make();
    frame->Show();
    frame->Layout();
    frame->RestoreSashPositions();
    wxSplitterWindow* browsers = frame->GetBrowserSplitter();
    const int before = browsers->GetSashPosition();
    const int width = browsers->GetSize().GetWidth();
    EXPECT_NEAR(before, frame->GetClientSize().GetWidth() / 2, 1);
    frame->SetClientSize(1180, 700);
    frame->Layout();
    // Lets handlers that the resize has queued run before the sash is read.
    wxTheApp->ProcessPendingEvents();
    EXPECT_DOUBLE_EQ(browsers->GetSashGravity(), 0.2);
    // Worked through for a splitter as wide as the client area: the sash starts at 450 of 900, the
    // window grows by 280 to 1180, a fifth of that is 56, and the sash ends near 506. One pixel is
    // allowed for rounding.
    EXPECT_NEAR(browsers->GetSashPosition(), before + (browsers->GetSize().GetWidth() - width) / 5, 1);
}

// A maximized start gets its size from the window manager after the sashes
// were placed: without a stored position the browsers share the final width
// equally, and a later resize keeps the gravity.
TEST_F(MainFrameTest, AMaximizedStartShowsTheBrowsersAtHalfTheFinalWidth) {
    Make();
    frame->Maximize(true);
    frame->RestoreSashPositions();
    frame->Show();
    // The maximized state may arrive after Maximize has returned, so the event loop runs until the
    // frame reports it, for ten seconds at most.
    ASSERT_TRUE(pvtest::RunLoopUntil([this] { return frame->IsMaximized(); }, std::chrono::seconds(10)));
    // The window manager's maximize.
    frame->SetClientSize(1180, 800);
    frame->Layout();
    wxTheApp->ProcessPendingEvents();
    wxSplitterWindow* browsers = frame->GetBrowserSplitter();
    // Half of 1180 is 590. Gravity alone would have moved a sash placed at 450 of 900 to about
    // 506, so this tells a new placement from a plain resize.
    EXPECT_NEAR(browsers->GetSashPosition(), frame->GetClientSize().GetWidth() / 2, 1);
    EXPECT_DOUBLE_EQ(browsers->GetSashGravity(), 0.2);
}

TEST_F(MainFrameTest, HiddenLocalBrowserIsNeitherSplitNorRestored) {
    config->Write("HideLocalBrowser", 1L);
    config->Write("BrowserSashPos", 123L);
    Make();
    frame->Layout();
    frame->RestoreSashPositions();
    EXPECT_FALSE(frame->GetBrowserSplitter()->IsSplit());
    // The hidden pane still exists: the getter returns null with false and the pane itself with
    // true. Code that acts on the visible browser has to ask with false and handle null.
    EXPECT_EQ(frame->GetFileBrowserLocal(false), nullptr);
    ASSERT_NE(frame->GetFileBrowserLocal(true), nullptr);
    EXPECT_FALSE(frame->GetFileBrowserLocal(true)->GetWindow()->IsShown());
    EXPECT_NE(frame->GetBrowserSplitter()->GetSashPosition(), 123);
}

TEST_F(MainFrameTest, PreferencesSwitchTheLocalBrowser) {
    struct Case {
        long before;
        long after;
        bool splitAfter;
    };
    // Covers showing, hiding and both ways of changing nothing. The two numbers are the
    // HideLocalBrowser values before and after the dialog.
    for (const Case c : {Case{1, 0, true}, Case{0, 1, false}, Case{0, 0, true}, Case{1, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.before) + "->" + std::to_string(c.after));
        config->Write("HideLocalBrowser", c.before);
        PVMainGUIParts parts = FakeParts();
        parts.built.preferences = true;
        // Plays the part of the dialog by writing the new value while it is "open". The frame has
        // to read the setting again after this call returns, since nothing else tells it about the
        // change.
        parts.showPreferences = [this, c](wxWindow*, PVPreferencesHost*) {
            Record().calls.push_back("preferences");
            config->Write("HideLocalBrowser", c.after);
        };
        Make(std::move(parts));
        frame->Layout();
        // A position that differs from the default of half the width, so a needless new placement
        // of the sash would be noticed.
        frame->GetBrowserSplitter()->SetSashPosition(77);
        EXPECT_TRUE(MenuEnabled(pvcmd::kPreferences));
        Command(pvcmd::kPreferencesTool);
        EXPECT_TRUE(Record().Has("preferences"));
        EXPECT_EQ(frame->GetBrowserSplitter()->IsSplit(), c.splitAfter);
        EXPECT_EQ(frame->GetFileBrowserLocal(false) != nullptr, c.splitAfter);
        // Only a splitter that was split before and stays split has a position worth keeping; the
        // other cases split, unsplit or have no sash.
        if (c.before == 0 && c.after == 0) {
            EXPECT_EQ(frame->GetBrowserSplitter()->GetSashPosition(), 77);  // left alone
        }
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
        Record() = FakeRecord();
    }
}

// --- closing ----------------------------------------------------------------

struct CloseCase {
    const char* name;
    // Concerns closes that can be refused; a forced close ignores it.
    const char* minimizeOnClose;
    // Passed to wxWindow::Close. When true, the close handler may not veto, so it has to shut down
    // or put the close off until the dialogs are gone.
    bool force;
    int otherDialogs;  // counted dialogs that are not the login dialog
    bool closed;       // the frame shut down
};

// GoogleTest finds this overload through the argument's type and prints the case name instead of
// the bytes of the structure.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

// MainFrameTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class CloseSequence : public MainFrameTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseSequence, ShutsDownMinimizesOrWaits) {
    const CloseCase& c = GetParam();
    config->Write("MinimizeOnClose", c.minimizeOnClose);
    Make();
    frame->Show();
    // Puts the left edge at -5, outside the screen. The shutdown must then store the size but no
    // InitialPosX, which is checked below.
    frame->Move(-5, 40);
    for (int i = 0; i < c.otherDialogs; ++i) {
        // Raises the count of open dialogs without creating a window, which is all the close logic
        // needs to see here.
        app().GetServices().dialogs.Add();
    }
    const bool accepted = frame->Close(c.force);
    EXPECT_EQ(app().IsRunning(), !c.closed);
    // SetUp emptied the configuration, so the key is there just when the shutdown wrote it. A
    // close that minimizes or waits must not save the layout.
    EXPECT_EQ(config->HasEntry("SashPos"), c.closed);
    if (c.closed) {
        EXPECT_TRUE(accepted);
        EXPECT_NE(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
        // A frame left of the screen keeps its stored position.
        EXPECT_TRUE(config->HasEntry("FrameClientWidth"));
        EXPECT_FALSE(config->HasEntry("InitialPosX"));
        EXPECT_TRUE(config->HasEntry("IsMaximized"));
        wxTheApp->ProcessIdle();
        // The weak reference is null once idle processing has deleted the frame, which shows that
        // the shutdown itself asked for the destruction.
        EXPECT_FALSE(frame);
    } else {
        EXPECT_TRUE(frame);
        // Holds for minimizing too: these parts set up no tray, and the frame must be neither
        // hidden nor destroyed.
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
    }
    if (c.otherDialogs > 0 && !c.closed) {
        // A close that cannot be refused waits for the dialogs; one that can
        // is refused for good.
        EXPECT_EQ(app().GetServices().dialogs.IsClosePending(), c.force);
        // When the last dialog is counted off, a pending close runs at once, inside Remove. In the
        // forced cases the application has therefore stopped by the next check; in the refused
        // case it keeps running.
        for (int i = 0; i < c.otherDialogs; ++i) {
            app().GetServices().dialogs.Remove();
        }
        EXPECT_EQ(app().IsRunning(), !c.force);
        if (!c.force) {
            EXPECT_NE(Log().find("Ineffectual close: the application has open dialogs"), std::string::npos);
        }
    }
}

// Force wins over MinimizeOnClose, and an open dialog holds back both kinds of close. That is why
// "forced_never_minimizes" shuts down with "Yes", while "forced_with_two_dialogs" does not shut
// down before both are gone.
INSTANTIATE_TEST_SUITE_P(Cases, CloseSequence,
                         ::testing::Values(CloseCase{"plain", "No", false, 0, true},
                                           CloseCase{"forced", "No", true, 0, true},
                                           CloseCase{"minimize_on_close", "Yes", false, 0, false},
                                           CloseCase{"forced_never_minimizes", "Yes", true, 0, true},
                                           CloseCase{"dialog_open", "No", false, 1, false},
                                           CloseCase{"forced_with_dialog_waits", "No", true, 1, false},
                                           CloseCase{"forced_with_two_dialogs", "Yes", true, 2, false}));

TEST_F(MainFrameTest, SecondCloseAfterShutdownOnlyLogs) {
    Make();
    frame->Show();
    ASSERT_TRUE(frame->Close(true));
    // The frame object still exists here because no idle processing has run since the first close,
    // so the second one reaches its handler. It must log and return without another shutdown.
    frame->Close(true);
    EXPECT_NE(Log().find("MAINGUI: CPVMainGUI::OnCloseWindow ignored! The application is not running.\n"),
              std::string::npos);
}

// The login question open: the close ends its loop, its owner counts it
// closed once, and the program shuts down normally.
TEST_F(MainFrameTest, CloseBoxWithTheLoginQuestionOpenShutsDown) {
    Make();
    frame->Show();
    // The driver is set up before the command because the command blocks in the dialog's modal
    // loop. The action given to Then runs inside that loop, once the dialog is up.
    DialogDriver driver;
    bool sawLoginDialog = false;
    driver.Then([&](wxDialog* dialog) {
        sawLoginDialog = frame->GetLoginDialog() == dialog;
        // The login dialog is counted like any other, yet the close below does not wait for it.
        // TearDown checks that the count is back at 0.
        EXPECT_EQ(app().GetServices().dialogs.Count(), 1);
        frame->Close(false);
    });
    // Returns after the login dialog's loop has ended. By then the application has stopped, and
    // the handler must notice this instead of going on to connect; the "(2) ignored" line is its
    // trace.
    Command(pvcmd::kNewConnection);
    EXPECT_TRUE(sawLoginDialog);
    EXPECT_FALSE(app().IsRunning());
    EXPECT_NE(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
    EXPECT_NE(Log().find("CPVMainGUI::OnNew (2) ignored!"), std::string::npos);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame);
}

TEST_F(MainFrameTest, QuitWithTheLoginQuestionOpenShutsDown) {
    Make();
    frame->Show();
    DialogDriver driver;
    // The quit command arrives from inside the login dialog's loop. The dialog is ended first and
    // the close reaches the frame afterwards, as the log line below confirms.
    driver.Then([&](wxDialog*) { Command(pvcmd::kQuit); });
    Command(pvcmd::kNewConnection);
    EXPECT_FALSE(app().IsRunning());
    EXPECT_NE(Log().find("After closing login dialog, Close event sent to main GUI."), std::string::npos);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame);
}

TEST_F(MainFrameTest, QuitWithAnotherDialogOpenWaitsForIt) {
    Make();
    frame->Show();
    app().GetServices().dialogs.Add();  // the address book, say
    Command(pvcmd::kQuit);
    EXPECT_TRUE(app().IsRunning());
    EXPECT_TRUE(app().GetServices().dialogs.IsClosePending());
    EXPECT_NE(Log().find("MAINGUI - OnQuit: Ineffectual close"), std::string::npos);
    // Two quits but one dialog: the second must neither add another pending close nor disturb the
    // count, so the single Remove below ends the program.
    Command(pvcmd::kQuit);  // a second quit changes nothing
    app().GetServices().dialogs.Remove();
    EXPECT_FALSE(app().IsRunning());
}

// A message box of the frame is up (a transfer's error) when the program is
// asked to end: the frame is not destroyed under the box's loop. Exit and the
// completion action wait until the box is closed; the session's end closes it.
enum class EndAsked { Exit, CompletionAction, SessionEnd, ExitThenSessionEnd };

// The names are looked up by the enumerator's value, so this array has to keep the order of
// EndAsked and grow with it.
void PrintTo(EndAsked way, std::ostream* os) {
    static const char* const names[] = {"Exit", "CompletionAction", "SessionEnd", "ExitThenSessionEnd"};
    *os << names[static_cast<int>(way)];
}

class EndUnderABox : public MainFrameTest, public ::testing::WithParamInterface<EndAsked> {};

TEST_P(EndUnderABox, WaitsForTheBoxOrClosesIt) {
    Make();
    frame->Show();
    DialogDriver driver;
    // Boxes are really shown in this test, because the case depends on a box's modal loop being on
    // the stack while the end is asked for.
    driver.showBoxes = true;
    bool frameInsideTheBox = false;
    driver.Then([&](wxDialog* box) {
        switch (GetParam()) {
            case EndAsked::Exit:
                Command(pvcmd::kQuit);
                break;
            case EndAsked::CompletionAction:
                app().RequestClose(true);
                break;
            case EndAsked::SessionEnd:
                app().QuitFromDesktop();
                break;
            case EndAsked::ExitThenSessionEnd:
                // The waiting close runs once the session's end has closed
                // the box; the frame may be gone before the end goes on.
                Command(pvcmd::kQuit);
                app().QuitFromDesktop();
                break;
        }
        // Idle processing is where a scheduled deletion takes effect. Running it inside the box
        // exposes a frame destroyed too early, which the next line records.
        wxTheApp->ProcessIdle();
        frameInsideTheBox = frame && app().IsRunning();
        // If the box is still up, the end is waiting for it: the close must be pending, and
        // pressing OK lets it go on. If the session's end has already ended the box, there is
        // nothing to press.
        if (box->IsModal()) {
            EXPECT_TRUE(app().GetServices().dialogs.IsClosePending());
            DialogDriver::Press(box, wxID_OK);
        }
    });
    // The flag asks for a message box as well as a log line. The call returns once the box has
    // closed, so the frame has to survive until its own method is done.
    frame->LogMessage("Transfer of file File ID: abc123 failed with error:\n\nFile not found", true);
    EXPECT_TRUE(frameInsideTheBox);
    ASSERT_EQ(driver.messageBoxes.size(), 1u);
    // The shutdown may still be queued when the box returns, so the loop runs until it has
    // happened. The log is printed if thirty seconds are not enough.
    ASSERT_TRUE(pvtest::RunLoopUntil([&] { return !app().IsRunning(); }, std::chrono::seconds(30))) << Log();
    EXPECT_NE(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame);
    // What the end left to run after the frame has gone runs without it.
    wxTheApp->ProcessPendingEvents();
}

INSTANTIATE_TEST_SUITE_P(Ways, EndUnderABox,
                         ::testing::Values(EndAsked::Exit, EndAsked::CompletionAction, EndAsked::SessionEnd,
                                           EndAsked::ExitThenSessionEnd));

TEST_F(MainFrameTest, LogoutFromTheDesktopNeverMinimizes) {
    config->Write("MinimizeOnClose", "Yes");
    Make();
    frame->Show();
    // The end of the desktop session must finish the program, so it overrides the setting that
    // would turn a close into minimizing.
    app().QuitFromDesktop();
    EXPECT_FALSE(app().IsRunning());
    EXPECT_NE(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
}

// --- links typed or pasted --------------------------------------------------

struct UrlCase {
    const char* name;
    const char* typed;
    const char* action;  // "SharedFolderAddAction"
    bool mayDownload;
    const char* queued;  // the queued text, "" for none
    // Text that was understood is normally cleared; text that was refused stays in the field so
    // that it can be corrected.
    bool cleared;
    const char* box;  // the start of a message box, null for none
    bool asked;       // the folder question
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

class UrlField : public MainFrameTest, public ::testing::WithParamInterface<UrlCase> {};

// Runs each case twice on one frame, with Enter and with the button, and expects the same result,
// so the two ways cannot drift apart. The record and the boxes are emptied in between.
TEST_P(UrlField, TypedTextIsQueuedHandedOnOrExplained) {
    const UrlCase& c = GetParam();
    config->Write("ServiceSiteHost", "www.localhost");
    config->Write("SharedFolderAddAction", c.action);
    libpvapi::AuthInfo auth;
    auth.session_key = "session";
    auth.capable_download = c.mayDownload;
    app().GetServices().account.SetAuthInfo(auth);
    bool asked = false;
    PVMainGUIParts parts = FakeParts();
    // Answers the folder question with a default choice, which adds nothing. The flag shows
    // whether the question was put at all, and the id must arrive without the rest of the link.
    parts.chooseFolder = [&](wxWindow*, const wxString& id, PVBrowserHost*) {
        asked = true;
        EXPECT_EQ(pvtest::Utf8(id), "qwerty");
        return PVFolderChoice();
    };
    Make(std::move(parts));
    frame->SetConnected(true);
    Record().Clear();
    DialogDriver driver;
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "button");
        Record().Clear();
        driver.messageBoxes.clear();
        // ChangeValue sets the text without sending a text event, so what follows is caused by
        // Enter or the button alone.
        frame->GetUrlTextCtrl()->ChangeValue(wxString::FromUTF8(c.typed));
        if (enter) {
            wxCommandEvent event(wxEVT_TEXT_ENTER, pvcmd::kUrlField);
            event.SetEventObject(frame->GetUrlTextCtrl());
            frame->GetUrlTextCtrl()->ProcessWindowEvent(event);
        } else {
            wxCommandEvent event(wxEVT_BUTTON, pvcmd::kUrlDownload);
            event.SetEventObject(frame->FindWindow(pvcmd::kUrlDownload));
            frame->FindWindow(pvcmd::kUrlDownload)->ProcessWindowEvent(event);
        }
        const std::string queued = std::string("list:QueueItem:") + c.queued;
        EXPECT_EQ(Record().Has(queued), std::string(c.queued) != "")
            << ::testing::PrintToString(Record().calls);
        EXPECT_EQ(frame->GetUrlTextCtrl()->IsEmpty(), c.cleared);
        if (c.box == nullptr) {
            EXPECT_TRUE(driver.messageBoxes.empty());
        } else {
            ASSERT_EQ(driver.messageBoxes.size(), 1u);
            // Searching backwards from position 0 succeeds just when the box starts with the
            // expected text. The second check looks for the hint that names the configured host.
            EXPECT_EQ(driver.messageBoxes[0].rfind(c.box, 0), 0u) << driver.messageBoxes[0];
            EXPECT_NE(driver.messageBoxes[0].find("(must start with http(s)://www.localhost/"),
                      std::string::npos);
        }
        // Without the right to download, the list is asked to check the allowance and nothing else
        // happens. The comparison covers the whole record, so a queued item would fail it.
        if (!c.mayDownload) {
            EXPECT_EQ(Record().calls, (std::vector<std::string>{"list:CheckAccountAllowance(download)"}));
        }
        EXPECT_EQ(asked, c.asked);
    }
    app().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlField,
    ::testing::Values(
        UrlCase{"file_link_with_blanks", "  https://www.localhost/file/abcdef  ", "", true,
                "https://www.localhost/file/abcdef", true, nullptr, false},
        UrlCase{"pro_dl_without_scheme", "localhost/pro/dl/abcd1234", "", true,
                "https://www.localhost/file/abcd1234", true, nullptr, false},
        UrlCase{"folder_added_plain", "take localhost/folder/qwerty", "AddPlain", true,
                "https://www.localhost/folder/qwerty", true, nullptr, false},
        UrlCase{"folder_asked_and_cancelled", "https://www.localhost/folder/qwerty", "", true, "", true,
                nullptr, true},
        UrlCase{"folder_choice_in_other_case", "https://www.localhost/folder/qwerty", "addplain", true, "",
                true, nullptr, false},
        UrlCase{"scheme_link_to_the_intake", "parcelvia://abcdef", "", true,
                "https://www.localhost/file/abcdef", false, nullptr, false},
        UrlCase{"seven_characters", "https://www.localhost/file/abcdefg", "", true, "", false,
                "Can't download URL \"https://www.localhost/file/abcdefg\": not a parcelvia download URL!",
                false},
        UrlCase{"capital_scheme", "HTTPS://www.localhost/file/abcdef", "", true, "", false,
                "Can't download URL", false},
        UrlCase{"empty", "   ", "", true, "", false, "Please enter a Parcelvia URL", false},
        UrlCase{"may_not_download", "https://www.localhost/file/abcdef", "", false, "", false, nullptr,
                false}));

TEST_F(MainFrameTest, FolderAddedWithItsWholeSize) {
    config->Write("ServiceSiteHost", "www.localhost");
    libpvapi::AuthInfo auth;
    auth.capable_download = true;
    app().GetServices().account.SetAuthInfo(auth);
    // 5 GiB is 5368709120 bytes, more than 32 bits can hold (4294967295). The size has to stay 64
    // bits wide from the folder choice to the queued item.
    constexpr int64_t kFiveGiB = 5LL * 1024 * 1024 * 1024;
    PVMainGUIParts parts = FakeParts();
    parts.chooseFolder = [](wxWindow*, const wxString&, PVBrowserHost*) {
        PVFolderChoice choice;
        choice.result = PVFolderChoice::kAdd;
        choice.includeSubfolders = true;
        choice.totalSize = kFiveGiB;
        return choice;
    };
    Make(std::move(parts));
    frame->GetUrlTextCtrl()->ChangeValue("https://www.localhost/folder/qwerty");
    // A menu event with the button's id must have no effect. After this and the real click there
    // is exactly one item in the list.
    Command(pvcmd::kUrlDownload);
    wxCommandEvent click(wxEVT_BUTTON, pvcmd::kUrlDownload);
    frame->ProcessWindowEvent(click);
    // The frame knows the list by its interface; the cast leads back to the fake, which keeps the
    // complete items and not just their text.
    auto* list = dynamic_cast<FakeList*>(frame->GetListCtrl());
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0].size, kFiveGiB);
    EXPECT_TRUE(list->items[0].includesubfolders);
    EXPECT_TRUE(list->items[0].shared);
    app().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
}

TEST_F(MainFrameTest, SeveralLinksFromTheDialog) {
    config->Write("ServiceSiteHost", "www.localhost");
    config->Write("SharedFolderAddAction", "AddRecursive");
    Make();
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Record().Clear();
        DialogDriver driver;
        wxString caption;
        driver.Then([&](wxDialog* dialog) {
            caption = dialog->GetTitle();
            auto* message = dynamic_cast<CPVMessageDialog*>(dialog);
            ASSERT_NE(message, nullptr);
            // Four lines separated by CR LF give three items in the order typed. "FOLDER" is
            // lowered to "folder", "pro/cccccccc" becomes a file link, and "not a link" is passed
            // over without stopping the lines after it.
            message->GetTextField()->SetValue(
                "https://www.localhost/file/aaaaaa\r\nhttps://www.localhost/FOLDER/bbbbbb\r\nnot a link\r\n"
                "https://www.localhost/pro/cccccccc");
            DialogDriver::Press(dialog, ok ? wxID_OK : wxID_CANCEL);
        });
        wxCommandEvent click(wxEVT_BUTTON, pvcmd::kMultiDownload);
        frame->ProcessWindowEvent(click);
        EXPECT_EQ(pvtest::Utf8(caption), "Add download links");
        if (ok) {
            EXPECT_EQ(Record().calls,
                      (std::vector<std::string>{"list:QueueItem:https://www.localhost/file/aaaaaa",
                                                "list:QueueItem:https://www.localhost/folder/bbbbbb",
                                                "list:QueueItem:https://www.localhost/file/cccccccc"}));
        } else {
            // The dialog held the same text as in the first round, so an empty record shows that
            // Cancel discards it.
            EXPECT_TRUE(Record().calls.empty());
        }
    }
}

// --- drops ------------------------------------------------------------------

TEST_F(MainFrameTest, DropsAnywhereOnTheLowerPaneReachTheList) {
    Make();
    // A text/uri-list has CR LF after each entry and escapes blanks as %20. The list receives
    // plain paths, each ended by a line feed: "/tmp/one file" and "/tmp/two".
    const std::string uris = "file:///tmp/one%20file\r\nfile:///tmp/two\r\n";
    // Three windows lie on the lower pane, and each needs a drop target of its own that leads to
    // the same list; otherwise a drop beside the list would be lost.
    for (wxWindow* window : {frame->GetListCtrl()->GetWindow(), static_cast<wxWindow*>(frame->GetNotebook()),
                             frame->GetLowerPanel()}) {
        SCOPED_TRACE(pvtest::Utf8(window->GetName()));
        auto* target = dynamic_cast<PVDnDDropTarget*>(window->GetDropTarget());
        ASSERT_NE(target, nullptr);
        Record().Clear();
        EXPECT_EQ(target->OnDragOver(5, 5, wxDragCopy), wxDragCopy);
        // Fills the data object the way the desktop would and then delivers the drop, so no real
        // drag is needed. The text case below reuses the same target, which shows that one format
        // leaves nothing behind for the next.
        ASSERT_TRUE(target->GetDnDData()->SetData(wxDataFormat("text/uri-list"), uris.size(), uris.data()));
        EXPECT_EQ(target->DeliverDrop(5, 5, wxDragCopy), wxDragCopy);
        EXPECT_EQ(Record().calls, (std::vector<std::string>{"list:OnDropText:/tmp/one file\n/tmp/two\n"}));
        // The desktop hands text over as UTF-8.
        const std::string text = "https://www.localhost/file/abcdef";
        ASSERT_TRUE(target->GetDnDData()->SetData(wxDF_UNICODETEXT, text.size(), text.data()));
        Record().Clear();
        target->DeliverDrop(5, 5, wxDragCopy);
        EXPECT_EQ(Record().calls,
                  (std::vector<std::string>{"list:OnDropText:https://www.localhost/file/abcdef"}));
    }
}

// The frame hands every window it makes its host from the parts it was given
// (the browsers, the preferences, the account information, the address book);
// the program's parts carry the application's hosts, one each for its life.
TEST_F(MainFrameTest, TheWindowsItMakesAreHandedTheirHosts) {
    const PVMainGUIParts program = app().MakeMainGUIParts();
    ASSERT_NE(program.mainHost, nullptr);
    ASSERT_NE(program.preferencesHost, nullptr);
    ASSERT_NE(program.browserHost, nullptr);
    EXPECT_EQ(app().MakeMainGUIParts().mainHost, program.mainHost);
    EXPECT_EQ(app().MakeMainGUIParts().preferencesHost, program.preferencesHost);
    std::vector<std::string> handed;
    // Notes the window's name and adds a remark when the host differs, so the one comparison at
    // the end checks which windows were made, their order and the host of each.
    const auto note = [&handed](const std::string& window, const void* given, const void* expected) {
        handed.push_back(window + (given == expected ? "" : " (another host)"));
    };
    PVMainGUIParts parts = FakeParts();
    parts.mainHost = program.mainHost;
    parts.browserHost = program.browserHost;
    parts.preferencesHost = program.preferencesHost;
    // The capture copies the fake factory before the assignment replaces it. Calling
    // parts.createBrowser from inside the new function would not reach the fake.
    parts.createBrowser = [note, fake = parts.createBrowser, program](wxWindow* parent, bool local,
                                                                      const wxString& prefix, long actions,
                                                                      PVBrowserHost* host) {
        note(local ? "local" : "remote", host, program.browserHost);
        return fake(parent, local, prefix, actions, host);
    };
    parts.built.preferences = parts.built.accountInfo = parts.built.addressBook = true;
    parts.showPreferences = [note, program](wxWindow*, PVPreferencesHost* host) {
        note("preferences", host, program.preferencesHost);
    };
    parts.showAccountInfo = [note, program](wxWindow*, PVMainWindowHost* host) {
        note("account info", host, program.mainHost);
    };
    // FakeParts sets no address book host, so the expected value is whatever the parts already
    // hold; the frame has to pass it on unchanged.
    parts.showAddressBook = [note, addressBook = parts.addressBookHost](wxWindow*, PVAddressBookHost* host) {
        note("address book", host, addressBook);
    };
    Make(std::move(parts));
    Command(pvcmd::kPreferences);
    Command(pvcmd::kAccountInfo);
    Command(pvcmd::kAddressBook);
    EXPECT_EQ(handed,
              (std::vector<std::string>{"local", "remote", "preferences", "account info", "address book"}));
}

// End to end with the program's own stand-in list: a typed link reaches the
// list's debug line.
TEST_F(MainFrameTest, TypedLinkReachesTheListThroughItsAccessor) {
    config->Write("ServiceSiteHost", "www.localhost");
    libpvapi::AuthInfo auth;
    auth.capable_download = true;
    app().GetServices().account.SetAuthInfo(auth);
    PVMainGUIParts parts = app().MakeMainGUIParts();
    // The one part that is replaced. The rest are the program's own, but a test must not open
    // pages in a real browser.
    parts.webBrowser = std::make_shared<RecordingWebBrowser>();
    Make(std::move(parts));
    frame->GetUrlTextCtrl()->ChangeValue("https://www.localhost/file/abcdef");
    wxCommandEvent click(wxEVT_BUTTON, pvcmd::kUrlDownload);
    frame->ProcessWindowEvent(click);
    EXPECT_NE(Log().find("ListCtrl: Queueing item with dnd info: \"https://www.localhost/file/abcdef\".\n"),
              std::string::npos)
        << Log();
    // A drop on the stand-in: its own answers.
    auto* target = dynamic_cast<PVDnDDropTarget*>(frame->GetNotebook()->GetDropTarget());
    ASSERT_NE(target, nullptr);
    // The answers show that the list decides, not the target: at x 0 it refuses, and at x 3 it
    // answers copy although a move was offered.
    EXPECT_EQ(target->OnDragOver(0, 5, wxDragCopy), wxDragNone);
    EXPECT_EQ(target->OnDragOver(3, 5, wxDragMove), wxDragCopy);
    app().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
}

// --- tray -------------------------------------------------------------------
// The tray's presence is replaceable: these tests say whether the desktop has
// one; the display itself has none.

class TrayTest : public MainFrameTest {
protected:
    CPVMainGUI* MakeWithTray(bool available) {
        trayPresent = available;
        PVMainGUIParts parts = FakeParts();
        // The function reads the member each time it is called, so a test can make the tray appear
        // or vanish after the frame was built by changing trayPresent.
        parts.trayAvailable = [this] { return trayPresent; };
        Make(std::move(parts));
        frame->Show();
        return frame;
    }

    // Returns the tray menu's commands in order. Ids outside the range from hide to exit, such as
    // those of the speed lines, are filtered out. CreatePopupMenu hands the menu to its caller,
    // hence the unique_ptr.
    std::vector<int> MenuIds() {
        std::unique_ptr<wxMenu> menu(frame->GetTaskbarNotifier()->CreatePopupMenu());
        std::vector<int> ids;
        for (const wxMenuItem* item : menu->GetMenuItems()) {
            if (!item->IsSeparator() && item->GetId() >= kTrayHideCommand &&
                item->GetId() <= kTrayExitCommand) {
                ids.push_back(item->GetId());
            }
        }
        return ids;
    }

    bool trayPresent = false;
};

TEST_F(TrayTest, WithoutATrayThereIsNoIconAndNothingHides) {
    config->Write("MinimizeToSystemTray", "Yes");
    MakeWithTray(false);
    EXPECT_EQ(frame->GetTaskbarNotifier(), nullptr);
    EXPECT_FALSE(frame->CanHideToTray());
    // With no icon to click, a hidden window could not be brought back, so the request has to be
    // ignored even though the preference asks for it.
    frame->MinimizeToSystemTray(true, false);
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(TrayTest, OneIconWhoseMenuFollowsTheFrame) {
    MakeWithTray(true);
    CPVTaskbarNotifier* icon = frame->GetTaskbarNotifier();
    ASSERT_NE(icon, nullptr);
    // Enabling the tray again must keep the existing icon; the pointer comparison would reveal a
    // second one.
    frame->EnableTray(true);
    EXPECT_EQ(frame->GetTaskbarNotifier(), icon);
    EXPECT_EQ(MenuIds(), (std::vector<int>{kTrayHideCommand, kTrayExitCommand}));
    app().SetUploadSpeed(12.5f);
    {
        std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
        EXPECT_EQ(pvtest::Utf8(menu->GetTitle()), "Trovel Tray Menu");
        // 12.5 is shown with two decimals, as "12.50".
        EXPECT_NE(menu->FindItem("Upload speed: 12.50"), wxNOT_FOUND);
        EXPECT_TRUE(menu->IsEnabled(kTrayExitCommand));
    }
    // The speed belongs to the application object and would otherwise last beyond this test.
    app().SetUploadSpeed(0);
    icon->ToggleMainWindow();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(MenuIds(), (std::vector<int>{kTrayShowCommand, kTrayExitCommand}));
    icon->ToggleMainWindow();
    EXPECT_TRUE(frame->IsShown());
    // Under a modal dialog the frame is disabled: no Exit.
    frame->Disable();
    {
        std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
        EXPECT_FALSE(menu->IsEnabled(kTrayExitCommand));
    }
    frame->Enable();
    // During the shutdown the menu is still created, but it holds no items and its title explains
    // why, so no command can start from it.
    app().GetServices().account.SetRunning(false);
    {
        std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
        EXPECT_EQ(pvtest::Utf8(menu->GetTitle()), "The application is shutting down. Please wait.");
        EXPECT_EQ(menu->GetMenuItemCount(), 0u);
    }
}

// The program's preferences host works on the frame the application has at
// the time of the call.
TEST_F(TrayTest, TheProgramsPreferencesHostReachesTheFrameOfTheMoment) {
    MakeWithTray(true);
    // Removes the icon first, so that the icon found after the host's call must come from that
    // call.
    frame->EnableTray(false);
    ASSERT_EQ(frame->GetTaskbarNotifier(), nullptr);
    PVPreferencesHost* host = app().MakeMainGUIParts().preferencesHost;
    ASSERT_NE(host, nullptr);
    host->EnableTray(true);
    EXPECT_NE(frame->GetTaskbarNotifier(), nullptr);
    EXPECT_EQ(pvtest::Utf8(host->GetCurrentFontDescription()),
              pvtest::Utf8(frame->GetFont().GetNativeFontInfoDesc()));
    // The frame still exists but no longer belongs to the application. The host must then answer
    // with an empty description and leave this frame's icon alone.
    app().SetCPVMainGUI(nullptr);
    EXPECT_EQ(pvtest::Utf8(host->GetCurrentFontDescription()), "");
    host->EnableTray(false);
    EXPECT_NE(frame->GetTaskbarNotifier(), nullptr) << "not the application's frame any more";
}

// The speeds' tip never covers the icon's open menu; the newest speeds come
// back once the menu has closed (or been freed without a close).
TEST_F(TrayTest, NoTooltipOverTheOpenMenu) {
    MakeWithTray(true);
    CPVTaskbarNotifier* icon = frame->GetTaskbarNotifier();
    ASSERT_NE(icon, nullptr);
    icon->SetTooltip("speeds 1");
    EXPECT_EQ(pvtest::Utf8(icon->GetShownTooltip()), "speeds 1");
    {
        std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
        EXPECT_EQ(pvtest::Utf8(icon->GetShownTooltip()), "");
        frame->UpdateTray();
        // While the menu is open, a new tooltip is remembered but not shown. It replaces "speeds
        // 1", so "speeds 2" is what comes back after the close.
        icon->SetTooltip("speeds 2");
        EXPECT_EQ(pvtest::Utf8(icon->GetShownTooltip()), "");
        // Simulates the close notice with an event that names this menu. The menu itself is freed
        // at the end of the block, and that must not disturb the tooltip already restored.
        wxMenuEvent closed(wxEVT_MENU_CLOSE, 0, menu.get());
        menu->ProcessEvent(closed);
        EXPECT_EQ(pvtest::Utf8(icon->GetShownTooltip()), "speeds 2");
    }
    EXPECT_EQ(pvtest::Utf8(icon->GetShownTooltip()), "speeds 2") << "one close only";
    {
        // Here no close event is sent. Freeing the menu has to bring the tooltip back, or it would
        // stay hidden from then on.
        std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
        icon->SetTooltip("speeds 3");
        EXPECT_EQ(pvtest::Utf8(icon->GetShownTooltip()), "");
    }
    EXPECT_EQ(pvtest::Utf8(icon->GetShownTooltip()), "speeds 3");
}

TEST_F(TrayTest, ExitClosesWithForce) {
    config->Write("MinimizeOnClose", "Yes");
    MakeWithTray(true);
    // With MinimizeOnClose set to "Yes" an ordinary close would minimize, so the shutdown below
    // shows that the tray's Exit forces the close.
    wxCommandEvent exit(wxEVT_MENU, kTrayExitCommand);
    frame->GetTaskbarNotifier()->ProcessEvent(exit);
    EXPECT_FALSE(app().IsRunning());
    EXPECT_NE(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
}

TEST_F(TrayTest, MinimizingHidesOnlyWithTheIcon) {
    config->Write("MinimizeToSystemTray", "Yes");
    MakeWithTray(true);
    frame->MinimizeToSystemTray(true, false);
    EXPECT_FALSE(frame->IsShown());
    frame->MinimizeToSystemTray(false, false);
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(TrayTest, TheHiddenFrameComesBackWhenTheIconGoes) {
    // The icon can go by the preference or by the desktop losing its tray. Either way the hidden
    // frame must reappear, because the icon was the way back to it.
    for (const bool byPreference : {true, false}) {
        SCOPED_TRACE(byPreference ? "preference off" : "tray gone");
        MakeWithTray(true);
        frame->GetTaskbarNotifier()->ToggleMainWindow();
        ASSERT_FALSE(frame->IsShown());
        if (byPreference) {
            frame->EnableTray(false);
            EXPECT_EQ(frame->GetTaskbarNotifier(), nullptr);
        } else {
            trayPresent = false;
            // CheckTray asks the replaceable function again; changing trayPresent alone has no
            // effect until then.
            frame->CheckTray();
        }
        EXPECT_TRUE(frame->IsShown());
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

TEST_F(TrayTest, ATrayThatAppearsLaterGetsTheIcon) {
    // The frame starts without a tray both times. When one appears, an icon is made for "Yes",
    // while "No" has to be respected at that later moment too.
    for (const char* preference : {"Yes", "No"}) {
        SCOPED_TRACE(preference);
        config->Write("ShowSystemTray", preference);
        MakeWithTray(false);
        EXPECT_EQ(frame->GetTaskbarNotifier(), nullptr);
        trayPresent = true;
        frame->CheckTray();
        EXPECT_EQ(frame->GetTaskbarNotifier() != nullptr, std::string(preference) == "Yes");
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// --- keys and tools ---------------------------------------------------------

TEST_F(MainFrameTest, AltF1AndAltF2FocusTheBrowsersWhileEnabled) {
    Make();
    Key(WXK_F1, wxMOD_ALT);
    Key(WXK_F2, wxMOD_ALT);
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"local:FocusList", "remote:FocusList"}));
    Record().Clear();
    Key(WXK_F1, wxMOD_NONE);  // F1 alone is the questions page, not focus
    // The modifiers must match exactly: Control together with Alt is another key and must not move
    // the focus.
    Key(WXK_F1, wxMOD_ALT | wxMOD_CONTROL);
    EXPECT_TRUE(Record().calls.empty());
    // Disabled stands for a modal dialog being open. The key event still reaches the handler here,
    // so the handler itself has to turn it down, and it logs that it did.
    frame->Disable();
    Key(WXK_F1, wxMOD_ALT);
    EXPECT_TRUE(Record().calls.empty());
    EXPECT_NE(Log().find("MAINGUI: CPVMainGUI::OnKey ignored! The main gui is disabled.\n"),
              std::string::npos);
    frame->Enable();
    app().GetServices().account.SetRunning(false);
    Key(WXK_F2, wxMOD_ALT);
    EXPECT_TRUE(Record().calls.empty());
    EXPECT_NE(Log().find("MAINGUI: CPVMainGUI::OnKey ignored! The application is not running.\n"),
              std::string::npos);
}

TEST_F(MainFrameTest, F10OpensThePreferencesOnlyWhenTheyExist) {
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built);
        PVMainGUIParts parts = FakeParts();
        parts.built.preferences = built;
        parts.showPreferences = [](wxWindow*, PVPreferencesHost*) {
            Record().calls.push_back("preferences");
        };
        Make(std::move(parts));
        // The key event bypasses the disabled menu item, so the handler has to check for itself
        // that the preferences window exists.
        Key(WXK_F10, wxMOD_NONE);
        EXPECT_EQ(Record().Has("preferences"), built);
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
        Record() = FakeRecord();
    }
}

TEST_F(MainFrameTest, FocusCommandsNeedNoConnection) {
    Make();
    Command(pvcmd::kFocusLocal);
    Command(pvcmd::kFocusRemote);
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"local:FocusList", "remote:FocusList"}));
}

TEST_F(MainFrameTest, EachTransferToolActsOnItsViewThenUpdatesTheTools) {
    Make();
    const struct {
        int id;
        const char* call;
    } tools[] = {{pvcmd::kEnqueue, "list:Enqueue"},
                 {pvcmd::kStartTransfer, "list:StartItems"},
                 {pvcmd::kStopTransfer, "list:StopItems"},
                 {pvcmd::kDelete, "list:DeleteSelectedItems"},
                 {pvcmd::kProperties, "list:ShowProperties"}};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.call);
        Record().Clear();
        wxCommandEvent click(wxEVT_TOOL, tool.id);
        // Sent to the toolbar, which passes the action to the view used last; after construction
        // that is the transfer list. The exact comparison also proves the order: the action first,
        // then the refresh of the tools.
        frame->GetCPVToolBar()->ProcessWindowEvent(click);
        EXPECT_EQ(Record().calls, (std::vector<std::string>{tool.call, "list:UpdateToolbar"}));
    }
}

// --- commands ---------------------------------------------------------------

TEST_F(MainFrameTest, ChosenFilesAreQueuedAsOneAddition) {
    PVMainGUIParts parts = FakeParts();
    parts.chooseFiles = [this](wxWindow*, wxArrayString& paths) {
        // The chooser is counted as an open dialog while it runs, so a close arriving in the
        // meantime would wait for it.
        EXPECT_EQ(app().GetServices().dialogs.Count(), 1);
        paths.Add("/tmp/a.txt");
        // A line feed inside a name would break the queued text, where "\n\n" separates the
        // entries. Such a file is left out, the others are kept, and the activity log names it
        // with the line feed written as "\n".
        paths.Add("/tmp/bad\nname.txt");
        paths.Add("/tmp/c.bin");
        return static_cast<int>(wxID_OK);
    };
    Make(std::move(parts));
    Command(pvcmd::kChooseFiles);
    EXPECT_EQ(Record().calls,
              (std::vector<std::string>{"list:QueueItem:file:///tmp/a.txt\n\nfile:///tmp/c.bin\n\n"}));
    EXPECT_NE(pvtest::Utf8(frame->GetActivityLog()->GetValue()).find("/tmp/bad\\nname.txt"),
              std::string::npos);
}

TEST_F(MainFrameTest, CancelledChoiceQueuesNothing) {
    Make();
    Command(pvcmd::kChooseFiles);
    EXPECT_TRUE(Record().calls.empty());
}

// The program's own file chooser leaves the working folder where it is.
TEST_F(MainFrameTest, FileChooserNeverMovesTheWorkingFolder) {
    PVMainGUIParts parts = FakeParts();
    parts.chooseFiles = PVMainGUIParts::Defaults().chooseFiles;
    Make(std::move(parts));
    const wxString before = wxGetCwd();
    // Stays -1 if no dialog ever appears, so the assertion below tells a chooser that was not
    // shown from one with the wrong style.
    long style = -1;
    DialogDriver driver;
    driver.Then([&style](wxDialog* dialog) {
        style = dialog->GetWindowStyleFlag();
        dialog->EndModal(wxID_CANCEL);
    });
    Command(pvcmd::kChooseFiles);
    ASSERT_NE(style, -1);
    // With wxFD_CHANGE_DIR the dialog would change the process's working folder, and files looked
    // up relative to it, such as Changelog.txt, would no longer be found.
    EXPECT_EQ(style & wxFD_CHANGE_DIR, 0);
    EXPECT_NE(style & wxFD_MULTIPLE, 0);
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(MainFrameTest, WebPagesOpenAfterTheirBox) {
    config->Write("ServiceSiteHost", "www.localhost");
    Make();
    // No action is given, so the driver simply collects the texts of the boxes and the commands
    // run through. Each command must show one box and open one page, in the same order.
    DialogDriver driver;
    Command(pvcmd::kFeedback);
    Command(pvcmd::kUpgrade);
    Command(pvcmd::kShowFAQ);
    ASSERT_EQ(driver.messageBoxes.size(), 3u);
    EXPECT_NE(driver.messageBoxes[2].find("https://www.localhost/trovelfaq.html manually."),
              std::string::npos);
    ASSERT_EQ(Record().opened.size(), 3u);
    EXPECT_EQ(Record().opened[0].rfind("https://www.localhost/trovel_feedback.html?version=1.6.3&OS=", 0),
              0u);
    // The operating system's name may contain blanks; they have to be encoded before they go into
    // the address.
    EXPECT_EQ(Record().opened[0].find(' '), std::string::npos);
    EXPECT_EQ(Record().opened[1], "https://www.localhost/premium_services.html");
    EXPECT_EQ(Record().opened[2], "https://www.localhost/trovelfaq.html");
}

TEST_F(MainFrameTest, CommandsWhileNotRunningOnlyLog) {
    Make();
    app().GetServices().account.SetRunning(false);
    DialogDriver driver;
    Command(pvcmd::kAbout);
    Command(pvcmd::kFeedback);
    // The handler gets the command although the application has stopped. It must return before it
    // stores the choice, so the key is expected to be absent.
    Command(pvcmd::kSpeedDialUploadFirst + 2);
    EXPECT_TRUE(driver.messageBoxes.empty());
    EXPECT_FALSE(config->HasEntry("SpeedDialUpload"));
    EXPECT_NE(Log().find("MAINGUI: CPVMainGUI::OnAbout ignored! The application is not running.\n"),
              std::string::npos);
    EXPECT_NE(Log().find("MAINGUI: CPVMainGUI::OnSpeedDialUpload ignored!"), std::string::npos);
}

TEST_F(MainFrameTest, SpeedDialChoicesAreStoredPerDirection) {
    Make();
    config->Write("SpeedDialDownload", 7L);
    // The stored value is the offset from the first command of its direction, here 2. The download
    // value 7 must survive, which shows that the two ranges are kept apart.
    Command(pvcmd::kSpeedDialUploadFirst + 2);
    EXPECT_EQ(config->ReadLong("SpeedDialUpload", -1), 2);
    EXPECT_EQ(config->ReadLong("SpeedDialDownload", -1), 7);
    // The menu for the stored values: 7 reads as the whole limit.
    config->Write("RateLimitDownload", 100L);
    std::unique_ptr<wxMenu> menu = frame->MakeSpeedDialMenu();
    EXPECT_TRUE(menu->IsChecked(pvcmd::kSpeedDialDownloadFirst));
    // No upload limit is written, so there is nothing to take a fraction of: the first entry,
    // unlimited, is checked although 2 is stored, and the next entry is disabled.
    EXPECT_TRUE(menu->IsChecked(pvcmd::kSpeedDialUploadFirst));
    EXPECT_FALSE(menu->IsEnabled(pvcmd::kSpeedDialUploadFirst + 1));
    EXPECT_EQ(pvtest::Utf8(menu->GetHelpString(pvcmd::kSpeedDialUploadFirst)),
              "Set upload speed limit to unlimited");
    Command(pvcmd::kSpeedDialDownloadFirst + 5);
    EXPECT_EQ(config->ReadLong("SpeedDialDownload", -1), 5);
}

struct ChangelogCase {
    const char* name;
    const char* contents;  // null: no file
    bool readable;
    bool shown;
    const char* logLine;
};

void PrintTo(const ChangelogCase& c, std::ostream* os) {
    *os << c.name;
}

class Changelog : public MainFrameTest, public ::testing::WithParamInterface<ChangelogCase> {};

TEST_P(Changelog, IsShownWhenItCanBeRead) {
    const ChangelogCase& c = GetParam();
    // File permissions do not hold back the superuser, so the unreadable case cannot be set up
    // under that account.
    if (!c.readable && ::geteuid() == 0) {
        GTEST_SKIP() << "every file is readable for the superuser";
    }
    TempFolder folder;
    const wxString before = wxGetCwd();
    // The changelog is looked up in the working folder, so the test moves to an empty temporary
    // one and returns before it checks anything.
    ASSERT_TRUE(wxSetWorkingDirectory(folder.Path()));
    if (c.contents != nullptr) {
        WriteWholeFile(folder.File("Changelog.txt"), c.contents);
        ::chmod(folder.File("Changelog.txt").c_str(), c.readable ? 0600 : 0);
    }
    Make();
    DialogDriver driver;
    wxString caption;
    wxString text;
    driver.Then([&](wxDialog* dialog) {
        caption = dialog->GetTitle();
        if (auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(wxID_ANY))) {
            text = field->GetValue();
        }
        wxWindowList& children = dialog->GetChildren();
        // The dialog is searched for its text field by type, which needs no id to be agreed upon.
        // It looks at direct children, so a field moved into a nested panel would not be found.
        for (wxWindow* child : children) {
            if (auto* field = dynamic_cast<wxTextCtrl*>(child)) {
                text = field->GetValue();
            }
        }
        dialog->EndModal(wxID_OK);
    });
    Command(pvcmd::kShowChangelog);
    wxSetWorkingDirectory(before);
    EXPECT_EQ(!caption.empty(), c.shown);
    if (c.shown) {
        EXPECT_EQ(pvtest::Utf8(caption), "Changes and news in this release");
        // One expected text serves both readable files: the byte order mark is dropped, CR LF
        // becomes LF, and a last line without an ending gets one.
        EXPECT_EQ(pvtest::Utf8(text), "1.6.3\n- one\n- two\n");
    }
    if (c.logLine != nullptr) {
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
    }
}

// A file that does not exist is an ordinary situation, with no log line required, while a file
// that is there but cannot be opened must be logged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Changelog,
    ::testing::Values(ChangelogCase{"missing", nullptr, true, false, nullptr},
                      ChangelogCase{"present", "1.6.3\n- one\n- two\n", true, true, nullptr},
                      ChangelogCase{"present_with_bom",
                                    "\xEF\xBB\xBF"
                                    "1.6.3\r\n- one\r\n- two",
                                    true, true, nullptr},
                      ChangelogCase{"unreadable", "1.6.3\n", false, false,
                                    "There was a changelog to be shown but it could not be opened\n"}));

// The crash test ends the program as a crash of the main thread does, after
// saving the queue.
TEST_F(MainFrameTest, CrashTestEndsWithItsCodeAfterSavingTheQueue) {
    TempFolder folder;
    // Forked, so that the child writes into this test's folders.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The block runs in a forked child, and what it changes in memory is lost with it. The parent
    // therefore judges by the exit code and by files: the queue marker, the dump and the debug
    // log. The code 252 shows that the crash handler ended the process and not the signal itself.
    EXPECT_EXIT(
        {
            ::chdir(folder.Path().c_str());
            Record().saveMarker = folder.File("queue-saved");
            InstallAppCrashHandlers(app());
            PVMainGUIParts parts = FakeParts();
            parts.crash = PVMainGUIParts::Defaults().crash;
            Make(std::move(parts));
            Command(pvcmd::kForceCrash);
        },
        ::testing::ExitedWithCode(252), "");
    EXPECT_EQ(ReadWholeFile(folder.File("queue-saved")), "saved\n");
    const std::string dump = ReadWholeFile(folder.File("memory_dump.dmp"));
    EXPECT_NE(dump.find("SIGSEGV"), std::string::npos) << dump;
    const std::string log = Log();
    EXPECT_NE(log.find("The application was forced to crash\n"), std::string::npos) << log;
    // Each pair reads total, then active in brackets, taken from the fake list: 5 downloads with 1
    // active and 3 uploads with 2 active.
    EXPECT_NE(log.find("Transfers state: 5(1) downloads, 3(2) uploads\n"), std::string::npos) << log;
}

}  // namespace
