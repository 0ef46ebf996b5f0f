#pragma once

// One queued upload or download of a file or a folder. Everything about a
// transfer runs on the main thread: the list creates and starts it, the
// result handling feeds it replies, progress and worker ends, and it reaches
// the application only through its PVTransferHost. Workers never touch a
// transfer: they hold the transfer's rate cell and their own control block,
// and the transfer pointer travels in their events only as an identity.

#include <wx/filename.h>
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "PVTransferInfo.h"
#include "PVTransferPart.h"
#include "PVUtf8Text.h"

class PVRateCell;
class PVTransferHost;

// The ids that name part files in one folder, read in one look, so that
// deleting many downloads of the same folder reads it once instead of asking
// after five names for each.
class PVPartFileIds {
public:
    // `folder` as the transfers keep it (UTF-8).
    explicit PVPartFileIds(std::string_view folder);
    // False only when the folder was read and no part file in it carries the
    // id (UTF-8).
    bool MayHold(std::string_view id) const;

private:
    bool m_read = false;
    std::unordered_set<std::string> m_ids;
};

namespace libpvapi {
struct FolderInfo;
class FolderContents;
}  // namespace libpvapi

class CPVFileTransfer {
public:
    // What the transfer is doing. The predicates read it; the status text
    // shown and logged is made from it (StatusText), so a translation that
    // gives two states one text cannot make one pass for the other.
    enum class State : uint8_t {
        Queued,
        GettingInfo,
        GettingFolderContents,
        WaitingToCreateFolder,
        VerifyingUploaded,
        WaitingForSubfolders,
        Connecting,
        Uploading,
        Downloading,
        Paused,
        Finishing,
        Finished,
        Error,
    };
    static constexpr size_t kStateCount = static_cast<size_t>(State::Error) + 1;
    // The translated text of `state`; `percentDone` is the share of
    // sub-folder listings arrived, shown while waiting for them.
    static wxString StatusText(State state, int percentDone = 0);

    // An upload of the local file or folder `path` into the remote folder
    // `destination`, described as it is made:
    //   CPVFileTransfer::Upload().Path(p).Destination("0").Recipients(r)
    struct Upload {
        wxString path;
        wxString destination;
        wxString description;
        wxString password;
        wxString recipients;
        bool isFile = true;
        bool includeSubfolders = false;
        int depth = 0;
        uint64_t size = 0;
        bool createShared = false;

        Upload& Path(const wxString& value) { return Set(path, value); }
        Upload& Destination(const wxString& value) { return Set(destination, value); }
        Upload& Description(const wxString& value) { return Set(description, value); }
        Upload& Password(const wxString& value) { return Set(password, value); }
        Upload& Recipients(const wxString& value) { return Set(recipients, value); }
        Upload& IsFile(bool value) { return Set(isFile, value); }
        Upload& IncludeSubfolders(bool value) { return Set(includeSubfolders, value); }
        Upload& Depth(int value) { return Set(depth, value); }
        Upload& Size(uint64_t value) { return Set(size, value); }
        Upload& CreateShared(bool value) { return Set(createShared, value); }

    private:
        template <typename T>
        Upload& Set(T& field, const T& value) {
            field = value;
            return *this;
        }
    };
    // A download of `url` (a service id or a direct http/https address) as
    // the local name `file` into the local folder `destination`:
    //   CPVFileTransfer::Download().Url(id).File(id).Destination(folder)
    struct Download {
        wxString url;
        wxString file;
        wxString destination;
        bool shared = false;
        bool isFile = true;
        bool includeSubfolders = false;
        int depth = 0;
        // A folder's child: its path below the top folder.
        wxString subPath;
        uint64_t size = 0;

        Download& Url(const wxString& value) { return Set(url, value); }
        Download& File(const wxString& value) { return Set(file, value); }
        Download& Destination(const wxString& value) { return Set(destination, value); }
        Download& Shared(bool value) { return Set(shared, value); }
        Download& IsFile(bool value) { return Set(isFile, value); }
        Download& IncludeSubfolders(bool value) { return Set(includeSubfolders, value); }
        Download& Depth(int value) { return Set(depth, value); }
        Download& SubPath(const wxString& value) { return Set(subPath, value); }
        Download& Size(uint64_t value) { return Set(size, value); }

    private:
        template <typename T>
        Download& Set(T& field, const T& value) {
            field = value;
            return *this;
        }
    };

