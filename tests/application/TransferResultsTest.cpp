// The end of transfer workers, the finished join and the action after the
// last transfer of a direction.

#include <sys/stat.h>
#include <wx/stattext.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "DispatchFixture.h"
#include "PVChoiceDialog.h"
#include "PVCommandIds.h"
#include "PVExitCode.h"
#include "PVMiscFunctions.h"
#include "PatternBytes.h"
#include "WxText.h"

namespace dispatchtest {
namespace {

// Feeds the application the events with which transfer and join workers report their end or
// progress, and checks what it does with the row, the account figures, the log and the service.
// Many tests build the event by hand and pass it straight to the handler, while others run real
// transfers against a local service model. The table-driven tests loop over rows that share one
// application, so each pass clears what the one before recorded or listed. Where effects arrive
// through the event loop, the test waits with Settle or RunUntil before it checks them.
struct WorkerEndCase {
    const char* name;
    int code;
    const char* message;
    bool errored;   // the transfer was errored before
    bool loggedIn;  // a session key is held
    const char* status;
    const char* errorText;  // part of the error text, or "" for none
    bool nextStarted;
    int fileInfos;  // files.getInfo asked at once
    int figures;    // auth.checkSession asked at once
    // The bandwidth expected as soon as the handler returns; 7 means the value set before the
    // event was left alone.
    int64_t bandwidth;
    // Fragments of the message boxes in the order they appear. The counts are compared too, so an
    // empty list demands that no box is shown.
    std::vector<std::string> boxes;
};

TEST_F(DispatchTest, TheEndOfAnUploadWorker) {
    const std::string path = Temp().File("u.txt");
    pvtest::WriteFileBytes(path, "upload me");
    const char* const timeoutText = "has timed out while transferring a file";
    // A zero code covers both a pause and a finish, and only the message tells them apart: "file
    // paused ok" puts the row back to Queued. Otherwise the message is read as key=value lines.
    // With bandwidth_left=1073741824 the 7 is replaced and no figures are asked for; with an empty
    // bandwidth_left= the 7 stays and auth.checkSession is asked once. Code 405 likewise has two
    // outcomes, decided by the "redirect outside: " text. The row with "%s" and angle brackets
    // demands that service text reaches the user unchanged.
    const WorkerEndCase cases[] = {
        {"paused", 0, "file paused ok", false, true, "Queued", "", false, 0, 0, 7, {}},
        {"finished with figures",
         0,
         "file_id=f1\nbandwidth_left=1073741824\r\n",
         false,
         true,
         "Finished",
         "",
         true,
         1,
         0,
         1073741824,
         {}},
        {"finished, figures missing",
         0,
         "file_id=f2\nbandwidth_left=\ndiskspace_left=\r\n",
         false,
         true,
         "Finished",
         "",
         true,
         1,
         1,
         7,
         {}},
        {"finished while logged out: calls wait",
         0,
         "file_id=f3\n",
         false,
         false,
         "Finished",
         "",
         true,
         0,
         0,
         7,
         {}},
        {"timed out",
         404,
         "timeout",
         false,
         true,
         "Error",
         timeoutText,
         true,
         0,
         0,
         7,
         {"failed with error"}},
        {"internal error",
         409,
         "boom",
         false,
         true,
         "Error",
         "An internal error has caused",
         true,
         0,
         0,
         7,
         {"failed with error"}},
        {"connection failed",
         405,
         "refused",
         false,
         true,
         "Error",
         "The connection to the Parcelvia server failed",
         true,
         0,
         0,
         7,
         {"failed with error"}},
        {"service text",
         30,
         "Quota <exceeded> %s",
         false,
         true,
         "Error",
         "Quota <exceeded> %s",
         true,
         0,
         0,
         7,
         {"failed with error"}},
        {"redirected",
         405,
         "redirect outside: javascript:alert(1)",
         false,
         true,
         "Error",
         "javascript:alert(1)",
         true,
         0,
         0,
         7,
         {"failed with error", "The address for this website is: javascript:alert(1)"}},
        {"already errored", 0, "file_id=f4\n", true, true, "Error", "before", false, 0, 0, 7, {}},
    };
    for (const WorkerEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        libpvapi::AuthInfo auth;
        // Without a session key the upload still counts as finished and the next one starts, but
        // neither files.getInfo nor auth.checkSession may go out.
        if (c.loggedIn) {
            auth.session_key = LoginSessionKey();
        }
        // No reply in the table contains this figure, so an untouched value can be told from one
        // taken out of the reply.
        auth.session_info.bandwidth_left = 7;
        App().GetServices().account.SetAuthInfo(auth);
        // The pointer is borrowed from the list's row and must not be used once the rows are
        // cleared at the end of the pass.
        CPVFileTransfer* upload = list->Add(Upload(path)).get();
        if (c.errored) {
            upload->SetError("before");
        }
        // Anything the login data and the new row have set off runs before the recordings are
        // cleared, so what is counted afterwards comes from the result event alone.
        Settle();
        Calls().clear();
        driver->messageBoxes.clear();
        browser->opened.clear();
        Service().ClearRequests();
        FakeCall call(funct_upload);
        CPVAPIEvent event = ResultEvent(call, c.code, c.message, 200, upload);
        event.SetIsDownload(false);
        App().ProcessAPIResult(event);
        // Figures from the reply, before any asked for arrive.
        EXPECT_EQ(App().GetServices().account.GetAuthInfo().session_info.bandwidth_left, c.bandwidth);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(pvtest::Utf8(upload->GetStatus()), c.status);
        EXPECT_TRUE(Contains(pvtest::Utf8(upload->GetErrorText()), c.errorText))
            << pvtest::Utf8(upload->GetErrorText());
        // Failed uploads hand over to the next one just as finished ones do. Only the paused row
        // and the row that was already in error start nothing.
        EXPECT_EQ(Called("list:StartNextTransfer(upload)"), c.nextStarted);
        EXPECT_EQ(CountMethod("files.getInfo"), c.fileInfos);
        EXPECT_EQ(CountMethod("auth.checkSession"), c.figures);
        // This check is fatal because the loop below indexes both lists by the same counter.
        ASSERT_EQ(driver->messageBoxes.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_TRUE(Contains(driver->messageBoxes[i], c.boxes[i])) << driver->messageBoxes[i];
        }
        // This matters most for the redirected row: its javascript: address may appear as text in
        // a box but must not be handed to the browser.
        EXPECT_TRUE(browser->opened.empty());
        list->rows.clear();
        App().Logout();
    }
}

TEST_F(DispatchTest, AFinishedFolderUploadMailsItsLinkToTheRecipientsAndTheUser) {
    LogIn();
    // The directory stays empty, so the mail has to come from the end of the folder transfer
    // itself and not from a file inside it.
    const std::string source = Temp().File("Outgoing");
    ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
    CPVFileTransfer* folder =
        list->Add(std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Upload()
                                                               .Path(wxString::FromUTF8(source.c_str()))
                                                               .Destination("0")
                                                               .Description("Have a look")
                                                               .Recipients("friend@example.org")
                                                               .IsFile(false)))
            .get();
    folder->Start();
    // Asks the model afresh on each call, so the wait below notices the mail once the service has
    // recorded it.
    const auto mails = [this] {
        return Service().WithModel([](pvlocal::ServiceModel& model) { return model.Content().Mails(); });
    };
    ASSERT_TRUE(RunUntil([&] { return !mails().empty(); })) << NewLog();
    // The wait ends at the first mail. Settling before the count gives a second, unwanted one the
    // time to show up.
    ASSERT_TRUE(Settle());
    ASSERT_EQ(mails().size(), 1u);
    // One mail serves both: the user's own address is appended to the recipients after a comma.
    EXPECT_EQ(mails()[0].emails, std::string("friend@example.org,") + kEmail);
}

// The texts of a dialog's static texts and of its three choice buttons.
struct ShownChoice {
    std::string caption;
    std::string message;
    // Always three entries, in the order Yes, No, Cancel. A button the dialog lacks gives an empty
    // string, so the positions do not shift.
    std::vector<std::string> buttons;
    bool choiceDialog = false;
};

ShownChoice ReadChoice(wxDialog* dialog) {
    ShownChoice shown;
    // The cast yields null for any other kind of dialog, which tells the program's own choice
    // dialog from a stock message box.
    shown.choiceDialog = dynamic_cast<CPVChoiceDialog*>(dialog) != nullptr;
    shown.caption = pvtest::Utf8(dialog->GetTitle());
    // Only direct children are looked at, and their texts are joined without a separator, so a
    // message split over several labels reads as one string.
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            shown.message += pvtest::Utf8(label->GetLabel());
        }
    }
    for (const int id : {wxID_YES, wxID_NO, wxID_CANCEL}) {
        wxWindow* button = dialog->FindWindow(id);
        shown.buttons.push_back(button != nullptr ? pvtest::Utf8(button->GetLabel()) : std::string());
    }
    return shown;
}

