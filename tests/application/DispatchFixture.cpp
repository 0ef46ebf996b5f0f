/*
 * Provides the fixture and the fakes for tests that feed API results to the application object and
 * watch what it does. The fake list writes its calls as text to one shared record, which the tests
 * query. SetUp connects the application to the local service and builds a main window from fake or
 * real panes; TearDown undoes this in an order that lets threads finish before the window goes.
 * Helpers log in, make events and transfers, and read the log, the message boxes and the requests
 * that the service received.
 */
#include "DispatchFixture.h"
#include "WxText.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace dispatchtest {

// One record for the whole process, in the order of the calls. SetUp empties it, so a test sees
// only its own.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

bool Called(const std::string& call) {
    return CountCalls(call) > 0;
}

// The whole text must match: "list:RefreshTransfer" does not count "list:RefreshTransfer(full)".
int CountCalls(const std::string& call) {
    return static_cast<int>(std::count(Calls().begin(), Calls().end(), call));
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------
// Fakes

std::shared_ptr<CPVFileTransfer> RowsList::Add(std::unique_ptr<CPVFileTransfer> transfer) {
    rows.push_back(std::move(transfer));
    return rows.back();
}

// A transfer may lie inside the one that a row shows. The result is then the row's transfer, not
// the one asked for; it is null when no row has it.
CPVFileTransfer* RowsList::FindRowTransfer(const CPVFileTransfer* transfer) {
    for (const auto& row : rows) {
        if (row.get() == transfer || row->Contains(transfer)) {
            return row.get();
        }
    }
    return nullptr;
}

bool RowsList::IsOnDeleteList(const CPVFileTransfer* transfer) {
    // Compares addresses only and never looks inside the transfer passed in.
    return std::any_of(deleted.begin(), deleted.end(), [&](const auto& t) { return t.get() == transfer; });
}

void RowsList::DeleteMarkedTransfer(CPVFileTransfer*, const void*) {
    Calls().push_back("list:DeleteMarkedTransfer");
}

void RowsList::FinishedTransfer(CPVFileTransfer& transfer) {
    Calls().push_back("list:FinishedTransfer");
    // Besides recording the call, this fake really finishes the transfer, so that its state moves
    // on.
    transfer.FinishTransfer(true);
}

void RowsList::StartNextTransfer(bool upload) {
    Calls().push_back(upload ? "list:StartNextTransfer(upload)" : "list:StartNextTransfer(download)");
}

bool RowsList::TransferFile(CPVFileTransfer&, bool) {
    Calls().push_back("list:TransferFile");
    // Says that nothing was started; the transfer is left as it was.
    return false;
}

void RowsList::RefreshTransfer(CPVFileTransfer&, bool full) {
    Calls().push_back(full ? "list:RefreshTransfer(full)" : "list:RefreshTransfer");
}

void RowsList::RefreshContainingRow(CPVFileTransfer&) {
    Calls().push_back("list:RefreshContainingRow");
}

void RowsList::RefreshProgress(CPVFileTransfer&) {
    Calls().push_back("list:RefreshProgress");
}

void RowsList::UpdateDownloadInfo(CPVFileTransfer& transfer, const wxString& name, const wxString& urlOrText,
                                  int64_t sizeOrCode) {
    // The last two arguments have two meanings. With a name they are the URL and the size, and the
    // transfer takes them over. Without one they are a text and a code, and for code 2 the text is
    // used as the password for another try.
    if (!name.empty()) {
        Calls().push_back("list:UpdateDownloadInfo(" + pvtest::Utf8(name) + ")");
        transfer.ApplyDownloadInfo(urlOrText, static_cast<uint64_t>(sizeOrCode), name);
        return;
    }
    Calls().push_back("list:UpdateDownloadInfo(" + std::to_string(sizeOrCode) + ")");
    if (sizeOrCode == 2) {
        transfer.SetPasswordAndRetry(urlOrText);
    }
}

void RowsList::SaveQueue() {
    Calls().push_back("list:SaveQueue");
    // The file is written only when a test has named one. It holds just the row count, such as
    // "queue of 3 rows".
    if (!queueFile.empty()) {
        pvtest::WriteFileBytes(queueFile, "queue of " + std::to_string(rows.size()) + " rows\n");
    }
}

int RowsList::GetActiveUploads() const {
    // A test can claim transfers that have no row: with extraUploads at 2 and one active upload
    // row, the answer is 3.
    return extraUploads + static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const auto& t) {
               return t->IsUpload() && t->IsActive();
           }));
}

