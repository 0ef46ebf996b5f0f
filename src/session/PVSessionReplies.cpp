// Successful replies of service calls, by call id: the login, the account
// figures, upload and download information, and the folder replies of folder
// transfers; the remote browsers' own replies go to them.

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVFileTransfer.h"
#include "PVMiscFunctions.h"
#include "PVResultTexts.h"
#include "PVServices.h"
#include "PVSession.h"
#include "PVSessionHost.h"
#include "PVTransferResults.h"
#include "PVTransferRows.h"

void PVSession::ProcessReply(CPVAPIEvent& event, CAPIFunctionoid& funct) {
    const int callId = funct.GetFunct();
    switch (callId) {
        case funct_login:
            if (const libpvapi::AuthInfo* auth = funct.GetAuthInfo()) {
                ApplyLogin(*auth);
            } else {
                wxFAIL_MSG("login reply without its record");
            }
            return;
        case funct_checksession:
            if (const libpvapi::SessionInfo* session = funct.GetSessionInfo()) {
                m_services.account.EditAuthInfo().session_info = *session;
            } else {
                wxFAIL_MSG("account figures without their record");
            }
            return;
        case funct_logout:
            return;
        case funct_uploadgetinfo:
            if (const libpvapi::UploadInfo* info = funct.GetUploadInfo()) {
                ApplyUploadInfoReply(event, *info);
            } else {
                wxFAIL_MSG("upload information without its record");
            }
            return;
        case funct_downloadgetinfo:
            ApplyDownloadInfoReply(event, funct);
            return;
        default:
            break;
    }
    if (CPVFileTransfer* transfer = event.GetResultTransfer()) {
        // A folder transfer's listing, folder information or new remote folder:
        // applied to the tree of the row that holds it, whose setup goes on.
        PVTransferRows* rows = m_host.GetTransferRows();
        CPVFileTransfer* top = rows != nullptr ? rows->FindRowTransfer(transfer) : nullptr;
        if (top == nullptr) {
            DebugPrintf("Folder event from a deleted transfer - Ignoring it.");
        } else if (ApplyFolderResult(*top, event)) {
            rows->RefreshTransfer(*top, true);
            // A folder made for an upload shows in the remote browser when
            // it lies in the folder shown there.
            const libpvapi::FolderInfo* created = funct.GetFolderInfo();
            if (callId == funct_foldercreate && created != nullptr) {
                m_host.ApplyFolderRecord(event, *created);
            }
        } else {
            DebugPrintf("ERROR: Unsupported method on folder transfer reply (%i)!\n", callId);
        }
        return;
    }
    // The remote browsers' own calls: listings, file and folder information,
    // deletions and moves with their error lists, sent links.
    if (!m_host.ApplyBrowserResult(event)) {
        DebugPrintf("ERROR: Unsupported method on reply (%i)!\n", callId);
    }
}

void PVSession::ApplyLogin(const libpvapi::AuthInfo& auth) {
    PVAccountState& account = m_services.account;
    const bool heldBefore = IsLoggedIn();
    if (!heldBefore && auth.membership_ends == 0 &&
        wxString::FromUTF8(auth.membership_type.c_str()).Lower() != "lite") {
        ShowAccountExpired(FromUtf8(auth.membership_type));
    }
    account.SetAuthInfo(auth);
    wxASSERT(!account.GetSession().empty());
    m_relogging = false;
    const bool waited = m_host.OnLoginResult(true, false);
    if (!waited && !heldBefore) {
        account.EditAuthInfo().session_key.clear();
        DebugPrintf("WARNING: Ignored result of already cancelled login attempt\n");
        return;
    }
    DebugPrintf("\tNew session key received: %s\n", MaskSessionKey(account.GetSession()).c_str());
    if (!m_sessionqueue.IsEmpty() && m_sessionqueue.User().CmpNoCase(m_loginuser) != 0) {
        // Parked calls belong to the account they were made for.
        DebugPrintf("Another account logged in: %i parked calls dropped\n",
                    static_cast<int>(m_sessionqueue.Count()));
        EmptySessionQueue();
    }
    ResubmitQueuedCalls();
    // Only now, after the frame's connected state has seen the count (a
    // renewed session does not restore the saved queue again): an accepted
    // re-login starts the count afresh, so that a long session can be
    // renewed any number of times.
    m_renewal.Renewed();
}

void PVSession::ApplyUploadInfoReply(CPVAPIEvent& event, const libpvapi::UploadInfo& info) {
    CPVFileTransfer* transfer = event.GetResultTransfer();
    if (transfer == nullptr || m_queued_uploads.IsEmpty()) {
        DebugPrintf("Upload information without a waiting upload\n");
        return;
    }
    const int index = m_queued_uploads.Index(transfer->GetLocalPath(), true);
    if (index == wxNOT_FOUND) {
        DebugPrintf("WARNING: File upload was for a path that is not queued anymore \"%s\" (?), ignoring\n",
                    static_cast<const char*>(transfer->GetMatchKey().utf8_str()));
        return;
    }
    m_queued_uploads.RemoveAt(static_cast<size_t>(index));
    StartUpload(transfer, FromUtf8(info.url), info.max_file_size, FromUtf8(info.upload_identifier),
                FromUtf8(info.extra_info));
}

void PVSession::ApplyDownloadInfoReply(CPVAPIEvent& event, CAPIFunctionoid& funct) {
    CPVFileTransfer* transfer = event.GetResultTransfer();
    const libpvapi::DownloadInfo* info = funct.GetDownloadInfo();
    wxASSERT_MSG(info != nullptr, "download information without its record");
    PVTransferRows* rows = m_host.GetTransferRows();
    if (transfer == nullptr || info == nullptr || rows == nullptr ||
        rows->FindRowTransfer(transfer) == nullptr) {
        DebugPrintf("Download information for a transfer no longer listed\n");
        return;
    }
    // The list sets the link, the size and "Queued" and starts a transfer
    // that waited for it; the parts waiting for a new link go on with it.
    rows->UpdateDownloadInfo(*transfer, FromUtf8(info->name), FromUtf8(info->url), info->file_size);
}
