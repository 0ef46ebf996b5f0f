#pragma once

// The program's session with the service, without a window: the log-in, the
// automatic re-login after a lost session with its limit, the calls parked
// meanwhile, the live workers, and the results of service calls routed by
// call id (the failures in their fixed order, the replies, and the ends,
// progress and joins of transfers). What it shows, asks or changes in a
// window goes through its host. Main thread only, but for the workers' list.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PVDebugLog.h"
#include "PVSessionQueue.h"
#include "PVSessionRules.h"
#include "PVWorkerRegistry.h"
#include "libparcelviaapi.h"

class CAPIFunctionoid;
class CPVAPI;
class CPVAPIEvent;
class CPVAPIThread;
class CPVFileTransfer;
class PVExitCode;
class PVSessionHost;
class PVTransferRows;
struct PVServices;

class PVSession {
public:
    PVSession(const PVServices& services, PVExitCode& exitCode, PVSessionHost& host);
    PVSession(const PVSession&) = delete;
    PVSession& operator=(const PVSession&) = delete;
    // Wipes the password kept for the re-login.
    ~PVSession();

    // A new start of the program's windows: no login, automatic re-login,
    // join or account-expired notice yet.
    void Restart();

    // --- the client object, made by start-up ---
    void SetAPI(std::unique_ptr<CPVAPI> api);
    // Null while there is none.
    CPVAPI* GetAPI() const { return m_api.get(); }

    // --- the live workers ---
    PVWorkerRegistry& Workers() { return m_workers; }
    void AddThread(CPVAPIThread* thread) { m_workers.Add(thread); }
    void RemoveThread(CPVAPIThread* thread);

    // --- the log-in ---
    // The login window started a login on this worker.
    void SetLoginThread(CPVAPIThread* thread);
    bool HasLoginThread() const { return m_workers.GetLoginWorker() != nullptr; }
    // Gives the running login up: its result, when it comes, changes nothing.
    void CancelLoginThread();
    // The password of the last login, kept only for the automatic re-login
    // after a lost session; wiped at logout and at the end.
    void SetLoginPassword(const wxString& password);
    const std::string& GetLoginPassword() const { return m_loginpassword; }
    // The account of the last login started, for the automatic re-login.
    void SetLoginUser(const wxString& user) { m_loginuser = user; }
    // An automatic login after a lost session is under way.
    bool IsReloginRunning() const { return m_relogging; }
    // Automatic re-logins since the last accepted login.
    int GetFailedLoginCount() const { return m_renewal.Relogins(); }
    bool HasQueuedCalls() const { return !m_sessionqueue.IsEmpty(); }
    size_t GetQueuedCallCount() const { return m_sessionqueue.Count(); }
    // Runs every parked call again, in the order parked, with the current key.
    void ResubmitQueuedCalls();
    // Ends the session: nothing of it runs under whoever logs in next.
    void Logout();

    // --- results of service calls ---
    void ProcessAPIResult(CPVAPIEvent& event);
    // Failures and replies of every call but a transfer worker's; false when
    // the call was parked for a run under a new session.
    bool ProcessAPIResponse(CPVAPIEvent& event);
    void ProcessTransferProgress(CPVAPIEvent& event);
    void FinishedTransferJoinThread(CPVAPIEvent& event);
    void ShowErrorList(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                       const wxString& kind);
    void ShowRedirectWarning(const wxString& address);
    void ShowAccountExpired(const wxString& membership);

    // --- transfers ---
    // Uploads waiting for their upload address, by full local path.
    void AddQueuedUpload(const wxString& path) { m_queued_uploads.Add(path); }
    wxArrayString& GetQueuedUploads() { return m_queued_uploads; }
    // A download's information is asked for while no session key is held:
    // it is asked once the next login is accepted. False while a key is held.
    bool AskDownloadInfoAfterLogin(CPVFileTransfer& transfer, const wxString& id);
    // The upload address arrived: the upload starts unless it is too big.
    void StartUpload(CPVFileTransfer* transfer, const wxString& url, int64_t maxFileSize, const wxString& id,
                     const wxString& extraInfo);
    void ProcessTransferFinished(CPVAPIEvent& event);
    // The action chosen for the end of a direction's transfers, run when
    // nothing of the direction is left (a join counts as a download).
    enum class Direction { Upload, Download, Join };
    void RunCompletionAction(Direction direction);

private:
    void DebugPrintf(const char* format, ...) PV_PRINTF_FORMAT(2, 3);
    void ShowMessage(const wxString& text, bool popup);
    bool IsLoggedIn() const;
    bool IsTransferKnown(const CPVFileTransfer* transfer);
    // The box and log lines of a failure of the client library (code 403 or more).
    void ReportLibraryFailure(const CPVAPIEvent& event);
    // Failures (first matching rule) and the lost session.
    bool ProcessFailure(CPVAPIEvent& event, CAPIFunctionoid& funct);
    bool ProcessSessionError(CPVAPIEvent& event, CAPIFunctionoid& funct);
    void ProcessDownloadInfoFailure(CPVAPIEvent& event);
    void FailTransferCall(CPVAPIEvent& event);
    bool StartAutomaticLogin();
    void EmptySessionQueue();
    // Replies by call id.
    void ProcessReply(CPVAPIEvent& event, CAPIFunctionoid& funct);
    void ApplyLogin(const libpvapi::AuthInfo& auth);
    void ApplyUploadInfoReply(CPVAPIEvent& event, const libpvapi::UploadInfo& info);
    void ApplyDownloadInfoReply(CPVAPIEvent& event, CAPIFunctionoid& funct);
    // Transfer results.
    void ApplyFinishedUpload(const wxString& reply);
    // A call that follows a transfer's end and needs a session key: made at
    // once while a key is held, else after the next accepted login.
    enum class FollowUp { AccountFigures, FileInfo, DownloadInfo };
    void RequestFollowUp(FollowUp kind, CPVFileTransfer* transfer, const wxString& id);
    void RunFollowUps();
    void OpenInBrowser(const wxString& address);

    const PVServices& m_services;
    PVExitCode& m_exitcode;
    PVSessionHost& m_host;
    std::unique_ptr<CPVAPI> m_api;
    PVWorkerRegistry m_workers;
    pvsession::Renewal m_renewal;
    PVSessionQueue m_sessionqueue;
    wxArrayString m_queued_uploads;
    std::string m_loginpassword;  // UTF-8
    wxString m_loginuser;
    bool m_relogging = false;
    bool m_accountexpired = false;
    struct PendingFollowUp {
        FollowUp kind;
        CPVFileTransfer* transfer;
        wxString id;
    };
    std::vector<PendingFollowUp> m_followups;
};
