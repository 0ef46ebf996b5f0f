#pragma once

// A PVTransferHost that records what transfers ask of the application and
// runs nothing: requests, messages, sounds and list calls are kept for the
// test to read, the clock is a number the test sets, and started parts get
// control blocks of their own with no thread behind them.

#include <wx/event.h>
#include <wx/memconf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVTransferHost.h"
#include "PVWorkerControl.h"

class RecordingTransferHost : public PVTransferHost {
public:
    struct Request {
        std::string
            kind;  // "download-info", "folder-info", "folder-contents", "upload-info", "folder-create"
        CPVFileTransfer* transfer;
        wxString id;  // for "folder-create" the parent's id
        wxString password;
        bool shared;
        wxString name;  // "folder-create" only
    };
    struct StartedPart {
        CPVFileTransfer* transfer;
        PVDownloadPartRequest download;
        PVUploadPartRequest upload;
        bool isUpload;
        PVPartWorker worker;
        std::shared_ptr<PVRateCell> rate;
        uint64_t budgetAtStart = 0;  // the limit of the rate cell's parent when the part started
    };

    CPVAPI* GetAPI() override { return nullptr; }
    std::string GetSession() override { return "session"; }
    bool AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id, const wxString& password) override;
    bool AskFolderInfo(CPVFileTransfer& transfer, const wxString& id, bool shared) override;
    bool AskFolderContents(CPVFileTransfer& transfer, const wxString& id, bool shared) override;
    bool AskUploadInfo(CPVFileTransfer& transfer) override;
    bool AskCreateFolder(CPVFileTransfer& transfer, const wxString& name, bool shared,
                         const wxString& parentId) override;
    bool SendFolderMail(const wxString& folderId, const wxString& emails, const wxString& message) override;
    PVPartWorker StartDownloadPart(CPVFileTransfer& transfer, const PVDownloadPartRequest& request,
                                   std::shared_ptr<PVRateCell> rate) override;
    PVPartWorker StartUploadPart(CPVFileTransfer& transfer, const PVUploadPartRequest& request,
                                 std::shared_ptr<PVRateCell> rate) override;
    bool IsLiveWorker(const PVPartWorker& worker) override;

    void DebugLog(const wxString& text) override { debugLog += text; }
    void ShowMessage(const wxString& text, bool popup) override;
    void PlaySoundEvent(const wxString& key, const wxString& defaultFile) override;
    const PVSettingReader& Settings() override { return m_settingReader; }
    bool IsAutoResumeErroredEnabled() override { return autoResume; }
    int GetResumeErrorMinutes() override { return resumeMinutes; }
    void SetTransferErrorExitCode() override { ++exitCodeSets; }
    void AddQueuedUpload(const wxString& path) override { queuedUploads.push_back(path); }
    void AddCompletionThreadCount() override { ++joinsStarted; }
    wxEvtHandler* GetJoinEventSink() override { return &joinSink; }
    bool StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer) override;
    PVExistingTargetChoice AskExistingTarget(const wxString& name, const wxString& candidate) override;
    void FinishedTransfer(CPVFileTransfer& transfer) override { finished.push_back(&transfer); }
    // Records the child; with `tree` set it starts it as the list would and
    // answers whether `tree` now runs `mostRunning` files or more.
    bool TransferFile(CPVFileTransfer& transfer) override;
    void RefreshTransfer(CPVFileTransfer& transfer) override { refreshed.push_back(&transfer); }
    void SaveResumePoint(CPVFileTransfer& transfer) override {
        resumePointSaves.push_back(
            {&transfer, transfer.GetInfo().GetUrl(), transfer.GetTransferred(), parts.size()});
    }
    void ClearFinishedTransfers() override { ++clears; }
    wxString GetUserEmail() override { return userEmail; }
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) override {
        return upload ? uploadBudget : downloadBudget;
    }
    int64_t Now() override { return clock; }

    // Requests of one kind, in order.
    std::vector<Request> RequestsOf(const std::string& kind) const;
    // The worker of a started part has ended: it is no longer live.
    void EndWorker(const PVPartWorker& worker);

    // The settings the transfers are given, empty at first; the program's own
    // configuration is never read.
    wxMemoryConfig settings;
    int64_t clock = 1000000;
    bool autoResume = false;
    int resumeMinutes = 5;
    int exitCodeSets = 0;
    int joinsStarted = 0;
    PVExistingTargetChoice choice = PVExistingTargetChoice::None;
    std::vector<std::pair<wxString, wxString>> asked;  // name, candidate
    std::vector<Request> requests;
    std::vector<StartedPart> parts;
    std::vector<std::pair<wxString, bool>> messages;  // text, popup
    // Runs once, while the next box is up (in its loop).
    std::function<void()> whileBoxShows;
    std::vector<wxString> sounds;
    std::vector<wxString> queuedUploads;
    std::vector<CPVFileTransfer*> finished;
    std::vector<CPVFileTransfer*> started;
    std::vector<CPVFileTransfer*> refreshed;
    // What a save of the resume point would have written, and how many parts
    // had started by then.
    struct ResumePointSave {
        CPVFileTransfer* transfer;
        wxString url;
        uint64_t transferred;
        size_t partsStarted;
    };
    std::vector<ResumePointSave> resumePointSaves;
    std::shared_ptr<PVRateCell> uploadBudget;
    std::shared_ptr<PVRateCell> downloadBudget;
    wxString debugLog;
    wxEvtHandler joinSink;
    std::vector<PVJoinRequest> joins;
    // The tree whose children TransferFile starts (none: only recorded).
    CPVFileTransfer* tree = nullptr;
    int mostRunning = 2;
    int clears = 0;
    wxString userEmail = "me@parcelvia.localhost";
    struct Mail {
        wxString folderId, emails, message;
    };
    std::vector<Mail> mails;
    // Makes the next part start throw this text instead.
    wxString failNextStart;

private:
    const PVConfigReader m_settingReader{&settings};
    std::vector<const void*> m_ended;
    // Stable, distinct identities for the parts' workers.
    std::vector<std::unique_ptr<int>> m_ids;
};
