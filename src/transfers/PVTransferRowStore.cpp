/*
 * Keeps the transfer list as a flat sequence of rows, in which a top-level row owns its transfer
 * tree and the rows of an opened folder's children point into that tree. Lookups use a row index,
 * rebuilt on demand after rows shift, and a key index over the roots. Recount keeps each root's
 * share of the direction counters. A delete takes the rows out first; their transfers then wait to
 * be released, move to the delete list while a worker, reply or join is outstanding, and are freed
 * with their part files at the end. The host hears of each change.
 */
#include "PVTransferRowStore.h"

#include <wx/intl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "PVFileTransfer.h"
#include "PVNamedSteps.h"
#include "PVResultTexts.h"
#include "PVTransferRowStoreObserver.h"

// ---------------------------------------------------------------------------
// Tree walks

namespace pvtree {

// Looks through the transfer's own part slots and then through its children, down the whole tree.
// A slot waiting for a new link does not count, since no worker runs for it.
bool HoldsWorker(const CPVFileTransfer& transfer) {
    for (int i = 0; i < kMostParts; ++i) {
        if (transfer.GetPart(i).state == PVPartState::Running) {
            return true;
        }
    }
    for (const auto& child : transfer.GetChildren()) {
        if (HoldsWorker(*child)) {
            return true;
        }
    }
    return false;
}

}  // namespace pvtree

