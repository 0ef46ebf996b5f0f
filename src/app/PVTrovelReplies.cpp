// Successful replies of service calls, by call id: the login, the account
// figures, upload and download information, file and folder information for
// the remote browser, deletions and moves with their error lists, listings
// and sent links.

#include <wx/config.h>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVBrowserPane.h"
#include "PVDispatchTargets.h"
#include "PVFileBrowserItem.h"
#include "PVFileTransfer.h"
#include "PVMainGUI.h"
#include "PVMessageBox.h"
#include "PVMiscFunctions.h"
#include "PVResultTexts.h"
#include "PVTransferResults.h"
#include "PVTrovel.h"

namespace {

// Reads up to the first NUL; bytes that are not valid UTF-8 give an empty text.
wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// An item that gets an id and nothing more makes UpdateItem drop the row with that id; one filled
// from a record carries the row's new contents. The handlers below choose between the two by
// comparing the record's folder with the folder shown.
std::unique_ptr<PVFileBrowserItem> BareItem() {
    return std::make_unique<PVFileBrowserItemRemote>(wxString());
}

}  // namespace

// Picks the handler by call id. The record getters can answer null, so each case that uses a
// record tests it first; a missing one raises a debug assertion and the reply changes nothing.
void CPVTrovel::ProcessReply(CPVAPIEvent& event, CAPIFunctionoid& funct) {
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
                // Just the account figures are replaced; the session key and the rest of the login
                // record stay as they were.
                m_authinfo.session_info = *session;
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
            ApplyDownloadInfoReply(event);
            return;
        case funct_filegetinfo:
        case funct_filesetinfo:
            if (const libpvapi::FileInfo* info = funct.GetFileInfo()) {
                // The flag tells a query from a change, because only a query's answer may remove a
                // row from the listing.
                ApplyFileInfo(event, *info, callId == funct_filegetinfo);
            } else {
                wxFAIL_MSG("file information without its record");
            }
            return;
        case funct_filedelete:
        case funct_folderdelete:
        case funct_foldermove:
            if (const PVItemResults* results = funct.GetItemResults()) {
                // Only the first folder of a move is looked up. When the main listing has no item
                // with its id there is no row to take out, so the listing is loaded anew instead.
                if (callId == funct_foldermove && !results->folders.empty() && results->folders.front()) {
                    PVRemoteListing* browser = GetMainRemoteListing();
                    if (browser != nullptr &&
                        browser->FindItemByID(FromUtf8(results->folders.front()->id)).empty()) {
                        browser->Populate(false);
                        return;
                    }
                }
                // Folder deletions and folder moves both end in rows being removed; the operation
                // word and the folder flag choose the list to walk and the wording of the errors.
                ApplyRemovedItems(*results, callId == funct_foldermove ? "move" : "delete",
                                  callId != funct_filedelete);
            } else {
                wxFAIL_MSG("item results without their record");
            }
            return;
        case funct_filemovetofolder:
            if (const PVItemResults* results = funct.GetItemResults()) {
                ApplyMovedFiles(*results);
            } else {
                wxFAIL_MSG("item results without their record");
            }
            return;
        case funct_getfoldercontents:
        case funct_getsharedfoldercontents:
            ApplyFolderListing(event, funct);
            return;
        case funct_foldergetinfo:
        case funct_foldercreate:
        case funct_foldersetinfo:
            if (const libpvapi::FolderInfo* info = funct.GetFolderInfo()) {
                // A folder query returns here and leaves the listings alone; the code below is for
                // created and changed folders.
                if (callId == funct_foldergetinfo) {
                    ApplyFolderInfo(event, *info);
                    return;
                }
                PVRemoteListing* main = GetMainRemoteListing();
                if (callId == funct_foldercreate) {
                    if (event.GetResultTransfer() != nullptr) {
                        // A remote folder made for a folder upload: the folder
                        // handling of the transfer takes it from here.
                        DebugPrintf("Folder created for a folder transfer: %s\n", info->id.c_str());
                    }
                    // The new folder gets a row in the main listing only if its parent is the
                    // folder shown there. This is done apart from the owner's listing below, which
                    // may be missing.
                    if (main != nullptr &&
                        FromUtf8(info->parent_folder_id) == main->GetCurrentFolderID(false)) {
                        auto item = BareItem();
                        item->SetFromFolderRecord(*info, false);
                        main->UpdateItem(*item);
                    }
                }
                PVRemoteListing* browser = GetOwnerListing(event.GetOwner());
                if (browser == nullptr) {
                    return;
                }
                auto item = BareItem();
                // The id is set before the folder test, so that a folder whose parent is not shown
                // still reaches UpdateItem with its id and loses its row.
                item->SetFolderID(FromUtf8(info->id));
                if (FromUtf8(info->parent_folder_id) == browser->GetCurrentFolderID(false)) {
                    item->SetFromFolderRecord(*info, false);
                }
                browser->UpdateItem(*item);
            } else {
                wxFAIL_MSG("folder information without its record");
            }
            return;
        case funct_filesendmail:
        case funct_foldersendmail:
            ShowMessage(_("The link with id \"") + event.GetResultID() +
                            _("\" was sent correctly to the destination email(s)."),
                        false);
            return;
        default:
            // A call id without a case above is only logged, so a new kind of call needs its own
            // case here.
            DebugPrintf("ERROR: Unsupported method on reply (%i)!\n", callId);
            return;
    }
}

