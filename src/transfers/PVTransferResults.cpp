/*
 * Carries the outcome of an event to the transfer it is for. A worker's end, a progress figure or
 * a finished join goes to one transfer, while a folder reply goes to a node of a tree whose setup
 * then goes on from the top. A failed request becomes an error on the transfer that waited for it.
 * Where a function answers false, it has changed nothing, and the event is left to the caller.
 */
#include "PVTransferResults.h"

#include <wx/intl.h>

#include <cstdint>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVFileTransfer.h"
#include "PVMiscFunctions.h"

bool ApplyTransferResult(CPVFileTransfer& transfer, CPVAPIEvent& event) {
    CAPIFunctionoid* funct = event.GetResultFunct();
    if (funct == nullptr) {
        return false;
    }
    switch (funct->GetFunct()) {
        case funct_upload:
        case funct_download:
            transfer.OnWorkerEnded(event.GetResultThread(), event.GetResult(), event.GetMessage(),
                                   funct->GetServiceCount());
            return true;
        case funct_downloadgetinfo: {
            const libpvapi::DownloadInfo* info = funct->GetDownloadInfo();
            // A reply without its record is treated like a failed request, so that the code below
            // can read the record.
            if (event.GetResult() != 0 || info == nullptr) {
                transfer.SetError(event.GetMessage());
                return true;
            }
            // The cast turns a negative size into a huge one: -1 becomes 18446744073709551615,
            // which IsFileSize refuses.
            transfer.ApplyDownloadInfo(Utf8ToString(info->url.c_str()),
                                       static_cast<uint64_t>(info->file_size),
                                       Utf8ToString(info->name.c_str()));
            return true;
        }
        case funct_uploadgetinfo: {
            const libpvapi::UploadInfo* info = funct->GetUploadInfo();
            if (event.GetResult() != 0 || info == nullptr) {
                transfer.SetError(event.GetMessage());
                return true;
            }
            transfer.ApplyUploadInfo(
                Utf8ToString(info->url.c_str()), static_cast<uint64_t>(info->max_file_size),
                Utf8ToString(info->upload_identifier.c_str()), Utf8ToString(info->extra_info.c_str()));
            return true;
        }
        default:
            return false;
    }
}

void ApplyTransferProgress(CPVFileTransfer& top, CPVFileTransfer& transfer, const CPVAPIEvent& event) {
    // Progress that arrives after an error is dropped, so it changes neither the transfer nor its
    // folder's totals.
    if (transfer.IsError()) {
        return;
    }
    if (!transfer.UpdateThreadProgress(event.GetResultThread(), static_cast<uint64_t>(event.GetProgress()),
                                       event.GetTime())) {
        transfer.SetError(_("Inconsistent internal status"));
    } else if (&top != &transfer) {
        top.UpdateFolderTotals(event.GetTime());
    }
}

void ApplyJoinResult(CPVFileTransfer& transfer, const CPVAPIEvent& event) {
    transfer.OnJoinFinished(event.GetResult(), event.GetMessage(), event.GetResultID());
}

bool ApplyFolderResult(CPVFileTransfer& top, CPVAPIEvent& event) {
    CAPIFunctionoid* funct = event.GetResultFunct();
    CPVFileTransfer* target = event.GetResultTransfer();
    // The event's pointer is looked up in the tree before anything is called on it.
    if (funct == nullptr || target == nullptr || !top.Contains(target)) {
        return false;
    }
    const int call = funct->GetFunct();
    if (call != funct_foldergetinfo && call != funct_getfoldercontents &&
        call != funct_getsharedfoldercontents && call != funct_foldercreate) {
        return false;
    }
    if (event.GetResult() != 0) {
        // Without this the folder would wait for its reply for ever.
        target->SetError(event.GetMessage());
    } else if (call == funct_foldergetinfo) {
        if (const libpvapi::FolderInfo* info = funct->GetFolderInfo()) {
            target->SetFolderInfo(*info, false);
        }
    } else if (call == funct_getfoldercontents) {
        if (const libpvapi::FolderContents* contents = funct->GetFolderContents()) {
            target->SetFolderContents(*contents);
        }
    } else if (call == funct_getsharedfoldercontents) {
        if (const libpvapi::SharedFolderInfo* shared = funct->GetSharedFolder()) {
            // A shared folder's reply brings the folder's record and its contents together. The
            // flag is worked out before the call, from whether the folder still waited for its
            // information; the contents follow the record.
            target->SetFolderInfo(shared->folder, !target->IsWaitingFolderInfo());
            target->SetFolderContents(shared->contents);
        }
    } else if (const libpvapi::FolderInfo* created = funct->GetFolderInfo()) {
        target->SetRemoteFolderCreated(Utf8ToString(created->id.c_str()));
    }
    // This runs after a failed reply too, so that the rest of the tree does not stop at one
    // errored folder.
    top.ContinueFolderSetup();
    if (top.IsFolder() && target != &top) {
        top.UpdateFolderStatus();
    }
    return true;
}
