#pragma once

// Everything a file browser's list shows, without a window: the items of the
// current folder (owned), the rows built from them through the search filter,
// the per-row texts, icons and colours, sorting, the column settings, the
// numbered populations, the two parallel history lists and the application of
// a changed item. The list view draws from it.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "PVFileBrowserItem.h"

class PVSettingReader;
class wxConfigBase;

using PVFileBrowserItemList = std::vector<std::unique_ptr<PVFileBrowserItem>>;

// Permission bits of a browser.
enum : uint32_t {
    ALLOW_RENAME = 0x1,
    ALLOW_DELETE = 0x2,
    ALLOW_PROPERTIES = 0x4,
    ALLOW_NEWFOLDER = 0x8,
    ALLOW_COPYLINK = 0x10,
    ALLOW_SENDLINK = 0x20,
    ALLOW_CUT = 0x40,
    ALLOW_PASTE = 0x80,
    ALLOW_DROP = 0x100,
    ALLOW_EDITLABELS = 0x200,
    ALLOW_FILES = 0x400,
    ALLOW_FOLDERS = 0x800,
    ALLOW_TRANSFER = 0x1000,
    ALLOW_MULTISELECT = 0x2000,
};

// Selection flags.
enum : int {
    SEL_FILES = 0x1,
    SEL_FOLDERS = 0x2,
    SEL_SPECIAL = 0x4,
    SEL_MULTIPLE = 0x8,
    SEL_BUSINESS = 0x10,
    SEL_NOTOWNED = 0x20,
};

class PVFileBrowserModel {
public:
    // What the model asks of the browser kind it serves.
    class Kind {
    public:
        virtual ~Kind() = default;
        virtual bool Vetoed(uint32_t maskedBit) = 0;
        virtual wxString GetPathSeparator() = 0;
        virtual wxString GetDotsLabel() = 0;
        virtual wxString GetBrowserType() = 0;
        virtual int GetColumnSortOrder(int column, int code) = 0;
        // Makes a copy of the kind and offers it to AddItem; the accepted
        // copy (owned by the model) or null.
        virtual PVFileBrowserItem* AddItemCopy(const PVFileBrowserItem& item) = 0;
        // Writes the kind's detail columns of a row (SetCellText), or leaves
        // them to be formed when first drawn (DeferColumns).
        virtual void FillItemColumns(long row, const PVFileBrowserItem& item) = 0;
        // The texts of the detail columns from `first` on (see DeferColumns)
        // as they read at `moment`.
        virtual std::vector<wxString> DeferredColumnTexts(const PVFileBrowserItem& /*item*/,
                                                          int64_t /*moment*/) {
            return {};
        }
        // Lists the current folder again.
        virtual void Populate(bool addHistory) = 0;
        virtual void DebugLine(const wxString& /*text*/) {}
        // The settings the rows are sorted by.
        virtual const PVSettingReader& Settings() = 0;
        virtual void Assertion(const wxString& condition) { DebugLine(condition); }
    };

    enum class RowKind : uint8_t { Item, Loading, NoResults };
    // (Fields ordered so that a row stays small: sorting moves rows.)
    struct Row {
        PVFileBrowserItem* item = nullptr;  // not owned; null for the two message rows
        // Texts written for this row; a column not written shows what the
        // item gives (label, size, type), made only when it is drawn, and the
        // deferred detail columns what the kind forms for the item and the
        // row's moment when one of them is first drawn (kept from then on).
        mutable std::vector<wxString> cells;
        int64_t moment = 0;            // when the deferred texts were filled (seconds since 1970)
        mutable uint32_t written = 0;  // bit per column of `cells`
        int icon = -1;                 // -1: no icon
        RowKind kind = RowKind::Item;
        mutable int8_t deferredFrom = -1;  // first deferred detail column; -1: none
        bool red = false;
        bool cut = false;
        // The selection and the keyboard focus go with the row, so with its
        // item; a rebuilt row starts without them.
        bool selected = false;
        bool focused = false;
    };

    // What activating a row asks of the view.
    enum class Action { None, Enqueue, WentParent, Entered };

    PVFileBrowserModel(Kind& kind, uint32_t allowed, bool report);

    // --- items and rows ---
    uint32_t GetAllowed() const { return m_allowed; }
    bool IsReportView() const { return m_report; }
    const PVFileBrowserItemList& GetItems() const { return m_items; }
    size_t GetRowCount() const { return m_rows.size(); }
    const Row& GetRow(long row) const { return m_rows[static_cast<size_t>(row)]; }
    PVFileBrowserItem* GetRowItem(long row) const;
    wxString GetCellText(long row, int column) const;
    void SetCellText(long row, int column, const wxString& text);
    // The detail columns of a row from `firstColumn` on show what the kind's
    // DeferredColumnTexts gives for the row's item at `moment`, formed when
    // one of them is first drawn: a row shows the same whenever it is first
    // painted. Texts written to those columns before are dropped; texts
    // written afterwards stay.
    void DeferColumns(long row, int firstColumn, int64_t moment);
    void SetRowCut(long row, bool cut);
    void SetRowRed(long row, bool red);
    void ClearCutRows();
    long FindRowByName(const wxString& text) const;
    long FindRowOfItem(const PVFileBrowserItem* item) const;

