// Starting a transfer, its parts, new links, pause and resume, finishing and
// errors, and the transfer's side of worker results.

#include <wx/debug.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVLocalNames.h"
#include "PVMiscFunctions.h"
#include "PVNamedSteps.h"
#include "PVPartFile.h"
#include "PVResultTexts.h"
#include "PVTransferHost.h"
#include "PVWorkerControl.h"
#include "libparcelviaapi.h"

namespace {

// A download larger than this gets four parts.
constexpr uint64_t kOnePartMost = 1048576;
constexpr int kMostNewLinks = 3;
// Runs in a row that may end short without a new byte before the transfer
// errors; its part files stay for a later resume.
constexpr int kMostIdleRuns = 3;

// The service no longer takes an upload's address: it knows it no more (404,
// 410) or it has expired (416, "upload link expired").
bool IsUploadAddressRefusal(const wxString& message) {
    const std::optional<int> status = ServerErrorStatus(message);
    return status && (*status == 404 || *status == 410 || *status == 416);
}

// The last line of a worker's result text, for a log line.
wxString LastLine(const wxString& message) {
    return message.AfterLast('\n').Strip(wxString::both);
}

// -1 when the file cannot be looked at.
int64_t FileLength(const wxString& path) {
    struct stat info {};
    if (stat(path.fn_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

// A part file that cannot be made or opened, thrown while a part starts.
struct PartFileFailure {
    wxString path;
    int error;

    // The row's text names the file; a link at its name says so there too.
    wxString Text() const {
        return _("Unable to create the destination file at ") +
               (error == ELOOP ? PartFileError(path, error) : path);
    }
};

// Makes the part file (emptied with `flags` O_TRUNC) where it is missing;
// throws PartFileFailure when it cannot.
void MakePartFile(const wxString& path, int flags = 0) {
    const int fd = OpenPartFile(path, O_WRONLY | O_CREAT | flags);
    if (fd < 0 || close(fd) != 0) {
        throw PartFileFailure{path, errno};
    }
}

// The length of the part file to resume, or -1 when it cannot be read;
// throws PartFileFailure for a part file that is there and cannot be
// resumed from (a symbolic link among others). Nothing when there is none
// (`exists` false).
int64_t ResumablePartLength(const wxString& path, bool& exists) {
    const int fd = OpenPartFile(path, O_RDWR);
    if (fd < 0) {
        const int error = errno;
        exists = error != ENOENT;
        if (exists) {
            throw PartFileFailure{path, error};
        }
        return -1;
    }
    exists = true;
    struct stat info {};
    const bool known = fstat(fd, &info) == 0;
    close(fd);
    return known ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plan and parts

uint64_t CPVFileTransfer::PlanParts() {
    if (!m_upload && m_size > kOnePartMost && m_most_parts > 1) {
        m_part_count = kMostParts;
        m_part_size = m_size / kMostParts + 1;
    } else {
        m_part_count = 1;
        m_part_size = m_size;
    }
    return m_part_size;
}

uint64_t CPVFileTransfer::PlannedPartLength(int index) const {
    if (index < 0 || index >= m_part_count) {
        return 0;
    }
    if (index < m_part_count - 1) {
        return m_part_size;
    }
    return m_size - static_cast<uint64_t>(m_part_count - 1) * m_part_size;
}

void CPVFileTransfer::ClearThreads() {
    for (PVTransferPart& part : m_parts) {
        if (part.state == PVPartState::Running) {
            // Its worker still runs (asked to stop, say): the slot stays its
            // own until the result releases it, so no second writer starts.
            part.retries = 0;
            continue;
        }
        part = PVTransferPart();
    }
}

void CPVFileTransfer::ClearNewLinkMarks() {
    for (PVTransferPart& part : m_parts) {
        if (part.state == WFNL_MARKER) {
            part.state = PVPartState::Empty;
        }
        part.restartWanted = false;
    }
    m_wfnl_pending = false;
}

void CPVFileTransfer::ResetParts() {
    PlanParts();
    uint64_t sum = 0;
    for (int i = 0; i < m_part_count; ++i) {
        m_parts[static_cast<size_t>(i)].start = 0;
        if (!m_upload && IsPlainId(m_remote_id)) {
            const int64_t length = FileLength(PartPath(i));
            if (length > 0) {
                sum += static_cast<uint64_t>(length);
            }
        }
    }
    if (sum != 0) {
        m_start_time = m_host.Now();
        m_last_sample_time = m_start_time;
        m_resume_base = sum;
        m_transferred = sum;
        UpdateTempData(sum, 0);
    }
}

bool CPVFileTransfer::PartFilesComplete(bool& tooLong) const {
    tooLong = false;
    bool complete = true;
    for (int i = 0; i < m_part_count; ++i) {
        const int64_t length = FileLength(PartPath(i));
        const uint64_t planned = PlannedPartLength(i);
        if (length < 0 || static_cast<uint64_t>(length) < planned) {
            complete = false;
        } else if (static_cast<uint64_t>(length) > planned) {
            tooLong = true;
            complete = false;
        }
    }
    return complete;
}

// ---------------------------------------------------------------------------
// Start

void CPVFileTransfer::Start() {
    if (IsError()) {
        m_host.DebugLog(wxString::Format("Can't start file transfer for %s: marked as error\n",
                                         m_local_name.GetFullName()));
        return;
    }
    if (m_is_folder && IsFinished(true)) {
        // Starting it again would finish it again: the mail and the sound
        // would come twice.
        m_host.DebugLog(
            wxString::Format("Folder %s is finished: not started again\n", m_local_name.GetFullName()));
        return;
    }
    if (m_upload && m_is_folder) {
        StartUploadFolder();
        return;
    }
    if (m_upload) {
        m_new_address_asked = false;
        SetState(State::Connecting);
        if (HasUploadAddress()) {
            // Goes on at the address it has, from the service's count there:
            // the bytes it holds are not sent again, nor a whole file twice.
            Pause();
            Resume();
            return;
        }
        AskUploadAddress();
        return;
    }
    if (m_is_folder) {
        StartDownloadFolder();
        return;
    }
    const bool needsInfo = IsGettingInfo() || m_source_url.empty();
    if (needsInfo) {
        if (!IsGettingInfo()) {
            if (!m_info_pending) {
                m_host.AskDownloadInfo(*this, m_info.GetId(), wxString());
                m_phase = PHASE_DOWNLOAD_INFO;
            }
            SetState(State::GettingInfo);
        }
        m_start_pending = true;
        return;
    }
    if (!m_size_known) {
        // Finishing on an unknown size would make an empty file of
        // something that is not empty.
        SetError(_("The size of the file is not known, so it cannot be downloaded."));
        return;
    }
    if (!IsActive()) {
        SetState(State::Connecting);
    }
    StartTransfer(m_source_url, m_local_name.GetFullName(), wxString(), wxString(), wxString(), false);
}

bool CPVFileTransfer::HasUploadAddress() const {
    return m_upload && !m_is_folder && IsWebAddress(m_info.GetUrl());
}

void CPVFileTransfer::AskUploadAddress() {
    m_host.DebugLog("Starting upload API call\n");
    m_host.AskUploadInfo(*this);
    m_host.AddQueuedUpload(GetLocalPath());
}

bool CPVFileTransfer::ApplyExistingTargetRule(wxString& name) {
    const wxString target = JoinLocalPath(m_local_folder, name);
    int error = 0;
    const wxString candidate = FreeNameFor(target, 1, nullptr, &error);
    if (candidate.empty()) {
        // Nothing to offer as the new name: no question is asked.
        SetError(wxString::Format(_("No free name can be found beside %s: %s"), target,
                                  wxString::FromUTF8(std::strerror(error))));
        return false;
    }
    const wxString candidateName = wxFileName(candidate).GetFullName();
    switch (m_host.AskExistingTarget(name, candidateName)) {
        case PVExistingTargetChoice::Overwrite:
            // The old file stays until the new one is whole: the join
            // replaces it, so a failed download loses nothing.
            m_overwrite_chosen = true;
            break;
        case PVExistingTargetChoice::Rename:
            name = candidateName;
            SetLocalFileName(name);
            break;
        case PVExistingTargetChoice::DontDownload:
            m_host.DebugLog(wxString::Format(
                "File %s not downloaded - the user refused to overwrite or rename\n", target));
            FinishTransfer(false);
            return false;
        case PVExistingTargetChoice::None:
            break;
        case PVExistingTargetChoice::Unanswered:
            m_host.DebugLog(
                wxString::Format("File %s: the question was not answered; the download waits\n", target));
            return false;
    }
    return true;
}

void CPVFileTransfer::StartTransfer(const wxString& url, const wxString& file, const wxString& maxFileSize,
                                    const wxString& id, const wxString& extraInfo, bool handling_WFNL) {
    if (m_is_folder) {
        wxFAIL_MSG("!IsFolder()");
        m_host.DebugLog("StartTransfer cancelled - item is a folder and requires no thread\n");
        return;
    }
    m_start_pending = false;
    wxString name = file;
    bool resume = !m_upload;
    uint64_t base = 0;
    if (!handling_WFNL) {
        m_resume_base = 0;
        if (IsPaused()) {
            resume = true;
            base = m_transferred;
            if (m_upload) {
                m_resume_base = m_transferred;
            }
        } else if (!m_upload && m_depth == 0 && wxFileExists(JoinLocalPath(m_local_folder, name)) &&
                   m_host.Settings().Text("AutoDownloadAction", "Rename") == "Ask") {
            if (!ApplyExistingTargetRule(name)) {
                return;
            }
        }
        SetState(State::Connecting);
        ClearThreads();
        m_join_name.clear();
        m_info = CPVTransferInfo(url, name, m_info.GetDestination(), maxFileSize,
                                 m_upload ? id : m_remote_id.Wide(), extraInfo, m_info.GetDescription(),
                                 m_info.GetPassword(), m_info.GetRecipients());
    }
    PlanParts();
    if (m_upload && m_part_size == 0) {
        wxString text = _("Cannot upload ") + JoinLocalPath(m_local_folder, name) + _(": file is empty.");
        if (!m_source_problem.empty()) {
            text += " (" + m_source_problem + ")";
        }
        ShowErrorBox(text);
        SetError(text);
        return;
    }
    if (!m_upload) {
        if (!IsFileSize(m_size)) {
            SetError(_("Invalid byte range on download request"));
            return;
        }
        if (!IsPlainId(m_remote_id)) {
            SetError(
                wxString::Format(_("The file id \"%s\" cannot name a local part file."), m_remote_id.Wide()));
            return;
        }
        if (!IsInsideFolder(m_local_folder, PartPath(0))) {
            struct stat info {};
            if (lstat(PartPath(0).fn_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
                // A link at the part's name leads out of the folder: say what is there.
                SetError(PartFileFailure{PartPath(0), ELOOP}.Text());
                return;
            }
            SetError(wxString::Format(_("The file cannot be written inside the folder \"%s\"."),
                                      m_local_folder.Wide()));
            return;
        }
        if (!handling_WFNL) {
            KeepOnlyPartsOfThisSize();
        }
    }
    m_host.DebugLog("StartTransfer: Preparing threads\n");
    bool started = false;
    bool waiting = false;
    for (int i = 0; i < m_part_count; ++i) {
        PVTransferPart& part = m_parts[static_cast<size_t>(i)];
        if (handling_WFNL && part.state != WFNL_MARKER) {
            m_host.DebugLog(wxString::Format("StartTransfer: Thread %i ignored: waiting for new link\n", i));
            continue;
        }
        if (part.state == PVPartState::Running) {
            part.restartWanted = true;
            waiting = true;
            continue;
        }
        if (!StartPart(i, resume, base, m_info.GetUrl(), handling_WFNL)) {
            continue;
        }
        started = started || part.state == PVPartState::Running;
    }
    if (!handling_WFNL && !started && !waiting && !IsError()) {
        // Every part was complete on disk.
        m_host.FinishedTransfer(*this);
    }
}

bool CPVFileTransfer::StartPart(int index, bool resume, uint64_t base, const wxString& url,
                                bool handling_WFNL) {
    PVTransferPart& part = m_parts[static_cast<size_t>(index)];
    part.state = PVPartState::Empty;
    part.worker = PVPartWorker();
    part.restartWanted = false;
    part.start = 0;
    try {
        if (m_upload) {
            wxASSERT(!handling_WFNL);
            m_host.DebugLog("This is an upload - setting transfer_up_to to 0\n");
            part.transferred = base;
            part.length = m_size;
            PVUploadPartRequest request;
            request.url = url;
            request.path = GetLocalPath();
            request.description = m_info.GetDescription();
            request.password = m_info.GetPassword();
            request.folderId = m_info.GetDestination();
            request.recipients = m_info.GetRecipients();
            request.notify = m_host.Settings().Flag("SendEmail", false);
            request.chunked = m_host.Settings().Long("UseChunkedUploads", 1) == 1;
            request.offset = base;
            // A paused or restored upload goes on at an address it used before.
            request.askCountFirst = resume;
            m_count_asked_from = resume ? std::optional<uint64_t>(base) : std::nullopt;
            m_run_base_pending = resume;
            m_host.DebugLog(wxString::Format("Using upload url %s\n", MaskedForLog(url)));
            part.worker = m_host.StartUploadPart(*this, request, GetRateCell());
            part.state = part.worker ? PVPartState::Running : PVPartState::Empty;
            return true;
        }
        const wxString path = PartPath(index);
        if (m_size == 0) {
            return StartWholeFile(part, path, url);
        }
        part.start = static_cast<uint64_t>(index) * m_part_size;
        part.length = PlannedPartLength(index);
        uint64_t upTo = part.length;
        bool resumeThis = resume;
        part.transferred = 0;
        m_host.DebugLog(wxString::Format(
            "This is a download - using partname %s - new transfer_up_to = %lli (%lli, %lli)\n", path,
            static_cast<long long>(upTo), static_cast<long long>(m_part_size),
            static_cast<long long>(m_size)));
        bool exists = false;
        const int64_t length = resume ? ResumablePartLength(path, exists) : -1;
        if (exists) {
            if (length < 0) {
                m_host.ShowMessage(
                    _("Cannot resume on part file ") + path + _(". Unable to check current file lenght."),
                    false);
                resumeThis = false;
            } else if (static_cast<uint64_t>(length) <= upTo) {
                // Assigned from the file, never added to an earlier count; the
                // part keeps its start, so that its progress counts these bytes.
                part.transferred = static_cast<uint64_t>(length);
                upTo -= static_cast<uint64_t>(length);
                if (!handling_WFNL) {
                    m_resume_base += static_cast<uint64_t>(length);
                }
                m_host.DebugLog(wxString::Format("This is a resume - new transfer_up_to = %lli\n",
                                                 static_cast<long long>(upTo)));
            } else {
                m_host.ShowMessage(_("Cannot resume on part file ") + path +
                                       _(" because the resume destination file is bigger than expected. "
                                         "Re-downloading to avoid corruption."),
                                   false);
                resumeThis = false;
                MakePartFile(path, O_TRUNC);
            }
        } else {
            resumeThis = false;
        }
        if (upTo == 0) {
            // Complete on disk; an empty part still needs its file.
            if (!exists) {
                MakePartFile(path);
            }
            return true;
        }
        const uint64_t from = part.start + part.transferred;
        m_host.DebugLog(wxString::Format(
            "Starting thread %i with start point %lli, transferred %lli and size %lli from partsize %lli of "
            "%lli\n",
            index, static_cast<long long>(from), static_cast<long long>(part.transferred),
            static_cast<long long>(upTo), static_cast<long long>(m_part_size),
            static_cast<long long>(m_size)));
        PVDownloadPartRequest request;
        request.partPath = path;
        request.url = url;
        request.append = resumeThis;
        request.first = from;
        request.last = from + upTo - 1;  // explicit, even for the last part
        request.fileSize = m_size;
        part.runStartLength = part.transferred;
        part.link = m_link_count;
        part.worker = m_host.StartDownloadPart(*this, request, GetRateCell());
        part.state = part.worker ? PVPartState::Running : PVPartState::Empty;
        return true;
    } catch (const PartFileFailure& failure) {
        // The system's reason stays beside the row's text, in the debug log.
        m_host.DebugLog("Cannot open the part file " + PartFileError(failure.path, failure.error) + "\n");
        return FailPartStart(part, failure.Text());
    } catch (const wxString& text) {
        return FailPartStart(part, text);
    }
}

bool CPVFileTransfer::FailPartStart(PVTransferPart& part, const wxString& text) {
    part.state = PVPartState::Empty;
    part.worker = PVPartWorker();
    m_host.DebugLog(wxString::Format("Error creating thread! (%s)\n", text));
    ShowErrorBox(_("Transfer failed: ") + text);
    SetError(text);
    return false;
}

bool CPVFileTransfer::StartWholeFile(PVTransferPart& part, const wxString& path, const wxString& url) {
    // Without an announced size there is no range to plan or to resume: the
    // file comes whole in one request, and what arrives is its size.
    part.length = 0;
    part.transferred = 0;
    m_host.DebugLog(wxString::Format("The size of the file is not known: fetching it whole into %s\n", path));
    PVDownloadPartRequest request;
    request.partPath = path;
    request.url = url;
    request.whole = true;
    part.runStartLength = 0;
    part.link = m_link_count;
    part.worker = m_host.StartDownloadPart(*this, request, GetRateCell());
    part.state = part.worker ? PVPartState::Running : PVPartState::Empty;
    return true;
}

void CPVFileTransfer::TakeArrivedSize() {
    const int64_t length = FileLength(PartPath(0));
    if (length <= 0) {
        return;
    }
    // Still the one part that holds every byte, whatever its size.
    m_size = static_cast<uint64_t>(length);
    m_part_count = 1;
    m_part_size = m_size;
    m_parts[0].length = m_size;
    MarkDirty();
}

// ---------------------------------------------------------------------------
// Workers ending, new links

bool CPVFileTransfer::RemoveThread(const void* worker) {
    std::vector<int> restart;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        PVTransferPart& part = m_parts[i];
        if (part.HoldsWorker(worker)) {
            part.state = PVPartState::Empty;
            part.worker = PVPartWorker();
            if (!m_upload && IsPlainId(m_remote_id) && static_cast<int>(i) < m_part_count) {
                const int64_t length = FileLength(PartPath(static_cast<int>(i)));
                part.transferred =
                    length > 0 ? std::min<uint64_t>(static_cast<uint64_t>(length), part.length) : 0;
            }
            if (part.restartWanted) {
                restart.push_back(static_cast<int>(i));
            }
        }
    }
    // A start asked while the old worker ran happens now that it is gone.
    for (const int index : restart) {
        if (IsActive()) {
            StartPart(index, true, m_transferred, m_info.GetUrl(), false);
        } else {
            m_parts[static_cast<size_t>(index)].restartWanted = false;
        }
    }
    bool busy = false;
    for (const PVTransferPart& part : m_parts) {
        busy = busy || part.state != PVPartState::Empty;
    }
    if (!busy && !m_upload && m_delete_partials) {
        RemovePartFiles(kMostParts - 1);
    }
    return busy;
}

bool CPVFileTransfer::MarkThreadAsWFNL(const void* worker) {
    if (IsError()) {
        return false;
    }
    wxASSERT(!m_upload);
    for (PVTransferPart& part : m_parts) {
        if (!part.HoldsWorker(worker)) {
            continue;
        }
        if (part.retries >= kMostNewLinks) {
            part.state = PVPartState::Empty;
            part.worker = PVPartWorker();
            const wxString name = GetDisplayName(false, true);
            ShowErrorBox(_("A thread could not retry with a new request. Download of file ") + name +
                         _(" failed"));
            SetError(_("Error while downloading the file ") + name +
                     _(": Unable to get a valid download link"));
            return false;
        }
        part.state = WFNL_MARKER;
        part.worker = PVPartWorker();
        ++part.retries;
    }
    const bool first = !m_wfnl_pending;
    m_wfnl_pending = true;
    return first;
}

bool CPVFileTransfer::RestartWithNewerLink(const void* worker) {
    for (int i = 0; i < m_part_count; ++i) {
        PVTransferPart& part = m_parts[static_cast<size_t>(i)];
        if (!part.HoldsWorker(worker) || part.link == m_link_count) {
            continue;
        }
        part.state = PVPartState::Empty;
        part.worker = PVPartWorker();
        if (IsActive()) {
            m_host.DebugLog(
                wxString::Format("Part %i met an expired link; a newer one has arrived meanwhile\n", i));
            StartPart(i, true, 0, m_info.GetUrl(), true);
        }
        return true;
    }
    return false;
}

void CPVFileTransfer::StartWFNLThreads(const wxString& url) {
    wxASSERT(!m_upload);
    m_wfnl_pending = false;
    SetUrl(url);
    if (!IsActive()) {
        // Paused or errored meanwhile: the marks are gone and nothing starts.
        ClearNewLinkMarks();
        return;
    }
    StartTransfer(m_info.GetUrl(), m_info.GetFile(), m_info.GetMaxFileSize(), m_info.GetId(),
                  m_info.GetExtraInfo(), true);
}

void CPVFileTransfer::SetPasswordAndRetry(const wxString& password) {
    m_info.SetPassword(password);
    m_host.AskDownloadInfo(*this, m_remote_id, password);
}

bool CPVFileTransfer::RestartShortParts() {
    for (int i = 0; i < m_part_count; ++i) {
        PVTransferPart& part = m_parts[static_cast<size_t>(i)];
        const int64_t length = FileLength(PartPath(i));
        if (part.state != PVPartState::Empty || length >= static_cast<int64_t>(PlannedPartLength(i))) {
            continue;
        }
        part.idleRuns = length > static_cast<int64_t>(part.runStartLength) ? 0 : part.idleRuns + 1;
        if (part.idleRuns >= kMostIdleRuns) {
            SetError(wxString::Format(
                _("The server keeps answering part %i of the file short: %i requests in a row brought no "
                  "new byte. The downloaded parts are kept for a later resume."),
                i + 1, part.idleRuns));
            return false;
        }
        // The bytes it brought belong to this run: they stay out of the
        // resume base, as for a part restarted with a new link.
        StartPart(i, true, 0, m_info.GetUrl(), true);
    }
    return true;
}

CPVFileTransfer::WorkerEnd CPVFileTransfer::OnWorkerEnded(const void* worker, int result,
                                                          const wxString& message, int64_t serviceCount) {
    if (IsError()) {
        m_host.DebugLog("Event from an already errored transfer - ignoring it\n");
        RemoveThread(worker);
        return WorkerEnd::Ignored;
    }
    if (message.Contains("file paused ok")) {
        RemoveThread(worker);
        return WorkerEnd::Paused;
    }
    if (result == 0) {
        if (!m_upload && m_size == 0 && m_parts[0].HoldsWorker(worker)) {
            // The whole file arrived in one request: its bytes give the size
            // that the join and the row go by.
            TakeArrivedSize();
        }
        if (RemoveThread(worker)) {
            return WorkerEnd::PartReleased;
        }
        if (!m_upload) {
            bool tooLong = false;
            if (!PartFilesComplete(tooLong)) {
                if (tooLong) {
                    SetError(
                        _("The file on the server is longer than expected: it changed while it was "
                          "downloaded."));
                    return WorkerEnd::Failed;
                }
                // Bytes are missing: the short parts run again, from their
                // files, as long as their runs bring new bytes.
                if (IsActive() && !RestartShortParts()) {
                    return WorkerEnd::Failed;
                }
                return WorkerEnd::PartReleased;
            }
        }
        m_host.FinishedTransfer(*this);
        return WorkerEnd::Finished;
    }
    if (message == "get new link") {
        if (!m_wfnl_pending && RestartWithNewerLink(worker)) {
            return IsError() ? WorkerEnd::Failed : WorkerEnd::NewerLinkTaken;
        }
        const bool awaited = m_wfnl_pending;
        if (MarkThreadAsWFNL(worker) && !awaited) {
            m_host.AskDownloadInfo(*this, m_remote_id, wxString());
            return WorkerEnd::NewLinkAsked;
        }
        return IsError() ? WorkerEnd::Failed : WorkerEnd::NewLinkAwaited;
    }
    if (m_upload && !m_new_address_asked && IsUploadAddressRefusal(message)) {
        RemoveThread(worker);
        AskNewUploadAddress("The service no longer takes the upload address of " + GetLocalPath() + " (" +
                            LastLine(message) + ")");
        return WorkerEnd::NewUploadAddressAsked;
    }
    if (m_upload && !m_new_address_asked &&
        IsDeadAddressWithNothingConfirmed(result, message, serviceCount)) {
        RemoveThread(worker);
        AskNewUploadAddress("The upload address of " + GetLocalPath() +
                            " used before holds nothing confirmed and failed (" + LastLine(message) + ")");
        return WorkerEnd::NewUploadAddressAsked;
    }
    if (message.BeforeFirst(':') == "redirect outside") {
        // The worker has ended: its slot is released so that nothing later
        // uses it, and the transfer stops with the address named.
        RemoveThread(worker);
        SetError(_("The service redirected the transfer outside of it: ") +
                 message.AfterFirst(':').Strip(wxString::both));
        return WorkerEnd::Redirected;
    }
    RemoveThread(worker);
    wxString text;
    const int otherSize = message.Find("The file on the server has ");
    if (otherSize != wxNOT_FOUND) {
        // Bytes of two versions of the file must not be joined into one.
        text = _("The file on the server does not have the size announced for it: it changed while it was "
                 "downloaded.") +
               "\n" + message.Mid(static_cast<size_t>(otherSize)).BeforeFirst('\n');
    } else if (result < 403) {
        text = message;
    } else if (message == "timeout") {
        text =
            _("The connection to the Parcelvia server has timed out while transferring a file. Please review "
              "your connection status and try again.\n");
    } else if (result == 409) {
        text =
            _("An internal error has caused the transfer to fail. Please try again, or restart the Trovel if "
              "the problem is not solved.\n");
    } else {
        text =
            _("The connection to the Parcelvia server failed. Please review your connection settings and "
              "status and any proxy configuration if it exists, and retry the file transfer.\n");
    }
    m_host.DebugLog("Transfer errored: " + message + "\n");
    SetError(text);
    return WorkerEnd::Failed;
}

bool CPVFileTransfer::IsDeadAddressWithNothingConfirmed(int result, const wxString& message,
                                                        int64_t serviceCount) const {
    // Only a failure of the address itself (an error status, a refused
    // connection, a TLS failure...), not the file's, nor a refused redirect.
    if (!m_count_asked_from || result != libpvapi::LIBPVAPI_ERR_TRANSFER ||
        message.BeforeFirst(':') == "redirect outside") {
        return false;
    }
    // Without an answer, nothing is known to be there only when the run
    // began from byte 0.
    return serviceCount == 0 || (serviceCount < 0 && *m_count_asked_from == 0);
}

void CPVFileTransfer::AskNewUploadAddress(const wxString& why) {
    m_new_address_asked = true;
    m_host.DebugLog(why + ": asking for a new one; the upload starts again from byte 0\n");
    // Nothing of the old address is kept: a save before the new one arrives
    // makes a restart ask for an address too.
    SetResumePoint(0, GetLocalPath());
    SetState(State::Connecting);
    AskUploadAddress();
}

void CPVFileTransfer::ApplyDownloadInfo(const wxString& url, uint64_t size, const wxString& name) {
    m_info_pending = false;
    ++m_link_count;
    if (m_phase == PHASE_DOWNLOAD_INFO) {
        m_phase = PHASE_IDLE;
    }
    if (!name.empty() && m_local_name.GetFullName() == m_info.GetId()) {
        SetLocalFileName(name);
    }
    AdoptUnrecordedParts(size);
    SetSizeKnown(size);
    if (m_wfnl_pending) {
        StartWFNLThreads(url);
        return;
    }
    SetUrl(url);
    if (m_start_pending) {
        m_start_pending = false;
        if (IsGettingInfo()) {
            SetState(State::Queued);
        }
        Start();
    }
}

void CPVFileTransfer::ApplyUploadInfo(const wxString& url, uint64_t maxFileSize, const wxString& id,
                                      const wxString& extraInfo) {
    if (!IsConnecting()) {
        m_host.DebugLog("WARNING: File upload not in connecting state.");
        return;
    }
    const wxString maxText = wxString::Format("%lli", static_cast<long long>(maxFileSize));
    wxString address = url;
    if (!address.Contains("&MAX_FILE_SIZE=")) {
        address += "&MAX_FILE_SIZE=" + UrlEncode(maxText);
    }
    if (!address.Contains("&UPLOAD_IDENTIFIER=")) {
        address += "&UPLOAD_IDENTIFIER=" + UrlEncode(id);
    }
    if (!address.Contains("&extra_info=")) {
        address += "&extra_info=" + UrlEncode(extraInfo);
    }
    address += "&userfile=" + UrlEncode(m_local_name.GetFullName());
    SetFolderReady();
    m_phase = PHASE_IDLE;
    // A maximum of 0 means none.
    if (maxFileSize != 0 && m_size > maxFileSize) {
        SetError(_("File size (") + FormatSize(m_size) +
                 _(") is bigger than the maximum size accepted by the server (") + FormatSize(maxFileSize) +
                 ").");
        return;
    }
    // Saved before a byte goes there: after a kill the upload goes on at this
    // address from the service's count instead of sending the file again.
    m_info = CPVTransferInfo(address, GetLocalPath(), m_info.GetDestination(), maxText, id, extraInfo,
                             m_info.GetDescription(), m_info.GetPassword(), m_info.GetRecipients());
    m_host.SaveResumePoint(*this);
    pvsteps::Reach(pvsteps::kUploadAddressSaved);
    StartTransfer(address, GetLocalPath(), maxText, id, extraInfo, false);
}

void CPVFileTransfer::OnJoinFinished(int outcome, const wxString& path, const wxString& log) {
    m_host.DebugLog(log);
    if (outcome == static_cast<int>(PVJoinOutcome::NameTaken)) {
        // Another program made the chosen name before the rename. The file
        // is whole under part 0's name: the next free name is chosen and
        // saved first, so that a kill during the join that only renames
        // still finds the record.
        PrepareJoin();
        m_host.SaveResumePoint(*this);
        StartPartJoin();
        return;
    }
    if (outcome != 0) {
        SetState(State::Finishing);  // SetError acts on a transfer not yet errored
        SetError(_("The parts of the file could not be joined:\n") + log);
        return;
    }
    SetState(State::Finished);
    m_host.RefreshLocalFolder(wxFileName(path).GetPath());
}

// ---------------------------------------------------------------------------
// Pause, resume, finish, errors

void CPVFileTransfer::Pause() {
    m_start_pending = false;
    if (!IsActive() || IsError()) {
        return;
    }
    SetState(State::Paused);
    m_speed = 0;
    if (m_is_folder) {
        for (const auto& child : m_children) {
            child->Pause();
        }
        return;
    }
    for (PVTransferPart& part : m_parts) {
        if (part.state == PVPartState::Running && part.worker.control && m_host.IsLiveWorker(part.worker)) {
            part.worker.control->Cancel();
        }
    }
    ClearNewLinkMarks();
}

void CPVFileTransfer::Resume() {
    if (IsError()) {
        return;
    }
    m_host.DebugLog("***************Resuming file\n");
    if (!IsPaused()) {
        return;
    }
    if (m_is_folder) {
        Start();
        return;
    }
    if (m_upload) {
        m_new_address_asked = false;
    }
    StartTransfer(m_info.GetUrl(), m_info.GetFile(), m_info.GetMaxFileSize(), m_info.GetId(),
                  m_info.GetExtraInfo(), false);
}

void CPVFileTransfer::FinishTransfer(bool completed) {
    m_start_pending = false;
    if (!completed && m_start_time == 0) {
        // Nothing moved in this run (a restored folder, a download not
        // made): its speed is none, not its size over no time.
        m_resume_base = m_size;
    }
    SetState(State::Finishing);
    UpdateTempData(m_size, 0);
    if (m_is_folder) {
        SetState(State::Finished);
        if (!completed) {
            for (const auto& child : m_children) {
                if (!child->IsFinished(true)) {
                    child->FinishTransfer(false);
                }
            }
        } else if (m_upload && m_depth == 0) {
            SendFolderMailOnce();
        }
    } else if (m_upload || !completed) {
        SetState(State::Finished);
    } else {
        if (!JoinOverwrites() && m_join_name.empty()) {
            PrepareJoin();
        }
        StartPartJoin();
        if (IsError()) {
            return;
        }
    }
    ClearThreads();
    if (completed) {
        m_host.PlaySoundEvent("SoundTransferFinished", "transfer_finished.wav");
    }
}

void CPVFileTransfer::StartPartJoin() {
    PVJoinRequest request;
    request.target = GetLocalPath();
    request.id = m_remote_id;
    for (int i = 0; i < std::max(1, m_part_count); ++i) {
        request.lengths.push_back(PlannedPartLength(i));
    }
    request.overwrite = JoinOverwrites();
    // Without a chosen name the join searches itself, and fails there with
    // the reason when none can be found.
    if (!request.overwrite) {
        request.finalPath = GetJoinPath();
    }
    request.onStep = pvsteps::Reach;
    if (!m_host.StartJoin(request, *this)) {
        SetError(_("The parts of the file could not be joined: no thread could be started."));
    }
}

bool CPVFileTransfer::JoinOverwrites() const {
    return m_depth != 0 || m_overwrite_chosen ||
           m_host.Settings().Text("AutoDownloadAction", "Rename") == "Overwrite";
}

bool CPVFileTransfer::PrepareJoin() {
    m_join_name.clear();
    if (m_upload || m_is_folder || JoinOverwrites()) {
        return false;
    }
    const wxString target = GetLocalPath();
    // A name another join under way is to make is taken, although its file
    // is not there yet: two downloads of one name finishing close together
    // would otherwise both choose it, and the later rename would fail.
    const auto chosenElsewhere = [this](const wxString& path) {
        return m_host.IsJoinPathChosen(path, *this);
    };
    wxString chosen = target;
    if (wxFileName::Exists(target, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW) || chosenElsewhere(target)) {
        int number = 0;
        chosen = FreeNameFor(target, 1, &number);
        while (!chosen.empty() && chosenElsewhere(chosen)) {
            chosen = FreeNameFor(target, number + 1, &number);
        }
    }
    if (chosen.empty()) {
        // No free name can be told (a name too long, a folder that cannot
        // be searched): nothing is recorded.
        return false;
    }
    m_join_name = wxFileName(chosen).GetFullName();
    return true;
}

wxString CPVFileTransfer::GetJoinPath() const {
    if (m_join_name.empty()) {
        return wxString();
    }
    wxFileName joined(GetLocalPath());
    joined.SetFullName(m_join_name);
    return joined.GetFullPath();
}

void CPVFileTransfer::SetError(const wxString& text) {
    m_start_pending = false;
    m_info_pending = false;
    m_phase = PHASE_IDLE;
    if (IsError()) {
        return;
    }
    m_host.PlaySoundEvent("SoundTransferErrored", "transfer_error.wav");
    m_host.DebugLog("Transfer marked as errored: " + text + "\n");
    Pause();
    ClearNewLinkMarks();
    SetState(State::Error);
    m_error = text;
    ShowErrorBox(_("Transfer of file ") + GetDisplayName(false, true) + _(" failed with error:\n\n") + text);
    if (m_size != 0 && m_percent > 98) {
        m_host.SetTransferErrorExitCode();
    }
    if (m_host.IsAutoResumeErroredEnabled()) {
        m_resume_time = m_host.Now() + static_cast<int64_t>(m_host.GetResumeErrorMinutes()) * 60;
    }
}

void CPVFileTransfer::ShowErrorBox(const wxString& text) {
    // The box's own loop goes on retrying this row: a failure meanwhile goes
    // to the activity log only, so that a dead link's boxes do not pile up.
    const bool boxShown = m_errorboxshown;
    m_errorboxshown = true;
    m_host.ShowMessage(text, !boxShown);
    m_errorboxshown = boxShown;
}

bool CPVFileTransfer::CheckAutoResume() {
    bool queued = false;
    if (m_host.IsAutoResumeErroredEnabled() && IsError()) {
        const int64_t now = m_host.Now();
        if (m_resume_time != 0 && now > m_resume_time) {
            SetState(State::Queued);
            queued = true;
        } else if (m_resume_time == 0) {
            m_resume_time = now + static_cast<int64_t>(m_host.GetResumeErrorMinutes()) * 60;
        }
        MarkDirty();
    } else {
        m_resume_time = 0;
    }
    for (const auto& child : m_children) {
        queued = child->CheckAutoResume() || queued;
    }
    return queued;
}