// Takes over a new session in a fixed order: note whether one was held, store the record, tell the
// main window, then deal with the parked calls. The calls go out last because they need the new
// key and must belong to this account.
void CPVTrovel::ApplyLogin(const libpvapi::AuthInfo& auth) {
    // Read before m_authinfo is overwritten below; afterwards the old state could no longer be
    // told.
    const bool heldBefore = IsLoggedIn();
    // Only a login without an earlier session can show the notice, so re-logins do not repeat it.
    // The type is compared in lower case: "Lite" is passed over, while any other type with an end
    // of 0 is reported.
    if (!heldBefore && auth.membership_ends == 0 &&
        wxString::FromUTF8(auth.membership_type.c_str()).Lower() != "lite") {
        ShowAccountExpired(FromUtf8(auth.membership_type));
    }
    m_authinfo = auth;
    wxASSERT(!m_authinfo.session_key.empty());
    // The flag is cleared at once but its old value is still needed at the end, to decide about
    // the failure count.
    const bool automatic = m_relogging;
    m_relogging = false;
    const bool waited = m_maingui != nullptr && m_maingui->OnLoginResult(true, false);
    // Nobody waited and no session was held, so the user gave up on this login: the key just
    // stored is removed again and no parked call is sent. With an earlier session the new key is
    // kept even if nobody waited.
    if (!waited && !heldBefore) {
        m_authinfo.session_key.clear();
        DebugPrintf("WARNING: Ignored result of already cancelled login attempt\n");
        return;
    }
    DebugPrintf("\tNew session key received: %s\n", MaskSessionKey(m_authinfo.session_key).c_str());
    // Must come before ResubmitQueuedCalls, or one account's calls would run under another's
    // session. Names that differ only in case count as the same account.
    if (!m_sessionqueue.empty() && m_queueuser.CmpNoCase(m_loginuser) != 0) {
        // Parked calls belong to the account they were made for.
        DebugPrintf("Another account logged in: %i parked calls dropped\n",
                    static_cast<int>(m_sessionqueue.size()));
        EmptySessionQueue();
    }
    ResubmitQueuedCalls();
    // Automatic re-logins add up until the user's own login is accepted, so
    // that a service refusing every new session is not asked for ever.
    if (!automatic) {
        m_failedlogins = 0;
    }
}

// Matches the reply to a waiting upload by its local path, with case respected, and starts the
// upload with the address and limits the service gave.
void CPVTrovel::ApplyUploadInfoReply(CPVAPIEvent& event, const libpvapi::UploadInfo& info) {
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
    // Removing the entry before the start means a second reply for the same path finds nothing to
    // start, unless the path was queued twice; then one entry goes per reply.
    m_queued_uploads.RemoveAt(static_cast<size_t>(index));
    StartUpload(transfer, FromUtf8(info.url), info.max_file_size, FromUtf8(info.upload_identifier),
                FromUtf8(info.extra_info));
}

void CPVTrovel::ApplyDownloadInfoReply(CPVAPIEvent& event) {
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = GetTransferRows();
    // The pointer is only compared with the listed transfers here. It is dereferenced after a row
    // was found for it, since the transfer may have left the list while the call was running.
    if (transfer == nullptr || rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        DebugPrintf("Download information for a transfer no longer listed\n");
        return;
    }
    if (!ApplyTransferResult(*transfer, event)) {
        return;
    }
    // The rows and the transfer are looked up again, not reused from above, so that nothing is
    // refreshed if either went away while the result was applied.
    if ((rows = GetTransferRows()) != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
        rows->RefreshTransfer(*transfer, true);
    }
}

// A file in the shown folder gets its row refreshed from the record. For a file elsewhere, a query
// removes the row and a change leaves the listing untouched.
void CPVTrovel::ApplyFileInfo(const CPVAPIEvent&, const libpvapi::FileInfo& info, bool getInfo) {
    PVRemoteListing* browser = GetMainRemoteListing();
    if (browser == nullptr) {
        return;
    }
    auto item = BareItem();
    item->SetFileID(FromUtf8(info.id));
    if (FromUtf8(info.folder_id) == browser->GetCurrentFolderID(false)) {
        item->SetFromFileRecord(info);
        browser->UpdateItem(*item);
    } else if (getInfo) {
        // The file is not in the shown folder (any more): its row goes.
        browser->UpdateItem(*item);
    }
}

