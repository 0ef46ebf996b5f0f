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
#include "PVMainGUI.h"
#include "PVToolBar.h"
#include "PVTrovel.h"

namespace {

std::string S(const wxString& text) {
    return std::string(text.utf8_str());
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = wxConfigBase::Get();
        config->DeleteAll();
        Record() = FakeRecord();
        app().SetRunning(true);
        logStart = ReadWholeFile(LogPath()).size();
    }

    void TearDown() override {
        if (frame) {
            app().SetCPVMainGUI(nullptr);
            frame->Destroy();
        }
        wxTheApp->ProcessIdle();
        EXPECT_EQ(app().GetOpenDialogCount(), 0);
        // No assertion fired on the way.
        EXPECT_EQ(app().GetExitCode(), 0) << Log();
    }

    static CPVTrovel& app() { return wxGetApp(); }
    std::string LogPath() const { return static_cast<GuiTestApp&>(app()).folder.File("app_stdout"); }
    // What this test wrote to the debug log.
    std::string Log() const { return ReadWholeFile(LogPath()).substr(logStart); }

    CPVMainGUI* Make(PVMainGUIParts parts = FakeParts()) {
        frame = new CPVMainGUI("Parcelvia Trovel 1.6.3", wxPoint(30, 40), wxSize(900, 700), std::move(parts));
        frame->SetClientSize(900, 700);
        app().SetCPVMainGUI(frame);
        Record().Clear();
        return frame;
    }

    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }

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
    wxWeakRef<CPVMainGUI> frame;
    size_t logStart = 0;
};

// --- construction -----------------------------------------------------------

