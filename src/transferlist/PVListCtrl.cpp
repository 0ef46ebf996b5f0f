/*
 * Shows the transfer queue as a virtual report list: the control keeps just a row count and a
 * selection, while texts, images and colours are asked from the model and its row look whenever a
 * row is painted. The model works back through the list, which passes on account state, settings,
 * logs and dialogs from its host. New text travels from QueueItem through ProcessQueue and
 * AddDnDFile to AddLine, which has each line decided, shows the outcome and adds the transfer. The
 * selection exists twice, so commands on selected rows first copy it from the view to the model,
 * and RowsChanged copies it back when the model has moved it. Column widths and the queue are kept
 * in the settings store, the queue being written after each addition or change.
 */
#include "PVListCtrl.h"

#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/stdpaths.h>
#include <wx/tokenzr.h>

#include "PVAddLineStep.h"
#include "PVCommandIds.h"
#include "PVDnD.h"
#include "PVExternalLink.h"
#include "PVFileTransfer.h"
#include "PVLocalNames.h"
#include "PVMessageBox.h"
#include "PVSettingReader.h"
#include "PVTabNavigation.h"
#include "PVWebPages.h"

namespace {

wxString Hint() {
    return _("Drag files here to have them queued for transfer");
}

// A settings key and the colour text used when the setting is missing or unreadable. LoadColours
// does not test the fallback again, so it must be text that wxColour can parse.
struct ColourKey {
    const char* key;
    const char* fallback;
};
// In the order of PVRowColour.
const ColourKey kColourKeys[] = {
    {"ListColourDownload", "rgb(0, 0, 255)"}, {"ListColourSubDownload", "rgb(0, 255, 255)"},
    {"ListColourUpload", "rgb(0, 0, 0)"},     {"ListColourSubUpload", "rgb(192, 192, 192)"},
    {"ListColourComplete", "rgb(0, 255, 0)"}, {"ListColourError", "rgb(255, 0, 0)"},
};

// The heading is looked up for translation when the list is built, not here. A width of -2 is
// wxLIST_AUTOSIZE_USEHEADER: the column fits itself to its heading.
struct ColumnSpec {
    const char* heading;
    int width;
};
// The position in this table is the column number everywhere: in OnGetItemText, in the image of
// column 0 and in the stored widths "Column0", "Column1" and so on. Reordering it would give
// stored widths to other columns.
const ColumnSpec kColumns[kListColumns] = {
    {"File Name", 400}, {"Status", -2}, {"Size", -2},         {"Transferred", -2},
    {"Completed", -2},  {"Speed", -2},  {"Elapsed Time", -2}, {"Estimated Time Left", -2},
};

// Pixels of this colour become transparent once the mask is made, so no drawing below may use it:
// a shape painted with it would turn into a hole.
const wxColour kMaskColour(255, 0, 255);

// Hands back the bitmap still selected into `dc`, ready for drawing; wxBitmap shares its pixels by
// reference, so what the caller draws lands in the returned one. The caller must deselect it
// before making a mask or using it elsewhere.
wxBitmap MaskedCanvas(int size, wxMemoryDC& dc) {
    wxBitmap bitmap(size, size, 24);
    dc.SelectObject(bitmap);
    dc.SetBackground(wxBrush(kMaskColour));
    dc.Clear();
    return bitmap;
}

// Draws the base picture in the coordinates of a 24 × 24 canvas: 0 is a file, 1 a closed folder
// and any other value an open one.
void DrawBase(wxDC& dc, int base) {
    dc.SetPen(wxPen(wxColour(60, 60, 60)));
    if (base == 0) {
        // A page with a folded corner.
        dc.SetBrush(wxBrush(wxColour(250, 250, 250)));
        const wxPoint page[] = {{4, 1}, {15, 1}, {20, 6}, {20, 22}, {4, 22}};
        dc.DrawPolygon(5, page);
        dc.SetBrush(wxBrush(wxColour(210, 210, 210)));
        const wxPoint fold[] = {{15, 1}, {15, 6}, {20, 6}};
        dc.DrawPolygon(3, fold);
        return;
    }
    // A folder; open, its flap lies forward.
    dc.SetBrush(wxBrush(wxColour(214, 170, 60)));
    const wxPoint back[] = {{1, 5}, {8, 5}, {10, 7}, {22, 7}, {22, 20}, {1, 20}};
    dc.DrawPolygon(6, back);
    dc.SetBrush(wxBrush(base == 1 ? wxColour(240, 200, 90) : wxColour(255, 228, 140)));
    if (base == 1) {
        // The front covers x 1 to 22 and y 9 to 20, so it closes flush with the sides and bottom
        // of the back drawn before it.
        dc.DrawRectangle(1, 9, 22, 12);
    } else {
        const wxPoint flap[] = {{4, 11}, {23, 11}, {20, 20}, {1, 20}};
        dc.DrawPolygon(4, flap);
    }
}

// A 16 × 16 state mark with the mask colour around it; mark 0 is empty.
wxBitmap MakeMark(int mark) {
    wxMemoryDC dc;
    wxBitmap bitmap = MaskedCanvas(16, dc);
    switch (mark) {
        case kMarkDownloading:
        // Both arrows share their x values, and each y of one is 15 minus that of the other: the
        // tip at 15 becomes 0, the shoulders at 8 become 7. Change them as a pair.
        case kMarkUploading: {
            const bool down = mark == kMarkDownloading;
            dc.SetPen(wxPen(wxColour(20, 20, 20)));
            dc.SetBrush(wxBrush(down ? wxColour(30, 90, 220) : wxColour(30, 160, 60)));
            const wxPoint downArrow[] = {{5, 1}, {10, 1}, {10, 8}, {14, 8}, {7, 15}, {1, 8}, {5, 8}};
            const wxPoint upArrow[] = {{5, 14}, {10, 14}, {10, 7}, {14, 7}, {7, 0}, {1, 7}, {5, 7}};
            dc.DrawPolygon(7, down ? downArrow : upArrow);
            break;
        }
        case kMarkFinished: {
            dc.SetPen(wxPen(wxColour(20, 140, 40), 3));
            dc.DrawLine(2, 8, 6, 12);
            dc.DrawLine(6, 12, 14, 3);
            break;
        }
        case kMarkError: {
            dc.SetPen(wxPen(wxColour(20, 20, 20)));
            dc.SetBrush(wxBrush(wxColour(220, 30, 30)));
            dc.DrawCircle(8, 8, 7);
            dc.SetPen(wxPen(*wxWHITE, 2));
            dc.DrawLine(5, 5, 11, 11);
            dc.DrawLine(11, 5, 5, 11);
            break;
        }
        // Nothing is drawn for mark 0, so the whole canvas keeps the mask colour and the base
        // picture shows through unmarked.
        default:
            break;
    }
    // The bitmap must leave the device context first: a mask cannot be reliably made from a bitmap
    // that is still selected.
    dc.SelectObject(wxNullBitmap);
    // The bitmap takes ownership of the mask, so the plain `new` has no matching delete.
    bitmap.SetMask(new wxMask(bitmap, kMaskColour));
    return bitmap;
}

}  // namespace

