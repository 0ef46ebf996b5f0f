/*
 * Applies the outcome of a remote browser call to the rows on screen. ApplyBrowserResult picks out
 * the calls handled here and splits them by result code into a success and a failure path.
 * Listings and folder records go to the browser TargetBrowser finds, while file records, deletions
 * and moves go to the main window's browser. Replies arrive after the user may have moved on or
 * closed a window, so the target is checked for life, and a listing for still being current,
 * before a row is touched.
 */
#include "PVRemoteBrowserReplies.h"

#include <wx/msgdlg.h>
#include <wx/tokenzr.h>

#include <memory>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVBrowserHost.h"
#include "PVFileBrowserItem.h"
#include "PVFileBrowserRemote.h"
#include "PVMiscFunctions.h"

namespace pvremote {

namespace {

void ShowError(PVBrowserHost& host, const wxString& text) {
    wxMessageBox(text, wxGetTranslation("Error"), wxOK | wxICON_ERROR, host.GetMainFrame());
}

// The '\0' escape character turns off wxSplit's escaping, so a backslash in the text is kept as it
// is. Empty pieces are dropped: "a1,,b2" gives "a1" and "b2", and an empty text gives no ids.
std::vector<wxString> SplitIds(const wxString& ids) {
    std::vector<wxString> split;
    for (const wxString& id : wxSplit(ids, ',', '\0')) {
        if (!id.empty()) {
            split.push_back(id);
        }
    }
    return split;
}

// Collects the ids of the items the service refused, which the callers pass to ClearPending.
std::vector<wxString> ErrorIds(const libpvapi::ErrorInfoList& errors) {
    std::vector<wxString> ids;
    for (const auto& error : errors) {
        if (error) {
            ids.push_back(StdStringToString(error->id));
        }
    }
    return ids;
}

// An item that holds only an id: applied, it removes that id's row.
std::unique_ptr<PVFileBrowserItemRemote> BareFile(const std::string& id) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(wxEmptyString);
    item->SetFileID(StdStringToString(id));
    return item;
}

std::unique_ptr<PVFileBrowserItemRemote> BareFolder(const std::string& id) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(wxEmptyString);
    item->SetFolderID(StdStringToString(id));
    return item;
}

// Works in a fixed order: find the contents, find the browser, check that the reply is still
// wanted, add folders and then files, end the population. Each check returns before the first
// AddItem, so a refused reply leaves the rows as they were.
void ApplyListing(PVBrowserHost& host, const CPVAPIEvent& event, const CAPIFunctionoid& funct, bool shared) {
    const wxString kind = shared ? "shared " : "";
    host.Services().logs.DebugLine("Received " + kind + "folder contents for remote browser\n");
    const libpvapi::FolderContents* contents = nullptr;
    const libpvapi::FolderInfo* sharedFolder = nullptr;
    if (shared) {
        // A shared reply wraps its contents together with a record of the share, which is kept for
        // the path label below.
        if (const libpvapi::SharedFolderInfo* info = funct.GetSharedFolder()) {
            contents = &info->contents;
            sharedFolder = &info->folder;
        }
    } else {
        contents = funct.GetFolderContents();
    }
    if (contents == nullptr) {
        host.Services().logs.DebugLine("CHECK: the listing holds no contents\n");
        return;
    }
    PVFileBrowserRemote* browser = TargetBrowser(host, event);
    if (browser == nullptr) {
        return;
    }
    const wxString id = event.GetResultID();
    // The user may have opened another folder, or listed this one again, since the request went
    // out. Without this test, rows of two listings would mix.
    if (!browser->IsCurrentListing(id, shared, funct.GetPopulation())) {
        host.Services().logs.DebugLine("Wrong folder on " + kind + "folder contents folders (\"" +
                                       browser->GetCurrentFolderID(shared) + "\"!=\"" + id + "\")\n");
        return;
    }
    const int population = funct.GetPopulation();
    for (const auto& folder : contents->folders) {
        auto item = std::make_unique<PVFileBrowserItemRemote>(wxEmptyString);
        item->SetFromFolderRecord(*folder, shared);
        browser->AddItem(std::move(item), population);
    }
    for (const auto& file : contents->files) {
        auto item = std::make_unique<PVFileBrowserItemRemote>(wxEmptyString);
        item->SetFromFileRecord(*file);
        browser->AddItem(std::move(item), population);
    }
    browser->PopulateEnd(population);
    // ":Shared/" is a placeholder shown until the share's name is known; a share named "Docs"
    // turns it into ":Docs/". Another path is left alone, so opening a folder deeper in the share
    // does not reset it.
    if (sharedFolder != nullptr && browser->GetDisplayPath() == ":Shared/") {
        browser->SetDisplayPath(":" + StdStringToString(sharedFolder->name) + "/");
        browser->UpdatePathLabel();
    }
    // The box is modal and handles events while open, so it comes after the rows are complete and
    // the browser is not used again.
    if (!contents->message.empty()) {
        wxMessageBox(StdStringToString(contents->message), wxGetTranslation("Server message"),
                     wxOK | wxICON_INFORMATION, host.GetMainFrame());
    }
}

