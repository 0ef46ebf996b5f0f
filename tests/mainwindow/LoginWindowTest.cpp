// The login on the real main frame against the local service in-process: the
// login dialog, the progress window, the connected state with its tick, the
// failures, and the account information.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CodePage.h"
#include "EnvironmentGuard.h"
#include "GuiTestApp.h"
#include "LocalServiceTest.h"
#include "PVAccountInfoDialog.h"
#include "PVCheckBox.h"
#include "PVCommandIds.h"
#include "PVListCtrl.h"
#include "PVLoginDialog.h"
#include "PVLoginFrame.h"
#include "PVMainGUI.h"
#include "PVProtectedPassword.h"
#include "RecordingWebBrowser.h"
#include "WebBrowser.h"
#include "WxText.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The transfer list, counting what the frame asks of it.
class RecordingList : public CPVListCtrl {
public:
    using CPVListCtrl::CPVListCtrl;
    // Counts the call before running the hook, so a hook that reads the counter already sees the
    // call it is in. The real list's queue work is not run.
    void ProcessQueue() override {
        ++processed;
        if (duringProcess) {
            duringProcess();
        }
    }
    void Populate() override { ++populated; }
    // Also zeroes the rows, so that GetRowCount answers like an emptied list after the frame has
    // cleared it.
    void ClearQueue() override {
        ++cleared;
        rows = 0;
    }
    int GetRowCount() const override { return rows; }

    int processed = 0;
    int populated = 0;
    int cleared = 0;
    // Set by a test to claim queued transfers without creating them; the frame reads it through
    // GetRowCount.
    int rows = 0;
    std::function<void()> duringProcess;
};

// Runs the toolkit's loop until the condition holds; false when it did not
// within the limit (a failure, never a pause the test relies on).
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    return pvtest::RunLoopUntil(done, limit);
}

}  // namespace

// Gives each test an emptied configuration, the local service and a driver that answers modal
// dialogs. The frame is not made here: a test calls MakeFrame itself, some of them once per pass
// of a loop, and TearDown destroys the one that is left.
class LoginWindowTest : public pvtest::LocalServiceTest {
public:
    void SetUp() override {
        // The base goes first because the temporary folder, the endpoint and the certificate file
        // used below come from it.
        LocalServiceTest::SetUp();
        m_configHome.Set("XDG_CONFIG_HOME", Temp().File("config"));
        GuiTestApp& app = App();
        wxConfigBase* config = wxConfigBase::Get();
        config->DeleteAll();
        // Has to follow DeleteAll, which would wipe it, and come before MakeFrame, so that the
        // setting is in place when the frame is built.
        config->Write("ShowSystemTray", "No");
        ASSERT_TRUE(app.UseService(Endpoint(), CaFile()));
        app.GetServices().account.SetRunning(true);
        driver = std::make_unique<DialogDriver>();
        // The log file belongs to the application and goes on growing from test to test.
        // Remembering its present size lets NewLogText return only what the current test added.
        m_logstart = LogText().size();
    }

