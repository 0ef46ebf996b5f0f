/*
 * Keeps the contents of one folder as a list of owned items and a separate list of rows that point
 * into it, and holds the sort order, search filter, selection and folder history that go with
 * them. A listing starts in PopulateStart, which clears both lists and shows a loading row;
 * AddItem then collects items without showing them, and PopulateEnd turns them into rows by way of
 * ApplyFilter, InsertRow and DoSort. Rows don't own their items, so a row has to be dropped or its
 * pointer cleared before the item is freed. Navigation changes the current folder and its display
 * path first and then asks m_kind to populate again.
 */
#include "PVFileBrowserModel.h"

#include <wx/config.h>
#include <wx/intl.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "PVMiscFunctions.h"
#include "PVSettingReader.h"

namespace {

// Both texts stay untranslated here; InsertMessageRow looks up the translation when it builds the
// row.
const char* const kLoadingText = "Loading...";
const char* const kNoResultsText = "No results for this search";

int Sign(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int CompareNames(const PVFileBrowserItem& a, const PVFileBrowserItem& b) {
    return Sign(a.GetFoldedName().compare(b.GetFoldedName()));
}

// The key comparison of a code pair, -1, 0 or 1.
int CompareKey(const PVFileBrowserItem& a, const PVFileBrowserItem& b, int code) {
    // Two neighbouring codes share one key: 6 and 7 both land in case 3. The lowest bit gives only
    // the direction, odd for ascending and even for descending, and is applied by the caller.
    switch (code / 2) {
        case 0:
            return CompareNames(a, b);
        case 1: {
            // -1 (unknown size) counts as the largest.
            const auto sa = static_cast<uint64_t>(a.GetSize());
            const auto sb = static_cast<uint64_t>(b.GetSize());
            return sa < sb ? -1 : (sa > sb ? 1 : 0);
        }
        case 2:
            return Sign(a.GetTypeText().compare(b.GetTypeText()));
        case 3:
            return static_cast<int>(a.IsShared()) - static_cast<int>(b.IsShared());
        case 4:
            // The left side is widened before the subtraction, so the difference of two 32-bit
            // counts can't overflow and flip the order.
            return Sign(int64_t{a.GetDownloads()} - b.GetDownloads());
        case 5:
            return Sign(a.GetDescription().Lower().compare(b.GetDescription().Lower()));
        case 6:
            return a.GetTime() < b.GetTime() ? -1 : (a.GetTime() > b.GetTime() ? 1 : 0);
        case 7:
            return a.GetLastDownloadTime() < b.GetLastDownloadTime()
                       ? -1
                       : (a.GetLastDownloadTime() > b.GetLastDownloadTime() ? 1 : 0);
        case 8:
            return a.GetTimeLimit() < b.GetTimeLimit() ? -1 : (a.GetTimeLimit() > b.GetTimeLimit() ? 1 : 0);
        case 9:
            return Sign(int64_t{a.GetDownloadLimit()} - b.GetDownloadLimit());
        default:
            return 0;
    }
}

// Drops the text from the last separator on; a path without one (the top of
// another account's share, ":id") has nothing left.
void DropLastLevel(wxString& path, const wxString& separator) {
    // The search runs from the end, and only the first character of the separator counts.
    const int last = path.Find(separator[0], true);
    path.Truncate(last != wxNOT_FOUND ? static_cast<size_t>(last) : 0);
}

// Expects a path that ends in a separator: the first drop removes just that one, the second the
// last level. With "/", "/a/b/" becomes "/a/b", then "/a", and returns "/a/". The top "/" gives
// "/" again, and ":12/" also ends at "/".
wxString ParentOf(wxString path, const wxString& separator) {
    DropLastLevel(path, separator);
    DropLastLevel(path, separator);
    return path + separator;
}

// An empty key matches nothing, so items without an ID or path are never taken for each other. A
// file and a folder with the same key stay different.
bool SameIdentity(const PVFileBrowserItem& a, const PVFileBrowserModel::Identity& b) {
    if (b.key.empty() || a.IsFolder() != b.folder) {
        return false;
    }
    return (b.remote ? a.GetItemID(false) : a.GetPath()) == b.key;
}

}  // namespace

PVFileBrowserModel::PVFileBrowserModel(Kind& kind, uint32_t allowed, bool report)
    : m_kind(kind), m_allowed(allowed), m_report(report) {}

// Null means either a row out of range or a row without an item, such as a message row, so callers
// need this one check for both.
PVFileBrowserItem* PVFileBrowserModel::GetRowItem(long row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return nullptr;
    }
    return m_rows[static_cast<size_t>(row)].item;
}

