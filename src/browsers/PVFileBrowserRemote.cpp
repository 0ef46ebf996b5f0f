/*
 * Shows one folder of the remote service in the list and turns the user's actions into API
 * requests. The folder string carries the mode: EnterSharedFolder writes a share as ":id/", and
 * inside one the changing operations refuse through RefusedInShare. Outside it they test CanSend
 * and hand their request to the API without looking at a result, except AskForEnablingShared,
 * which waits for the answer. Populate opens a numbered population and sends the number with its
 * request, and IsCurrentListing tells whether an answer still belongs to the running listing. The
 * pvremote functions decide about ids, columns and drop targets.
 */
#include "PVFileBrowserRemote.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>

#include "PVAPI.h"
#include "PVBrowserHost.h"
#include "PVBrowserPane.h"
#include "PVCommandIds.h"
#include "PVDnD.h"
#include "PVExternalLink.h"
#include "PVFileBrowserPanel.h"
#include "PVMiscFunctions.h"
#include "PVRemotePaths.h"
#include "PVSettingReader.h"

PVFileBrowserRemote::PVFileBrowserRemote(wxWindow* parent, const wxString& keyprefix, uint32_t allowed,
                                         bool report, CPVDynamicExtensionOSDataCache* cache,
                                         PVBrowserHost& host)
    : PVFileBrowser(parent, allowed, report, keyprefix, cache, host) {
    // With nothing stored, the browser begins at "/". The display path is restored separately and
    // given whole, so no entered names are known for it. Registering with the host comes last,
    // once the folder and path are set.
    const wxString folder = host.Services().settings.Text(keyprefix + "LastRemoteFolder");
    SetCurrentFolder(folder.empty() ? wxString("/") : folder);
    const wxString path = host.Services().settings.Text(keyprefix + "LastRemotePath");
    if (!path.empty()) {
        SetDisplayPath(path);
    }
    host.AddBrowser(this);
}

// Leaves the host's list first, so the host does not reach a browser that is being taken apart.
// The folder and path are then stored under the same prefixed keys that the constructor reads.
PVFileBrowserRemote::~PVFileBrowserRemote() {
    GetHost().RemoveBrowser(this);
    const PVSettings& settings = GetHost().Services().settings;
    const wxString prefix = GetKeyPrefix();
    settings.Write(prefix + "LastRemoteFolder", GetCurrentFolder());
    settings.Write(prefix + "LastRemotePath", GetDisplayPath());
    settings.Write(prefix + "LastRemoteView", IsReportView() ? "report" : "icon");
    SaveColumns();
}

PVFileBrowserRemote* PVFileBrowserRemote::GetMain(PVBrowserHost& host) {
    PVBrowserPane* pane = host.GetMainRemotePane();
    auto* panel = pane != nullptr ? dynamic_cast<PVFileBrowserPanel*>(pane->GetWindow()) : nullptr;
    return panel != nullptr ? dynamic_cast<PVFileBrowserRemote*>(panel->GetBrowser()) : nullptr;
}

bool PVFileBrowserRemote::CanSend() const {
    return GetHost().Services().account.IsLoggedIn();
}

// Returns true when the action must be dropped, so callers test it first and leave. Outside a
// share it writes nothing.
bool PVFileBrowserRemote::RefusedInShare(const char* message) {
    if (!IsSharedRemote()) {
        return false;
    }
    DebugLine(wxString::FromUTF8(message) + "\n");
    return true;
}

// ---------------------------------------------------------------------------
// Folders

wxString PVFileBrowserRemote::GetCurrentFolderID(bool strip) const {
    return pvremote::CurrentFolderID(GetCurrentFolder(), strip);
}

bool PVFileBrowserRemote::IsAtShareRoot() const {
    return pvremote::IsAtShareRoot(GetCurrentFolder());
}

bool PVFileBrowserRemote::IsSharedRemote() {
    return pvremote::IsShared(GetCurrentFolder());
}

void PVFileBrowserRemote::GoRoot() {
    SetCurrentPathAndPopulate("/");
}

// The new folder is set first because Populate asks for the current one. PopulateEnd closes a
// listing still running for the old folder before the next one opens, and true asks for a history
// entry.
void PVFileBrowserRemote::SetCurrentPathAndPopulate(const wxString& path) {
    SetCurrentFolder(path);
    PopulateEnd();
    Populate(true);
}

