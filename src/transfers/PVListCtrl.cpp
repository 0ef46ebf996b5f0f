/*
 * Shows the transfer queue as a virtual list and turns keys, menus, clicks and drops into calls on
 * it. The rows live in m_model; the control asks it for text, image and colour as it draws. It is
 * also the model's host, so the model calls back here for settings, dialogs and repaints. The
 * selection is held on both sides: a command on selected rows first copies it from the view to the
 * model, and RowsChanged copies it back when the model has moved it. Dragged rows travel as text
 * holding their row numbers.
 */
#include "PVListCtrl.h"

#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/tokenzr.h>

#include "PVCommandIds.h"
#include "PVFileTransfer.h"
#include "PVMainGUI.h"
#include "PVMessageBox.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"
#include "PVWebPages.h"

namespace {

wxString Hint() {
    return _("Drag files here to have them queued for transfer");
}

// A config key and the colour text that LoadColours falls back on when the key is absent or its
// value does not parse.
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

// The heading is kept untranslated; the constructor translates it when it adds the column, because
// this table is set up before any translation can be loaded.
struct ColumnSpec {
    const char* heading;
    int width;
};
// The position here is the column number that OnGetItemText receives and that the saved widths are
// named after ("Column0" and so on), so a new order would give old widths to other columns.
const ColumnSpec kColumns[kListColumns] = {
    {"File Name", 400}, {"Status", -2}, {"Size", -2},         {"Transferred", -2},
    {"Completed", -2},  {"Speed", -2},  {"Elapsed Time", -2}, {"Estimated Time Left", -2},
};

// A pixel of exactly this colour becomes transparent, so the drawing code must not use it for
// anything meant to be seen.
const wxColour kMaskColour(255, 0, 255);

// The bitmap is still selected into `dc` on return, and the result shares its pixels, so the
// caller can go on drawing. It must select wxNullBitmap before it makes the mask.
wxBitmap MaskedCanvas(int size, wxMemoryDC& dc) {
    wxBitmap bitmap(size, size, 24);
    dc.SelectObject(bitmap);
    dc.SetBackground(wxBrush(kMaskColour));
    dc.Clear();
    return bitmap;
}

// Base 0 is a page, 1 a closed folder, any other value an open folder. The coordinates assume a 24
// × 24 canvas.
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
    // The front is drawn after the back so that it covers it. The closed front spans x 1 to 22 and
    // y 9 to 20, ending level with the back's lower edge.
    dc.SetBrush(wxBrush(base == 1 ? wxColour(240, 200, 90) : wxColour(255, 228, 140)));
    if (base == 1) {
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
        case kMarkUploading: {
            const bool down = mark == kMarkDownloading;
            dc.SetPen(wxPen(wxColour(20, 20, 20)));
            dc.SetBrush(wxBrush(down ? wxColour(30, 90, 220) : wxColour(30, 160, 60)));
            // The up arrow is the down arrow with y turned into 15 - y: the tip (7, 15) becomes
            // (7, 0).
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
        // Nothing is drawn, so the whole canvas keeps the mask colour and the mark is fully
        // transparent.
        default:
            break;
    }
    // A bitmap must be out of the DC before a mask is made from it. SetMask then takes ownership
    // of the mask.
    dc.SelectObject(wxNullBitmap);
    bitmap.SetMask(new wxMask(bitmap, kMaskColour));
    return bitmap;
}

}  // namespace