    CPVFileTransfer(PVTransferHost& host, const Upload& upload);
    CPVFileTransfer(PVTransferHost& host, const Download& download);
    CPVFileTransfer(const CPVFileTransfer&) = delete;
    CPVFileTransfer& operator=(const CPVFileTransfer&) = delete;
    virtual ~CPVFileTransfer();

    // The run state as after construction.
    void Reset();

    // Status predicates.
    bool IsQueued() const;
    bool IsGettingInfo() const;
    bool IsConnecting() const;
    bool IsUploading() const;
    bool IsDownloading() const;
    bool IsActive() const;
    bool IsPaused() const;
    bool IsFinished(bool orFinishing) const;
    bool IsError() const;
    bool IsQueuedOrFinished() const;
    bool IsWaitingFolderInfo() const { return m_phase == PHASE_FOLDER_INFO; }
    bool IsStartPending() const { return m_start_pending; }
    // A file upload that holds an upload address from the service (its own
    // or one read back from the saved queue) goes on there.
    bool HasUploadAddress() const;
    bool IsWFNLPending() const { return m_wfnl_pending; }

    // Comparator of the list's row search: the transfer matches the key.
    static bool CompareItem(const wxString* key, const CPVFileTransfer* transfer);

    // Lookups.
    wxString GetMatchKey() const;
    // The same as it is kept (UTF-8).
    std::string_view GetMatchKeyUtf8() const { return m_upload ? m_local_name.Utf8() : m_remote_id.Utf8(); }
    bool MatchesKey(const wxString& key) const;
    // MatchesKey with the key as the transfers keep their texts (UTF-8).
    bool MatchesKeptKey(std::string_view key) const;
    bool Contains(const CPVFileTransfer* transfer) const;
    CPVFileTransfer* FindChild(const wxString& key, bool includeFolders);
    wxString GetLocalPath() const;

    // Run state.
    // `percentDone` counts only for State::WaitingForSubfolders.
    void SetState(State state, int percentDone = 0);
    void MarkDirty();
    bool IsRefreshDue();
    void SetLocalFileName(const wxString& name);
    void SetUrl(const wxString& url);
    void SetSizeIfUnknown(uint64_t size);
    void SetExpanded(bool expanded);
    bool IsExpanded(bool toggle);
    void SetResumePoint(uint64_t offset, const wxString& url);

    // Starting, running and ending.
    void Start();
    void StartTransfer(const wxString& url, const wxString& file, const wxString& maxFileSize,
                       const wxString& id, const wxString& extraInfo, bool handling_WFNL);
    uint64_t PlanParts();
    void ResetParts();
    void ClearThreads();
    // Releases the worker's slot; true while any slot still holds a worker
    // or waits for a new link.
    bool RemoveThread(const void* worker);
    bool MarkThreadAsWFNL(const void* worker);
    void StartWFNLThreads(const wxString& url);
    void SetPasswordAndRetry(const wxString& password);
    void Pause();
    void Resume();
    void FinishTransfer(bool completed);
    // A finished top-level download that joins into a new file (not
    // replacing one) chooses that file's name now, on the main thread: the
    // target's own name, or the first free one beside it that no other
    // join under way has chosen. True when it chose one, which the saved
    // queue then records before the join starts.
    bool PrepareJoin();
    // The file name the join makes (empty when none was chosen).
    wxString GetJoinName() const { return m_join_name; }
    // The same as a full path beside the target (empty when none was chosen).
    wxString GetJoinPath() const;
    void SetError(const wxString& text);
    bool CheckAutoResume();
    // Planned length of part `index` under the current plan.
    uint64_t PlannedPartLength(int index) const;
    wxString PartPath(int index) const;

    // The transfer's side of results. What a worker's end meant:
    enum class WorkerEnd {
        Ignored,
        Paused,
        PartReleased,
        Finished,
        NewLinkAsked,
        NewLinkAwaited,
        NewerLinkTaken,
        NewUploadAddressAsked,
        Redirected,
        Failed
    };
    // `serviceCount`: an upload's most bytes the service said it holds at
    // the address during the worker's call, -1 when it said none.
    WorkerEnd OnWorkerEnded(const void* worker, int result, const wxString& message,
                            int64_t serviceCount = -1);
    // The download information arrived (address, size and name of the file).
    void ApplyDownloadInfo(const wxString& url, uint64_t size, const wxString& name);
    // The upload address arrived; the upload starts unless the file is too big.
    void ApplyUploadInfo(const wxString& url, uint64_t maxFileSize, const wxString& id,
                         const wxString& extraInfo);
    // The join reported: outcome 0 is a whole file at `path`.
    void OnJoinFinished(int outcome, const wxString& path, const wxString& log);
    bool IsSizeKnown() const { return m_size_known; }
    // At most this many parts (1 keeps every download in one part).
    void SetMostParts(int most) { m_most_parts = most; }
    void SetSizeKnown(uint64_t size);