namespace {

// The hash under which the key index holds a transfer's match key.
uintptr_t KeyHash(std::string_view key) {
    return std::hash<std::string_view>()(key);
}

// A transfer as the key of the row and count tables.
uintptr_t Key(const CPVFileTransfer* transfer) {
    // An address stands for a transfer only while that transfer lives. Its entries have to be
    // removed, or the index marked as stale, before it is freed, because a later transfer may get
    // the same address.
    return reinterpret_cast<uintptr_t>(transfer);
}

// Transfers that wait for something other than a part worker: a reply about
// the file or folder, or the join of its parts.
void CollectAwaited(const CPVFileTransfer& transfer, std::unordered_set<const CPVFileTransfer*>& awaited) {
    // IsFinished(true) already accepts a download whose parts are still being joined and
    // IsFinished(false) does not, so the two together pick the downloads in their join.
    if (transfer.IsGettingInfo() || (!transfer.IsFolder() && !transfer.IsUpload() &&
                                     transfer.IsFinished(true) && !transfer.IsFinished(false))) {
        awaited.insert(&transfer);
    }
    for (const auto& child : transfer.GetChildren()) {
        CollectAwaited(*child, awaited);
    }
}

// Whether the queue may throw the transfer away: started from the row,
// it waits neither for a worker, a reply nor a join.
bool IsSettledForDelete(const CPVFileTransfer& transfer) {
    // A transfer that waits for information or for its join passes as well. Its row can go at
    // once, because ReleaseDeleted then holds the transfer on the delete list until the reply or
    // the join has come.
    return transfer.IsQueued() || transfer.IsFinished(true) || transfer.IsError() || transfer.IsPaused() ||
           transfer.IsGettingInfo();
}

// The folder's expanded flag; asking without a toggle changes nothing.
bool IsShownExpanded(const CPVFileTransfer& folder) {
    return const_cast<CPVFileTransfer&>(folder).IsExpanded(false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

PVTransferRowStore::PVTransferRowStore(PVTransferQueueHost& host) : m_host(host) {}

PVTransferRowStore::~PVTransferRowStore() {
    // The deleted transfers still waiting for their workers go now, and
    // with them their part files, unless a listed one uses them.
    for (Deleted& deleted : m_delete_list) {
        // This has to happen in the destructor's body, while m_rows still holds the listed
        // transfers to compare with; the members are destroyed after it.
        LeavePartsInUse(*deleted.transfer);
    }
}

void PVTransferRowStore::Reshare(bool upload) {
    if (m_observer != nullptr) {
        m_observer->Reshare(upload);
    }
}

// ---------------------------------------------------------------------------
// Rows

CPVFileTransfer* PVTransferRowStore::GetTransfer(long row) const {
    if (row < 0 || row >= GetRowCount()) {
        return nullptr;
    }
    return m_rows[static_cast<size_t>(row)]->transfer;
}

// Texts are made when a row is first looked at, so adding a long list formats nothing for rows
// nobody sees. A row out of range gives one shared empty set of texts, which makes a late question
// from the view harmless.
const PVRowTexts& PVTransferRowStore::GetTexts(long row) const {
    static const PVRowTexts none;
    if (row < 0 || row >= GetRowCount()) {
        return none;
    }
    const Row& shown = *m_rows[static_cast<size_t>(row)];
    if (shown.textsDue) {
        FillTexts(shown);
    }
    return shown.texts;
}

bool PVTransferRowStore::IsSelected(long row) const {
    return row >= 0 && row < GetRowCount() && m_rows[static_cast<size_t>(row)]->selected;
}

void PVTransferRowStore::Select(long row, bool selected) {
    if (row >= 0 && row < GetRowCount()) {
        m_rows[static_cast<size_t>(row)]->selected = selected;
    }
}

// Select ignores a row out of range, so SelectOnly(-1) clears the selection. The view is told in
// either case.
void PVTransferRowStore::SelectOnly(long row) {
    for (auto& each : m_rows) {
        each->selected = false;
    }
    Select(row, true);
    m_selection_moved = true;
    m_host.RowsChanged();
}

long PVTransferRowStore::GetSelectedCount() const {
    return static_cast<long>(std::count_if(m_rows.begin(), m_rows.end(),
                                           [](const std::unique_ptr<Row>& r) { return r->selected; }));
}

// The search includes `from` itself, so a caller that goes on after a hit passes the hit plus one.
// A negative `from` starts at row 0, and -1 means that no selected row is left.
long PVTransferRowStore::NextSelected(long from) const {
    for (long row = std::max(0L, from); row < GetRowCount(); ++row) {
        if (m_rows[static_cast<size_t>(row)]->selected) {
            return row;
        }
    }
    return -1;
}

long PVTransferRowStore::InsertRow(std::unique_ptr<CPVFileTransfer> transfer, long row) {
    if (!transfer) {
        m_host.Assert("Invalid transfer added to the transfer list");
        return -1;
    }
    // Transfers of earlier deletes are released before the new one is listed, so that their part
    // files are dealt with before a new transfer of the same file can write its own.
    ReleaseAllPending();
    CPVFileTransfer* root = transfer.get();
    const long count = GetRowCount();
    // A row outside 0 to count means the end. With 5 rows, both -1 and 9 give 5, while 2 puts the
    // new row before the third one.
    const long at = (row < 0 || row > count) ? count : row;
    auto added = std::make_unique<Row>();
    added->transfer = root;
    added->owned = std::move(transfer);
    m_rows.insert(m_rows.begin() + at, std::move(added));
    // A row added at the end moves no other row, so one new entry keeps the index right. Anywhere
    // else the later rows shift by one: inserting at 2 of 5 turns rows 2 to 4 into 3 to 5, and the
    // index must be rebuilt.
    if (at == count && !m_index_dirty) {
        m_row_of[Key(root)] = at;
    } else {
        IndexDirty();
        m_selection_moved = true;
    }
    m_by_key.Add(KeyHash(root->GetMatchKeyUtf8()), root);
    if (root->IsFolder()) {
        m_folder_roots.insert(root);
    }
    ++m_counters[static_cast<size_t>(Dir(root->IsUpload()))].listed;
    Recount(root);
    root->MarkDirty();
    m_host.RowsChanged();
    return at;
}

// The new row leaves `owned` empty because the parent folder owns the child. The view is not told
// here: the caller inserts a whole run of children and reports them once.
void PVTransferRowStore::InsertChildRow(long at, CPVFileTransfer* child) {
    auto added = std::make_unique<Row>();
    added->transfer = child;
    m_rows.insert(m_rows.begin() + at, std::move(added));
    IndexDirty();
    m_selection_moved = true;
    child->MarkDirty();
}

// Erasing a row also destroys the transfer it owns and leaves the counters alone. For a top-level
// row the transfer must therefore be moved out and forgotten first, as TakeRow does.
void PVTransferRowStore::RemoveRow(long row) {
    m_rows.erase(m_rows.begin() + row);
    IndexDirty();
    m_selection_moved = true;
}

void PVTransferRowStore::FillTexts(const Row& row) {
    // The flag is cleared through a const row, which lets GetTexts fill the texts on demand.
    row.textsDue = false;
    const CPVFileTransfer& t = *row.transfer;
    const wxString name = t.GetDisplayName(true, true);
    wxString status = t.GetStatus();
    if (t.IsError()) {
        status += " (" + t.GetErrorText() + ")";
    }
    const wxString size = t.GetSizeText();
    const wxString transferred = t.GetTransferredText();
    const wxString percent = t.GetPercentText();
    const wxString speed = t.GetSpeedText();
    const wxString elapsed = t.GetElapsedText();
    const wxString timeLeft = t.GetTimeLeftText();
    row.texts.Assign({&name, &status, &size, &transferred, &percent, &speed, &elapsed, &timeLeft});
}

// ---------------------------------------------------------------------------
// Lookups

void PVTransferRowStore::RebuildIndex() const {
    m_row_of.Clear();
    m_row_of.Reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_row_of[Key(m_rows[i]->transfer)] = static_cast<long>(i);
    }
    m_index_dirty = false;
}

// Finds the row of exactly this transfer, root or shown child, and answers -1 for one without a
// row, such as a child of a closed folder. The pointer is used as a number and is not
// dereferenced.
long PVTransferRowStore::RowOf(const CPVFileTransfer* transfer) const {
    if (m_index_dirty) {
        RebuildIndex();
    }
    const long* found = m_row_of.Find(Key(transfer));
    return found == nullptr ? -1 : *found;
}

// Finds the top-level row of the tree that holds the transfer, whether or not the transfer has a
// row of its own. For a folder at row 3 with an opened child at row 5, asking for the child gives
// 3. GetDepth is called only after the index has found the pointer; otherwise each folder root is
// asked by Contains.
long PVTransferRowStore::RootRowContaining(const CPVFileTransfer* transfer) const {
    if (transfer == nullptr) {
        return -1;
    }
    const long own = RowOf(transfer);
    if (own >= 0 && transfer->GetDepth() == 0) {
        return own;
    }
    for (const CPVFileTransfer* root : m_folder_roots) {
        if (root != transfer && root->Contains(transfer)) {
            return RowOf(root);
        }
    }
    return -1;
}

long PVTransferRowStore::FindItem(const wxString& key, KeyComparator comparator) const {
    if (comparator == &CPVFileTransfer::CompareItem) {
        // Neither the key index nor the set of folders is in row order, so the lowest matching row
        // is kept: matches at rows 7 and 2 give 2, as a scan from the top would.
        long best = -1;
        const auto consider = [&best, this](const CPVFileTransfer* t) {
            const long row = RowOf(t);
            if (row >= 0 && (best < 0 || row < best)) {
                best = row;
            }
        };
        std::string kept;
        AppendKeptUtf8(kept, key);
        m_by_key.Visit(KeyHash(kept), [&](const CPVFileTransfer* root) {
            // Different keys can share a hash, so the key itself is compared before the root
            // counts as a match.
            if (root->MatchesKeptKey(kept)) {
                consider(root);
            }
            return false;
        });
        // Folder roots are asked one by one as well, whatever hash they are filed under. A folder
        // found both ways changes nothing, since its row is the same.
        for (const CPVFileTransfer* root : m_folder_roots) {
            if (root->MatchesKeptKey(kept)) {
                consider(root);
            }
        }
        return best;
    }
    // Any other comparator cannot use the index and is tried on each row from the top, shown
    // children included; the first row it accepts is the answer.
    for (long row = 0; row < GetRowCount(); ++row) {
        if (comparator(&key, m_rows[static_cast<size_t>(row)]->transfer)) {
            return row;
        }
    }
    return -1;
}

long PVTransferRowStore::FindItem(const CPVFileTransfer* key, TransferComparator comparator) const {
    // The two known comparators are recognised by address and answered from the indexes. They
    // differ for a child: by transfer gives the row of its top-level folder, by pointer gives its
    // own row or -1.
    if (comparator == &CompareItemByTransfer) {
        return RootRowContaining(key);
    }
    if (comparator == &CompareItemByPointer) {
        return RowOf(key);
    }
    for (long row = 0; row < GetRowCount(); ++row) {
        if (comparator(key, m_rows[static_cast<size_t>(row)]->transfer)) {
            return row;
        }
    }
    return -1;
}

bool PVTransferRowStore::IsInList(const CPVFileTransfer* transfer) const {
    return RootRowContaining(transfer) >= 0;
}

bool PVTransferRowStore::IsOnDeleteList(const CPVFileTransfer* transfer) {
    // Transfers still pending after a bulk delete are not on the delete list yet. Releasing them
    // first sorts them onto it, or frees them, so that the answer covers them.
    ReleaseAllPending();
    return std::any_of(m_delete_list.begin(), m_delete_list.end(),
                       [transfer](const Deleted& d) { return d.transfer->Contains(transfer); });
}

// ---------------------------------------------------------------------------
// Iteration and refreshing

void PVTransferRowStore::ForEachItem(const RowFunction& function, bool selectedOnly) {
    // The function returns the row after which the walk goes on. One that keeps its row returns
    // that row, which is then refreshed; one that deletes it returns row - 1. After deleting row 3
    // it answers 2, so the next look is at row 3 again, where the former row 4 now stands. The row
    // count is read anew at each turn for the same reason.
    m_host.BeginBulk();
    long after = -1;
    while (true) {
        const long next =
            selectedOnly ? NextSelected(after + 1) : (after + 1 < GetRowCount() ? after + 1 : -1);
        if (next < 0) {
            break;
        }
        const long back = function(*this, next);
        if (back == next) {
            RefreshTransferData(next, false);
        }
        after = back;
    }
    // The steps above refresh without sharing, so the speed is shared once for each direction
    // however many rows were touched.
    Reshare(true);
    Reshare(false);
    m_host.EndBulk();
}

void PVTransferRowStore::RefreshTransferData(long row, bool reshare) {
    if (!m_host.IsRunning()) {
        m_host.DebugLog("RefreshTransferData: Cancelled because the app is not running");
        return;
    }
    if (m_rows.empty()) {
        m_host.DebugLog("RefreshTransferData: Cancelled because there are no items (On destroy?)");
        return;
    }
    if (row < 0 || row >= GetRowCount()) {
        m_host.Assert("Invalid item on transfer list: no data on RefreshTransferData");
        return;
    }
    Row& shown = *m_rows[static_cast<size_t>(row)];
    CPVFileTransfer* transfer = shown.transfer;
    // Child rows stand directly below their folder, so going up to the first row of depth 0 finds
    // the root. At depths 0, 1, 2 a refresh of the third row counts the tree of the first one
    // again.
    long root = row;
    while (root > 0 && m_rows[static_cast<size_t>(root)]->transfer->GetDepth() > 0) {
        --root;
    }
    // The count is renewed even when the texts are not due, because the counters must follow a
    // change of state that the view does not show yet.
    Recount(m_rows[static_cast<size_t>(root)]->transfer);
    if (transfer->IsRefreshDue()) {
        FillTexts(shown);
        m_host.RowChanged(row);
    }
    if (reshare) {
        Reshare(transfer->IsUpload());
    }
}

// A child of a closed folder has no row, and then nothing happens here; RefreshContainingRow
// refreshes the folder's row instead.
void PVTransferRowStore::RefreshTransfer(const CPVFileTransfer* transfer, bool reshare) {
    const long row = RowOf(transfer);
    if (row >= 0) {
        RefreshTransferData(row, reshare);
    }
}

void PVTransferRowStore::SaveResumePoint(const CPVFileTransfer* transfer) {
    // A transfer that has been deleted is in no listed tree, so its resume point does not cause a
    // save.
    if (RootRowContaining(transfer) >= 0) {
        SaveQueue();
    }
}

bool PVTransferRowStore::IsJoinPathChosen(const wxString& path, const CPVFileTransfer* asking) const {
    // Only a top-level download chooses a name for its join (one below the
    // top replaces its file); a deleted one's join still makes its file.
    const auto chosen = [&](const CPVFileTransfer* transfer) {
        // The asking transfer is left out, or it would find the name taken by itself.
        return transfer != asking && transfer->GetDepth() == 0 &&
               transfer->GetState() == CPVFileTransfer::State::Finishing && transfer->GetJoinPath() == path;
    };
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [&](const std::unique_ptr<Row>& row) { return chosen(row->transfer); }) ||
           std::any_of(m_delete_list.begin(), m_delete_list.end(),
                       [&](const Deleted& deleted) { return chosen(deleted.transfer.get()); });
}

void PVTransferRowStore::RefreshContainingRow(const CPVFileTransfer* transfer) {
    const long row = RootRowContaining(transfer);
    if (row >= 0) {
        RefreshTransferData(row, true);
    }
}

void PVTransferRowStore::RefreshProgress(const CPVFileTransfer* transfer) {
    const long row = RootRowContaining(transfer);
    if (row >= 0) {
        // Sharing is asked for once, with the top row; the rows below it on the way to the
        // transfer are refreshed without it.
        RefreshTransfer(m_rows[static_cast<size_t>(row)]->transfer, true);
        RefreshSubItemsAfter(row, transfer, false);
    }
}

// Refreshes the shown rows below `row` that belong to its tree. With a transfer given, only rows
// whose tree contains it count; with null, each row of the tree does. Take a folder at row 0, a
// subfolder at 1 and its file at 2, with another file of the top folder at 3: progress of the file
// at 2 refreshes rows 1 and 2 and ends there.
void PVTransferRowStore::RefreshSubItemsAfter(long row, const CPVFileTransfer* transfer, bool resumeOnly) {
    if (row < 0 || row >= GetRowCount()) {
        m_host.Assert("Row out of range in RefreshSubItemsAfter");
        return;
    }
    const int depth = m_rows[static_cast<size_t>(row)]->transfer->GetDepth();
    for (long sub = row + 1; sub < GetRowCount(); ++sub) {
        CPVFileTransfer* shown = m_rows[static_cast<size_t>(sub)]->transfer;
        // The first row that is no deeper than the starting one belongs to another tree or a
        // sibling.
        if (shown->GetDepth() <= depth) {
            break;
        }
        const bool leads = transfer == nullptr || shown->Contains(transfer);
        if (!leads) {
            continue;
        }
        const bool wanted =
            !resumeOnly || shown->IsError() || shown->GetDisplayName(true, true).StartsWith("[Resum");
        if (wanted) {
            if (resumeOnly) {
                // Without the mark a row that is not due would keep its old text, although the
                // time shown in a resume message has moved on.
                shown->MarkDirty();
            }
            RefreshTransferData(sub, false);
        }
        // Once the row of the file itself, or of a closed folder around it, has been reached, no
        // deeper row can show the transfer.
        if (transfer != nullptr && (!shown->IsFolder() || !IsShownExpanded(*shown))) {
            break;
        }
    }
}

void PVTransferRowStore::RefreshAll() {
    for (long row = 0; row < GetRowCount(); ++row) {
        m_rows[static_cast<size_t>(row)]->transfer->MarkDirty();
        FillTexts(*m_rows[static_cast<size_t>(row)]);
    }
    m_host.RowsChanged();
}

// ---------------------------------------------------------------------------
// Moving

bool PVTransferRowStore::MoveItem(long orig, long dest) {
    // Callers pass a top-level row. `dest` is the place in the list after the row has been taken
    // out: for A B C D, moving 1 to 2 gives A C B D.
    if (orig < 0 || dest < 0) {
        m_host.Assert("orig >= 0 && dest >= 0");
        return false;
    }
    m_host.DebugLog(wxString::Format("Moving item from %ld to %ld\n", orig, dest));
    if (orig == dest) {
        return true;
    }
    if (orig >= GetRowCount()) {
        return false;
    }
    CPVFileTransfer* transfer = m_rows[static_cast<size_t>(orig)]->transfer;
    // A row moves with its folder closed, and never into another folder's
    // shown children.
    DeleteSubItemsAfter(orig);
    transfer->SetExpanded(false);
    transfer->MarkDirty();
    std::unique_ptr<Row> moving = std::move(m_rows[static_cast<size_t>(orig)]);
    m_rows.erase(m_rows.begin() + orig);
    // A destination past the end means the end, which MoveSelectedToBottom relies on when closing
    // a folder has shortened the list.
    long at = std::min(dest, GetRowCount());
    if (at < GetRowCount() && m_rows[static_cast<size_t>(at)]->transfer->GetDepth() > 0) {
        // A place between a folder's children is moved out of the folder in the direction of the
        // move. With a folder at 2 and children at 3 and 4, moving row 6 to 4 ends at 2, before
        // the folder. Moving row 0 to 2 first shifts the folder to 1 and its children to 2 and 3,
        // so the row ends at 4, after them.
        if (dest < orig) {
            while (at > 0 && m_rows[static_cast<size_t>(at)]->transfer->GetDepth() > 0) {
                --at;
            }
        } else {
            while (at < GetRowCount() && m_rows[static_cast<size_t>(at)]->transfer->GetDepth() > 0) {
                ++at;
            }
        }
    }
    moving->selected = true;
    m_selection_moved = true;
    m_rows.insert(m_rows.begin() + at, std::move(moving));
    IndexDirty();
    m_host.RowsChanged();
    RefreshTransferData(at, true);
    return true;
}

long MoveUpByPos(PVTransferRowStore& rows, long row) {
    CPVFileTransfer* transfer = rows.GetTransfer(row);
    if (row > 0 && transfer != nullptr && transfer->GetDepth() == 0) {
        rows.MoveItem(row, row - 1);
    }
    // The walk goes on below, since the row now standing here has just been passed. With C and D
    // selected in A B C D, C goes to 1 and then D to 2, which gives A C D B and keeps their order.
    return row;
}

long MoveToTopByPos(PVTransferRowStore& rows, long row) {
    CPVFileTransfer* transfer = rows.GetTransfer(row);
    if (row > 0 && transfer != nullptr && transfer->GetDepth() == 0) {
        rows.MoveItem(row, 0);
    }
    return row;
}

void PVTransferRowStore::MoveSelectedUp() {
    ForEachSelectedItem(&MoveUpByPos);
}

void PVTransferRowStore::MoveSelectedDown() {
    const auto movable = [this](long row) {
        return IsSelected(row) && m_rows[static_cast<size_t>(row)]->transfer->GetDepth() == 0;
    };
    long row = 0;
    while (row < GetRowCount()) {
        if (!movable(row)) {
            ++row;
            continue;
        }
        // Neighbouring selected rows move as one run, with `first` and `last` as its ends.
        const long first = row;
        while (row + 1 < GetRowCount() && movable(row + 1)) {
            m_host.DebugLog("Next Item selected, chained\n");
            ++row;
        }
        const long last = row;
        if (last + 1 >= GetRowCount()) {
            return;  // a run at the last row stays
        }
        // The run moves from its last row upwards, or each row would only change places with the
        // next one of the run. With A and B selected in A B C D, B goes to 2 and then A to 1,
        // which gives C A B D.
        for (long r = last; r >= first; --r) {
            if (!MoveItem(r, r + 1)) {
                return;
            }
        }
        // The run now ends at last + 1, so the search goes on after it; otherwise the same rows
        // would be found and moved again.
        row = last + 2;
    }
}

void PVTransferRowStore::MoveSelectedToTop() {
    // One pass puts the rows on top in reverse order, and the second turns them round. With B and
    // D selected in A B C D, the first pass gives D B A C. In the second, D already stands at 0
    // and stays, and B moves above it: B D A C.
    ForEachSelectedItem(&MoveToTopByPos);
    ForEachSelectedItem(&MoveToTopByPos);
}

void PVTransferRowStore::MoveSelectedToBottom() {
    // Moved rows stay selected and gather at the end, so the number of moves is fixed beforehand;
    // looking for selected rows until none is left would not end.
    long count = 0;
    for (long row = 0; row < GetRowCount(); ++row) {
        if (IsSelected(row) && m_rows[static_cast<size_t>(row)]->transfer->GetDepth() == 0) {
            ++count;
        }
    }
    long from = 0;
    for (long i = 0; i < count; ++i) {
        long row = NextSelected(from);
        while (row >= 0 && m_rows[static_cast<size_t>(row)]->transfer->GetDepth() > 0) {
            row = NextSelected(row + 1);
        }
        if (row < 0 || !MoveItem(row, GetRowCount() - 1)) {
            return;
        }
        // The next row has moved into the place left behind, so the search starts there again.
        // With A and C selected in A B C D, the first move gives B C D A, and C is found at 1.
        from = row;
    }
}

void PVTransferRowStore::MoveDroppedRows(const std::vector<long>& rows, long dropRow) {
    long moved = 0;
    for (const long row : rows) {
        CPVFileTransfer* transfer = GetTransfer(row);
        if (transfer == nullptr || transfer->GetDepth() != 0) {
            continue;  // gone since the drag started, or inside a folder
        }
        if (!MoveItem(row, dropRow + moved)) {
            return;
        }
        // Skipped rows are not counted, so they leave no gap: rows 3 and 5 dropped on row 1 go to
        // 1 and 2.
        ++moved;
    }
}

// ---------------------------------------------------------------------------
// Expanding, deleting, clearing

void PVTransferRowStore::OnExpand() {
    const long row = NextSelected(0);
    if (row < 0) {
        return;
    }
    CPVFileTransfer* folder = m_rows[static_cast<size_t>(row)]->transfer;
    if (folder == nullptr || !folder->IsFolder()) {
        m_host.Assert("Expanding a row that is no folder");
    } else if (folder->IsExpanded(true)) {
        // IsExpanded(true) flips the flag and answers what it was before, so here the folder was
        // open and its child rows go.
        DeleteSubItemsAfter(row);
    } else {
        m_host.BeginBulk();
        long at = row + 1;
        // Children get their rows in the folder's own order, directly below it, which the walks
        // that rely on depth need.
        for (const auto& child : folder->GetChildren()) {
            InsertChildRow(at++, child.get());
        }
        m_host.EndBulk();
        m_host.RowsChanged();
    }
    if (folder != nullptr) {
        folder->MarkDirty();
    }
    RefreshTransferData(row, false);
}

long PVTransferRowStore::DeleteSubItemsAfter(long row) {
    if (row < 0 || row >= GetRowCount()) {
        m_host.Assert("Row out of range in DeleteSubItemsAfter");
        return 0;
    }
    const int depth = m_rows[static_cast<size_t>(row)]->transfer->GetDepth();
    long removed = 0;
    // Each removal pulls the next row up, so the place looked at stays row + 1. Below a row of
    // depth 0, the depths 1, 2, 1, 0 lose three rows. The transfers are not touched, as their
    // folder owns them.
    while (row + 1 < GetRowCount() && m_rows[static_cast<size_t>(row + 1)]->transfer->GetDepth() > depth) {
        RemoveRow(row + 1);
        ++removed;
    }
    if (removed > 0) {
        m_host.RowsChanged();
    }
    return removed;
}

long DeleteTransferByPos(PVTransferRowStore& rows, long row) {
    CPVFileTransfer* transfer = rows.GetTransfer(row);
    if (transfer == nullptr) {
        rows.Host().Assert("Invalid item on transfer list");
        return row;
    }
    // A child belongs to its running folder: only whole top-level rows go.
    if (transfer->GetDepth() > 0) {
        return row;
    }
    // Pausing comes first because an active transfer is not settled. One that is still unsettled
    // afterwards keeps its row, and the caller goes on behind it.
    if (transfer->IsActive()) {
        transfer->Pause();
    }
    if (!IsSettledForDelete(*transfer)) {
        return row;
    }
    // The child rows must be gone before the transfer is handed over: they point into its tree,
    // which may be freed at once.
    rows.DeleteSubItemsAfter(row);
    rows.AddToDeleteList(rows.TakeRow(row));
    return row - 1;
}

// The row must be a top-level one, as it owns the transfer and has a share in the counters.
// Ownership is moved out before the row is erased, so the transfer still lives while Forget reads
// its direction and key.
std::unique_ptr<CPVFileTransfer> PVTransferRowStore::TakeRow(long row) {
    Row& taken = *m_rows[static_cast<size_t>(row)];
    std::unique_ptr<CPVFileTransfer> owned = std::move(taken.owned);
    Forget(taken.transfer);
    RemoveRow(row);
    m_host.RowsChanged();
    return owned;
}

long ClearFinishedTransferByPos(PVTransferRowStore& rows, long row) {
    CPVFileTransfer* transfer = rows.GetTransfer(row);
    if (transfer == nullptr) {
        rows.Host().Assert("Invalid item on transfer list while clearing transfer");
        return row;
    }
    // A row whose parts are still being joined stays until the join ends.
    if (transfer->GetDepth() == 0 && transfer->IsFinished(false)) {
        return DeleteTransferByPos(rows, row);
    }
    return row;
}

// The question is put once for the whole selection and before anything is changed, so a refusal
// leaves rows and part files as they were. A selected child row neither raises the question nor is
// deleted on its own.
void PVTransferRowStore::DeleteSelectedItems() {
    bool active = false;
    for (const auto& shown : m_rows) {
        const Row& row = *shown;
        active = active || (row.selected && row.transfer->GetDepth() == 0 && row.transfer->IsActive());
    }
    if (active && !m_host.ConfirmCancelActive()) {
        return;
    }
    std::vector<CPVFileTransfer*> running;
    for (const auto& shown : m_rows) {
        const Row& row = *shown;
        if (row.selected && row.transfer->GetDepth() == 0) {
            row.transfer->SetDeletePartials();
            if (row.transfer->WillDeletePartials() && pvtree::HoldsWorker(*row.transfer)) {
                running.push_back(row.transfer);
            }
        }
    }
    DeleteTopLevelRows(DeletePick::Selected);
    UpdateToolbar();
    SaveQueue();
    RemoveRunningPartFiles(running);
}

void PVTransferRowStore::RemoveRunningPartFiles(const std::vector<CPVFileTransfer*>& running) {
    // Their workers may still write for a moment (into files no longer
    // named); a crash before they end must not leave the parts for good.
    // Only deleted transfers whose workers still run: their removal at the
    // last worker's end stays, for a worker that opens its file after this.
    // They are not freed while a worker of theirs runs, so each is still
    // there; one that stayed listed (not deleted) keeps its files.
    for (CPVFileTransfer* transfer : running) {
        if (!IsInList(transfer)) {
            transfer->RemovePartFilesOfDelete();
        }
    }
    if (!running.empty()) {
        pvsteps::Reach(pvsteps::kRunningDownloadDeleted);
    }
}

void PVTransferRowStore::ClearFinishedTransfers() {
    DeleteTopLevelRows(DeletePick::Finished);
    UpdateToolbar();
    SaveQueue();
}

// No question is asked here, unlike in DeleteSelectedItems. A transfer that is still unsettled
// after its pause stays listed, also with the pick of all rows.
void PVTransferRowStore::ClearQueue() {
    // The saved queue is emptied with the list: what is listed from now on
    // is the queue.
    m_saved_queue_restored = true;
    std::vector<CPVFileTransfer*> running;
    for (const auto& shown : m_rows) {
        const Row& row = *shown;
        if (row.transfer->GetDepth() == 0) {
            row.transfer->SetDeletePartials();
            if (row.transfer->WillDeletePartials() && pvtree::HoldsWorker(*row.transfer)) {
                running.push_back(row.transfer);
            }
        }
    }
    DeleteTopLevelRows(DeletePick::All);
    UpdateToolbar();
    SaveQueue();
    RemoveRunningPartFiles(running);
}

// What DeleteTransferByPos does row by row, over the picked rows in one pass:
// an active transfer is paused, one still setting up stays, and every row the
// pass looks at and keeps is refreshed. The deleted rows (with their shown
// children) are taken out together at the end, so that deleting many rows
// moves the rest once and tells the view once.
void PVTransferRowStore::DeleteTopLevelRows(DeletePick pick) {
    m_host.BeginBulk();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = *m_rows[i];
        if (pick == DeletePick::Selected && !row.selected) {
            continue;
        }
        CPVFileTransfer* transfer = row.transfer;
        const bool wanted =
            transfer->GetDepth() == 0 && (pick != DeletePick::Finished || transfer->IsFinished(false));
        // A queued row (most rows of a long list) is neither active nor unsettled: one look.
        const bool queued = wanted && transfer->IsQueued();
        if (wanted && !queued && transfer->IsActive()) {
            transfer->Pause();
        }
        if (!wanted || !(queued || IsSettledForDelete(*transfer))) {
            RefreshTransferData(static_cast<long>(i), false);
            continue;
        }
        // Rows are only marked in this pass, so the indexes `i` and the row numbers given to the
        // refresh stay right until it ends.
        row.doomed = true;
        // The shown children go with their folder. Moving `i` past them keeps them from being
        // judged on their own.
        while (i + 1 < m_rows.size() && m_rows[i + 1]->transfer->GetDepth() > 0) {
            m_rows[++i]->doomed = true;
        }
    }
    // The doomed rows leave the list now; their transfers and the rows
    // themselves are released once the view shows the change. When every
    // row goes, the kept counts and indexes are emptied at once.
    const bool all = std::all_of(m_rows.begin(), m_rows.end(), [](const auto& row) { return row->doomed; });
    // The kept rows close up in one pass and keep their order. For A, a doomed folder B with a
    // shown child, and C, A stays at 0, C moves from 3 to 1, and the list is cut to 2 rows.
    size_t kept = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i]->doomed) {
            if (kept != i) {
                m_rows[kept] = std::move(m_rows[i]);
            }
            ++kept;
            continue;
        }
        // Child rows own nothing, so each deleted tree is queued for release once. The rows
        // themselves are set aside too, since freeing thousands of them would hold up the view.
        if (m_rows[i]->owned) {
            if (!all) {
                Forget(m_rows[i]->transfer);
            }
            m_pending_release.push_back(std::move(m_rows[i]->owned));
        }
        m_discarded_rows.push_back(std::move(m_rows[i]));
    }
    if (all) {
        ForgetAll();
    }
    // If no row was taken out, neither the index nor the selection has changed and the view need
    // not be told.
    if (kept != m_rows.size()) {
        m_rows.resize(kept);
        IndexDirty();
        m_selection_moved = true;
        m_host.RowsChanged();
    }
    Reshare(true);
    Reshare(false);
    m_host.EndBulk();
    if (!m_discarded_rows.empty() && !m_host.ReleaseLater()) {
        ReleaseAllPending();
    }
}