int RowsList::GetActiveDownloads() const {
    return extraDownloads + static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const auto& t) {
               return !t->IsUpload() && t->IsActive();
           }));
}

bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    return pvtest::RunLoopUntil(done, limit);
}

// ---------------------------------------------------------------------------
// Fixture

void DispatchTest::SetUp() {
    LocalServiceTest::SetUp();
    Calls().clear();
    configHome.Set("XDG_CONFIG_HOME", Temp().File("config"));
    GuiTestApp& app = App();
    wxConfigBase* config = wxConfigBase::Get();
    config->DeleteAll();
    // Written after DeleteAll, which would remove it, and before the window is made.
    config->Write("ShowSystemTray", "No");
    ASSERT_TRUE(app.UseService(Endpoint(), CaFile()));
    app.GetServices().account.SetRunning(true);
    app.SetWebBrowser(browser);
    // Requests to restart or switch off end up as words in powerRequests and do not reach the
    // computer.
    app.SetPowerControl(std::make_unique<RecordingPowerControl>([this](pvplatform::PowerAction action) {
        powerRequests.push_back(action == pvplatform::PowerAction::Reboot ? "reboot" : "poweroff");
    }));
    driver = std::make_unique<DialogDriver>();
    dir = Temp().File("downloads");
    ::mkdir(dir.c_str(), 0700);
    MakeFrame();
    // Taken last, so that NewLog leaves out what the setting up wrote.
    logStart = LogText().size();
}

