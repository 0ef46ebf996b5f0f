// Saving the queue's top-level rows into the configuration store and adding
// them back after a login.

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "PVFileTransfer.h"
#include "PVMiscFunctions.h"
#include "PVProtectedPassword.h"
#include "PVSavedQueue.h"
#include "PVTransferQueue.h"

namespace {

const char* const kGroup = "/QueuedFiles";

// The entry of a top-level row. A folder upload is saved through the file it
// works on (its path, depth, upload address and bytes sent, from which the
// folder and that file's resume point are found again), with the folder's own
// remote id, destination and flags; a folder upload without an unfinished
// file, and every other row, through the row itself.
PVSavedEntry EntryOf(CPVFileTransfer& row) {
    const CPVFileTransfer* current = row.GetCurrentChild();
    const CPVFileTransfer& saved = current != nullptr ? *current : row;
    const CPVTransferInfo& info = saved.GetInfo();
    PVSavedEntry entry;
    entry.upload = saved.IsUpload();
    entry.url = info.GetUrl();
    entry.file = info.GetFile();
    entry.destination = info.GetDestination();
    entry.maxFileSize = info.GetMaxFileSize();
    entry.id = (!row.IsUpload() && info.GetId().empty()) ? info.GetDestination() : info.GetId();
    entry.extraInfo = info.GetExtraInfo();
    entry.transferred = saved.GetTransferred();
    entry.description = info.GetDescription();
    entry.password = info.GetPassword();
    entry.recipients = info.GetRecipients();
    // Only a whole file is finished: a row still joining its parts joins
    // again after a restart.
    entry.finished = row.IsFinished(false);
    entry.depth = static_cast<uint32_t>(std::max(0, saved.GetDepth()));
    entry.remoteOrKind = row.IsUpload() ? row.GetRemoteID() : wxString(row.IsFolder() ? "1" : "0");
    entry.rowDestination = row.GetInfo().GetDestination();
    entry.size = row.GetSize();
    entry.includeSubfolders = row.GetIncludeSubfolders();
    entry.shared = row.IsShared();
    return entry;
}

// The folder holding `file`, climbed up `depth` - 1 further levels.
wxString FolderOfSavedFile(const wxString& file, uint32_t depth) {
    wxFileName name(file);
    wxFileName folder = wxFileName::DirName(name.GetPath());
    for (uint32_t level = 1; level < depth && folder.GetDirCount() > 0; ++level) {
        folder.RemoveLastDir();
    }
    wxString path = folder.GetPath();
    return path.empty() ? wxString("/") : path;
}

}  // namespace

void PVTransferQueue::WriteSavedQueue(wxConfigBase& config) {
    const wxString path = config.GetPath();
    config.DeleteGroup(kGroup);
    config.SetPath(kGroup);
    int number = 0;
    for (const auto& shown : m_rows) {
        CPVFileTransfer& row = *shown->transfer;
        if (row.GetDepth() != 0) {
            continue;
        }
        m_host.DebugLog(wxString::Format("Saving %s transfer with id \"%s\" and status \"%s\"\n",
                                         row.IsFolder() ? "folder" : "file", row.GetRemoteID(),
                                         row.GetStatus()));
        wxString value;
        const auto protect = [this](const wxString& password, wxString& stored) {
            wxString error;
            const std::optional<wxString> made = ProtectPassword(password, &error);
            if (!made) {
                m_host.DebugLog("A transfer password could not be protected: " + error + "\n");
                return false;
            }
            stored = *made;
            return true;
        };
        if (!FormatSavedEntry(EntryOf(row), protect, value)) {
            m_host.ShowMessage(_("The transfer of ") + row.GetDisplayName(false, false) +
                               _(" is not saved: its password cannot be stored safely."));
            continue;
        }
        config.Write(wxString::Format("File%.4i", number++), value);
    }
    config.SetPath(path);
    config.Flush();
}