// Releases at most `most` transfers and as many rows, and answers true while something is left.
// With 250 of each and a limit of 100, the calls release 100, 100 and 50 and answer true, true and
// false. Both lists are cut at their ends, so the remaining entries need not move.
bool PVTransferRowStore::ReleasePending(size_t most) {
    m_forgotten.reset();
    const size_t transfers = std::min(most, m_pending_release.size());
    std::vector<std::unique_ptr<CPVFileTransfer>> batch(
        std::make_move_iterator(m_pending_release.end() - static_cast<std::ptrdiff_t>(transfers)),
        std::make_move_iterator(m_pending_release.end()));
    // The batch has left only empty pointers at the end, and these are dropped before
    // ReleaseDeleted handles the transfers.
    m_pending_release.resize(m_pending_release.size() - transfers);
    m_discarded_rows.resize(m_discarded_rows.size() - std::min(most, m_discarded_rows.size()));
    ReleaseDeleted(std::move(batch));
    return !m_pending_release.empty() || !m_discarded_rows.empty();
}

size_t PVTransferRowStore::GetDeleteListSize() {
    ReleaseAllPending();
    return m_delete_list.size();
}

// ---------------------------------------------------------------------------
// The deferred-delete list

void PVTransferRowStore::AddToDeleteList(std::unique_ptr<CPVFileTransfer> transfer) {
    std::vector<std::unique_ptr<CPVFileTransfer>> deleted;
    deleted.push_back(std::move(transfer));
    ReleaseDeleted(std::move(deleted));
}