TEST_F(DispatchTest, AnExistingDownloadTargetIsAskedAboutWithTheChoiceDialog) {
    const struct {
        const char* name;
        std::function<void(wxDialog*)> answer;
        PVExistingTargetChoice choice;
    } cases[] = {
        {"first button", [](wxDialog* d) { DialogDriver::Press(d, wxID_YES); },
         PVExistingTargetChoice::Overwrite},
        {"second button", [](wxDialog* d) { DialogDriver::Press(d, wxID_NO); },
         PVExistingTargetChoice::Rename},
        {"third button", [](wxDialog* d) { DialogDriver::Press(d, wxID_CANCEL); },
         PVExistingTargetChoice::DontDownload},
        {"close box", [](wxDialog* d) { d->Close(); }, PVExistingTargetChoice::DontDownload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownChoice shown;
        // The handler has to be in place before the question is asked, because AskExistingTarget
        // returns only after the dialog has been answered. It reads the texts first, since the
        // answer closes the dialog.
        driver->Then([&](wxDialog* dialog) {
            shown = ReadChoice(dialog);
            c.answer(dialog);
        });
        EXPECT_EQ(App().AskExistingTarget("report.pdf", "report(1).pdf"), c.choice);
        EXPECT_TRUE(shown.choiceDialog);
        EXPECT_EQ(shown.caption, "File already exists");
        EXPECT_EQ(
            shown.message,
            "File \"report.pdf\" already exists on disk.\n\nWould you like to overwrite the existing file, "
            "rename the new one to \"report(1).pdf\" or cancel the download?");
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Overwrite", "Rename", "Don't download"}));
        // The count of open dialogs must be back at zero however the dialog was left, the close
        // box included.
        EXPECT_EQ(App().GetServices().dialogs.Count(), 0);
    }
}

// Downloads the service's file, added by its id alone, into the folder; the
// transfer once finished and joined, or null.
CPVFileTransfer* DownloadById(RowsList& list, const std::string& folder, const std::string& id) {
    // The id serves as address and as file name. The name on disk comes from the service: in the
    // activity log test below, a row added this way is saved as bigvideo(1).mp4.
    const wxString wid = wxString::FromUTF8(id.c_str());
    CPVFileTransfer* download =
        list.Add(std::make_unique<CPVFileTransfer>(DispatchTest::App(),
                                                   CPVFileTransfer::Download().Url(wid).File(wid).Destination(
                                                       wxString::FromUTF8(folder.c_str()))))
            .get();
    download->Start();
    // Both conditions are needed: the row has to be finished and no join may still be running. A
    // download that ends in an error never meets them, so null comes back only when RunUntil gives
    // up, and callers must check for it.
    const bool ended = RunUntil(
        [&] { return download->IsFinished(false) && DispatchTest::App().GetCompletionThreadCount() == 0; });
    return ended ? download : nullptr;
}

// A file of that name is there already: the download is joined under the
// next free name, and the activity log names that one.
TEST_F(DispatchTest, TheActivityLogNamesTheFileADownloadWasSavedAs) {
    LogIn();
    // 3145735 bytes, which is no whole number of MiB, so a join that cut or padded the tail would
    // show in the comparison below.
    const std::string data = pvtest::PatternBytes(3 * 1048576 + 7, 5);
    const std::string id = Service().WithModel([&](pvlocal::ServiceModel& model) {
        pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, "bigvideo.mp4", data);
        file.folder_id = "0";
        return file.id;
    });
    // The name has to be taken before the download starts; the content "old" later proves that
    // this file was not overwritten.
    pvtest::WriteFileBytes(dir + "/bigvideo.mp4", "old");
    ASSERT_NE(DownloadById(*list, dir, id), nullptr) << NewLog();
    ASSERT_TRUE(Settle());
    // Compared inside ASSERT_TRUE, which keeps megabytes of binary data out of the failure output
    // that an equality assertion would print.
    ASSERT_TRUE(pvtest::ReadFileBytes(dir + "/bigvideo(1).mp4") == data);
    EXPECT_EQ(pvtest::ReadFileBytes(dir + "/bigvideo.mp4"), "old");
    const std::string log = ActivityLog();
    EXPECT_TRUE(Contains(log, "Finished downloading file: " + dir + "/bigvideo(1).mp4\n")) << log;
    EXPECT_FALSE(Contains(log, "Finished downloading file: " + dir + "/bigvideo.mp4\n")) << log;
}