std::unique_ptr<wxImageList> MakeTransferListImages() {
    auto images = std::make_unique<wxImageList>(24, 24, true, kRowImageCount);
    // The order of the loops fixes the image numbers: base * 5 + mark, so base 2 with mark 3 is
    // image 13. The image number in a row's look has to follow the same order.
    for (int base = 0; base < 3; ++base) {
        for (int mark = 0; mark < 5; ++mark) {
            wxMemoryDC dc;
            wxBitmap bitmap = MaskedCanvas(24, dc);
            DrawBase(dc, base);
            // The mark covers pixels 7 to 22 of 24, the lower right corner. The last argument
            // draws it through its mask, so the base stays visible around it.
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
                         const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT | wxLC_VIRTUAL, validator, name),
      m_model(static_cast<PVTransferQueueHost&>(*this)) {
    SetName(_("File transfer list"));
    m_images = MakeTransferListImages();
    // SetImageList does not take ownership: m_images must live as long as the control uses it.
    SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    for (const ColumnSpec& column : kColumns) {
        AppendColumn(wxGetTranslation(column.heading), wxLIST_FORMAT_LEFT, column.width);
    }
    SetToolTip(Hint());
    // The generic list's inner window (below the header) gets the mouse.
    wxWindow* rows = this;
    // Comparing the addresses as void pointers does not need the inner window's full type. If no
    // child matches, the list itself gets the mouse bindings, and later code tells the two cases
    // apart with m_rows_window != this.
    for (wxWindow* child : GetChildren()) {
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin)) {
            rows = child;
        }
    }
    rows->Bind(wxEVT_LEFT_DOWN, &CPVListCtrl::OnLeftDown, this);
    rows->Bind(wxEVT_MOTION, &CPVListCtrl::OnMouseMove, this);
    m_rows_window = rows;
    // Needs the columns added above, since a width can be set only on a column that exists.
    ReadColumnWidths();
    LoadColours();
}

// The widths are read from the live columns, so they are written here, before the base class takes
// the columns down.
CPVListCtrl::~CPVListCtrl() {
    WriteColumnWidths();
    SaveQueue();
    // The rows' transfers go with the queue; the view asks nothing more.
    SetItemCount(0);
}

void CPVListCtrl::ReadColumnWidths() {
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config == nullptr) {
        return;
    }
    // The config object is shared by the program, so its current path is put back at the end;
    // otherwise relative keys read elsewhere would land in this group.
    const wxString path = config->GetPath();
    config->SetPath("/ListHeaders");
    for (int column = 0; column < kListColumns; ++column) {
        long width = 0;
        config->Read(wxString::Format("Column%i", column), &width, 0L);
        // Zero is the default of the read and stands for "nothing saved": the width from kColumns
        // stays.
        if (width != 0) {
            SetColumnWidth(column, static_cast<int>(width));
        }
    }
    config->SetPath(path);
}

void CPVListCtrl::WriteColumnWidths() {
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config == nullptr) {
        return;
    }
    const wxString path = config->GetPath();
    // The old group goes first, so that what remains is exactly one entry for each present column.
    config->DeleteGroup("/ListHeaders");
    config->SetPath("/ListHeaders");
    for (int column = 0; column < kListColumns; ++column) {
        config->Write(wxString::Format("Column%i", column), static_cast<long>(GetColumnWidth(column)));
    }
    config->SetPath(path);
}

void CPVListCtrl::LoadColours() {
    wxConfigBase* config = wxConfigBase::Get(false);
    // Both tables are indexed by PVRowColour, so m_colours may not be longer than kColourKeys. A
    // missing key gives the fallback text; a stored text that is no colour is caught by IsOk
    // below. The attribute is updated too, because that is what the rows are drawn with.
    for (size_t i = 0; i < m_colours.size(); ++i) {
        const wxString text = config != nullptr ? config->Read(kColourKeys[i].key, kColourKeys[i].fallback)
                                                : wxString(kColourKeys[i].fallback);
        wxColour colour(text);
        m_colours[i] = colour.IsOk() ? colour : wxColour(kColourKeys[i].fallback);
        m_attrs[i].SetTextColour(m_colours[i]);
    }
    m_model.RefreshAll();
}

wxColour CPVListCtrl::GetTransferColour(const CPVFileTransfer& transfer) const {
    return GetColour(PVTransferQueue::ColourFor(transfer));
}

// ---------------------------------------------------------------------------
// The virtual list

wxString CPVListCtrl::OnGetItemText(long item, long column) const {
    // texts is indexed directly below, so a column outside the table has to be turned away here.
    if (column < 0 || column >= kListColumns) {
        return wxString();
    }
    return m_model.GetLook(item).texts[static_cast<size_t>(column)];
}