void PVTransferRowStore::ReleaseDeleted(std::vector<std::unique_ptr<CPVFileTransfer>> deleted) {
    std::vector<std::unique_ptr<CPVFileTransfer>> settled;
    for (auto& transfer : deleted) {
        if (!transfer) {
            continue;
        }
        Deleted entry;
        // The set names the nodes of the tree that still await something. DeleteMarkedTransfer
        // takes them out one by one as their replies or joins arrive.
        CollectAwaited(*transfer, entry.awaited);
        if (entry.awaited.empty() && !pvtree::HoldsWorker(*transfer)) {
            settled.push_back(std::move(transfer));
        } else {
            entry.transfer = std::move(transfer);
            m_delete_list.push_back(std::move(entry));
        }
    }
    // The settled transfers are freed together, so that FreeDeleted can read a part folder once
    // for many of them.
    FreeDeleted(std::move(settled));
}

// Handles an event of a transfer that has left the list: with a worker, that worker has ended;
// with null, an awaited reply or join has arrived. True means that a deleted tree held the
// transfer, which may have been freed by the time this returns.
bool PVTransferRowStore::DeleteMarkedTransfer(const CPVFileTransfer* transfer, const void* worker) {
    // The tree may still be pending after a bulk delete; it has to be on the delete list to be
    // found below.
    ReleaseAllPending();
    for (size_t i = 0; i < m_delete_list.size(); ++i) {
        Deleted& deleted = m_delete_list[i];
        if (!deleted.transfer->Contains(transfer)) {
            continue;
        }
        // Its last worker's end and its freeing remove its part files.
        if (LeavePartsInUse(*deleted.transfer)) {
            m_host.DebugLog("The part files of the deleted " + deleted.transfer->GetLocalPath() +
                            " are left to the listed transfer of the same file\n");
        }
        if (worker != nullptr) {
            // The tree is ours: the transfer is one of its nodes.
            const_cast<CPVFileTransfer*>(transfer)->RemoveThread(worker);
        } else {
            deleted.awaited.erase(transfer);
        }
        // This may free the tree and erase entry `i`, so neither `deleted` nor `transfer` may be
        // used afterwards.
        TryFreeDeleted(i);
        return true;
    }
    return false;
}