// The rows of the account-information dialog as the menu command shows them.
std::map<std::string, std::string> ShownAccountInfo(DialogDriver& driver, CPVMainGUI& frame) {
    std::map<std::string, std::string> shown;
    driver.Then([&](wxDialog* dialog) {
        std::string label;
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                // The texts are taken in pairs, label first and value second, with an empty label
                // meaning that a new pair begins. "Email: " followed by an address becomes
                // shown["Email: "]. This relies on the order of the dialog's children; one extra
                // non-empty text between pairs would turn all later labels into values.
                if (label.empty()) {
                    label = pvtest::Utf8(text->GetLabel());
                } else {
                    shown[label] = pvtest::Utf8(text->GetLabel());
                    label.clear();
                }
            }
        }
        // Ends the modal loop, without which the ProcessEvent call below would not return.
        dialog->EndModal(wxID_OK);
    });
    // The event is handled synchronously: the dialog opens, is read and closes within
    // ProcessEvent, so the map is filled by the time it is returned.
    wxCommandEvent info(wxEVT_MENU, pvcmd::kAccountInfo);
    frame.GetEventHandler()->ProcessEvent(info);
    return shown;
}

// The figures shown are those the service gave with the upload's reply, and
// after a download those it is asked for again.
TEST_F(DispatchTest, AccountInfoShowsTheFiguresOfTheLastUploadAndDownload) {
    LogIn();
    const std::string path = Temp().File("forty.bin");
    const std::string bytes = pvtest::PatternBytes(40 * 1024, 9);
    pvtest::WriteFileBytes(path, bytes);
    CPVFileTransfer* upload = list->Add(Upload(path)).get();
    upload->Start();
    ASSERT_TRUE(RunUntil([&] { return upload->IsFinished(false); })) << NewLog();
    // The finished row alone is not enough; the follow-up work of the upload must be done before
    // the figures are read.
    ASSERT_TRUE(Settle());
    // The upload is the first file in the account's folder "0", so its id, needed for the download
    // further down, can be read from the model.
    const std::string id = Service().WithModel([](pvlocal::ServiceModel& model) {
        pvlocal::Account* account = model.FindAccount(kEmail);
        EXPECT_EQ(model.DiskSpaceOf(*account).used, 40 * 1024);
        return model.Transfers().FilesIn(kEmail, "0").at(0)->id;
    });
    std::map<std::string, std::string> shown = ShownAccountInfo(*driver, *frame);
    // Indexing adds an empty entry for a label that was not shown, so a missing row appears as a
    // failed comparison with an empty string.
    EXPECT_EQ(shown["Email: "], kEmail);
    EXPECT_EQ(shown["Diskspace used: "], pvtest::Utf8(FormatBandwidth(40 * 1024)));

    // The figure is changed in the service only, so 3145728 bytes can reach the dialog only if the
    // program asks again after the download.
    Service().WithModel([](pvlocal::ServiceModel& model) {
        model.FindAccount(kEmail)->bandwidth_left = 3 * 1048576;
        return 0;
    });
    ASSERT_NE(DownloadById(*list, dir, id), nullptr) << NewLog();
    ASSERT_TRUE(Settle());
    shown = ShownAccountInfo(*driver, *frame);
    EXPECT_EQ(shown["Bandwidth left: "], pvtest::Utf8(FormatBandwidth(3 * 1048576)));
    EXPECT_EQ(shown["Diskspace used: "], pvtest::Utf8(FormatBandwidth(40 * 1024)));
}

