/*
 * Keeps what transfers ask for in vectors and answers at once as if the request had been accepted.
 * No reply ever follows by itself, so a test feeds the result to the transfer. Part starts also
 * create a worker identity, which counts as live until EndWorker names it. TransferFile goes
 * further when a tree is set and really starts the child.
 */
#include "TransferTestHost.h"

#include <algorithm>

#include "PVFileTransfer.h"
#include "PVRateCell.h"

bool RecordingTransferHost::AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id,
                                            const wxString& password) {
    // Request is filled by position: kind, transfer, id, password, shared, name. A new field in
    // the middle would shift the values in each of these calls.
    requests.push_back({"download-info", &transfer, id, password, false, wxString()});
    return true;
}

bool RecordingTransferHost::AskFolderInfo(CPVFileTransfer& transfer, const wxString& id, bool shared) {
    requests.push_back({"folder-info", &transfer, id, wxString(), shared, wxString()});
    return true;
}

bool RecordingTransferHost::AskFolderContents(CPVFileTransfer& transfer, const wxString& id, bool shared) {
    requests.push_back({"folder-contents", &transfer, id, wxString(), shared, wxString()});
    return true;
}

bool RecordingTransferHost::AskUploadInfo(CPVFileTransfer& transfer) {
    requests.push_back({"upload-info", &transfer, wxString(), wxString(), false, wxString()});
    return true;
}

bool RecordingTransferHost::AskCreateFolder(CPVFileTransfer& transfer, const wxString& name, bool shared,
                                            const wxString& parentId) {
    requests.push_back({"folder-create", &transfer, parentId, wxString(), shared, name});
    return true;
}

bool RecordingTransferHost::SendFolderMail(const wxString& folderId, const wxString& emails,
                                           const wxString& message) {
    mails.push_back({folderId, emails, message});
    return true;
}

bool RecordingTransferHost::TransferFile(CPVFileTransfer& transfer) {
    // Recorded before the tree is looked at, so the order of starts can be read in both modes.
    started.push_back(&transfer);
    if (tree == nullptr) {
        return false;
    }
    // Only a paused file is resumed; a paused folder goes through Start like a fresh transfer.
    if (transfer.IsPaused() && !transfer.IsFolder()) {
        transfer.Resume();
    } else {
        transfer.Start();
    }
    std::vector<CPVFileTransfer*> running;
    int completed = 0;
    // Counted after the start, so the child just started is included. With mostRunning at 2, the
    // first running child gives false and the second true, which tells the caller that the limit
    // is reached.
    tree->CountTransfers(running, completed);
    return static_cast<int>(running.size()) >= mostRunning;
}

namespace {

// Each worker gets its own int, whose address identifies it, and its own control block. The ints
// stay in ids, so the address of an ended worker does not come back for a new one.
PVPartWorker NewWorker(std::vector<std::unique_ptr<int>>& ids) {
    ids.push_back(std::make_unique<int>(0));
    PVPartWorker worker;
    worker.id = ids.back().get();
    worker.control = std::make_shared<PVWorkerControl>();
    return worker;
}

}  // namespace

PVPartWorker RecordingTransferHost::StartDownloadPart(CPVFileTransfer& transfer,
                                                      const PVDownloadPartRequest& request,
                                                      std::shared_ptr<PVRateCell> rate) {
    if (!failNextStart.empty()) {
        // Copied and cleared before the throw, so just one start fails and the next succeeds. The
        // text is thrown as a wxString, and no part is recorded.
        const wxString text = failNextStart;
        failNextStart.clear();
        throw text;
    }
    // A snapshot, as the parent's limit may change later; 0 when there is no rate cell or no
    // parent. It must be read before rate is moved into the part.
    const uint64_t budget = rate && rate->GetParent() ? rate->GetParent()->GetBytesPerSecond() : 0;
    StartedPart part{&transfer, request, {}, false, NewWorker(m_ids), std::move(rate), budget};
    parts.push_back(part);
    // The recorded worker and the returned one are copies sharing one control block, so a test can
    // reach the transfer's block through parts.
    return part.worker;
}

PVPartWorker RecordingTransferHost::StartUploadPart(CPVFileTransfer& transfer,
                                                    const PVUploadPartRequest& request,
                                                    std::shared_ptr<PVRateCell> rate) {
    if (!failNextStart.empty()) {
        const wxString text = failNextStart;
        failNextStart.clear();
        throw text;
    }
    // For uploads the budget is recorded as 0 without looking at the parent cell.
    StartedPart part{&transfer, {}, request, true, NewWorker(m_ids), std::move(rate), 0};
    parts.push_back(part);
    return part.worker;
}

bool RecordingTransferHost::IsLiveWorker(const PVPartWorker& worker) {
    // Workers are matched by address alone. One that was never ended counts as live, even if this
    // host did not start it.
    return std::find(m_ended.begin(), m_ended.end(), worker.id) == m_ended.end();
}

void RecordingTransferHost::EndWorker(const PVPartWorker& worker) {
    m_ended.push_back(worker.id);
}

void RecordingTransferHost::ShowMessage(const wxString& text, bool popup) {
    messages.emplace_back(text, popup);
    if (popup && whileBoxShows) {
        // Moved out and cleared before it runs, so a popup shown by the step itself does not run
        // it again, and the step may set a new one for the next box. Messages without a popup
        // leave it waiting.
        const std::function<void()> step = std::move(whileBoxShows);
        whileBoxShows = nullptr;
        step();
    }
}

void RecordingTransferHost::PlaySoundEvent(const wxString& key, const wxString& defaultFile) {
    static_cast<void>(defaultFile);
    sounds.push_back(key);
}

PVExistingTargetChoice RecordingTransferHost::AskExistingTarget(const wxString& name,
                                                                const wxString& candidate) {
    asked.emplace_back(name, candidate);
    return choice;
}

std::vector<RecordingTransferHost::Request> RecordingTransferHost::RequestsOf(const std::string& kind) const {
    std::vector<Request> found;
    for (const Request& request : requests) {
        if (request.kind == kind) {
            // Copies, so the result stays as it was when further requests arrive.
            found.push_back(request);
        }
    }
    return found;
}

bool RecordingTransferHost::StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer) {
    static_cast<void>(transfer);
    joins.push_back(request);
    // AddCompletionThreadCount raises the same counter, so joinsStarted can be higher than the
    // number of entries in joins.
    ++joinsStarted;
    return true;
}