// Finds out whether a listed download works on the same part files: it must have the same remote
// id and target path and use part files. If so, the deleted transfer gives up removing them, or it
// would take away the bytes the listed one goes on from. Folders are not handled here.
bool PVTransferRowStore::LeavePartsInUse(CPVFileTransfer& deleted) const {
    if (!deleted.WillDeletePartials() || deleted.IsFolder()) {
        return false;
    }
    const wxString target = deleted.GetLocalPath();
    const std::string_view id = deleted.GetRemoteIdUtf8();
    // The test is kept in a std::function so that it can call itself for the children of a folder.
    std::function<bool(const CPVFileTransfer&)> uses = [&](const CPVFileTransfer& transfer) {
        if (transfer.IsFolder()) {
            return std::any_of(transfer.GetChildren().begin(), transfer.GetChildren().end(),
                               [&](const std::unique_ptr<CPVFileTransfer>& child) { return uses(*child); });
        }
        return !transfer.IsUpload() && transfer.GetRemoteIdUtf8() == id && transfer.UsesPartFiles() &&
               transfer.GetLocalPath() == target;
    };
    const bool used = std::any_of(m_rows.begin(), m_rows.end(), [&](const std::unique_ptr<Row>& row) {
        // Only roots are asked, because the test goes down to the children itself, shown or not.
        return row->transfer->GetDepth() == 0 && uses(*row->transfer);
    });
    if (used) {
        deleted.KeepPartials();
    }
    return used;
}