// Builds every pairing of three bases and five marks, with the mark running fastest, so an image's
// index is base * 5 + mark. An open folder (2) with mark 3 is image 13, and the last index is 14.
// Whoever picks an image must count in the same order.
std::unique_ptr<wxImageList> MakeTransferListImages() {
    auto images = std::make_unique<wxImageList>(24, 24, true, kRowImageCount);
    for (int base = 0; base < 3; ++base) {
        for (int mark = 0; mark < 5; ++mark) {
            wxMemoryDC dc;
            wxBitmap bitmap = MaskedCanvas(24, dc);
            DrawBase(dc, base);
            // The mark covers pixels 7 to 22 in both directions, inside the 24 pixels of the
            // canvas. Drawing with its mask keeps the base visible around it.
            dc.DrawBitmap(MakeMark(mark), 7, 7, true);
            dc.SelectObject(wxNullBitmap);
            bitmap.SetMask(new wxMask(bitmap, kMaskColour));
            images->Add(bitmap);
        }
    }
    return images;
}

// ---------------------------------------------------------------------------
// Construction

CPVListCtrl::CPVListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name, PVTransferListHost& host)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT | wxLC_VIRTUAL, validator, name),
      m_host(host),
      m_model(static_cast<PVTransferQueueHost&>(*this)) {
    SetName(_("File transfer list"));
    m_images = MakeTransferListImages();
    // SetImageList, unlike AssignImageList, leaves ownership with the caller; m_images must
    // therefore live as long as the control uses it.
    SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    for (const ColumnSpec& column : kColumns) {
        AppendColumn(wxGetTranslation(column.heading), wxLIST_FORMAT_LEFT, column.width);
    }
    // The generic list's inner window (below the header) gets the mouse.
    wxWindow* rows = this;
    // Looks for the inner window by address alone; comparing as void pointers needs no relation
    // between the two classes. Where no child matches, the list itself serves as the rows window.
    for (wxWindow* child : GetChildren()) {
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin)) {
            rows = child;
        }
    }
    // Mouse events do not climb to parent windows, so they are bound on the rows window itself.
    // The handlers must skip them, or that window would lose its own handling of clicks and
    // movement.
    rows->Bind(wxEVT_LEFT_DOWN, &CPVListCtrl::OnLeftDown, this);
    rows->Bind(wxEVT_MOTION, &CPVListCtrl::OnMouseMove, this);
    rows->Bind(wxEVT_LEAVE_WINDOW, &CPVListCtrl::OnMouseLeave, this);
    m_rows_window = rows;
    // One window carries the tip: the one under the mouse.
    m_rows_window->SetToolTip(Hint());
    // Comes after the columns are appended, since a width can be set only on a column that exists.
    ReadColumnWidths();
    LoadColours();
}

// The widths are read while the columns still exist, and the queue is saved before the rows'
// transfers go. Deleted rows still waiting for ReleaseSlice are released here at once, because
// calls queued with CallAfter are not delivered to a destroyed window.
CPVListCtrl::~CPVListCtrl() {
    WriteColumnWidths();
    SaveQueue();
    m_model.Rows().ReleaseAllPending();
    // The rows' transfers go with the queue; the view asks nothing more.
    SetItemCount(0);
}

// A stored width of 0 counts the same as a missing one: the column then keeps the width it was
// built with. Without a settings store nothing changes.
void CPVListCtrl::ReadColumnWidths() {
    wxConfigBase* config = Settings().Store();
    if (config == nullptr) {
        return;
    }
    // The current path belongs to the config object, which others use too, so it is put back at
    // the end; otherwise their relative keys would land in this group.
    const wxString path = config->GetPath();
    config->SetPath("/ListHeaders");
    for (int column = 0; column < kListColumns; ++column) {
        long width = 0;
        config->Read(wxString::Format("Column%i", column), &width, 0L);
        if (width != 0) {
            SetColumnWidth(column, static_cast<int>(width));
        }
    }
    config->SetPath(path);
}

void CPVListCtrl::WriteColumnWidths() {
    wxConfigBase* config = Settings().Store();
    if (config == nullptr) {
        return;
    }
    const wxString path = config->GetPath();
    // Removing the group first drops entries for columns that no longer exist, such as a "Column8"
    // when the list has just columns 0 to 7.
    config->DeleteGroup("/ListHeaders");
    config->SetPath("/ListHeaders");
    for (int column = 0; column < kListColumns; ++column) {
        config->Write(wxString::Format("Column%i", column), static_cast<long>(GetColumnWidth(column)));
    }
    config->SetPath(path);
}

// Fills the colours and the matching row attributes by index, so kColourKeys needs an entry for
// each element of m_colours. The rows are refreshed afterwards, as they may already have been
// painted in the old colours.
void CPVListCtrl::LoadColours() {
    for (size_t i = 0; i < m_colours.size(); ++i) {
        const wxString text = Settings().Text(kColourKeys[i].key, kColourKeys[i].fallback);
        wxColour colour(text);
        // Text that gives no valid colour is replaced by the fallback, so a mistyped setting
        // cannot leave a row kind without a colour.
        m_colours[i] = colour.IsOk() ? colour : wxColour(kColourKeys[i].fallback);
        m_attrs[i].SetTextColour(m_colours[i]);
    }
    m_model.Rows().RefreshAll();
}

wxColour CPVListCtrl::GetTransferColour(const CPVFileTransfer& transfer) const {
    return GetColour(PVTransferRowLook::ColourFor(transfer));
}

// ---------------------------------------------------------------------------
// The virtual list

wxString CPVListCtrl::OnGetItemText(long item, long column) const {
    // The column becomes an unsigned index below, where a negative value would turn into a huge
    // one. Anything outside the known columns gets an empty text.
    if (column < 0 || column >= kListColumns) {
        return wxString();
    }
    return m_model.Rows().GetTexts(item)[static_cast<size_t>(column)];
}

// Images appear in the first column only; -1 tells the control to draw none.
int CPVListCtrl::OnGetItemColumnImage(long item, long column) const {
    return column == 0 ? m_look.ImageOf(item) : -1;
}