// Text is looked up in a fixed order: deferred columns are formed first if this one is among them,
// then a written cell wins, and only then is the text derived from the item. Cells can therefore
// change inside this const method.
wxString PVFileBrowserModel::GetCellText(long row, int column) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || column < 0) {
        return wxEmptyString;
    }
    const Row& r = m_rows[static_cast<size_t>(row)];
    // The written mask has one bit per column, so the column is checked against 32 before the
    // shift; a larger shift would be undefined.
    if (r.deferredFrom >= 0 && column >= r.deferredFrom && column < 32 && (r.written & (1u << column)) == 0) {
        FormDeferredColumns(r);
    }
    if (column < 32 && (r.written & (1u << column)) != 0) {
        return r.cells[static_cast<size_t>(column)];
    }
    // Outside report mode only the label comes from the item; size and type stay empty unless they
    // were written.
    if (r.item != nullptr && (column == 0 || (m_report && column <= 2))) {
        return ItemText(*r.item, column);
    }
    return wxEmptyString;
}

wxString PVFileBrowserModel::ItemText(const PVFileBrowserItem& item, int column) {
    switch (column) {
        case 0:
            return item.GetDisplayName();
        case 1:
            if (item.IsFolder()) {
                return wxEmptyString;
            }
            return item.GetSize() == -1 ? wxString("-") : FormatSize(static_cast<uint64_t>(item.GetSize()));
        default:
            return item.GetTypeText();
    }
}

// Fills the postponed cells of one row on first read, so rows that are never read don't pay for
// the formatting.
void PVFileBrowserModel::FormDeferredColumns(const Row& row) const {
    const int first = row.deferredFrom;
    // Cleared before the texts are fetched, so a read of the same row during that call can't start
    // the work again.
    row.deferredFrom = -1;
    if (row.item == nullptr) {
        return;
    }
    const std::vector<wxString> texts = m_kind.DeferredColumnTexts(*row.item, row.moment);
    // Text i belongs to column first + i: with first = 3 and two texts, columns 3 and 4 are
    // filled. Texts that would fall on column 32 or later are dropped.
    for (size_t i = 0; i < texts.size() && first + static_cast<int>(i) < 32; ++i) {
        const auto column = static_cast<size_t>(first) + i;
        if ((row.written & (1u << column)) != 0) {
            continue;  // written since
        }
        if (row.cells.size() <= column) {
            row.cells.resize(column + 1);
        }
        row.cells[column] = texts[i];
        row.written |= 1u << column;
    }
}

// Postpones the text of firstColumn and the columns after it until GetCellText needs it; moment is
// kept with the row and handed to m_kind at that time.
void PVFileBrowserModel::DeferColumns(long row, int firstColumn, int64_t moment) {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || firstColumn < 0 || firstColumn >= 32) {
        return;
    }
    Row& r = m_rows[static_cast<size_t>(row)];
    // Keeps the marks below firstColumn and forgets the rest: for 3 the mask is binary 111, so
    // columns 0 to 2 stay written. Old text remains in cells, but without its mark it is no longer
    // read.
    r.written &= (1u << firstColumn) - 1;
    r.deferredFrom = static_cast<int8_t>(firstColumn);
    r.moment = moment;
}

// A write to column 32 or above is ignored, since there is no bit to mark it; GetCellText returns
// an empty text for such columns.
void PVFileBrowserModel::SetCellText(long row, int column, const wxString& text) {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || column < 0) {
        return;
    }
    if (column >= 32) {
        return;
    }
    Row& r = m_rows[static_cast<size_t>(row)];
    if (r.cells.size() <= static_cast<size_t>(column)) {
        r.cells.resize(static_cast<size_t>(column) + 1);
    }
    r.cells[static_cast<size_t>(column)] = text;
    r.written |= 1u << column;
}

void PVFileBrowserModel::SetRowCut(long row, bool cut) {
    if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) {
        m_rows[static_cast<size_t>(row)].cut = cut;
    }
}

void PVFileBrowserModel::SetRowRed(long row, bool red) {
    if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) {
        m_rows[static_cast<size_t>(row)].red = red;
    }
}

void PVFileBrowserModel::ClearCutRows() {
    for (Row& row : m_rows) {
        row.cut = false;
    }
}

// Compares the text shown in column 0, case included, so a message row can match too. Of several
// equal labels the first wins; -1 means none.
long PVFileBrowserModel::FindRowByName(const wxString& text) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (GetCellText(static_cast<long>(i), 0) == text) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

long PVFileBrowserModel::FindRowOfItem(const PVFileBrowserItem* item) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // The null check matters because message rows hold a null item; without it, a search for
        // null would find one of them.
        if (item != nullptr && m_rows[i].item == item) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Takes ownership either way: a refused item is destroyed on return. An accepted one has no row
// until ApplyFilter or InsertRow makes it.
bool PVFileBrowserModel::AddItem(std::unique_ptr<PVFileBrowserItem> item) {
    if (!item) {
        return false;
    }
    const uint32_t bit = item->IsFolder() ? ALLOW_FOLDERS : ALLOW_FILES;
    // Only the bit of this item's sort is passed on, so m_kind gets 0 when m_allowed excludes it.
    if (m_kind.Vetoed(m_allowed & bit)) {
        return false;
    }
    m_items.push_back(std::move(item));
    return true;
}