    // The order matters: running logins end while the frame still exists to take their results,
    // the application forgets the frame before it is destroyed, and the configuration is emptied
    // before its folder setting is restored.
    void TearDown() override {
        GuiTestApp& app = App();
        // Whatever login is still running ends before the next test.
        RunUntil([&] { return app.GetLiveThreadCount() == 0; });
        // The driver goes only after the loop above, because a login that ends there can still
        // open a dialog it has to answer.
        driver.reset();
        app.SetCPVMainGUI(nullptr);
        app.GetServices().account.SetRunning(false);
        app.GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
        app.SetLoginPassword(wxString());
        if (frame != nullptr) {
            frame->Destroy();
            frame = nullptr;
        }
        // Destroy on a top-level window only schedules the deletion, so the loop has to turn for
        // it to happen. The result is ignored: a window that stays for five seconds does not fail
        // the test.
        RunUntil([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(5));
        // The dialog count is shared by all tests. A test that stopped halfway may leave it above
        // zero, which would upset the checks for 0 in the next one.
        while (app.GetServices().dialogs.Count() > 0) {
            app.GetServices().dialogs.Remove();
        }
        wxConfigBase::Get()->DeleteAll();
        app.GetExitCodeState().Reset();
        m_configHome.Restore();
        LocalServiceTest::TearDown();
    }

    // The cast is unchecked and relies on the running application being a GuiTestApp.
    static GuiTestApp& App() { return static_cast<GuiTestApp&>(wxGetApp()); }

    // Takes the application's usual parts and replaces three: the list, the browser and the code
    // page. With no argument the code page is passed on as null.
    void MakeFrame(std::shared_ptr<const pvplatform::CodePage> codePage = nullptr) {
        PVMainGUIParts parts = App().MakeMainGUIParts();
        parts.createList = [this](wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                  long style, const wxValidator& validator, const wxString& name,
                                  PVTransferListHost* host) -> PVTransferList* {
            // The new list is a child window, so its parent deletes it. The list pointer kept here
            // is valid only as long as the frame is.
            list = new RecordingList(parent, id, pos, size, style, validator, name, *host);
            return list;
        };
        parts.webBrowser = browser;
        parts.codePage = std::move(codePage);
        frame = new CPVMainGUI("Parcelvia Trovel 1.6.3", wxDefaultPosition, wxSize(800, 600), parts);
        // The application keeps this pointer, so it has to be cleared again before the frame is
        // destroyed, as TearDown and the looping tests do.
        App().SetCPVMainGUI(frame);
        frame->Show();
    }

    // Puts the account where a login looks for it, with the password in protected form. A failed
    // ASSERT here marks the test as failed but returns only from this helper, so the caller goes
    // on.
    static void StoreAccount(const std::string& email, const std::string& password) {
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("UserName", wxString::FromUTF8(email.c_str()));
        ASSERT_TRUE(WriteProtectedPassword(*config, "UserPassword", wxString::FromUTF8(password.c_str())));
    }

    std::string LogText() const { return ReadWholeFile(App().folder.File("app_stdout")); }
    std::string NewLogText() const {
        const std::string all = LogText();
        // The size check comes first because substr throws when its start lies beyond the end of
        // the text.
        return all.size() > m_logstart ? all.substr(m_logstart) : std::string();
    }
    std::string ActivityLog() const { return pvtest::Utf8(frame->GetActivityLog()->GetValue()); }
    std::string ConfigFileText() const {
        // Changes are held in memory until they are flushed; without this the file could lack the
        // latest values and a search for the password would prove nothing.
        wxConfigBase::Get()->Flush();
        return ReadWholeFile(App().folder.File("pvgui_app.ini"));
    }
    std::string Status(int field) const { return pvtest::Utf8(frame->GetStatusBar()->GetStatusText(field)); }
    // Counts over everything the service has recorded, so in a test with several logins or passes
    // the numbers add up.
    int CountMethod(const std::string& method) {
        int count = 0;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            count += request.Param("method") == method ? 1 : 0;
        }
        return count;
    }
    // Both conditions are needed: the progress window is gone once the frame has dealt with the
    // result or a cancel, while the worker thread may still be running.
    bool WaitForLoginEnd() {
        return RunUntil(
            [this] { return frame->GetLoginFrame() == nullptr && App().GetLiveThreadCount() == 0; });
    }
    // The next modal dialog is the login dialog: note it and leave it.
    void ExpectLoginDialogAgain() {
        driver->Then([this](wxDialog* dialog) {
            // Another kind of dialog adds nothing but is closed all the same, so the test fails on
            // its count instead of hanging in a modal loop.
            loginDialogsSeen += dynamic_cast<CPVLoginDialog*>(dialog) != nullptr ? 1 : 0;
            dialog->EndModal(wxID_CANCEL);
        });
    }
    // Searches all boxes since the driver was made or its list was last cleared, not just the
    // latest one.
    bool BoxShown(const std::string& part) const {
        for (const std::string& text : driver->messageBoxes) {
            if (Contains(text, part)) {
                return true;
            }
        }
        return false;
    }

    CPVMainGUI* frame = nullptr;
    RecordingList* list = nullptr;
    std::shared_ptr<pvtest::RecordingWebBrowser> browser = std::make_shared<pvtest::RecordingWebBrowser>();
    std::unique_ptr<DialogDriver> driver;
    int loginDialogsSeen = 0;

private:
    size_t m_logstart = 0;
    pvtest::EnvironmentGuard m_configHome;
};

