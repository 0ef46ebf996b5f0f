/*
 * Connects the list control of a browser to its model: list, menu, key, mouse and drag events
 * become calls on m_model and on the operations of the particular browser kind, such as DoRename,
 * DoDelete and DoInternalMove. The model holds the rows and the control displays them, so code
 * that changes rows opens a RowsChange, which hands the control's selection to the model first and
 * redraws from the model at the end. Commands that ask the user something remember item identities
 * and look the items up again afterwards. Settings, logs, toolbar and transfer queue are reached
 * through m_host.
 */
#include "PVFileBrowser.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textdlg.h>
#include <wx/tooltip.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>

#include "PVBrowserHost.h"
#include "PVDnD.h"
#include "PVDynamicExtensionOSDataCache.h"
#include "PVExternalLink.h"
#include "PVFileBrowserPanel.h"
#include "PVFileProperties.h"
#include "PVMiscFunctions.h"
#include "PVTabNavigation.h"

namespace {

// wxWANTS_CHARS makes the toolkit deliver Tab and Enter too, which OnChar handles itself. The
// report view is virtual and pulls its texts through OnGetItemText, while the list view holds its
// own copies of the labels, so RefreshRows has to treat the two differently.
long BrowserStyle(uint32_t allowed, bool report) {
    long style = wxWANTS_CHARS | (report ? (wxLC_REPORT | wxLC_VIRTUAL) : wxLC_LIST);
    if ((allowed & ALLOW_EDITLABELS) != 0) {
        style |= wxLC_EDIT_LABELS;
    }
    // Multiple selection is the control's default, so the test is the other way round here: the
    // style is added when the bit is missing.
    if ((allowed & ALLOW_MULTISELECT) == 0) {
        style |= wxLC_SINGLE_SEL;
    }
    return style;
}

// The generic list lets its inner window (below the header) receive the
// mouse and drops; find it among the children.
wxWindow* RowsWindow(wxListCtrl* list) {
    // The public toolkit header only forward-declares the class of m_mainWin, so it cannot be
    // converted to wxWindow. Comparing untyped addresses avoids needing the full class.
    const void* inner = list->m_mainWin;
    for (wxWindow* child : list->GetChildren()) {
        if (static_cast<const void*>(child) == inner) {
            return child;
        }
    }
    // Without a separate inner window the control stands in for it; GetRowRect tests for this case
    // and then leaves its coordinates alone.
    return list;
}

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// A service link's id: the part after the last "/", cut before its first "|".
wxString LinkId(const wxString& line) {
    // A line ending in "/abc|notes.txt|120" becomes "abc|notes.txt|120" here and "abc" in the next
    // step. With no "/" the whole line is kept, and with no "|" nothing is cut, so the result can
    // be any text and OnDropText still puts it through IsServiceId.
    wxString id = line.AfterLast('/');
    return id.BeforeFirst('|');
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(PVFileBrowser, wxListCtrl)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, PVFileBrowser::OnItemActivated)
    EVT_LIST_ITEM_RIGHT_CLICK(wxID_ANY, PVFileBrowser::OnItemRightClick)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, PVFileBrowser::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, PVFileBrowser::OnItemSelected)
    EVT_LIST_BEGIN_LABEL_EDIT(wxID_ANY, PVFileBrowser::OnBeginLabelEdit)
    EVT_LIST_END_LABEL_EDIT(wxID_ANY, PVFileBrowser::OnEndLabelEdit)
    EVT_LIST_COL_CLICK(wxID_ANY, PVFileBrowser::OnColumnClick)
    EVT_LIST_BEGIN_DRAG(wxID_ANY, PVFileBrowser::OnBeginDrag)
    EVT_LIST_DELETE_ITEM(wxID_ANY, PVFileBrowser::OnDeleteItem)
    EVT_MENU(ID_BROWSER_NEWFOLDER, PVFileBrowser::OnNewFolder)
    EVT_MENU(wxID_ADD, PVFileBrowser::OnEnqueue)
    EVT_MENU(ID_BROWSER_COPYLINK, PVFileBrowser::OnCopyLink)
    EVT_MENU(wxID_CUT, PVFileBrowser::OnCut)
    EVT_MENU(wxID_PASTE, PVFileBrowser::OnPaste)
    EVT_MENU(wxID_DELETE, PVFileBrowser::OnDelete)
    EVT_MENU(wxID_PROPERTIES, PVFileBrowser::OnProperties)
    EVT_MENU(wxID_REFRESH, PVFileBrowser::OnRefresh)
    EVT_MENU(ID_BROWSER_RENAME, PVFileBrowser::OnRename)
    EVT_MENU(ID_BROWSER_SENDLINK, PVFileBrowser::OnSendLink)
    EVT_MENU(wxID_UP, PVFileBrowser::OnGoParent)
    EVT_MENU(wxID_HOME, PVFileBrowser::OnGoHome)
    EVT_CHAR(PVFileBrowser::OnChar)
    EVT_LIST_COL_END_DRAG(wxID_ANY, PVFileBrowser::OnColumnEndDrag)
    EVT_TIMER(ID_BROWSER_DRAGTIMER, PVFileBrowser::OnDragTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    PVFileBrowser::PVFileBrowser(wxWindow* parent, uint32_t allowed, bool report, const wxString& keyprefix,
                                 CPVDynamicExtensionOSDataCache* cache, PVBrowserHost& host)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, BrowserStyle(allowed, report),
                 wxDefaultValidator, "listCtrl"),
      m_dragtimer(this, ID_BROWSER_DRAGTIMER),
      m_model(*this, allowed, report),
      m_cache(cache != nullptr ? cache : host.GetExtensionCache()),
      m_host(&host),
      m_redattr(std::make_unique<wxListItemAttr>()),
      m_cutattr(std::make_unique<wxListItemAttr>()) {
    m_model.SetKeyPrefix(keyprefix);
    m_redattr->SetTextColour(*wxRED);
    // The toolkit's cut state draws nothing here, so cut rows are drawn grey.
    m_cutattr->SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    // Both the caller and the host may have no cache, and the list then shows no icons.
    // SetImageList leaves the image list with its owner, so the cache has to live as long as this
    // control draws rows.
    if (m_cache != nullptr) {
        SetImageList(m_cache->GetImageList(), wxIMAGE_LIST_SMALL);
    }
    // Mouse events do not climb from a child to its parent, so handlers bound to the control
    // itself would miss clicks on the rows. The positions these handlers receive are therefore
    // relative to the rows window, without the header.
    wxWindow* rows = RowsWindow(this);
    rows->Bind(wxEVT_LEFT_DOWN, &PVFileBrowser::OnMouseDown, this);
    rows->Bind(wxEVT_RIGHT_DOWN, &PVFileBrowser::OnMouseDown, this);
    rows->Bind(wxEVT_MOTION, &PVFileBrowser::OnMouseMove, this);
    // Once the mouse is outside, FollowToolTip must not bring a tip back when the rows change.
    rows->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        m_mouseoverrows = false;
        event.Skip();
    });
    // The path label is shortened to the browser's width, so follow it.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        UpdatePathLabel();
        event.Skip();
    });
}

// A one-shot started by AutoScrollOnDrag may still be pending, and its handler works on the rows
// of this control.
PVFileBrowser::~PVFileBrowser() {
    m_dragtimer.Stop();
}

// ---------------------------------------------------------------------------
// The virtual view

wxString PVFileBrowser::OnGetItemText(long item, long column) const {
    return m_model.GetCellText(item, static_cast<int>(column));
}

// While a RowsChange is open the model may already have fewer rows than the control counts,
// because SetItemCount runs only at its end. The range check answers such a request with -1, no
// image.
int PVFileBrowser::OnGetItemImage(long item) const {
    if (item < 0 || static_cast<size_t>(item) >= m_model.GetRowCount()) {
        return -1;
    }
    return m_model.GetRow(item).icon;
}

// The report view asks for an image per column; the file icon belongs to the name column, and -1
// leaves the others without one.
int PVFileBrowser::OnGetItemColumnImage(long item, long column) const {
    return column == 0 ? OnGetItemImage(item) : -1;
}