int CPVListCtrl::OnGetItemColumnImage(long item, long column) const {
    // The icon belongs to the first column; -1 tells the list that a cell has no image.
    return column == 0 ? m_model.GetLook(item).image : -1;
}

wxItemAttr* CPVListCtrl::OnGetItemAttr(long item) const {
    // The list does not free this pointer, so it may point into the member array, which outlives
    // the drawing.
    return &m_attrs[static_cast<size_t>(m_model.GetLook(item).colour)];
}

void CPVListCtrl::RowsChanged() {
    // During a bulk change the call is just noted, and EndBulk makes it once: adding a thousand
    // rows then costs one update instead of a thousand.
    if (m_bulk > 0) {
        m_rows_changed = true;
        return;
    }
    // The count comes first, because a selection state can be set only on rows the view already
    // knows.
    SetItemCount(m_model.GetRowCount());
    if (m_model.TakeSelectionMoved()) {
        ShowSelectionFromModel();
    }
    Refresh();
}

void CPVListCtrl::RowChanged(long row) {
    // The view may still have fewer rows than the model while an update is pending. In a bulk
    // change nothing is lost by skipping, as EndBulk redraws the whole list.
    if (m_bulk == 0 && row < GetItemCount()) {
        RefreshItem(row);
    }
}

// Bulk changes may nest, and every call needs its EndBulk. Two calls take m_bulk from 0 to 2; the
// first EndBulk leaves 1 and does nothing more, the second reaches 0 and updates the view.
void CPVListCtrl::BeginBulk() {
    if (m_bulk++ == 0) {
        Freeze();
    }
}

void CPVListCtrl::EndBulk() {
    // m_bulk has to be 0 before RowsChanged runs, or that call would only set the flag again. Thaw
    // comes last, so the half-updated list is not shown.
    if (--m_bulk == 0) {
        if (m_rows_changed) {
            m_rows_changed = false;
            RowsChanged();
        } else {
            Refresh();
        }
        Thaw();
    }
}

void CPVListCtrl::ShowSelectionFromModel() {
    const long count = m_model.GetRowCount();
    for (long row = 0; row < count; ++row) {
        const bool wanted = m_model.IsSelected(row);
        // Rows already in the wanted state are left alone: setting a state can raise a selection
        // event, which runs OnItemSelected and updates the toolbar.
        if ((GetItemState(row, wxLIST_STATE_SELECTED) != 0) != wanted) {
            SetItemState(row, wanted ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
    }
}

// The view knows what the user has selected, the model acts on its own marks. This copies the
// first over the second and must run before a command on selected rows, or the model would act on
// an older selection.
void CPVListCtrl::TakeSelectionFromView() {
    const long count = m_model.GetRowCount();
    for (long row = 0; row < count; ++row) {
        m_model.Select(row, false);
    }
    // GetNextItem looks after the given row, so -1 starts at row 0; it answers -1 when no selected
    // row is left.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        m_model.Select(row, true);
    }
}

// ---------------------------------------------------------------------------
// The program

bool CPVListCtrl::IsRunning() {
    return wxGetApp().IsRunning();
}

bool CPVListCtrl::IsLoggedIn() {
    return wxGetApp().IsLoggedIn();
}

int CPVListCtrl::GetMaxSimultaneous(bool upload) {
    CPVTrovel& app = wxGetApp();
    return upload ? app.GetMaxSimultaneousUploads() : app.GetMaxSimultaneousDownloads();
}

int CPVListCtrl::GetSpeedBudget(bool upload) {
    CPVTrovel& app = wxGetApp();
    return upload ? app.GetUploadSpeedLimit() : app.GetDownloadSpeedLimit();
}

void CPVListCtrl::SetCurrentSpeed(bool upload, float speed) {
    CPVTrovel& app = wxGetApp();
    if (upload) {
        app.SetUploadSpeed(speed);
    } else {
        app.SetDownloadSpeed(speed);
    }
}

bool CPVListCtrl::ReadFlag(const wxString& key, bool fallback) {
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config == nullptr) {
        return fallback;
    }
    // Flags are stored as text and compared exactly: "yes" or "1" reads as false even when the
    // fallback is true. The fallback counts just when the key or the config is missing.
    return config->Read(key, fallback ? "Yes" : "No") == "Yes";
}

