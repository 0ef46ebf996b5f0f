/*
 * Runs the desktop program from its command line to its exit. OnInit brings the parts up in a
 * fixed order, from the single-instance check through the update step, debug log and configuration
 * to the client object and the main window, and several steps can end the process early. Worker
 * threads hand results over as queued events, which the handlers bound in the constructor take in
 * the event loop. The exit code and the flag for workers left behind decide whether OnExit cleans
 * up, ends at once or passes a status on.
 */
#include "PVTrovel.h"

#include <signal.h>
#include <unistd.h>

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/progdlg.h>
#include <wx/splash.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "MessageSocket.h"
#include "MessageSocketServer.h"
#include "PVAPIEvent.h"
#include "PVAssertReport.h"
#include "PVConfigStore.h"
#include "PVDispatchTargets.h"
#include "PVDynamicExtensionOSDataCache.h"
#include "PVExternalLink.h"
#include "PVHeadlessHooks.h"
#include "PVLogTarget.h"
#include "PVMainGUI.h"
#include "PVMessageDialog.h"
#include "PVMiscFunctions.h"
#include "PVModalDialogs.h"
#include "PVSelfUpdate.h"
#include "PVSettingReader.h"
#include "PVSettingsReaders.h"
#include "PVTransferList.h"
#include "PVTrovelAddressBookHost.h"
#include "PVTrovelBrowserHost.h"
#include "PVTrovelMainWindowHost.h"
#include "PVTrovelPreferencesHost.h"
#include "PVTrovelSessionHost.h"
#include "PVTrovelTransferListHost.h"
#include "PVUpdateKey.h"
#include "PVWinPipeThread.h"
#include "PowerControl.h"
#include "SoundPlayer.h"
#include "WebBrowser.h"
#include "pvbuildconfig.h"

const char* const kTrovelVersion = PV_VERSION_TEXT;