void PVTransferQueue::RestoreSavedQueue(wxConfigBase& config, const Adder& add) {
    const wxString path = config.GetPath();
    if (!config.HasGroup(kGroup)) {
        return;
    }
    config.SetPath(kGroup);
    std::vector<wxString> keys;
    wxString key;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(key, cookie); more; more = config.GetNextEntry(key, cookie)) {
        keys.push_back(key);
    }
    std::vector<std::pair<wxString, wxString>> entries;
    for (const wxString& name : keys) {
        entries.emplace_back(name, config.Read(name, wxString()));
    }
    config.SetPath(path);

    for (const auto& [name, value] : entries) {
        m_host.DebugLog(name + " -> " + MaskSavedEntry(value) + "\n");
        std::vector<wxString> problems;
        const auto reveal = [this, &name](const wxString& stored, wxString& password) {
            bool ok = true;
            password =
                RevealPassword(stored, "QueuedFiles/" + name, [&ok](const std::string&) { ok = false; });
            return ok;
        };
        const PVSavedEntry entry = ParseSavedEntry(value, reveal, &problems);
        for (const wxString& failed : problems) {
            m_host.Assert(failed);
        }
        m_host.DebugLog("Url: " + entry.url + "\nFile: " + entry.file + "\nDD: " + entry.destination +
                        "\nMFS: " + entry.maxFileSize + "\nID: " + entry.id + "\n");
        if (entry.file.empty()) {
            continue;
        }
        if (entry.upload && entry.passwordLost) {
            m_host.ShowMessage(_("Saved file ") + entry.file +
                               _(" not added to queue: its password could not be read"));
            continue;
        }
        // A second row for the same file or id would write the same part
        // files (and upload twice): a listed transfer is never added again.
        const wxString duplicateKey = entry.upload ? entry.file : entry.id;
        if (FindItem(duplicateKey, &CPVFileTransfer::CompareItem) >= 0) {
            m_host.ShowMessage(_("Saved file ") + entry.file + _(" not added to queue: duplicated"));
            continue;
        }
        const bool isFile = entry.upload ? entry.depth == 0 : entry.remoteOrKind == "0";
        PVAddRequest request;
        request.upload = entry.upload;
        request.isFile = isFile;
        request.name = entry.file;
        request.destination = entry.destination;
        if (entry.upload && !isFile) {
            request.name = FolderOfSavedFile(entry.file, entry.depth);
            request.destination = entry.rowDestination;
        }
        request.id = entry.upload ? entry.url : entry.id;
        request.description = entry.description;
        request.password = entry.password;
        request.recipients = entry.recipients;
        request.finished = isFile && entry.finished;
        request.includeSubfolders = entry.includeSubfolders;
        request.size = entry.size;
        request.shared = entry.shared;
        CPVFileTransfer* transfer = add(request);
        if (transfer == nullptr) {
            continue;
        }
        if (entry.upload) {
            // The bytes the service already holds of the saved file (of a
            // folder: of the file it was working on) are not sent again.
            transfer->SetUploadResume(entry.file, entry.url, entry.finished, entry.transferred);
        }
        if (entry.upload && !isFile && !entry.remoteOrKind.empty()) {
            // The folder made for it by the earlier run: it verifies what
            // is there rather than making a second one.
            transfer->SetRemoteFolderID(entry.remoteOrKind);
        }
        if (!isFile && entry.finished) {
            transfer->FinishTransfer(false);
        }
        if (transfer->GetTransferred() > 0 || transfer->IsFolder()) {
            RefreshContainingRow(transfer);
        }
    }
}

CPVFileTransfer* PVTransferQueue::AddTransfer(PVTransferHost& transfers, const PVAddRequest& request) {
    std::unique_ptr<CPVFileTransfer> transfer = MakeTransfer(transfers, request);
    if (request.finished) {
        transfer->FinishTransfer(false);
    }
    CPVFileTransfer* added = transfer.get();
    InsertRow(std::move(transfer));
    return added;
}