void CPVListCtrl::DebugLog(const wxString& text) {
    // The text is passed as an argument, not as the format, so a percent sign in a file name is
    // printed as it is.
    wxGetApp().DebugPrintf("%s", static_cast<const char*>(text.utf8_str()));
}

void CPVListCtrl::ShowMessage(const wxString& text) {
    wxGetApp().ShowMessage(text, false);
}

bool CPVListCtrl::ConfirmCancelActive() {
    // Any answer but OK counts as no.
    return PVMessageBox(_("You are about to cancel one or more active transfers. Are you sure?"),
                        _("Confirm action"), wxOK | wxCANCEL, wxGetApp().GetCPVMainGUI()) == wxOK;
}

void CPVListCtrl::Assert(const wxString& message) {
    // This logs and returns; the caller has to deal with the bad case itself, as TooltipAt does.
    DebugLog("Assertion failed: " + message + "\n");
}

void CPVListCtrl::ToolsChanged(const PVToolStates& tools) {
    CPVMainGUI* frame = wxGetApp().GetCPVMainGUI();
    // The frame or its toolbar may not exist; the states are then dropped.
    CPVToolBar* toolbar = frame != nullptr ? frame->GetCPVToolBar() : nullptr;
    if (toolbar == nullptr) {
        return;
    }
    toolbar->SetToolEnabled(pvcmd::kEnqueue, tools.enqueue);
    toolbar->SetToolEnabled(pvcmd::kStartTransfer, tools.start);
    toolbar->SetToolEnabled(pvcmd::kStopTransfer, tools.pause);
    toolbar->SetToolEnabled(pvcmd::kDelete, tools.del);
}

void CPVListCtrl::QueueChanged() {}

void CPVListCtrl::MakeLastControl() {
    CPVMainGUI* frame = wxGetApp().GetCPVMainGUI();
    if (frame != nullptr && frame->GetCPVToolBar() != nullptr) {
        frame->GetCPVToolBar()->SetLastControl(this);
    }
}

// ---------------------------------------------------------------------------
// What the frame and the rest of the program call

void CPVListCtrl::QueueItem(const CPVQueueItem& item) {
    wxGetApp().DebugPrintf("ListCtrl: Queueing item with dnd info: \"%s\".\n", item.text.utf8_str().data());
}

void CPVListCtrl::Populate() {
    QueuePendingLink();
}

void CPVListCtrl::SaveQueue() {}

void CPVListCtrl::ClearQueue() {
    // The rows are cleared even when there is no config to delete the saved group from.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->DeleteGroup("/QueuedFiles");
    }
    m_model.ClearQueue();
}

void CPVListCtrl::CheckErroredTransfers() {
    m_model.CheckErroredTransfers();
}

// Despite its name this tests nothing: it shows the refusal whenever it is called, so the caller
// must already have found that the account may not do this. OK opens the payment page if there is
// a frame.
void CPVListCtrl::CheckAccountAllowance(bool upload) {
    CPVTrovel& app = wxGetApp();
    const wxString text =
        _("Your user account type (") + wxString::FromUTF8(app.GetAuthInfo().membership_type.c_str()) +
        _(") doesn't allow you to ") + (upload ? _("upload") : _("download")) +
        _(" files.\nTo go to the payment page and upgrade your account, press OK, or press cancel "
          "to close this message box.");
    if (PVMessageBox(text, _("Error adding a file to the queue"), wxOK | wxCANCEL | wxICON_ERROR,
                     app.GetCPVMainGUI()) == wxOK) {
        if (CPVMainGUI* frame = app.GetCPVMainGUI()) {
            frame->OpenWebPage(PremiumServicesPageAddress(PublicSiteAddress()));
        }
    }
}

void CPVListCtrl::UpdateToolbar() {
    m_model.UpdateToolbar();
}

void CPVListCtrl::StartItems() {
    m_model.StartItems();
}

