// Failures and replies of service calls as the application handles them:
// boxes, activity-log lines, debug lines, what the list and the remote
// browser are told, exit codes and whether the call is kept.

#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "DispatchFixture.h"
#include "PVExitCode.h"
#include "WxText.h"

namespace dispatchtest {
namespace {

// Every label a dialog shows, one after another.
std::string Labels(wxWindow* window) {
    std::string text;
    // Walks the window tree depth first, so a label inside a nested panel is found as well. Each
    // label ends with a newline, which keeps the texts of neighbouring labels from running
    // together when a test searches the result for a sentence.
    for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            text += pvtest::Utf8(label->GetLabel()) + "\n";
        }
        text += Labels(child);
    }
    return text;
}

// One row of the failure table: call, code, message and http build the result event, the later
// fields say what it must leave behind. Boxes are compared in order and by number, but each needs
// to contain only the given part; calls, opened and exitCode must match exactly.
struct FailureCase {
    const char* name;
    int call;
    int code;
    const char* message;
    int http;
    const char* folder;  // the remote browser's shown folder
    std::vector<std::string> boxes;
    const char* activity;  // part of the activity log, or null for none new
    const char* debug;     // part of the debug log
    std::vector<std::string> calls;
    int exitCode;
    std::vector<std::string> opened;
};