TEST_F(LoginWindowTest, RightPasswordConnectsAndTheTickFillsTitleAndStatus) {
    MakeFrame();
    StoreAccount(kEmail, kPassword);
    // True means that the login has started, not that it succeeded. The result is handled in the
    // event loop, which has not turned yet, so the checks down to WaitForLoginEnd see the state
    // during the login.
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    EXPECT_TRUE(Contains(ActivityLog(), std::string("Login attempt with Email ") + kEmail));
    ASSERT_NE(frame->GetLoginFrame(), nullptr);
    EXPECT_TRUE(frame->GetLoginFrame()->IsShown());
    EXPECT_FALSE(frame->IsEnabled());
    EXPECT_EQ(App().GetServices().dialogs.Count(), 1) << "the progress window counts as a dialog";

    ASSERT_TRUE(WaitForLoginEnd());
    EXPECT_TRUE(frame->IsConnected());
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(App().GetServices().account.IsLoggedIn());
    EXPECT_TRUE(Contains(ActivityLog(), "Login successful"));
    EXPECT_EQ(Status(0), std::string("Logged in as: ") + kEmail);
    EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
    EXPECT_EQ(list->populated, 1) << "the saved queue comes back after a login";
    EXPECT_TRUE(driver->messageBoxes.empty());
    // A successful login records its address here; the next login compares against it to decide
    // about the account-change question.
    EXPECT_EQ(pvtest::Utf8(wxConfigBase::Get()->Read("LastUserName")), kEmail);

    // The timer runs: its ticks put the summaries into the title.
    ASSERT_TRUE(RunUntil([this] { return list->processed > 0; }));
    EXPECT_EQ(pvtest::Utf8(frame->GetTitle()),
              "Parcelvia Trovel 1.6.3 | Uploads: 0 (0 completed, 0 active at 0.00kB/s) | Downloads: 0 (0 "
              "completed, 0 active at 0.00kB/s)");
    EXPECT_EQ(Status(1), "Uploads: 0 (0 completed, 0 active at 0.00kB/s)");
    // The figures come from the service, so only the labels are compared. Field 0 holds the login
    // state, which shifts the four tick texts to fields 1 to 4.
    EXPECT_TRUE(Contains(Status(3), "Bandwidth Left: ")) << Status(3);
    EXPECT_TRUE(Contains(Status(4), "Diskspace Left: ")) << Status(4);

    // The password stays out of every log and the configuration file.
    for (const std::string& text : {LogText(), ActivityLog(), ConfigFileText()}) {
        EXPECT_FALSE(Contains(text, kPassword)) << text;
    }
}

TEST_F(LoginWindowTest, WrongPasswordShowsTheLoginErrorAndOpensTheDialogAgain) {
    MakeFrame();
    StoreAccount(kEmail, "not-the-password");
    // Queued before the login starts, since the dialog opens from the handling of the failure and
    // would otherwise have no one to close it.
    ExpectLoginDialogAgain();
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    ASSERT_TRUE(WaitForLoginEnd());
    EXPECT_TRUE(BoxShown("Authentication failure. Please check your Email/password and try again."));
    EXPECT_FALSE(BoxShown("Unable to connect"));
    EXPECT_TRUE(Contains(ActivityLog(), "Login attempt failed"));
    EXPECT_FALSE(frame->IsConnected());
    EXPECT_EQ(Status(0), "Disconnected.");
    // The dialog may open only after the progress window and the thread are gone, so the loop is
    // run again until it has been seen.
    ASSERT_TRUE(RunUntil([this] { return loginDialogsSeen == 1; }));
    EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
    for (const std::string& text : {LogText(), ActivityLog(), ConfigFileText()}) {
        EXPECT_FALSE(Contains(text, "not-the-password")) << text;
    }
}

TEST_F(LoginWindowTest, UnreachableServiceIsANetworkFailureNotAnAuthenticationOne) {
    MakeFrame();
    StoreAccount(kEmail, kPassword);
    // The application was given the endpoint in SetUp, so the address is still known but nothing
    // answers there.
    Service().Stop();
    ExpectLoginDialogAgain();
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    ASSERT_TRUE(WaitForLoginEnd());
    EXPECT_TRUE(BoxShown("Unable to connect."));
    EXPECT_FALSE(BoxShown("Authentication failure"));
    EXPECT_FALSE(frame->IsConnected());
    ASSERT_TRUE(RunUntil([this] { return loginDialogsSeen == 1; }));
}