TEST_F(DispatchTest, AResultOfADeletedTransferGoesToTheDeleteList) {
    const std::string path = Temp().File("gone.txt");
    pvtest::WriteFileBytes(path, "x");
    // The transfer is put straight into the list of deleted ones and never gets a row, as if it
    // had been deleted while its worker was still running.
    list->deleted.push_back(Upload(path));
    FakeCall call(funct_upload);
    CPVAPIEvent event = ResultEvent(call, 0, "file_id=z\n", 200, list->deleted.back().get());
    event.SetIsDownload(false);
    App().ProcessAPIResult(event);
    // Comparing the whole record shows that nothing else happens: no next upload is started and no
    // row is refreshed.
    EXPECT_EQ(Calls(), std::vector<std::string>{"list:DeleteMarkedTransfer"});
    // One no list knows of is only logged.
    auto stray = Upload(path);
    CPVAPIEvent lost = ResultEvent(call, 0, "file_id=z\n", 200, stray.get());
    App().ProcessAPIResult(lost);
    EXPECT_TRUE(Contains(NewLog(), "Ignored cancelled thread API result or false elapse on transfer"));
    // Still the single call from the first half; the result of the unknown transfer has added
    // none.
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(DispatchTest, AnUploadAddressStartsOnlyAQueuedUpload) {
    LogIn();
    const std::string path = Temp().File("up.bin");
    pvtest::WriteFileBytes(path, pvtest::PatternBytes(4096, 3));
    const struct {
        const char* name;
        bool forgotten;
    } cases[] = {{"queued", false}, {"forgotten", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        Service().ClearRequests();
        // Moves the mark from which NewLog reads, so a message from an earlier pass cannot satisfy
        // this one.
        logStart = LogText().size();
        CPVFileTransfer* upload = list->Add(Upload(path)).get();
        // Holding back the answer to upload.getInfo opens a gap between the request and the
        // arrival of the address, in which the queue can be changed. The stall must be set before
        // the upload starts, or the request could slip through.
        pvlocal::RequestMatch info;
        info.rest_method = "upload.getInfo";
        Service().Faults().StallNext(1, info);
        upload->Start();
        ASSERT_TRUE(Service().Faults().WaitForStalls(1, std::chrono::seconds(30)));
        ASSERT_EQ(App().Session().GetQueuedUploads().GetCount(), 1u);
        if (c.forgotten) {
            // The entry is replaced, not removed: the queue still holds one path, but not this
            // upload's, so the check has to go by the path itself.
            App().Session().GetQueuedUploads()[0] = "/another/upload";
        }
        Service().Faults().ReleaseStalls();
        if (c.forgotten) {
            ASSERT_TRUE(Settle());
            EXPECT_TRUE(Contains(NewLog(), "File upload was for a path that is not queued anymore"));
            EXPECT_FALSE(upload->IsFinished(false));
        } else {
            // An error ends the wait as well, so a failed upload is reported with its text below
            // and not as a plain timeout.
            ASSERT_TRUE(RunUntil([&] { return upload->IsFinished(false) || upload->IsError(); }));
            ASSERT_TRUE(Settle());
            EXPECT_TRUE(upload->IsFinished(false)) << pvtest::Utf8(upload->GetErrorText());
            EXPECT_EQ(App().Session().GetQueuedUploads().GetCount(), 0u);
            EXPECT_EQ(CountMethod("files.getInfo"), 1);
            EXPECT_TRUE(Contains(ActivityLog(), "Finished uploading file: " + path));
        }
        list->rows.clear();
    }
}

TEST_F(DispatchTest, AJoinedFileIsShownWhereverTheLocalBrowserWritesItsFolder) {
    // With a folder /tmp/a the rows show tmp/a, /tmp/a/, /tmp/a/../a and /tmp/a-other. The first
    // three name the folder of the joined file although the text differs. The last only begins
    // with the same characters, so comparing prefixes would refill the listing wrongly.
    const struct {
        const char* name;
        std::string shown;  // the local browser's folder text
        bool relisted;
    } cases[] = {
        {"without the leading separator", dir.substr(1), true},
        {"with a trailing separator", dir + "/", true},
        {"through a dot-dot", dir + "/../" + dir.substr(dir.rfind('/') + 1), true},
        {"another folder", dir + "-other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        local->path = wxString::FromUTF8(c.shown.c_str());
        CPVFileTransfer* download = list->Add(Download("join12", "joined.bin", 4)).get();
        // Stands for the start of a join. The handler takes one off again, so leaving this out
        // would unbalance the count that is expected to be zero below.
        App().AddCompletionThreadCount();
        CPVAPIEvent joined(wxEVT_PV_JOIN_FINISHED, -1);
        joined.SetResult(0);
        // The event carries the path of the joined file as its message and the text for the log as
        // its result id; a result of 0 means the join succeeded.
        joined.SetMessage(wxString::FromUTF8((dir + "/joined.bin").c_str()));
        joined.SetResultID("Joined.\n");
        joined.SetResultTransfer(download);
        App().FinishedTransferJoinThread(joined);
        EXPECT_EQ(App().GetCompletionThreadCount(), 0);
        EXPECT_TRUE(download->IsFinished(false)) << pvtest::Utf8(download->GetStatus());
        EXPECT_EQ(Called("local:Populate"), c.relisted);
        list->rows.clear();
    }
}

// The close waits for joins with the program no longer running: a join that
// ends then still makes its row finished before the queue is saved (else the
// whole file would be restored as an unfinished download), and its account
// is logged once.
TEST_F(DispatchTest, AJoinEndingWhileTheProgramClosesFinishesItsRow) {
    CPVFileTransfer* download = list->Add(Download("join13", "closing.bin", 4)).get();
    App().AddCompletionThreadCount();
    CPVAPIEvent joined(wxEVT_PV_JOIN_FINISHED, -1);
    joined.SetResult(0);
    joined.SetMessage(wxString::FromUTF8((dir + "/closing.bin").c_str()));
    joined.SetResultID("Joined while closing.\n");
    joined.SetResultTransfer(download);
    // The flag is down for just this one call, which is enough to put the handler in the state of
    // a closing program, and is raised again before the checks.
    App().GetServices().account.SetRunning(false);
    App().FinishedTransferJoinThread(joined);
    App().GetServices().account.SetRunning(true);
    EXPECT_EQ(App().GetCompletionThreadCount(), 0);
    EXPECT_TRUE(download->IsFinished(false)) << pvtest::Utf8(download->GetStatus());
    const std::string log = NewLog();
    EXPECT_NE(log.find("Joined while closing."), std::string::npos) << log;
    // The first and the last occurrence are at the same position, so the text was logged exactly
    // once.
    EXPECT_EQ(log.find("Joined while closing."), log.rfind("Joined while closing.")) << log;
    list->rows.clear();
}

TEST_F(DispatchTest, ProgressOfATransferNoLongerListedIsOnlyLogged) {
    const std::string path = Temp().File("p.txt");
    pvtest::WriteFileBytes(path, "progress");
    auto stray = Upload(path);
    CPVAPIEvent progress(wxEVT_PV_TRANSFER_PROGRESS, -1);
    progress.SetResultTransfer(stray.get());
    // The transfer's own address stands in for a worker. No thread object lies behind it, so code
    // reached from here must not dereference the pointer.
    progress.SetResultThread(reinterpret_cast<CPVAPIThread*>(stray.get()));
    progress.SetProgress(4);
    App().ProcessTransferProgress(progress);
    EXPECT_TRUE(Contains(NewLog(), "False elapse avoided on progress event: Item not in queue anymore"));
    EXPECT_TRUE(Calls().empty());
    // A listed one gets its figures and its row rewritten.
    CPVFileTransfer* listed = list->Add(std::move(stray)).get();
    App().ProcessTransferProgress(progress);
    EXPECT_FALSE(listed->IsError());
    EXPECT_EQ(CountCalls("list:RefreshProgress"), 1);
    // Progress rewrites only the progress part of a row; a full refresh for each such event is not
    // wanted.
    EXPECT_FALSE(Called("list:RefreshTransfer(full)"));
}

TEST_F(DispatchTest, ProgressOfAChildMovesItsFoldersRow) {
    auto folder = std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                               .Url("fold01")
                                                               .File("Trip")
                                                               .Destination(wxString::FromUTF8(dir.c_str()))
                                                               .IsFile(false)
                                                               .IncludeSubfolders(true));
    const wxString inside = wxString::FromUTF8((dir + "/Trip").c_str());
    // Borrowed pointers: the folder owns its children, and they stay valid when it moves into the
    // list, until the rows are cleared.
    std::vector<CPVFileTransfer*> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(&folder->AddChild(
            std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                         .Url(wxString::Format("child%d", i))
                                                         .File(wxString::Format("c%d.bin", i))
                                                         .Destination(inside)
                                                         .Depth(1)
                                                         .SubPath("Trip/")
                                                         .Size(1000))));
    }
    // The sum of the three children at 1000 bytes each, against which the folder's percentage is
    // worked out.
    folder->SetSizeKnown(3000);
    CPVFileTransfer* top = list->Add(std::move(folder)).get();
    // One child has bytes on disk, the others none yet.
    children[1]->SetResumePoint(600, "https://fs1.localhost/dl/t/c1.bin");
    CPVAPIEvent progress(wxEVT_PV_TRANSFER_PROGRESS, -1);
    progress.SetResultTransfer(children[1]);
    progress.SetResultThread(reinterpret_cast<CPVAPIThread*>(children[1]));
    progress.SetProgress(600);
    App().ProcessTransferProgress(progress);
    // The event names the child, but the top row shows the sum: 600 + 0 + 0 of 3000 bytes is
    // 20.00%.
    EXPECT_EQ(top->GetPercentText(), "20.00%");
    EXPECT_EQ(top->GetTransferredText(), FormatSpeed(600.0f));
    EXPECT_EQ(CountCalls("list:RefreshProgress"), 1);
    list->rows.clear();
}

