#pragma once

// The application object of pvgui_app: start-up, the state that every part of
// the program shares (running flag, exit code, open dialogs, settings), the
// debug log and failure hooks, and the shutdown. It makes the services, the
// session with the service and the hosts of the windows, and hands the
// toolkit's events of service calls to the session.

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/string.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PVAPI.h"
#include "PVAccountState.h"
#include "PVAppCrashHandlers.h"
#include "PVDebugLog.h"
#include "PVExitCode.h"
#include "PVLogs.h"
#include "PVOpenDialogs.h"
#include "PVServices.h"
#include "PVSession.h"
#include "PVSettingReader.h"
#include "PVTransferHost.h"
#include "PVWaitClock.h"
#include "PVWorkerHost.h"
#include "libparcelviaapi.h"

class CPVAPIEvent;
class CPVAPIThread;
class CPVDynamicExtensionOSDataCache;
class CPVMainGUI;
class CPVWinPipeThread;
class PVAddressBookHost;
class PVBrowserHost;
struct PVMainGUIParts;
class PVTrovelBrowserHost;
class PVLocalFolderView;
class PVModalDialogs;
class PVTrovelTransferListHost;
class PVTrovelAddressBookHost;
class PVTrovelMainWindowHost;
class PVTrovelPreferencesHost;
class PVTrovelSessionHost;
class wxWindow;

namespace pvplatform {
class MessageSocketServer;
class PowerControl;
class SoundPlayer;
class WebBrowser;
enum class PowerAction;
}  // namespace pvplatform

// The program's version.
extern const char* const kTrovelVersion;

class CPVTrovel : public wxApp, public PVCrashHost, public PVWorkerHost, public PVTransferHost {
public:
    CPVTrovel();
    ~CPVTrovel() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnUnhandledException() override;
    bool OnExceptionInMainLoop() override;
    // Every event handler and every queued event runs through these: an
    // exception they let out is reported and ends the main loop normally
    // instead of unwinding through the toolkit.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    void ProcessPendingEvents() override;
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;

    // --- start-up and shutdown ---
    void PrepareShutdown();
    void WaitForWorkerThreads();
    // Waits, without a time limit, until every running join of part files has ended.
    void WaitForPartJoins();
    // Waits until every acknowledged worker has freed its objects.
    void WaitForFreedWorkers();
    // Replaces the clock of the shutdown's waits (tests).
    void SetWaitClock(std::unique_ptr<PVWaitClock> clock) { m_waitclock = std::move(clock); }
    bool RequestClose(bool force);
    // The session ends (SIGTERM, SIGINT): the dialogs shown are closed,
    // innermost first, without their answers being acted on; then the
    // program closes as the Exit command closes it.
    void QuitFromDesktop();
    void Logout();

    // --- the services the windows are handed, made once here ---
    const PVServices& GetServices() const { return m_services; }
    // The session with the service: log-in, parked calls, live workers and
    // the results of service calls.
    PVSession& Session() { return *m_session; }

    // --- open dialogs ---

    // --- running state and session ---
    bool IsRunning() const override { return m_account.IsRunning(); }
    CPVAPI* GetAPI() override;
    std::string GetSession() override;
    void SetLoginThread(CPVAPIThread* thread) { m_session->SetLoginThread(thread); }
    bool HasLoginThread() const { return m_session->HasLoginThread(); }
    void CancelLoginThread() { m_session->CancelLoginThread(); }
    void SetLoginPassword(const wxString& password) { m_session->SetLoginPassword(password); }
    int GetFailedLoginCount() const { return m_session->GetFailedLoginCount(); }
    bool HasQueuedCalls() const { return m_session->HasQueuedCalls(); }
    CPVMainGUI* GetCPVMainGUI() const { return m_maingui; }
    // Start-up makes the frame itself; window tests hand in one of their own.
    void SetCPVMainGUI(CPVMainGUI* frame) { m_maingui = frame; }
    // The frame's parts with the program's hosts for the frame and its children.
    PVMainGUIParts MakeMainGUIParts();
    // The client object from the configured endpoint and CA file (start-up and
    // window tests); false when it cannot be made.
    bool CreateClientObject();