// Drops late results. If listing 4 is overtaken by listing 5, items still arriving with number 4
// are refused, as is anything that comes after the listing has ended.
bool PVFileBrowserModel::AddItem(std::unique_ptr<PVFileBrowserItem> item, int population) {
    if (population != m_population || !m_busy) {
        return false;
    }
    return AddItem(std::move(item));
}

// With keepRows the rows and their written cells stay, but text that was derived from the item
// turns empty.
void PVFileBrowserModel::ClearItems(bool keepRows) {
    if (!keepRows) {
        m_rows.clear();
    } else {
        // Rows that stay must not point at freed items.
        for (Row& row : m_rows) {
            row.item = nullptr;
        }
    }
    m_items.clear();
}

// Hands the items to the caller and leaves both lists empty. The rows go first, so none is left
// pointing at items this object no longer owns.
PVFileBrowserItemList PVFileBrowserModel::TakeItems() {
    for (Row& row : m_rows) {
        row.item = nullptr;
    }
    m_rows.clear();
    PVFileBrowserItemList taken;
    taken.swap(m_items);
    return taken;
}

// Takes items over without asking for a veto and without making rows; they show up after the next
// ApplyFilter.
void PVFileBrowserModel::AppendItems(PVFileBrowserItemList items) {
    for (auto& item : items) {
        if (item) {
            m_items.push_back(std::move(item));
        }
    }
}

// The row goes before its item, so no row points at freed memory. Later rows move up by one, which
// is why the tags are renewed at the end.
void PVFileBrowserModel::RemoveItem(const PVFileBrowserItem* item) {
    const long row = FindRowOfItem(item);
    if (row >= 0) {
        m_rows.erase(m_rows.begin() + row);
    }
    m_items.erase(
        std::remove_if(m_items.begin(), m_items.end(), [item](const auto& p) { return p.get() == item; }),
        m_items.end());
    RestoreTags();
}

// Sums up the selection as a bit set. Two files give SEL_FILES | SEL_MULTIPLE, while ".." on its
// own, if owned, gives SEL_SPECIAL.
int PVFileBrowserModel::GetSelectionFlags(const std::vector<long>& selectedRows, long* firstSelected) const {
    int flags = 0;
    for (const long row : selectedRows) {
        const PVFileBrowserItem* item = GetRowItem(row);
        if (item == nullptr) {
            continue;
        }
        // The caller must preset *firstSelected to -1, or it is left alone. Rows without an item
        // don't count as the first.
        if (firstSelected != nullptr && *firstSelected == -1) {
            *firstSelected = row;
        }
        // Tests what earlier rows left behind, before this row adds its own flags. SEL_SPECIAL is
        // masked out, so a file after ".." is not yet a multiple selection.
        if ((flags & ~SEL_SPECIAL) != 0) {
            flags |= SEL_MULTIPLE;
        }
        if (item->IsDots()) {
            if (flags == 0) {
                flags = SEL_SPECIAL;
            }
        } else if (item->IsFolder()) {
            flags = (flags & ~SEL_SPECIAL) | SEL_FOLDERS;
            if (item->IsBusinessShared()) {
                flags |= SEL_BUSINESS;
            }
        } else {
            flags = (flags & ~SEL_SPECIAL) | SEL_FILES;
        }
        if (!item->IsOwned()) {
            flags |= SEL_NOTOWNED;
            flags &= ~SEL_SPECIAL;
        }
    }
    return flags;
}

// Replaces the whole selection and ignores rows out of range. The marks live in the rows, so they
// travel along in a sort but are lost when ApplyFilter rebuilds the rows.
void PVFileBrowserModel::SetSelection(const std::vector<long>& rows, long focused) {
    for (Row& row : m_rows) {
        row.selected = false;
        row.focused = false;
    }
    const auto valid = [this](long row) { return row >= 0 && static_cast<size_t>(row) < m_rows.size(); };
    for (const long row : rows) {
        if (valid(row)) {
            m_rows[static_cast<size_t>(row)].selected = true;
        }
    }
    if (valid(focused)) {
        m_rows[static_cast<size_t>(focused)].focused = true;
    }
}

std::vector<long> PVFileBrowserModel::GetSelectedRows() const {
    std::vector<long> rows;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].selected) {
            rows.push_back(static_cast<long>(i));
        }
    }
    return rows;
}

long PVFileBrowserModel::GetFocusedRow() const {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.focused; });
    return found == m_rows.end() ? -1 : static_cast<long>(found - m_rows.begin());
}