// Frees the entry once nothing is awaited and no worker runs; until then an event may still name a
// node of the tree. The ends of two workers and one reply lead here three times, and the last call
// frees it.
void PVTransferRowStore::TryFreeDeleted(size_t index) {
    Deleted& deleted = m_delete_list[index];
    if (!deleted.awaited.empty() || pvtree::HoldsWorker(*deleted.transfer)) {
        return;
    }
    std::vector<std::unique_ptr<CPVFileTransfer>> freed;
    freed.push_back(std::move(deleted.transfer));
    m_delete_list.erase(m_delete_list.begin() + static_cast<std::ptrdiff_t>(index));
    FreeDeleted(std::move(freed));
}

namespace {

// From this many freed downloads of one folder on, reading the folder once
// costs less than asking after each one's part files by name.
constexpr size_t kListPartFolderFrom = 16;

}  // namespace

void PVTransferRowStore::FreeDeleted(std::vector<std::unique_ptr<CPVFileTransfer>> freed) {
    if (freed.empty()) {
        return;
    }
    // The part folder of each download whose part files go (as kept, read
    // while every transfer still lives), and how many of them share it.
    std::vector<std::string_view> folders(freed.size());
    std::unordered_map<std::string_view, size_t> perFolder;
    for (size_t i = 0; i < freed.size(); ++i) {
        if (freed[i]->WillDeletePartials()) {
            // The folder is a view of text the transfer keeps, so it can be read only while that
            // transfer lives.
            folders[i] = freed[i]->GetPartFolderUtf8();
            ++perFolder[folders[i]];
        }
    }
    std::vector<bool> listed(freed.size(), false);
    for (size_t i = 0; i < freed.size(); ++i) {
        // This is settled for each transfer before the first is freed, because the keys of
        // perFolder are views that end with their transfers. With 20 downloads in one folder and 3
        // in another, the first folder is read once and the 3 look for their files by name.
        listed[i] = freed[i]->WillDeletePartials() && perFolder[folders[i]] >= kListPartFolderFrom;
    }
    std::unordered_map<std::string, std::unique_ptr<PVPartFileIds>> listings;
    size_t done = 0;
    const void* first = freed[0].get();
    for (size_t i = 0; i < freed.size(); ++i) {
        const PVPartFileIds* ids = nullptr;
        if (listed[i]) {
            // The key is copied into a string, as the listing is used again after the transfer
            // that gave the name is gone.
            std::unique_ptr<PVPartFileIds>& listing = listings[std::string(folders[i])];
            if (!listing) {
                listing = std::make_unique<PVPartFileIds>(folders[i]);
            }
            ids = listing.get();
        }
        // The address is taken beforehand for the log, since the pointer is empty after the reset.
        const void* address = freed[i].get();
        // A failure with one transfer must not keep the others from being freed. One whose part
        // files could not be removed is not counted as done and is destroyed with the vector at
        // the end.
        try {
            freed[i]->RemovePartialsNow(ids);
            freed[i].reset();
            ++done;
        } catch (...) {
            m_host.DebugLog(
                wxString::Format("*** Exception deleting transfer %p marked for deletion\n", address));
        }
    }
    // One line for a bulk delete rather than one per row.
    if (freed.size() == 1 && done == 1) {
        m_host.DebugLog(wxString::Format("*** Deleted transfer %p marked for deletion\n", first));
    } else if (done > 0) {
        m_host.DebugLog(wxString::Format("*** Deleted %zu transfers marked for deletion\n", done));
    }
}