void PVFileBrowserRemote::EnterSharedFolder(const wxString& id) {
    // The id becomes part of the folder path: nothing but a service id may.
    if (!pvremote::IsServiceID(id)) {
        DebugLine("Refused to enter a shared folder with a malformed id: \"" +
                  pvremote::WithoutControlCharacters(id) + "\"\n");
        return;
    }
    // For the id 42 the folder becomes ":42/", while the display path is the fixed ":Shared/", so
    // the id does not appear in the path shown.
    SetCurrentFolder(":" + id + "/");
    SetDisplayPath(":Shared/");
    PopulateEnd();
    Populate(true);
}

// Answers for the first selected row if it is a real folder. A file, the way up or an empty
// selection gives the current folder instead, so a caller has a target in each of these cases.
wxString PVFileBrowserRemote::GetSelectedFolderID() const {
    const std::vector<long> rows = GetSelectedRows();
    const PVFileBrowserItem* item = rows.empty() ? nullptr : GetRowItem(rows.front());
    if (item != nullptr && !item->IsDots(true) && item->IsFolder()) {
        return item->GetFolderID();
    }
    return GetCurrentFolderID(false);
}

// Chooses by the same tests as GetSelectedFolderID, so that name and id describe one folder; the
// two must be changed together.
wxString PVFileBrowserRemote::GetSelectedFolderName() const {
    const std::vector<long> rows = GetSelectedRows();
    const PVFileBrowserItem* item = rows.empty() ? nullptr : GetRowItem(rows.front());
    if (item != nullptr && !item->IsDots(true) && item->IsFolder()) {
        return item->GetName();
    }
    if (GetCurrentFolder() == "/") {
        return wxGetTranslation("Root folder");
    }
    return CurrentFolderName();
}

wxString PVFileBrowserRemote::CurrentFolderName() const {
    // A name may hold "/": the path is split only where no whole name is known.
    const wxString entered = GetModel().GetLastEnteredName();
    return entered.empty() ? pvremote::LastName(GetDisplayPath()) : entered;
}

// Returns the name of a shown item with that id, and an empty string if there is none, so
// MoveDestination can use it as a test for being listed. Rows hidden by the filter are not
// searched. In a share the ids are compared in stripped form.
wxString PVFileBrowserRemote::FindItemByID(const wxString& id) const {
    if (id.empty()) {
        return wxString();
    }
    const bool strip = pvremote::IsShared(GetCurrentFolder());
    const PVFileBrowserModel& model = GetModel();
    for (size_t row = 0; row < model.GetRowCount(); ++row) {
        const PVFileBrowserItem* item = model.GetRowItem(static_cast<long>(row));
        if (item != nullptr && !item->IsDots() && item->GetItemID(strip) == id) {
            return item->GetName();
        }
    }
    return wxString();
}

// An answer counts while a listing runs, if it has that listing's number and names the folder
// still current. If population 4 was asked for and the user moved on to population 5, a late
// answer numbered 4 is turned away even for the same folder.
bool PVFileBrowserRemote::IsCurrentListing(const wxString& folderId, bool shared, int population) const {
    return IsBusy() && population == GetModel().GetPopulation() && folderId == GetCurrentFolderID(shared);
}

// Takes the cut look off the rows whose ids are given. The rows are gathered first, so that the
// RowsChange object is made just when something will change. Empty ids are passed over, since they
// would match an item that has no id.
void PVFileBrowserRemote::ClearPending(const std::vector<wxString>& ids) {
    PVFileBrowserModel& model = GetModel();
    std::vector<long> pending;
    for (size_t row = 0; row < model.GetRowCount(); ++row) {
        const PVFileBrowserItem* item = model.GetRowItem(static_cast<long>(row));
        if (item == nullptr || item->IsDots()) {
            continue;
        }
        const bool named = std::any_of(ids.begin(), ids.end(), [item](const wxString& id) {
            return !id.empty() && item->GetItemID(false) == id;
        });
        if (named) {
            pending.push_back(static_cast<long>(row));
        }
    }
    if (pending.empty()) {
        return;
    }
    const RowsChange change(*this);
    for (const long row : pending) {
        model.SetRowCut(row, false);
    }
}

// ---------------------------------------------------------------------------
// Listing