// The new folder and its display path must already be set, since they are what goes into the
// history. The returned number identifies this listing for AddItem and PopulateEnd.
int PVFileBrowserModel::PopulateStart(bool addHistory, bool isRoot) {
    if (addHistory) {
        // A new step from the middle of the history cuts off what lay ahead: with A, B, C at
        // position 0, going to D leaves A, D at position 1. An empty history skips the cut.
        if (m_historypos < m_idhistory.size()) {
            m_idhistory.resize(m_historypos + 1);
            m_namehistory.resize(m_historypos + 1);
            m_enterednameshistory.resize(m_historypos + 1);
        }
        m_idhistory.push_back(m_current_folder);
        m_namehistory.push_back(m_displaypath);
        m_enterednameshistory.push_back(m_enterednames);
        // Equal neighbours shrink to one, but only as pairs, so that the
        // lists stay in step.
        std::vector<wxString> ids;
        std::vector<wxString> names;
        std::vector<std::vector<wxString>> entered;
        for (size_t i = 0; i < m_idhistory.size(); ++i) {
            // Listing the same folder again adds no entry: A, D followed by another D stays A, D.
            // Both path and display text must match, and the entered names of the older entry are
            // kept.
            if (!ids.empty() && ids.back() == m_idhistory[i] && names.back() == m_namehistory[i]) {
                continue;
            }
            ids.push_back(m_idhistory[i]);
            names.push_back(m_namehistory[i]);
            entered.push_back(m_enterednameshistory[i]);
        }
        m_idhistory.swap(ids);
        m_namehistory.swap(names);
        m_enterednameshistory.swap(entered);
        m_historypos = m_idhistory.size() - 1;
    }
    if (m_current_folder.empty()) {
        m_kind.Assertion("!m_current_folder.IsEmpty()");
    }
    // The new number makes results of an earlier listing stale at once, even if that one never
    // ended.
    ++m_population;
    m_busy = true;
    ClearItems(false);
    InsertMessageRow(RowKind::Loading);
    if (!isRoot) {
        auto dots = std::make_unique<PVFileBrowserItem>("..");
        dots->SetFolderID(wxEmptyString);
        dots->SetDots(true);
        dots->SetDisplayName(m_kind.GetDotsLabel());
        // The ".." item passes the same veto as the others and gets its row only when the listing
        // ends.
        AddItem(std::move(dots));
    }
    return m_population;
}

// Only the first call after a start has an effect. Clearing the busy flag also lets UpdateItem
// work again.
bool PVFileBrowserModel::PopulateEnd() {
    if (!m_busy) {
        return false;
    }
    m_busy = false;
    ApplyFilter();
    return true;
}

// The number is checked first, so the end of an overtaken listing leaves the newer one running.
bool PVFileBrowserModel::PopulateEnd(int population) {
    return population == m_population && PopulateEnd();
}

// Only the name is lowered here, so m_searchfilter must already be in lower case to match. The
// ".." item is never hidden.
bool PVFileBrowserModel::HiddenByFilter(const PVFileBrowserItem& item) const {
    return !item.IsDots() && !m_searchfilter.empty() &&
           !item.GetDisplayName().Lower().Contains(m_searchfilter);
}

// Rebuilds the rows from the items, which discards cell texts, selection and the cut and red marks
// of the old rows.
void PVFileBrowserModel::ApplyFilter() {
    m_rows.clear();
    m_rows.reserve(m_items.size() + 1);
    for (auto& item : m_items) {
        InsertRow(item.get());
    }
    // A filter that leaves nothing but ".." counts as no result. An empty folder without a filter
    // gets no message.
    const bool onlyDots =
        m_rows.empty() || (m_rows.size() == 1 && m_rows[0].item != nullptr && m_rows[0].item->IsDots());
    if (!m_searchfilter.empty() && onlyDots) {
        InsertMessageRow(RowKind::NoResults);
    }
    DoSort();
}

// Appends at the end without sorting; the caller has to run DoSort, after which the returned index
// may no longer hold. A hidden or null item gives -1.
long PVFileBrowserModel::InsertRow(PVFileBrowserItem* item) {
    if (item == nullptr || HiddenByFilter(*item)) {
        return -1;
    }
    Row row;
    row.item = item;
    row.icon = item->GetIconIndex();
    // The row must be in the list before FillItemColumns, which is given its index.
    m_rows.push_back(std::move(row));
    const long index = static_cast<long>(m_rows.size() - 1);
    m_kind.FillItemColumns(index, *item);
    return index;
}

void PVFileBrowserModel::InsertMessageRow(RowKind kind) {
    Row row;
    row.kind = kind;
    row.red = true;
    row.cells.push_back(wxGetTranslation(kind == RowKind::Loading ? kLoadingText : kNoResultsText));
    // Bit 0 marks the label in column 0 as written; the row has no item to take it from.
    row.written = 1;
    m_rows.push_back(std::move(row));
}

void PVFileBrowserModel::SetRowText(long row, const PVFileBrowserItem& /*item*/, bool keepLabel) {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return;
    }
    // The label, size and type follow the item from now on; a kept label
    // stays as it was written.
    Row& r = m_rows[static_cast<size_t>(row)];
    // Read before the marks are cleared, because afterwards the same call would return the item's
    // current name.
    const wxString label = GetCellText(row, 0);
    // 0x7 covers columns 0 to 2; texts in later columns are untouched.
    r.written &= ~0x7u;
    if (keepLabel) {
        SetCellText(row, 0, label);
    }
}