// Sends every row through the same running application, so a row may not depend on what an earlier
// one left behind. The call matters as well as the code: 11 gives a box for funct_filesendmail but
// none for funct_foldersendmail, while 24 gives the same box for both calls tried here.
TEST_F(DispatchTest, FailuresInTheirOrder) {
    const std::string network = "Unable to connect. Please check your Internet connection";
    // Code, HTTP status and message together decide the outcome. Code 405 with HTTP 502 shows the
    // connection box and ends in kAPIError; the same 405 with HTTP 302 and a "redirect outside:"
    // message shows the address and leaves the exit code at 0. Only the https address is expected
    // in the browser; the file and javascript ones appear in the box and go no further. The last
    // row carries markup and a %s in its message, which must reach the debug log unchanged.
    const FailureCase cases[] = {
        {"network, no HTTP status",
         funct_checksession,
         403,
         "Couldn't connect",
         0,
         "0",
         {network},
         nullptr,
         "failed more than the library's limit",
         {},
         0,
         {}},
        {"network, HTTP 200",
         funct_checksession,
         404,
         "transfer failed",
         200,
         "0",
         {network},
         nullptr,
         "API call failed",
         {},
         0,
         {}},
        {"network, HTTP 502",
         funct_checksession,
         405,
         "Bad gateway",
         502,
         "0",
         {network},
         nullptr,
         "API call failed",
         {},
         PVExitCode::kAPIError,
         {}},
        {"unusable XML",
         funct_checksession,
         406,
         "bad xml",
         200,
         "0",
         {"Temporary problem processing your request"},
         "Temporary problem processing your request",
         "Error parsing XML for the url",
         {},
         PVExitCode::kAPIError,
         {}},
        {"HTML page",
         funct_checksession,
         407,
         "html",
         200,
         "0",
         {"proxy or firewall is preventing"},
         "proxy or firewall is preventing",
         "XML is HTML",
         {},
         PVExitCode::kAPIError,
         {}},
        {"parser exception",
         funct_checksession,
         409,
         "Error: Internal error",
         200,
         "0",
         {},
         nullptr,
         "Parser for API result got an exception",
         {},
         PVExitCode::kThreadException,
         {}},
        {"other library code",
         funct_checksession,
         411,
         "odd",
         200,
         "0",
         {},
         nullptr,
         "Unknown error 411 on API call!",
         {},
         PVExitCode::kAPIError,
         {}},
        {"redirect to https",
         funct_checksession,
         405,
         "redirect outside: https://elsewhere.test/page",
         302,
         "0",
         {"The address for this website is: https://elsewhere.test/page"},
         nullptr,
         "API call failed",
         {},
         0,
         {"https://elsewhere.test/page"}},
        {"redirect to a file",
         funct_checksession,
         405,
         "redirect outside: file:///etc/passwd",
         302,
         "0",
         {"file:///etc/passwd"},
         nullptr,
         "Not opening an address that is not a web address",
         {},
         0,
         {}},
        {"redirect to script",
         funct_checksession,
         405,
         "redirect outside: javascript:alert(1)",
         302,
         "0",
         {"javascript:alert(1)"},
         nullptr,
         "Not opening an address",
         {},
         0,
         {}},
        {"no valid e-mail, any call",
         funct_checksession,
         24,
         "No valid email",
         200,
         "0",
         {"none of the emails specified were valid"},
         nullptr,
         "Error code: 24",
         {},
         0,
         {}},
        {"no valid e-mail, file link",
         funct_filesendmail,
         24,
         "No valid email",
         200,
         "0",
         {"none of the emails specified were valid"},
         nullptr,
         "Error code: 24",
         {},
         0,
         {}},
        {"file link failed",
         funct_filesendmail,
         11,
         "Not found",
         200,
         "0",
         {"Error sending file link(s) to eMail(s)"},
         nullptr,
         "Error message: Not found",
         {},
         0,
         {}},
        {"folder link failed: no box",
         funct_foldersendmail,
         11,
         "Not found",
         200,
         "0",
         {},
         nullptr,
         "Error message: Not found",
         {},
         0,
         {}},
        {"folder not empty",
         funct_folderdelete,
         14,
         "Folder not empty",
         200,
         "0",
         {"Cannot delete a non-empty remote folder"},
         nullptr,
         "Error code: 14",
         {},
         0,
         {}},
        {"other service code",
         funct_filegetinfo,
         11,
         "File <b>not</b> found %s",
         200,
         "f1",
         {},
         nullptr,
         "Server replied error in request |?method=test.call|\n  Error code: 11\n  Error message: File "
         "<b>not</b> "
         "found %s",
         {},
         0,
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders and the exit code belong to the fixture and the application, not to the
        // row, so they are emptied here; otherwise the exact comparisons below would also see the
        // boxes, calls and pages of earlier rows.
        Calls().clear();
        driver->messageBoxes.clear();
        browser->opened.clear();
        App().GetExitCodeState().Reset();
        // The activity log is not cleared between rows. Its text before the call is kept so that
        // its length can be cut off afterwards, leaving only what this row added.
        const std::string activityBefore = ActivityLog();
        logStart = LogText().size();
        auto call = std::make_unique<FakeCall>(c.call);
        CPVAPIEvent event = ResultEvent(*call, c.code, c.message, c.http);
        // False means the application did not park the call: a failed call is finished once its
        // result is handled, and the functionoid stays with the test.
        EXPECT_FALSE(Dispatch(event, call));
        // Has to be an ASSERT: the loop below indexes both lists by the expected count, so a
        // missing box would be read out of bounds.
        ASSERT_EQ(driver->messageBoxes.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_TRUE(Contains(driver->messageBoxes[i], c.boxes[i])) << driver->messageBoxes[i];
        }
        const std::string activity = ActivityLog().substr(activityBefore.size());
        if (c.activity != nullptr) {
            EXPECT_TRUE(Contains(activity, c.activity)) << activity;
        } else {
            // A row without activity text demands that nothing at all was added, which is stricter
            // than leaving the log unchecked.
            EXPECT_EQ(activity, "");
        }
        EXPECT_TRUE(Contains(NewLog(), c.debug)) << NewLog();
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(App().GetExitCode(), c.exitCode);
        EXPECT_EQ(browser->opened, c.opened);
        // The request's parameters never reach the log.
        EXPECT_FALSE(Contains(NewLog(), "x=1"));
    }
}

// Delivers the same code 19 result twice for one transfer. The notice and the web page may come
// only with the first, while the transfer itself must end up in error with the service's message
// as its text.
TEST_F(DispatchTest, AnExpiredAccountIsToldOncePerRun) {
    libpvapi::AuthInfo auth;
    auth.session_key = LoginSessionKey();
    App().GetServices().account.SetAuthInfo(auth);
    auto transfer = Download("abc123", "expired.bin", 10);
    // The returned share ends with this statement, so the plain pointer is good only as long as
    // the list keeps its own share of the transfer.
    CPVFileTransfer* shown = list->Add(std::move(transfer)).get();
    for (int i = 0; i < 2; ++i) {
        auto call = std::make_unique<FakeCall>(funct_downloadgetinfo);
        CPVAPIEvent event = ResultEvent(*call, 19, "Account expired", 200, shown);
        Dispatch(event, call);
    }
    int notices = 0;
    // Counts the matching boxes instead of all boxes, so that some other message would not be
    // mistaken for a second notice.
    for (const std::string& box : driver->messageBoxes) {
        notices += Contains(box, "account has expired") ? 1 : 0;
    }
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_TRUE(shown->IsError());
    EXPECT_EQ(pvtest::Utf8(shown->GetErrorText()), "Account expired");
}

TEST_F(DispatchTest, AProtectedFileAsksForItsPasswordAndNeverLogsIt) {
    libpvapi::AuthInfo auth;
    auth.session_key = LoginSessionKey();
    App().GetServices().account.SetAuthInfo(auth);
    // Cancel and OK with an empty field must end alike: the row is given up and no request is
    // sent. Only a typed password leads to a new request.
    const struct {
        const char* name;
        const char* typed;  // null: Cancel
        bool retried;
        bool rowDeleted;
    } cases[] = {
        {"password typed", "s3cr3t-typed", true, false},
        {"prompt cancelled", nullptr, false, true},
        {"left empty", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        // CountMethod below must see this row's requests only, so those of the row before are
        // dropped.
        Service().ClearRequests();
        logStart = LogText().size();
        CPVFileTransfer* shown = list->Add(Download("prot12", "protected.bin", 10)).get();
        std::string prompt;
        // The answer has to be queued before Dispatch, because the prompt is modal and Dispatch
        // does not return until it is closed. The lambda therefore runs in the middle of Dispatch,
        // and prompt, which it fills by reference, can be checked afterwards when the dialog is
        // gone.
        driver->Then([&](wxDialog* dialog) {
            auto* entry = dynamic_cast<wxPasswordEntryDialog*>(dialog);
            ASSERT_NE(entry, nullptr);
            prompt = Labels(entry);
            // The application counts its open dialogs: one while the prompt is up, and zero again
            // after Dispatch, whichever button closed it.
            EXPECT_EQ(App().GetServices().dialogs.Count(), 1);
            if (c.typed != nullptr) {
                entry->SetValue(wxString::FromUTF8(c.typed));
                DialogDriver::Press(dialog, wxID_OK);
            } else {
                DialogDriver::Press(dialog, wxID_CANCEL);
            }
        });
        auto call = std::make_unique<FakeCall>(funct_downloadgetinfo);
        CPVAPIEvent event = ResultEvent(*call, 22, "Password required", 200, shown);
        // The prompt names the file by this ID, so it must be set before the event is dispatched.
        event.SetResultID("prot12");
        Dispatch(event, call);
        EXPECT_TRUE(Contains(prompt, "The queued file with ID prot12 requires a password to be downloaded."))
            << prompt;
        EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
        // The list is told the outcome by a code: 1 for a row to delete, 2 for a password to try.
        // Checking both in every row also shows that the other one was not sent.
        EXPECT_EQ(Called("list:UpdateDownloadInfo(1)"), c.rowDeleted);
        EXPECT_EQ(Called("list:UpdateDownloadInfo(2)"), c.retried);
        // The new request runs on a worker, so it can be counted only after the workers are done
        // and their results handled.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(CountMethod("download.getInfo"), c.retried ? 1 : 0);
        // An empty text is contained in every log, so the search makes sense only for a password
        // that has characters. It covers the whole log, not just the part this row added.
        if (c.typed != nullptr && *c.typed != '\0') {
            EXPECT_FALSE(Contains(LogText(), c.typed));
        }
    }
}

// The prompt runs its own event loop, so the list can change while Dispatch is still waiting for
// the answer. The application has to look the transfer up again afterwards instead of using the
// pointer it got with the event.
TEST_F(DispatchTest, ATransferDeletedDuringThePasswordPromptIsNotTouched) {
    CPVFileTransfer* shown = list->Add(Download("prot34", "protected.bin", 10)).get();
    driver->Then([&](wxDialog* dialog) {
        // Gives up the list's share of the transfer, so shown may not be used from here on.
        list->rows.clear();  // the user deleted the row meanwhile
        static_cast<wxTextEntryDialog*>(dialog)->SetValue("typed");
        // Confirmed with a real password, so that the missing row, and not a cancelled prompt, is
        // what stops the retry.
        DialogDriver::Press(dialog, wxID_OK);
    });
    auto call = std::make_unique<FakeCall>(funct_downloadgetinfo);
    CPVAPIEvent event = ResultEvent(*call, 22, "Password required", 200, shown);
    event.SetResultID("prot34");
    Dispatch(event, call);
    EXPECT_TRUE(Contains(NewLog(), "deleted during the password prompt"));
    // Neither the delete code nor the password code may reach the list for a transfer it no longer
    // has.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(CountMethod("download.getInfo"), 0);
}

// The failure is handled twice: first as a general connection failure, then as the failure of this
// upload, and the boxes must come in that order. Afterwards the list is asked for the next upload,
// so one failed file does not hold up the queue.
TEST_F(DispatchTest, AFailedUploadAddressShowsTwoBoxesAndErrorsTheTransfer) {
    const std::string path = Temp().File("up.txt");
    pvtest::WriteFileBytes(path, "twelve bytes");
    CPVFileTransfer* shown = list->Add(Upload(path)).get();
    auto call = std::make_unique<FakeCall>(funct_uploadgetinfo);
    CPVAPIEvent event = ResultEvent(*call, 404, "Could not connect", 0, shown);
    Dispatch(event, call);
    // Guards the two indexed reads below, and allows further boxes after them.
    ASSERT_GE(driver->messageBoxes.size(), 2u);
    EXPECT_TRUE(Contains(driver->messageBoxes[0], "Unable to connect."));
    EXPECT_TRUE(Contains(driver->messageBoxes[1],
                         "Unable to upload file.\n\nServer replied error: Could not connect"));
    EXPECT_TRUE(shown->IsError());
    EXPECT_TRUE(Called("list:StartNextTransfer(upload)"));
}

TEST_F(DispatchTest, AnOutdatedVersionClosesTheProgram) {
    auto call = std::make_unique<FakeCall>(funct_checksession);
    CPVAPIEvent event = ResultEvent(*call, 25, "Too old", 200);
    Dispatch(event, call);
    EXPECT_TRUE(BoxShown("The application version you're using is too old."));
    // The frame is held by a weak reference that turns null when the window is destroyed. Closing
    // a top-level window finishes only in the event loop, so the loop has to run before this can
    // be seen.
    EXPECT_TRUE(RunUntil([&] { return !frame; }));
}

// Code 0 is a successful reply, here to calls this handler has no case for. Each must leave one
// debug line with the call's number and cause neither a box nor a call to the list.
TEST_F(DispatchTest, RepliesOfOtherCallsAreOnlyLogged) {
    const struct {
        const char* name;
        int call;
        const char* debug;
    } cases[] = {
        {"address book", funct_addressbooklist, "ERROR: Unsupported method on reply (18)!"},
        {"plain address", funct_url, "ERROR: Unsupported method on reply (0)!"},
        {"providers", funct_getproviders, "ERROR: Unsupported method on reply (26)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        logStart = LogText().size();
        auto call = std::make_unique<FakeCall>(c.call);
        CPVAPIEvent event = ResultEvent(*call, 0, "", 200);
        Dispatch(event, call);
        EXPECT_TRUE(Calls().empty());
        // The boxes are not cleared between rows, so this holds for all rows up to this one.
        EXPECT_TRUE(driver->messageBoxes.empty());
        EXPECT_TRUE(Contains(NewLog(), c.debug)) << NewLog();
    }
}

}  // namespace
}  // namespace dispatchtest