    // Folders: the replies that carry a folder transfer, its children and how
    // its status and figures follow them.
    void SetFolderInfo(const libpvapi::FolderInfo& record, bool infoOnly);
    void SetFolderContents(const libpvapi::FolderContents& contents);
    // After a listing arrived somewhere in this tree (called on the top).
    void ContinueFolderSetup();
    // The share of sub-folder trees still waiting for their listing (0: none).
    double UpdateSubfolderWait();
    void SetRemoteFolderCreated(const wxString& id);
    void SetRemoteFolderID(const wxString& id);
    void StartNextChild();
    bool IsStartable() const;
    // True when every child is finished (a finished folder).
    bool UpdateFolderStatus();
    bool UpdateFolderTotals(int64_t time);
    CPVFileTransfer* GetCurrentChild();
    void SetUploadResume(const wxString& path, const wxString& url, bool finished, uint64_t transferred);
    // Adds the running files of this tree to `running` (ascending speed),
    // counts its finished ones in `completed`; answers its number of files.
    int CountTransfers(std::vector<CPVFileTransfer*>& running, int& completed);
    bool HasError() const;
    // The error text of the first errored transfer of this tree, depth first.
    wxString FirstErrorText() const;
    bool IsMailSent() const { return m_mail_sent; }

    // The name column.
    wxString GetTreePrefix(bool withMarker) const;
    wxString GetDisplayName(bool withResumeNote, bool withTree) const;

    // Progress and speed limit.
    bool UpdateThreadProgress(const void* worker, uint64_t position, int64_t time);
    bool UpdateTempData(uint64_t transferred, int64_t time);
    // kB/s (1 kB = 1024 bytes); 0 for no limit. The limit reaches the
    // workers through the rate cell they share with this transfer.
    void SetSpeedLimit(float limit);
    float GetSpeedLimit() const { return m_speed_limit; }
    // Made when first asked for (when a worker starts): a transfer that
    // never runs needs none.
    const std::shared_ptr<PVRateCell>& GetRateCell() const;

    // Column texts.
    wxString GetSizeText() const;
    wxString GetTransferredText() const { return m_transferred_text; }
    wxString GetPercentText() const { return m_percent_text; }
    wxString GetSpeedText() const;
    wxString GetElapsedText() const;
    wxString GetTimeLeftText() const { return m_time_left_text; }