void CPVListCtrl::StopItems() {
    m_model.StopItems();
}

void CPVListCtrl::DeleteSelectedItems() {
    TakeSelectionFromView();
    m_model.DeleteSelectedItems();
}

bool CPVListCtrl::TransferFile(CPVFileTransfer* transfer, bool quiet) {
    return m_model.TransferFile(transfer, quiet);
}

void CPVListCtrl::StartSelectedItems() {
    TakeSelectionFromView();
    m_model.StartSelectedItems();
}

void CPVListCtrl::StopSelectedItems() {
    TakeSelectionFromView();
    m_model.StopSelectedItems();
}

void CPVListCtrl::MoveSelectedUp() {
    // The rows change their numbers in the model. When it reports that the selection moved,
    // RowsChanged sets the highlight on the new rows.
    TakeSelectionFromView();
    m_model.MoveSelectedUp();
}

void CPVListCtrl::MoveSelectedDown() {
    TakeSelectionFromView();
    m_model.MoveSelectedDown();
}

void CPVListCtrl::MoveSelectedToTop() {
    TakeSelectionFromView();
    m_model.MoveSelectedToTop();
}

void CPVListCtrl::MoveSelectedToBottom() {
    TakeSelectionFromView();
    m_model.MoveSelectedToBottom();
}

void CPVListCtrl::ClearFinishedTransfers() {
    // Taken although the command is not about selected rows: removing rows shifts the ones below,
    // and the model can only carry along a selection it knows.
    TakeSelectionFromView();
    m_model.ClearFinishedTransfers();
}

void CPVListCtrl::OnExpand() {
    TakeSelectionFromView();
    m_model.OnExpand();
}

// ---------------------------------------------------------------------------
// Drag and drop

wxDragResult CPVListCtrl::OnDragOver(const wxString&, wxCoord x, wxCoord y, wxDragResult) {
    // Copy is offered for moving rows too, because OnBeginDrag allows nothing else.
    return x < 1 || y < 1 ? wxDragNone : wxDragCopy;
}

// Handles two kinds of text: rows dragged within the list, as written by MakeDragText, are moved;
// other text goes to QueueItem.
wxDragResult CPVListCtrl::OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) {
    CPVTrovel& app = wxGetApp();
    CPVMainGUI* frame = app.GetCPVMainGUI();
    // A drop can arrive while a dialog has disabled the frame or the program is closing; it is
    // refused then.
    if (!app.IsRunning() || frame == nullptr || app.IsClosePending() || !frame->IsEnabled()) {
        return wxDragNone;
    }
    if (text.empty()) {
        app.DebugPrintf("Dropped text is empty\n");
        return wxDragNone;
    }
    app.DebugPrintf("Dropped text: %s\n", text.utf8_str().data());
    if (text.StartsWith("InternalDrop")) {
        // The drop target is the list; rows are found in the rows window.
        int flags = 0;
        // The drop position is relative to the list, header included. With the rows window at (0,
        // 25), a drop at (10, 60) becomes (10, 35).
        const wxPoint inRows =
            m_rows_window != this ? wxPoint(x, y) - m_rows_window->GetPosition() : wxPoint(x, y);
        const long dropRow = HitTest(inRows, flags);
        // Dropped on no row, for example below the last one: nothing moves.
        if (dropRow < 0) {
            return def;
        }
        // wxTOKEN_STRTOK skips empty pieces, so "InternalDrop\n\n3\n\n5\n\n" gives "InternalDrop",
        // "3" and "5". The loop starts at 1 to pass over the marker and collects rows 3 and 5.
        wxArrayString pieces = wxStringTokenize(text, "\n", wxTOKEN_STRTOK);
        std::vector<long> rows;
        for (size_t i = 1; i < pieces.size(); ++i) {
            long row = -1;
            if (pieces[i].ToLong(&row) && row >= 0) {
                rows.push_back(row);
            }
        }
        TakeSelectionFromView();
        m_model.MoveDroppedRows(rows, dropRow);
        return def;
    }
    CPVQueueItem item;
    item.text = text;
    QueueItem(item);
    return def;
}