    // --- workers and joining threads (the session's list) ---
    void AddThread(CPVAPIThread* thread) override { m_session->AddThread(thread); }
    bool IsAPIThread(CPVAPIThread* thread) { return m_session->Workers().Contains(thread); }
    void RemoveThread(CPVAPIThread* thread) override { m_session->RemoveThread(thread); }
    int GetLiveThreadCount() { return m_session->Workers().Count(); }
    void AddCompletionThreadCount() override { m_session->Workers().AddJoin(); }
    void SubCompletionThreadCount() { m_session->Workers().EndJoin(); }
    int GetCompletionThreadCount() const { return m_session->Workers().JoinCount(); }

    // --- settings ---
    void ReadRateLimits();
    void ReadMaxSimultaneousTransfers();
    void ReadAutoResumeSettings();
    void ReadSpeedDialSettings();
    int GetUploadSpeedLimit() const;
    int GetDownloadSpeedLimit() const;
    int GetMaxSimultaneousUploads() const { return m_uploadslots; }
    int GetMaxSimultaneousDownloads() const { return m_downloadslots; }
    bool IsAutoResumeErroredEnabled() const { return m_autoresume; }
    int GetResumeErrorMinutes() const { return m_resumeerrorminutes; }
    bool IsAutoResumeErroredEnabled() override { return m_autoresume; }
    int GetResumeErrorMinutes() override { return m_resumeerrorminutes; }
    void SetDownloadSpeed(float speed) { m_downloadspeed = speed; }
    void SetUploadSpeed(float speed) { m_uploadspeed = speed; }
    float GetDownloadSpeed() const { return m_downloadspeed; }
    float GetUploadSpeed() const { return m_uploadspeed; }

    // --- exit code ---
    int GetExitCode() const { return m_exitcode.Get(); }
    void SetAssertExitCode() { m_exitcode.SetAssert(); }
    void SetAPIErrorExitCode() { m_exitcode.SetAPIError(); }
    void SetCrashTestExitCode() { m_exitcode.SetCrashTest(); }
    void SetCrashExitCode() { m_exitcode.SetCrash(); }
    void SetThreadExceptionExitCode() override { m_exitcode.SetThreadException(); }
    void SetTransferErrorExitCode() override { m_exitcode.SetTransferError(); }

    // --- debug log ---
    void DebugPrintf(const char* format, ...) PV_PRINTF_FORMAT(2, 3);
    void WriteLogDirect(const char* text) { m_debuglog.WriteDirect(text); }

    // --- messages, sounds and other services ---
    // The address-book windows' host (the program's one).
    PVAddressBookHost& GetAddressBookHost();
    void ShowMessage(const wxString& text, bool popup) override;
    void PlaySoundEvent(const wxString& key, const wxString& defaultFile) override;
    void SetSoundPlayer(std::unique_ptr<pvplatform::SoundPlayer> player);
    // The process's one sound player (the system's unless a test set another).
    pvplatform::SoundPlayer& GetSoundPlayer();
    void AddBrowser(wxWindow* browser);
    void RemoveBrowser(wxWindow* browser);
    bool IsBrowserAlive(wxWindow* browser) const;
    void AddQueuedUpload(const wxString& path) override { m_session->AddQueuedUpload(path); }
    const wxString& GetPendingLink() const { return m_pendinglink; }
    void ClearPendingLink() { m_pendinglink.clear(); }
    // Links from outside (PVTrovelLinks.cpp).
    void OnExternalCommand(CPVAPIEvent& event);
    bool AddNewIDLink(const wxString& link);
    CPVDynamicExtensionOSDataCache* GetExtensionCache() const { return m_extensioncache.get(); }
    // What the browsers and their dialogs are handed.
    PVBrowserHost& GetBrowserHost();
    const wxString& GetExecutableFolder() const { return m_executablefolder; }
    wxString CopyExecutableFolder() const { return m_executablefolder; }
    // Start-up sets it from the program file; a test may point it elsewhere.
    void SetExecutableFolder(const wxString& folder) { m_executablefolder = folder; }
    wxString GetBandwidthLeftText() const;
    wxString GetDiskspaceLeftText() const;