// An invalid code leaves the order as it was. The rows don't move until DoSort runs.
void PVFileBrowserModel::SetSortOrder(int code) {
    if (IsValidSortOrder(code)) {
        m_sortorder = code;
    }
}

// The ".." item comes first and, if asked for, folders before files, whichever way the code sorts.
// A null item ranks after a real one.
int PVFileBrowserModel::CompareItems(const PVFileBrowserItem* a, const PVFileBrowserItem* b, int code,
                                     bool foldersFirst) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a == nullptr ? 1 : -1);
    }
    const bool aSpecial = a->IsDots();
    const bool bSpecial = b->IsDots();
    if (aSpecial || bSpecial) {
        return aSpecial == bSpecial ? 0 : (aSpecial ? -1 : 1);
    }
    if (foldersFirst && a->IsFolder() != b->IsFolder()) {
        return a->IsFolder() ? -1 : 1;
    }
    const int sign = code % 2 == 0 ? -1 : 1;
    int key = CompareKey(*a, *b, code);
    // Ties fall back to the name, in the direction opposite to the main key. For equal sizes, code
    // 2 puts "a" before "b": the names give -1, negated 1, times the sign -1 gives -1. Code 3 puts
    // "b" first.
    if (key == 0 && code >= 2) {
        key = -CompareNames(*a, *b);
    }
    return sign * key;
}

void PVFileBrowserModel::DoSort() {
    DoSort(m_kind.Settings().Long("SortFoldersFirst", 1) != 0);
}

namespace {

// A text key of a sort: the characters of a string that outlives the sort,
// with its first two characters packed into one number so that most
// comparisons of a long list never leave the compact entry array.
struct TextKey {
    const wxStringCharType* chars = nullptr;
    size_t length = 0;
    uint64_t head = 0;