TEST_F(LoginWindowTest, CancelledSlowLoginReopensTheDialogAndItsLateReplyChangesNothing) {
    MakeFrame();
    StoreAccount(kEmail, kPassword);
    pvlocal::RequestMatch match;
    match.rest_method = "auth.login";
    // Holds back the next login request only; requests with another method pass. This keeps the
    // login pending until ReleaseStalls.
    Service().Faults().StallNext(1, match);
    ExpectLoginDialogAgain();
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    CPVLoginFrame* progress = frame->GetLoginFrame();
    ASSERT_NE(progress, nullptr);
    std::vector<std::string> texts;
    for (wxWindow* child : progress->FindWindow("panel")->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            texts.push_back(pvtest::Utf8(label->GetLabel()));
        }
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Please wait while the Trovel is connecting to Parcelvia ...\n");
    EXPECT_EQ(texts[1], std::string("Login with Email ") + kEmail + "\n");
    // Close returns false when the window vetoes it, so the cancel button is left as the way out.
    EXPECT_FALSE(progress->Close()) << "its close box is refused";
    // Waits until the service has recorded at least two requests, so that the cancel falls into a
    // login already under way on the network.
    ASSERT_TRUE(RunUntil([this] { return Service().Requests().size() >= 2; }));

    wxCommandEvent cancel(wxEVT_BUTTON, kLoginCancelButtonId);
    cancel.SetEventObject(progress->GetCancelButton());
    // ProcessEvent runs the handler before it returns, so the effects of the cancel can be checked
    // at once, without turning the loop.
    progress->GetEventHandler()->ProcessEvent(cancel);
    EXPECT_EQ(frame->GetLoginFrame(), nullptr);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(Contains(ActivityLog(), "Login attempt failed"));
    EXPECT_FALSE(BoxShown("Authentication failure"));
    ASSERT_TRUE(RunUntil([this] { return loginDialogsSeen == 1; }));

    // Only now can the held reply arrive. Waiting for the thread count to reach 0 lets the
    // cancelled worker finish, so the checks after it show what its late result left behind.
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(RunUntil([] { return App().GetLiveThreadCount() == 0; }));
    EXPECT_FALSE(App().GetServices().account.IsLoggedIn()) << "no session key is kept from a cancelled login";
    EXPECT_FALSE(frame->IsConnected());
    EXPECT_EQ(Status(0), "Disconnected.");
}

TEST_F(LoginWindowTest, ExpiredSessionLogsInAgainWithoutProgressWindowOrAnnouncement) {
    MakeFrame();
    StoreAccount(kEmail, kPassword);
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    ASSERT_TRUE(WaitForLoginEnd());
    ASSERT_TRUE(frame->IsConnected());
    const std::string firstKey = App().GetServices().account.GetAuthInfo().session_key;
    // Expires the sessions on the service's side only; the frame still counts as connected when
    // the re-login begins.
    Service().ExpireAllSessions();
    const std::string before = ActivityLog();

    ASSERT_TRUE(frame->DoDefaultLogin(true));
    ASSERT_NE(frame->GetLoginFrame(), nullptr);
    EXPECT_FALSE(frame->GetLoginFrame()->IsShown());
    EXPECT_FALSE(frame->IsEnabled()) << "disabled until the result";
    ASSERT_TRUE(WaitForLoginEnd());
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->IsConnected());
    // A different key shows that a new session was really obtained and the old one was not simply
    // kept.
    EXPECT_NE(App().GetServices().account.GetAuthInfo().session_key, firstKey);
    // Cuts off the text of the first login, which did announce itself, so that only lines from the
    // re-login are searched.
    const std::string added = ActivityLog().substr(before.size());
    EXPECT_FALSE(Contains(added, "Login attempt with")) << added;
    EXPECT_EQ(CountMethod("auth.login"), 2);
}