    // --- results of service calls, handed to the session on the main thread ---
    void ProcessAPIResult(CPVAPIEvent& event) { m_session->ProcessAPIResult(event); }
    void ProcessTransferProgress(CPVAPIEvent& event) { m_session->ProcessTransferProgress(event); }
    void FinishedTransferJoinThread(CPVAPIEvent& event) { m_session->FinishedTransferJoinThread(event); }
    // Records a reboot (1) or power-off (2) for the end of the program; true
    // when it was recorded.
    bool ComputerAction(int action);
    // The recorded reboot or power-off, asked of the system once; OnExit runs
    // it last, after the queue and the configuration were saved.
    void CarryOutComputerAction();
    void SetPowerControl(std::unique_ptr<pvplatform::PowerControl> control);
    void SetWebBrowser(std::shared_ptr<pvplatform::WebBrowser> browser) { m_webbrowser = std::move(browser); }
    pvplatform::WebBrowser& GetWebBrowser();

    // PVTransferHost
    bool AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id, const wxString& password) override;
    bool IsLiveWorker(const PVPartWorker& worker) override;
    void DebugLog(const wxString& text) override;
    void DebugLogUtf8(const std::string& text) override;
    wxEvtHandler* GetJoinEventSink() override { return this; }
    // The transfers follow the program's configuration as it stands.
    const PVSettingReader& Settings() override { return m_settings; }
    PVExistingTargetChoice AskExistingTarget(const wxString& name, const wxString& candidate) override;
    void FinishedTransfer(CPVFileTransfer& transfer) override;
    bool TransferFile(CPVFileTransfer& transfer) override;
    void RefreshTransfer(CPVFileTransfer& transfer) override;
    void SaveResumePoint(CPVFileTransfer& transfer) override;
    bool IsJoinPathChosen(const wxString& path, const CPVFileTransfer& asking) override;
    void RefreshLocalFolder(const wxString& folder) override;
    wxString GetUserEmail() override;
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) override;
    int64_t Now() override;

    // PVWorkerHost
    void PostWorkerEvent(const CPVAPIEvent& event) override;
    void WorkerLog(const wxString& text) override;
    std::shared_ptr<std::atomic<int>> WorkerObjectCount() override { return m_workerobjects; }

    // PVCrashHost
    PVDebugLog& GetDebugLog() override { return m_debuglog; }
    PVExitCode& GetExitCodeState() override { return m_exitcode; }
    std::atomic<bool>& GetInHookFlag() override { return m_inhook; }
    bool IsMainThread() override;
    const void* GetThreadObject() override;
    void ClearRunningFlag() override { m_account.SetRunning(false); }
    int CountLiveWorkers() override { return GetLiveThreadCount(); }
    bool IsCurrentThreadUnreportedWorker() override;
    void PostWorkerExceptionAndWait() override;
    void RequestMainLoopExit() override;
    void EnableToolkitLog(bool enable) override;
    void RunCrashExitSteps() override;

protected:
    // The start-up's two questions, shown by a test's application too.
    bool ShowLicenceAgreement();
    void OfferShellIntegration();