// ---------------------------------------------------------------------------
// Counters

void PVTransferRowStore::Recount(CPVFileTransfer* root) {
    // Replaces the tree's former share of the counters by a new one, so the other trees need no
    // walk. If a folder of 10 files goes from 4 completed to 5, the total loses and regains 10 and
    // the completed count rises by one.
    const int d = Dir(root->IsUpload());
    PVDirectionCounters& counters = m_counters[static_cast<size_t>(d)];
    Contribution& kept = m_contributions[Key(root)];
    counters.total -= kept.files;
    counters.completed -= kept.completed;
    kept.running.clear();
    // CountTransfers adds to the count it is given, as RecountByWalk uses it to sum over rows, so
    // the count starts from 0.
    kept.completed = 0;
    kept.files = root->CountTransfers(kept.running, kept.completed);
    counters.total += kept.files;
    counters.completed += kept.completed;
    // The set holds exactly the roots whose last count found running files; RecountRunning looks
    // at no others.
    if (kept.running.empty()) {
        m_running_roots[static_cast<size_t>(d)].erase(root);
    } else {
        m_running_roots[static_cast<size_t>(d)].insert(root);
    }
}

// Takes a root out of the counters and indexes. The transfer must still live, since its direction
// and key are read here, and it must be called once for a root, as `listed` goes down each time.
void PVTransferRowStore::Forget(CPVFileTransfer* root) {
    const int d = Dir(root->IsUpload());
    PVDirectionCounters& counters = m_counters[static_cast<size_t>(d)];
    if (const Contribution* kept = m_contributions.Find(Key(root))) {
        counters.total -= kept->files;
        counters.completed -= kept->completed;
        m_contributions.Remove(Key(root));
    }
    --counters.listed;
    m_running_roots[static_cast<size_t>(d)].erase(root);
    if (m_observer != nullptr) {
        m_observer->RootForgotten(*root);
    }
    // The entry is looked up under the hash of the current key and then told from others of that
    // hash by its address.
    m_by_key.Remove(KeyHash(root->GetMatchKeyUtf8()), [root](const CPVFileTransfer* t) { return t == root; });
    m_folder_roots.erase(root);
}

