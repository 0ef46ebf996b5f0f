/*
 * Keeps one upload or download as a node of a tree, in which a folder owns its child transfers and
 * lookups descend through them. Construction already starts the work: an upload measures its file
 * or walks its folder, and a download asks the host for whatever info or folder contents it still
 * needs. State and phase together tell how far a transfer has come, and changes mark its row for
 * the next refresh. Part files are named from the local path and the remote id, and a size record
 * tells whether parts found on disk still fit the download.
 */
#include "PVFileTransfer.h"

#include <wx/filefn.h>
#include <wx/intl.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "PVJoinParts.h"
#include "PVLocalNames.h"
#include "PVMiscFunctions.h"
#include "PVPartSizeRecord.h"
#include "PVRateCell.h"
#include "PVTransferHost.h"
#include "PVUtf8Writer.h"

namespace {

const char* YesNo(bool value) {
    return value ? "Yes" : "No";
}

// A download's own name: the top-level one lands in the folder the user
// chose and is never hidden there; those inside a downloaded folder keep
// their names.
wxString DownloadLocalName(const wxString& name, int depth) {
    return depth == 0 ? SafeTopLevelName(name) : SafeLocalName(name);
}

// A debug line made in UTF-8, as the log takes it: the texts as the toolkit
// converts them, and, as with the toolkit's conversion of the whole line, an
// empty line when one of them has no UTF-8 form.
class DebugLine {
public:
    DebugLine& operator<<(const char* ascii) {
        m_text += ascii;
        return *this;
    }
    DebugLine& operator<<(const wxString& text) {
        // The append stands to the left of && so that it runs even after an earlier text has
        // failed. Once m_whole is false it stays false.
        m_whole = AppendUtf8(m_text, text) && m_whole;
        return *this;
    }
    // A kept text (see PVUtf8Text.h).
    DebugLine& operator<<(std::string_view kept) {
        const size_t start = m_text.size();
        // The writer gets as many bytes as the kept text has, so what it writes must not be longer
        // than that; the unused tail is cut off afterwards.
        m_text.resize(start + kept.size());
        PVUtf8Writer writer(&m_text[start]);
        m_whole = writer.TextFromKept(kept) && m_whole;
        m_text.resize(static_cast<size_t>(writer.At() - m_text.data()));
        return *this;
    }
    DebugLine& operator<<(long long number) {
        m_text += std::to_string(number);
        return *this;
    }
    // The text is moved out, so this is the last call made on a line.
    std::string Take() { return m_whole ? std::move(m_text) : std::string(); }

private:
    std::string m_text;
    bool m_whole = true;
};

// The bytes the file system takes for a kept path: an ASCII path is the same
// in every conversion, any other goes through the toolkit's file names.
wxCharBuffer FileSystemPath(std::string_view kept) {
    for (const char c : kept) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') {
            return ReadKeptUtf8(kept).fn_str();
        }
    }
    // The buffer takes over the block from strndup and frees it. The loop has ruled out zero
    // bytes, so strndup copies the full length.
    return wxCharBuffer::CreateOwned(strndup(kept.data(), kept.size()), kept.size());
}