namespace {

const char* const kProgramName = "pvgui_app";
// The shutdown waits this long for the workers' results, then leaves the
// rest behind; it looks again after every slice.
constexpr std::chrono::seconds kWorkerWaitLimit{10};
// Short enough that a finished worker is noticed quickly; the ten-second limit allows at most
// about 200 such slices.
constexpr std::chrono::milliseconds kWaitSlice{50};
// Bounds two exchanges: the wake-up sent by StopPipeThread and the link a second start hands to
// the running instance.
constexpr int kPipeNoopTimeoutMs = 5000;

// The main thread prints as 1, a toolkit thread as its object.
const void* LogThreadTag() {
    if (wxThread::IsMain()) {
        // wxThread::This() is null on the main thread, so a fixed tag keeps its lines apart from
        // those of a thread the toolkit does not know.
        return reinterpret_cast<const void*>(1);
    }
    return wxThread::This();
}

// The bytes are copied into the result, which therefore outlives the temporary buffer of
// utf8_str().
std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

wxBitmap MakeSplashPicture() {
    wxBitmap picture(360, 140);
    wxMemoryDC dc(picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(wxColour(20, 70, 140));
    dc.SetFont(wxFontInfo(20).Bold());
    dc.DrawText("Parcelvia Trovel", 24, 36);
    dc.SetFont(wxFontInfo(11));
    dc.DrawText(wxString("Version ") + kTrovelVersion, 24, 84);
    // The bitmap has to leave the device context before it is returned, because a bitmap still
    // selected into one must not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

const char* const kLicenceText =
    "Parcelvia Trovel licence agreement\n"
    "\n"
    "Parcelvia Trovel (\"the program\") is the desktop client of the Parcelvia file-sharing service.\n"
    "\n"
    "1. You may install and use the program on any number of computers for use with your own\n"
    "   Parcelvia account.\n"
    "2. You may not sell the program or pass it off as your own work.\n"
    "3. The files you transfer with the program remain yours; the service's terms of use apply to\n"
    "   what you upload, share and download.\n"
    "4. The program is provided \"as is\", without warranty of any kind. Its authors are not liable\n"
    "   for any damage or loss of data that results from its use.\n"
    "5. The program may check for, download and install updates of itself; an update is installed\n"
    "   only when it carries a valid signature of the program's publisher.\n"
    "\n"
    "By ticking the box below and pressing OK you accept this agreement.\n";

}  // namespace

// Valid once the toolkit has created the application object; before that GetInstance() is null and
// there is nothing to refer to.
CPVTrovel& wxGetApp() {
    return *static_cast<CPVTrovel*>(wxApp::GetInstance());
}

CPVTrovel::CPVTrovel()
    : m_debuglog(LogThreadTag),
      m_browserhost(std::make_unique<PVTrovelBrowserHost>(*this)),
      m_listhost(std::make_unique<PVTrovelTransferListHost>(*this)),
      m_addressbookhost(std::make_unique<PVTrovelAddressBookHost>(*this)),
      m_mainwindowhost(std::make_unique<PVTrovelMainWindowHost>(*this)),
      m_preferenceshost(std::make_unique<PVTrovelPreferencesHost>(*this)) {
    m_sessionhost = std::make_unique<PVTrovelSessionHost>(*this);
    // The session is given a reference to its host, so the host is created on the line above and
    // must stay alive as long as the session uses it.
    m_session = std::make_unique<PVSession>(m_services, m_exitcode, *m_sessionhost);
    Bind(wxEVT_PV_API_RESULT, &CPVTrovel::ProcessAPIResult, this);
    Bind(wxEVT_PV_TRANSFER_PROGRESS, &CPVTrovel::ProcessTransferProgress, this);
    Bind(wxEVT_PV_JOIN_FINISHED, &CPVTrovel::FinishedTransferJoinThread, this);
    // Texts for the user go through ShowMessage, which picks the window or the debug log depending
    // on how far the program has come.
    m_logs.SetActivityLog([this](const wxString& text, bool popup) { ShowMessage(text, popup); });
    // Before any hook of a test build, which may answer a dialog without
    // showing it: such a dialog is not counted as shown.
    m_modaldialogs =
        std::make_unique<PVModalDialogs>(m_dialogs, [this] { CallAfter(&CPVTrovel::QuitFromDesktop); });
    // Carries out a close that RequestClose had to put off because a dialog was open. The answer
    // is false when there is no main window to close.
    m_dialogs.SetPendingClose([this] {
        if (m_maingui == nullptr) {
            return false;
        }
        m_maingui->Close(true);
        return true;
    });
}

// Defaulted here, where the host headers are included: a unique_ptr needs the complete type to
// delete its object.
CPVTrovel::~CPVTrovel() = default;

PVAddressBookHost& CPVTrovel::GetAddressBookHost() {
    return *m_addressbookhost;
}

// ---------------------------------------------------------------------------
// Start-up

CPVTrovel::CommandLine CPVTrovel::ParseCommandLine(wxString& pipeline, bool& hasLink, wxString& link) {
    static const wxCmdLineEntryDesc kOptions[] = {
        {wxCMD_LINE_OPTION, "addlink", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "pipeline", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    // A command line that does not parse ends the program without a word.
    class Silent : public wxMessageOutput {
    public:
        void Output(const wxString&) override {}
    };
    wxCmdLineParser parser(kOptions, argc, argv);
    parser.SetSwitchChars("-");
    wxLogNull quiet;
    Silent silent;
    // The silent target lives on this stack frame, so the previous one is put back right after
    // parsing, before the result is looked at.
    wxMessageOutput* const previous = wxMessageOutput::Set(&silent);
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);
    // Parse() returns 0 for success, a negative value for a help request and a positive one for a
    // syntax error; both of the latter count as invalid.
    if (parsed != 0) {
        return CommandLine::Invalid;
    }
    // Found() leaves the string untouched when the option is absent, so the caller's initial value
    // remains and is what OnInit compares with the token.
    parser.Found("pipeline", &pipeline);
    hasLink = parser.Found("addlink", &link);
    return CommandLine::Ok;
}

void CPVTrovel::ShowStartupBox(const wxString& text) const {
    wxMessageBox(text, _("Message"), wxOK | wxCENTRE);
}

void CPVTrovel::EndProcessEarly(int status) {
    // Set(nullptr) returns the object that was installed, so this uninstalls and frees it in one
    // step; with none installed it deletes null, which does nothing. The _exit below skips
    // destructors and exit handlers, hence the flush by hand.
    delete wxConfigBase::Set(nullptr);
    m_debuglog.Close();
    // Everything of this session is written; the toolkit is not torn down
    // under the crash handlers.
    std::fflush(nullptr);
    ::_exit(status);
}

// True means this start goes on. That includes a socket path or binding that fails: the program
// then runs without a socket rather than not at all. False means another instance holds the
// socket, and secondStatus is the status to exit with: unchanged, 0 from OnInit, unless a link was
// not taken.
bool CPVTrovel::TakeSingleInstance(bool hasLink, const wxString& link, int& secondStatus) {
    std::string path;
    std::string error;
    if (!pvplatform::MessageSocketPath(path, error)) {
        m_debuglog.Printf("Message socket unavailable: %s\n", error.c_str());
        return true;
    }
    auto server = std::make_unique<pvplatform::MessageSocketServer>();
    const auto bound = server->BindAt(path, error);
    if (bound == pvplatform::MessageSocketServer::Bind::Bound) {
        // Bound here but served later: StartPipeThread moves the server into its thread.
        m_socket = std::move(server);
        return true;
    }
    if (bound == pvplatform::MessageSocketServer::Bind::Failed) {
        m_debuglog.Printf("Message socket cannot be bound: %s\n", error.c_str());
        return true;
    }
    // Another instance runs: it keeps its log and configuration; it gets the link.
    if (hasLink) {
        std::string reply;
        const auto sent = pvplatform::ExchangeMessage(path, pvplatform::MakeAddLinkMessage(Utf8(link)),
                                                      kPipeNoopTimeoutMs, reply, error);
        // A reply alone is not enough, it must be the exact answer to an add-link message. Any
        // other outcome of the exchange counts as a link not taken.
        if (sent != pvplatform::SocketExchange::Replied || reply != pvplatform::AddLinkReply()) {
            // Whoever started this one must not believe the link arrived.
            std::fprintf(stderr, "pvgui_app: the running Parcelvia Trovel did not take the link (%s)\n",
                         sent == pvplatform::SocketExchange::Replied ? "unexpected reply" : error.c_str());
            secondStatus = 1;
        }
    }
    return false;
}

void CPVTrovel::RunSelfUpdateStep() {
    PVSelfUpdateRequest request;
    request.folder = Utf8(wxGetCwd());
    request.publicKeyPem = UpdatePublicKeyPem();
    request.dataFolder = Utf8(wxStandardPaths::Get().GetUserLocalDataDir()) + "/";
    request.run = [](const std::string& program, const std::string& first, const std::string& second,
                     int* status) {
        return RunProgram(
            wxString::FromUTF8(program.c_str()), true,
            JoinArguments(wxString::FromUTF8(first.c_str()), wxString::FromUTF8(second.c_str())), status);
    };
    // The line is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    request.log = [this](const std::string& line) { m_debuglog.Printf("%s", line.c_str()); };
    switch (RunSelfUpdate(request)) {
        case PVSelfUpdateOutcome::NoUpdate:
            return;
        case PVSelfUpdateOutcome::Updated:
            ShowStartupBox(
                _("The Parcelvia Trovel has been updated correctly. Please restart the application."));
            // Does not return, so control cannot run on into the failure case below.
            EndProcessEarly(0);
        case PVSelfUpdateOutcome::Failed:
            ShowStartupBox(
                _("Failed to update the Parcelvia Trovel. Please contact your system administrator."));
            // The relative name refers to the working directory, the same folder the request was
            // given. After this the start-up goes on with the installed program.
            wxRemoveFile("update.dat");
            return;
    }
}

void CPVTrovel::OpenDebugLog() {
    std::string error;
    // The result is kept and looked at last: the crash and assert handlers are installed first, so
    // they are already in place when a log that cannot be opened makes this method throw.
    const bool opened = m_debuglog.Open("app_stdout", &error);
    InstallAppCrashHandlers(*this);
    InstallAssertHandler(m_debuglog, m_exitcode);
    if (!opened) {
        throw "Unable to open stdout file - bailing out";
    }
}

void CPVTrovel::OpenConfiguration() {
    const PVConfigPaths paths = MakeConfigPaths(GetUserConfigBaseDir(), kProgramName);
    // Messages about the opening go to the debug log, which is why OnInit calls OpenDebugLog
    // before this.
    PVConfigOpenResult opened =
        OpenConfigStore(paths, [this](const char* line) { m_debuglog.WriteDirect(line); });
    // release() hands ownership to the toolkit's global pointer, and the store it replaces is
    // deleted. From here wxConfigBase::Get() returns this store, until EndProcessEarly or OnExit
    // removes it.
    delete wxConfigBase::Set(opened.config.release());
}

// Returns true when the agreement is accepted or need not be shown. Nothing is written here; the
// dialog gets the name of the setting and the settings object.
bool CPVTrovel::ShowLicenceAgreement() {
    if (m_settings.Text("ShowEULA", "Yes") == "Yes") {
        CPVMessageDialog dialog(
            nullptr, _("Licence agreement"), _("Please read the licence agreement of the Parcelvia Trovel."),
            true, kLicenceText, true, _("I accept the licence agreement"), _("Licence agreement"),
            _("You must accept the licence agreement to use the Parcelvia Trovel."), "ShowEULA", false,
            m_dialogs, m_settings);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
    }
    return true;
}

void CPVTrovel::OfferShellIntegration() {
    // One bit of the status, so other bits may be set beside it: a status of 5 has it (5 & 4 is
    // 4), a status of 3 does not (3 & 4 is 0).
    constexpr int kSchemeOurs = 4;
    if ((GetShellIntegrationStatus() & kSchemeOurs) != 0 || m_settings.Text("AskRegistry", "Yes") != "Yes") {
        return;
    }
    CPVMessageDialog dialog(nullptr, _("Associate parcelvia:// links."),
                            _("The parcelvia:// links are not associated with the trovel. Would you like to "
                              "associate them now?\n\n"),
                            false, wxEmptyString, false, _("Do not ask me again."), wxEmptyString,
                            wxEmptyString, "AskRegistry", true, m_dialogs, m_settings);
    if (dialog.ShowModal() == wxID_OK) {
        const wxString helper = GetHelperProgramPath("keywright");
        if (!helper.empty()) {
            RunProgram(helper, true, "3");
        }
        // The status is read again instead of using the helper's result, so a helper that was not
        // found and one that ran without effect lead to the same message.
        if ((GetShellIntegrationStatus() & kSchemeOurs) == 0) {
            ShowStartupBox(
                _("Error associating parcelvia:// links with the Parcelvia Trovel. Please verify that your "
                  "user "
                  "has enough priviledges to modify the windows registry."));
        }
        return;
    }
    // Reached after a refusal. The notice about the preferences appears when SaveCheckBox()
    // returns true; otherwise the method ends without a word.
    if (dialog.SaveCheckBox()) {
        ShowStartupBox(
            _("You have chosen not to associate parcelvia:// links to the trovel. If you change your mind "
              "later, "
              "you can modify this setting in the trovel preferences."));
    }
}

// Each kind of exception caught here ends the same way: the client object is dropped, the reason
// is logged and false tells OnInit to give up. The session so keeps no half-prepared client, for
// example when SetCAFile throws after SetAPI has already stored it.
bool CPVTrovel::CreateClientObject() {
    try {
        const wxString endpoint = m_settings.Text("ServiceEndpoint", PV_REST_ENDPOINT);
        m_session->SetAPI(std::make_unique<CPVAPI>(endpoint, *this));
        const wxString caFile = m_settings.Text("ServiceCAFile", wxEmptyString);
        if (!caFile.empty()) {
            m_session->GetAPI()->SetCAFile(Utf8(caFile));
        }
        DebugPrintf("libparcelviaapi initialized, version information:\n%s\n",
                    static_cast<const char*>(m_session->GetAPI()->GetVersionText().utf8_str()));
    } catch (const libpvapi::ServiceError& error) {
        m_session->SetAPI(nullptr);
        DebugPrintf("Error on init: %s\n", error.what());
        return false;
    } catch (const wxString& text) {
        m_session->SetAPI(nullptr);
        DebugPrintf("Error on init: %s\n", static_cast<const char*>(text.mb_str(wxConvLibc)));
        return false;
    } catch (...) {
        m_session->SetAPI(nullptr);
        DebugPrintf("Unknown error on init\n");
        return false;
    }
    m_session->GetAPI()->ApplyProxySettings();
    return true;
}

void CPVTrovel::FitGeometryToDisplay(long& x, long& y, long& width, long& height) const {
    // The client area leaves out panels and task bars. The first display is used whatever the
    // stored position was.
    const wxRect rect = wxDisplay(0u).GetClientArea();
    PVScreenArea area;
    area.x = rect.x;
    area.y = rect.y;
    area.width = rect.width;
    area.height = rect.height;
    const PVWindowGeometry fitted = FitToClientArea(PVWindowGeometry{x, y, width, height}, area);
    x = fitted.x;
    y = fitted.y;
    width = fitted.width;
    height = fitted.height;
}

void CPVTrovel::StartPipeThread() {
    Bind(wxEVT_PV_EXTERNAL_COMMAND, &CPVTrovel::OnExternalCommand, this);
    // Set even without a socket. TakeStartupLinks or DropStartupLinks ends this phase, and one of
    // them has to be called on every way out of the start-up.
    m_startingup = true;
    if (!m_socket) {
        return;
    }
    CPVWinPipeThread::Hooks hooks;
    hooks.target = this;
    // Not the running flag: the thread serves the start-up questions too.
    hooks.isRunning = [this] { return m_pipeserving.load(); };
    hooks.log = [this](const wxString& text) {
        DebugPrintf("%s", static_cast<const char*>(text.utf8_str()));
    };
    // Has to be true before Run(), since the thread asks for it through the isRunning hook and
    // could otherwise find the serving already over.
    m_pipeserving.store(true);
    auto* thread = new CPVWinPipeThread(hooks, std::move(*m_socket));
    m_socket.reset();
    if (thread->IsPipeValid() && thread->Run() == wxTHREAD_NO_ERROR) {
        m_pipethread = thread;
        return;
    }
    // Reached when the socket is not valid or the thread did not start. A thread that never ran is
    // deleted by hand; one that runs is not.
    m_pipeserving.store(false);
    delete thread;
}

void CPVTrovel::TakeStartupLinks(bool hasLink, const wxString& link) {
    DebugPrintf(m_pipethread != nullptr ? "Correctly initialized the pipe thread.\n"
                                        : "Error initializing the pipe thread.\n");
    m_startingup = false;
    // The link of this start comes first, then the kept ones in the order of the list.
    if (hasLink) {
        AddNewIDLink(link);
    }
    std::vector<wxString> kept;
    // The list is swapped out before the loop, so a change to m_startuplinks while a link is being
    // added cannot upset the iteration.
    kept.swap(m_startuplinks);
    for (const wxString& each : kept) {
        AddNewIDLink(each);
    }
}

// For the ends of OnInit that come after StartPipeThread: a declined licence and a client object
// that could not be created.
void CPVTrovel::DropStartupLinks() {
    m_startingup = false;
    for (const wxString& each : m_startuplinks) {
        // The temporaries live until the end of the whole call, so the pointer from data() stays
        // valid while the line is printed.
        DebugPrintf("The program ends before it is ready; the link from outside is not taken: %s\n",
                    EscapedLinkText(each).utf8_str().data());
    }
    m_startuplinks.clear();
    StopPipeThread();
}

void CPVTrovel::StopPipeThread() {
    // Also covers a repeated call, as the pointer is cleared below.
    if (m_pipethread == nullptr) {
        return;
    }
    // The thread's next wait is bounded: it ends with the wake-up below, or
    // on its own when the wake-up does not reach it.
    m_pipeserving.store(false);
    DebugPrintf("Sending a NOOP to the pipe thread.\n");
    std::string path;
    std::string error;
    // The wake-up travels through the same socket path that another start would use, and waits at
    // most 5000 milliseconds.
    if (pvplatform::MessageSocketPath(path, error) &&
        CPVWinPipeThread::SendNoop(path, kPipeNoopTimeoutMs, error)) {
        DebugPrintf("Correctly shutdown the pipe thread.\n");
    } else {
        DebugPrintf("Error shutting down the pipe thread.\n");
    }
    // Forgotten whether or not the wake-up arrived. The thread is neither joined nor deleted here;
    // it ends by itself.
    m_pipethread = nullptr;
}

// Each step relies on the ones before it, so the order must be kept. Returning false makes the
// toolkit skip OnRun and OnExit, while std::exit and EndProcessEarly do not come back at all.
bool CPVTrovel::OnInit() {
    // Only the launcher starts the program: its command line and handshake token.
    wxString pipeline;
    wxString link;
    bool hasLink = false;
    if (ParseCommandLine(pipeline, hasLink, link) != CommandLine::Ok) {
        std::exit(0);
    }
    InstallHeadlessHooks();
    if (pipeline != PV_HANDSHAKE_TOKEN) {
        ShowStartupBox(_("Please start the trovel using the main executable file."));
        std::exit(0);
    }
    // A fresh session: no dialogs, failed logins, joins or workers yet.
    m_dialogs.Reset();
    m_session->Restart();
    m_pipethread = nullptr;
    // A second instance hands its link to the first and leaves before it
    // touches the update files, the debug log or the configuration.
    int secondStatus = 0;
    if (!TakeSingleInstance(hasLink, link, secondStatus)) {
        std::exit(secondStatus);
    }
    // A waiting update first; then the toolkit's log, the debug log and the crash handlers.
    RunSelfUpdateStep();
    // SetActiveTarget returns the target it replaces, which the caller has to delete; the new one
    // belongs to the toolkit from here on.
    delete wxLog::SetActiveTarget(new CPVLogTarget);
    OpenDebugLog();
    // The build time is the moment this source was compiled, which can be older than the rest of
    // the program.
    DebugPrintf("Versions:\n\tTrovel: %s (Build %s)\n", kTrovelVersion, __DATE__ " " __TIME__);
    // The program's folder and the settings.
    m_executablefolder = GetExecutableDir(true);
    OpenConfiguration();
    // From here a link handed over by another start is answered and kept
    // until the program is ready, whatever question is on screen meanwhile.
    StartPipeThread();
    // The user's language, the licence and the link association.
    if (m_settings.Text("InitLocale", "Yes") == "Yes") {
        // Kept as a member because the destructor of wxLocale puts the previous locale back. It
        // comes before the licence dialog, since _() looks a text up at the moment it is called.
        m_locale = std::make_unique<wxLocale>();
        m_locale->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
    }
    if (!ShowLicenceAgreement()) {
        DebugPrintf("Licence agreement declined, ending.\n");
        DropStartupLinks();
        EndProcessEarly(0);
    }
    OfferShellIntegration();
    // The splash while the transfer settings and the client object are set up.
    wxSplashScreen* splash = nullptr;
    const wxBitmap picture = MakeSplashPicture();
    if (picture.IsOk()) {
        // Without a timeout the splash stays until Destroy() is called, either on the failure path
        // below or once the main window is shown.
        splash = new wxSplashScreen(picture, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0, nullptr,
                                    wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP);
    } else {
        DebugPrintf("*ERROR: XPM data is incorrect on creating SplashScreen!\n");
    }
    // These readers go through wxConfigBase::Get(), so OpenConfiguration must have installed the
    // store already.
    ReadRateLimits();
    ReadMaxSimultaneousTransfers();
    ReadAutoResumeSettings();
    m_downloadspeed = 0;
    m_uploadspeed = 0;
    if (!CreateClientObject()) {
        if (splash != nullptr) {
            splash->Destroy();
        }
        DropStartupLinks();
        return false;
    }
    // The main window where it was last, fitted to the display.
    const long maximized = m_settings.Long("IsMaximized", 1);
    // With nothing stored the window gets a client area of 740 by 540 at position 50, 50 and is
    // then maximized, as IsMaximized defaults to 1.
    long width = m_settings.Long("FrameClientWidth", 740);
    long height = m_settings.Long("FrameClientHeight", 540);
    long x = m_settings.Long("InitialPosX", 50);
    long y = m_settings.Long("InitialPosY", 50);
    ReadSpeedDialSettings();
    FitGeometryToDisplay(x, y, width, height);
    m_extensioncache = std::make_unique<CPVDynamicExtensionOSDataCache>();
    m_extensioncache->InstallForItems();
    m_maingui = new CPVMainGUI(wxString("Parcelvia Trovel ") + kTrovelVersion, wxPoint(x, y),
                               wxSize(width, height), MakeMainGUIParts());
    // A frame's size includes its borders and title bar, while the stored values describe the
    // client area; so they are applied again as such.
    m_maingui->SetClientSize(width, height);
    // The list makes its transfers, restored or added, with the program as their host.
    m_maingui->GetListCtrl()->SetTransferHost(this);
    SetTopWindow(m_maingui);
    // Comes after SetClientSize, so the stored size is the one the window has before it is
    // maximized.
    if (!m_maingui->IsMaximized() && maximized == 1) {
        m_maingui->Maximize(true);
    }
    m_maingui->RestoreSashPositions();
    // The window is visible at once but takes no input until Enable() at the end of OnInit, while
    // the login and the start-up links are being dealt with.
    m_maingui->Disable();
    m_maingui->Show();
    // The change log on the first run of a new version.
    const wxString lastVersion = m_settings.Text("Lastversion", wxEmptyString);
    if (splash != nullptr) {
        splash->Destroy();
    }
    // Any difference counts, so going back to an older version shows the change log as well.
    if (lastVersion != kTrovelVersion) {
        m_maingui->ShowChangelog();
    }
    // Written and flushed at once: a crash later in the session then does not bring the change log
    // up again.
    wxConfigBase::Get()->Write("Lastversion", kTrovelVersion);
    wxConfigBase::Get()->Flush();
    // Running: log in with the stored account or ask for one.
    const wxString autoLogin = m_settings.Text("Auto-login", "Yes");
    m_account.SetRunning(true);
    wxCommandEvent newConnection(wxEVT_MENU, kNewConnectionCommand);
    if (autoLogin == "Yes") {
        if (!m_maingui->DoDefaultLogin(false)) {
            DebugPrintf("Default auto-login failed, raising login dialog.\n");
            // Posted and not processed here, so the login command is handled by the main loop,
            // after OnInit has returned and the window is enabled.
            wxPostEvent(m_maingui->GetEventHandler(), newConnection);
        }
    } else {
        wxPostEvent(m_maingui->GetEventHandler(), newConnection);
    }
    // The session ending (or a terminal's interrupt) quits the program as the
    // Exit command does, never minimizing; the toolkit calls this from the
    // main loop, not the signal.
    SetSignalHandler(SIGTERM, [](int) { wxGetApp().QuitFromDesktop(); });
    SetSignalHandler(SIGINT, [](int) { wxGetApp().QuitFromDesktop(); });
    // Links from outside: the link of this start and those handed over meanwhile.
    TakeStartupLinks(hasLink, link);
    m_maingui->Enable();
    return true;
}

// Gives the toolkit the status of the process. OnExit runs after this and may still end the
// process itself with a status of its own.
int CPVTrovel::OnRun() {
    const int result = wxApp::OnRun();
    // A loop ended by an exception on the main thread must not look like a
    // normal end to whoever started the program.
    const int code = m_exitcode.Get();
    if (code == PVExitCode::kCrash || code == PVExitCode::kCrashTest) {
        return PVExitCode::ProcessStatus(code);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Shutdown

void CPVTrovel::PrepareShutdown() {
    DebugPrintf("Preparing shutdown sequence...\n");
    // A login under way is cancelled before the waiting starts, so that its thread can end within
    // the time limit.
    if (m_session->HasLoginThread()) {
        m_session->CancelLoginThread();
    }
    m_account.SetRunning(false);
    StopPipeThread();
}

// Waits in three stages: up to ten seconds for live workers, then for worker objects still being
// freed, then for part joins. Workers still listed after the first stage are marked as left
// running.
void CPVTrovel::WaitForWorkerThreads() {
    // One progress step for each second, here 10, and a last one for the finished text, which
    // makes a range of 11. After 3.4 seconds of waiting the cast below gives round 3.
    const int rounds = static_cast<int>(kWorkerWaitLimit.count());
    std::unique_ptr<wxProgressDialog> progress;
    if (GetLiveThreadCount() > 0) {
        progress = std::make_unique<wxProgressDialog>(_("Waiting for cleanup."),
                                                      _("Shutting down the trovel..."), rounds + 1, nullptr,
                                                      wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
        progress->SetSize(progress->GetSize().GetWidth() * 2, progress->GetSize().GetHeight());
    }
    // Results arrive as events: each slice lets the toolkit handle them, and
    // each whole second of waiting is shown and logged once.
    const PVWaitClock::TimePoint start = m_waitclock->Now();
    // Matches no round, so the first pass shows and logs round 0 at once.
    int shownRound = -1;
    while (GetLiveThreadCount() > 0) {
        const auto waited = m_waitclock->Now() - start;
        if (waited >= kWorkerWaitLimit) {
            break;
        }
        const int round = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
        if (round != shownRound) {
            shownRound = round;
            if (progress) {
                progress->Update(round, _("The Trovel is closing.  Please wait..."));
            }
            DebugPrintf("There are %i threads left, waiting\n", GetLiveThreadCount());
        }
        m_waitclock->Pause(kWaitSlice);
        // Handles pending events while the windows take no user input; the second argument makes
        // the call do nothing when a yield is already running.
        wxSafeYield(nullptr, true);
    }
    if (progress) {
        progress->Update(rounds + 1, _("Finished"));
        progress.reset();
    }
    const std::vector<CPVAPIThread*> left = m_session->Workers().TakeAll();
    for (CPVAPIThread* thread : left) {
        thread->MarkThreadLeftRunning();
        DebugPrintf("Thread left running (timeout / give up): %p\n", static_cast<void*>(thread));
    }
    // Once true this stays true, and OnExit then ends the process without the clean-up.
    m_workersleft = m_workersleft || !left.empty();
    DebugPrintf("Finished waiting for API threads (%i left)\n", static_cast<int>(left.size()));
    WaitForFreedWorkers();
    WaitForPartJoins();
}

// Waits for the count of worker objects to reach zero, which is separate from the live thread
// count. With workers already left behind there is no point in waiting, as the process ends at
// once anyway.
void CPVTrovel::WaitForFreedWorkers() {
    if (m_workersleft) {
        return;
    }
    // This stage has a time limit of its own, so together with the wait for live workers it can
    // take about 20 seconds.
    const PVWaitClock::TimePoint start = m_waitclock->Now();
    while (m_workerobjects->load() > 0) {
        if (m_waitclock->Now() - start >= kWorkerWaitLimit) {
            m_workersleft = true;
            DebugPrintf("Workers still freeing their calls: ending at once\n");
            return;
        }
        m_waitclock->Pause(kWaitSlice);
    }
}

void CPVTrovel::WaitForPartJoins() {
    // Checked even when workers were left behind, because the _exit that follows in OnExit would
    // cut a running join short.
    if (GetCompletionThreadCount() <= 0) {
        return;
    }
    // No time limit: stopping a join could damage the user's download.
    wxProgressDialog joining(
        _("Waiting for downloads to finish joining parts"),
        _("The Trovel is still finishing some of your downloads.\nPlease wait while the "
          "files are joined from the downloaded parts (forcing to close the Trovel might "
          "corrupt your files)."),
        GetCompletionThreadCount(), nullptr, wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
    // A default time point is just the clock's epoch and cannot stand for long ago, so the
    // separate flag forces the first message.
    PVWaitClock::TimePoint lastShown{};
    bool shown = false;
    // The count is read again after every slice. The yield at the end lets the join-finished
    // events reach FinishedTransferJoinThread.
    for (int left = GetCompletionThreadCount(); left > 0; left = GetCompletionThreadCount()) {
        const PVWaitClock::TimePoint now = m_waitclock->Now();
        if (!shown || now - lastShown >= std::chrono::seconds(1)) {
            shown = true;
            lastShown = now;
            joining.Pulse(
                wxString::Format(_("The Trovel is still finishing some of your downloads.\nPlease wait "
                                   "while the files are joined from the downloaded parts (forcing to "
                                   "close the Trovel might corrupt your files).\n%i download(s) left."),
                                 left));
            DebugPrintf("There are %i completion threads left, waiting\n", left);
        }
        m_waitclock->Pause(kWaitSlice);
        wxSafeYield(nullptr, true);
    }
}

int CPVTrovel::OnExit() {
    PrepareShutdown();
    // Cleared before the waiting, during which events are still handled: ShowMessage then writes
    // to the debug log instead of using the window.
    m_maingui = nullptr;
    m_account.SetRunning(false);
    const int code = m_exitcode.Get();
    // After a crash nothing is waited for; a thread that is still alive then simply counts as left
    // behind.
    if (code != PVExitCode::kCrash && code != PVExitCode::kCrashTest) {
        WaitForWorkerThreads();
    } else {
        m_workersleft = m_workersleft || GetLiveThreadCount() > 0;
    }
    // The toolkit's messages end up in the debug log through CPVLogTarget, so they are switched
    // off before that log is closed.
    wxLog::EnableLogging(false);
    DebugPrintf(m_workersleft ? "Workers left behind: ending at once, without the clean-up\n"
                              : "Ending through the normal exit\n");
    m_debuglog.Close();
    delete wxConfigBase::Set(nullptr);
    // The queue was saved by the frame's close and the settings just now:
    // only then may the machine go down.
    CarryOutComputerAction();
    if (m_workersleft) {
        // Workers left behind may still use the client library's global state:
        // end now rather than tear anything down under them.
        ::_exit(PVExitCode::NormalEndStatus(code));
    }
    // Reached when no worker was left behind, so nothing of theirs can still be using the client
    // object.
    m_session->SetAPI(nullptr);
    m_extensioncache.reset();
    // Leaves with the mapped code instead of the result of OnRun, which is the status of the
    // process when this method returns.
    if (PVExitCode::IsPassedOnAtExit(code)) {
        std::exit(PVExitCode::ProcessStatus(code));
    }
    return 0;
}

// False means a dialog is open and the close has been noted for later; the function set in the
// constructor then carries it out. True means the close was passed to the window, or that there is
// no window.
bool CPVTrovel::RequestClose(bool force) {
    if (m_dialogs.Count() > 0) {
        m_dialogs.SetClosePending();
        return false;
    }
    if (m_maingui != nullptr) {
        m_maingui->Disable();
        m_maingui->Close(force);
    }
    return true;
}

void CPVTrovel::QuitFromDesktop() {
    // One quit can take several calls, because PVModalDialogs is given a callback that queues this
    // method again. The check keeps the session end from being started twice.
    if (!m_dialogs.IsSessionEnding()) {
        DebugPrintf("The session ends: closing the open dialogs, then the program\n");
        m_dialogs.BeginSessionEnd();
    }
    // Innermost first: once the last has ended, this runs again.
    if (m_modaldialogs->EndInnermost()) {
        return;
    }
    // A close that waited for the last of them has run meanwhile: the frame
    // may be gone already.
    if (!IsRunning()) {
        return;
    }
    if (m_maingui == nullptr) {
        RequestClose(true);
        return;
    }
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    m_maingui->GetEventHandler()->ProcessEvent(quit);
}

void CPVTrovel::Logout() {
    m_session->Logout();
}

// ---------------------------------------------------------------------------
// State services

CPVAPI* CPVTrovel::GetAPI() {
    // The session keeps ownership. The pointer must not be held past SetAPI(nullptr), which OnExit
    // calls on its way through the normal clean-up.
    wxASSERT(m_session->GetAPI() != nullptr);
    return m_session->GetAPI();
}

std::string CPVTrovel::GetSession() {
    // Empty while logged out: a call made then fails at the service and its
    // result is handled like any other.
    return m_account.GetSession();
}

// Copies the settings into members, so a changed setting has an effect only after this is called
// again.
void CPVTrovel::ReadRateLimits() {
    const PVRateLimits limits = ReadRateLimitSettings(*wxConfigBase::Get());
    m_uploadratelimit = limits.upload;
    m_downloadratelimit = limits.download;
}

void CPVTrovel::ReadMaxSimultaneousTransfers() {
    const PVTransferSlots slots = ReadTransferSlotSettings(*wxConfigBase::Get());
    m_uploadslots = slots.uploads;
    m_downloadslots = slots.downloads;
}

void CPVTrovel::ReadAutoResumeSettings() {
    const PVAutoResumeSettings settings = ReadAutoResumeSettingValues(*wxConfigBase::Get());
    m_autoresume = settings.enabled;
    m_resumeerrorminutes = settings.minutes;
}

void CPVTrovel::ReadSpeedDialSettings() {
    const PVSpeedDialPercents percents = ReadSpeedDialPercents(*wxConfigBase::Get());
    m_downloadspeeddial = percents.download;
    m_uploadspeeddial = percents.upload;
}

// Worked out on each call from the stored limit and the dial, so a change of either counts from
// the next call on.
int CPVTrovel::GetUploadSpeedLimit() const {
    return ApplySpeedDial(m_uploadratelimit, m_uploadspeeddial);
}

int CPVTrovel::GetDownloadSpeedLimit() const {
    return ApplySpeedDial(m_downloadratelimit, m_downloadspeeddial);
}

// The arguments are not converted, they must match the format. Callers therefore turn a wxString
// into a char pointer before passing it.
void CPVTrovel::DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_debuglog.VPrintf(format, args);
    va_end(args);
}

// Without a running main window the text goes to the debug log and popup has no effect.
void CPVTrovel::ShowMessage(const wxString& text, bool popup) {
    if (IsRunning() && m_maingui != nullptr) {
        m_maingui->LogMessage(text, popup);
        return;
    }
    DebugPrintf("%s\n", static_cast<const char*>(text.utf8_str()));
}

// A player set before the first sound keeps GetSoundPlayer from creating the system's own.
void CPVTrovel::SetSoundPlayer(std::unique_ptr<pvplatform::SoundPlayer> player) {
    m_soundplayer = std::move(player);
}

void CPVTrovel::PlaySoundEvent(const wxString& key, const wxString& defaultFile) {
    if (m_settings.Text("UseSoundEvents", "No") != "Yes") {
        return;
    }
    // Folder and file name are joined as they stand, so the folder has to end with its separator.
    // A file that does not exist is passed over silently.
    const wxString path = m_settings.Text(key, m_executablefolder + defaultFile);
    if (!wxFileName::FileExists(path)) {
        return;
    }
    GetSoundPlayer().PlayAsync(Utf8(path));
}

pvplatform::SoundPlayer& CPVTrovel::GetSoundPlayer() {
    if (!m_soundplayer) {
        // Told once: without a sound device every sound would say it again.
        auto told = std::make_shared<std::atomic<bool>>(false);
        m_soundplayer = pvplatform::CreateSystemSoundPlayer([this, told](const std::string& reason) {
            // exchange() returns the old value: the first failure finds false and is logged, later
            // ones find true. The flag is shared with the callback because it has to outlive this
            // function.
            if (!told->exchange(true)) {
                DebugPrintf("Sound: the sound device cannot be opened (%s)\n", reason.c_str());
            }
        });
    }
    return *m_soundplayer;
}

// The list does not own the windows. A browser has to be taken out with RemoveBrowser before it is
// destroyed, or IsBrowserAlive goes on answering true.
void CPVTrovel::AddBrowser(wxWindow* browser) {
    m_browsers.push_back(browser);
}

void CPVTrovel::RemoveBrowser(wxWindow* browser) {
    m_browsers.erase(std::remove(m_browsers.begin(), m_browsers.end(), browser), m_browsers.end());
}

PVBrowserHost& CPVTrovel::GetBrowserHost() {
    return *m_browserhost;
}

pvplatform::WebBrowser& CPVTrovel::GetWebBrowser() {
    if (!m_webbrowser) {
        m_webbrowser = pvplatform::CreateDesktopWebBrowser();
    }
    return *m_webbrowser;
}

bool CPVTrovel::IsBrowserAlive(wxWindow* browser) const {
    // Compares pointers without following them, so the question may be asked about a window that
    // is already gone.
    return std::find(m_browsers.begin(), m_browsers.end(), browser) != m_browsers.end();
}

wxString CPVTrovel::GetBandwidthLeftText() const {
    return BandwidthLeftText(m_account.GetAuthInfo().session_info.bandwidth_left);
}

wxString CPVTrovel::GetDiskspaceLeftText() const {
    return DiskspaceLeftText(m_account.GetAuthInfo().session_info.diskspace_left);
}

void CPVTrovel::PostWorkerEvent(const CPVAPIEvent& event) {
    // QueueEvent may be called from another thread and takes ownership of what it gets, hence a
    // copy on the heap; the caller's event can go away at once.
    QueueEvent(event.Clone());
}

void CPVTrovel::WorkerLog(const wxString& text) {
    // Goes straight to the debug log and not through ShowMessage, which may touch the window and
    // so belongs on the main thread.
    m_debuglog.Printf("%s", static_cast<const char*>(text.utf8_str()));
}

// ---------------------------------------------------------------------------
// Failure hooks

void CPVTrovel::OnUnhandledException() {
    HandleUnhandledException(*this);
}

bool CPVTrovel::OnExceptionInMainLoop() {
    // Report here, while the stack is intact, and end the loop normally so
    // that the closing steps run once, in order.
    HandleMainLoopException(*this);
    return false;
}

// For exceptions caught in the two overrides below. They never reach the toolkit's own handling,
// so the loop is told to end here.
void CPVTrovel::EndLoopAfterException() {
    if (!OnExceptionInMainLoop()) {
        RequestMainLoopExit();
    }
}

void CPVTrovel::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    try {
        wxApp::CallEventHandler(handler, functor, event);
    } catch (...) {
        // The toolkit declares this method const, while reporting the exception and ending the
        // loop need the object itself.
        const_cast<CPVTrovel*>(this)->EndLoopAfterException();
    }
}

// Queued events and CallAfter calls are run from here, so an exception from one of them gets the
// same treatment as one from a direct handler.
void CPVTrovel::ProcessPendingEvents() {
    try {
        wxApp::ProcessPendingEvents();
    } catch (...) {
        EndLoopAfterException();
    }
}

void CPVTrovel::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                                const wxChar* msg) {
    // An assert without a text has a null message, which becomes an empty string here.
    ReportAssertFailure(m_debuglog, m_exitcode, file, line, func, cond,
                        msg != nullptr ? wxString(msg) : wxString());
}

bool CPVTrovel::IsMainThread() {
    return wxThread::IsMain();
}

const void* CPVTrovel::GetThreadObject() {
    return wxThread::IsMain() ? nullptr : wxThread::This();
}

CPVAPIThread* CPVTrovel::CurrentWorker() {
    // wxThread::This() is null on the main thread, and dynamic_cast passes null on. A toolkit
    // thread of another class gives null as well.
    auto* const worker = dynamic_cast<CPVAPIThread*>(wxThread::This());
    return worker != nullptr && IsAPIThread(worker) ? worker : nullptr;
}

bool CPVTrovel::IsCurrentThreadUnreportedWorker() {
    const CPVAPIThread* const worker = CurrentWorker();
    // True for a worker that has had no exception so far; false on the main thread and once an
    // exception is noted.
    return worker != nullptr && !worker->HadException();
}

void CPVTrovel::PostWorkerExceptionAndWait() {
    if (CPVAPIThread* const worker = CurrentWorker()) {
        worker->ReportExceptionAndWait();
    }
}

void CPVTrovel::RequestMainLoopExit() {
    // With no loop active there is nothing to end and the request has no effect.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->Exit();
    }
}

void CPVTrovel::EnableToolkitLog(bool enable) {
    wxLog::EnableLogging(enable);
}

void CPVTrovel::RunCrashExitSteps() {
    // Runs in a signal handler: the heap and the toolkit's locks may be broken,
    // so only the log is closed here (the report and the dump are written
    // already). Settings were saved when they changed; a write now could
    // leave a damaged file.
    m_debuglog.CloseWithoutLock();
}