TEST_F(LoginWindowTest, ASecondLoginWhileOneRunsIsRefused) {
    MakeFrame();
    StoreAccount(kEmail, kPassword);
    wxConfigBase::Get()->Write("LastUserName", kEmail);
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    // The loop does not turn between these calls, so the first login cannot have been finished by
    // the frame. Both kinds, normal and re-login, are refused.
    EXPECT_FALSE(frame->DoDefaultLogin(false));
    EXPECT_FALSE(frame->DoDefaultLogin(true));
    EXPECT_TRUE(Contains(NewLogText(), "a login is already running"));
    ASSERT_TRUE(WaitForLoginEnd());
    EXPECT_TRUE(frame->IsConnected());
    EXPECT_EQ(CountMethod("auth.login"), 1);
    EXPECT_EQ(App().GetExitCode(), 0) << "no assertion fired";
}

// A modal dialog (or a synchronous call) disables the frame while it runs; a
// re-login ending meanwhile must not enable the frame under it.
TEST_F(LoginWindowTest, AReloginEndingUnderAModalDialogLeavesTheFrameToThatDialog) {
    MakeFrame();
    StoreAccount(kEmail, kPassword);
    bool resultInside = false;
    bool disabledInside = false;
    driver->Then([&](wxDialog* dialog) {
        // As the dialog's own caller would while it runs (wxGTK's modal loop
        // leaves the parent enabled and relies on the window manager).
        frame->Disable();
        if (frame->DoDefaultLogin(true)) {
            // Runs a loop inside the dialog's own modal loop until the result has been handled.
            // The enabled state is read right after it, before the Enable below would hide the
            // answer.
            resultInside = RunUntil([&] { return frame->GetLoginFrame() == nullptr; });
            disabledInside = !frame->IsEnabled();
        }
        frame->Enable();
        dialog->EndModal(wxID_OK);
    });
    // Serves only as a modal dialog to run the steps above in. If the re-login does not start or
    // end there, both flags stay false or unproven and the test fails.
    CPVAccountInfoDialog info(App().GetServices().account.GetAuthInfo(), *App().MakeMainGUIParts().mainHost,
                              frame);
    info.ShowModal();
    EXPECT_TRUE(resultInside);
    EXPECT_TRUE(disabledInside) << "the login did not disable it, so it does not enable it";
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->IsConnected());
}

TEST_F(LoginWindowTest, WithoutSavePasswordThePasswordGoesOnceTheLoginStarted) {
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "login succeeds" : "login fails");
        MakeFrame();
        // Needed in each pass, because the first one leaves the stored password empty.
        StoreAccount(kEmail, right ? kPassword : "wrong");
        wxConfigBase::Get()->Write("SavePassword", "No");
        if (!right) {
            ExpectLoginDialogAgain();
        }
        ASSERT_TRUE(frame->DoDefaultLogin(false));
        // Read directly after the start: the stored password is already empty, yet the first pass
        // still connects, so the running login does not depend on the stored value any more.
        EXPECT_EQ(pvtest::Utf8(wxConfigBase::Get()->Read("UserPassword", "unset")), "");
        ASSERT_TRUE(WaitForLoginEnd());
        EXPECT_EQ(pvtest::Utf8(wxConfigBase::Get()->Read("UserPassword", "unset")), "");
        EXPECT_EQ(frame->IsConnected(), right);
        // Returns at once in the successful pass. In the failing one it waits for the reopened
        // dialog, which must be gone before the frame is destroyed.
        RunUntil([&] { return right || loginDialogsSeen == 1; });
        App().SetCPVMainGUI(nullptr);
        frame->Destroy();
        frame = nullptr;
        // Ends the session so that the second pass begins without one; the loop then runs until no
        // thread is left.
        App().Logout();
        RunUntil([] { return App().GetLiveThreadCount() == 0; });
    }
}