// Takes the rows of the items that succeeded out of the main listing, then reports those that
// failed. Only the list chosen by the folder flag is walked.
void CPVTrovel::ApplyRemovedItems(const PVItemResults& results, const wxString& operation, bool folders) {
    if (PVRemoteListing* browser = GetMainRemoteListing()) {
        if (folders) {
            for (const auto& folder : results.folders) {
                auto item = BareItem();
                item->SetFolderID(FromUtf8(folder->id));
                browser->UpdateItem(*item);
            }
        } else {
            for (const auto& file : results.files) {
                auto item = BareItem();
                item->SetFileID(FromUtf8(file->id));
                browser->UpdateItem(*item);
            }
        }
    }
    // Outside the listing test, so errors are reported even when there is no main listing.
    ShowErrorList(results.errors, operation, folders ? "folder" : "file");
}

void CPVTrovel::ApplyMovedFiles(const PVItemResults& results) {
    if (PVRemoteListing* browser = GetMainRemoteListing()) {
        const wxString shown = browser->GetCurrentFolderID(false);
        for (const auto& file : results.files) {
            auto item = BareItem();
            // The record names the folder the file is in now. If that is the shown one the row is
            // filled in, otherwise the id alone makes the row go.
            if (FromUtf8(file->folder_id) == shown) {
                item->SetFromFileRecord(*file);
            } else {
                item->SetFileID(FromUtf8(file->id));
            }
            browser->UpdateItem(*item);
        }
    }
    ShowErrorList(results.errors, "move", "file");
}

// Fills the listing that asked for a folder's contents. Shared and ordinary folders arrive in
// different records, but both are reduced to one contents pointer, so the rows are built by the
// same code.
void CPVTrovel::ApplyFolderListing(CPVAPIEvent& event, CAPIFunctionoid& funct) {
    const bool shared = funct.GetFunct() == funct_getsharedfoldercontents;
    const char* const prefix = shared ? "shared " : "";
    const libpvapi::SharedFolderInfo* sharedInfo = shared ? funct.GetSharedFolder() : nullptr;
    const libpvapi::FolderContents* contents =
        shared ? (sharedInfo != nullptr ? &sharedInfo->contents : nullptr) : funct.GetFolderContents();
    wxASSERT(contents != nullptr);
    // Needed besides the assertion, which does nothing in builds that compile assertions out.
    if (contents == nullptr) {
        return;
    }
    // Contents fetched for a transfer must not end up as rows in a browser, so this branch returns
    // whether or not the transfer is still known.
    if (event.GetResultTransfer() != nullptr) {
        DebugPrintf("Received %sfolder contents for a folder transfer\n", prefix);
        if (!IsTransferKnown(event.GetResultTransfer())) {
            DebugPrintf("%sFolder contents event from a deleted transfer - Ignoring it.",
                        shared ? "Shared " : "");
        }
        return;
    }
    DebugPrintf("Received %sfolder contents for remote browser\n", prefix);
    PVRemoteListing* browser = GetOwnerListing(event.GetOwner());
    if (browser == nullptr) {
        return;
    }
    const wxString shownId = browser->GetCurrentFolderID(shared);
    // A late reply is dropped: if folder A was asked for and the listing has since gone on to B,
    // A's rows would otherwise appear under B.
    if (event.GetResultID() != shownId) {
        DebugPrintf("Wrong folder on %sfolder contents folders (\"%s\"!=\"%s\")\n", prefix,
                    static_cast<const char*>(shownId.utf8_str()),
                    static_cast<const char*>(event.GetResultID().utf8_str()));
        return;
    }
    for (const auto& folder : contents->folders) {
        auto item = BareItem();
        item->SetFromFolderRecord(*folder, shared);
        // AddItem is given ownership, so the item must not be used after this call.
        browser->AddItem(std::move(item));
    }
    for (const auto& file : contents->files) {
        auto item = BareItem();
        item->SetFromFileRecord(*file);
        browser->AddItem(std::move(item));
    }
    // Ends the filling once all rows are added, and is reached for an empty folder too. It comes
    // before the server's message, so the listing is complete when the box opens.
    browser->PopulateEnd();
    if (!contents->message.empty()) {
        PVMessageBox(FromUtf8(contents->message), _("Server message"), wxOK | wxICON_INFORMATION, m_maingui);
    }
    if (shared && sharedInfo != nullptr) {
        PVRemoteListing* main = GetMainRemoteListing();
        // Only the general ":Shared/" path is replaced, now that the folder's name is known: a
        // folder named "Photos" gives ":Photos/". A path that already differs is left as it is.
        if (main != nullptr && main->GetDisplayPath() == ":Shared/") {
            main->SetDisplayPath(":" + FromUtf8(sharedInfo->folder.name) + "/");
            main->UpdatePathLabel();
        }
    }
}

void CPVTrovel::ApplyFolderInfo(const CPVAPIEvent& event, const libpvapi::FolderInfo&) {
    if (event.GetResultTransfer() == nullptr) {
        return;
    }
    if (!IsTransferKnown(event.GetResultTransfer())) {
        DebugPrintf("Folder info event from a deleted transfer - Ignoring it.");
    }
}
