/*
 * Lists either the mounted file systems or one local folder as rows, and carries out renaming,
 * deleting and creating on the disk. Populate is the centre: it normalises the current folder,
 * then lets ListRoot or ListFolder add the rows between PopulateStart and PopulateEnd. ListFolder
 * also points the file system watcher at the folder, whose events start a timer that leads back to
 * Populate. The base class keeps the current folder in its own form, while disk calls get the
 * plain path from GetCurrentLocalPath. The watcher needs a running event loop, so its creation may
 * be put off.
 */
#include "PVFileBrowserLocal.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "PVBrowserHost.h"
#include "PVFileBrowserPanel.h"
#include "PVLocalFileOperations.h"
#include "PVLocalPaths.h"
#include "PVLocalRoot.h"
#include "PVLocalRows.h"

namespace {

// A burst of changes (an unpacked archive, a copied folder) becomes one
// listing once it has been quiet this long.
constexpr int kRelistDelayMs = 250;

constexpr int kEnqueueTool = 5051;
constexpr int kDeleteTool = 5038;
constexpr int kPropertiesTool = 5041;

bool HasLineBreak(const wxString& text) {
    return text.find_first_of("\r\n") != wxString::npos;
}

// Joins without a separator, so one must already be part of the prefix if it is wanted. The
// constructor and the destructor must build the same key for the last folder to be found again.
wxString ConfigKey(const wxString& prefix, const char* key) {
    return prefix + key;
}

}  // namespace

PVFileBrowserLocal::PVFileBrowserLocal(wxWindow* parent, const wxString& keyprefix, uint32_t allowed,
                                       bool report, CPVDynamicExtensionOSDataCache* cache,
                                       PVBrowserHost& host, const pvplatform::MountRoots& mounts)
    : PVFileBrowser(parent, allowed, report, keyprefix, cache, host),
      m_relisttimer(this, ID_BROWSER_RELISTTIMER),
      m_mounts(mounts) {
    Bind(wxEVT_FSWATCHER, &PVFileBrowserLocal::OnFileSystemChange, this);
    Bind(wxEVT_TIMER, &PVFileBrowserLocal::OnRelistTimer, this, ID_BROWSER_RELISTTIMER);

    const wxString stored =
        host.Services().settings.Text(ConfigKey(keyprefix, "LastLocalFolder"), wxEmptyString);
    // The existence test is passed in as a function, and whatever the choice has to report comes
    // back as messages for the activity log.
    const PVLocalPaths::StartFolder start = PVLocalPaths::ChooseStartFolder(
        stored, m_paths.GetDocumentsDir(), [](const wxString& plain) { return wxDirExists(plain); });
    for (const wxString& message : start.messages) {
        GetHost().Services().logs.Activity(message);
    }
    // Only sets the folder; no rows appear until someone calls Populate.
    SetCurrentFolder(start.folder);
    // Whoever made the browser may give it its folder without a listing (a
    // view switch hands over the rows): watch what it shows once that is
    // settled.
    CallAfter([this] {
        // If Populate has run by now, the folder is normally watched already and the comparison
        // avoids setting the watch up twice.
        if (!IsRoot() && m_watched != GetCurrentLocalPath()) {
            Watch(GetCurrentLocalPath());
        }
    });
}

PVFileBrowserLocal::~PVFileBrowserLocal() {
    // The timer and the watch go first, so that neither can ask for a new listing while the
    // browser is being taken apart. The settings and columns are saved here because the base
    // class, which holds the folder and the view, is still whole at this point.
    m_relisttimer.Stop();
    StopWatching();
    const PVSettings& settings = GetHost().Services().settings;
    settings.Write(ConfigKey(GetKeyPrefix(), "LastLocalFolder"),
                   PVLocalPaths::FolderToStore(GetCurrentFolder()));
    settings.Write(ConfigKey(GetKeyPrefix(), "LastLocalView"), IsReportView() ? "report" : "icon");
    SaveColumns();
    m_watcher.reset();
}

// ---------------------------------------------------------------------------
// Paths

wxString PVFileBrowserLocal::GetCurrentLocalPath() const {
    return PVLocalPaths::PlainPath(GetCurrentFolder());
}

wxString PVFileBrowserLocal::GetItemLocalPath(long row) const {
    const PVFileBrowserItem* item = GetRowItem(row);
    return item != nullptr ? PVLocalPaths::PlainPath(item->GetNavKey()) : wxString();
}