TEST_F(LoginWindowTest, AnotherAccountIsConfirmedFirst) {
    // Cancel has to come first: its pass expects no login request at all, and the count covers
    // both passes.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        MakeFrame();
        StoreAccount(kEmail, kPassword);
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("LastUserName", "previous@parcelvia.localhost");
        config->Write("/SavedEMailMessagesForprevious@parcelvia.localhost/0", "hello");
        // Two rows are the transfers to lose; together with the different last address they bring
        // up the question.
        list->rows = 2;
        driver->boxAnswers = {ok ? wxID_OK : wxID_CANCEL};
        const bool started = frame->DoDefaultLogin(false);
        EXPECT_TRUE(BoxShown("Logging in with a new email will clear your current queued items"));
        EXPECT_EQ(started, ok);
        if (ok) {
            // Each pass has its own frame and list, so this counter starts from 0 every time.
            EXPECT_EQ(list->cleared, 1);
            EXPECT_FALSE(config->HasGroup("/SavedEMailMessagesForprevious@parcelvia.localhost"));
            ASSERT_TRUE(WaitForLoginEnd());
            EXPECT_TRUE(frame->IsConnected());
        } else {
            EXPECT_EQ(list->cleared, 0);
            // Cancel puts the previous address back and empties the password, since the stored one
            // belonged to the refused account.
            EXPECT_EQ(pvtest::Utf8(config->Read("UserName")), "previous@parcelvia.localhost");
            EXPECT_EQ(pvtest::Utf8(config->Read("UserPassword", "unset")), "");
            EXPECT_TRUE(config->HasGroup("/SavedEMailMessagesForprevious@parcelvia.localhost"));
            EXPECT_EQ(CountMethod("auth.login"), 0);
        }
        App().SetCPVMainGUI(nullptr);
        frame->Destroy();
        frame = nullptr;
        App().Logout();
        // Otherwise the question recorded in the Cancel pass would satisfy the BoxShown check of
        // the OK pass.
        driver->messageBoxes.clear();
        config->DeleteGroup("/SavedEMailMessagesForprevious@parcelvia.localhost");
    }
}

TEST_F(LoginWindowTest, TheLoginDialogChecksAndStoresItsFields) {
    MakeFrame();
    // Looks only inside the given dialog. The result is null when no text field has that name, and
    // the callers use it unchecked.
    const auto field = [](wxDialog* dialog, const char* name) {
        return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(name, dialog));
    };
    // Empty fields keep it open with its box; blanks pass it.
    driver->Then([&](wxDialog* dialog) {
        ASSERT_NE(dynamic_cast<CPVLoginDialog*>(dialog), nullptr);
        EXPECT_EQ(pvtest::Utf8(dialog->GetTitle()), "User Login");
        DialogDriver::Press(dialog, wxID_OK);
        EXPECT_TRUE(dialog->IsModal()) << "an empty field keeps it open";
        DialogDriver::Press(dialog, kRegisterButtonId);
        // The dialog's own check lets blanks through, but the login strips them and finds the
        // fields empty. That is why the dialog closes, the activity log gets the refusal and no
        // progress window appears.
        field(dialog, "Email")->ChangeValue("   ");
        field(dialog, "Password")->ChangeValue("  ");
        DialogDriver::Press(dialog, wxID_OK);
    });
    wxCommandEvent open(wxEVT_MENU, pvcmd::kNewConnection);
    // The menu handler shows the dialog modally, so this call returns only after the queued steps
    // have closed it.
    frame->GetEventHandler()->ProcessEvent(open);
    EXPECT_TRUE(BoxShown("Please enter a valid email and a password"));
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_TRUE(Contains(browser->opened[0], "/register.html")) << browser->opened[0];
    EXPECT_TRUE(Contains(ActivityLog(), "Cannot login: the Email or password field is empty"));
    EXPECT_EQ(frame->GetLoginFrame(), nullptr);
    EXPECT_EQ(App().GetServices().dialogs.Count(), 0);

    // OK stores the keys; the password only in protected form.
    driver->Then([&](wxDialog* dialog) {
        // The blanks around the address must not reach the configuration; the stored user name is
        // compared with the bare one below.
        field(dialog, "Email")->ChangeValue(wxString(" ") + kEmail + " ");
        field(dialog, "Password")->ChangeValue(wxString::FromUTF8(kPassword));
        dynamic_cast<CPVLoginDialog*>(dialog)->GetRememberBox()->SetValue(true);
        DialogDriver::Press(dialog, wxID_OK);
    });
    frame->GetEventHandler()->ProcessEvent(open);
    wxConfigBase* config = wxConfigBase::Get();
    EXPECT_EQ(pvtest::Utf8(config->Read("UserName")), kEmail);
    EXPECT_EQ(pvtest::Utf8(config->Read("SavePassword")), "Yes");
    EXPECT_EQ(pvtest::Utf8(ReadProtectedPassword(*config, "UserPassword")), kPassword);
    EXPECT_FALSE(Contains(ConfigFileText(), kPassword));
    ASSERT_TRUE(WaitForLoginEnd());
    EXPECT_TRUE(frame->IsConnected());
}

