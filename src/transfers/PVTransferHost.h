#pragma once

// The one way a transfer reaches the application and its list: the client
// object and session key for its requests, messages, sounds, settings, the
// exit code, and the list's finish, start and refresh calls. The application
// object implements it; tests use a recording double, and the console program
// a host of its own. Main thread only, like the transfers themselves.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PVSettingReader.h"
#include "PVTransferPart.h"

struct PVJoinRequest;
class CPVAPI;
class CPVFileTransfer;
class PVRateCell;
class wxEvtHandler;

// What a download part asks of the service-call layer.
struct PVDownloadPartRequest {
    wxString partPath;  // the local part file
    wxString url;       // the direct download address
    bool append = false;
    uint64_t first = 0;  // first byte of the range asked for
    uint64_t last = 0;   // last byte of it, inclusive
    // The whole file's size as the service announced it: a reply for another
    // size is refused.
    uint64_t fileSize = 0;
};

// What an upload asks of the service-call layer.
struct PVUploadPartRequest {
    wxString url;
    wxString path;
    wxString description;
    wxString password;
    wxString folderId;
    wxString recipients;
    bool notify = false;
    bool chunked = true;
    uint64_t offset = 0;
};

// The user's answer when a download's target exists and "Ask" is chosen.
enum class PVExistingTargetChoice { Overwrite, Rename, DontDownload, None };

class PVTransferHost {
public:
    virtual ~PVTransferHost() = default;

    // The client object (null while there is none) and the session key.
    virtual CPVAPI* GetAPI() = 0;
    virtual std::string GetSession() = 0;

    // Service requests of a transfer. By default they run through GetAPI()
    // with the session key; a false answer means no request was made.
    virtual bool AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id, const wxString& password);
    virtual bool AskFolderInfo(CPVFileTransfer& transfer, const wxString& id, bool shared);
    virtual bool AskFolderContents(CPVFileTransfer& transfer, const wxString& id, bool shared);
    virtual bool AskUploadInfo(CPVFileTransfer& transfer);
    // folders.create of an upload folder's remote folder inside `parentId`.
    virtual bool AskCreateFolder(CPVFileTransfer& transfer, const wxString& name, bool shared,
                                 const wxString& parentId);
    // folders.sendmail: the service mails the folder's link to `emails`.
    virtual bool SendFolderMail(const wxString& folderId, const wxString& emails, const wxString& message);
    // Start one worker; a text thrown (wxString) when it cannot be made.
    virtual PVPartWorker StartDownloadPart(CPVFileTransfer& transfer, const PVDownloadPartRequest& request,
                                           std::shared_ptr<PVRateCell> rate);
    virtual PVPartWorker StartUploadPart(CPVFileTransfer& transfer, const PVUploadPartRequest& request,
                                         std::shared_ptr<PVRateCell> rate);
    // Whether the worker is still one of the application's live workers.
    virtual bool IsLiveWorker(const PVPartWorker& worker) = 0;

    // The debug log (data, untranslated) and the user's messages.
    virtual void DebugLog(const wxString& text) = 0;
    // A message for the user: in the activity log, and shown when popup.
    virtual void ShowMessage(const wxString& text, bool popup) = 0;
    virtual void PlaySoundEvent(const wxString& key, const wxString& defaultFile) = 0;

    // The user's settings the transfers follow ("AutoDownloadAction",
    // "SendEmail", "UseChunkedUploads", "AutoClearCompletedTransfers"): the
    // transfers read nothing else.
    virtual const PVSettingReader& Settings() = 0;

    virtual bool IsAutoResumeErroredEnabled() = 0;
    virtual int GetResumeErrorMinutes() = 0;
    virtual void SetTransferErrorExitCode() = 0;

    // Uploads waiting for their upload address, by full local path.
    virtual void AddQueuedUpload(const wxString& path) = 0;
    // Running part joins; shutdown waits for them.
    virtual void AddCompletionThreadCount() = 0;
    // Where finished joins are reported (wxEVT_PV_JOIN_FINISHED).
    virtual wxEvtHandler* GetJoinEventSink() = 0;
    // Counts and starts the join of a finished download on a thread of its
    // own, reporting to GetJoinEventSink(); false when it could not start.
    virtual bool StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer);

    // "Ask": the choice for an existing download target; name and candidate
    // are file names.
    virtual PVExistingTargetChoice AskExistingTarget(const wxString& name, const wxString& candidate) = 0;

    // The transfer list: a transfer that finished without workers, a child
    // to start, a row to refresh. TransferFile tries to start a folder's
    // child within the limits on running files; true tells the caller to
    // start no more (the limit is reached, or nothing can start now).
    virtual void FinishedTransfer(CPVFileTransfer& transfer) = 0;
    virtual bool TransferFile(CPVFileTransfer& transfer) = 0;
    virtual void RefreshTransfer(CPVFileTransfer& transfer) = 0;
    // A finished top-level folder lets the list remove its finished rows.
    virtual void ClearFinishedTransfers() {}
    // The e-mail address of the logged-in user (copied on a folder's mail).
    virtual wxString GetUserEmail() { return wxString(); }
    // The local browser shows a folder that changed (a no-op without one).
    virtual void RefreshLocalFolder(const wxString& folder) { static_cast<void>(folder); }

    // The speed budget of a whole direction, parent of every transfer's
    // rate cell; null for none.
    virtual std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) {
        static_cast<void>(upload);
        return nullptr;
    }

    // The clock: whole seconds since the epoch.
    virtual int64_t Now() = 0;
};
