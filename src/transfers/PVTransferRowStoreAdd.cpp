// Adding one transfer the user asked for to the queue.

#include <wx/filename.h>
#include <wx/intl.h>

#include "PVAddSteps.h"
#include "PVFileTransfer.h"
#include "PVTransferHost.h"
#include "PVTransferRowStore.h"

// Builds transfers from add requests and puts the ones the user asked for into the list. The
// prompting AddTransfer first settles the request through up to two dialogs, then has MakeTransfer
// build the object, and only then hands it to InsertRow; a refusal before that point leaves the
// list untouched. The dialogs must come first because the transfer is built from the size,
// subfolder choice and destination they may change. While a dialog is open, gathering of debug
// lines is suspended through the flag that GatherDebugLog keeps.
std::unique_ptr<CPVFileTransfer> PVTransferRowStore::MakeTransfer(PVTransferHost& transfers,
                                                                  const PVAddRequest& request) {
    if (request.upload) {
        // The request's id and shared flag are not used for an upload; a restore hands over the
        // saved address afterwards, through SetUploadResume.
        return std::make_unique<CPVFileTransfer>(transfers, CPVFileTransfer::Upload()
                                                                .Path(request.name)
                                                                .Destination(request.destination)
                                                                .Description(request.description)
                                                                .Password(request.password)
                                                                .Recipients(request.recipients)
                                                                .IsFile(request.isFile)
                                                                .IncludeSubfolders(request.includeSubfolders)
                                                                .Size(request.size)
                                                                .CreateShared(request.topFolderOnly));
    }
    // The name's last component, as wxFileName gives it (after the last "/").
    const wxString file = request.name.AfterLast('/');
    // "docs/a.txt" gives the file "a.txt", and a name without a slash stays whole. "docs/" or an
    // empty name leaves nothing, so the id stands in as the file name.
    return std::make_unique<CPVFileTransfer>(transfers, CPVFileTransfer::Download()
                                                            .Url(request.id)
                                                            .File(file.empty() ? request.id : file)
                                                            .Destination(request.destination)
                                                            .Shared(request.shared)
                                                            .IsFile(request.isFile)
                                                            .IncludeSubfolders(request.includeSubfolders)
                                                            .Size(request.size));
}

void PVTransferRowStore::GatherDebugLog(bool gather) {
    // The host hears only of real changes, so repeating a call with the same value does nothing.
    if (gather != m_gathering_debug_log) {
        m_gathering_debug_log = gather;
        m_host.GatherDebugLog(gather);
    }
}

bool PVTransferRowStore::AskWithDebugLogWritten(const std::function<bool()>& ask) {
    // The earlier state is put back afterwards, not simply true: outside a restore it is false,
    // and a dialog must not start gathering.
    const bool gathering = m_gathering_debug_log;
    GatherDebugLog(false);
    const bool answer = ask();
    GatherDebugLog(gathering);
    return answer;
}

void PVTransferRowStore::MarkRestoredFinished(CPVFileTransfer& transfer) {
    transfer.SetState(CPVFileTransfer::State::Finished);
}

CPVFileTransfer* PVTransferRowStore::AddTransfer(PVTransferHost& transfers, PVAddRequest request,
                                                 PVAddPrompts& prompts) {
    if (NeedsFolderAddDialog(request)) {
        // The dialog works on copies, which reach the request only after a yes.
        uint64_t size = request.size;
        bool include = request.includeSubfolders;
        if (!AskWithDebugLogWritten([&] {
                return prompts.ConfirmFolder(FolderAddSubject(request), !request.upload, request.shared, size,
                                             include);
            })) {
            m_host.DebugLog("The folder add dialog was cancelled, " + request.name + " is not added\n");
            return nullptr;
        }
        request.size = size;
        request.includeSubfolders = include;
    }
    // Quiet is not looked at here, so a restored download can prompt too. A finished one keeps its
    // row even when its folder is gone.
    if (!request.upload && !request.finished && !wxFileName::DirExists(request.destination)) {
        wxString chosen;
        if (!AskWithDebugLogWritten([&] {
                return prompts.ChooseFolder(
                    MissingDestinationMessage(request.id, request.name, request.destination),
                    prompts.DefaultDownloadFolder(), chosen);
            }) ||
            chosen.empty()) {
            // A yes with no folder chosen counts as a refusal.
            m_host.ShowMessage(_("Download of file ") + "\"" + request.name + "\"" +
                               _(" removed because the destination folder doesn't exist."));
            return nullptr;
        }
        request.destination = WithOneTrailingSeparator(chosen);
    }
    std::unique_ptr<CPVFileTransfer> transfer = MakeTransfer(transfers, request);
    // The size asked for is the built transfer's, not the request's. An empty single file passes
    // and is queued.
    if (transfer->IsFolder() && !request.quiet && transfer->GetSize() == 0) {
        // Nothing to transfer; a restored folder keeps its row all the same.
        m_host.DebugLog("The folder " + request.name + " is empty and is not queued\n");
        return nullptr;
    }
    if (request.finished) {
        MarkRestoredFinished(*transfer);
    }
    // Taken before the move, which leaves the unique_ptr null; from then on the row owns the
    // transfer and this pointer only borrows it.
    CPVFileTransfer* added = transfer.get();
    if (InsertRow(std::move(transfer)) < 0) {
        m_host.ShowMessage(_("ERROR: Transfer for ") + request.destination + _(" couldn't be queued"));
        return nullptr;
    }
    if (!request.quiet) {
        transfers.PlaySoundEvent("SoundTransferAdded", "transfer_added.wav");
    }
    RefreshTransfer(added, true);
    return added;
}