void PVFileBrowserRemote::Populate(bool addHistory) {
    // Listing again would replace the rows under an open label edit, so the edit wins and the
    // request is dropped.
    if (GetEditControl() != nullptr) {
        DebugLine("*** WARNING: Avoided populate on remote browser due to edit control\n");
        return;
    }
    const int population = PopulateStart(addHistory);
    if (!CanSend()) {
        // Nobody to ask: the folder shows only its way up.
        PopulateEnd(population);
        return;
    }
    PVBrowserHost& host = GetHost();
    // A share is asked for by its stripped id through a call of its own, while the account's
    // folders use the unstripped form. IsCurrentListing compares in the same two forms, chosen by
    // its shared argument.
    if (IsSharedRemote()) {
        host.GetAPI()->FoldersGetShared(host.Services().account.GetSession(), GetCurrentFolderID(true),
                                        nullptr, this, population);
    } else {
        host.GetAPI()->FoldersGetContents(host.Services().account.GetSession(), GetCurrentFolderID(false),
                                          nullptr, this, population);
    }
}

wxString PVFileBrowserRemote::GetDefaultTransferSource() {
    return pvremote::DefaultTransferSource(GetCurrentFolder(), CurrentFolderName(), PublicSiteAddress());
}

wxString PVFileBrowserRemote::GetPathDisplayName(const wxString& path) {
    wxString shown = path;
    shown.Replace("/", "\\");
    return shown;
}

// The raw pointer is kept because the move empties copy. It may be returned only if AddItem
// accepted the item; a refused one has been freed by then.
PVFileBrowserItem* PVFileBrowserRemote::AddItemCopy(const PVFileBrowserItem& item) {
    auto copy = std::make_unique<PVFileBrowserItemRemote>(item);
    PVFileBrowserItem* raw = copy.get();
    return PVFileBrowser::AddItem(std::move(copy)) ? raw : nullptr;
}

std::unique_ptr<PVFileBrowserItem> PVFileBrowserRemote::CreateItemCopyAt(long row) {
    const PVFileBrowserItem* item = GetRowItem(row);
    if (item == nullptr) {
        return nullptr;
    }
    return std::make_unique<PVFileBrowserItemRemote>(*item);
}

bool PVFileBrowserRemote::HandleTransferKey(wxKeyEvent& event) {
    const int modifiers = event.GetModifiers();
    const int key = event.GetKeyCode();
    wxCommandEvent none;
    if (modifiers == wxMOD_CONTROL) {
        // With Ctrl held, a letter arrives as its control code, which is its place in the
        // alphabet: 5 is Ctrl+E and 12, below, is Ctrl+L. In a share both keys are taken but do
        // nothing.
        if (key == 5) {
            if (!IsSharedRemote() && !GetSelectedRows().empty()) {
                OnSendLink(none);
            }
            return true;
        }
        if (key == 12) {
            if (!IsSharedRemote()) {
                OnCopyLink(none);
            }
            return true;
        }
        return false;
    }
    if (modifiers == wxMOD_NONE && key == WXK_F7) {
        OnEnqueue(none);
        return true;
    }
    return false;
}

wxString PVFileBrowserRemote::GetDotsLabel() {
    return IsAtShareRoot() ? wxGetTranslation(" - Return to your account - ") : wxString("..");
}

bool PVFileBrowserRemote::Vetoed(uint32_t maskedBit) {
    return pvremote::Vetoed(maskedBit, IsSharedRemote(), GetHost().Services().account.CanUpload());
}

wxString PVFileBrowserRemote::GetItemURL(const PVFileBrowserItem& item) {
    return pvremote::ItemURL(item, PublicSiteAddress());
}

// The text after the tab is the menu's shortcut and must match the key in HandleTransferKey.
wxString PVFileBrowserRemote::GetTransferMenuLabel(bool folder) {
    return wxGetTranslation("&Download") +
           (folder ? wxGetTranslation(" folder") : wxGetTranslation(" file")) + "\tF7";
}

bool PVFileBrowserRemote::CanAcceptDrop(const wxString& text) {
    return IsServiceLink(text);
}