wxString PVFileBrowserLocal::CollapseSeparators(const wxString& path) {
    return PVLocalPaths::CollapseSeparators(path);
}

wxString PVFileBrowserLocal::GetPathDisplayName(const wxString& path) {
    return PVLocalPaths::DisplayName(path);
}

bool PVFileBrowserLocal::GoToFolder(const wxString& plain) {
    // Everything is checked before the current folder changes, so a refused path leaves the
    // browser where it was. The Go... methods ignore the result and simply stay put when their
    // folder does not exist.
    if (plain.empty() || !plain.StartsWith("/") || !wxDirExists(plain)) {
        return false;
    }
    SetCurrentFolder(PVLocalPaths::FolderFromPlainPath(CollapseSeparators(plain)));
    Populate(true);
    return true;
}

void PVFileBrowserLocal::GoDesktop() {
    GoToFolder(m_paths.GetDesktopDir());
}

void PVFileBrowserLocal::GoDocuments() {
    GoToFolder(m_paths.GetDocumentsDir());
}

void PVFileBrowserLocal::GoHome() {
    GoToFolder(wxGetHomeDir());
}

void PVFileBrowserLocal::BrowseForFolder() {
    // Declared outside the block so that the modal step and the dialog are gone before GoToFolder
    // rebuilds the rows. While the step lasts, OnRelistTimer puts its listing off.
    wxString chosen;
    {
        const ModalStep step(*this);
        wxDirDialog dialog(this, wxGetTranslation("Choose a folder"), GetCurrentLocalPath(), 0,
                           wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
        // GTK's dialogs keep the toolkit's default names; ours count.
        dialog.SetName("wxDirCtrl");
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        chosen = dialog.GetPath();
    }
    GoToFolder(CollapseSeparators(chosen));
}

// ---------------------------------------------------------------------------
// Listing

void PVFileBrowserLocal::Populate(bool addHistory) {
    // Entering the root folder's row from "My Computer" gives "///".
    const wxString folder = GetCurrentFolder();
    const wxString collapsed = CollapseSeparators(folder.empty() ? wxString(PVLocalPaths::kRoot) : folder);
    if (collapsed != folder) {
        SetCurrentFolder(collapsed);
    }
    // The listing about to be made covers any change that was waiting for the timer.
    m_relisttimer.Stop();
    // The number identifies this listing and goes along with each added item to PopulateEnd.
    // ListFolder may return early without rows, but PopulateEnd still runs.
    const int population = PopulateStart(addHistory);
    if (IsRoot()) {
        StopWatching();
        ListRoot(population);
    } else {
        ListFolder(population);
    }
    PopulateEnd(population);
}

void PVFileBrowserLocal::ListRoot(int population) {
    for (const PVLocalRoot::Row& row : PVLocalRoot::ListMounts(m_mounts)) {
        auto item = std::make_unique<PVFileBrowserItemLocal>(row.path);
        // The empty id makes the row a folder that is navigated by its path, as GetNavKey falls
        // back to it.
        item->SetFolderID(wxEmptyString);
        item->SetDriveKind(row.driveKind);
        // Must follow the constructor, whose SetName has already set the display name from the
        // path.
        item->SetDisplayName(row.displayName);
        AddItem(std::move(item), population);
    }
}

void PVFileBrowserLocal::ListFolder(int population) {
    const wxString plain = GetCurrentLocalPath();
    // Watching starts before reading: an entry created in between then raises an event and a new
    // listing, whereas in the reverse order it could be missed.
    Watch(plain);
    const PVLocalFileOperations::Listing listing = PVLocalFileOperations::ListFolder(plain);
    if (!listing.opened) {
        GetHost().Services().logs.Activity(wxGetTranslation("Unable to list the folder ") + plain);
        return;
    }
    const wxString folder = GetCurrentFolder();
    for (const PVLocalFileOperations::Entry& entry : listing.entries) {
        // The item is built from the browser's form of the folder, not from the plain path that
        // was used to read the disk.
        AddItem(pvlocalrows::ItemOfEntry(folder, entry.name, entry.isFolder, entry.size,
                                         static_cast<int64_t>(entry.modified)),
                population);
    }
}

// ---------------------------------------------------------------------------
// Watching the listed folder

void PVFileBrowserLocal::CreateWatcherWhenTheLoopRuns() {
    if (m_watcher) {
        return;
    }
    // The watcher hangs its descriptor on the running event loop; before the
    // program's loop runs there is none.
    if (wxEventLoopBase::GetActive() == nullptr) {
        // The flag keeps repeated calls from queueing more than one retry.
        if (!m_watcherasked) {
            m_watcherasked = true;
            CallAfter([this] {
                m_watcherasked = false;
                // Checked anew because the user may have gone to "My Computer" meanwhile, or the
                // loop may still not run. In the latter case the next call of Watch asks again.
                if (!IsRoot() && wxEventLoopBase::GetActive() != nullptr) {
                    Watch(GetCurrentLocalPath());
                }
            });
        }
        return;
    }
    m_watcher = std::make_unique<wxFileSystemWatcher>();
    m_watcher->SetOwner(this);
}

void PVFileBrowserLocal::Watch(const wxString& plain) {
    CreateWatcherWhenTheLoopRuns();
    if (!m_watcher) {
        return;
    }
    // An unreadable or vanished folder is not worth a box of the toolkit's.
    const wxLogNull quiet;
    // One folder is watched at a time. m_watched stays empty unless Add succeeds, and
    // OnFileSystemChange drops events while it is empty.
    m_watcher->RemoveAll();
    m_watched.clear();
    // DirName takes the whole path as a folder; as a plain file name, the last part of "/home/u"
    // would count as a file. Changes of content are not asked for, so a file that merely grows
    // causes no new listing.
    if (m_watcher->Add(wxFileName::DirName(plain),
                       wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME)) {
        m_watched = plain;
    } else {
        GetHost().Services().logs.DebugLine("Not watching the local folder " + plain + " for changes\n");
    }
}

void PVFileBrowserLocal::StopWatching() {
    // The watcher itself is kept for the next folder; only its watch is removed.
    if (m_watcher) {
        const wxLogNull quiet;
        m_watcher->RemoveAll();
    }
    m_watched.clear();
}

void PVFileBrowserLocal::OnFileSystemChange(wxFileSystemWatcherEvent& event) {
    const int relevant = wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME;
    // The change type is a bit mask. The empty check drops late events that were still queued when
    // watching stopped.
    if ((event.GetChangeType() & relevant) == 0 || m_watched.empty()) {
        return;
    }
    if (!m_relisttimer.IsRunning()) {
        m_relisttimer.StartOnce(kRelistDelayMs);
    }
}

void PVFileBrowserLocal::OnRelistTimer(wxTimerEvent&) {
    // Rebuilding the rows under an edit or a dialog would pull the item away
    // from the user: try again later.
    if (IsInModalStep() || IsBusy()) {
        m_relisttimer.StartOnce(kRelistDelayMs);
        return;
    }
    if (!IsRoot()) {
        // No history entry, since the user has not moved.
        Populate(false);
    }
}

// ---------------------------------------------------------------------------
// Operations

PVFileBrowserItem* PVFileBrowserLocal::AddItemCopy(const PVFileBrowserItem& item) {
    auto copy = std::make_unique<PVFileBrowserItemLocal>(item);
    // Taken before the move empties the pointer; it may be handed out only if AddItem accepted the
    // item.
    PVFileBrowserItem* raw = copy.get();
    return AddItem(std::move(copy)) ? raw : nullptr;
}

std::unique_ptr<PVFileBrowserItem> PVFileBrowserLocal::CreateItemCopyAt(long row) {
    const PVFileBrowserItem* item = GetRowItem(row);
    if (item == nullptr) {
        return nullptr;
    }
    // The copy becomes a local item whatever kind the row holds, and it belongs to the caller.
    return std::make_unique<PVFileBrowserItemLocal>(*item);
}

bool PVFileBrowserLocal::HandleTransferKey(wxKeyEvent& event) {
    // Only the bare key counts, so Shift+F8 or Ctrl+F8 is left to others. The key must match the
    // one shown by GetTransferMenuLabel.
    if (event.GetKeyCode() != WXK_F8 || event.GetModifiers() != wxMOD_NONE) {
        return false;
    }
    wxCommandEvent none;
    OnEnqueue(none);
    return true;
}

// True forbids the action. A bit that was already masked away arrives as 0 and is refused as well.
bool PVFileBrowserLocal::Vetoed(uint32_t maskedBit) {
    switch (maskedBit) {
        case 0:
            return true;
        case ALLOW_DELETE:
        case ALLOW_CUT:
            // One folder in the selection is enough to refuse, as DoDelete removes files only.
            return (GetSelectionFlags() & SEL_FOLDERS) != 0;
        case ALLOW_DROP:
            return !GetHost().Services().account.CanDownload();
        case ALLOW_RENAME:
            // "My Computer" lists mount points, not the entries of a folder.
            // A new folder there is asked for and fails in DoNewFolder, so
            // that the user is told why nothing was made.
            return IsRoot();
        default:
            return false;
    }
}

bool PVFileBrowserLocal::DoRename(PVFileBrowserItem* item, const wxString& name) {
    if (item == nullptr) {
        return false;
    }
    wxString error;
    if (!PVLocalFileOperations::Rename(GetCurrentLocalPath(), item->GetName(), name, &error)) {
        GetHost().Services().logs.DebugLine("Rename of " + item->GetName() + " to " + name +
                                            " failed: " + error + "\n");
        return false;
    }
    // Folder and name are joined as they are, so the current folder must end in "/". SetName also
    // renews the folded name, the display name and the type, which matters when the extension
    // changes.
    item->SetName(GetCurrentFolder() + name);
    UpdateItem(*item);
    return true;
}

// Returns true when something failed, the reverse of DoRename and DoNewFolder. A null item is
// reported and counts as a failure, but the remaining items are still handled.
bool PVFileBrowserLocal::DoDelete(const std::vector<PVFileBrowserItem*>& items) {
    bool failed = false;
    std::vector<PVLocalFileOperations::DeleteRequest> requests;
    for (const PVFileBrowserItem* item : items) {
        if (item == nullptr) {
            GetHost().Services().logs.DebugLine("WARNING: Attempting to delete a NULL item on local list.\n");
            GetHost().Assertion("item");
            failed = true;
            continue;
        }
        // Folders are passed on too, so that the result can say one was refused and the user gets
        // the message below.
        requests.push_back({item->GetName(), item->IsFolder()});
    }
    const PVLocalFileOperations::DeleteResult result =
        PVLocalFileOperations::DeleteFiles(GetCurrentLocalPath(), requests);
    if (result.folderRefused) {
        GetHost().Services().logs.Activity(PVLocalFileOperations::FolderDeleteMessage());
    }
    for (PVFileBrowserItem* item : items) {
        if (item != nullptr && !item->IsFolder() && result.deleted.Index(item->GetName()) != wxNOT_FOUND) {
            // An empty name marks an item whose file is gone. Items that could not be deleted keep
            // their names, so the caller can tell the two apart.
            item->SetName(wxEmptyString);
        }
    }
    return failed || result.anyFailed;
}

bool PVFileBrowserLocal::DoNewFolder(const wxString& name) {
    wxString error;
    if (!PVLocalFileOperations::NewFolder(GetCurrentLocalPath(), name, &error)) {
        GetHost().Services().logs.DebugLine("Creating the folder " + name + " failed: " + error + "\n");
        return false;
    }
    // A temporary on the stack: UpdateItem must not hold on to its address. The empty id marks it
    // as a folder, as for the mount rows.
    PVFileBrowserItemLocal folder(GetCurrentFolder() + name);
    folder.SetFolderID(wxEmptyString);
    UpdateItem(folder);
    return true;
}

wxString PVFileBrowserLocal::GetItemURL(const PVFileBrowserItem& item) {
    // Mount rows are for finding one's way only: "/" holds proc and sys.
    if (IsRoot() || item.GetDriveKind() != 0) {
        return wxEmptyString;
    }
    // One line per entry: a name with a line break cannot be one.
    if (HasLineBreak(item.GetName())) {
        GetHost().Services().logs.Activity(
            wxGetTranslation("Left out (its name holds a line break): ") +
            PVLocalPaths::EscapeLineBreaks(PVLocalPaths::PlainPath(item.GetNavKey())));
        return wxEmptyString;
    }
    return PVLocalPaths::ItemURL(item.GetNavKey(), item.IsFolder());
}

wxString PVFileBrowserLocal::GetTransferMenuLabel(bool folder) {
    return wxGetTranslation("&Upload") + (folder ? wxGetTranslation(" folder") : wxGetTranslation(" file")) +
           wxGetTranslation("\tF8");
}

bool PVFileBrowserLocal::CanAcceptDrop(const wxString& text) {
    // Looks at the beginning only, so with several lines the first one decides.
    return text.StartsWith("file://");
}

wxString PVFileBrowserLocal::GetStorageName() {
    return wxGetTranslation("computer");
}

int PVFileBrowserLocal::GetColumnSortOrder(int column, int code) {
    // Feeding the result back in makes column 3 alternate: 13 gives 12, and 12 or any other code
    // gives 13. The other columns ignore the code.
    if (column == 3) {
        return code == 13 ? 12 : 13;
    }
    return 1;
}

void PVFileBrowserLocal::FillItemColumns(long row, const PVFileBrowserItem& item) {
    if (!IsReportView()) {
        return;
    }
    // The column is made when the first row is filled. Indices start at 0, so with an index of 3 a
    // count of 3 means columns 0 to 2 and the column is still missing. LoadColumns runs only after
    // it has been inserted.
    if (GetColumnCount() <= pvlocalrows::kDateModifiedColumn) {
        InsertColumn(pvlocalrows::kDateModifiedColumn, wxGetTranslation("Date modified"), wxLIST_FORMAT_LEFT,
                     -1);
        LoadColumns();
    }
    SetCellText(row, pvlocalrows::kDateModifiedColumn, pvlocalrows::DateModifiedText(item));
}

void PVFileBrowserLocal::UpdateToolbar() {
    PVBrowserHost& host = GetHost();
    // Stays enabled without a selection, as uploads can also come from the file dialog of
    // GetDefaultTransferSource.
    host.EnableTool(kEnqueueTool, true);
    // One selected file enables the tool; if a folder is selected too, Vetoed still refuses the
    // deletion.
    host.EnableTool(kDeleteTool, (GetSelectionFlags() & SEL_FILES) != 0);
    host.EnableTool(kPropertiesTool, false);
}

wxString PVFileBrowserLocal::GetDefaultTransferSource() {
    wxArrayString paths;
    {
        const ModalStep step(*this);
        // "*" rather than "*.*", which hides names without a dot here; and
        // never a change of the working folder, which holds the debug log.
        wxFileDialog dialog(wxGetTopLevelParent(this), wxGetTranslation("Choose a file or files to upload"),
                            wxEmptyString, wxEmptyString, "*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_PREVIEW | wxFD_MULTIPLE,
                            wxDefaultPosition, wxDefaultSize, "filedlg");
        dialog.SetName("filedlg");
        if (dialog.ShowModal() != wxID_OK) {
            return wxEmptyString;
        }
        dialog.GetPaths(paths);
    }
    wxArrayString leftOut;
    // Paths with a line break cannot stand in the line-based text and come back in leftOut. They
    // are logged with the break escaped, so the user learns which files are not uploaded.
    const wxString text = PVLocalPaths::UploadText(paths, &leftOut);
    for (const wxString& path : leftOut) {
        GetHost().Services().logs.Activity(wxGetTranslation("Left out (its name holds a line break): ") +
                                           PVLocalPaths::EscapeLineBreaks(path));
    }
    return text;
}

// ---------------------------------------------------------------------------

PVFileBrowserLocal* LocalBrowserOf(PVBrowserPane* pane) {
    // A dynamic_cast of a null pointer gives null, so a missing pane, a pane of another kind and a
    // panel with another browser end in the same null result.
    auto* panel = dynamic_cast<PVFileBrowserPanel*>(pane);
    return panel != nullptr ? dynamic_cast<PVFileBrowserLocal*>(panel->GetBrowser()) : nullptr;
}

PVBrowserPane* CreateLocalBrowserPane(wxWindow* parent, const wxString& keyprefix, long actions,
                                      PVBrowserHost& host) {
    // The parent window owns the panel, as usual in wxWidgets. The function that makes the browser
    // holds the host by reference, so the host must outlive the panel.
    auto* panel = new PVFileBrowserPanel(
        parent, true, keyprefix, static_cast<uint32_t>(actions),
        [&host](wxWindow* p, uint32_t bits, bool report, const wxString& prefix) {
            return new PVFileBrowserLocal(p, prefix, bits, report, nullptr, host);
        },
        host);
    // The browser's constructor lists nothing, so this call produces the first rows and the first
    // history entry.
    panel->Populate(true);
    return panel;
}