    // Accessors.
    bool IsUpload() const { return m_upload; }
    bool IsFolder() const { return m_is_folder; }
    bool IsShared() const { return m_shared; }
    wxFileName GetLocalFileName() const { return wxFileName(m_local_name.GetFullPath()); }
    wxString GetSourceUrl() const { return m_source_url; }
    const CPVTransferInfo& GetInfo() const { return m_info; }
    wxString GetDestination() const { return m_info.GetDestination(); }
    void SetDestination(const wxString& destination) { m_info.SetDestination(destination); }
    void SetRecipients(const wxString& recipients) { m_info.SetRecipients(recipients); }
    wxString GetRemoteID() const { return m_remote_id; }
    std::string_view GetRemoteIdUtf8() const { return m_remote_id.Utf8(); }
    int GetDepth() const { return m_depth; }
    uint64_t GetSize() const { return m_size; }
    uint64_t GetTransferred() const { return m_transferred; }
    float GetSpeed() const { return m_speed; }
    float GetPercent() const { return m_percent; }
    State GetState() const { return m_state; }
    wxString GetStatus() const { return StatusText(m_state, m_percent_done); }
    // The status text as the transfers keep their texts (UTF-8), made in
    // `room` when it is not a constant.
    std::string_view GetStatusUtf8(std::string& room) const;
    wxString GetErrorText() const { return m_error; }
    bool GetIncludeSubfolders() const { return m_include_subfolders; }
    const std::vector<std::unique_ptr<CPVFileTransfer>>& GetChildren() const { return m_children; }
    int GetPartCount() const { return m_part_count; }
    uint64_t GetPartSize() const { return m_part_size; }
    const PVTransferPart& GetPart(int index) const { return m_parts.at(static_cast<size_t>(index)); }
    // The folder of a download's part files, as it is kept (UTF-8).
    std::string_view GetPartFolderUtf8() const;
    void SetDeletePartials() { m_delete_partials = true; }
    // Another transfer took over the part files: they are no longer removed.
    void KeepPartials() { m_delete_partials = false; }
    // A download whose part files are in use: started (active, paused,
    // finishing, finished or errored), not merely queued or asking.
    bool UsesPartFiles() const;
    // A download whose part files go when it is destroyed.
    bool WillDeletePartials() const { return m_delete_partials && !m_upload; }
    // The folder a download's part files are made in.
    wxString GetPartFolder() const;
    // Removes the part files of a download marked for it whose workers have
    // all ended, now, with `ids` (may be null) the listing of its part
    // folder; destroying it then looks no more.
    void RemovePartialsNow(const PVPartFileIds* ids);
    // A download marked for it, deleted while its workers run: its part
    // files go now; the removal when its last worker ends stays.
    void RemovePartFilesOfDelete();
    void SetFolderReady();
    int GetPhase() const { return m_phase; }
    // A folder takes ownership of a child, kept in creation order.
    CPVFileTransfer& AddChild(std::unique_ptr<CPVFileTransfer> child);
    wxString GetSubPath() const { return m_sub_path; }
    wxString GetLocalFolder() const { return m_local_folder; }
    int64_t GetElapsed() const { return m_elapsed; }
    int64_t GetResumeTime() const { return m_resume_time; }
    uint64_t GetResumeBase() const { return m_resume_base; }
    bool IsCreateShared() const { return m_create_shared; }
    // Why an upload's source has no size, empty when it has one.
    wxString GetSourceProblem() const { return m_source_problem; }

protected:
    PVTransferHost& Host() const { return m_host; }

private:
    // Identity of a folder on the upload walk's path (device, inode).
    using WalkPath = std::vector<std::pair<uint64_t, uint64_t>>;
    // `walked`: what the folder walk found of the file (null when it was not
    // found by a walk).
    CPVFileTransfer(PVTransferHost& host, const Upload& upload, const WalkPath& walkPath,
                    const struct stat* walked);
    // An upload of `path` found in this folder: it inherits the folder's
    // destination, texts and choices, one level deeper.
    Upload ChildUpload(const wxString& path) const;
    void WalkUploadFolder(WalkPath walkPath);
    void StartUploadFolder();
    void StartDownloadFolder();
    // Asks again for what a download folder needs before it has children.
    void AskFolderSetup();
    bool MakeLocalFolder();
    bool MakeLocalTree();
    void VerifyUploaded(const libpvapi::FolderContents& contents);
    void AddListedChildren(const libpvapi::FolderContents& contents);
    void SendFolderMailOnce();
    // A box about this row, unless one is up already (then the activity log
    // only): one box per row at a time.
    void ShowErrorBox(const wxString& text);
    // Errored because of a child: the child already told the user.
    void MarkFolderFailed(const wxString& text);
    void MeasureUploadSource(const struct stat* walked);
    void ComputeSubPath(const wxString& path, int depth);
    void AskForDownloadInfo();
    // Prepares and starts the worker of one part; false when it threw.
    bool StartPart(int index, bool resume, uint64_t base, const wxString& url, bool handling_WFNL);
    // The part could not start for the reason `text`: the transfer errors; false.
    bool FailPartStart(PVTransferPart& part, const wxString& text);
    // A download whose size was not announced (0): one request for the whole
    // file, written from the start of its one part file.
    bool StartWholeFile(PVTransferPart& part, const wxString& path, const wxString& url);
    // Such a download ended whole: the bytes in its part file are its size.
    void TakeArrivedSize();
    bool ApplyExistingTargetRule(wxString& name);
    // Every part file has its planned length; `tooLong` when one has more.
    bool PartFilesComplete(bool& tooLong) const;
    void ClearNewLinkMarks();
    // Asks the service for an upload address (the reply starts the upload).
    void AskUploadAddress();
    // The upload's address is of no further use (`why` says how and whose):
    // the upload starts again from byte 0 at a new one.
    void AskNewUploadAddress(const wxString& why);
    // The run went to an address used before, the service confirmed
    // nothing there (`serviceCount`) and the worker failed on the way.
    bool IsDeadAddressWithNothingConfirmed(int result, const wxString& message, int64_t serviceCount) const;
    // The worker's part met an expired link although a newer one arrived
    // since the part started: it restarts with the newer link at once.
    bool RestartWithNewerLink(const void* worker);
    // Starts every short part again after all workers ended; errors the
    // transfer (false) when a part keeps ending short without a new byte.
    bool RestartShortParts();
    // Starts the join of a completed download into its chosen name (or,
    // without one, the target or the first free name beside it); errors
    // the transfer when no thread could be started.
    void StartPartJoin();
    void RemovePartFiles(int last, const PVPartFileIds* ids = nullptr);
    // The record of the size the part files were made for (PVPartSizeRecord.h).
    wxString SizeRecordPath() const;
    // Before a download's parts start: part files made for another size (or
    // for an unknown one) are removed, and the record names this size.
    void KeepOnlyPartsOfThisSize();
    // The download information arrived with the announced size: part files
    // without a record (an earlier program's) are kept for this size only
    // when the size the row already had is not 0 and equals it.
    void AdoptUnrecordedParts(uint64_t announced);
    // A completed file download's join replaces an existing file.
    bool JoinOverwrites() const;

