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
            transfer.OnWorkerEnded(event.GetResultThread(), event.GetResult(), event.GetMessage());
            return true;
        case funct_downloadgetinfo: {
            const libpvapi::DownloadInfo* info = funct->GetDownloadInfo();
            if (event.GetResult() != 0 || info == nullptr) {
                transfer.SetError(event.GetMessage());
                return true;
            }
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

void ApplyTransferProgress(CPVFileTransfer& transfer, const CPVAPIEvent& event) {
    if (transfer.IsError()) {
        return;
    }
    if (!transfer.UpdateThreadProgress(event.GetResultThread(), static_cast<uint64_t>(event.GetProgress()),
                                       event.GetTime())) {
        transfer.SetError(_("Inconsistent internal status"));
    }
}

void ApplyJoinResult(CPVFileTransfer& transfer, const CPVAPIEvent& event) {
    transfer.OnJoinFinished(event.GetResult(), event.GetMessage(), event.GetResultID());
}