    explicit TextKey(const wxString& text) : chars(text.wx_str()), length(text.length()) {
        // The first character fills the upper 32 bits, so comparing the numbers compares the
        // characters in order. "ab" packs to 0x61 << 32 | 0x62; a shorter text is padded with 0
        // and sorts ahead.
        for (size_t i = 0; i < 2; ++i) {
            head = (head << 32) | (i < length ? static_cast<uint32_t>(chars[i]) : 0u);
        }
    }
    TextKey() = default;
};

// The order of wxString::compare, -1, 0 or 1.
int CompareText(const TextKey& a, const TextKey& b) {
    // Different heads settle the order at once. Equal heads need the full comparison, and if one
    // text is the start of the other, as with "abc" and "abcd", the shorter comes first.
    if (a.head != b.head) {
        return a.head < b.head ? -1 : 1;
    }
    const int common =
        std::char_traits<wxStringCharType>::compare(a.chars, b.chars, std::min(a.length, b.length));
    if (common != 0) {
        return common < 0 ? -1 : 1;
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

// A row's place in a sort, with its keys taken out of the item once (texts
// folded once per sort, not per comparison), so that the comparisons of a
// long list stay in one compact array.
struct SortEntry {
    const PVFileBrowserItem* item;
    // The index in m_rows before the sort, used afterwards to fetch the row.
    size_t row;
    uint64_t key;  // numeric key, biased so that unsigned order is the key's order
    TextKey name;  // the folded name
    TextKey text;  // the key of a text column
    bool dots;
    bool folder;
};

// The codes whose key is a text: name, type, description.
bool IsTextCode(int code) {
    return code / 2 == 0 || code / 2 == 2 || code / 2 == 5;
}

bool IsNumericCode(int code) {
    return code >= 2 && code != 4 && code != 5 && code != 10 && code != 11;
}

// Flips the sign bit so that signed order survives an unsigned comparison: -1 becomes
// 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, which is larger.
uint64_t Biased(int64_t v) {
    return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63);
}

// Has to rank values as CompareKey does for the same code, or the list would disagree with
// CompareItems. A change to one key belongs in both.
uint64_t NumericKey(const PVFileBrowserItem& item, int code) {
    switch (code / 2) {
        case 1:
            return static_cast<uint64_t>(item.GetSize());  // -1 is the largest
        case 3:
            return item.IsShared() ? 1 : 0;
        case 4:
            return Biased(item.GetDownloads());
        case 6:
            return Biased(item.GetTime());
        case 7:
            return Biased(item.GetLastDownloadTime());
        case 8:
            return Biased(item.GetTimeLimit());
        case 9:
            return Biased(item.GetDownloadLimit());
        default:
            return 0;
    }
}

}  // namespace

// Sorts small entries instead of the rows themselves, then moves each row once to its final place.
// For code 1, the rows Loading, b, "..", a end up as "..", Loading, a, b.
void PVFileBrowserModel::DoSort(bool foldersFirst) {
    // The two message rows carry no item; they stay on top, unsorted, below
    // the ".." row.
    const auto firstItemRow =
        std::stable_partition(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.item == nullptr; });
    const size_t offset = static_cast<size_t>(firstItemRow - m_rows.begin());
    const int code = m_sortorder;
    const bool numeric = IsNumericCode(code);
    const bool textual = IsTextCode(code);
    // Descriptions are folded here, once for the whole sort.
    std::vector<wxString> folded;
    if (code / 2 == 5) {
        // The text keys point into these strings. Without the reserve, a growing vector could move
        // them and leave earlier keys dangling.
        folded.reserve(m_rows.size() - offset);
    }
    std::vector<SortEntry> entries;
    entries.reserve(m_rows.size() - offset);
    for (size_t i = offset; i < m_rows.size(); ++i) {
        const PVFileBrowserItem* item = m_rows[i].item;
        SortEntry entry{item,
                        i,
                        numeric ? NumericKey(*item, code) : 0,
                        TextKey(item->GetFoldedName()),
                        TextKey(),
                        item->IsDots(),
                        item->IsFolder()};
        if (code / 2 == 2) {
            entry.text = TextKey(item->GetTypeText());
        } else if (code / 2 == 5) {
            folded.push_back(item->GetDescription().Lower());
            entry.text = TextKey(folded.back());
        }
        entries.push_back(entry);
    }
    // The same order as CompareItems, field by field.
    const int sign = code % 2 == 0 ? -1 : 1;
    std::sort(entries.begin(), entries.end(), [=](const SortEntry& a, const SortEntry& b) {
        if (a.dots || b.dots) {
            // Two ".." entries give false both ways, as std::sort requires for equal elements.
            return a.dots && !b.dots;
        }
        if (foldersFirst && a.folder != b.folder) {
            return a.folder;
        }
        int key = 0;
        if (numeric) {
            key = a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
        } else if (!textual) {
            key = CompareKey(*a.item, *b.item, code);
        } else {
            key = CompareText(code / 2 == 0 ? a.name : a.text, code / 2 == 0 ? b.name : b.text);
        }
        if (key == 0 && code >= 2) {
            key = -CompareText(a.name, b.name);
        }
        return sign * key < 0;
    });
    // ".." leads even a message row: the way up stays where the user
    // looks for it.
    const auto firstOther =
        std::find_if(entries.begin(), entries.end(), [](const SortEntry& e) { return !e.dots; });
    std::vector<Row> sorted;
    // Built in three blocks: "..", message rows, then the rest. m_rows keeps its size meanwhile,
    // so the saved row indexes and firstItemRow stay valid.
    sorted.reserve(m_rows.size());
    for (auto entry = entries.begin(); entry != firstOther; ++entry) {
        sorted.push_back(std::move(m_rows[entry->row]));
    }
    std::move(m_rows.begin(), firstItemRow, std::back_inserter(sorted));
    for (auto entry = firstOther; entry != entries.end(); ++entry) {
        sorted.push_back(std::move(m_rows[entry->row]));
    }
    m_rows.swap(sorted);
    RestoreTags();
}

// An item's tag is the index of its row, or -1 if it has none. All tags are reset first, as an
// item the filter hides would otherwise keep an old index. Needed after anything that moves or
// removes rows.
void PVFileBrowserModel::RestoreTags() {
    for (auto& item : m_items) {
        item->SetTag(-1);
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].item != nullptr) {
            m_rows[i].item->SetTag(static_cast<int>(i));
        }
    }
}

// The first click on one of the first three columns sorts ascending, a second one descending:
// column 1 gives 3, then 2. It only picks the order and returns the one in force; sorting is left
// to the caller.
int PVFileBrowserModel::OnColumnClick(int column) {
    int code;
    switch (column) {
        case 0:
            code = m_sortorder == 1 ? 0 : 1;
            break;
        case 1:
            code = m_sortorder == 3 ? 2 : 3;
            break;
        case 2:
            code = m_sortorder == 5 ? 4 : 5;
            break;
        default:
            code = m_kind.GetColumnSortOrder(column, m_sortorder);
            break;
    }
    SetSortOrder(code);
    return m_sortorder;
}

std::vector<int> PVFileBrowserModel::LoadColumns(wxConfigBase& config, size_t columnCount) {
    std::vector<int> widths;
    if (!m_report) {
        return widths;
    }
    const wxString old = config.GetPath();
    config.SetPath(m_kind.GetBrowserType() + "NewBrowserHeaders");
    for (size_t i = 0; i < columnCount; ++i) {
        // -2 stands for a width that isn't stored. The first two columns then get a default, while
        // the others pass -2 on to the caller.
        long width = config.ReadLong(wxString::Format("Column%zu", i), -2);
        if (width == -2) {
            width = i == 0 ? 300 : (i == 1 ? 100 : -2);
        }
        widths.push_back(static_cast<int>(width));
    }
    const long code = config.ReadLong("CurrentSortOrder", m_sortorder);
    // Codes 0 to 19 are the ten pairs CompareKey knows; any other stored value is ignored.
    if (code >= 0 && code <= 19) {
        m_sortorder = static_cast<int>(code);
    }
    config.SetPath(old);
    return widths;
}