// The control neither keeps nor frees the returned attribute, so the two shared ones can be handed
// out for any number of rows. Red is tested first and wins over the cut colour; nullptr means the
// default look.
wxListItemAttr* PVFileBrowser::OnGetItemAttr(long item) const {
    if (item < 0 || static_cast<size_t>(item) >= m_model.GetRowCount()) {
        return nullptr;
    }
    const PVFileBrowserModel::Row& row = m_model.GetRow(item);
    if (row.red) {
        return m_redattr.get();
    }
    return row.cut ? m_cutattr.get() : nullptr;
}

// Changes may nest, and only the outermost one copies the selection. An inner one would read row
// numbers from a control that has not been redrawn yet and apply them to a model that has already
// changed. With one change inside another the counter goes 0, 1, 2, 1, 0: the selection is taken
// at the first step and the redraw happens at the last.
PVFileBrowser::RowsChange::RowsChange(PVFileBrowser& browser) : m_browser(browser) {
    if (m_browser.m_rowschanges++ == 0) {
        m_browser.m_model.SetSelection(m_browser.GetSelectedRows(),
                                       m_browser.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
    }
}

// Being a destructor, this also redraws when the enclosing scope is left early by a return.
PVFileBrowser::RowsChange::~RowsChange() {
    if (--m_browser.m_rowschanges == 0) {
        m_browser.RefreshRows();
    }
}

// Makes the control match the model. The virtual view needs just the row count, the selection and
// a repaint, since texts and colours are fetched while drawing; the plain list is emptied and
// filled again.
void PVFileBrowser::RefreshRows() {
    const long count = static_cast<long>(m_model.GetRowCount());
    if (IsVirtual()) {
        // The count comes first because ShowSelectionFromModel sets states on rows that must
        // already exist in the control.
        SetItemCount(count);
        ShowSelectionFromModel();
        // With no rows the range would be 0 to -1, so it is skipped; the full Refresh below still
        // clears what was drawn before.
        if (count > 0) {
            RefreshItems(0, count - 1);
        }
        Refresh();
        FollowToolTip();
        return;
    }
    // Frozen until the rows, their colours and the selection are complete, so the emptied list is
    // not drawn in between.
    Freeze();
    DeleteAllItems();
    for (long i = 0; i < count; ++i) {
        const PVFileBrowserModel::Row& row = m_model.GetRow(i);
        InsertItem(i, m_model.GetCellText(i, 0), row.icon);
        // A list that is not virtual does not ask OnGetItemAttr, so the colours are set per row
        // here, with the same precedence of red over cut.
        if (row.red) {
            SetItemTextColour(i, m_redattr->GetTextColour());
        } else if (row.cut) {
            SetItemTextColour(i, m_cutattr->GetTextColour());
        }
    }
    ShowSelectionFromModel();
    Thaw();
    FollowToolTip();
}

// Brings selection and focus of the control in line with the model by touching just the
// differences. With rows 1 and 3 selected and 3 and 5 wanted, row 1 is deselected, 3 is left alone
// and 5 is selected. While m_showingselection is set, OnItemSelected ignores the events this
// raises, which are not the user's doing.
void PVFileBrowser::ShowSelectionFromModel() {
    m_showingselection = true;
    // The binary search below needs these row numbers in ascending order.
    const std::vector<long> wanted = m_model.GetSelectedRows();
    for (const long row : GetSelectedRows()) {
        if (!std::binary_search(wanted.begin(), wanted.end(), row)) {
            SetItemState(row, 0, wxLIST_STATE_SELECTED);
        }
    }
    // The focus before the selection: in a single-selection list, moving the
    // focus deselects the row it leaves, and selecting a row focuses it.
    const long focused = m_model.GetFocusedRow();
    const long shown = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0 && focused != shown) {
        SetItemState(focused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    } else if (focused < 0 && shown >= 0) {
        // The model has no focused row, so the one the control still shows loses its focus.
        SetItemState(shown, 0, wxLIST_STATE_FOCUSED);
    }
    for (const long row : wanted) {
        if (GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
            SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    m_showingselection = false;
}

void PVFileBrowser::DebugLine(const wxString& text) {
    m_host->Services().logs.DebugLine(text);
}

const PVSettingReader& PVFileBrowser::Settings() {
    return m_host->Services().settings;
}

void PVFileBrowser::Assertion(const wxString& condition) {
    m_host->Assertion(condition);
}

// ---------------------------------------------------------------------------
// Data, columns and sorting

void PVFileBrowser::ClearItems(bool keepRows) {
    // With keepRows no RowsChange is opened, so the control goes on showing the rows it has.
    if (keepRows) {
        m_model.ClearItems(true);
        return;
    }
    const RowsChange change(*this);
    m_model.ClearItems(false);
}

PVFileBrowserItemList PVFileBrowser::TakeItems() {
    // The result is taken out of the model before this goes out of scope, so the redraw already
    // sees the model without its items.
    const RowsChange change(*this);
    return m_model.TakeItems();
}

// Tells the model alone. The control shows the effect after the next redraw, for example when
// ApplyFilter closes its RowsChange.
void PVFileBrowser::AppendItems(PVFileBrowserItemList items) {
    m_model.AppendItems(std::move(items));
}

// Reads the live selection of the control, from the top down, so the numbers ascend and front() is
// the topmost selected row. Starting at -1 includes row 0 in the search.
std::vector<long> PVFileBrowser::GetSelectedRows() const {
    std::vector<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(row);
    }
    return rows;
}

// Judged by what the control has selected now, not by the copy the model received at the last
// RowsChange.
int PVFileBrowser::GetSelectionFlags(long* firstSelected) const {
    return m_model.GetSelectionFlags(GetSelectedRows(), firstSelected);
}

void PVFileBrowser::CreateColumns(bool showRows) {
    if (IsReportView()) {
        // Starting without columns lets a second call replace the three columns instead of adding
        // three more.
        DeleteAllColumns();
        InsertColumn(0, wxGetTranslation("File Name"), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
        InsertColumn(1, wxGetTranslation("Size"), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
        InsertColumn(2, wxGetTranslation("Type"), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
        LoadColumns();
    }
    if (showRows) {
        ApplyFilter();
    }
}

void PVFileBrowser::LoadColumns() {
    // There may be no settings store, in which case the columns keep the widths they have.
    wxConfigBase* config = m_host->Services().settings.Store();
    if (!IsReportView() || config == nullptr) {
        return;
    }
    const std::vector<int> widths = m_model.LoadColumns(*config, static_cast<size_t>(GetColumnCount()));
    for (size_t i = 0; i < widths.size(); ++i) {
        // A width of 0 leaves the column as it is, and -2 fits it to its header. Other values go
        // to SetColumnWidth unchanged, where a positive one such as 180 counts as pixels.
        if (widths[i] != 0) {
            SetColumnWidth(static_cast<int>(i), widths[i] == -2 ? wxLIST_AUTOSIZE_USEHEADER : widths[i]);
        }
    }
}

// Only the control knows the widths after the user dragged a header, so they are collected from it
// and passed to the model for storing.
void PVFileBrowser::SaveColumns() {
    wxConfigBase* config = m_host->Services().settings.Store();
    if (!IsReportView() || config == nullptr) {
        return;
    }
    std::vector<int> widths;
    for (int i = 0; i < GetColumnCount(); ++i) {
        widths.push_back(GetColumnWidth(i));
    }
    m_model.SaveColumns(*config, widths);
}

// The model is changed first because the virtual view reads the new text back from it when the row
// is repainted. The plain list keeps its own label and has to be told, unless keepLabel asks for
// the old one to stay.
void PVFileBrowser::SetRowText(long row, const PVFileBrowserItem& item, bool keepLabel) {
    m_model.SetRowText(row, item, keepLabel);
    if (IsVirtual()) {
        // The row test matters inside an open RowsChange, when the model may have more rows than
        // the control has been given.
        RefreshItem(row);
    } else if (!keepLabel && row < GetItemCount()) {
        SetItemText(row, item.GetDisplayName());
    }
}

// Does not repaint: the report view picks the text up through OnGetItemText when the row is next
// drawn.
void PVFileBrowser::SetCellText(long row, int column, const wxString& text) {
    m_model.SetCellText(row, column, text);
}

// The RowsChange passes the selected and focused rows to the model before they are reordered and
// shows the model's answer afterwards.
void PVFileBrowser::DoSort() {
    const RowsChange change(*this);
    m_model.DoSort();
}

void PVFileBrowser::OnColumnClick(wxListEvent& event) {
    // The model has to take the click before the next two calls, since both saving and sorting
    // work from its state.
    m_model.OnColumnClick(event.GetColumn());
    SaveColumns();
    DoSort();
    event.Skip();
}

void PVFileBrowser::OnColumnEndDrag(wxListEvent& event) {
    // The width changes after the event, so save once it has.
    CallAfter([this] { SaveColumns(); });
    event.Skip();
}

// List events are command events and would otherwise climb to the parent windows; this one ends
// here.
void PVFileBrowser::OnDeleteItem(wxListEvent& event) {
    event.StopPropagation();
}

// ---------------------------------------------------------------------------
// Population, filter, path label

int PVFileBrowser::PopulateStart(bool addHistory) {
    // Starts a new filling of the list and returns its number. The caller passes that number back
    // to AddItem and PopulateEnd, so that an answer which belongs to an earlier filling can be
    // told apart.
    UpdatePathLabel();
    const RowsChange change(*this);
    const int population = m_model.PopulateStart(addHistory, IsRoot());
    if (PVFileBrowserPanel* panel = GetPanel()) {
        panel->UpdateHistoryButtons();
    }
    return population;
}

// No RowsChange here: items gather in the model during a filling, and the control is redrawn once,
// when PopulateEnd closes it.
bool PVFileBrowser::AddItem(std::unique_ptr<PVFileBrowserItem> item) {
    return m_model.AddItem(std::move(item));
}

bool PVFileBrowser::AddItem(std::unique_ptr<PVFileBrowserItem> item, int population) {
    return m_model.AddItem(std::move(item), population);
}

// For callers that hold no number: ends whatever filling is running, and does nothing when none
// is.
void PVFileBrowser::PopulateEnd() {
    if (!m_model.IsBusy()) {
        return;
    }
    PopulateEnd(m_model.GetPopulation());
}

// If the current population has moved on from 7 to 8, a late PopulateEnd(7) returns here and the
// newer filling goes on. A second call for the same number also returns, because the model is no
// longer busy.
void PVFileBrowser::PopulateEnd(int population) {
    if (population != m_model.GetPopulation() || !m_model.IsBusy()) {
        return;
    }
    LoadColumns();
    Freeze();
    {
        // The inner scope ends the RowsChange, and with it the redraw, while the control is still
        // frozen. The history buttons are updated after that, when the model has finished.
        const RowsChange change(*this);
        m_model.PopulateEnd(population);
    }
    Thaw();
    if (PVFileBrowserPanel* panel = GetPanel()) {
        panel->UpdateHistoryButtons();
    }
}

void PVFileBrowser::ApplyFilter() {
    Freeze();
    LoadColumns();
    {
        // Scoped for the same reason as in PopulateEnd: the redraw has to happen before Thaw.
        const RowsChange change(*this);
        m_model.ApplyFilter();
    }
    Thaw();
}

// Shows the current path in the frame around the list, and when it is too wide keeps the end of
// the path, which tells more than its start. Does nothing when the browser has no frame.
void PVFileBrowser::UpdatePathLabel() {
    if (m_pathsizer == nullptr) {
        return;
    }
    wxStaticBox* box = m_pathsizer->GetStaticBox();
    // The box label is both source and target, so the old path is cut off at the first colon:
    // "Local:  C:\data" gives "Local" again, and repeated calls do not pile up paths.
    const wxString title = box->GetLabel().BeforeFirst(':');
    wxString label = title + ":  " + GetPathDisplayName(GetDisplayPath());
    wxClientDC dc(this);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int width = GetClientSize().GetWidth();
    const int labelWidth = dc.GetTextExtent(label).GetWidth();
    // A width of 0 means the control has no size yet. Past this test labelWidth is greater than 0,
    // so neither division below can divide by zero.
    if (width > 0 && labelWidth > width && !label.empty()) {
        const double perChar = static_cast<double>(labelWidth) / static_cast<double>(label.length());
        // A first guess from the average character width. A label of 60 characters measuring 360
        // pixels has 6 per character, so 240 pixels hold 40; the prefix "Local:  (...)" takes 13
        // of them and leaves n at 27 for the end of the path.
        const int fits = static_cast<int>(static_cast<double>(width) / perChar);
        const wxString prefix = title + ":  (...)";
        const wxString tail = label.AfterFirst(' ');
        int n = fits - static_cast<int>(prefix.length());
        wxString candidate;
        // Characters differ in width, so the guess is measured and shortened by one character
        // until it fits. At n = 0 the bare prefix is tried and then used even if it is still too
        // wide, which also covers a guess that starts below zero.
        do {
            candidate = prefix + tail.Right(static_cast<size_t>(std::max(n, 0)));
            --n;
        } while (dc.GetTextExtent(candidate).GetWidth() > width && n >= 0);
        label = candidate;
    }
    box->SetLabel(label);
}

// Null when the browser sits directly in some other window; the callers here test for that.
PVFileBrowserPanel* PVFileBrowser::GetPanel() const {
    return dynamic_cast<PVFileBrowserPanel*>(GetParent());
}

bool PVFileBrowser::IsReady() {
    return m_host->IsReady();
}

// OnBeginLabelEdit passes false because it switches tools off itself right afterwards.
void PVFileBrowser::BecomeLastControl(bool updateToolbar) {
    m_host->SetLastControl(this);
    if (updateToolbar) {
        UpdateToolbar();
    }
}

void PVFileBrowser::OnItemActivated(wxListEvent& event) {
    if (!IsReady() || IsBusy()) {
        event.Veto();
        return;
    }
    OnItemAction(event.GetIndex());
    event.Skip();
}

void PVFileBrowser::OnItemAction(long row) {
    BecomeLastControl(true);
    // The range test comes before GetRow, as the row may be -1 or out of date. The loading message
    // is a row without an item, and opening it would mean nothing.
    if (row != -1 && row >= 0 && static_cast<size_t>(row) < m_model.GetRowCount() &&
        m_model.GetRowItem(row) == nullptr &&
        m_model.GetRow(row).kind == PVFileBrowserModel::RowKind::Loading) {
        DebugLine("Somehow the remote view tried to populate the loading item.\n");
        return;
    }
    // The model decides what activating the row means; queueing a transfer is the one outcome that
    // has to be carried out here.
    if (m_model.OnItemAction(row) == PVFileBrowserModel::Action::Enqueue) {
        Enqueue();
    }
}

void PVFileBrowser::UpdateItem(const PVFileBrowserItem& changed) {
    if (IsBusy()) {
        return;
    }
    // Kept outside the scope because EnsureVisible needs the control to have its new row count,
    // which it gets when the RowsChange closes. A negative row means there is nothing to scroll
    // to.
    long show = -1;
    {
        const RowsChange change(*this);
        show = m_model.UpdateItem(changed);
    }
    if (show >= 0 && show < GetItemCount()) {
        EnsureVisible(show);
    }
}

// ---------------------------------------------------------------------------
// Editing

bool PVFileBrowser::IsAcceptableName(const wxString& name, const wxString& separator) {
    return IsAcceptableItemName(name, separator);
}

// Returns null in silence when nothing is selected or the topmost selected row is cut, and with a
// message when several rows are selected. The caller just has to stop on null.
PVFileBrowserItem* PVFileBrowser::GetSingleSelectedItem(const wxString& operation) {
    const std::vector<long> rows = GetSelectedRows();
    if (rows.empty()) {
        return nullptr;
    }
    if (m_model.GetRow(rows.front()).cut) {
        return nullptr;
    }
    if (rows.size() == 1) {
        return m_model.GetRowItem(rows.front());
    }
    // Searches from the end, so the caption is the operation without its last word: "Rename file"
    // gives "Rename", while a single word such as "Rename" gives an empty caption.
    const int blank = operation.Find(' ', true);
    const wxString caption = blank == wxNOT_FOUND ? wxString() : operation.Left(static_cast<size_t>(blank));
    wxMessageBox(wxGetTranslation("You cannot ") + operation.Lower() +
                     wxGetTranslation(" more than one item at a time. Please select a single item."),
                 caption, wxOK, this);
    return nullptr;
}

PVFileBrowserItem* PVFileBrowser::FindItemLike(const PVFileBrowserItem& identity) {
    return m_model.FindItem(PVFileBrowserModel::Identify(identity));
}

void PVFileBrowser::ShowRenameError(const PVFileBrowserItem& item, const wxString& name) {
    wxMessageBox(wxGetTranslation("Unable to rename ") + item.GetName() + wxGetTranslation(" to ") + name,
                 wxGetTranslation("Error renaming file"), wxICON_ERROR, this);
}

void PVFileBrowser::OnRename(wxCommandEvent&) {
    EndLabelEditForCommand();
    if (IsBusy() || Vetoed(m_model.GetAllowed() & ALLOW_RENAME)) {
        return;
    }
    PVFileBrowserItem* item = GetSingleSelectedItem(wxGetTranslation("Rename"));
    if (item == nullptr) {
        return;
    }
    if (item->IsDots(true)) {
        Assertion("Error: Trying to rename special item (dots)");
        return;
    }
    // The dialog lets the list change underneath: remember who, not where.
    const PVFileBrowserModel::Identity identity = PVFileBrowserModel::Identify(*item);
    const wxString caption = wxGetTranslation("Rename") +
                             (item->IsFolder() ? wxGetTranslation(" folder.") : wxGetTranslation(" file."));
    wxString name;
    {
        // Add and Remove bracket the dialog and have to stay paired. In-place editing is refused
        // while IsInModalStep reports such a step, so no second rename starts behind the question.
        const ModalStep step(*this);
        m_host->Services().dialogs.Add();
        name = wxGetTextFromUser(wxGetTranslation("Enter the new name:"), caption, item->GetName(), this);
        m_host->Services().dialogs.Remove();
    }
    // The old pointer must not be used after the dialog, because the item may have been freed by a
    // new listing.
    item = m_model.FindItem(identity);
    if (item == nullptr) {
        DebugLine("The attempt to rename an item failed because the item is no longer on the list.\n");
        return;
    }
    // Cancelling the dialog also gives an empty string, so this covers both cancel and an empty
    // entry.
    if (name.empty() || name == item->GetName()) {
        return;
    }
    if (!IsAcceptableName(name, GetPathSeparator())) {
        wxMessageBox(wxGetTranslation("The new name can not contain path separators and slashes."),
                     wxGetTranslation("Error renaming file"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (!DoRename(item, name)) {
        ShowRenameError(*item, name);
    }
}

void PVFileBrowser::OnBeginLabelEdit(wxListEvent& event) {
    const long row = event.GetIndex();
    if (!IsReady() || row < 0 || static_cast<size_t>(row) >= m_model.GetRowCount()) {
        event.Veto();
        return;
    }
    BecomeLastControl(false);
    const PVFileBrowserItem* item = m_model.GetRowItem(row);
    // The list opens an edit a moment after a click on a row that is already selected. If a key or
    // command arrived in between, m_commandsinceclick is set and the late edit is refused. Message
    // rows without an item, items of other owners, dots and cut rows are refused as well.
    const bool allowed = item != nullptr && item->IsOwned() && !IsBusy() && !m_commandsinceclick &&
                         !IsInModalStep() && !Vetoed(m_model.GetAllowed() & ALLOW_RENAME) &&
                         !item->IsDots(true) && !m_model.GetRow(row).cut;
    if (!allowed) {
        event.Veto();
        return;
    }
    m_editing = true;
    // The edit can outlast the present list, so the item is remembered by identity, and
    // OnEndLabelEdit finds it again without trusting the row number.
    m_editidentity = PVFileBrowserModel::Identify(*item);
    // The panel's controls and three toolbar tools are off during the edit. OnEndLabelEdit turns
    // the controls on again and lets UpdateToolbar set the tools.
    if (PVFileBrowserPanel* panel = GetPanel()) {
        panel->DisableControls();
    }
    m_host->EnableTool(5051, false);
    m_host->EnableTool(5041, false);
    m_host->EnableTool(5038, false);
    event.Skip();
}

void PVFileBrowser::OnEndLabelEdit(wxListEvent& event) {
    // The row keeps its label until the renamed item comes back.
    event.Veto();
    // Cleared before any return below, because EndLabelEditForCommand and AutoScrollOnDrag go by
    // this flag.
    m_editing = false;
    if (!IsReady()) {
        return;
    }
    // Done before the test for a cancelled edit, so that pressing Escape gives the controls back
    // too.
    if (PVFileBrowserPanel* panel = GetPanel()) {
        panel->EnableControls();
    }
    UpdateToolbar();
    if (IsBusy() || event.IsEditCancelled()) {
        return;
    }
    // The list may have been rebuilt while the edit ran: the row number of
    // the event may now show another item.
    PVFileBrowserItem* item = m_model.FindItem(m_editidentity);
    if (item == nullptr) {
        DebugLine("The attempt to rename an item failed because the item is no longer on the list.\n");
        return;
    }
    // The item may still exist without having a row at the moment, which gives a negative number;
    // nothing is renamed then.
    const long row = m_model.FindRowOfItem(item);
    if (row < 0 || m_model.GetRow(row).cut) {
        return;
    }
    const wxString label = event.GetLabel();
    if (label.empty() || item == nullptr || item->IsDots(true) || item->GetDisplayName() == label) {
        return;
    }
    if (!IsAcceptableName(label, GetPathSeparator())) {
        wxMessageBox(wxGetTranslation("The new name can not contain path separators and slashes."),
                     wxGetTranslation("Error renaming file"), wxOK, this);
    } else if (!DoRename(item, label)) {
        ShowRenameError(*item, label);
    }
    Refresh();
}

void PVFileBrowser::OnDelete(wxCommandEvent&) {
    if (IsBusy() || Vetoed(m_model.GetAllowed() & ALLOW_DELETE)) {
        return;
    }
    DeleteSelectedItems();
}

// Asks for confirmation, greys the chosen rows, lets the browser kind delete them and then drops
// the items that are already gone. Unlike OnDelete, which returns quietly when deleting is not
// allowed, this treats such a call as a mistake of the caller and reports an assertion.
void PVFileBrowser::DeleteSelectedItems() {
    EndLabelEditForCommand();
    if (IsBusy()) {
        return;
    }
    if (Vetoed(m_model.GetAllowed() & ALLOW_DELETE)) {
        Assertion("!Vetoed(m_allowed & ALLOW_DELETE)");
        return;
    }
    const int flags = GetSelectionFlags();
    // Equal to SEL_SPECIAL means that nothing but special rows is selected. A special row together
    // with a file goes on, and the loop below leaves the special row out.
    if (flags == SEL_SPECIAL || GetSelectedRows().empty()) {
        return;
    }
    wxString what;
    bool mixed = false;
    // Builds the wording of the question. Files alone give "files" in both places; files and
    // folders give "files and folders" first and the shorter "objects" in the second sentence.
    if ((flags & SEL_FILES) != 0) {
        what = wxGetTranslation("files");
    }
    if ((flags & SEL_FOLDERS) != 0) {
        if (!what.empty()) {
            what += wxGetTranslation(" and ");
            mixed = true;
        }
        what += wxGetTranslation("folders");
    }
    const wxString noun = mixed ? wxGetTranslation("objects") : what;
    // Identities first: the question lets the list change underneath.
    std::vector<PVFileBrowserModel::Identity> chosen;
    for (const long row : GetSelectedRows()) {
        const PVFileBrowserItem* item = m_model.GetRowItem(row);
        if (!m_model.GetRow(row).cut && item != nullptr && !item->IsDots(true)) {
            chosen.push_back(PVFileBrowserModel::Identify(*item));
        }
    }
    const wxString text = wxGetTranslation("You are about to delete one or more ") + what +
                          wxGetTranslation(" from your ") + GetStorageName() +
                          wxGetTranslation(".\nWARNING: This action can NOT be reversed. The ") + noun +
                          wxGetTranslation(" will be removed permanently.\nAre you sure?");
    {
        const ModalStep step(*this);
        if (wxMessageBox(text, wxGetTranslation("Confirm action"), wxOK | wxCANCEL | wxICON_EXCLAMATION,
                         nullptr) != wxOK) {
            return;
        }
    }
    std::vector<PVFileBrowserItem*> items;
    {
        // Items that vanished during the question are passed over. The others are drawn as cut
        // while their deletion is under way, which also keeps them out of renaming and further
        // deleting.
        const RowsChange change(*this);
        for (const auto& identity : chosen) {
            if (PVFileBrowserItem* item = m_model.FindItem(identity)) {
                m_model.SetRowCut(m_model.FindRowOfItem(item), true);
                items.push_back(item);
            }
        }
    }
    // Here true means failure, the opposite of DoRename and DoNewFolder, where true means success.
    const bool failed = DoDelete(items);
    {
        // Items the kind deleted at once have lost their name.
        const RowsChange change(*this);
        // Collected first and removed in a second loop, because RemoveItem changes the very list
        // this loop walks through.
        std::vector<const PVFileBrowserItem*> gone;
        for (const auto& item : m_model.GetItems()) {
            if (item->GetNavKey().empty()) {
                gone.push_back(item.get());
            }
        }
        for (const PVFileBrowserItem* item : gone) {
            m_model.RemoveItem(item);
        }
    }
    if (failed) {
        wxMessageBox(wxGetTranslation(
                         "Unable to delete all requested items. Check the log view for more information."),
                     wxGetTranslation("Error deleting file(s)"), wxICON_ERROR, this);
    }
}

void PVFileBrowser::OnNewFolder(wxCommandEvent&) {
    EndLabelEditForCommand();
    if (IsBusy() || Vetoed(m_model.GetAllowed() & ALLOW_NEWFOLDER)) {
        return;
    }
    wxString name;
    {
        const ModalStep step(*this);
        m_host->Services().dialogs.Add();
        name = wxGetTextFromUser(
            wxGetTranslation("Enter a new folder name"),
            wxGetTranslation("New ") + GetBrowserType().Lower() + wxGetTranslation(" folder"), wxEmptyString,
            nullptr);
        m_host->Services().dialogs.Remove();
    }
    // Cancel and an empty entry look the same here, and neither creates anything.
    if (name.empty()) {
        return;
    }
    if (!IsAcceptableName(name, GetPathSeparator())) {
        wxMessageBox(wxGetTranslation("The new name can not contain path separators and slashes."),
                     wxGetTranslation("Error creating folder"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (!DoNewFolder(name)) {
        wxMessageBox(wxGetTranslation("Unable to create folder ") + name +
                         wxGetTranslation(". Check the log view for more information"),
                     wxGetTranslation("Error creating folder"), wxICON_ERROR, this);
    }
}

void PVFileBrowser::OnCut(wxCommandEvent&) {
    EndLabelEditForCommand();
    if (IsBusy() || Vetoed(m_model.GetAllowed() & ALLOW_CUT)) {
        return;
    }
    // GetSelectedDnDText marks rows as cut in the model, and this makes the control show them
    // grey. Each cut replaces the buffer; if no selected row yields a link it becomes empty, which
    // disables Paste in the menu.
    const RowsChange change(*this);
    m_cutbuffer = GetSelectedDnDText(true);
}

// A paste is carried out as a drop of the buffered links onto the first selected row, so both go
// through OnDropText.
void PVFileBrowser::OnPaste(wxCommandEvent&) {
    EndLabelEditForCommand();
    if (!IsReady() || IsBusy() || Vetoed(m_model.GetAllowed() & ALLOW_PASTE)) {
        return;
    }
    // Stays at -1, -1 without a selection or a rectangle, which OnDropText takes as no target
    // item. Otherwise it is the icon's corner in rows window coordinates, where HitTestRow finds
    // the same row again.
    wxPoint target(-1, -1);
    const std::vector<long> rows = GetSelectedRows();
    if (!rows.empty()) {
        DebugLine(wxString::Format("Focused item %ld\n", rows.front()));
        wxRect rect;
        if (GetRowRect(rows.front(), rect, wxLIST_RECT_ICON)) {
            target = rect.GetTopLeft();
        }
    }
    if (m_cutbuffer.empty()) {
        return;
    }
    DebugLine("Dropping " + m_cutbuffer + "\n");
    // Emptied before the drop, so that pasting once more does not move the same items again; the
    // copy keeps the text for the call.
    const wxString text = m_cutbuffer;
    m_cutbuffer.clear();
    OnDropText(text, target.x, target.y, wxDragMove);
}

void PVFileBrowser::OnCopyLink(wxCommandEvent&) {
    EndLabelEditForCommand();
    if (IsBusy() || Vetoed(m_model.GetAllowed() & ALLOW_COPYLINK)) {
        return;
    }
    CopyLinksToClipboard();
}

void PVFileBrowser::CopyLinksToClipboard() {
    // Identities are taken before any question about sharing is asked, since both pointers and row
    // numbers may be out of date after one.
    std::vector<PVFileBrowserModel::Identity> chosen;
    for (const long row : GetSelectedRows()) {
        if (const PVFileBrowserItem* item = m_model.GetRowItem(row)) {
            if (!item->IsDots(true)) {
                chosen.push_back(PVFileBrowserModel::Identify(*item));
            }
        }
    }
    wxArrayString links;
    for (const auto& identity : chosen) {
        PVFileBrowserItem* item = m_model.FindItem(identity);
        if (item == nullptr) {
            continue;
        }
        if (item->IsFolder()) {
            // A folder has to be shared before its public link is handed out. If the user
            // declines, that folder is left out and the others are still copied.
            if (!item->IsShared() && !AskForEnablingShared(item, "copy")) {
                continue;
            }
            // The question may have changed the list.
            item = m_model.FindItem(identity);
            if (item != nullptr) {
                links.Add(item->GetPublicURL());
            }
        } else {
            // The direct link is preferred, and the download page stands in when the item has
            // none.
            links.Add(!item->GetDirectDownloadURL().empty() ? item->GetDirectDownloadURL()
                                                            : item->GetDownloadPageURL());
        }
    }
    // The zero escape character turns escaping off. Two links a and b become "a\r\nb\r\n", while a
    // single link stays without a line end, so it can be pasted into an address field.
    wxString text = wxJoin(links, '\n', '\0');
    text.Replace("\n", "\r\n");
    if (links.size() > 1) {
        text += "\r\n";
    }
    // With no link the clipboard keeps what it holds.
    if (text.empty()) {
        return;
    }
    DebugLine("Opening clipboard\n");
    if (wxTheClipboard->Open()) {
        DebugLine("Clipboard open, adding new text object.\n");
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    } else {
        DebugLine("ERROR: Failed to open clipboard!\n");
    }
}

void PVFileBrowser::OnSendLink(wxCommandEvent&) {
    EndLabelEditForCommand();
    if (IsBusy()) {
        return;
    }
    std::vector<PVFileBrowserModel::Identity> chosen;
    for (const long row : GetSelectedRows()) {
        if (const PVFileBrowserItem* item = m_model.GetRowItem(row)) {
            if (!item->IsDots(true)) {
                chosen.push_back(PVFileBrowserModel::Identify(*item));
            }
        }
    }
    wxArrayString files;
    wxArrayString folders;
    for (const auto& identity : chosen) {
        PVFileBrowserItem* item = m_model.FindItem(identity);
        if (item == nullptr) {
            continue;
        }
        if (!item->IsFolder()) {
            files.Add(item->GetFileID());
            continue;
        }
        if (!item->IsShared() && !AskForEnablingShared(item, "send folder link")) {
            continue;
        }
        item = m_model.FindItem(identity);
        if (item != nullptr) {
            folders.Add(item->GetFolderID());
        }
    }
    if (!files.empty() || !folders.empty()) {
        // Files and folders are passed as counts with comma-separated ids: two files and one
        // folder give 2, "a1,b2", 1 and "c3".
        DoSendMail(static_cast<int>(files.size()), wxJoin(files, ',', '\0'), static_cast<int>(folders.size()),
                   wxJoin(folders, ',', '\0'));
    }
}

void PVFileBrowser::OnProperties(wxCommandEvent&) {
    if (IsBusy() || Vetoed(m_model.GetAllowed() & ALLOW_PROPERTIES)) {
        return;
    }
    ShowProperties();
}

void PVFileBrowser::ShowProperties() {
    EndLabelEditForCommand();
    if (IsBusy()) {
        return;
    }
    // The dialog works on copies, so a listing that replaces the items while it is open does not
    // pull them away from under it. Dots, message rows and rows that yield no copy are left out.
    std::vector<std::unique_ptr<PVFileBrowserItem>> copies;
    for (const long row : GetSelectedRows()) {
        const PVFileBrowserItem* item = m_model.GetRowItem(row);
        if (item != nullptr && !item->IsDots(true)) {
            if (auto copy = CreateItemCopyAt(row)) {
                copies.push_back(std::move(copy));
            }
        }
    }
    OpenPropertiesDialog(copies);
}

void PVFileBrowser::OpenPropertiesDialog(std::vector<std::unique_ptr<PVFileBrowserItem>>& items) {
    // The windows the dialog shows on its way (the progress window of its
    // selection summary) take the keyboard focus, and the toolkit does not
    // give it back: the next key, another Alt+Enter say, would reach nothing.
    const wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
    // The dialog applies its changes itself; the copies are freed by their
    // owner when this returns. A sharing change it makes at once is shown in
    // this browser's row straight away.
    PVFilePropertiesHooks hooks;
    hooks.itemchanged = [this](const PVFileBrowserItem& changed) { UpdateItem(changed); };
    {
        CPVFileProperties dialog(items, GetHost().Services().account.CanDownload(), false, true,
                                 IsSharedRemote(), GetHost(), std::move(hooks));
        dialog.ShowModal();
    }
    // The dialog is already destroyed here. The weak reference is null if the window that had the
    // focus has gone in the meantime, and the focus is then left where it is.
    if (focused) {
        focused->SetFocus();
    }
}

void PVFileBrowser::SelectAll() {
    for (long row = 0; row < GetItemCount(); ++row) {
        const PVFileBrowserItem* item = m_model.GetRowItem(row);
        // Rows without an item are selected as well; the commands that walk through the selection
        // test for a null item and pass over them.
        if (item == nullptr || !item->IsDots()) {
            SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
}

void PVFileBrowser::OnRefresh(wxCommandEvent&) {
    Populate(false);
}

void PVFileBrowser::OnGoParent(wxCommandEvent&) {
    if (!IsBusy() && !IsRoot()) {
        GoParent();
    }
}

void PVFileBrowser::OnGoHome(wxCommandEvent&) {
    if (!IsBusy()) {
        GoHome();
    }
}

// ---------------------------------------------------------------------------
// Context menu, selection and mouse

std::unique_ptr<wxMenu> PVFileBrowser::BuildContextMenu() {
    long first = -1;
    const int flags = GetSelectionFlags(&first);
    // Real means that something other than a special row is selected, owned that no selected item
    // belongs to someone else. A selection of ".." and one file is still real, so entries such as
    // Properties are offered for it.
    const bool real = (flags & ~SEL_SPECIAL) != 0;
    const bool owned = (flags & SEL_NOTOWNED) == 0;
    const uint32_t allowed = m_model.GetAllowed();
    auto menu = std::make_unique<wxMenu>();
    const auto add = [&menu](int id, const wxString& label, bool enabled) {
        menu->Append(id, label, wxEmptyString);
        menu->Enable(id, enabled);
        menu->AppendSeparator();
    };
    const auto ok = [this, allowed](uint32_t bit) { return !Vetoed(allowed & bit); };
    if (ok(ALLOW_NEWFOLDER)) {
        add(ID_BROWSER_NEWFOLDER, wxGetTranslation("New folder\tCtrl+F"),
            m_host->Services().account.CanUseFolders());
    }
    if (real && ok(ALLOW_TRANSFER)) {
        add(wxID_ADD, GetTransferMenuLabel(flags == 0 || (flags & SEL_FOLDERS) != 0),
            m_host->Services().account.CanUseFolders());
    }
    if (real && ok(ALLOW_COPYLINK)) {
        add(ID_BROWSER_COPYLINK, wxGetTranslation("Copy link location\tCtrl+L"), flags != 0);
    }
    if (real && ok(ALLOW_RENAME) && owned) {
        add(ID_BROWSER_RENAME, wxGetTranslation("Rename\tF2"), flags != 0);
    }
    if (real && ok(ALLOW_CUT) && owned) {
        add(wxID_CUT, wxGetTranslation("Cut\tCtrl+X"), flags != 0);
    }
    if (ok(ALLOW_PASTE)) {
        add(wxID_PASTE, wxGetTranslation("Paste\tCtrl+V"), !m_cutbuffer.empty());
    }
    if (real && ok(ALLOW_DELETE) && owned) {
        add(wxID_DELETE, wxGetTranslation("Delete\tDEL"), flags != 0);
    }
    if (real && ok(ALLOW_PROPERTIES)) {
        add(wxID_PROPERTIES, wxGetTranslation("Properties\tAlt+Enter"), flags != 0);
    }
    // The label follows the selection: one file gives "Send File Link", several folders "Send
    // Folder Links", files mixed with folders "Send Links".
    wxString send;
    if ((flags & SEL_FILES) != 0 && (flags & SEL_FOLDERS) != 0) {
        send = wxGetTranslation("Send Link");
    } else if ((flags & SEL_FILES) != 0) {
        send = wxGetTranslation("Send File Link");
    } else if ((flags & SEL_FOLDERS) != 0) {
        send = wxGetTranslation("Send Folder Link");
    }
    if (!send.empty() && (flags & SEL_MULTIPLE) != 0) {
        send += "s";
    }
    // Stricter than the entries above: a single special row in the selection removes this one.
    if ((flags & SEL_SPECIAL) == 0 && ok(ALLOW_SENDLINK) && !send.empty()) {
        add(ID_BROWSER_SENDLINK, send + "\tCtrl+E", true);
    }
    add(wxID_REFRESH, wxGetTranslation("Refresh\tF5"), true);
    if (!IsRoot()) {
        add(wxID_UP, wxGetTranslation("Go to Parent folder\tCtrl+P"), true);
    }
    add(wxID_HOME, wxGetTranslation("Go to Home folder\tCtrl+H"), true);
    return menu;
}

// Used for the mouse, where the menu opens at the pointer, and for the menu key, where it opens at
// the first selected row. If that row gives no rectangle, the pointer position is used too.
void PVFileBrowser::ShowContextMenu(bool atSelection) {
    std::unique_ptr<wxMenu> menu = BuildContextMenu();
    // The tip would otherwise stay above the menu, or return if the rows change while the menu is
    // open.
    PutToolTipAway();
    long first = -1;
    GetSelectionFlags(&first);
    wxRect rect;
    if (atSelection && first != -1 && GetItemRect(first, rect)) {
        // Opens 40 pixels into the row at half its height. GetItemRect is right here, not
        // GetRowRect, because PopupMenu takes coordinates of the control itself. PopupMenu returns
        // after the menu has closed, so the menu may be freed on leaving.
        PopupMenu(menu.get(), rect.GetLeft() + 40, rect.GetTop() + rect.GetHeight() / 2);
    } else {
        PopupMenu(menu.get());
    }
}

void PVFileBrowser::OnItemSelected(wxListEvent& event) {
    // Changes made by ShowSelectionFromModel are not the user's, so they must not make this
    // browser the last used one.
    if (m_showingselection) {
        return;
    }
    if (!IsReady() || IsBusy()) {
        event.Veto();
        return;
    }
    BecomeLastControl(true);
    event.Skip();
}

// Reached through the list after OnRightButtonDown let the click on a row pass, when the list has
// already selected that row. Cut rows get no menu.
void PVFileBrowser::OnItemRightClick(wxListEvent& event) {
    const long row = event.GetIndex();
    if (!IsReady() || IsBusy() ||
        (row >= 0 && static_cast<size_t>(row) < m_model.GetRowCount() && m_model.GetRow(row).cut)) {
        event.Veto();
        return;
    }
    BecomeLastControl(true);
    ShowContextMenu(false);
    event.Skip();
}

// Called at the start of commands and for key presses. The flag is set even when no edit is open,
// because the list may be about to open one for an earlier click; it holds until the next left
// click. An open edit is cancelled, not accepted.
void PVFileBrowser::EndLabelEditForCommand() {
    m_commandsinceclick = true;
    if (m_editing && GetEditControl() != nullptr) {
        EndEditLabel(true);
    }
}

void PVFileBrowser::OnMouseDown(wxMouseEvent& event) {
    m_host->SetLastControl(this);
    if (event.LeftDown()) {
        m_commandsinceclick = false;
    }
    if (event.RightDown()) {
        // Returns without Skip, because OnRightButtonDown decides for itself whether the list gets
        // to see the click.
        OnRightButtonDown(event);
        return;
    }
    event.Skip();
}

// Three cases: beside the rows the selection is cleared and the menu for no selection opens; with
// the menu key held the menu opens at the selection; on a row the event goes on to the list, whose
// own right-click event leads to OnItemRightClick.
void PVFileBrowser::OnRightButtonDown(wxMouseEvent& event) {
    m_host->SetLastControl(this);
    if (!IsReady()) {
        return;
    }
    if (!IsBusy()) {
        const bool menuKey = wxGetKeyState(WXK_WINDOWS_MENU);
        const long row = HitTestRow(event.GetPosition());
        if (row == -1 && !menuKey) {
            for (const long selected : GetSelectedRows()) {
                SetItemState(selected, 0, wxLIST_STATE_SELECTED);
            }
            ShowContextMenu(false);
        } else if (menuKey) {
            ShowContextMenu(true);
        } else {
            event.Skip();
        }
    }
    UpdateToolbar();
}

// wxLIST_HITTEST_ONITEM combines icon, label and state icon, so a hit on one of them is enough.
// Anything else counts as beside the rows and gives -1.
long PVFileBrowser::HitTestRow(const wxPoint& point) {
    int flags = 0;
    const long row = HitTest(point, flags);
    return (flags & wxLIST_HITTEST_ONITEM) != 0 ? row : -1;
}

wxWindow* PVFileBrowser::GetRowsWindow() {
    return RowsWindow(this);
}

bool PVFileBrowser::GetRowRect(long row, wxRect& rect, int code) {
    // The list gives rectangles in its own client coordinates, which count the
    // header above the rows.
    if (!GetItemRect(row, rect, code)) {
        return false;
    }
    // The conversion goes through screen coordinates. With a header 24 pixels high, the first row
    // starts at y = 24 in the control and at y = 0 in the rows window, which is where mouse and
    // drop positions are counted.
    wxWindow* rows = GetRowsWindow();
    if (rows != this) {
        rect.SetPosition(rows->ScreenToClient(ClientToScreen(rect.GetPosition())));
    }
    return true;
}

void PVFileBrowser::OnMouseMove(wxMouseEvent& event) {
    // Moving is true only while no mouse button is held, so dragging neither changes the tip nor
    // the remembered point.
    if (!event.Moving()) {
        event.Skip();
        return;
    }
    m_tippoint = event.GetPosition();
    m_mouseoverrows = true;
    if (ShowToolTipAt(m_tippoint)) {
        event.Skip();
    }
}

// Sets the tip for whatever is at the point. The result is false just for a message row, where
// OnMouseMove then keeps the event from the list.
bool PVFileBrowser::ShowToolTipAt(const wxPoint& point) {
    const long row = HitTestRow(point);
    const PVFileBrowserItem* item = row == -1 ? nullptr : m_model.GetRowItem(row);
    if (item == nullptr) {
        // No row, or a message row: nothing to describe.
        UnsetToolTip();
        return row == -1;
    }
    const wxString text = ToolTipText(*item, Now());
    // The mouse reports many moves within one row, so the tip is set again only when its text
    // differs.
    if (text != GetToolTipText()) {
        SetToolTip(text);
    }
    return true;
}

// Clearing the flag keeps FollowToolTip from restoring the tip; the next mouse move over the rows
// sets it again.
void PVFileBrowser::PutToolTipAway() {
    m_mouseoverrows = false;
    UnsetToolTip();
}

void PVFileBrowser::FollowToolTip() {
    // The rows changed under a resting mouse: so does the tip.
    if (m_mouseoverrows) {
        ShowToolTipAt(m_tippoint);
    }
}

// Builds the tip from the item alone, with the time passed in so that remaining limits are judged
// at a moment the caller chooses. Folders get their sharing state and public link; files get size,
// downloads, description and upload time as far as these are known.
wxString PVFileBrowser::ToolTipText(const PVFileBrowserItem& item, int64_t now) {
    wxString text = item.GetDisplayName();
    if (item.IsFolder()) {
        if (!item.GetFolderID().empty()) {
            text += wxGetTranslation("\nShared: ") +
                    (item.IsShared() ? wxGetTranslation("yes") : wxGetTranslation("no"));
        }
        if (!item.GetPublicURL().empty()) {
            text += wxGetTranslation("\nPublic URL: ") + item.GetPublicURL();
        }
        return text;
    }
    // A size of -1 means unknown and is shown as a dash, which must be tested before the cast to
    // unsigned would turn it into a huge number.
    text += wxGetTranslation("\nSize: ") +
            (item.GetSize() == -1 ? wxString("-") : FormatSize(static_cast<uint64_t>(item.GetSize())));
    // Without a file id there are no download details to show, so the tip ends after the size.
    if (item.GetFileID().empty()) {
        return text;
    }
    if (item.GetDownloads() != 0) {
        text += wxString::Format(wxGetTranslation("\nDownloaded: %i times"), item.GetDownloads());
    } else {
        text += wxGetTranslation("\nNever downloaded");
    }
    if (!item.GetDescription().empty()) {
        text += wxGetTranslation("\nDescription: ") + item.GetDescription();
    }
    // A time of 0 stands for no upload time and is left out. Date and time are shown in UTC, not
    // in local time.
    if (item.GetTime() != 0) {
        const wxDateTime when(static_cast<time_t>(item.GetTime()));
        text += wxGetTranslation("\nUploaded: ") + when.Format("%x", wxDateTime::UTC) + " " +
                when.Format("%H:%M:%S", wxDateTime::UTC);
    }
    if (item.GetDownloadLimit() != 0 || item.GetTimeLimitRemaining(now) != 0) {
        text += wxGetTranslation("\n\nDownload restrictions active.");
    }
    return text;
}

// ---------------------------------------------------------------------------
// Keys

void PVFileBrowser::OnChar(wxKeyEvent& event) {
    if (!IsReady() || !m_host->IsMainWindowEnabled()) {
        return;
    }
    m_host->SetLastControl(this);
    // Any key that gets this far counts as a command, so it ends an edit in progress and stops one
    // that is about to open.
    EndLabelEditForCommand();
    // The transfer keys come first; one that is handled there does not reach the tests below.
    if (HandleTransferKey(event)) {
        return;
    }
    long first = -1;
    const int flags = GetSelectionFlags(&first);
    const bool real = (flags & ~SEL_SPECIAL) != 0;
    const bool owned = (flags & SEL_NOTOWNED) == 0;
    const uint32_t allowed = m_model.GetAllowed();
    const int modifiers = event.GetModifiers();
    const int key = event.GetKeyCode();
    wxCommandEvent none;
    if (modifiers == wxMOD_CONTROL) {
        // With Ctrl held, letters arrive as their place in the alphabet: 6 is Ctrl+F, 8 is Ctrl+H,
        // 16 is Ctrl+P, 1 is Ctrl+A, 22 is Ctrl+V and 24 is Ctrl+X. The menu labels name most of
        // the same keys, so change both together.
        switch (key) {
            case 6:
                OnNewFolder(none);
                return;
            case 8:
                OnGoHome(none);
                return;
            case 16:
                OnGoParent(none);
                return;
            case 1:
                SelectAll();
                return;
            case 22:
                OnPaste(none);
                return;
            case 24:
                // The same conditions under which BuildContextMenu offers Cut. The key is used up
                // even when they fail, so the list does not act on it.
                if (real && !Vetoed(allowed & ALLOW_CUT) && owned) {
                    OnCut(none);
                }
                return;
            case WXK_F11:
                m_host->ForceCrash();
                return;
            default:
                break;
        }
    } else if (modifiers == wxMOD_ALT && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
        OnProperties(none);
        return;
    } else if (modifiers == wxMOD_SHIFT && key == WXK_TAB) {
        // Shift+Tab moves within the panel, starting from this list. Plain Tab below leaves the
        // panel and starts from it among its parent's children.
        if (wxWindow* panel = GetParent()) {
            NavigateByTab(*panel, this, false, false);
        }
        return;
    } else if (modifiers == wxMOD_NONE) {
        switch (key) {
            case WXK_F2:
                if (real && !Vetoed(allowed & ALLOW_RENAME) && owned) {
                    OnRename(none);
                }
                return;
            case WXK_F5:
                OnRefresh(none);
                return;
            case WXK_DELETE:
                if (real && !Vetoed(allowed & ALLOW_DELETE) && owned) {
                    OnDelete(none);
                }
                return;
            case WXK_BACK:
                GoParent();
                return;
            case WXK_TAB: {
                wxWindow* panel = GetParent();
                if (panel != nullptr && panel->GetParent() != nullptr) {
                    NavigateByTab(*panel->GetParent(), panel, true, false);
                }
                return;
            }
            default:
                break;
        }
    }
    // Everything else, such as the arrow keys, is left to the list.
    event.Skip();
}

// ---------------------------------------------------------------------------
// Dragging, dropping and transfers

wxString PVFileBrowser::GetSelectedDnDText(bool markAsCut) {
    // Earlier cut marks are removed first, so the grey rows match the text returned by the latest
    // cut.
    if (markAsCut) {
        m_model.ClearCutRows();
    }
    wxString text;
    for (const long row : GetSelectedRows()) {
        const PVFileBrowserItem* item = m_model.GetRowItem(row);
        if (item == nullptr) {
            // The two message rows carry no item and are never dragged.
            continue;
        }
        if (item->IsDots(true)) {
            continue;
        }
        // A kind gives no text for a row that must not travel (it says why).
        const wxString url = GetItemURL(*item);
        if (url.empty()) {
            continue;
        }
        // Each link is followed by an empty line: links a and b give "a\n\nb\n\n". OnDropText
        // splits at line ends and skips the empty pieces.
        text += url + "\n\n";
        // Only rows that contributed a link are marked, so a row that must not travel does not
        // turn grey.
        if (markAsCut) {
            m_model.SetRowCut(row, true);
        }
    }
    return text;
}

void PVFileBrowser::OnBeginDrag(wxListEvent& event) {
    if (!IsReady() || !m_host->IsMainWindowEnabled() || IsBusy()) {
        event.Veto();
        return;
    }
    DebugLine(wxString::Format("DnD: Begin Drag in browser: %s\n", GetBrowserType()));
    const wxString text = GetSelectedDnDText(false);
    DebugLine(wxString::Format("DnD: Dragged in browser: %s\n", text));
    if (!text.empty()) {
        // DoDragDrop returns when the drag is over, so data and source can live on the stack.
        wxTextDataObject data(text);
        wxDropSource source(data, this);
        source.DoDragDrop(wxDrag_CopyOnly);
    }
    event.Skip();
}

// Takes text from a drag or from OnPaste. Links this browser accepts are moved at once through
// DoInternalMove; other text is queued as a new transfer into the current folder. The proposed
// drag result is not used, and wxDragCopy is returned only after a move that succeeded.
wxDragResult PVFileBrowser::OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult) {
    if (!IsReady() || !m_host->IsMainWindowEnabled()) {
        return wxDragNone;
    }
    DebugLine(wxString::Format("DnD: Begin drop in browser: %s\n", GetBrowserType()));
    if (IsSharedRemote()) {
        wxMessageBox(
            wxGetTranslation("You cannot upload a file to another user's shared folder or modify it."),
            wxGetTranslation("Error"), wxICON_ERROR, m_host->GetTopWindow());
        return wxDragNone;
    }
    if (!Vetoed(m_model.GetAllowed() & ALLOW_DROP)) {
        if (CanAcceptDrop(text)) {
            DebugLine("Dropped data is internal DnD\n");
            PVFileBrowserItem* target = nullptr;
            // Coordinates of -1 mean that no row was pointed at, and the move then gets a null
            // target.
            if (x != -1 && y != -1) {
                target = m_model.GetRowItem(HitTestRow(wxPoint(x, y)));
            }
            wxArrayString files;
            wxArrayString folders;
            for (const wxString& line : wxSplit(text, '\n', '\0')) {
                if (line.empty()) {
                    continue;
                }
                const wxString id = LinkId(line);
                const bool fileLink = IsFileLink(line);
                // Tested only when the line is no file link, so an id ends up in one of the two
                // lists, not in both.
                const bool folderLink = !fileLink && IsFolderLink(line);
                if ((!fileLink && !folderLink) || !IsServiceId(id)) {
                    DebugLine("Ignored a dropped line that is no service link: " + line + "\n");
                    continue;
                }
                (fileLink ? files : folders).Add(id);
            }
            return DoInternalMove(target, wxJoin(files, ',', '\0'), wxJoin(folders, ',', '\0')) ? wxDragCopy
                                                                                                : wxDragNone;
        }
        DebugLine("Dropped data is external\n");
        PVBrowserHost::Addition addition;
        addition.text = text;
        addition.usecurrentfolder = true;
        m_host->QueueItem(addition);
    }
    DebugLine("End dropping data.\n");
    return wxDragNone;
}

// Only gives feedback during the drag. Links that would be moved cannot go into a file, so a file
// row refuses them; other text is queued and may be dropped on any row.
wxDragResult PVFileBrowser::OnDragOver(const wxString& text, wxCoord x, wxCoord y, wxDragResult) {
    wxDragResult result = wxDragCopy;
    if (x == -1 || y == -1) {
        result = wxDragNone;
    } else {
        AutoScrollOnDrag(x, y, true);
        if (CanAcceptDrop(text)) {
            const PVFileBrowserItem* item = m_model.GetRowItem(HitTestRow(wxPoint(x, y)));
            if (item != nullptr && !item->IsFolder()) {
                result = wxDragNone;
            }
        }
    }
    return Vetoed(m_model.GetAllowed() & ALLOW_DROP) ? wxDragNone : result;
}

// Scrolls while something is dragged along the top or bottom edge. The first call comes from
// OnDragOver and just starts the timer, with a long delay; the later ones come from the timer,
// scroll one row and start it again with a short delay. While the timer runs, further drag-over
// calls return at once and do not restart it.
void PVFileBrowser::AutoScrollOnDrag(wxCoord x, wxCoord y, bool fromDragOver) {
    if (m_dragtimer.IsRunning() || GetItemCount() == 0 || m_editing || !IsReportView()) {
        return;
    }
    const long top = GetTopItem();
    if (top < 0) {
        return;
    }
    const int interval = fromDragOver ? 2000 : 300;
    const wxPoint point(x, y);
    wxRect rect;
    if (GetRowRect(top, rect) && rect.Contains(point)) {
        // Row 0 is at the top already, so there is nothing to scroll to and the timer stays off.
        if (top == 0) {
            return;
        }
        if (!fromDragOver) {
            EnsureVisible(top - 1);
        }
        // The outer half of the row scrolls twice as fast. With a row from y = 0 and 20 pixels
        // high, a pointer at y = 5 waits 1000 ms and then 150 ms per row, one at y = 15 waits 2000
        // ms and then 300 ms.
        rect.SetHeight(rect.GetHeight() / 2);
        m_dragtimer.StartOnce(rect.Contains(point) ? interval / 2 : interval);
        return;
    }
    // The first row after a full page, which may be partly visible at the lower edge. With row 10
    // on top and 20 rows per page, 10 to 29 are in full view and this is 30; scrolling brings it
    // into view.
    const long bottom = top + GetCountPerPage();
    if (bottom >= GetItemCount() || !GetRowRect(bottom, rect) || !rect.Contains(point)) {
        return;
    }
    if (!fromDragOver) {
        EnsureVisible(bottom);
    }
    // The outer half is the lower one here: a row from y = 400 with 20 pixels is halved to 10 and
    // shifted to start at 410.
    rect.SetHeight(rect.GetHeight() / 2);
    rect.Offset(0, rect.GetHeight());
    m_dragtimer.StartOnce(rect.Contains(point) ? interval / 2 : interval);
}

// A timer event carries no position, so the mouse is asked. The timer fires once per start, so
// scrolling ends by itself as soon as the pointer has left the edge rows.
void PVFileBrowser::OnDragTimer(wxTimerEvent&) {
    const wxPoint point = RowsWindow(this)->ScreenToClient(wxGetMousePosition());
    AutoScrollOnDrag(point.x, point.y, false);
}

void PVFileBrowser::OnEnqueue(wxCommandEvent&) {
    if (IsReady() && !IsBusy()) {
        Enqueue();
    }
}

void PVFileBrowser::Enqueue() {
    EndLabelEditForCommand();
    wxString text = GetSelectedDnDText(false);
    // Without a usable selection the browser kind may name something to transfer instead; if it
    // names nothing, nothing is queued.
    if (text.empty()) {
        text = GetDefaultTransferSource();
    }
    if (text.empty()) {
        return;
    }
    PVBrowserHost::Addition addition;
    addition.text = text;
    addition.shared = IsSharedRemote();
    m_host->QueueItem(addition);
}

void PVFileBrowser::StartItems() {
    m_host->StartItems();
}

void PVFileBrowser::StopItems() {
    m_host->StopItems();
}