// Holds the indexes of an emptied list until ReleasePending drops them, so that a clear of a long
// list does not spend its time freeing them.
struct PVTransferRowStore::Forgotten {
    PVFlatTable<Contribution> contributions;
    std::array<std::unordered_set<CPVFileTransfer*>, 2> runningRoots;
    PVFlatTable<const CPVFileTransfer*> byKey;
    std::unordered_set<const CPVFileTransfer*> folderRoots;
    PVFlatTable<long> rowOf;
};

void PVTransferRowStore::ForgetAll() {
    m_counters = {};
    if (!m_forgotten) {
        m_forgotten = std::make_unique<Forgotten>();
    }
    // Swapped out whole (the kept ones are empty), or merged into what an
    // earlier delete left waiting.
    Forgotten& forgotten = *m_forgotten;
    const auto keep = [](auto& waiting, auto& index) {
        if (waiting.empty()) {
            waiting.swap(index);
        } else {
            // A merge leaves behind what the waiting set already has, so the index is cleared
            // after it.
            waiting.merge(index);
            index.clear();
        }
    };
    // A table is one block: the one an earlier delete left goes now.
    const auto keepTable = [](auto& waiting, auto& index) {
        // The waiting table is emptied first, so the swap leaves the live index empty.
        waiting.Clear();
        waiting.Swap(index);
    };
    keepTable(forgotten.contributions, m_contributions);
    for (size_t d = 0; d < 2; ++d) {
        keep(forgotten.runningRoots[d], m_running_roots[d]);
    }
    if (m_observer != nullptr) {
        // The observer hears once of the whole list instead of once for each root, as Forget would
        // tell it.
        m_observer->AllForgotten();
    }
    keepTable(forgotten.byKey, m_by_key);
    keep(forgotten.folderRoots, m_folder_roots);
    // The row index is rebuilt from the rows when next asked.
    keepTable(forgotten.rowOf, m_row_of);
}

void PVTransferRowStore::RecountRunning(bool upload, std::vector<CPVFileTransfer*>& running) {
    const size_t d = static_cast<size_t>(Dir(upload));
    // Only trees with running files can have changed unseen; every other
    // change of a row passes through a refresh of it, which counts it again.
    const std::vector<CPVFileTransfer*> runningRoots(m_running_roots[d].begin(), m_running_roots[d].end());
    for (CPVFileTransfer* root : runningRoots) {
        Recount(root);
    }
    // The set has no order, so the roots are sorted by row and their running files are given in
    // list order: those of row 2 come before those of row 7.
    std::vector<std::pair<long, CPVFileTransfer*>> ordered;
    for (CPVFileTransfer* root : m_running_roots[d]) {
        ordered.emplace_back(RowOf(root), root);
    }
    std::sort(ordered.begin(), ordered.end());
    // The caller's list is replaced, not added to.
    running.clear();
    for (const auto& entry : ordered) {
        const std::vector<CPVFileTransfer*>& files = m_contributions[Key(entry.second)].running;
        running.insert(running.end(), files.begin(), files.end());
    }
}

// Answers from the kept figures without a walk, so it is as fresh as the last Recount of each
// tree.
PVDirectionCounters PVTransferRowStore::Counters(bool upload) const {
    return m_counters[static_cast<size_t>(Dir(upload))];
}

PVDirectionCounters PVTransferRowStore::RecountByWalk(bool upload,
                                                      std::vector<CPVFileTransfer*>* running) const {
    // Counts from the rows alone, neither using nor changing the kept figures, so the result can
    // be compared with Counters. Child rows are passed over because the count of their root
    // includes them.
    PVDirectionCounters counters;
    std::vector<CPVFileTransfer*> found;
    for (const auto& shown : m_rows) {
        const Row& row = *shown;
        if (row.transfer->GetDepth() != 0 || row.transfer->IsUpload() != upload) {
            continue;
        }
        ++counters.listed;
        std::vector<CPVFileTransfer*> tree;
        counters.total += row.transfer->CountTransfers(tree, counters.completed);
        found.insert(found.end(), tree.begin(), tree.end());
    }
    if (running != nullptr) {
        *running = std::move(found);
    }
    return counters;
}

// ---------------------------------------------------------------------------
// The tool bar and saving

void PVTransferRowStore::UpdateToolbar() {
    m_host.ToolsChanged();
}

void PVTransferRowStore::SaveQueue() {
    m_host.QueueChanged();
}