TEST_F(DispatchTest, CompletionActionRunsOnceWhenNothingOfItsDirectionIsLeft) {
    const struct {
        const char* name;
        const char* key;
        const char* value;
        // Selects which transfers must have ended and which setting applies. Upload looks at
        // uploads alone, so three downloads and a join do not hold it back. Download waits for
        // downloads and joins but ignores two active uploads. Join stands for the end of a join
        // and uses the download setting too.
        PVSession::Direction direction;
        int activeUploads;
        int activeDownloads;
        int joins;
        const char* power;  // recorded action, "" for none
        // Reboot and shutdown close the program as well. So does an unknown value such as
        // "Hibernate", which then causes no power action.
        bool closes;
        const char* line;
    } cases[] = {
        {"nothing", "UploadCompleteAction", "Nothing", PVSession::Direction::Upload, 0, 0, 0, "", false, ""},
        {"close after uploads", "UploadCompleteAction", "Close", PVSession::Direction::Upload, 0, 3, 1, "",
         true, "APP::PTF: GUI Close from preferences."},
        {"uploads still active", "UploadCompleteAction", "Shutdown", PVSession::Direction::Upload, 1, 0, 0,
         "", false, ""},
        {"reboot after uploads", "UploadCompleteAction", "Reboot", PVSession::Direction::Upload, 0, 0, 0,
         "reboot", true, "APP::PTF: Reboot from preferences."},
        {"downloads still active", "DownloadCompleteAction", "Shutdown", PVSession::Direction::Download, 0, 1,
         0, "", false, ""},
        {"a join still runs", "DownloadCompleteAction", "Shutdown", PVSession::Direction::Download, 0, 0, 1,
         "", false, ""},
        {"shutdown after downloads", "DownloadCompleteAction", "Shutdown", PVSession::Direction::Download, 2,
         0, 0, "poweroff", true, "APP::PTF: Shutdown from preferences."},
        {"shutdown after the join", "DownloadCompleteAction", "Shutdown", PVSession::Direction::Join, 0, 0, 0,
         "poweroff", true, "APP::FinishedTransferJoinThread: Shutdown from preferences."},
        {"another value closes", "DownloadCompleteAction", "Hibernate", PVSession::Direction::Join, 0, 0, 0,
         "", true, "APP::FinishedTransferJoinThread: GUI Close from preferences."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that closed the program has left no window and the running flag down, so both are
        // restored before the next row.
        if (!frame) {
            App().GetServices().account.SetRunning(true);
            MakeFrame();
        }
        powerRequests.clear();
        logStart = LogText().size();
        // Without this, a setting written by an earlier row would still be there beside the one
        // under test.
        wxConfigBase::Get()->DeleteAll();
        wxConfigBase::Get()->Write(c.key, c.value);
        list->extraUploads = c.activeUploads;
        list->extraDownloads = c.activeDownloads;
        // A running join ends, as a real one does, through an event: a close
        // waits for it.
        for (int i = 0; i < c.joins; ++i) {
            App().AddCompletionThreadCount();
            App().CallAfter([this] { App().SubCompletionThreadCount(); });
        }
        // Twice: the second changes nothing.
        App().Session().RunCompletionAction(c.direction);
        App().Session().RunCompletionAction(c.direction);
        // Runs the queued decrements, so the count is back at zero before it is checked and a
        // waiting close can go on.
        App().ProcessPendingEvents();
        EXPECT_EQ(App().GetCompletionThreadCount(), 0);
        EXPECT_EQ(!App().IsRunning(), c.closes);
        // Closing rows get up to 30 seconds for the window to go; for the others the limit is
        // zero, so the window is expected to be there still.
        RunUntil([&] { return !frame; }, std::chrono::seconds(c.closes ? 30 : 0));
        EXPECT_EQ(!frame, c.closes);
        // The power request is made here, after the window has gone, and not by
        // RunCompletionAction.
        App().CarryOutComputerAction();
        EXPECT_EQ(powerRequests, *c.power ? std::vector<std::string>{c.power} : std::vector<std::string>{});
        if (*c.line) {
            EXPECT_TRUE(Contains(NewLog(), c.line)) << NewLog();
            EXPECT_EQ(NewLog().find(c.line), NewLog().rfind(c.line));
        }
    }
}

TEST_F(DispatchTest, AFourPartDownloadWithShutdownPowersOffOnceAfterItsJoin) {
    LogIn();
    const std::string data = pvtest::PatternBytes(8 * 1048576 + 5, 11);
    const std::string id = Service().WithModel([&](pvlocal::ServiceModel& model) {
        pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, "whole.bin", data);
        file.folder_id = "0";
        return file.id;
    });
    wxConfigBase::Get()->Write("DownloadCompleteAction", "Shutdown");
    const std::string queueFile = Temp().File("saved-queue");
    // Gives the list a real file to save its queue to, so that the power callback can look at it.
    list->queueFile = queueFile;
    const std::string config = App().folder.File("pvgui_app.ini");
    bool savedFirst = false;
    // The callback inspects the disk at the very moment of the power request. The flag starts as
    // false, so it also fails the test if no request is made.
    App().SetPowerControl(std::make_unique<RecordingPowerControl>([&](pvplatform::PowerAction action) {
        powerRequests.push_back(action == pvplatform::PowerAction::Reboot ? "reboot" : "poweroff");
        savedFirst = !pvtest::ReadFileBytes(queueFile).empty() &&
                     Contains(pvtest::ReadFileBytes(config), "DownloadCompleteAction=Shutdown");
    }));
    const wxString wid = wxString::FromUTF8(id.c_str());
    // A shared pointer is kept because the row is still examined after the window, and possibly
    // the list with it, has gone.
    const std::shared_ptr<CPVFileTransfer> download = list->Add(std::make_unique<CPVFileTransfer>(
        App(), CPVFileTransfer::Download().Url(wid).File(wid).Destination(wxString::FromUTF8(dir.c_str()))));
    download->Start();
    // The closed window is the sign that everything is over: the parts are loaded, the file is
    // joined and the completion action has begun.
    ASSERT_TRUE(RunUntil([&] { return !frame; }, std::chrono::seconds(120)));
    SCOPED_TRACE(NewLog());
    EXPECT_EQ(download->GetPartCount(), 4);
    EXPECT_TRUE(download->IsFinished(false)) << pvtest::Utf8(download->GetErrorText());
    EXPECT_TRUE(pvtest::ReadFileBytes(dir + "/whole.bin") == data);
    // While the join still runs, the end of the last part must not trigger the action; only the
    // end of the join may. The two log lines tell these paths apart.
    EXPECT_TRUE(Contains(NewLog(), "APP::FinishedTransferJoinThread: Shutdown from preferences."));
    EXPECT_FALSE(Contains(NewLog(), "APP::PTF: Shutdown from preferences."));
    // Nothing yet: the machine goes down only at the very end.
    EXPECT_TRUE(powerRequests.empty());
    // Writes pending settings to disk first, since the callback reads the ini file itself and not
    // the configuration in memory.
    wxConfigBase::Get()->Flush();
    App().CarryOutComputerAction();
    // The second call must find nothing left to do, which the single recorded "poweroff" proves.
    App().CarryOutComputerAction();
    EXPECT_EQ(powerRequests, std::vector<std::string>{"poweroff"});
    EXPECT_TRUE(savedFirst);
}

}  // namespace
}  // namespace dispatchtest