TEST_F(MainFrameTest, ConstructionBuildsTheWindowDisconnected) {
    Make();
    EXPECT_EQ(S(frame->GetName()), "Parcelvia Trovel 1.6.3");
    // Pages, the activity log's first line and the status line.
    wxNotebook* notebook = frame->GetNotebook();
    ASSERT_EQ(notebook->GetPageCount(), 2u);
    EXPECT_EQ(S(notebook->GetPageText(0)), "Transfers");
    EXPECT_EQ(S(notebook->GetPageText(1)), "Activity Log");
    EXPECT_EQ(notebook->GetSelection(), 1);
    EXPECT_FALSE(notebook->IsEnabled());
    EXPECT_NE(S(frame->GetActivityLog()->GetValue()).find(": Parcelvia Trovel is up and running\n"),
              std::string::npos);
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_EQ(status->GetFieldsCount(), 5);
    EXPECT_EQ(S(status->GetName()), "status_line");
    EXPECT_EQ(S(status->GetStatusText(0)), "Disconnected.");
    for (int field = 1; field <= 4; ++field) {
        EXPECT_EQ(S(status->GetStatusText(field)), "") << field;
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
        EXPECT_EQ(S(named.window->GetName()), named.name);
        EXPECT_EQ(S(named.window->GetHelpText()), named.name);
        const wxString accessible = AccessibleNameOf(named.window);
        if (!accessible.empty()) {
            EXPECT_EQ(S(accessible), named.name);
        }
    }
    // The browsers from one factory with their action bits.
    auto* local = dynamic_cast<FakeBrowser*>(frame->GetFileBrowserLocal(false));
    auto* remote = dynamic_cast<FakeBrowser*>(frame->GetFileBrowserRemote());
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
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
    EXPECT_EQ(S(frame->GetMenuBar()->GetLabel(pvcmd::kChooseFiles)), "&Choose files to upload\tAlt-u");
    // Windows that are not part of the program yet: disabled, saying why.
    for (const int id : {pvcmd::kPreferences, pvcmd::kAccountInfo, pvcmd::kAddressBook}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(MenuEnabled(id));
        EXPECT_NE(S(frame->GetMenuBar()->GetHelpString(id)).find("Not available yet"), std::string::npos);
    }
    EXPECT_FALSE(ToolEnabled(pvcmd::kPreferencesTool));
    EXPECT_NE(S(frame->GetCPVToolBar()->GetToolShortHelp(pvcmd::kPreferencesTool)).find("Not available yet"),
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
    EXPECT_EQ(ids, (std::vector<int>{5002, 5001, 5052, 5124, 5051, 5038, 5054, 14699, 14669, 14670}));
    EXPECT_EQ(S(bar->GetToolShortHelp(5002)), "Connect");
    EXPECT_EQ(S(bar->GetToolShortHelp(5052)), "");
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
    for (const char* value : {"Yes", "yes", "No", ""}) {
        SCOPED_TRACE(value);
        config->Write("ShowCrashButton", value);
        Make();
        CPVToolBar* bar = frame->GetCPVToolBar();
        EXPECT_EQ(bar->FindById(pvcmd::kForceCrash) != nullptr, std::string(value) == "Yes");
        bar->AddBugreportTool();
        bar->AddBugreportTool();
        int count = 0;
        for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
            count += bar->GetToolByPos(static_cast<int>(i))->GetId() == pvcmd::kForceCrash ? 1 : 0;
        }
        EXPECT_EQ(count, 1);
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// --- connected state --------------------------------------------------------

TEST_F(MainFrameTest, ConnectedStateEnablesAndRestoresTheQueueOnlyIntoAnEmptyList) {
    config->Write("UserName", "demo@parcelvia.localhost");
    Make();
    for (const int rows : {0, 4}) {
        SCOPED_TRACE(rows);
        Record().rows = rows;
        Record().Clear();
        frame->SetConnected(true);
        EXPECT_EQ(Record().Has("list:Populate"), rows == 0);
        EXPECT_TRUE(Record().Has("local:Populate(history)"));
        EXPECT_TRUE(Record().Has("remote:Populate(history)"));
        EXPECT_EQ(Record().calls.back(), "list:UpdateToolbar");
        EXPECT_EQ(S(frame->GetStatusBar()->GetStatusText(0)), "Logged in as: demo@parcelvia.localhost");
        EXPECT_EQ(frame->GetNotebook()->GetSelection(), 0);
        EXPECT_TRUE(MenuEnabled(pvcmd::kDisconnect));
        EXPECT_FALSE(MenuEnabled(pvcmd::kNewConnection));
        EXPECT_TRUE(MenuEnabled(pvcmd::kChooseFiles));
        EXPECT_TRUE(ToolEnabled(pvcmd::kEnqueue));
        // Still missing windows stay off whatever the state.
        EXPECT_FALSE(MenuEnabled(pvcmd::kAddressBook));
        EXPECT_FALSE(frame->GetUrlTextCtrl()->IsEnabled());
        frame->SetConnected(false);
        EXPECT_EQ(S(frame->GetStatusBar()->GetStatusText(0)), "Disconnected.");
        EXPECT_TRUE(Record().Has("remote:ClearItems"));
    }
}

TEST_F(MainFrameTest, ATickShowsTheCountsAndHandsWorkToTheList) {
    Make();
    wxTimer timer(frame, pvcmd::kGuiTimer);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
    const std::string uploads = "Uploads: 3 (1 completed, 2 active at 0.00kB/s)";
    const std::string downloads = "Downloads: 5 (4 completed, 1 active at 0.00kB/s)";
    EXPECT_EQ(S(frame->GetTitle()), "Parcelvia Trovel 1.6.3 | " + uploads + " | " + downloads);
    EXPECT_EQ(S(frame->GetStatusBar()->GetStatusText(1)), uploads);
    EXPECT_EQ(S(frame->GetStatusBar()->GetStatusText(3)), "Bandwidth Left: -");
    EXPECT_TRUE(Record().Has("list:ProcessQueue"));
    EXPECT_TRUE(Record().Has("list:CheckErroredTransfers"));
}

// --- sashes and the hidden local browser -----------------------------------

TEST_F(MainFrameTest, SashesComeFromTheKeysOrTheirDefaults) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        if (stored) {
            config->Write("SashPos", 250L);
            config->Write("BrowserSashPos", 300L);
        }
        Make();
        frame->Layout();
        frame->RestoreSashPositions();
        const wxSize client = frame->GetClientSize();
        EXPECT_EQ(frame->GetMainSplitter()->GetSashPosition(), stored ? 250 : client.GetHeight() * 2 / 3);
        EXPECT_EQ(frame->GetBrowserSplitter()->GetSashPosition(), stored ? 300 : client.GetWidth() / 2);
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

TEST_F(MainFrameTest, HiddenLocalBrowserIsNeitherSplitNorRestored) {
    config->Write("HideLocalBrowser", 1L);
    config->Write("BrowserSashPos", 123L);
    Make();
    frame->Layout();
    frame->RestoreSashPositions();
    EXPECT_FALSE(frame->GetBrowserSplitter()->IsSplit());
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
    for (const Case c : {Case{1, 0, true}, Case{0, 1, false}, Case{0, 0, true}, Case{1, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.before) + "->" + std::to_string(c.after));
        config->Write("HideLocalBrowser", c.before);
        PVMainGUIParts parts = FakeParts();
        parts.built.preferences = true;
        parts.showPreferences = [this, c](wxWindow*) {
            Record().calls.push_back("preferences");
            config->Write("HideLocalBrowser", c.after);
        };
        Make(std::move(parts));
        frame->Layout();
        frame->GetBrowserSplitter()->SetSashPosition(77);
        EXPECT_TRUE(MenuEnabled(pvcmd::kPreferences));
        Command(pvcmd::kPreferencesTool);
        EXPECT_TRUE(Record().Has("preferences"));
        EXPECT_EQ(frame->GetBrowserSplitter()->IsSplit(), c.splitAfter);
        EXPECT_EQ(frame->GetFileBrowserLocal(false) != nullptr, c.splitAfter);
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
    const char* minimizeOnClose;
    bool force;
    int otherDialogs;  // counted dialogs that are not the login dialog
    bool closed;       // the frame shut down
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseSequence : public MainFrameTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseSequence, ShutsDownMinimizesOrWaits) {
    const CloseCase& c = GetParam();
    config->Write("MinimizeOnClose", c.minimizeOnClose);
    Make();
    frame->Show();
    frame->Move(-5, 40);
    for (int i = 0; i < c.otherDialogs; ++i) {
        app().AddOpenDialog();
    }
    const bool accepted = frame->Close(c.force);
    EXPECT_EQ(app().IsRunning(), !c.closed);
    EXPECT_EQ(config->HasEntry("SashPos"), c.closed);
    if (c.closed) {
        EXPECT_TRUE(accepted);
        EXPECT_NE(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
        // A frame left of the screen keeps its stored position.
        EXPECT_TRUE(config->HasEntry("FrameClientWidth"));
        EXPECT_FALSE(config->HasEntry("InitialPosX"));
        EXPECT_TRUE(config->HasEntry("IsMaximized"));
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(frame);
    } else {
        EXPECT_TRUE(frame);
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
    }
    if (c.otherDialogs > 0 && !c.closed) {
        // A close that cannot be refused waits for the dialogs; one that can
        // is refused for good.
        EXPECT_EQ(app().IsClosePending(), c.force);
        for (int i = 0; i < c.otherDialogs; ++i) {
            app().RemoveOpenDialog();
        }
        EXPECT_EQ(app().IsRunning(), !c.force);
        if (!c.force) {
            EXPECT_NE(Log().find("Ineffectual close: the application has open dialogs"), std::string::npos);
        }
    }
}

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
    frame->Close(true);
    EXPECT_NE(Log().find("MAINGUI: CPVMainGUI::OnCloseWindow ignored! The application is not running.\n"),
              std::string::npos);
}

// The login question open: the close ends its loop, its owner counts it
// closed once, and the program shuts down normally.
TEST_F(MainFrameTest, CloseBoxWithTheLoginQuestionOpenShutsDown) {
    Make();
    frame->Show();
    DialogDriver driver;
    bool sawLoginDialog = false;
    driver.Then([&](wxDialog* dialog) {
        sawLoginDialog = frame->GetLoginDialog() == dialog;
        EXPECT_EQ(app().GetOpenDialogCount(), 1);
        frame->Close(false);
    });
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
    app().AddOpenDialog();  // the address book, say
    Command(pvcmd::kQuit);
    EXPECT_TRUE(app().IsRunning());
    EXPECT_TRUE(app().IsClosePending());
    EXPECT_NE(Log().find("MAINGUI - OnQuit: Ineffectual close"), std::string::npos);
    Command(pvcmd::kQuit);  // a second quit changes nothing
    app().RemoveOpenDialog();
    EXPECT_FALSE(app().IsRunning());
}

TEST_F(MainFrameTest, LogoutFromTheDesktopNeverMinimizes) {
    config->Write("MinimizeOnClose", "Yes");
    Make();
    frame->Show();
    app().QuitFromDesktop();
    EXPECT_FALSE(app().IsRunning());
    EXPECT_NE(Log().find("MAINGUI: Shutting down.\n"), std::string::npos);
}

// --- keys and tools ---------------------------------------------------------

TEST_F(MainFrameTest, AltF1AndAltF2FocusTheBrowsersWhileEnabled) {
    Make();
    Key(WXK_F1, wxMOD_ALT);
    Key(WXK_F2, wxMOD_ALT);
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"local:FocusList", "remote:FocusList"}));
    Record().Clear();
    Key(WXK_F1, wxMOD_NONE);  // F1 alone is the questions page, not focus
    Key(WXK_F1, wxMOD_ALT | wxMOD_CONTROL);
    EXPECT_TRUE(Record().calls.empty());
    frame->Disable();
    Key(WXK_F1, wxMOD_ALT);
    EXPECT_TRUE(Record().calls.empty());
    EXPECT_NE(Log().find("MAINGUI: CPVMainGUI::OnKey ignored! The main gui is disabled.\n"),
              std::string::npos);
    frame->Enable();
    app().SetRunning(false);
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
        parts.showPreferences = [](wxWindow*) { Record().calls.push_back("preferences"); };
        Make(std::move(parts));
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
        frame->GetCPVToolBar()->ProcessWindowEvent(click);
        EXPECT_EQ(Record().calls, (std::vector<std::string>{tool.call, "list:UpdateToolbar"}));
    }
}