// Starts from a bare item, which removes the row, and fills it from the record only when the file
// lies in the folder shown. For a file elsewhere, removeElsewhere chooses between removing its row
// and doing nothing.
void ApplyFileRecord(PVFileBrowserRemote* browser, const libpvapi::FileInfo& record, bool removeElsewhere) {
    if (browser == nullptr) {
        return;
    }
    auto item = BareFile(record.id);
    if (StdStringToString(record.folder_id) == browser->GetCurrentFolderID(false)) {
        item->SetFromFileRecord(record);
    } else if (!removeElsewhere) {
        return;
    }
    browser->UpdateItem(*item);
}

void ApplySuccess(PVBrowserHost& host, const CPVAPIEvent& event, const CAPIFunctionoid& funct) {
    // May be null, so the branches below test it or pass it to ApplyFileRecord, which accepts
    // null.
    PVFileBrowserRemote* main = PVFileBrowserRemote::GetMain(host);
    const int id = funct.GetFunct();
    switch (id) {
        case funct_getfoldercontents:
        case funct_getsharedfoldercontents:
            ApplyListing(host, event, funct, id == funct_getsharedfoldercontents);
            return;
        case funct_filegetinfo:
        case funct_filesetinfo:
            if (const libpvapi::FileInfo* record = funct.GetFileInfo()) {
                // A fetched record that lies elsewhere removes the file's row here; the reply to a
                // changed record does not.
                ApplyFileRecord(main, *record, id == funct_filegetinfo);
            }
            return;
        case funct_foldercreate:
        case funct_foldersetinfo:
            if (const libpvapi::FolderInfo* record = funct.GetFolderInfo()) {
                ApplyFolderRecord(host, event, *record);
            }
            return;
        default:
            break;
    }
    const PVItemResults* results = funct.GetItemResults();
    switch (id) {
        case funct_filedelete:
        case funct_filemovetofolder:
            if (results == nullptr) {
                return;
            }
            // For a move, the record's folder decides: a file that now lies in the folder shown
            // gets its row, one that lies elsewhere loses it.
            for (const auto& file : results->files) {
                ApplyFileRecord(main, *file, true);
            }
            if (main != nullptr) {
                // Refused items were not deleted or moved, so their rows stay and must stop being
                // pending.
                main->ClearPending(ErrorIds(results->errors));
            }
            ShowErrorList(host, results->errors, id == funct_filedelete ? "delete" : "move", "file");
            return;
        case funct_folderdelete:
        case funct_foldermove:
            if (results == nullptr) {
                return;
            }
            // Only the first folder is looked up and stands for the whole batch. The test for an
            // empty list must come before front(), which has no element to return when every
            // folder was refused.
            if (id == funct_foldermove && main != nullptr && !results->folders.empty() &&
                main->FindItemByID(StdStringToString(results->folders.front()->id)).empty()) {
                // Moved from elsewhere: the shown folder may have gained them.
                main->Populate(false);
            } else if (main != nullptr) {
                for (const auto& folder : results->folders) {
                    // The temporary item lives until UpdateItem returns, so UpdateItem must not
                    // keep its address.
                    main->UpdateItem(*BareFolder(folder->id));
                }
                main->ClearPending(ErrorIds(results->errors));
            }
            ShowErrorList(host, results->errors, id == funct_folderdelete ? "delete" : "move", "folder");
            return;
        case funct_filesendmail:
        case funct_foldersendmail:
            host.MainWindowLogLine(wxGetTranslation("The link with id \"") + event.GetResultID() +
                                   wxGetTranslation("\" was sent correctly to the destination email(s)."));
            return;
        default:
            return;
    }
}