void PVFileBrowserRemote::FillItemColumns(long row, const PVFileBrowserItem& item) {
    if (IsReportView()) {
        // The detail columns are made when the first item is filled in, not in advance. Stored
        // widths are loaded right after, since they can apply just to columns that exist.
        if (GetColumnCount() < 4) {
            const auto headings = pvremote::DetailColumnHeadings();
            for (int i = 0; i < pvremote::kDetailColumnCount; ++i) {
                InsertColumn(pvremote::kFirstDetailColumn + i, headings[static_cast<size_t>(i)],
                             wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
            }
            LoadColumns();
        }
    }
    // Formatting the texts of every row would cost most of a listing; only the
    // rows drawn need them, formed for the moment of the listing.
    const int64_t now = Now();
    if (IsReportView()) {
        GetModel().DeferColumns(row, pvremote::kFirstDetailColumn, now);
    }
    // Uses the same moment as the deferred texts, so a row's colour and its columns agree. The
    // mark is set in both views.
    GetModel().SetRowRed(row, pvremote::LimitApplies(item, now));
}

// Works from the item and the given moment, not from the clock: the model calls it when a row's
// detail column is first drawn, which may be long after the listing. The texts start at
// kFirstDetailColumn.
std::vector<wxString> PVFileBrowserRemote::DeferredColumnTexts(const PVFileBrowserItem& item,
                                                               int64_t moment) {
    const pvremote::DetailColumns columns = pvremote::ColumnTexts(item, moment);
    return {columns.texts.begin(), columns.texts.end()};
}

int64_t PVFileBrowserRemote::Now() const {
    return static_cast<int64_t>(std::time(nullptr));
}

int PVFileBrowserRemote::GetColumnSortOrder(int column, int code) {
    return pvremote::ColumnSortOrder(column, code);
}

void PVFileBrowserRemote::UpdateToolbar() {
    const int flags = GetSelectionFlags();
    PVBrowserHost& host = GetHost();
    const bool folders = host.Services().account.CanUseFolders();
    const bool download = host.Services().account.CanDownload();
    // With just a folder selected and no right to use folders, the transfer tool stays off; add a
    // file to the selection and it goes on, provided the account may download.
    host.EnableTool(pvcmd::kEnqueue,
                    ((flags & SEL_FILES) != 0 || ((flags & SEL_FOLDERS) != 0 && folders)) && download);
    host.EnableTool(pvcmd::kProperties, flags != 0);
    host.EnableTool(pvcmd::kDelete, flags != 0 && !IsSharedRemote());
}

// ---------------------------------------------------------------------------
// Operations

bool PVFileBrowserRemote::DoRename(PVFileBrowserItem* item, const wxString& name) {
    // The share is tested before the item, so a rename refused there is logged even without an
    // item. A true result of this method means that a request went out, not that the service
    // accepted the name.
    if (RefusedInShare("ERROR: Requested rename in non-user shared folder") || item == nullptr) {
        return false;
    }
    if (!CanSend()) {
        DebugLine("Not logged in: rename not sent\n");
        return false;
    }
    PVBrowserHost& host = GetHost();
    if (item->IsFolder()) {
        host.GetAPI()->FoldersSetInfo(host.Services().account.GetSession(), item->GetFolderID(), name,
                                      item->IsShared(), wxEmptyString, item->IsBusinessShared(),
                                      item->GetPassword(), this);
    } else {
        // Everything else is sent again as it is, so the rename keeps it; the
        // time limit as the seconds left, so its end stays where it was.
        host.GetAPI()->FilesSetInfo(host.Services().account.GetSession(), item->GetFileID(), name,
                                    item->GetDescription(), item->GetPassword(), GetCurrentFolderID(false),
                                    item->GetTimeLimitRemaining(), item->GetDownloadLimit(),
                                    item->GetLimitAction(), item->GetLimitActionFolder());
    }
    return true;
}

// The result is true on failure: in a share, or when the list held a null item. A folder that the
// user keeps does not count as a failure, and a null item does not stop the rest.
bool PVFileBrowserRemote::DoDelete(const std::vector<PVFileBrowserItem*>& items) {
    if (RefusedInShare("ERROR: Requested delete in non-user shared folder")) {
        return true;
    }
    bool failed = false;
    wxArrayString folderids;
    wxArrayString fileids;
    std::vector<wxString> skipped;
    // Every question is asked before anything is sent.
    for (PVFileBrowserItem* item : items) {
        if (item == nullptr) {
            DebugLine("WARNING: Attempting to delete a NULL item on remote list.\n");
            Assertion("item != NULL");
            failed = true;
            continue;
        }
        if (!item->IsFolder()) {
            fileids.Add(item->GetFileID());
            continue;
        }
        if (item->GetFileCount() != 0) {
            const int answer =
                wxMessageBox(wxGetTranslation("You are about to delete a folder (") + item->GetDisplayName() +
                                 wxGetTranslation(") that is not empty. Are you sure?"),
                             wxGetTranslation("Confirm action"), wxOK | wxCANCEL | wxICON_EXCLAMATION, this);
            if (answer != wxOK) {
                skipped.push_back(item->GetFolderID());
                continue;
            }
        }
        folderids.Add(item->GetFolderID());
    }
    if (!CanSend()) {
        DebugLine("Not logged in: deletion not sent\n");
        std::vector<wxString> all(fileids.begin(), fileids.end());
        all.insert(all.end(), folderids.begin(), folderids.end());
        ClearPending(all);
        return failed;
    }
    // A folder the user chose to keep is not pending any more.
    ClearPending(skipped);
    PVBrowserHost& host = GetHost();
    if (!folderids.empty()) {
        // The null escape character turns off wxJoin's escaping, so the ids 12 and 15 become
        // "12,15". Files and folders need separate calls, and an empty list sends none.
        host.GetAPI()->FoldersDelete(host.Services().account.GetSession(), wxJoin(folderids, ',', '\0'));
    }
    if (!fileids.empty()) {
        host.GetAPI()->FilesDelete(host.Services().account.GetSession(), wxJoin(fileids, ',', '\0'));
    }
    return failed;
}

bool PVFileBrowserRemote::DoNewFolder(const wxString& name) {
    if (RefusedInShare("ERROR: Requested new folder in non-user shared folder")) {
        return false;
    }
    if (!CanSend()) {
        DebugLine("Not logged in: new folder not sent\n");
        return true;
    }
    PVBrowserHost& host = GetHost();
    host.GetAPI()->FoldersCreate(host.Services().account.GetSession(), name, false, GetCurrentFolderID(false),
                                 wxEmptyString, nullptr, this);
    return true;
}

// Turns the target row into a plain kind and an id and leaves the choice to pvremote.
// DoInternalMove takes an empty result to mean that the items would stay where they are.
wxString PVFileBrowserRemote::MoveDestination(const PVFileBrowserItem* target, const wxString& fileids,
                                              const wxString& folderids) const {
    pvremote::DropTarget kind = pvremote::DropTarget::None;
    wxString targetFolder;
    // The way up is tested before IsFolder, so it is not taken for a folder with an id of its own.
    if (target != nullptr && target->IsDots(true)) {
        kind = pvremote::DropTarget::Dots;
    } else if (target != nullptr && target->IsFolder()) {
        kind = pvremote::DropTarget::Folder;
        targetFolder = target->GetFolderID();
    } else if (target != nullptr) {
        kind = pvremote::DropTarget::File;
    }
    // The first id of each list stands for the whole list: from "7,9" just 7 is looked up. An
    // empty list gives an empty id, which FindItemByID answers as not listed.
    const bool listedHere =
        !FindItemByID(fileids.BeforeFirst(',')).empty() || !FindItemByID(folderids.BeforeFirst(',')).empty();
    return pvremote::MoveDestination(GetCurrentFolder(), kind, targetFolder, listedHere);
}

bool PVFileBrowserRemote::DoInternalMove(PVFileBrowserItem* target, const wxString& fileids,
                                         const wxString& folderids) {
    if (RefusedInShare("ERROR: Requested internal move in non-user shared folder")) {
        return false;
    }
    if (!CanSend()) {
        DebugLine("Not logged in: move not sent\n");
        return false;
    }
    const wxString destination = MoveDestination(target, fileids, folderids);
    if (destination.empty()) {
        wxMessageBox(wxGetTranslation("Cannot move remote file(s): Destination folder is the same."),
                     wxGetTranslation("Move file(s) error"), wxOK | wxICON_ERROR, this);
        return false;
    }
    PVBrowserHost& host = GetHost();
    if (!fileids.empty()) {
        host.GetAPI()->FilesMoveToFolder(host.Services().account.GetSession(), fileids, destination);
    }
    if (!folderids.empty()) {
        host.GetAPI()->FoldersMove(host.Services().account.GetSession(), folderids, destination);
    }
    return true;
}

void PVFileBrowserRemote::DoSendMail(int filecount, const wxString& fileids, int foldercount,
                                     const wxString& folderids) {
    if (RefusedInShare("ERROR: Requested send file/folder mail in non-user shared folder")) {
        return;
    }
    if (!CanSend()) {
        DebugLine("Not logged in: links not sent\n");
        return;
    }
    PVBrowserHost& host = GetHost();
    wxWindow* parent = host.GetMainFrame() != nullptr ? host.GetMainFrame() : this;
    wxString recipients;
    wxString message;
    // A false answer ends here, before anything is sent. Otherwise the recipients and the message
    // serve both calls below.
    if (!host.AskSendLinks(parent, filecount, foldercount, recipients, message)) {
        return;
    }
    if (filecount != 0) {
        host.GetAPI()->FilesSendMail(host.Services().account.GetSession(), fileids, recipients, message);
    }
    if (foldercount != 0) {
        host.GetAPI()->FoldersSendMail(host.Services().account.GetSession(), folderids, recipients, message);
    }
}

bool PVFileBrowserRemote::AskForEnablingShared(PVFileBrowserItem* item, const wxString& /*purpose*/) {
    if (RefusedInShare("ERROR: Requested to ask for enabling shared in non-user shared folder") ||
        item == nullptr) {
        return false;
    }
    const int answer = wxMessageBox(
        wxGetTranslation(
            "The folder is currently set to 'private' and has no URL for sharing its contents. The "
            "folder needs to become a 'public', shared folder, to have a URL to give to "
            "others.\n\nDo you want to set this folder to be shared now? (this can be changed at any "
            "time in the folder properties)"),
        wxGetTranslation("This folder is not shared"), wxYES_NO | wxICON_EXCLAMATION, this);
    if (answer != wxYES) {
        return false;
    }
    if (!item->GetPublicURL().empty()) {
        return true;
    }
    if (!CanSend()) {
        // Nothing was shared, so the folder has no address to give.
        DebugLine("Not logged in: the folder stays private\n");
        return false;
    }
    // Copies are taken while item is still valid. The yields below let events run, which may list
    // the folder again and free the item, so item must not be used after them.
    const PVFileBrowserModel::Identity identity = PVFileBrowserModel::Identify(*item);
    const wxString folderid = item->GetFolderID();
    const wxString name = item->GetName();
    const bool business = item->IsBusinessShared();
    const wxString password = item->GetPassword();
    PVBrowserHost& host = GetHost();
    libpvapi::FolderInfo info;
    libpvapi::ResultInfo result;
    // Keeps the user from working in this list while the yields dispatch events. The inner block
    // removes the busy window before the list is enabled again.
    Disable();
    {
        wxBusyInfo busy(wxGetTranslation("Please wait while the Trovel applies the selected changes..."));
        wxSafeYield(this);
        result = host.GetAPI()->GetClient().FoldersSetInfo(
            host.Services().account.GetSession(), get_stdstring(folderid), get_stdstring(name), true,
            std::string(), business, get_stdstring(password), &info);
        wxSafeYield(this);
    }
    Enable();
    if (result.GetResult() != 0) {
        return false;
    }
    // Events let through while waiting may have changed the list.
    PVFileBrowserItem* shared = GetModel().FindItem(identity);
    // The folder has been shared on the service even if it is no longer listed here, so this still
    // counts as success.
    if (shared == nullptr) {
        return true;
    }
    shared->SetShared(true);
    shared->SetPublicURL(StdStringToString(info.public_url));
    const long row = GetModel().FindRowOfItem(shared);
    // A folder hidden by the filter has no row, but its item has been updated all the same. The
    // text written here replaces the deferred one for this column and leaves the others to be
    // formed as before.
    if (row >= 0 && IsReportView()) {
        SetCellText(row, pvremote::kFirstDetailColumn + 2, wxGetTranslation("Yes"));
        RefreshItem(row);
    }
    return true;
}

// The lambda holds host by reference and is called again at each change of view, so host must
// outlive the panel. It also reorders the arguments, as the browser's constructor takes the prefix
// before the bits.
PVFileBrowserPanel* CreateRemoteBrowserPanel(wxWindow* parent, const wxString& keyprefix, uint32_t allowed,
                                             PVBrowserHost& host) {
    return new PVFileBrowserPanel(
        parent, false, keyprefix, allowed,
        [&host](wxWindow* panel, uint32_t bits, bool report, const wxString& prefix) -> PVFileBrowser* {
            return new PVFileBrowserRemote(panel, prefix, bits, report, nullptr, host);
        },
        host);
}