// IsPlainId on the kept bytes: letters and digits are the same bytes there.
bool IsPlainIdUtf8(std::string_view id) {
    // With an empty id counted as not plain, RemovePartFiles does nothing for a transfer that has
    // no id.
    if (id.empty()) {
        return false;
    }
    for (const char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The id in a part file's name "<name>.<id>.part<n>" (or in its size
// record's "<name>.<id>.size"), empty for other names.
std::string PartFileIdOf(const std::string& name) {
    static const std::string kSize = ".size";
    // The name must be longer than ".size", which keeps `end - 1` from wrapping below. For
    // "a.b.Ab12.size", end is 8 and the last dot before it is at 3, which gives "Ab12".
    if (name.size() > kSize.size() && name.compare(name.size() - kSize.size(), kSize.size(), kSize) == 0) {
        const size_t end = name.size() - kSize.size();
        const size_t dot = name.rfind('.', end - 1);
        return dot == std::string::npos || dot + 1 >= end ? std::string()
                                                          : name.substr(dot + 1, end - dot - 1);
    }
    // For "film.Ab12.part10" the trailing digits are passed over, leaving end at 14; taking off
    // ".part" leaves 9, and the dot at 4 gives "Ab12". A name without trailing digits is not a
    // part file.
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') {
        --end;
    }
    static const std::string kPart = ".part";
    if (end == name.size() || end < kPart.size() ||
        name.compare(end - kPart.size(), kPart.size(), kPart) != 0) {
        return std::string();
    }
    end -= kPart.size();
    // For a name such as ".part1" end is now 0, and `end - 1` would wrap around to a huge
    // position.
    const size_t dot = name.rfind('.', end == 0 ? 0 : end - 1);
    if (dot == std::string::npos || dot + 1 >= end) {
        return std::string();
    }
    return name.substr(dot + 1, end - dot - 1);
}

}  // namespace

// Reads the folder once and collects the ids of its part files and size records, so that removing
// many transfers need not probe the disk for each possible part of each one.
PVPartFileIds::PVPartFileIds(std::string_view folder) {
    const wxCharBuffer path = ReadKeptUtf8(folder).fn_str();
    if (path.data() == nullptr || path.data()[0] == '\0') {
        return;  // not a name the file system takes: each name is asked after on its own
    }
    DIR* dir = opendir(path.data());
    if (dir == nullptr) {
        // A folder that is not there holds no part files; any other failure
        // leaves each name to be asked after on its own.
        m_read = errno == ENOENT || errno == ENOTDIR;
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        // Ids of letters and digits alone name part files: the same bytes in
        // the file name and kept.
        std::string id = PartFileIdOf(entry->d_name);
        if (!id.empty()) {
            m_ids.insert(std::move(id));
        }
    }
    closedir(dir);
    m_read = true;
}

bool PVPartFileIds::MayHold(std::string_view id) const {
    // Only a folder that was read, or found to be absent, can rule an id out. Otherwise the answer
    // is true and the caller must look for the files itself.
    return !m_read || m_ids.count(std::string(id)) > 0;
}

wxString JoinLocalPath(const wxString& folder, const wxString& name) {
    // An empty folder gives the bare name, since adding a slash would move it to the root
    // directory.
    if (folder.empty() || folder.Last() == '/') {
        return folder + name;
    }
    return folder + wxS('/') + name;
}

// ---------------------------------------------------------------------------
// Construction

CPVFileTransfer::CPVFileTransfer(PVTransferHost& host, const Upload& upload)
    : CPVFileTransfer(host, upload, WalkPath(), nullptr) {}

// The disk is touched during construction: a file is measured, a folder is walked. `walked` is the
// file record already read by the walk of the folder above, and null for an upload made on its
// own.
CPVFileTransfer::CPVFileTransfer(PVTransferHost& host, const Upload& upload, const WalkPath& walkPath,
                                 const struct stat* walked)
    : m_host(host) {
    const wxString& path = upload.path;
    const bool isFile = upload.isFile;
    const int depth = upload.depth;
    m_upload = true;
    m_shared = false;
    m_is_folder = !isFile;
    m_local_name.Assign(path);
    m_source_url = path;
    m_info = CPVTransferInfo(path, m_local_name.GetFullName(), upload.destination, wxString(), wxString(),
                             wxString(), upload.description, upload.password, upload.recipients);
    m_depth = depth;
    m_size = upload.size;
    m_include_subfolders = upload.includeSubfolders;
    m_create_shared = upload.createShared;
    Reset();
    m_host.DebugLogUtf8((DebugLine() << "Creating object for transfer, path " << path
                                     << " and file: " << YesNo(isFile) << "\n")
                            .Take());
    if (isFile) {
        MeasureUploadSource(walked);
    } else {
        WalkUploadFolder(walkPath);
    }
    ComputeSubPath(path, depth);
}