void PVFileBrowserModel::SaveColumns(wxConfigBase& config, const std::vector<int>& widths) const {
    if (!m_report) {
        return;
    }
    const wxString old = config.GetPath();
    const wxString type = m_kind.GetBrowserType();
    // The groups are deleted before writing, so that widths of columns that no longer exist don't
    // linger: after six columns, saving four would otherwise leave Column4 and Column5 behind.
    config.DeleteGroup(type + "BrowserHeaders");
    config.DeleteGroup(type + "NewBrowserHeaders");
    config.SetPath(type + "NewBrowserHeaders");
    for (size_t i = 0; i < widths.size(); ++i) {
        config.Write(wxString::Format("Column%zu", i), static_cast<long>(widths[i]));
    }
    config.Write("CurrentSortOrder", static_cast<long>(m_sortorder));
    config.SetPath(old);
}

void PVFileBrowserModel::SetCurrentFolder(const wxString& path) {
    m_current_folder = path;
    SetDisplayPath(path);
}

// Text and names must describe the same levels, because GoParent removes the last name from the
// end of the text.
void PVFileBrowserModel::SetDisplayPath(const wxString& text, std::vector<wxString> enteredNames) {
    m_displaypath = text;
    m_enterednames = std::move(enteredNames);
}

// The index must be valid; it isn't checked here. The fields are set one by one because
// SetCurrentFolder would overwrite the display path. The caller still has to populate.
void PVFileBrowserModel::GoToHistoryEntry(size_t index) {
    m_historypos = index;
    m_current_folder = m_idhistory[index];
    m_displaypath = m_namehistory[index];
    m_enterednames = m_enterednameshistory[index];
}

bool PVFileBrowserModel::IsRoot() {
    return m_current_folder == m_kind.GetPathSeparator();
}

// Entering a folder or going up happens here, including the new listing; for a file the caller is
// only told to enqueue it.
PVFileBrowserModel::Action PVFileBrowserModel::OnItemAction(long row) {
    if (row == -1) {
        m_kind.DebugLine("Warning: Attempting to activate a non-item\n");
        return Action::None;
    }
    PVFileBrowserItem* item = GetRowItem(row);
    if (item == nullptr) {
        // The message rows: nothing to enter.
        return Action::None;
    }
    if (!item->IsFolder()) {
        return Action::Enqueue;
    }
    // Tested before the folder ID, because PopulateStart gives ".." an empty ID and it would
    // otherwise be opened as a full path.
    if (item->IsDots()) {
        GoParent();
        return Action::WentParent;
    }
    const wxString separator = m_kind.GetPathSeparator();
    // Without a folder ID the navigation key replaces the whole path. With one it is appended:
    // from "/12/", key "34" leads to "/12/34/", while the display path grows by the folder's name.
    if (item->GetFolderID().empty()) {
        SetCurrentFolder(item->GetNavKey() + separator);
    } else {
        m_current_folder += item->GetNavKey() + separator;
        m_displaypath += item->GetName() + separator;
        m_enterednames.push_back(item->GetName());
    }
    // A new listing frees the current items, so item must not be used after this call.
    m_kind.Populate(true);
    return Action::Entered;
}

void PVFileBrowserModel::GoParent() {
    const wxString separator = m_kind.GetPathSeparator();
    m_current_folder = ParentOf(m_current_folder, separator);
    const wxString lastLevel = m_enterednames.empty() ? wxString() : m_enterednames.back() + separator;
    // The entered name is cut off whole, because a name may contain the separator: "/Music/AC/DC/"
    // minus "AC/DC/" leaves "/Music/", where ParentOf would stop at "/Music/AC/". If the name
    // doesn't fit the end, ParentOf has to do.
    if (!lastLevel.empty() && m_displaypath.EndsWith(lastLevel)) {
        m_displaypath.Truncate(m_displaypath.length() - lastLevel.length());
        m_enterednames.pop_back();
    } else {
        SetDisplayPath(ParentOf(m_displaypath, separator));
    }
    m_kind.Populate(true);
}

bool PVFileBrowserModel::CanGoBack() const {
    return !m_idhistory.empty() && m_historypos > 0 && m_historypos < m_idhistory.size();
}

bool PVFileBrowserModel::CanGoForward() const {
    return !m_idhistory.empty() && m_historypos + 1 < m_idhistory.size();
}

void PVFileBrowserModel::HistoryBack() {
    if (!CanGoBack()) {
        return;
    }
    GoToHistoryEntry(m_historypos - 1);
    // The position has already moved within the history, so this must not count as a new step;
    // adding an entry here would cut off the way forward.
    m_kind.Populate(false);
}