// Builds the text that OnDropText reads back: with rows 2 and 5 selected,
// "InternalDrop\n\n2\n\n5\n\n". An empty result means there is nothing to drag. It also changes
// the list, since expanded folders among the selected rows are collapsed.
wxString CPVListCtrl::MakeDragText() {
    TakeSelectionFromView();
    wxString rows;
    for (long row = m_model.NextSelected(0); row >= 0; row = m_model.NextSelected(row + 1)) {
        CPVFileTransfer* transfer = m_model.GetTransfer(row);
        if (transfer == nullptr) {
            DebugLog(wxString::Format("ERROR: Transfer doesn't exist on BeginDrag: pos %li\n", row));
            continue;
        }
        // Entries inside a folder are not dragged on their own; they go with their top-level row.
        if (transfer->GetDepth() > 0) {
            continue;
        }
        // Collapsed before its number is written, so that the folder moves as one row. Only rows
        // below it disappear, so numbers already written stay right, and the search goes on in the
        // shortened list. With a folder at row 2 showing three entries, a selected row 7 becomes
        // row 4 and is written as 4.
        if (transfer->IsFolder() && transfer->IsExpanded(false)) {
            transfer->SetExpanded(false);
            m_model.DeleteSubItemsAfter(row);
            transfer->MarkDirty();
            m_model.RefreshTransferData(row, false);
        }
        rows += wxString::Format("%li\n\n", row);
    }
    return rows.empty() ? wxString() : "InternalDrop\n\n" + rows;
}

void CPVListCtrl::OnBeginDrag(wxListEvent&) {
    CPVTrovel& app = wxGetApp();
    CPVMainGUI* frame = app.GetCPVMainGUI();
    if (!app.IsRunning() || frame == nullptr || !frame->IsEnabled() || app.IsClosePending()) {
        return;
    }
    app.DebugPrintf("DnD: Begin Drag in listctrl\n");
    const wxString text = MakeDragText();
    if (text.empty()) {
        return;
    }
    wxTextDataObject data(text);
    wxDropSource source(data, this);
    // DoDragDrop returns when the drag is over, so the local data and source live long enough. A
    // drop on this list reaches OnDropText during this call.
    source.DoDragDrop(wxDrag_CopyOnly);
}

// ---------------------------------------------------------------------------
// Menus, keys and the mouse