    // Accepts an item unless it is null or its kind is not listed; the model
    // then owns it.
    bool AddItem(std::unique_ptr<PVFileBrowserItem> item);
    void ClearItems(bool keepRows);
    PVFileBrowserItemList TakeItems();
    void AppendItems(PVFileBrowserItemList items);
    // Removes one item (and its row) and frees it.
    void RemoveItem(const PVFileBrowserItem* item);

    int GetSelectionFlags(const std::vector<long>& selectedRows, long* firstSelected = nullptr) const;

    // --- selection: it belongs to the items, so a sort or an item's update
    // moves it with them; rebuilt rows (a listing, the filter) have none ---
    // Exactly these rows selected, and `focused` (or none, -1) focused.
    void SetSelection(const std::vector<long>& rows, long focused);
    std::vector<long> GetSelectedRows() const;
    long GetFocusedRow() const;

    // --- populations ---
    // Opens population number N (returned); items and ends of earlier numbers are refused.
    int PopulateStart(bool addHistory, bool isRoot);
    bool AddItem(std::unique_ptr<PVFileBrowserItem> item, int population);
    // True when it ended a running population.
    bool PopulateEnd();
    bool PopulateEnd(int population);
    bool IsBusy() const { return m_busy; }
    int GetPopulation() const { return m_population; }

    // --- filter and rows ---
    void SetSearchFilter(const wxString& text) { m_searchfilter = text.Lower(); }
    const wxString& GetSearchFilter() const { return m_searchfilter; }
    void ApplyFilter();
    // Appends one row unless the filter hides the item; the new row or -1.
    long InsertRow(PVFileBrowserItem* item);
    void InsertMessageRow(RowKind kind);
    void SetRowText(long row, const PVFileBrowserItem& item, bool keepLabel);

    // --- sorting ---
    int GetSortOrder() const { return m_sortorder; }
    void SetSortOrder(int code);
    static bool IsValidSortOrder(int code) { return code >= 0 && code <= 19; }
    static int CompareItems(const PVFileBrowserItem* a, const PVFileBrowserItem* b, int code,
                            bool foldersFirst);
    // Reads "SortFoldersFirst" once and sorts with it.
    void DoSort();
    void DoSort(bool foldersFirst);
    // The code a click on a column header selects (and makes current).
    int OnColumnClick(int column);

    // --- columns: widths to apply (0 keeps a column's width, -2 fits its header) ---
    std::vector<int> LoadColumns(wxConfigBase& config, size_t columnCount);
    void SaveColumns(wxConfigBase& config, const std::vector<int>& widths) const;

    // --- folders and history ---
    void SetCurrentFolder(const wxString& path);
    const wxString& GetCurrentFolder() const { return m_current_folder; }
    // A path given whole: its levels are found at its separators, except the
    // last ones named by `enteredNames` (see GetEnteredNames).
    void SetDisplayPath(const wxString& text, std::vector<wxString> enteredNames = {});
    const std::vector<wxString>& GetEnteredNames() const { return m_enterednames; }
    const wxString& GetDisplayPath() const { return m_displaypath; }
    // The whole name of the folder entered last on the way to the display
    // path; empty when the path was given whole.
    wxString GetLastEnteredName() const {
        return m_enterednames.empty() ? wxString() : m_enterednames.back();
    }
    bool IsRoot();
    Action OnItemAction(long row);
    void GoParent();
    void HistoryBack();
    void HistoryForward();
    void HistoryJump(const wxString& displayPath);
    std::vector<wxString> GetHistoryEntries(bool back) const;
    bool CanGoBack() const;
    bool CanGoForward() const;
    void ClearHistory();

    // What names an item across a modal step or a re-listing: its id for a
    // remote item, its path for a local one.
    struct Identity {
        bool remote = false;
        bool folder = false;
        wxString key;
    };
    static Identity Identify(const PVFileBrowserItem& item);
    // The listed item with that identity, or null.
    PVFileBrowserItem* FindItem(const Identity& identity) const;

    // Applies an item that an operation changed, created or deleted (an empty
    // base name means deleted). Found among the items by id (remote) or path
    // (local), shown or hidden by the filter. The row to scroll to, or -1.
    long UpdateItem(const PVFileBrowserItem& changed);

    const wxString& GetKeyPrefix() const { return m_keyprefix; }
    void SetKeyPrefix(const wxString& prefix) { m_keyprefix = prefix; }

private:
    bool HiddenByFilter(const PVFileBrowserItem& item) const;
    void GoToHistoryEntry(size_t index);
    static wxString ItemText(const PVFileBrowserItem& item, int column);
    void FormDeferredColumns(const Row& row) const;
    PVFileBrowserItemList::iterator FindSameItem(const PVFileBrowserItem& changed);
    void RestoreTags();

    Kind& m_kind;
    wxString m_displaypath;
    wxString m_current_folder;
    uint32_t m_allowed;
    bool m_busy = false;
    std::vector<wxString> m_idhistory;
    std::vector<wxString> m_namehistory;
    // The folder names entered on the way to the display path, whole: a
    // service name may hold the separator, so its level cannot be found by
    // splitting the path. They are the display path's last levels.
    std::vector<wxString> m_enterednames;
    std::vector<std::vector<wxString>> m_enterednameshistory;
    size_t m_historypos = 0;  // == size() while empty
    PVFileBrowserItemList m_items;
    std::vector<Row> m_rows;
    int m_sortorder = 1;
    bool m_report;
    wxString m_keyprefix;
    wxString m_searchfilter;
    int m_population = 0;
};