void PVFileBrowserModel::HistoryForward() {
    if (!CanGoForward()) {
        return;
    }
    GoToHistoryEntry(m_historypos + 1);
    m_kind.Populate(false);
}

// If a display path occurs more than once, the oldest entry wins. An unknown one changes nothing.
void PVFileBrowserModel::HistoryJump(const wxString& displayPath) {
    for (size_t i = 0; i < m_namehistory.size(); ++i) {
        if (m_namehistory[i] == displayPath) {
            GoToHistoryEntry(i);
            m_kind.Populate(false);
            return;
        }
    }
}

// With A, B, C, D at position 1, back gives A and forward gives D, C: both lists run from one end
// of the history towards the current entry, which is left out.
std::vector<wxString> PVFileBrowserModel::GetHistoryEntries(bool back) const {
    std::vector<wxString> entries;
    if (m_namehistory.empty() || m_historypos >= m_namehistory.size()) {
        return entries;
    }
    if (back) {
        entries.assign(m_namehistory.begin(), m_namehistory.begin() + static_cast<long>(m_historypos));
    } else {
        entries.assign(m_namehistory.begin() + static_cast<long>(m_historypos) + 1, m_namehistory.end());
        std::reverse(entries.begin(), entries.end());
    }
    return entries;
}

void PVFileBrowserModel::ClearHistory() {
    m_idhistory.clear();
    m_namehistory.clear();
    m_enterednameshistory.clear();
    m_historypos = 0;
}

// Picks the key as SameIdentity does, the item ID for remote items and the path for others; the
// two must stay in step.
PVFileBrowserModel::Identity PVFileBrowserModel::Identify(const PVFileBrowserItem& item) {
    Identity identity;
    identity.remote = item.IsRemote();
    identity.folder = item.IsFolder();
    identity.key = identity.remote ? item.GetItemID(false) : item.GetPath();
    return identity;
}

PVFileBrowserItem* PVFileBrowserModel::FindItem(const Identity& identity) const {
    for (const auto& item : m_items) {
        if (!item->IsDots() && SameIdentity(*item, identity)) {
            return item.get();
        }
    }
    return nullptr;
}

// Returns an iterator, unlike FindItem, so that UpdateItem can erase the item without a second
// search.
PVFileBrowserItemList::iterator PVFileBrowserModel::FindSameItem(const PVFileBrowserItem& changed) {
    const Identity identity = Identify(changed);
    return std::find_if(m_items.begin(), m_items.end(), [&identity](const auto& item) {
        return !item->IsDots() && SameIdentity(*item, identity);
    });
}

// Applies one change to a finished listing; an empty name means the item was deleted. Returns the
// row to scroll to, or -1 for none, which is also the answer while a listing is running.
long PVFileBrowserModel::UpdateItem(const PVFileBrowserItem& changed) {
    if (m_busy) {
        return -1;
    }
    const bool deleted = changed.GetName().empty();
    const auto found = FindSameItem(changed);
    long scrollTo = -1;
    if (found == m_items.end()) {
        if (deleted) {
            return -1;
        }
        if (PVFileBrowserItem* copy = m_kind.AddItemCopy(changed)) {
            copy->RefreshTypeAndIcon();
            InsertRow(copy);
        }
    } else if (deleted) {
        PVFileBrowserItem* item = found->get();
        const long row = FindRowOfItem(item);
        m_kind.DebugLine(
            wxString::Format("Deleting item at pos %ld pointer %p\n", row, static_cast<void*>(item)));
        if (row >= 0) {
            m_rows.erase(m_rows.begin() + row);
            // The row above the deleted one; for row 0 this gives -1, so nothing scrolls.
            scrollTo = row - 1;
        }
        m_items.erase(found);
    } else {
        // The new values are assigned into the existing object, so the row's pointer to it stays
        // valid.
        PVFileBrowserItem* item = found->get();
        *item = changed;
        item->RefreshTypeAndIcon();
        const long row = FindRowOfItem(item);
        if (row >= 0) {
            // A changed name can move the item into or out of the filter, so its row may have to
            // go here or be created below.
            if (HiddenByFilter(*item)) {
                m_rows.erase(m_rows.begin() + row);
            } else {
                m_rows[static_cast<size_t>(row)].icon = item->GetIconIndex();
                // Must come before FillItemColumns: it clears the marks of columns 0 to 2 and
                // would undo any text written there.
                SetRowText(row, *item, false);
                m_kind.FillItemColumns(row, *item);
            }
        } else {
            InsertRow(item);
        }
    }
    // Needed after a deletion too, since it also renews the tags of the rows that moved up.
    DoSort();
    if (!deleted) {
        // Looked up after the sort, which may have moved the row. The search goes by label, so it
        // finds the first of equal names, or -1 if the filter hides the item.
        scrollTo = FindRowByName(changed.GetDisplayName());
    }
    return scrollTo;
}