std::unique_ptr<wxMenu> CPVListCtrl::MakeContextMenu(long row) {
    // An index without a transfer gives no menu, and OnItemRightClick then shows nothing.
    CPVFileTransfer* transfer = m_model.GetTransfer(row);
    if (transfer == nullptr) {
        return nullptr;
    }
    const bool topLevel = transfer->GetDepth() == 0;
    // Just a file inside a folder gets the title explaining why the commands are missing; a folder
    // inside a folder still has Expand/Collapse.
    const wxString title = (topLevel || transfer->IsFolder())
                               ? wxString()
                               : _("Cannot perform any operation on files inside a folder");
    auto menu = std::make_unique<wxMenu>(title);
    const long rows = m_model.GetRowCount();
    if (topLevel) {
        // The part after the tab displays the shortcut; OnChar is what handles these keys in the
        // list.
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
        // With three rows, row 0 can only go down, row 2 only up and row 1 both ways; a single row
        // can do neither.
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
    // PopupMenu returns once the menu is closed, so the menu must live until then. The choice
    // arrives through the EVT_MENU entries below.
    PopupMenu(menu.get());
}

wxString CPVListCtrl::TooltipAt(const wxPoint& point) {
    int flags = 0;
    const long row = HitTest(point, flags);
    // Asked before the row is checked, so GetTransfer has to cope with the -1 that HitTest gives
    // for empty space.
    CPVFileTransfer* transfer = m_model.GetTransfer(row);
    if (row < 0 || (flags & wxLIST_HITTEST_ONITEM) == 0) {
        return Hint();
    }
    if (transfer == nullptr) {
        Assert("Item data not found on MouseMove: invalid transfer?");
        // Returning the present tip makes OnMouseMove see no change.
        return GetToolTipText();
    }
    wxString tip = transfer->GetDisplayName(false, false) + _(" - Status: ") + transfer->GetStatus();
    if (transfer->IsError()) {
        tip += " (" + transfer->GetErrorText() + ")";
    }
    return tip;
}

void CPVListCtrl::OnMouseMove(wxMouseEvent& event) {
    // With a button held the user may be dragging or selecting, so the tip is left alone.
    if (!event.LeftIsDown() && !event.RightIsDown() && !event.MiddleIsDown()) {
        const wxString tip = TooltipAt(event.GetPosition());
        // Setting the tip on every movement would keep restarting it. The list's own tip serves as
        // the record of the last text; the rows window gets a copy because the mouse is over that
        // one.
        if (tip != GetToolTipText()) {
            SetToolTip(tip);
            if (m_rows_window != this) {
                m_rows_window->SetToolTip(tip);
            }
        }
    }
    event.Skip();
}

// A key handled here returns without Skip, so the list does not act on it as well. The rest fall
// through to the Skip at the end and keep their usual meaning, such as moving with the arrows.
void CPVListCtrl::OnChar(wxKeyEvent& event) {
    CPVMainGUI* frame = wxGetApp().GetCPVMainGUI();
    if (frame == nullptr || !frame->IsEnabled()) {
        return;
    }
    MakeLastControl();
    const int code = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    const wxChar character = event.GetUnicodeKey();
    // Shift is allowed because many keyboards need it to type a plus.
    if (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT) {
        if (character == '+' || character == '-') {
            OnExpand();
            return;
        }
    }
    // The list receives Tab itself, so leaving it by keyboard has to be done here: a navigation
    // event goes to the grandparent window, if there is one.
    const auto navigate = [this](bool forward) {
        wxNavigationKeyEvent nav;
        nav.SetDirection(forward);
        nav.SetWindowChange(true);
        nav.SetEventObject(this);
        wxWindow* target = GetParent() != nullptr ? GetParent()->GetParent() : nullptr;
        if (target != nullptr) {
            target->GetEventHandler()->ProcessEvent(nav);
        }
    };
    // The whole set of modifiers must match: Ctrl+Shift+Home is none of these cases and goes on to
    // the list.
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
                    // The key is used up even when there is no toolbar.
                    if (frame->GetCPVToolBar() != nullptr) {
                        frame->GetCPVToolBar()->AddBugreportTool();
                    }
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
                // The keypad's plus and minus may come as key codes without a character, which the
                // test at the top would miss.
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
    event.Skip();
}

void CPVListCtrl::OnMenuStart(wxCommandEvent&) {
    // The menu handlers use the same methods as the keys, so the view's selection is copied to the
    // model on both ways.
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

void CPVListCtrl::OnItemSelected(wxListEvent& event) {
    // Also runs for deselected rows. It must not copy the selection to the model:
    // ShowSelectionFromModel raises these events halfway through its loop, and a copy then would
    // overwrite the marks it is still reading.
    MakeLastControl();
    UpdateToolbar();
    event.Skip();
}

void CPVListCtrl::OnDeleteItem(wxListEvent& event) {
    // Keeps the event from climbing to the parent windows, which could take it for one of their
    // own lists.
    event.StopPropagation();
}

void CPVListCtrl::OnItemActivated(wxListEvent& event) {
    MakeLastControl();
    CPVFileTransfer* transfer = m_model.GetTransfer(event.GetIndex());
    // An entry inside a folder cannot be started by itself, so activating it does nothing here.
    if (transfer != nullptr && transfer->GetDepth() == 0) {
        m_model.TransferFile(transfer, false);
        UpdateToolbar();
    }
}

void CPVListCtrl::OnLeftDown(wxMouseEvent& event) {
    MakeLastControl();
    UpdateToolbar();
    // Without Skip the list would not see the click, and selecting rows with the mouse would stop
    // working.
    event.Skip();
}

void CPVListCtrl::OnBeginLabelEdit(wxListEvent& event) {
    // The texts are drawn from the model, so an edited label would have nowhere to be kept.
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