// --- commands ---------------------------------------------------------------

TEST_F(MainFrameTest, ChosenFilesAreQueuedAsOneAddition) {
    PVMainGUIParts parts = FakeParts();
    parts.chooseFiles = [this](wxWindow*, wxArrayString& paths) {
        EXPECT_EQ(app().GetOpenDialogCount(), 1);
        paths.Add("/tmp/a.txt");
        paths.Add("/tmp/bad\nname.txt");
        paths.Add("/tmp/c.bin");
        return static_cast<int>(wxID_OK);
    };
    Make(std::move(parts));
    Command(pvcmd::kChooseFiles);
    EXPECT_EQ(Record().calls,
              (std::vector<std::string>{"list:QueueItem:file:///tmp/a.txt\n\nfile:///tmp/c.bin\n\n"}));
    EXPECT_NE(S(frame->GetActivityLog()->GetValue()).find("/tmp/bad\\nname.txt"), std::string::npos);
}

TEST_F(MainFrameTest, CancelledChoiceQueuesNothing) {
    Make();
    Command(pvcmd::kChooseFiles);
    EXPECT_TRUE(Record().calls.empty());
}

// Notes the first modal dialog's style and name, then cancels it once it runs.
class NoteAndCancel : public wxModalDialogHook {
public:
    NoteAndCancel() { Register(); }
    ~NoteAndCancel() override { Unregister(); }