CPVFileTransfer::CPVFileTransfer(PVTransferHost& host, const Download& download) : m_host(host) {
    const wxString& file = download.file;
    const wxString& destination = download.destination;
    const wxString& url = download.url;
    const bool isFile = download.isFile;
    m_shared = download.shared;
    m_upload = false;
    m_is_folder = !isFile;
    // The name may come from the service or a link: it becomes one safe
    // path component, never a path of its own.
    const wxString localName = DownloadLocalName(file, download.depth);
    m_local_name.Assign(JoinLocalPath(destination, localName));
    m_source_url = url;
    m_info = CPVTransferInfo(url, localName, destination, wxString(), wxString(), wxString(), wxString(),
                             wxString(), wxString());
    m_depth = download.depth;
    m_size = download.size;
    // A size of 0 means that none was given, so it is not taken as known.
    m_size_known = download.size != 0;
    m_sub_path = download.subPath;
    m_include_subfolders = download.includeSubfolders;
    m_create_shared = false;
    // Reset returns the phase to idle, the state to Queued and m_info_pending to false. It has to
    // run before the requests below, which set all three.
    Reset();
    // With a web address as url, `file` carries the remote id. Otherwise url is itself the id, and
    // the transfer has no source address yet.
    if (IsWebAddress(url)) {
        m_remote_id = file;
    } else {
        m_source_url.clear();
        m_remote_id = url;
        // A name equal to the id means that no real name is known, so the service is asked for it
        // first.
        if (file == url) {
            m_info_pending = true;
            if (isFile) {
                // The phase is set before the host is asked, so the transfer it is handed already
                // shows which step it is waiting on.
                m_phase = PHASE_DOWNLOAD_INFO;
                m_host.AskDownloadInfo(*this, url, wxString());
            } else {
                m_phase = PHASE_FOLDER_INFO;
                m_host.AskFolderInfo(*this, url, m_shared);
            }
            SetState(State::GettingInfo);
        }
    }
    // A folder waiting for its own info does not ask for its contents here; a folder with a name
    // asks at once.
    if (m_is_folder && m_phase != PHASE_FOLDER_INFO) {
        m_phase = PHASE_FOLDER_CONTENTS;
        m_host.AskFolderContents(*this, m_remote_id, m_shared);
        SetState(State::GettingFolderContents);
    }
    // The info is built again because the remote id was settled only by the branches above.
    m_info = CPVTransferInfo(m_info.GetUrl(), m_info.GetFile(), m_info.GetDestination(), wxString(),
                             m_remote_id, wxString(), wxString(), wxString(), wxString());
    m_local_folder = destination;
}

CPVFileTransfer::~CPVFileTransfer() {
    if (m_delete_partials && !m_upload) {
        RemovePartFiles(kMostParts);
    }
    // Each child's destructor then removes its own part files if it is marked for that.
    m_children.clear();
}