// A listing that failed, or a folder that is gone (code 10): the browser that
// asked goes back to the root, or stops waiting when it is there.
void ResetAfterFolderFailure(PVBrowserHost& host, PVFileBrowserRemote* browser) {
    if (browser == nullptr) {
        return;
    }
    // "0" is the id of the account's root. A browser already there has nowhere to fall back to, so
    // only its waiting ends.
    if (browser->GetCurrentFolderID(false) != "0") {
        host.MainWindowLogLine("Error on getting remote folder info, resetting to root folder");
        browser->GoRoot();
    } else {
        browser->PopulateEnd();
    }
}

// Runs three independent steps: tell the user about the failures that have their own text, release
// rows that wait for a deletion, and send the browser back to the root when its folder cannot be
// shown. One failure can pass through several of them, such as a folder deletion with code 10.
void ApplyFailure(PVBrowserHost& host, const CPVAPIEvent& event, const CAPIFunctionoid& funct) {
    const int code = event.GetResult();
    const int id = funct.GetFunct();
    const wxString requested = event.GetResultID();
    // Tested before the call's id, so a file link refused with code 24 gets the precise text and
    // not the general one below.
    if (code == 24) {
        ShowError(host,
                  wxGetTranslation("Error sending a file link: none of the emails specified were valid"));
    } else if (id == funct_filesendmail) {
        ShowError(host, wxGetTranslation(
                            "Error sending file link(s) to eMail(s). Check the log for more information."));
    } else if (id == funct_folderdelete && code == 14) {
        ShowError(host,
                  wxGetTranslation(
                      "Cannot delete a non-empty remote folder. Please empty the folder and try again."));
    }
    if (id == funct_filedelete || id == funct_folderdelete) {
        // Nothing was deleted: the rows are no longer pending.
        if (PVFileBrowserRemote* main = PVFileBrowserRemote::GetMain(host)) {
            // The result id of a deletion can name several items, separated by commas: "a1,b2"
            // releases two rows.
            main->ClearPending(SplitIds(requested));
        }
    }
    const bool listing = id == funct_getfoldercontents || id == funct_getsharedfoldercontents;
    // Code 10 goes on for other calls too, since a rename or a deletion can also find that the
    // folder is gone.
    if (!listing && code != 10) {
        return;
    }
    PVFileBrowserRemote* browser = TargetBrowser(host, event);
    if (browser == nullptr) {
        return;
    }
    // A listing the browser no longer waits for changes nothing.
    if (listing && funct.GetPopulation() != 0 &&
        !browser->IsCurrentListing(requested, id == funct_getsharedfoldercontents, funct.GetPopulation())) {
        return;
    }
    ResetAfterFolderFailure(host, browser);
}