    long style = -1;
    wxString name;

protected:
    int Enter(wxDialog* dialog) override {
        // The toolkit's file dialog passes here twice on its way to the screen.
        if (style == -1) {
            style = dialog->GetWindowStyleFlag();
            name = dialog->GetName();
            dialog->CallAfter([this, dialog] { CancelWhenModal(dialog); });
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    void CancelWhenModal(wxDialog* dialog) {
        if (!dialog->IsModal()) {
            dialog->CallAfter([this, dialog] { CancelWhenModal(dialog); });
            return;
        }
        dialog->EndModal(wxID_CANCEL);
    }
};

// The program's own file chooser leaves the working folder where it is.
TEST_F(MainFrameTest, FileChooserNeverMovesTheWorkingFolder) {
    PVMainGUIParts parts = FakeParts();
    parts.chooseFiles = PVMainGUIParts::Defaults().chooseFiles;
    Make(std::move(parts));
    const wxString before = wxGetCwd();
    NoteAndCancel hook;
    Command(pvcmd::kChooseFiles);
    ASSERT_NE(hook.style, -1);
    EXPECT_EQ(hook.style & wxFD_CHANGE_DIR, 0);
    EXPECT_NE(hook.style & wxFD_MULTIPLE, 0);
    EXPECT_EQ(wxGetCwd(), before);
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(MainFrameTest, WebPagesOpenAfterTheirBox) {
    config->Write("ServiceSiteHost", "www.localhost");
    Make();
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
    EXPECT_EQ(Record().opened[0].find(' '), std::string::npos);
    EXPECT_EQ(Record().opened[1], "https://www.localhost/premium_services.html");
    EXPECT_EQ(Record().opened[2], "https://www.localhost/trovelfaq.html");
}

TEST_F(MainFrameTest, CommandsWhileNotRunningOnlyLog) {
    Make();
    app().SetRunning(false);
    DialogDriver driver;
    Command(pvcmd::kAbout);
    Command(pvcmd::kFeedback);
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
    Command(pvcmd::kSpeedDialUploadFirst + 2);
    EXPECT_EQ(config->ReadLong("SpeedDialUpload", -1), 2);
    EXPECT_EQ(config->ReadLong("SpeedDialDownload", -1), 7);
    // The menu for the stored values: 7 reads as the whole limit.
    config->Write("RateLimitDownload", 100L);
    std::unique_ptr<wxMenu> menu = frame->MakeSpeedDialMenu();
    EXPECT_TRUE(menu->IsChecked(pvcmd::kSpeedDialDownloadFirst));
    EXPECT_TRUE(menu->IsChecked(pvcmd::kSpeedDialUploadFirst));
    EXPECT_FALSE(menu->IsEnabled(pvcmd::kSpeedDialUploadFirst + 1));
    EXPECT_EQ(S(menu->GetHelpString(pvcmd::kSpeedDialUploadFirst)), "Set upload speed limit to unlimited");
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
    if (!c.readable && ::geteuid() == 0) {
        GTEST_SKIP() << "every file is readable for the superuser";
    }
    TempFolder folder;
    const wxString before = wxGetCwd();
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
        EXPECT_EQ(S(caption), "Changes and news in this release");
        EXPECT_EQ(S(text), "1.6.3\n- one\n- two\n");
    }
    if (c.logLine != nullptr) {
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
    }
}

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
    EXPECT_NE(log.find("Transfers state: 5(1) downloads, 3(2) uploads\n"), std::string::npos) << log;
}

}  // namespace