// The control reads the attribute after this returns and does not own it. It must therefore point
// into storage that outlasts the call, which is why the attributes are members and not built here.
wxItemAttr* CPVListCtrl::OnGetItemAttr(long item) const {
    return &m_attrs[static_cast<size_t>(m_look.ColourOf(item))];
}

void CPVListCtrl::RowsChanged() {
    // Inside a bulk change the call is just noted; the outermost EndBulk makes up for any number
    // of them with one update.
    if (m_bulk > 0) {
        m_rows_changed = true;
        return;
    }
    // The count is set before anything else, so that the selection below is applied to rows the
    // view knows and the repaint asks for no row that has gone.
    SetItemCount(m_model.Rows().GetRowCount());
    if (m_model.Rows().TakeSelectionMoved()) {
        ShowSelectionFromModel();
    }
    Refresh();
    FollowTooltip();
}

// Within a bulk nothing needs noting, since EndBulk repaints the whole list in any case. A row at
// or past the view's count is left out, as there is nothing there to repaint.
void CPVListCtrl::RowChanged(long row) {
    if (m_bulk == 0 && row < GetItemCount()) {
        RefreshItem(row);
        FollowTooltip();
    }
}

// Bulk changes may nest, and only the outermost pair acts. With two nested pairs the counter goes
// 0, 1, 2, 1, 0: it freezes at the first step and repaints and thaws at the last. Each call needs
// its EndBulk, or the list stays frozen.
void CPVListCtrl::BeginBulk() {
    if (m_bulk++ == 0) {
        Freeze();
    }
}

void CPVListCtrl::EndBulk() {
    // The counter must reach 0 before RowsChanged is called; otherwise that call would merely set
    // the flag again and the view would keep its old row count.
    if (--m_bulk == 0) {
        if (m_rows_changed) {
            m_rows_changed = false;
            RowsChanged();
        } else {
            Refresh();
            FollowTooltip();
        }
        // Thawing comes last, so the screen shows the finished state and none of the steps.
        Thaw();
    }
}

