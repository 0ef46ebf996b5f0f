// Folder transfers: the upload walk, the request phases of a folder, its
// children, and how a folder's status and figures follow them. Names from a
// listing are chosen by whoever owns the folder: they become local names only
// through SafeLocalName, unique within their listing, and every local folder
// is checked to lie inside its parent before it is made.

#include <wx/intl.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "PVFileTransfer.h"
#include "PVLocalNames.h"
#include "PVMiscFunctions.h"
#include "PVTransferHost.h"
#include "libparcelviaapi.h"

namespace {

// The file of the tree whose address field is `url` (a file not yet started
// still holds its local path there).
CPVFileTransfer* FileWithUrl(const CPVFileTransfer& folder, const wxString& url) {
    // The search goes depth first in creation order, so the first match wins. Folders are entered
    // but never returned themselves, even when their own address field equals the one sought.
    for (const auto& child : folder.GetChildren()) {
        if (child->IsFolder()) {
            if (CPVFileTransfer* found = FileWithUrl(*child, url)) {
                return found;
            }
        } else if (child->GetInfo().GetUrl() == url) {
            return child.get();
        }
    }
    return nullptr;
}

uint64_t SizeOf(int64_t size) {
    // A size of -1 becomes 0 here. A plain cast would wrap it to 18446744073709551615, and no file
    // would ever match it.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

wxString ErrnoText(int error) {
    return wxString::FromUTF8(std::strerror(error));
}

// The size of a regular file; false when there is none at path.
bool RegularFileSize(const wxString& path, uint64_t& size) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as one. On false the
    // caller's size keeps the value it had.
    if (stat(path.fn_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Unique local names within one listing: two entries never share a file.
class ListingNames {
public:
    wxString Take(const std::string& serviceName) {
        const wxString safe = SafeLocalName(FromUtf8(serviceName));
        wxString name = safe;
        // The number is always put on the safe name, not on the last attempt. Three entries whose
        // safe name is x become x, NumberedName(x, 1) and NumberedName(x, 2).
        for (int n = 1; m_used.count(name) != 0; ++n) {
            name = NumberedName(safe, n);
        }
        m_used.insert(name);
        return name;
    }

private:
    std::set<wxString> m_used;
};

}  // namespace

// ---------------------------------------------------------------------------
// The upload walk

CPVFileTransfer::Upload CPVFileTransfer::ChildUpload(const wxString& path) const {
    // IsFile and Size stay at their defaults, a file of size 0, so the walk has to add
    // IsFile(false) when the entry is a folder.
    return Upload()
        .Path(path)
        .Destination(m_info.GetDestination())
        .Description(m_info.GetDescription())
        .Password(m_info.GetPassword())
        .Recipients(m_info.GetRecipients())
        .IncludeSubfolders(m_include_subfolders)
        .Depth(m_depth + 1)
        .CreateShared(m_create_shared);
}

void CPVFileTransfer::WalkUploadFolder(WalkPath walkPath) {
    // The size is built up from the children that are kept, so entries skipped below never count
    // towards the folder's total or its percentage.
    m_size = 0;
    const wxString folder = m_local_name.GetFullPath();
    struct stat self {};
    // The folder joins its own copy of the path before its entries are read, so a link straight
    // back to it is recognised. Because the path is passed by value, it holds this folder and
    // those above it, not its siblings: one folder linked from two places is walked in both.
    if (stat(folder.fn_str(), &self) == 0) {
        walkPath.emplace_back(static_cast<uint64_t>(self.st_dev), static_cast<uint64_t>(self.st_ino));
    }
    DIR* dir = opendir(folder.fn_str());
    // A folder that cannot be opened stays in the transfer without children and with size 0. Only
    // the debug log tells of it.
    if (dir == nullptr) {
        m_host.DebugLog(
            wxString::Format("Could not open folder %s for upload: %s\n", folder, ErrnoText(errno)));
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        // The name is copied because the entry belongs to the directory stream and may be
        // overwritten by the next readdir.
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const wxString entryName(name.c_str(), *wxConvFileName);
        if (entryName.empty()) {
            m_host.DebugLog(wxString::Format("Skipping an entry of %s whose name cannot be read\n", folder));
            continue;
        }
        const wxString path = JoinLocalPath(folder, entryName);
        struct stat info {};
        // stat rather than lstat: a link is judged by what it points to. That is what lets linked
        // files and folders upload, and what makes the loop check below necessary.
        if (stat(path.fn_str(), &info) != 0) {
            m_host.DebugLog(wxString::Format("Skipping %s: %s\n", path, ErrnoText(errno)));
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!m_include_subfolders) {
                continue;
            }
            const std::pair<uint64_t, uint64_t> identity(static_cast<uint64_t>(info.st_dev),
                                                         static_cast<uint64_t>(info.st_ino));
            // Device and inode identify a folder whatever path led to it. With A/B/link pointing
            // to A, the path holds A and B when the link is met. The link has A's identity, so it
            // is skipped; without this the walk would go down through A/B/link/B/link and on.
            if (std::find(walkPath.begin(), walkPath.end(), identity) != walkPath.end()) {
                m_host.DebugLog(
                    wxString::Format("Skipping %s: it leads back to a folder of the upload\n", path));
                continue;
            }
            // The constructor that takes a walk path is private, so std::make_unique cannot reach
            // it. The child gets the path walked so far to check its own entries against.
            std::unique_ptr<CPVFileTransfer> child(
                new CPVFileTransfer(m_host, ChildUpload(path).IsFile(false), walkPath, nullptr));
            m_size += child->GetSize();
            AddChild(std::move(child));
        } else if (S_ISREG(info.st_mode)) {
            std::unique_ptr<CPVFileTransfer> child(
                new CPVFileTransfer(m_host, ChildUpload(path), WalkPath(), &info));
            // The unused child is destroyed by the continue, so a file without bytes has neither a
            // row nor a share in the folder's size.
            if (child->GetSize() == 0) {
                m_host.ShowMessage(_("File ") + "\"" + path + "\"" +
                                       _(" is empty or not accessible by this user and will not be uploaded"),
                                   true);
                continue;
            }
            m_size += child->GetSize();
            AddChild(std::move(child));
        } else {
            m_host.DebugLog(wxString::Format("Skipping %s: not a regular file or folder\n", path));
        }
    }
    closedir(dir);
}

// ---------------------------------------------------------------------------
// Starting

void CPVFileTransfer::StartUploadFolder() {
    // Only an idle folder or one already working through its children may go on. Starting again
    // during a create or verify request would send that request twice.
    if (m_phase != PHASE_IDLE && m_phase != PHASE_CHILDREN) {
        return;  // a request is under way; its step keeps showing
    }
    SetState(State::Connecting);
    if (m_phase == PHASE_CHILDREN) {
        StartNextChild();
        return;
    }
    if (m_remote_id.empty()) {
        // Recipients make only the top folder shared. A sub-folder inherits the recipients through
        // ChildUpload, but is created shared only when m_create_shared says so.
        const bool shared = m_create_shared || (m_depth == 0 && !m_info.GetRecipients().empty());
        // The phase is set before the request goes out, because SetRemoteFolderCreated drops a
        // reply that finds the folder in another phase. The verify branch below depends on the
        // same order with SetFolderContents.
        m_phase = PHASE_CREATE_FOLDER;
        SetState(State::WaitingToCreateFolder);
        m_host.AskCreateFolder(*this, m_local_name.GetFullName(), shared, m_info.GetDestination());
    } else {
        // A remote id means the folder exists at the service already, from an earlier run or
        // matched in the parent's listing. Its contents are compared first, so that files already
        // there are not sent again.
        m_phase = PHASE_VERIFY_UPLOADED;
        SetState(State::VerifyingUploaded);
        m_host.AskFolderContents(*this, m_remote_id, false);
    }
}

void CPVFileTransfer::AskFolderSetup() {
    // A local name that still equals the id means the real name is not known yet, so the folder
    // information is asked for first and SetFolderInfo goes on to the listing. With a name in
    // place the listing is asked for directly.
    if (m_local_name.GetFullName() == m_info.GetId()) {
        m_info_pending = true;
        m_phase = PHASE_FOLDER_INFO;
        SetState(State::GettingInfo);
        m_host.AskFolderInfo(*this, m_remote_id, m_shared);
    } else {
        m_phase = PHASE_FOLDER_CONTENTS;
        SetState(State::GettingFolderContents);
        m_host.AskFolderContents(*this, m_remote_id, m_shared);
    }
}

void CPVFileTransfer::StartDownloadFolder() {
    // The wish to start is only remembered. ContinueFolderSetup carries it out once the listings
    // have arrived.
    if (IsGettingInfo()) {
        m_start_pending = true;
        return;
    }
    if (!m_listed) {
        // An error ended its requests before the listing came: ask again.
        AskFolderSetup();
        m_start_pending = true;
        return;
    }
    // UpdateFolderStatus leaves a paused folder's state alone, so without this step the row would
    // go on showing Paused while its children run.
    if (IsPaused()) {
        SetState(State::Queued);
    }
    // MakeLocalFolder has set the error text already when it fails. No child may start before the
    // folder its files go into exists.
    if (!MakeLocalFolder()) {
        return;
    }
    StartNextChild();
}

bool CPVFileTransfer::MakeLocalFolder() {
    const wxString parent = m_info.GetDestination();
    const wxString folder = GetLocalPath();
    struct stat info {};
    if (stat(parent.fn_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        // When stat failed, the zeroed mode is still 0 and errno holds the reason. When it
        // succeeded on something other than a folder, errno says nothing of use, so ENOTDIR is
        // named instead.
        const wxString reason = ErrnoText(S_ISDIR(info.st_mode) || info.st_mode == 0 ? errno : ENOTDIR);
        SetError(wxString::Format(_("Unable to create the local folder \"%s\": %s"), folder, reason));
        return false;
    }
    if (!IsInsideFolder(parent, folder)) {
        SetError(wxString::Format(_("The local folder \"%s\" would lie outside \"%s\"."), folder, parent));
        return false;
    }
    // A folder that is already there is used again, which lets a download go on in the folder of
    // an earlier run.
    if (stat(folder.fn_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        SetError(wxString::Format(_("Unable to create the local folder \"%s\": %s"), folder,
                                  _("a file of that name is in the way")));
        return false;
    }
    // mkdir makes one level only, hence the check of the parent above. The process's umask takes
    // its bits off the 0777.
    if (mkdir(folder.fn_str(), 0777) != 0) {
        SetError(
            wxString::Format(_("Unable to create the local folder \"%s\": %s"), folder, ErrnoText(errno)));
        return false;
    }
    m_host.RefreshLocalFolder(parent);
    return true;
}

bool CPVFileTransfer::MakeLocalTree() {
    // The parent comes before its children, since each MakeLocalFolder requires an existing
    // parent. The first failure ends the walk and leaves its error on the folder where it
    // happened, which may be a sub-folder and not the one this was called on.
    if (!MakeLocalFolder()) {
        return false;
    }
    for (const auto& child : m_children) {
        if (child->IsFolder() && !child->MakeLocalTree()) {
            return false;
        }
    }
    return true;
}

void CPVFileTransfer::StartNextChild() {
    if (IsStartable()) {
        for (const auto& child : m_children) {
            // At most one child is started per call. When the host answers false for a child, the
            // next startable one is offered.
            if (child->IsStartable() && m_host.TransferFile(*child)) {
                break;
            }
        }
    }
    // This runs even when nothing could be started: it is what finishes a folder whose last child
    // is done, or one that has no children at all.
    UpdateFolderStatus();
}

bool CPVFileTransfer::IsStartable() const {
    if (!m_is_folder) {
        return IsQueued() || IsPaused();
    }
    if (IsError() || IsFinished(true)) {
        return false;
    }
    // A folder without its remote id or still asking for information has work left whatever its
    // children look like, so it is startable before they are examined.
    if (m_remote_id.empty() || IsGettingInfo()) {
        return true;
    }
    for (const auto& child : m_children) {
        if (child->IsFolder() ? child->IsStartable() : (child->IsQueued() || child->IsPaused())) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Replies

void CPVFileTransfer::SetFolderInfo(const libpvapi::FolderInfo& record, bool infoOnly) {
    // A figures-only reply is accepted in any phase. A full one counts only while the folder waits
    // for it, so a late reply to a folder that has failed meanwhile changes nothing.
    if (m_upload || !m_is_folder || (m_phase != PHASE_FOLDER_INFO && !infoOnly)) {
        m_host.DebugLog(wxString("ERROR: Unexpected Folder Info data on a ") +
                        (m_shared ? "shared folder" : "folder") + " not waiting for it!\n");
        return;
    }
    if (!infoOnly) {
        // With only the figures wanted, the name is already known (and may
        // have been made unique within its parent's listing).
        SetLocalFileName(FromUtf8(record.name));
    }
    SetSizeIfUnknown(SizeOf(record.total_size));
    SetUrl(FromUtf8(record.public_url));
    if (infoOnly) {
        return;
    }
    SetFolderReady();
    // A shared folder's listing comes in the same reply, right after this.
    m_phase = PHASE_FOLDER_CONTENTS;
    // The phase is in place before the listing is asked for, because SetFolderContents accepts a
    // download's listing in that phase only.
    SetState(State::GettingFolderContents);
    if (!m_shared) {
        m_host.AskFolderContents(*this, m_remote_id, false);
    }
}

void CPVFileTransfer::SetFolderContents(const libpvapi::FolderContents& contents) {
    // The same kind of reply serves two purposes: for an upload it tells what has arrived already,
    // for a download it tells what to fetch. Direction and phase together decide, and a listing
    // that fits neither is logged and dropped.
    if (m_is_folder && m_upload && m_phase == PHASE_VERIFY_UPLOADED) {
        VerifyUploaded(contents);
        return;
    }
    if (m_is_folder && !m_upload && m_phase == PHASE_FOLDER_CONTENTS) {
        AddListedChildren(contents);
        return;
    }
    m_host.DebugLog("ERROR: Unexpected Folder Contents data on a folder not waiting for it!\n");
}

void CPVFileTransfer::VerifyUploaded(const libpvapi::FolderContents& contents) {
    wxString base = m_local_name.GetFullPath();
    // An upload is found by its full local path, so the listed name is put behind the folder with
    // exactly one separator.
    if (!base.EndsWith("/")) {
        base += "/";
    }
    for (const auto& file : contents.files) {
        CPVFileTransfer* child = FindChild(base + FromUtf8(file->name), false);
        // Name and size must both match for a file to count as uploaded. A listed file of 900
        // bytes beside a local one of 1000 leaves the child queued, and it is sent again.
        if (child != nullptr && child != this && child->GetSize() == SizeOf(file->file_size) &&
            !child->IsFinished(true)) {
            child->FinishTransfer(false);
            m_host.RefreshTransfer(*child);
        }
    }
    // A sub-folder made by an earlier run is used again, and verifies its own
    // files when it starts: creating it anew would upload its tree twice.
    for (const auto& record : contents.folders) {
        const wxString name = FromUtf8(record->name);
        for (const auto& child : m_children) {
            // Only a child without an id is matched, so each takes at most one listed folder. If
            // the service lists two folders of the same name, the first is used and the second
            // finds no child left.
            if (child->IsFolder() && child->GetRemoteID().empty() && !record->id.empty() &&
                child->GetLocalFileName().GetFullName() == name) {
                child->SetRemoteFolderID(FromUtf8(record->id));
                break;
            }
        }
    }
    m_phase = PHASE_CHILDREN;
    SetState(State::Uploading);
    // If every file matched, nothing is startable and the status update inside this call finishes
    // the folder at once.
    StartNextChild();
}

void CPVFileTransfer::AddListedChildren(const libpvapi::FolderContents& contents) {
    // The separator at the end belongs to the form children keep their destination in;
    // JoinLocalPath below copes with it.
    const wxString childFolder = GetLocalPath() + "/";
    const wxString childSubPath = m_sub_path + m_local_name.GetFullName() + "/";
    ListingNames names;
    // An id is asked for as it is, and a web address would be fetched: only
    // plain ids are taken from a listing.
    const auto plainId = [this](const std::string& id) {
        if (IsPlainId(FromUtf8(id))) {
            return true;
        }
        m_host.DebugLog(
            wxString::Format("Skipping a listed entry whose id is not plain: %s\n", FromUtf8(id)));
        return false;
    };
    // Folders take their names before the files do, from the same set. A folder and a file both
    // called x therefore end up apart, with the file numbered. Without sub-folders no folder name
    // is reserved.
    if (m_include_subfolders) {
        for (const auto& folder : contents.folders) {
            if (!plainId(folder->id)) {
                continue;
            }
            AddChild(std::make_unique<CPVFileTransfer>(m_host, CPVFileTransfer::Download()
                                                                   .Url(FromUtf8(folder->id))
                                                                   .File(names.Take(folder->name))
                                                                   .Destination(childFolder)
                                                                   .Shared(m_shared)
                                                                   .IsFile(false)
                                                                   .IncludeSubfolders(m_include_subfolders)
                                                                   .Depth(m_depth + 1)
                                                                   .SubPath(childSubPath)));
        }
    }
    for (const auto& file : contents.files) {
        if (!plainId(file->id)) {
            continue;
        }
        const uint64_t size = SizeOf(file->file_size);
        const wxString name = names.Take(file->name);
        CPVFileTransfer& child =
            AddChild(std::make_unique<CPVFileTransfer>(m_host, CPVFileTransfer::Download()
                                                                   .Url(FromUtf8(file->id))
                                                                   .File(name)
                                                                   .Destination(childFolder)
                                                                   .Shared(m_shared)
                                                                   .IncludeSubfolders(m_include_subfolders)
                                                                   .Depth(m_depth + 1)
                                                                   .SubPath(childSubPath)
                                                                   .Size(size)));
        uint64_t localSize = 0;
        // A regular file of the listed size already at the target counts as downloaded, and size
        // is the only thing compared. This is how a repeated folder download passes over what it
        // has.
        if (RegularFileSize(JoinLocalPath(childFolder, name), localSize) && localSize == size) {
            child.FinishTransfer(false);
        } else {
            child.ResetParts();
        }
    }
    m_listed = true;
    // The folder does not go on by itself from here. ContinueFolderSetup, called on the top of the
    // tree, looks at the sub-folders next; without any, it moves straight on to the children.
    m_phase = PHASE_SUBFOLDERS;
}

void CPVFileTransfer::ContinueFolderSetup() {
    if (!m_is_folder) {
        return;
    }
    // UpdateSubfolderWait may move the phase on to PHASE_CHILDREN. The test further down therefore
    // reads the phase anew, and a pending start is carried out in this same call.
    if (m_phase == PHASE_SUBFOLDERS) {
        UpdateSubfolderWait();
    } else if (m_phase == PHASE_CHILDREN) {
        // A sub-folder started again after an error lists itself again.
        for (const auto& child : m_children) {
            child->ContinueFolderSetup();
        }
    }
    if (m_phase == PHASE_CHILDREN && m_start_pending) {
        // The mark is cleared before Start, which may have to set it again. The folder can be
        // finished by now if all its files were found locally.
        m_start_pending = false;
        if (!IsFinished(true)) {
            Start();
        }
    }
}

double CPVFileTransfer::UpdateSubfolderWait() {
    if (!m_is_folder) {
        return 0;
    }
    // A folder without its listing counts as one whole unit of waiting, since nothing is known yet
    // of what lies below it.
    if (m_phase == PHASE_FOLDER_CONTENTS) {
        return 1;
    }
    if (m_phase != PHASE_SUBFOLDERS) {
        return 0;
    }
    double waiting = 0;
    int folders = 0;
    uint64_t size = 0;
    uint64_t done = 0;
    for (const auto& child : m_children) {
        if (child->IsFolder()) {
            // Each sub-folder weighs the same, however large. Of two sub-folders, one complete and
            // one with half of its own still waiting, the sum is 0 + 0.5 and the share 0.25, shown
            // as 75 percent. The call also brings the child's size up to date before it is added
            // below.
            waiting += child->UpdateSubfolderWait();
            ++folders;
        }
        size += child->GetSize();
        done += child->GetTransferred();
    }
    const double share = folders > 0 ? waiting / folders : 0;
    if (share == 0) {
        // The phase has to change first, because UpdateFolderStatus finishes nothing in any other
        // phase.
        m_phase = PHASE_CHILDREN;
        // The children's sum is exact where a listing's total may not be.
        m_size = size;
        MarkDirty();
        SetResumePoint(done, m_info.GetUrl());
        // A false answer may also mean that the folder has just failed, for instance when its
        // local tree could not be made. Setting Queued then would hide the error.
        if (!UpdateFolderStatus() && !IsError()) {
            SetState(State::Queued);
        }
    } else {
        SetState(State::WaitingForSubfolders, static_cast<int>((1 - share) * 100));
    }
    return share;
}

void CPVFileTransfer::SetRemoteFolderCreated(const wxString& id) {
    if (!m_upload || !m_is_folder || m_phase != PHASE_CREATE_FOLDER) {
        m_host.DebugLog("ERROR: Unexpected Folder creation data on a folder not waiting for it!\n");
        return;
    }
    if (id.empty()) {
        // Its files would go to wherever an empty folder id leads.
        SetError(_("The service did not say which folder it created."));
        return;
    }
    SetRemoteFolderID(id);
    m_phase = PHASE_CHILDREN;
    SetState(State::Uploading);
    if (m_depth == 0) {
        // Saved before files go into it, or a restart would make a second one.
        m_host.RefreshTransfer(*this);
        m_host.SaveResumePoint(*this);
    }
    StartNextChild();
}

void CPVFileTransfer::SetRemoteFolderID(const wxString& id) {
    m_remote_id = id;
    // The id is replaced by building the information anew from its other fields, each passed on
    // unchanged.
    m_info = CPVTransferInfo(m_info.GetUrl(), m_info.GetFile(), m_info.GetDestination(),
                             m_info.GetMaxFileSize(), id, m_info.GetExtraInfo(), m_info.GetDescription(),
                             m_info.GetPassword(), m_info.GetRecipients());
    if (m_upload) {
        // The walk made the children before the remote folder existed, so they still carry the
        // parent's own destination. Only direct children are changed; deeper ones follow when
        // their own folder gets its id.
        for (const auto& child : m_children) {
            child->SetDestination(id);
        }
    }
}

// ---------------------------------------------------------------------------
// Status and figures

bool CPVFileTransfer::UpdateFolderStatus() {
    if (!m_is_folder) {
        return IsFinished(false);
    }
    bool allFinished = true;
    bool anyFinishing = false;
    bool anyRunning = false;
    bool anyQueued = false;
    for (const auto& child : m_children) {
        // Children are updated first, so that the questions below see this round's state of a
        // sub-folder and not the last one's.
        child->UpdateFolderStatus();
        if (child->IsFinished(false)) {
            continue;
        }
        allFinished = false;
        if (child->IsFinished(true)) {
            anyFinishing = true;
        } else if (child->IsActive() || child->IsGettingInfo() || child->IsStartPending()) {
            anyRunning = true;
        } else if (child->IsQueued()) {
            anyQueued = true;
        }
    }
    // A folder that has not made or listed its remote folder is not done,
    // however few children it has, and shows the step it is in.
    if (m_phase != PHASE_CHILDREN) {
        return false;
    }
    // With no children the flag is still true, so an empty folder finishes as soon as it reaches
    // PHASE_CHILDREN. This test comes before the one for paused or errored, so either of those
    // states gives way to Finished when all the children are done.
    if (allFinished) {
        if (IsFinished(false)) {
            return true;
        }
        // Folders are otherwise made when they start, so the top folder makes sure the whole tree
        // exists, empty sub-folders included, before it is called finished.
        if (!m_upload && m_depth == 0 && !MakeLocalTree()) {
            // When the failure was in a sub-folder, the error is there and not here, so it is
            // carried up.
            if (!IsError()) {
                MarkFolderFailed(FirstErrorText());
            }
            return false;
        }
        FinishTransfer(m_depth == 0);
        if (m_depth == 0 && m_host.Settings().Flag("AutoClearCompletedTransfers", true)) {
            m_host.ClearFinishedTransfers();
        }
        return true;
    }
    if (IsPaused() || IsError()) {
        return false;
    }
    const State running = m_upload ? State::Uploading : State::Downloading;
    // The order sets the rank: running, queued, finishing, failed. With one child errored and
    // another queued the folder shows Queued, and the error reaches it only when nothing is
    // running, queued or finishing any more.
    if (anyRunning) {
        if (m_state != running) {
            SetState(running);
        }
    } else if (anyQueued) {
        if (!IsQueued()) {
            SetState(State::Queued);
        }
    } else if (anyFinishing) {
        // Its files exist once their joins end; a failed join still reaches it.
        if (!IsFinished(true)) {
            SetState(State::Finishing);
        }
    } else if (HasError()) {
        MarkFolderFailed(FirstErrorText());
    }
    return false;
}

void CPVFileTransfer::MarkFolderFailed(const wxString& text) {
    m_start_pending = false;
    m_info_pending = false;
    // Going back to idle drops late replies and lets StartUploadFolder send its request again,
    // which it refuses in the middle of one.
    m_phase = PHASE_IDLE;
    m_speed = 0;
    SetState(State::Error);
    m_error = text;
    if (m_host.IsAutoResumeErroredEnabled()) {
        // Minutes become seconds on the host's clock: a setting of 5 puts the retry 300 seconds
        // from now.
        m_resume_time = m_host.Now() + static_cast<int64_t>(m_host.GetResumeErrorMinutes()) * 60;
    }
}

bool CPVFileTransfer::UpdateFolderTotals(int64_t time) {
    if (!m_is_folder) {
        return IsFinished(true);
    }
    if (IsFinished(true)) {
        return true;
    }
    uint64_t sum = 0;
    bool allFinished = true;
    for (const auto& child : m_children) {
        // Sub-folders add up their own files first, or the sum here would lag one update behind
        // for each level of depth.
        if (child->IsFolder()) {
            child->UpdateFolderTotals(time);
        }
        sum += child->GetTransferred();
        allFinished = allFinished && child->IsFinished(false);
    }
    if (allFinished) {
        // UpdateFolderStatus finishes it, once, with its mail and sound.
        return true;
    }
    return UpdateTempData(sum, time);
}

void CPVFileTransfer::SendFolderMailOnce() {
    if (m_mail_sent || m_info.GetRecipients().empty() || m_remote_id.empty()) {
        return;
    }
    // The mark is set before the mail is handed to the host, so a second call in the meantime
    // sends nothing.
    m_mail_sent = true;
    wxString emails = m_info.GetRecipients();
    const wxString own = m_host.GetUserEmail();
    if (!own.empty()) {
        emails += "," + own;
    }
    m_host.SendFolderMail(m_remote_id, emails, m_info.GetDescription());
}

CPVFileTransfer* CPVFileTransfer::GetCurrentChild() {
    if (!m_upload || !m_is_folder) {
        return this;
    }
    CPVFileTransfer* candidate = nullptr;
    for (const auto& child : m_children) {
        CPVFileTransfer* current = nullptr;
        if (child->IsFolder()) {
            current = child->GetCurrentChild();
        } else if (!child->IsFinished(true)) {
            current = child.get();
        }
        if (current == nullptr) {
            continue;
        }
        // A file with bytes already sent wins over earlier ones still at 0. With a at 0, b at 500
        // and c at 0 the answer is b; with all three at 0 it is a, the first candidate. When
        // everything is finished or finishing the answer is null.
        if (current->GetTransferred() > 0) {
            return current;
        }
        if (candidate == nullptr) {
            candidate = current;
        }
    }
    return candidate;
}

void CPVFileTransfer::SetUploadResume(const wxString& path, const wxString& url, bool finished,
                                      uint64_t transferred) {
    CPVFileTransfer* target = this;
    if (m_is_folder) {
        // The saved file may lie in a sub-folder (its entry says how deep):
        // looking at the direct children only would start it over.
        target = FileWithUrl(*this, path);
        if (target == nullptr) {
            m_host.DebugLog(
                "Error while updating subtransfer - the file doesn't exist but was being transferred. "
                "Ignoring "
                "it\n");
            return;
        }
    }
    // An upload address is kept even with no byte counted: the service may
    // hold bytes (or the whole file) that no save of the earlier run told of.
    if (!finished && m_upload && IsWebAddress(url)) {
        m_host.DebugLog(wxString::Format("Setting transferred for upload resume: %lli\n",
                                         static_cast<long long>(transferred)));
        // The address replaces the local path that FileWithUrl looks for, so the same path does
        // not find this file a second time.
        target->SetResumePoint(transferred, url);
    }
}

int CPVFileTransfer::CountTransfers(std::vector<CPVFileTransfer*>& running, int& completed) {
    if (m_is_folder) {
        int files = 0;
        for (const auto& child : m_children) {
            files += child->CountTransfers(running, completed);
        }
        return files;
    }
    if (!IsError() && (IsActive() || m_start_pending)) {
        // Ascending speed; speeds less than 1 kB/s apart count as equal.
        const auto at = std::find_if(running.begin(), running.end(), [this](const CPVFileTransfer* other) {
            return static_cast<int>(m_speed - other->GetSpeed()) < 0;
        });
        running.insert(at, this);
    }
    // A download whose parts are still being joined counts as completed too, since finishing is
    // included.
    if (IsFinished(true)) {
        ++completed;
    }
    return 1;
}

bool CPVFileTransfer::HasError() const {
    if (IsError()) {
        return true;
    }
    return std::any_of(m_children.begin(), m_children.end(),
                       [](const auto& child) { return child->HasError(); });
}

wxString CPVFileTransfer::FirstErrorText() const {
    // A folder's own error comes before those of its children. Otherwise the children are searched
    // in order, and HasError picks the first branch that holds one.
    if (IsError()) {
        return m_error;
    }
    for (const auto& child : m_children) {
        if (child->HasError()) {
            return child->FirstErrorText();
        }
    }
    return wxString();
}