    PVTransferHost& m_host;
    bool m_shared = false;
    bool m_wfnl_pending = false;
    // Download links received so far; each part remembers the one it uses.
    uint32_t m_link_count = 0;
    bool m_is_folder = false;
    // Texts are kept in UTF-8 (see PVUtf8Text.h) and made wide where read.
    PVUtf8Path m_local_name;
    PVUtf8Text m_source_url;
    bool m_delete_partials = false;
    bool m_upload = false;
    CPVTransferInfo m_info;
    State m_state = State::Queued;
    uint8_t m_percent_done = 0;
    float m_speed = 0;
    float m_percent = 0;
    PVRareUtf8Text<kDashText> m_percent_text;
    PVRareUtf8Text<kDashText> m_time_left_text;
    int64_t m_elapsed = 0;
    PVRareUtf8Text<kDashText> m_transferred_text;
    int64_t m_start_time = 0;
    int64_t m_last_sample_time = 0;
    uint64_t m_transferred = 0;
    uint64_t m_resume_base = 0;
    // The speed limit, in place of a level that workers read from the
    // transfer: the cell is shared with every worker this transfer starts.
    float m_speed_limit = 0;
    mutable std::shared_ptr<PVRateCell> m_rate;
    PVTransferParts m_parts;
    int m_depth = 0;
    uint64_t m_size = 0;
    PVUtf8Text m_remote_id;
    PVUtf8Text m_local_folder;
    bool m_start_pending = false;
    bool m_info_pending = false;
    std::vector<std::unique_ptr<CPVFileTransfer>> m_children;
    bool m_expanded = false;
    PVRareUtf8Text<kNoText> m_sub_path;
    bool m_include_subfolders = false;
    int32_t m_phase = PHASE_IDLE;
    int64_t m_last_refresh = 0;
    bool m_dirty = true;
    // This row's error box is up: its loop runs the retries, and a failure
    // meanwhile shows no second box.
    bool m_errorboxshown = false;
    int64_t m_resume_time = 0;
    PVRareUtf8Text<kNoText> m_error;
    int32_t m_part_count = 0;
    uint64_t m_part_size = 0;
    bool m_create_shared = false;
    PVRareUtf8Text<kNoText> m_source_problem;
    bool m_size_known = false;
    // "Ask" answered Overwrite: the join replaces the old file.
    bool m_overwrite_chosen = false;
    // The name chosen for the file the join makes (PrepareJoin).
    PVRareUtf8Text<kNoText> m_join_name;
    int m_most_parts = kMostParts;
    // A download folder has its children (its listing arrived).
    bool m_listed = false;
    bool m_mail_sent = false;
    // This start of an upload has asked for a new address once already,
    // after the service stopped taking the one it had.
    bool m_new_address_asked = false;
    // The byte an upload's run started from when it asked the service's
    // count first (an address used before); none when it did not ask.
    std::optional<uint64_t> m_count_asked_from;
    // Such a run has not yet reported the service's count, the base of its
    // speed.
    bool m_run_base_pending = false;
};

// The row transfer is the key transfer or contains it at any depth.
bool CompareItemByTransfer(const CPVFileTransfer* key, const CPVFileTransfer* transfer);
// The two are the same object.
bool CompareItemByPointer(const CPVFileTransfer* a, const CPVFileTransfer* b);

// `folder` + name with one path separator between them.
wxString JoinLocalPath(const wxString& folder, const wxString& name);