// A failure is not thrown: it leaves its reason in m_source_problem and sets the size to 0.
// Otherwise the size found on disk becomes the transfer's size.
void CPVFileTransfer::MeasureUploadSource(const struct stat* walked) {
    const std::string_view path = m_local_name.Utf8();
    const wxCharBuffer bytes = FileSystemPath(path);
    // The size comes from the file's own record, never from reading it: a
    // FIFO would block and a device would be read. Only a regular file is
    // opened at all, and without waiting. A folder's walk has just read the
    // record of each of its files: it is not read twice.
    struct stat info {};
    if (walked != nullptr) {
        info = *walked;
    }
    uint64_t current = 0;
    if (walked == nullptr && stat(bytes.data(), &info) != 0) {
        m_source_problem = wxString::FromUTF8(std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        m_source_problem = _("not a regular file");
    } else {
        // The file is opened only to learn whether it can be read, which its record does not
        // settle, and is closed again at once.
        const int fd = open(bytes.data(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            m_source_problem = wxString::FromUTF8(std::strerror(errno));
        } else {
            current = static_cast<uint64_t>(info.st_size);
            close(fd);
        }
    }
    if (!m_source_problem.empty()) {
        m_host.DebugLogUtf8(
            (DebugLine() << "Could not open file " << path << " for size check, file upload will fail\n")
                .Take());
        m_size = 0;
    } else {
        // A size of 0 on entry means that none was announced and there is nothing to compare. An
        // announced 100 against 120 on disk is logged, and 120 is used.
        if (m_size != 0 && m_size != current) {
            m_host.DebugLogUtf8((DebugLine() << "File " << path << " failed size check ("
                                             << static_cast<long long>(m_size) << " vs "
                                             << static_cast<long long>(current)
                                             << "), file upload will be inconsistant (using current size)\n")
                                    .Take());
        }
        m_size = current;
    }
    m_host.DebugLogUtf8(
        (DebugLine() << "File was created with size " << static_cast<long long>(m_size) << "\n").Take());
}

// Keeps the last `depth` folders of the path: for "/a/b/c/f.txt" at depth 2 the folders are a, b
// and c, and the result is "b/c/". Top-level transfers, and paths with fewer folders than the
// depth, get an empty text.
void CPVFileTransfer::ComputeSubPath(const wxString& path, int depth) {
    m_sub_path.clear();
    if (depth <= 0) {
        return;
    }
    const wxArrayString dirs = wxFileName(path).GetDirs();
    if (static_cast<int>(dirs.size()) < depth) {
        return;
    }
    wxString subPath;
    for (size_t i = dirs.size() - static_cast<size_t>(depth); i < dirs.size(); ++i) {
        subPath += dirs[i] + wxFileName::GetPathSeparator();
    }
    m_sub_path = subPath;
}

// Puts the running values back to those of a transfer that has just been queued. The names, the
// size and the children stay, but a mark to delete part files is dropped.
void CPVFileTransfer::Reset() {
    m_resume_time = 0;
    m_start_time = 0;
    m_last_sample_time = 0;
    m_elapsed = 0;
    m_transferred = 0;
    m_resume_base = 0;
    SetSpeedLimit(0);
    m_phase = PHASE_IDLE;
    m_part_count = 0;
    m_part_size = 0;
    m_last_refresh = 0;
    SetState(State::Queued);
    m_speed = 0;
    m_percent = 0;
    m_percent_text = "-";
    m_time_left_text = "-";
    m_transferred_text = "-";
    m_start_pending = false;
    m_info_pending = false;
    m_expanded = false;
    m_delete_partials = false;
    m_wfnl_pending = false;
    m_dirty = true;
    m_parts.Clear();
}

wxString CPVFileTransfer::PartPath(int index) const {
    return PartFilePath(GetLocalPath(), m_remote_id, index);
}

std::string_view CPVFileTransfer::GetPartFolderUtf8() const {
    // As GetPartFolder, on the kept bytes.
    const std::string_view destination = m_info.Utf8(CPVTransferInfo::kDestination);
    if (destination.empty()) {
        return ".";
    }
    // One trailing slash is taken off, so "/a/b/" gives "/a/b". A lone "/" is kept, as it would
    // otherwise become an empty name.
    if (destination.size() == 1 || destination.back() != '/') {
        return destination;
    }
    return destination.substr(0, destination.size() - 1);
}

wxString CPVFileTransfer::GetPartFolder() const {
    // The part files sit beside the local path (see PartFilePath), whose
    // last slash is the one JoinLocalPath puts after the destination or the
    // destination's own last one: a local name holds none.
    const wxString& destination = m_info.GetDestination();
    if (destination.empty()) {
        return wxS(".");
    }
    const size_t length = destination.length();
    if (length == 1 || destination[length - 1] != '/') {
        return destination;
    }
    return destination.Left(length - 1);
}

// Clearing the mark afterwards keeps the destructor from going over the same files again. Call it
// only once the download has stopped writing, since later parts would stay behind.
void CPVFileTransfer::RemovePartialsNow(const PVPartFileIds* ids) {
    if (!WillDeletePartials()) {
        return;
    }
    RemovePartFiles(kMostParts, ids);
    // Done: nothing of this transfer writes part files any more.
    m_delete_partials = false;
}

bool CPVFileTransfer::UsesPartFiles() const {
    // Every state past queueing and info gathering counts, Paused, Finished and Error included,
    // not just a running download.
    return !m_upload && !m_is_folder && m_state != State::Queued && !IsGettingInfo();
}

// Unlike RemovePartialsNow this leaves the mark set, so the destructor goes over the part files
// once more.
void CPVFileTransfer::RemovePartFilesOfDelete() {
    if (WillDeletePartials()) {
        RemovePartFiles(kMostParts);
    }
}

void CPVFileTransfer::RemovePartFiles(int last, const PVPartFileIds* ids) {
    // Only ids of letters and digits ever named a part file.
    if (!IsPlainIdUtf8(m_remote_id.Utf8()) || (ids != nullptr && !ids->MayHold(m_remote_id.Utf8()))) {
        return;
    }
    // `last` is itself included. Each path is checked against the download's folder before
    // anything is deleted, so a name that leads elsewhere is left alone.
    for (int n = 0; n <= last; ++n) {
        const wxString part = PartPath(n);
        if (wxFileExists(part) && IsInsideFolder(m_local_folder, part)) {
            wxRemoveFile(part);
        }
    }
    // The record goes after the parts, so parts left by an interrupted removal still have a size
    // to be judged by.
    const wxString record = SizeRecordPath();
    if (PartSizeRecordExists(record) && IsInsideFolder(m_local_folder, record)) {
        RemovePartSizeRecord(record);
    }
}

wxString CPVFileTransfer::SizeRecordPath() const {
    return PartSizeRecordPath(GetLocalPath(), m_remote_id);
}

// Parts recorded for 1000 bytes are kept while the size is 1000. If it is now 1200, they are
// removed and 1200 is recorded. Parts without a readable record are treated as made for an unknown
// size and removed too.
void CPVFileTransfer::KeepOnlyPartsOfThisSize() {
    const wxString record = SizeRecordPath();
    const std::optional<uint64_t> madeFor = ReadPartSizeRecord(record);
    if (madeFor && *madeFor == m_size) {
        return;
    }
    bool found = PartSizeRecordExists(record);
    for (int n = 0; n < kMostParts && !found; ++n) {
        // Links are not followed, so a link whose target is gone still counts as something
        // standing at a part's path.
        found = wxFileName::Exists(PartPath(n), wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
    }
    if (found) {
        m_host.DebugLog(wxString::Format(
            "The part files of %s were made for %s bytes, not %llu: they are started again\n", GetLocalPath(),
            madeFor ? wxString::Format("%llu", static_cast<unsigned long long>(*madeFor))
                    : wxString("unknown"),
            static_cast<unsigned long long>(m_size)));
        RemovePartFiles(kMostParts);
    }
    // A failed write is only logged. Without a record, the parts made from now on will be started
    // again the next time this check runs.
    if (!WritePartSizeRecord(record, m_size)) {
        m_host.DebugLog("The size of the part files cannot be recorded in " + record + "\n");
    }
}

// Gives parts without a record the announced size, so that KeepOnlyPartsOfThisSize keeps them
// instead of starting again. It acts only when this transfer already has that same nonzero size,
// and it never replaces an existing record.
void CPVFileTransfer::AdoptUnrecordedParts(uint64_t announced) {
    if (m_upload || m_is_folder || m_size == 0 || m_size != announced || !IsFileSize(announced) ||
        !IsPlainId(m_remote_id)) {
        return;
    }
    // Most downloads have no parts yet: the record and its folder, which
    // cost more to look at, are looked at only when one is there.
    for (int n = 0; n < kMostParts; ++n) {
        if (wxFileExists(PartPath(n))) {
            const wxString record = SizeRecordPath();
            if (!PartSizeRecordExists(record) && IsInsideFolder(m_local_folder, record)) {
                WritePartSizeRecord(record, announced);
            }
            // One part is enough, as the single record speaks for all of them.
            return;
        }
    }
}

// The cell is made on the first call and then shared, so everyone holding it sees the same limit.
// The limit is multiplied by 1024 and rounded: 1.5 gives 1536 bytes per second.
const std::shared_ptr<PVRateCell>& CPVFileTransfer::GetRateCell() const {
    if (!m_rate) {
        m_rate = std::make_shared<PVRateCell>(m_host.GetDirectionBudget(m_upload));
        m_rate->SetBytesPerSecond(
            static_cast<uint64_t>(std::llround(static_cast<double>(m_speed_limit) * 1024.0)));
    }
    return m_rate;
}

// ---------------------------------------------------------------------------
// Status

namespace {

// The untranslated status texts, in the order of CPVFileTransfer::State.
constexpr const char* kStatusTexts[CPVFileTransfer::kStateCount] = {
    wxTRANSLATE("Queued"),
    wxTRANSLATE("Getting info"),
    wxTRANSLATE("Getting folder contents..."),
    wxTRANSLATE("Waiting to create remote folder..."),
    wxTRANSLATE("Verifying already uploaded files..."),
    wxTRANSLATE("Waiting for subfolders info... (%i%% done)"),
    wxTRANSLATE("Connecting"),
    wxTRANSLATE("Uploading"),
    wxTRANSLATE("Downloading"),
    wxTRANSLATE("Paused"),
    wxTRANSLATE("Finishing"),
    wxTRANSLATE("Finished"),
    wxTRANSLATE("Error"),
};

}  // namespace

wxString CPVFileTransfer::StatusText(State state, int percentDone) {
    const wxString text = wxGetTranslation(kStatusTexts[static_cast<size_t>(state)]);
    // Only this text has a place for a number: 40 gives "(40% done)", the doubled percent sign
    // becoming one. For other states the percentage is ignored.
    if (state == State::WaitingForSubfolders) {
        return wxString::Format(text, percentDone);
    }
    return text;
}

// The view returned points at a fixed text or into `room`, so the caller must keep `room` alive
// and unchanged while using it.
std::string_view CPVFileTransfer::GetStatusUtf8(std::string& room) const {
    // Without a catalogue a fixed text is its own translation: a save of
    // many rows makes none of them.
    if (wxTranslations::Get() == nullptr && m_state != State::WaitingForSubfolders) {
        return kStatusTexts[static_cast<size_t>(m_state)];
    }
    room.clear();
    AppendKeptUtf8(room, GetStatus());
    return room;
}

bool CPVFileTransfer::IsQueued() const {
    return m_state == State::Queued;
}
bool CPVFileTransfer::IsGettingInfo() const {
    // The phase counts besides the state, so a transfer whose state has moved on is still getting
    // info while its phase is above 0 and below PHASE_CHILDREN.
    return m_state == State::GettingInfo || (m_phase > 0 && m_phase < PHASE_CHILDREN);
}
bool CPVFileTransfer::IsConnecting() const {
    return m_state == State::Connecting;
}
bool CPVFileTransfer::IsUploading() const {
    return m_state == State::Uploading;
}
bool CPVFileTransfer::IsDownloading() const {
    return m_state == State::Downloading;
}
bool CPVFileTransfer::IsActive() const {
    return IsUploading() || IsDownloading() || IsConnecting();
}
bool CPVFileTransfer::IsPaused() const {
    return m_state == State::Paused;
}
bool CPVFileTransfer::IsFinished(bool orFinishing) const {
    return m_state == State::Finished || (orFinishing && m_state == State::Finishing);
}
bool CPVFileTransfer::IsError() const {
    return m_state == State::Error;
}
bool CPVFileTransfer::IsQueuedOrFinished() const {
    // Finishing counts as finished here.
    return IsQueued() || IsFinished(true);
}

// ---------------------------------------------------------------------------
// Comparators and lookups

bool CPVFileTransfer::CompareItem(const wxString* key, const CPVFileTransfer* transfer) {
    if (key == nullptr || transfer == nullptr) {
        wxFAIL_MSG("\"path && transferData\"");
        return false;
    }
    return transfer->MatchesKey(*key);
}

bool CompareItemByTransfer(const CPVFileTransfer* key, const CPVFileTransfer* transfer) {
    // True for the transfer itself and for a folder holding the key at any depth.
    return key != nullptr && transfer != nullptr && transfer->Contains(key);
}

bool CompareItemByPointer(const CPVFileTransfer* a, const CPVFileTransfer* b) {
    return a == b;
}

wxString CPVFileTransfer::GetMatchKey() const {
    return ReadKeptUtf8(GetMatchKeyUtf8());
}

// The key is converted once here, and the whole tree is then compared on kept bytes rather than
// converting for every child.
bool CPVFileTransfer::MatchesKey(const wxString& key) const {
    std::string kept;
    AppendKeptUtf8(kept, key);
    return MatchesKeptKey(kept);
}

bool CPVFileTransfer::MatchesKeptKey(std::string_view key) const {
    if (key == GetMatchKeyUtf8()) {
        return true;
    }
    if (m_is_folder) {
        for (const auto& child : m_children) {
            if (child->MatchesKeptKey(key)) {
                return true;
            }
        }
    }
    return false;
}

bool CPVFileTransfer::Contains(const CPVFileTransfer* transfer) const {
    if (transfer == this) {
        return true;
    }
    if (m_is_folder) {
        for (const auto& child : m_children) {
            if (child->Contains(transfer)) {
                return true;
            }
        }
    }
    return false;
}

// A file answers for itself, a folder only for what lies beneath it. With includeFolders false,
// subfolders are not entered, so only the files directly inside are tried.
CPVFileTransfer* CPVFileTransfer::FindChild(const wxString& key, bool includeFolders) {
    if (!m_is_folder) {
        return KeptUtf8Equals(GetMatchKeyUtf8(), key) ? this : nullptr;
    }
    for (const auto& child : m_children) {
        if (child->IsFolder() && !includeFolders) {
            continue;
        }
        if (CPVFileTransfer* found = child->FindChild(key, includeFolders)) {
            return found;
        }
    }
    return nullptr;
}

wxString CPVFileTransfer::GetLocalPath() const {
    // An upload's path is its source on disk. A download's is put together from the destination
    // held in m_info and the current file name.
    if (m_upload) {
        return m_local_name.GetFullPath();
    }
    return JoinLocalPath(m_info.GetDestination(), m_local_name.GetFullName());
}

// ---------------------------------------------------------------------------
// Run state

void CPVFileTransfer::SetState(State state, int percentDone) {
    m_state = state;
    m_percent_done = static_cast<uint8_t>(state == State::WaitingForSubfolders ? percentDone : 0);
    // The error text and resume time are cleared on every change of state, so a caller that wants
    // either must set it after this call.
    m_error.clear();
    m_resume_time = 0;
    MarkDirty();
}

void CPVFileTransfer::MarkDirty() {
    m_dirty = true;
    // Setting the time back to 0 lets the next IsRefreshDue answer without waiting out the
    // interval.
    m_last_refresh = 0;
}

// Asking uses up the mark. After a refresh at 100, another call at 100 returns false and leaves
// the mark alone; at 101 it returns the mark and clears it.
bool CPVFileTransfer::IsRefreshDue() {
    const int64_t now = m_host.Now();
    if (now < m_last_refresh + 1) {
        return false;
    }
    m_last_refresh = now;
    const bool due = m_dirty;
    m_dirty = false;
    return due;
}

// The new name passes through the same cleaning as in the constructor. Part paths are built from
// it, so it has to be settled before any part is written.
void CPVFileTransfer::SetLocalFileName(const wxString& name) {
    const wxString safe = DownloadLocalName(name, m_depth);
    m_local_name.Assign(JoinLocalPath(m_local_folder, safe));
    m_info.SetFile(safe);
}

void CPVFileTransfer::SetUrl(const wxString& url) {
    m_source_url = url;
    m_info.SetUrl(url);
}

void CPVFileTransfer::SetSizeIfUnknown(uint64_t size) {
    if (m_size == 0) {
        m_size = size;
    }
    MarkDirty();
}

// A size of 0 also becomes known this way, which tells an empty file from one whose size has yet
// to arrive. A nonzero size already held is kept.
void CPVFileTransfer::SetSizeKnown(uint64_t size) {
    SetSizeIfUnknown(size);
    m_size_known = true;
}

void CPVFileTransfer::SetExpanded(bool expanded) {
    m_expanded = expanded;
    MarkDirty();
}

bool CPVFileTransfer::IsExpanded(bool toggle) {
    // The answer is the state before the toggle, not the new one.
    const bool was = m_expanded;
    if (toggle) {
        SetExpanded(!was);
    }
    return was;
}

void CPVFileTransfer::SetFolderReady() {
    m_info_pending = false;
    // This phase ends the phase test in IsGettingInfo. The state is left as it is, so the caller
    // must move it on from GettingInfo.
    m_phase = PHASE_CHILDREN;
}

CPVFileTransfer& CPVFileTransfer::AddChild(std::unique_ptr<CPVFileTransfer> child) {
    m_children.push_back(std::move(child));
    // The reference stays valid when more children are added, because the vector moves only the
    // owning pointers and not the transfers.
    return *m_children.back();
}

void CPVFileTransfer::SetResumePoint(uint64_t offset, const wxString& url) {
    m_start_time = m_host.Now();
    m_last_sample_time = m_start_time;
    // Both counts start at the offset: after a resume at 500 their difference, the bytes gained by
    // this run, is 0.
    m_resume_base = offset;
    m_transferred = offset;
    m_info.SetUrl(url);
    m_info.SetFile(GetLocalPath());
    UpdateTempData(offset, 0);
}

// ---------------------------------------------------------------------------
// The name column

wxString CPVFileTransfer::GetTreePrefix(bool withMarker) const {
    wxString prefix;
    if (withMarker) {
        // Three spaces go before the marker for each level, so a file at depth 2 gets six spaces
        // and " | ". A negative depth counts as 0, as it would otherwise turn into an enormous
        // length.
        prefix = wxString(' ', static_cast<size_t>(3 * std::max(0, m_depth)));
        if (m_is_folder) {
            prefix += m_expanded ? " - " : " + ";
        } else if (m_depth > 0) {
            prefix += " | ";
        }
    }
    return prefix + m_sub_path.Wide();
}

wxString CPVFileTransfer::GetDisplayName(bool withResumeNote, bool withTree) const {
    wxString name;
    // The countdown needs an errored transfer, automatic resuming switched on and a resume time
    // set. Once that time has come, the note changes to the resuming text.
    if (withResumeNote && IsError() && m_host.IsAutoResumeErroredEnabled() && m_resume_time > 0) {
        const int64_t left = m_resume_time - m_host.Now();
        if (left > 0) {
            name += _("[Resume in ") + FormatDuration(static_cast<uint32_t>(left)) + "] ";
        } else {
            name += _("[Resuming...] ");
        }
    }
    if (withTree) {
        // The same flag also decides whether the tree prefix has its indent and marker; without it
        // only the sub-path is put before the name.
        name += GetTreePrefix(withResumeNote);
    }
    // A name equal to the id means the real one has not arrived yet, so the row says that it shows
    // an id.
    if (m_local_name.FullNameUtf8() == m_info.Utf8(CPVTransferInfo::kId)) {
        name += _("File ID: ");
    }
    return name + m_local_name.GetFullName();
}