void DispatchTest::TearDown() {
    GuiTestApp& app = App();
    // The result is not checked: a request that the service stalls can keep its thread alive past
    // the limit. The stalls are released below, and Settle then waits again.
    RunUntil([&] { return app.GetLiveThreadCount() == 0 && app.GetCompletionThreadCount() == 0; });
    app.Logout();
    Service().Faults().ReleaseStalls();
    Settle();
    // The application lets go of the window before it is destroyed, so that nothing handled later
    // reaches it through the application.
    app.SetCPVMainGUI(nullptr);
    app.GetServices().account.SetRunning(false);
    app.GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    app.Session().SetLoginUser(wxString());
    app.Session().GetQueuedUploads().Clear();
    // googletest runs TearDown even when an ASSERT ended SetUp early, so there may be no window.
    if (frame) {
        frame->Destroy();
    }
    // Destroy only schedules the deletion; the loop has to run for the window to go.
    RunUntil([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(5));
    // Brings the count back to zero, so that a dialog left over from this test does not count in
    // the next.
    while (app.GetServices().dialogs.Count() > 0) {
        app.GetServices().dialogs.Remove();
    }
    // An action still waiting is carried out now, on the recorder from SetUp, and is not left for
    // the next test.
    app.CarryOutComputerAction();
    driver.reset();
    wxConfigBase::Get()->DeleteAll();
    app.GetExitCodeState().Reset();
    configHome.Restore();
    LocalServiceTest::TearDown();
}

void DispatchTest::MakeFrame() {
    PVMainGUIParts parts = wxGetApp().MakeMainGUIParts();
    // The flags for real panes are read here and in the functions below, so they must be set
    // before the window is made.
    if (!useRealList) {
        parts.createList = [this](wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                  long style, const wxValidator& validator, const wxString& name,
                                  PVTransferListHost*) -> PVTransferList* {
            list = new RowsList(parent, id, pos, size, style, validator, name);
            return list;
        };
    }
    // The capture copies the application's own function before the assignment replaces it; calling
    // parts.createBrowser from inside would lead back here.
    parts.createBrowser = [this, own = parts.createBrowser](wxWindow* parent, bool isLocal,
                                                            const wxString& prefix, long actions,
                                                            PVBrowserHost* host) -> PVBrowserPane* {
        if (isLocal ? useRealLocalBrowser : useRealRemoteBrowser) {
            return own(parent, isLocal, prefix, actions, host);
        }
        if (isLocal) {
            local = new LocalBrowser(parent);
            return local;
        }
        remote = new RemoteBrowser(parent);
        return remote;
    };
    parts.webBrowser = browser;
    // The constructor is given the functions above, which fill in list, local and remote. The
    // panes get a parent window, and wxWidgets deletes them together with it.
    auto* made = new CPVMainGUI("Parcelvia Trovel", wxDefaultPosition, wxSize(800, 600), parts);
    frame = made;
    if (useRealList) {
        // As at start-up: the list makes its transfers with the program as host.
        made->GetListCtrl()->SetTransferHost(&App());
    }
    App().SetCPVMainGUI(made);
    made->Show();
}

void DispatchTest::StoreAccount(const std::string& email, const std::string& password) {
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("UserName", wxString::FromUTF8(email.c_str()));
    ASSERT_TRUE(WriteProtectedPassword(*config, "UserPassword", wxString::FromUTF8(password.c_str())));
}

void DispatchTest::LogIn(const std::string& email, const std::string& password) {
    // The login below takes no name or password, so the account has to be in the settings first.
    StoreAccount(email, password);
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    ASSERT_TRUE(RunUntil(
        [&] { return App().GetServices().account.IsLoggedIn() && frame->GetLoginFrame() == nullptr; }));
    ASSERT_TRUE(Settle());
}

// The event gets only the addresses of the call and the transfer, so both must live until it has
// been processed.
CPVAPIEvent DispatchTest::ResultEvent(CAPIFunctionoid& call, int code, const std::string& message, int http,
                                      CPVFileTransfer* transfer) {
    CPVAPIEvent event(wxEVT_PV_API_RESULT, -1);
    event.SetResultFunct(&call);
    event.SetResult(code);
    event.SetMessage(wxString::FromUTF8(message.c_str()));
    event.SetHTTPStatus(http);
    event.SetIsDownload(call.IsDownload());
    event.SetRequestURL("?method=test.call&session_key=***&x=1");
    event.SetResultTransfer(transfer);
    return event;
}

bool DispatchTest::Dispatch(CPVAPIEvent& event, std::unique_ptr<FakeCall>& call) {
    const size_t before = App().Session().GetQueuedCallCount();
    App().ProcessAPIResult(event);
    // A longer queue means that the application took the call over. The caller's pointer must then
    // let go, or the call would be deleted twice. When the result is false the caller still owns
    // it.
    if (App().Session().GetQueuedCallCount() > before) {
        // The application's queue owns it now.
        static_cast<void>(call.release());
        return true;
    }
    return false;
}

bool DispatchTest::Settle() {
    // Handling an event may start another thread, and a thread may leave an event behind. So after
    // the threads have ended, the second wait empties the event queue and accepts only a moment
    // with neither. False means that a time limit ran out.
    return RunUntil([] { return App().GetLiveThreadCount() == 0; }) && RunUntil([] {
               wxTheApp->ProcessPendingEvents();
               return !wxTheApp->HasPendingEvents() && App().GetLiveThreadCount() == 0;
           });
}

std::unique_ptr<CPVFileTransfer> DispatchTest::Download(const std::string& id, const std::string& name,
                                                        uint64_t size) {
    return std::make_unique<CPVFileTransfer>(App(), CPVFileTransfer::Download()
                                                        .Url(wxString::FromUTF8(id.c_str()))
                                                        .File(wxString::FromUTF8(name.c_str()))
                                                        .Destination(wxString::FromUTF8(dir.c_str()))
                                                        .Size(size));
}

std::unique_ptr<CPVFileTransfer> DispatchTest::Upload(const std::string& path) {
    // The file is read to give the transfer its true size, so it must exist before the transfer is
    // made.
    const std::string bytes = pvtest::ReadFileBytes(path);
    return std::make_unique<CPVFileTransfer>(
        App(),
        CPVFileTransfer::Upload().Path(wxString::FromUTF8(path.c_str())).Destination("0").Size(bytes.size()));
}

std::string DispatchTest::LogText() const {
    return pvtest::ReadFileBytes(App().folder.File("app_stdout"));
}

std::string DispatchTest::NewLog() const {
    const std::string all = LogText();
    // substr throws when the start lies beyond the end, so a log that has become shorter gives an
    // empty text.
    return all.size() > logStart ? all.substr(logStart) : std::string();
}

std::string DispatchTest::ActivityLog() const {
    return frame ? pvtest::Utf8(frame->GetActivityLog()->GetValue()) : std::string();
}

bool DispatchTest::BoxShown(const std::string& part) const {
    return std::any_of(driver->messageBoxes.begin(), driver->messageBoxes.end(),
                       [&](const std::string& text) { return Contains(text, part); });
}

int DispatchTest::CountMethod(const std::string& method, int session) {
    int count = 0;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        // A negative session number counts the requests of all sessions.
        if (request.Param("method") == method && (session < 0 || request.session_number == session)) {
            ++count;
        }
    }
    return count;
}

}  // namespace dispatchtest