// Must name the same calls as the cases of ApplySuccess. A call added there but not here never
// arrives, because ApplyBrowserResult returns false for it first.
bool IsBrowserCall(int id) {
    switch (id) {
        case funct_filegetinfo:
        case funct_filedelete:
        case funct_getfoldercontents:
        case funct_folderdelete:
        case funct_filemovetofolder:
        case funct_filesetinfo:
        case funct_filesendmail:
        case funct_foldercreate:
        case funct_foldersetinfo:
        case funct_foldersendmail:
        case funct_getsharedfoldercontents:
        case funct_foldermove:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A folder record applied to the browser that asked: shown when it lies in
// the folder shown there, else its row goes.
void ApplyFolderRecord(PVBrowserHost& host, const CPVAPIEvent& event, const libpvapi::FolderInfo& record) {
    // A folder reply can belong to a window other than the main one, so the target comes from the
    // event and not from GetMain.
    PVFileBrowserRemote* browser = TargetBrowser(host, event);
    if (browser == nullptr) {
        return;
    }
    auto item = BareFolder(record.id);
    // Left bare, the item removes the row. This is how a folder that now has another parent
    // disappears from the view.
    if (StdStringToString(record.parent_folder_id) == browser->GetCurrentFolderID(false)) {
        item->SetFromFolderRecord(record, false);
    }
    browser->UpdateItem(*item);
}

// The result must be tested for null by each caller, and it holds only for the moment: a browser
// can close before the next event.
PVFileBrowserRemote* TargetBrowser(PVBrowserHost& host, const CPVAPIEvent& event) {
    wxWindow* owner = event.GetOwner();
    if (owner == nullptr) {
        PVFileBrowserRemote* main = PVFileBrowserRemote::GetMain(host);
        return main != nullptr && host.IsBrowserAlive(main) ? main : nullptr;
    }
    // Only a registered browser is alive: the pointer of a closed window is
    // never followed.
    if (!host.IsBrowserAlive(owner)) {
        return nullptr;
    }
    // The cast reads the object, so it must follow the check above. It gives null when the owner
    // is a window of another kind.
    return dynamic_cast<PVFileBrowserRemote*>(owner);
}

// Writes one line for each refused item, for example "Error 14 ( Not empty ): folder(s) with ID
// ab12cd." The operation and kind are inserted as given, without translation.
wxString ErrorListText(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                       const wxString& kind) {
    if (errors.empty()) {
        return wxString();
    }
    wxString text = wxGetTranslation("The following errors were encountered while trying to ") + operation +
                    wxGetTranslation(" the ") + kind + "(s):\n\n";
    for (const auto& error : errors) {
        text += wxString::Format("Error %i ( ", static_cast<int>(error->code)) +
                StdStringToString(error->text) + " ): " + kind + "(s) with ID " +
                StdStringToString(error->id) + ".\n";
    }
    return text;
}

void ShowErrorList(PVBrowserHost& host, const libpvapi::ErrorInfoList& errors, const wxString& operation,
                   const wxString& kind) {
    // An empty text means that nothing was refused, so a fully successful deletion or move shows
    // no box.
    const wxString text = ErrorListText(errors, operation, kind);
    if (text.empty()) {
        return;
    }
    wxMessageBox(text, wxGetTranslation("Error during ") + kind + wxGetTranslation(" operation"),
                 wxOK | wxICON_ERROR, host.GetMainFrame());
}

bool ApplyBrowserResult(PVBrowserHost& host, const CPVAPIEvent& event) {
    const CAPIFunctionoid* funct = event.GetResultFunct();
    // The null test must stay first, as the last test uses the pointer. Results that belong to a
    // transfer are left to the caller even when the call is in the list.
    if (funct == nullptr || event.GetResultTransfer() != nullptr || !IsBrowserCall(funct->GetFunct())) {
        return false;
    }
    if (event.GetResult() == 0) {
        ApplySuccess(host, event, *funct);
    } else {
        ApplyFailure(host, event, *funct);
    }
    // True means the result belonged here, even if it was outdated or its browser was gone and
    // nothing changed.
    return true;
}

}  // namespace pvremote