// Compares row by row and touches only those that differ. Setting a state can raise selection
// events, which OnItemSelected answers with a toolbar update, so needless changes would cost work.
void CPVListCtrl::ShowSelectionFromModel() {
    const long count = m_model.Rows().GetRowCount();
    for (long row = 0; row < count; ++row) {
        const bool wanted = m_model.Rows().IsSelected(row);
        if ((GetItemState(row, wxLIST_STATE_SELECTED) != 0) != wanted) {
            SetItemState(row, wanted ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
    }
}

// Makes the model's selection equal to the view's: every row is cleared first, then the selected
// ones are set. Methods of the model that act on selected rows need this beforehand, or they would
// work on an older selection.
void CPVListCtrl::TakeSelectionFromView() {
    const long count = m_model.Rows().GetRowCount();
    for (long row = 0; row < count; ++row) {
        m_model.Rows().Select(row, false);
    }
    // Starting from -1 includes row 0 in the search, and GetNextItem gives -1 after the last
    // selected row, which ends the loop.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        m_model.Rows().Select(row, true);
    }
}

// ---------------------------------------------------------------------------
// The program

bool CPVListCtrl::IsRunning() {
    return m_host.Services().account.IsRunning();
}

bool CPVListCtrl::IsLoggedIn() {
    return m_host.Services().account.IsLoggedIn();
}

int CPVListCtrl::GetMaxSimultaneous(bool upload) {
    return m_host.GetMaxSimultaneous(upload);
}

int CPVListCtrl::GetSpeedBudget(bool upload) {
    return m_host.GetSpeedBudget(upload);
}

void CPVListCtrl::SetCurrentSpeed(bool upload, float speed) {
    m_host.SetCurrentSpeed(upload, speed);
}

const PVSettings& CPVListCtrl::Settings() const {
    return m_host.Services().settings;
}

bool CPVListCtrl::ReadFlag(const wxString& key, bool fallback) {
    return Settings().Flag(key, fallback);
}

void CPVListCtrl::DebugLog(const wxString& text) {
    // The text goes in as an argument and not as the format, so a percent sign in a file name is
    // printed as it is. The UTF-8 buffer lives until the end of this statement, long enough for
    // the call.
    m_host.Services().logs.DebugPrintf("%s", static_cast<const char*>(text.utf8_str()));
}

void CPVListCtrl::DebugLogUtf8(const std::string& text) {
    m_host.Services().logs.DebugPrintf("%s", text.c_str());
}

void CPVListCtrl::GatherDebugLog(bool gather) {
    PVDebugLog& log = m_host.Services().logs.Debug();
    if (gather) {
        log.BeginGather();
    } else {
        log.EndGather();
    }
}

void CPVListCtrl::ShowMessage(const wxString& text) {
    m_host.Services().logs.Activity(text, false);
}

// Only the OK button counts as consent; any other way of ending the box keeps the transfers.
bool CPVListCtrl::ConfirmCancelActive() {
    return PVMessageBox(_("You are about to cancel one or more active transfers. Are you sure?"),
                        _("Confirm action"), wxOK | wxCANCEL, m_host.GetFrame()) == wxOK;
}

// Writes to the debug log and returns; it does not stop the program. Callers must still deal with
// the failed condition themselves.
void CPVListCtrl::Assert(const wxString& message) {
    DebugLog("Assertion failed: " + message + "\n");
}

// Works out the states of four tools together from the rows and the login, then hands them to the
// host, so a login or logout calls for this as much as a change of rows does.
void CPVListCtrl::ToolsChanged() {
    const PVToolStates tools = m_look.ToolStates(IsLoggedIn());
    m_host.EnableTool(pvcmd::kEnqueue, tools.enqueue);
    m_host.EnableTool(pvcmd::kStartTransfer, tools.start);
    m_host.EnableTool(pvcmd::kStopTransfer, tools.pause);
    m_host.EnableTool(pvcmd::kDelete, tools.del);
}

// Each change is written at once, not batched: a crash must not bring back
// finished or deleted rows.
void CPVListCtrl::QueueChanged() {
    SaveQueue();
}

namespace {

// Deleted rows released per turn of the event loop: a few milliseconds'
// work, so that the emptied list is painted and answers at once.
constexpr size_t kReleaseSlice = 500;

}  // namespace

// However many deletions ask for it, one ReleaseSlice at most is waiting in the event loop; the
// flag stays set until that call begins.
bool CPVListCtrl::ReleaseLater() {
    if (!m_release_asked) {
        m_release_asked = true;
        CallAfter(&CPVListCtrl::ReleaseSlice);
    }
    return true;
}

void CPVListCtrl::ReleaseSlice() {
    // Cleared before the work, since ReleaseLater would otherwise see it set and never queue the
    // next slice. With 1200 rows waiting, three turns release 500, 500 and 200.
    m_release_asked = false;
    if (m_model.Rows().ReleasePending(kReleaseSlice)) {
        ReleaseLater();
    }
}

void CPVListCtrl::MakeLastControl() {
    m_host.SetLastControl(this);
}

// ---------------------------------------------------------------------------
// What the frame and the rest of the program call

void CPVListCtrl::QueueItem(const CPVQueueItem& item) {
    m_host.Services().logs.DebugPrintf("ListCtrl: Queueing item with dnd info: \"%s\".\n",
                                       item.text.utf8_str().data());
    // The item is stored and nothing more, so a drop can finish before any dialog opens. Adding
    // waits for a later ProcessQueue.
    m_queue.push_back(item);
}

// Takes at most one item per call and must be called repeatedly to empty the queue. When it
// refuses, the items stay in place for a later call, for instance after the login.
void CPVListCtrl::ProcessQueue() {
    PVTransferListHost& app = m_host;
    if (!app.Services().account.IsRunning() || m_queue.empty()) {
        return;
    }
    if (!app.Services().account.IsLoggedIn()) {
        app.Services().logs.DebugPrintf(
            "GUI_TIMER: Queue process refused: There are items but the user is not logged in.\n");
        return;
    }
    // Adding a line may open a modal dialog, whose event loop can bring control back here. The
    // flag keeps a second item from starting inside the first.
    if (m_processing_queue) {
        app.Services().logs.DebugPrintf(
            "GUI_TIMER: Queue process refused: There are items but the applications is already processing an "
            "item.\n");
        return;
    }
    app.Services().logs.DebugPrintf("GUI_TIMER: Processing the listctrl queue.\n");
    // The flag is cleared on every way out, a thrown text included.
    struct Processing {
        bool& flag;
        explicit Processing(bool& f) : flag(f) { flag = true; }
        ~Processing() { flag = false; }
    } processing(m_processing_queue);
    // A copy is needed because the element is destroyed by the pop. Removing it before the work
    // also means that an item whose adding throws is not tried again.
    const CPVQueueItem item = m_queue.front();
    m_queue.pop_front();
    app.Services().logs.DebugPrintf("GUI_TIMER: Item to add has dnd info: \"%s\".\n",
                                    item.text.utf8_str().data());
    AddDnDFile(item);
}

// The local browser's folder wins when the browser is shown and either the setting or the caller
// asks for it. Otherwise the configured folder applies, or the user's documents folder when none
// is configured.
wxString CPVListCtrl::DownloadFolder(bool useCurrent) {
    wxString folder = Settings().Text("LocalIncoming", wxStandardPaths::Get().GetDocumentsDir());
    wxString local;
    if (m_browsers.localFolder && m_browsers.localFolder(local) &&
        (ReadFlag("UseCurrentFolderDown", true) || useCurrent)) {
        // The browser's path may lack its leading slash: "home/docs" becomes "/home/docs", while
        // "/home/docs" stays as it is.
        folder = local.StartsWith("/") ? local : "/" + local;
    }
    return WithOneTrailingSeparator(folder);
}

// Adds the lines of one queued text. The conditions are tested again here even though ProcessQueue
// has tested some, and a text that arrives before there is a transfer host is dropped, not kept
// for later.
void CPVListCtrl::AddDnDFile(const CPVQueueItem& item) {
    PVTransferListHost& app = m_host;
    if (!app.Services().account.IsRunning() || app.GetFrame() == nullptr ||
        app.Services().dialogs.IsClosePending()) {
        return;
    }
    if (m_transfer_host == nullptr) {
        app.Services().logs.DebugPrintf("ListCtrl: no transfer host yet, the addition is left out.\n");
        return;
    }
    // One state serves all lines of the item and is passed on by reference, so what is settled for
    // one line still holds for the next.
    PVAddState state;
    state.autoStart = ReadFlag("AutoStartTransfers", true);
    state.autoOpenProperties = ReadFlag("AutoOpenPropertiesOnAdd", true);
    // Stays in force unless the remote browser names a folder and either the setting or the item
    // asks for the current one.
    state.uploadDestination = "0";
    wxString remoteFolder;
    if (m_browsers.remoteFolder && m_browsers.remoteFolder(remoteFolder) &&
        (ReadFlag("UseCurrentFolderUp", true) || item.usecurrentfolder)) {
        state.uploadDestination = remoteFolder;
    }
    state.downloadFolder = DownloadFolder(item.usecurrentfolder);
    // This mode yields no empty pieces, so blank lines vanish: "a\n\nb" gives the two lines "a"
    // and "b".
    const wxArrayString lines = wxStringTokenize(item.text, "\n", wxTOKEN_STRTOK);
    for (const wxString& line : lines) {
        // The program's state is asked before each line because a dialog for the previous one may
        // have stayed open while the program began to close. A false from AddLine drops the
        // remaining lines as well.
        if (!app.Services().account.IsRunning() || !AddLine(line, item, state)) {
            break;
        }
    }
    SaveQueue();
    if (state.added != 0) {
        UpdateToolbar();
    }
}

namespace {

// What adding a line asks of the browsers and the file system.
PVAddFacts ListAddFacts(const PVListBrowsers& browsers) {
    PVAddFacts facts;
    wxString host = PublicSiteAddress();
    host.StartsWith("https://", &host);
    facts.lineTests.siteHost = host.StartsWith("www.") ? host.Mid(4) : host;
    facts.lineTests.isFileLink = [](const wxString& line, wxString& rest) { return IsFileLink(line, &rest); };
    facts.lineTests.isFolderLink = [](const wxString& line, wxString& rest) {
        return IsFolderLink(line, &rest);
    };
    facts.lineTests.fileExists = [](const wxString& path) { return wxFileName::FileExists(path); };
    facts.lineTests.folderExists = [](const wxString& path) { return wxFileName::DirExists(path); };
    // The three browser questions hold a reference to `browsers`, so the facts must not outlive
    // it. Each tests its function first, because calling an empty std::function throws.
    facts.localBrowserPath = [&browsers](long row, wxString& path) {
        return browsers.localItemPath && browsers.localItemPath(row, path);
    };
    facts.remoteIsShared = [&browsers] { return browsers.remoteIsShared && browsers.remoteIsShared(); };
    facts.listedName = [&browsers](const wxString& id) {
        return browsers.remoteItemName ? browsers.remoteItemName(id) : wxString();
    };
    // A folder has to be both readable and writable to count; one that can merely be read is
    // refused.
    facts.folderUsable = [](const wxString& folder) {
        return wxFileName::IsDirReadable(folder) && wxFileName::IsDirWritable(folder);
    };
    return facts;
}

}  // namespace

// Handles one line in stages: DecideAddLine judges it, the messages of that decision are shown,
// the properties dialog may replace the decision, and an accepted request is added. False is
// returned only for Stop, which makes AddDnDFile leave the rest of the text; a line that is just
// passed over returns true.
bool CPVListCtrl::AddLine(const wxString& text, const CPVQueueItem& item, PVAddState& state) {
    PVTransferListHost& app = m_host;
    PVAddFacts facts = ListAddFacts(m_browsers);
    facts.accountAllows = [&app](bool upload) {
        return upload ? app.Services().account.CanUpload() : app.Services().account.CanDownload();
    };
    // Carries out the effects in the order given. The deciding functions return them as data, so
    // the windows, log entries and setting changes they call for all happen here.
    const auto show = [this, &app](const std::vector<PVAddShow>& shows) {
        for (const PVAddShow& each : shows) {
            switch (each.kind) {
                case PVAddShow::Kind::DebugLog:
                    DebugLog(each.text);
                    break;
                case PVAddShow::Kind::Activity:
                    ShowMessage(each.text);
                    break;
                case PVAddShow::Kind::Assert:
                    Assert(each.text);
                    break;
                case PVAddShow::Kind::MessageBox:
                    PVMessageBox(each.text, each.title, wxOK | (each.warning ? wxICON_WARNING : wxICON_ERROR),
                                 app.GetFrame());
                    break;
                case PVAddShow::Kind::OfferUpgrade:
                    CheckAccountAllowance(each.upload);
                    break;
                case PVAddShow::Kind::Setting:
                    Settings().Write(each.key, each.text);
                    break;
            }
        }
    };
    // The model is passed along, so the judgement can take the rows already in the queue into
    // account. It must be made afresh for each line, as the line before may have added one.
    PVAddDecision decision = DecideAddLine(text, item, state, m_model, facts);
    show(decision.shows);
    if (decision.next == PVAddNext::AskProperties) {
        PVUploadProperties chosen;
        const bool ok = AskUploadProperties(decision.request.name, decision.request.isFile, chosen);
        // A cancelled dialog is passed on as a null pointer, and it is TakeUploadProperties that
        // turns this into the next step. Its messages are shown before anything is added.
        decision = TakeUploadProperties(state, decision.request, ok ? &chosen : nullptr);
        show(decision.shows);
    }
    // Reached both by lines that needed no dialog and by those whose dialog led to Add, since the
    // decision was overwritten above.
    if (decision.next == PVAddNext::Add) {
        show(AddDecidedLine(m_model, *m_transfer_host, *this, state, decision.request));
    }
    return decision.next != PVAddNext::Stop;
}

bool CPVListCtrl::AskUploadProperties(const wxString& path, bool isFile, PVUploadProperties& chosen) {
    return m_browsers.askUploadProperties &&
           m_browsers.askUploadProperties(path, isFile, m_host.Services().account.CanDownload(), chosen);
}

bool CPVListCtrl::ConfirmFolder(const wxString& subject, bool download, bool shared, uint64_t& size,
                                bool& includeSubfolders) {
    return m_browsers.confirmFolder &&
           m_browsers.confirmFolder(subject, download, shared, size, includeSubfolders);
}

wxString CPVListCtrl::DefaultDownloadFolder() {
    return DownloadFolder(false);
}

// `chosen` is written only after OK, so a caller's earlier value survives a cancel.
bool CPVListCtrl::ChooseFolder(const wxString& message, const wxString& defaultFolder, wxString& chosen) {
    wxDirDialog dialog(m_host.GetFrame(), message, defaultFolder, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    chosen = dialog.GetPath();
    return true;
}

// Restores the saved queue and sets it going. The order matters: the saved rows come back before
// the pending link is queued, and the speeds are shared out for both directions before any
// transfer starts. Without a transfer host or a store nothing is restored, but the link and the
// speeds are still handled.
void CPVListCtrl::Populate() {
    wxConfigBase* config = Settings().Store();
    if (m_transfer_host != nullptr && config != nullptr) {
        PVTransferHost* host = m_transfer_host;
        m_model.Rows().RestoreSavedQueue(*config, [this, host](PVAddRequest request) {
            // Restored rows are added with the quiet mark, unlike lines the user has just dropped.
            // The request is taken by value, so setting it leaves the caller's copy alone.
            request.quiet = true;
            return m_model.Rows().AddTransfer(*host, request, *this);
        });
    }
    m_host.QueuePendingLink();
    m_model.Scheduler().DistributeSpeed(true);
    m_model.Scheduler().DistributeSpeed(false);
    if (m_transfer_host != nullptr && ReadFlag("AutoStartTransfers", true)) {
        m_model.Scheduler().StartItems();
    }
}

void CPVListCtrl::SaveQueue() {
    // Until the saved queue is restored (at the first login) the list is
    // not the queue: a run that ends before that keeps the saved queue.
    wxConfigBase* config = Settings().Store();
    if (m_transfer_host != nullptr && config != nullptr) {
        m_model.Rows().WriteSavedQueueOnceRestored(*config);
    }
}

void CPVListCtrl::ClearQueue() {
    // The stored group is deleted directly, because SaveQueue writes nothing without a transfer
    // host and an emptied list alone would then leave the old entries in the store.
    Settings().DeleteGroup("/QueuedFiles");
    m_model.Rows().ClearQueue();
}

void CPVListCtrl::CheckErroredTransfers() {
    m_model.Scheduler().CheckErroredTransfers();
}

// Despite its name it tests nothing: it tells the user that the account type does not allow the
// transfer and opens the payment page on OK. The caller must already have found the refusal.
void CPVListCtrl::CheckAccountAllowance(bool upload) {
    PVTransferListHost& app = m_host;
    const wxString text =
        _("Your user account type (") + app.Services().account.GetAccountType() +
        _(") doesn't allow you to ") + (upload ? _("upload") : _("download")) +
        _(" files.\nTo go to the payment page and upgrade your account, press OK, or press cancel "
          "to close this message box.");
    if (PVMessageBox(text, _("Error adding a file to the queue"), wxOK | wxCANCEL | wxICON_ERROR,
                     app.GetFrame()) == wxOK) {
        app.OpenWebPage(PremiumServicesPageAddress(PublicSiteAddress()));
    }
}

void CPVListCtrl::UpdateToolbar() {
    m_model.Rows().UpdateToolbar();
}

void CPVListCtrl::StartItems() {
    m_model.Scheduler().StartItems();
}

void CPVListCtrl::StopItems() {
    m_model.Scheduler().StopItems();
}

void CPVListCtrl::DeleteSelectedItems() {
    // The model acts on its own copy of the selection, so the view's must be fetched first. The
    // other commands on selected rows begin the same way.
    TakeSelectionFromView();
    m_model.Rows().DeleteSelectedItems();
}

// The transfer is named directly, so the selection plays no part and is not fetched.
bool CPVListCtrl::TransferFile(CPVFileTransfer* transfer, bool quiet) {
    return m_model.Scheduler().TransferFile(transfer, quiet);
}

void CPVListCtrl::StartSelectedItems() {
    TakeSelectionFromView();
    m_model.Scheduler().StartSelectedItems();
}

void CPVListCtrl::StopSelectedItems() {
    TakeSelectionFromView();
    m_model.Scheduler().StopSelectedItems();
}

void CPVListCtrl::MoveSelectedUp() {
    TakeSelectionFromView();
    m_model.Rows().MoveSelectedUp();
}

void CPVListCtrl::MoveSelectedDown() {
    TakeSelectionFromView();
    m_model.Rows().MoveSelectedDown();
}

void CPVListCtrl::MoveSelectedToTop() {
    TakeSelectionFromView();
    m_model.Rows().MoveSelectedToTop();
}

void CPVListCtrl::MoveSelectedToBottom() {
    TakeSelectionFromView();
    m_model.Rows().MoveSelectedToBottom();
}

void CPVListCtrl::ClearFinishedTransfers() {
    // Finished rows are cleared whether selected or not, yet the selection is fetched too: the
    // model should hold the current one before row numbers shift.
    TakeSelectionFromView();
    m_model.Rows().ClearFinishedTransfers();
}

void CPVListCtrl::OnExpand() {
    TakeSelectionFromView();
    m_model.Rows().OnExpand();
}

// ---------------------------------------------------------------------------
// Drag and drop

wxDragResult CPVListCtrl::OnDragOver(const wxString&, wxCoord x, wxCoord y, wxDragResult) {
    // The outermost pixels refuse the drop: (0, 40) is refused, (1, 1) accepted. What is being
    // dragged makes no difference.
    return x < 1 || y < 1 ? wxDragNone : wxDragCopy;
}

// Takes two kinds of text. One beginning with the marker set by MakeDragText moves rows within the
// list; any other is queued for adding. A disabled frame, as behind a modal dialog, refuses both.
wxDragResult CPVListCtrl::OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) {
    PVTransferListHost& app = m_host;
    wxWindow* frame = app.GetFrame();
    if (!app.Services().account.IsRunning() || frame == nullptr || app.Services().dialogs.IsClosePending() ||
        !frame->IsEnabled()) {
        return wxDragNone;
    }
    if (text.empty()) {
        app.Services().logs.DebugPrintf("Dropped text is empty\n");
        return wxDragNone;
    }
    app.Services().logs.DebugPrintf("Dropped text: %s\n", text.utf8_str().data());
    if (text.StartsWith("InternalDrop")) {
        // The drop target is the list; rows are found in the rows window.
        int flags = 0;
        // HitTest counts from the rows window, while the drop is given relative to the list. With
        // the rows window at (0, 24), a drop at (50, 80) becomes (50, 56); without this shift the
        // header's height would pick too low a row.
        const wxPoint inRows =
            m_rows_window != this ? wxPoint(x, y) - m_rows_window->GetPosition() : wxPoint(x, y);
        const long dropRow = HitTest(inRows, flags);
        // A drop below the last row or outside the rows hits nothing and moves nothing, though it
        // is still answered as accepted.
        if (dropRow < 0) {
            return def;
        }
        wxArrayString pieces = wxStringTokenize(text, "\n", wxTOKEN_STRTOK);
        std::vector<long> rows;
        // Piece 0 is the marker itself. "InternalDrop\n\n3\n\n7\n\n" splits into the marker, "3"
        // and "7", giving rows 3 and 7; pieces that are not numbers or are negative are passed
        // over.
        for (size_t i = 1; i < pieces.size(); ++i) {
            long row = -1;
            if (pieces[i].ToLong(&row) && row >= 0) {
                rows.push_back(row);
            }
        }
        // Fetched before the move, so that the model can carry the user's selection along with the
        // rows.
        TakeSelectionFromView();
        m_model.Rows().MoveDroppedRows(rows, dropRow);
        return def;
    }
    CPVQueueItem item;
    item.text = text;
    QueueItem(item);
    return def;
}

// Lists the selected top-level rows for OnDropText, one number per entry, and is empty when there
// are none. It also changes the list: expanded folders among them are collapsed, so that each
// moves as a single row.
wxString CPVListCtrl::MakeDragText() {
    TakeSelectionFromView();
    wxString rows;
    for (long row = m_model.Rows().NextSelected(0); row >= 0; row = m_model.Rows().NextSelected(row + 1)) {
        CPVFileTransfer* transfer = m_model.Rows().GetTransfer(row);
        if (transfer == nullptr) {
            DebugLog(wxString::Format("ERROR: Transfer doesn't exist on BeginDrag: pos %li\n", row));
            continue;
        }
        // Files and folders inside a folder are left out, since only top-level rows can be moved
        // on their own.
        if (transfer->GetDepth() > 0) {
            continue;
        }
        if (transfer->IsFolder() && transfer->IsExpanded(false)) {
            transfer->SetExpanded(false);
            // Collapsing removes rows below this one only, so the numbers already written stay
            // right and later ones are read after the shift. With a folder at row 2 showing three
            // children and another selected row at 6, the text names rows 2 and 3.
            m_model.Rows().DeleteSubItemsAfter(row);
            transfer->MarkDirty();
            m_model.Rows().RefreshTransferData(row, false);
        }
        rows += wxString::Format("%li\n\n", row);
    }
    return rows.empty() ? wxString() : "InternalDrop\n\n" + rows;
}

// Must build the text before the drag starts, because the row numbers are fixed by the collapsing
// in MakeDragText and have to hold until the drop.
void CPVListCtrl::OnBeginDrag(wxListEvent&) {
    PVTransferListHost& app = m_host;
    wxWindow* frame = app.GetFrame();
    if (!app.Services().account.IsRunning() || frame == nullptr || !frame->IsEnabled() ||
        app.Services().dialogs.IsClosePending()) {
        return;
    }
    app.Services().logs.DebugPrintf("DnD: Begin Drag in listctrl\n");
    const wxString text = MakeDragText();
    if (text.empty()) {
        return;
    }
    // The drop source refers to this object without copying it, so it has to live through
    // DoDragDrop, which returns when the drag ends.
    wxTextDataObject data(text);
    wxDropSource source(data, this);
    // Copy is the one effect offered, matching what OnDragOver answers. The source removes nothing
    // afterwards, as OnDropText does the moving itself.
    source.DoDragDrop(wxDrag_CopyOnly);
}

// ---------------------------------------------------------------------------
// Menus, keys and the mouse

std::unique_ptr<wxMenu> CPVListCtrl::MakeContextMenu(long row) {
    // Gives null for a row without a transfer, and the caller then shows no menu.
    CPVFileTransfer* transfer = m_model.Rows().GetTransfer(row);
    if (transfer == nullptr) {
        return nullptr;
    }
    const bool topLevel = transfer->GetDepth() == 0;
    // The title explains why a file inside a folder has so few commands. A folder inside a folder
    // gets none, as it can still be expanded.
    const wxString title = (topLevel || transfer->IsFolder())
                               ? wxString()
                               : _("Cannot perform any operation on files inside a folder");
    auto menu = std::make_unique<wxMenu>(title);
    const long rows = m_model.Rows().GetRowCount();
    if (topLevel) {
        menu->Append(pvcmd::kStartTransfer,
                     (transfer->IsPaused() ? _("Resume ") : _("Start ")) + _("transfer\tCtrl+S"));
        menu->Enable(pvcmd::kStartTransfer,
                     transfer->IsPaused() || transfer->IsError() || transfer->IsQueued());
        menu->Append(pvcmd::kStopTransfer, _("Pause transfer\tCtrl+P"));
        menu->Enable(pvcmd::kStopTransfer, transfer->IsActive());
        menu->AppendSeparator();
        menu->Append(pvlistcmd::kMoveToTop, _("Move to top\tCtrl+Home"));
        menu->Append(pvlistcmd::kMoveUp, _("Move up\tAlt+Up"));
        menu->Append(pvlistcmd::kMoveDown, _("Move down\tAlt+Down"));
        menu->Append(pvlistcmd::kMoveToBottom, _("Move to bottom\tCtrl+End"));
        // In a list of five, row 0 can only go down, row 4 only up and the rows between both ways.
        // A single row can do neither.
        const bool up = rows >= 2 && row != 0;
        const bool down = rows > 1 && row != rows - 1;
        menu->Enable(pvlistcmd::kMoveToTop, up);
        menu->Enable(pvlistcmd::kMoveUp, up);
        menu->Enable(pvlistcmd::kMoveDown, down);
        menu->Enable(pvlistcmd::kMoveToBottom, down);
        menu->AppendSeparator();
        menu->Append(pvcmd::kDelete, _("Delete transfer\tDEL"));
        menu->AppendSeparator();
    }
    menu->Append(pvlistcmd::kClearFinished, _("Clear finished\tF5"));
    if (transfer->IsFolder()) {
        menu->AppendSeparator();
        menu->Append(pvlistcmd::kExpand, _("Expand/Collapse folder\t+"));
    }
    return menu;
}

void CPVListCtrl::OnItemRightClick(wxListEvent& event) {
    MakeLastControl();
    std::unique_ptr<wxMenu> menu = MakeContextMenu(event.GetIndex());
    if (!menu) {
        return;
    }
    UpdateToolbar();
    // Put away before the menu opens, so that no tip covers it while PopupMenu waits for the user.
    PutTooltipAway();
    // Returns after the menu has closed; the menu is destroyed when this method ends. The chosen
    // command arrives through the list's own event table.
    PopupMenu(menu.get());
}

wxString CPVListCtrl::TooltipAt(const wxPoint& point) {
    int flags = 0;
    // HitTest gives -1 off the rows, and GetTransfer is asked even then, so it has to bear a
    // number outside the list. The test below sorts that case out.
    const long row = HitTest(point, flags);
    CPVFileTransfer* transfer = m_model.Rows().GetTransfer(row);
    if (row < 0 || (flags & wxLIST_HITTEST_ONITEM) == 0) {
        return Hint();
    }
    if (transfer == nullptr) {
        Assert("Item data not found on MouseMove: invalid transfer?");
        // Answering with the tip already set makes ShowTooltipAt see no change and leave it alone.
        return m_rows_window->GetToolTipText();
    }
    wxString tip = transfer->GetDisplayName(false, false) + _(" - Status: ") + transfer->GetStatus();
    if (transfer->IsError()) {
        tip += " (" + transfer->GetErrorText() + ")";
    }
    return tip;
}

void CPVListCtrl::OnMouseMove(wxMouseEvent& event) {
    // With a button held down the tip stays as it is, so dragging across rows does not change it.
    // The point is remembered for FollowTooltip, which has no mouse event of its own.
    if (!event.LeftIsDown() && !event.RightIsDown() && !event.MiddleIsDown()) {
        m_tippoint = event.GetPosition();
        m_mouseoverrows = true;
        ShowTooltipAt(m_tippoint);
    }
    event.Skip();
}

void CPVListCtrl::OnMouseLeave(wxMouseEvent& event) {
    m_mouseoverrows = false;
    event.Skip();
}

void CPVListCtrl::ShowTooltipAt(const wxPoint& point) {
    const wxString tip = TooltipAt(point);
    // Setting the same text again could disturb a tip on display, so it is replaced only when the
    // mouse has reached another text.
    if (tip != m_rows_window->GetToolTipText()) {
        m_rows_window->SetToolTip(tip);
    }
}

void CPVListCtrl::PutTooltipAway() {
    // Without this, a status change while the menu is open would bring the tip back through
    // FollowTooltip. The next mouse move over the rows switches it on again.
    m_mouseoverrows = false;
    if (m_rows_window != nullptr) {
        m_rows_window->UnsetToolTip();
    }
}

void CPVListCtrl::FollowTooltip() {
    // A row's status changes under a resting mouse: its tip must too.
    if (m_mouseoverrows) {
        ShowTooltipAt(m_tippoint);
    }
}

// Handled keys return without Skip, so the control does not act on them a second time. With the
// frame disabled, keys are swallowed altogether.
void CPVListCtrl::OnChar(wxKeyEvent& event) {
    wxWindow* frame = m_host.GetFrame();
    if (frame == nullptr || !frame->IsEnabled()) {
        return;
    }
    MakeLastControl();
    const int code = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    const wxChar character = event.GetUnicodeKey();
    // Tested by character, since the plus sign needs Shift on many keyboards and its key code
    // differs between layouts. The keypad's keys are caught by code further down.
    if (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT) {
        if (character == '+' || character == '-') {
            OnExpand();
            return;
        }
    }
    const auto navigate = [this](bool forward) {
        // The Tab search starts from the window two levels up; when there is no such window, the
        // key does nothing.
        if (wxWindow* target = GetParent() != nullptr ? GetParent()->GetParent() : nullptr) {
            NavigateByTab(*target, nullptr, forward, true);
        }
    };
    // The whole set of modifiers has to match, so Ctrl+Shift+P is not Ctrl+P: it falls to the
    // default and is passed on.
    switch (modifiers) {
        case wxMOD_ALT:
            if (code == WXK_UP) {
                MoveSelectedUp();
                return;
            }
            if (code == WXK_DOWN) {
                MoveSelectedDown();
                return;
            }
            break;
        case wxMOD_SHIFT:
            if (code == WXK_TAB) {
                navigate(false);
                return;
            }
            break;
        case wxMOD_CONTROL:
            switch (code) {
                case WXK_HOME:
                    MoveSelectedToTop();
                    return;
                case WXK_END:
                    MoveSelectedToBottom();
                    return;
                // Depending on the platform, a Ctrl key arrives as the letter or as a control
                // character numbered by its place in the alphabet: P is the 16th letter, S the
                // 19th. All forms are needed.
                case 'P':
                case 'p':
                case 16:  // Ctrl+P as a control character
                    StopSelectedItems();
                    return;
                case 'S':
                case 's':
                case 19:  // Ctrl+S as a control character
                    StartSelectedItems();
                    return;
                case WXK_F9:
                case WXK_SPACE:
                    m_host.AddBugreportTool();
                    return;
                default:
                    break;
            }
            break;
        case wxMOD_NONE:
            switch (code) {
                case WXK_F5:
                    ClearFinishedTransfers();
                    return;
                case WXK_ADD:
                case WXK_SUBTRACT:
                case WXK_NUMPAD_ADD:
                case WXK_NUMPAD_SUBTRACT:
                    OnExpand();
                    return;
                case WXK_TAB:
                    navigate(true);
                    return;
                case WXK_DELETE:
                    DeleteSelectedItems();
                    return;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    // Passes on what was not used here, so the arrow keys and the like keep moving through the
    // list.
    event.Skip();
}

// Like the handlers below, it calls the method the key uses, so menu and keyboard fetch the
// selection in the same way.
void CPVListCtrl::OnMenuStart(wxCommandEvent&) {
    StartSelectedItems();
}
void CPVListCtrl::OnMenuStop(wxCommandEvent&) {
    StopSelectedItems();
}
void CPVListCtrl::OnMenuDelete(wxCommandEvent&) {
    DeleteSelectedItems();
}
void CPVListCtrl::OnMenuClearFinished(wxCommandEvent&) {
    ClearFinishedTransfers();
}
void CPVListCtrl::OnMenuMoveUp(wxCommandEvent&) {
    MoveSelectedUp();
}
void CPVListCtrl::OnMenuMoveDown(wxCommandEvent&) {
    MoveSelectedDown();
}
void CPVListCtrl::OnMenuMoveToTop(wxCommandEvent&) {
    MoveSelectedToTop();
}
void CPVListCtrl::OnMenuMoveToBottom(wxCommandEvent&) {
    MoveSelectedToBottom();
}
void CPVListCtrl::OnMenuExpand(wxCommandEvent&) {
    OnExpand();
}

// The event table sends deselections here as well, since losing a row can change the tools just as
// gaining one does.
void CPVListCtrl::OnItemSelected(wxListEvent& event) {
    MakeLastControl();
    UpdateToolbar();
    event.Skip();
}

void CPVListCtrl::OnDeleteItem(wxListEvent& event) {
    // List events otherwise climb to the parent windows, where a handler could take this for an
    // event of its own list.
    event.StopPropagation();
}

void CPVListCtrl::OnItemActivated(wxListEvent& event) {
    MakeLastControl();
    CPVFileTransfer* transfer = m_model.Rows().GetTransfer(event.GetIndex());
    // Double-click or Enter acts on the row named by the event, whatever else is selected. Rows
    // inside a folder are ignored, as they have no commands of their own.
    if (transfer != nullptr && transfer->GetDepth() == 0) {
        m_model.Scheduler().TransferFile(transfer, false);
        UpdateToolbar();
    }
}

void CPVListCtrl::OnLeftDown(wxMouseEvent& event) {
    MakeLastControl();
    UpdateToolbar();
    // Bound on the rows window, whose own handling of the click selects the row; without Skip,
    // clicking would no longer select.
    event.Skip();
}

void CPVListCtrl::OnBeginLabelEdit(wxListEvent& event) {
    // Row texts are computed from the transfers, so an edited label would have nowhere to go;
    // refusing keeps the editor from opening.
    event.Veto();
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVListCtrl, wxListCtrl)
    EVT_MENU(pvcmd::kStartTransfer, CPVListCtrl::OnMenuStart)
    EVT_MENU(pvcmd::kStopTransfer, CPVListCtrl::OnMenuStop)
    EVT_MENU(pvcmd::kDelete, CPVListCtrl::OnMenuDelete)
    EVT_MENU(pvlistcmd::kClearFinished, CPVListCtrl::OnMenuClearFinished)
    EVT_MENU(pvlistcmd::kMoveUp, CPVListCtrl::OnMenuMoveUp)
    EVT_MENU(pvlistcmd::kMoveDown, CPVListCtrl::OnMenuMoveDown)
    EVT_MENU(pvlistcmd::kMoveToTop, CPVListCtrl::OnMenuMoveToTop)
    EVT_MENU(pvlistcmd::kMoveToBottom, CPVListCtrl::OnMenuMoveToBottom)
    EVT_MENU(pvlistcmd::kExpand, CPVListCtrl::OnMenuExpand)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, CPVListCtrl::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, CPVListCtrl::OnItemSelected)
    EVT_LIST_ITEM_RIGHT_CLICK(wxID_ANY, CPVListCtrl::OnItemRightClick)
    EVT_LIST_DELETE_ITEM(wxID_ANY, CPVListCtrl::OnDeleteItem)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CPVListCtrl::OnItemActivated)
    EVT_LIST_BEGIN_DRAG(wxID_ANY, CPVListCtrl::OnBeginDrag)
    EVT_CHAR(CPVListCtrl::OnChar)
    EVT_LIST_BEGIN_LABEL_EDIT(wxID_ANY, CPVListCtrl::OnBeginLabelEdit)
wxEND_EVENT_TABLE()
    // clang-format on