TEST_F(LoginWindowTest, TheCloseBoxWithTheLoginDialogOpenEndsThroughTheNormalClose) {
    MakeFrame();
    bool closed = false;
    // Runs while the dialog's modal loop is still inside the frame's menu handler. The argument
    // false makes it an ordinary close that may be vetoed, and the returned true shows that it was
    // accepted.
    driver->Then([&](wxDialog*) { closed = frame->Close(false); });
    wxCommandEvent open(wxEVT_MENU, pvcmd::kNewConnection);
    frame->GetEventHandler()->ProcessEvent(open);
    // Returning here at all is the point: nothing ended the process.
    EXPECT_TRUE(closed);
    EXPECT_FALSE(App().IsRunning());
    EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
    EXPECT_TRUE(Contains(NewLogText(), "CPVMainGUI::OnNew (2) ignored!"));
    // The frame destroys itself once the handler has ended.
    App().SetCPVMainGUI(nullptr);
    // Keeps TearDown from destroying the frame a second time.
    frame = nullptr;
}

TEST_F(LoginWindowTest, ATickDuringTheListsModalDialogDoesNotHandItMoreWork) {
    MakeFrame();
    StoreAccount(kEmail, kPassword);
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    ASSERT_TRUE(WaitForLoginEnd());
    // -1 stands for a dialog that has not run yet. The wait below ends at 0 or more, so it cannot
    // pass before the inner tick has been tried.
    int callsInside = -1;
    list->duringProcess = [&] {
        list->duringProcess = nullptr;
        // The call in progress is already counted here, so the difference taken later holds only
        // calls made during the dialog.
        const int before = list->processed;
        driver->Then([&, before](wxDialog* dialog) {
            // The next tick, as the timer sends it while this dialog runs.
            App().SetUploadSpeed(1024.0f);
            // Never started; it only gives the event the identifier by which the frame recognises
            // its own tick.
            wxTimer timer(frame, pvcmd::kGuiTimer);
            wxTimerEvent tick(timer);
            frame->GetEventHandler()->ProcessEvent(tick);
            // The new speed in the title proves that the inner tick was handled. A count of 0 then
            // means that it updated the texts but left the list alone, not that it was lost.
            EXPECT_TRUE(Contains(pvtest::Utf8(frame->GetTitle()), "1024.00kB/s"))
                << pvtest::Utf8(frame->GetTitle());
            callsInside = list->processed - before;
            dialog->EndModal(wxID_OK);
        });
        CPVAccountInfoDialog info(App().GetServices().account.GetAuthInfo(),
                                  *App().MakeMainGUIParts().mainHost, frame);
        info.ShowModal();
    };
    ASSERT_TRUE(RunUntil([&] { return callsInside >= 0; }));
    EXPECT_EQ(callsInside, 0);
}

TEST_F(LoginWindowTest, AccountInfoIsEnabledAndShowsTheLogin) {
    MakeFrame();
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(pvcmd::kAccountInfo));
    std::vector<std::string> labels;
    const auto readLabels = [&](wxDialog* dialog) {
        // The same reader serves both dialogs, so labels from the first must not remain in the
        // second result.
        labels.clear();
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* label = dynamic_cast<wxStaticText*>(child)) {
                labels.push_back(pvtest::Utf8(label->GetLabel()));
            }
        }
        dialog->EndModal(wxID_OK);
    };
    driver->Then(readLabels);
    wxCommandEvent info(wxEVT_MENU, pvcmd::kAccountInfo);
    frame->GetEventHandler()->ProcessEvent(info);
    EXPECT_EQ(labels, std::vector<std::string>{"Not Logged in."});

    StoreAccount(kEmail, kPassword);
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    ASSERT_TRUE(WaitForLoginEnd());
    driver->Then(readLabels);
    frame->GetEventHandler()->ProcessEvent(info);
    ASSERT_GE(labels.size(), 2u);
    // Each row of the dialog gives two texts, first the label and then the value, so the address
    // follows its label directly.
    EXPECT_EQ(labels[0], "Email: ");
    EXPECT_EQ(labels[1], kEmail);
    EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
}