private:
    // The live worker running on the calling thread, if it is one.
    CPVAPIThread* CurrentWorker();
    enum class CommandLine { Ok, Invalid };
    CommandLine ParseCommandLine(wxString& pipeline, bool& hasLink, wxString& link);
    // False when another instance runs; `secondStatus` is then this start's
    // exit status (not 0 when its link was not taken).
    bool TakeSingleInstance(bool hasLink, const wxString& link, int& secondStatus);
    void RunSelfUpdateStep();
    void OpenDebugLog();
    void OpenConfiguration();
    void FitGeometryToDisplay(long& x, long& y, long& width, long& height) const;
    // The socket is served from before the first start-up question, so that a
    // link handed over meanwhile is answered and kept until the program is ready.
    void StartPipeThread();
    // The program is ready: the command line's link, then those kept.
    void TakeStartupLinks(bool hasLink, const wxString& link);
    // Start-up ends before the program is ready: the kept links go with it.
    void DropStartupLinks();
    void StopPipeThread();
    void ShowStartupBox(const wxString& text) const;
    [[noreturn]] void EndProcessEarly(int status);
    void EndLoopAfterException();
    // The transfer list's rows, where the frame has a list.
    PVTransferRows* GetTransferRows();

    CPVMainGUI* m_maingui = nullptr;
    int m_downloadratelimit = 0;
    int m_uploadratelimit = 0;
    int m_downloadslots = 0;
    int m_uploadslots = 0;
    float m_downloadspeed = 0;
    float m_uploadspeed = 0;
    int m_downloadspeeddial = 0;
    int m_uploadspeeddial = 0;
    std::atomic<bool> m_inhook{false};
    PVDebugLog m_debuglog;
    PVLogs m_logs{m_debuglog};
    PVAccountState m_account;
    PVOpenDialogs m_dialogs;
    // Counts the toolkit's boxes and choosers while shown; ends what is shown
    // when the session ends.
    std::unique_ptr<PVModalDialogs> m_modaldialogs;
    // The program's configuration as it is at each use.
    const PVSettings& m_settings = ProgramSettings();
    const PVServices m_services{m_account, m_dialogs, m_logs, m_settings};
    PVExitCode m_exitcode;
    // What the session asks of the windows, and the session itself.
    std::unique_ptr<PVTrovelSessionHost> m_sessionhost;
    std::unique_ptr<PVSession> m_session;
    std::unique_ptr<PVWaitClock> m_waitclock = std::make_unique<PVWaitClock>();
    std::unique_ptr<wxLocale> m_locale;
    wxString m_executablefolder;
    wxString m_pendinglink;
    std::unique_ptr<CPVDynamicExtensionOSDataCache> m_extensioncache;
    std::unique_ptr<PVTrovelBrowserHost> m_browserhost;
    CPVWinPipeThread* m_pipethread = nullptr;
    std::unique_ptr<pvplatform::MessageSocketServer> m_socket;
    // Keeps the pipe thread waiting for clients; cleared just before the
    // shutdown's wake-up, so that its last wait is bounded.
    std::atomic<bool> m_pipeserving{false};
    // Links handed over before the program was ready to take them.
    bool m_startingup = false;
    std::vector<wxString> m_startuplinks;
    int m_resumeerrorminutes = 0;
    bool m_autoresume = false;
    std::vector<wxWindow*> m_browsers;
    std::unique_ptr<pvplatform::SoundPlayer> m_soundplayer;
    bool m_workersleft = false;
    // Worker objects not yet wholly freed: an acknowledged worker still frees
    // its client object, which the process's end must not tear down under it.
    std::shared_ptr<std::atomic<int>> m_workerobjects = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<pvplatform::PowerControl> m_powercontrol;
    std::optional<pvplatform::PowerAction> m_pendingpower;
    std::shared_ptr<pvplatform::WebBrowser> m_webbrowser;
    std::unique_ptr<PVTrovelTransferListHost> m_listhost;
    std::unique_ptr<PVTrovelAddressBookHost> m_addressbookhost;
    // The hosts the frame and its children are handed.
    std::unique_ptr<PVTrovelMainWindowHost> m_mainwindowhost;
    std::unique_ptr<PVTrovelPreferencesHost> m_preferenceshost;
};

CPVTrovel& wxGetApp();
