#include "PVTransferQueue.h"

#include <wx/intl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "PVFileTransfer.h"
#include "PVNamedSteps.h"
#include "PVRateCell.h"
#include "PVResultTexts.h"

// ---------------------------------------------------------------------------
// Tree walks

namespace pvtree {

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

// Inserts in ascending order of speed, after the entries that compare equal,
// so that equal speeds keep the order in which the rows hold them.
void InsertBySpeed(std::vector<CPVFileTransfer*>& sorted, CPVFileTransfer* transfer) {
    size_t low = 0;
    size_t high = sorted.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (PVTransferQueue::CompareSpeed(sorted[middle], transfer) <= 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(low), transfer);
}

// The hash under which the key index holds a transfer's match key.
uintptr_t KeyHash(std::string_view key) {
    return std::hash<std::string_view>()(key);
}

// A transfer as the key of the row and count tables.
uintptr_t Key(const CPVFileTransfer* transfer) {
    return reinterpret_cast<uintptr_t>(transfer);
}

// Transfers that wait for something other than a part worker: a reply about
// the file or folder, or the join of its parts.
void CollectAwaited(const CPVFileTransfer& transfer, std::unordered_set<const CPVFileTransfer*>& awaited) {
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

PVTransferQueue::PVTransferQueue(PVTransferQueueHost& host) : m_host(host) {
    m_budget[0] = std::make_shared<PVRateCell>();
    m_budget[1] = std::make_shared<PVRateCell>();
}

PVTransferQueue::~PVTransferQueue() = default;

std::shared_ptr<PVRateCell> PVTransferQueue::GetDirectionBudget(bool upload) const {
    return m_budget[static_cast<size_t>(Dir(upload))];
}

// ---------------------------------------------------------------------------
// Rows

CPVFileTransfer* PVTransferQueue::GetTransfer(long row) const {
    if (row < 0 || row >= GetRowCount()) {
        return nullptr;
    }
    return m_rows[static_cast<size_t>(row)]->transfer;
}

const PVRowTexts& PVTransferQueue::GetTexts(long row) const {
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

bool PVTransferQueue::IsSelected(long row) const {
    return row >= 0 && row < GetRowCount() && m_rows[static_cast<size_t>(row)]->selected;
}

void PVTransferQueue::Select(long row, bool selected) {
    if (row >= 0 && row < GetRowCount()) {
        m_rows[static_cast<size_t>(row)]->selected = selected;
    }
}

void PVTransferQueue::SelectOnly(long row) {
    for (auto& each : m_rows) {
        each->selected = false;
    }
    Select(row, true);
    m_selection_moved = true;
    m_host.RowsChanged();
}

long PVTransferQueue::GetSelectedCount() const {
    return static_cast<long>(std::count_if(m_rows.begin(), m_rows.end(),
                                           [](const std::unique_ptr<Row>& r) { return r->selected; }));
}

long PVTransferQueue::NextSelected(long from) const {
    for (long row = std::max(0L, from); row < GetRowCount(); ++row) {
        if (m_rows[static_cast<size_t>(row)]->selected) {
            return row;
        }
    }
    return -1;
}

long PVTransferQueue::InsertRow(std::unique_ptr<CPVFileTransfer> transfer, long row) {
    if (!transfer) {
        m_host.Assert("Invalid transfer added to the transfer list");
        return -1;
    }
    ReleaseAllPending();
    CPVFileTransfer* root = transfer.get();
    const long count = GetRowCount();
    const long at = (row < 0 || row > count) ? count : row;
    auto added = std::make_unique<Row>();
    added->transfer = root;
    added->owned = std::move(transfer);
    m_rows.insert(m_rows.begin() + at, std::move(added));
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

void PVTransferQueue::InsertChildRow(long at, CPVFileTransfer* child) {
    auto added = std::make_unique<Row>();
    added->transfer = child;
    m_rows.insert(m_rows.begin() + at, std::move(added));
    IndexDirty();
    m_selection_moved = true;
    child->MarkDirty();
}

void PVTransferQueue::RemoveRow(long row) {
    m_rows.erase(m_rows.begin() + row);
    IndexDirty();
    m_selection_moved = true;
}

void PVTransferQueue::FillTexts(const Row& row) {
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

void PVTransferQueue::RebuildIndex() const {
    m_row_of.Clear();
    m_row_of.Reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_row_of[Key(m_rows[i]->transfer)] = static_cast<long>(i);
    }
    m_index_dirty = false;
}

long PVTransferQueue::RowOf(const CPVFileTransfer* transfer) const {
    if (m_index_dirty) {
        RebuildIndex();
    }
    const long* found = m_row_of.Find(Key(transfer));
    return found == nullptr ? -1 : *found;
}

long PVTransferQueue::RootRowContaining(const CPVFileTransfer* transfer) const {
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

long PVTransferQueue::FindItem(const wxString& key, KeyComparator comparator) const {
    if (comparator == &CPVFileTransfer::CompareItem) {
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
            if (root->MatchesKeptKey(kept)) {
                consider(root);
            }
            return false;
        });
        for (const CPVFileTransfer* root : m_folder_roots) {
            if (root->MatchesKeptKey(kept)) {
                consider(root);
            }
        }
        return best;
    }
    for (long row = 0; row < GetRowCount(); ++row) {
        if (comparator(&key, m_rows[static_cast<size_t>(row)]->transfer)) {
            return row;
        }
    }
    return -1;
}

long PVTransferQueue::FindItem(const CPVFileTransfer* key, TransferComparator comparator) const {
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

bool PVTransferQueue::IsInList(const CPVFileTransfer* transfer) const {
    return RootRowContaining(transfer) >= 0;
}

bool PVTransferQueue::IsOnDeleteList(const CPVFileTransfer* transfer) {
    ReleaseAllPending();
    return std::any_of(m_delete_list.begin(), m_delete_list.end(),
                       [transfer](const Deleted& d) { return d.transfer->Contains(transfer); });
}

// ---------------------------------------------------------------------------
// Iteration and refreshing

void PVTransferQueue::ForEachItem(const RowFunction& function, bool selectedOnly) {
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
    DistributeSpeed(true);
    DistributeSpeed(false);
    m_host.EndBulk();
}

void PVTransferQueue::RefreshTransferData(long row, bool reshare) {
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
    long root = row;
    while (root > 0 && m_rows[static_cast<size_t>(root)]->transfer->GetDepth() > 0) {
        --root;
    }
    Recount(m_rows[static_cast<size_t>(root)]->transfer);
    if (transfer->IsRefreshDue()) {
        FillTexts(shown);
        m_host.RowChanged(row);
    }
    if (reshare) {
        DistributeSpeed(transfer->IsUpload());
    }
}

void PVTransferQueue::RefreshTransfer(const CPVFileTransfer* transfer, bool reshare) {
    const long row = RowOf(transfer);
    if (row >= 0) {
        RefreshTransferData(row, reshare);
    }
}

void PVTransferQueue::SaveResumePoint(const CPVFileTransfer* transfer) {
    if (RootRowContaining(transfer) >= 0) {
        SaveQueue();
    }
}

void PVTransferQueue::RefreshContainingRow(const CPVFileTransfer* transfer) {
    const long row = RootRowContaining(transfer);
    if (row >= 0) {
        RefreshTransferData(row, true);
    }
}

void PVTransferQueue::RefreshProgress(const CPVFileTransfer* transfer) {
    const long row = RootRowContaining(transfer);
    if (row >= 0) {
        RefreshTransfer(m_rows[static_cast<size_t>(row)]->transfer, true);
        RefreshSubItemsAfter(row, transfer, false);
    }
}

void PVTransferQueue::RefreshSubItemsAfter(long row, const CPVFileTransfer* transfer, bool resumeOnly) {
    if (row < 0 || row >= GetRowCount()) {
        m_host.Assert("Row out of range in RefreshSubItemsAfter");
        return;
    }
    const int depth = m_rows[static_cast<size_t>(row)]->transfer->GetDepth();
    for (long sub = row + 1; sub < GetRowCount(); ++sub) {
        CPVFileTransfer* shown = m_rows[static_cast<size_t>(sub)]->transfer;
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
                shown->MarkDirty();
            }
            RefreshTransferData(sub, false);
        }
        if (transfer != nullptr && (!shown->IsFolder() || !IsShownExpanded(*shown))) {
            break;
        }
    }
}

void PVTransferQueue::RefreshAll() {
    for (long row = 0; row < GetRowCount(); ++row) {
        m_rows[static_cast<size_t>(row)]->transfer->MarkDirty();
        FillTexts(*m_rows[static_cast<size_t>(row)]);
    }
    m_host.RowsChanged();
}

// ---------------------------------------------------------------------------
// Moving

bool PVTransferQueue::MoveItem(long orig, long dest) {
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
    long at = std::min(dest, GetRowCount());
    if (at < GetRowCount() && m_rows[static_cast<size_t>(at)]->transfer->GetDepth() > 0) {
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

long MoveUpByPos(PVTransferQueue& queue, long row) {
    CPVFileTransfer* transfer = queue.GetTransfer(row);
    if (row > 0 && transfer != nullptr && transfer->GetDepth() == 0) {
        queue.MoveItem(row, row - 1);
    }
    return row;
}

long MoveToTopByPos(PVTransferQueue& queue, long row) {
    CPVFileTransfer* transfer = queue.GetTransfer(row);
    if (row > 0 && transfer != nullptr && transfer->GetDepth() == 0) {
        queue.MoveItem(row, 0);
    }
    return row;
}

void PVTransferQueue::MoveSelectedUp() {
    ForEachSelectedItem(&MoveUpByPos);
}

void PVTransferQueue::MoveSelectedDown() {
    const auto movable = [this](long row) {
        return IsSelected(row) && m_rows[static_cast<size_t>(row)]->transfer->GetDepth() == 0;
    };
    long row = 0;
    while (row < GetRowCount()) {
        if (!movable(row)) {
            ++row;
            continue;
        }
        const long first = row;
        while (row + 1 < GetRowCount() && movable(row + 1)) {
            m_host.DebugLog("Next Item selected, chained\n");
            ++row;
        }
        const long last = row;
        if (last + 1 >= GetRowCount()) {
            return;  // a run at the last row stays
        }
        for (long r = last; r >= first; --r) {
            if (!MoveItem(r, r + 1)) {
                return;
            }
        }
        row = last + 2;
    }
}

void PVTransferQueue::MoveSelectedToTop() {
    ForEachSelectedItem(&MoveToTopByPos);
    ForEachSelectedItem(&MoveToTopByPos);
}

void PVTransferQueue::MoveSelectedToBottom() {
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
        from = row;
    }
}

void PVTransferQueue::MoveDroppedRows(const std::vector<long>& rows, long dropRow) {
    long moved = 0;
    for (const long row : rows) {
        CPVFileTransfer* transfer = GetTransfer(row);
        if (transfer == nullptr || transfer->GetDepth() != 0) {
            continue;  // gone since the drag started, or inside a folder
        }
        if (!MoveItem(row, dropRow + moved)) {
            return;
        }
        ++moved;
    }
}

// ---------------------------------------------------------------------------
// Expanding, deleting, clearing

void PVTransferQueue::OnExpand() {
    const long row = NextSelected(0);
    if (row < 0) {
        return;
    }
    CPVFileTransfer* folder = m_rows[static_cast<size_t>(row)]->transfer;
    if (folder == nullptr || !folder->IsFolder()) {
        m_host.Assert("Expanding a row that is no folder");
    } else if (folder->IsExpanded(true)) {
        DeleteSubItemsAfter(row);
    } else {
        m_host.BeginBulk();
        long at = row + 1;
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

long PVTransferQueue::DeleteSubItemsAfter(long row) {
    if (row < 0 || row >= GetRowCount()) {
        m_host.Assert("Row out of range in DeleteSubItemsAfter");
        return 0;
    }
    const int depth = m_rows[static_cast<size_t>(row)]->transfer->GetDepth();
    long removed = 0;
    while (row + 1 < GetRowCount() && m_rows[static_cast<size_t>(row + 1)]->transfer->GetDepth() > depth) {
        RemoveRow(row + 1);
        ++removed;
    }
    if (removed > 0) {
        m_host.RowsChanged();
    }
    return removed;
}

long DeleteTransferByPos(PVTransferQueue& queue, long row) {
    CPVFileTransfer* transfer = queue.GetTransfer(row);
    if (transfer == nullptr) {
        queue.Host().Assert("Invalid item on transfer list");
        return row;
    }
    // A child belongs to its running folder: only whole top-level rows go.
    if (transfer->GetDepth() > 0) {
        return row;
    }
    if (transfer->IsActive()) {
        transfer->Pause();
    }
    if (!IsSettledForDelete(*transfer)) {
        return row;
    }
    queue.DeleteSubItemsAfter(row);
    queue.AddToDeleteList(queue.TakeRow(row));
    return row - 1;
}

std::unique_ptr<CPVFileTransfer> PVTransferQueue::TakeRow(long row) {
    Row& taken = *m_rows[static_cast<size_t>(row)];
    std::unique_ptr<CPVFileTransfer> owned = std::move(taken.owned);
    Forget(taken.transfer);
    RemoveRow(row);
    m_host.RowsChanged();
    return owned;
}

long ClearFinishedTransferByPos(PVTransferQueue& queue, long row) {
    CPVFileTransfer* transfer = queue.GetTransfer(row);
    if (transfer == nullptr) {
        queue.Host().Assert("Invalid item on transfer list while clearing transfer");
        return row;
    }
    // A row whose parts are still being joined stays until the join ends.
    if (transfer->GetDepth() == 0 && transfer->IsFinished(false)) {
        return DeleteTransferByPos(queue, row);
    }
    return row;
}

void PVTransferQueue::DeleteSelectedItems() {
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

void PVTransferQueue::RemoveRunningPartFiles(const std::vector<CPVFileTransfer*>& running) {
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

void PVTransferQueue::ClearFinishedTransfers() {
    DeleteTopLevelRows(DeletePick::Finished);
    UpdateToolbar();
    SaveQueue();
}

void PVTransferQueue::ClearQueue() {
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
void PVTransferQueue::DeleteTopLevelRows(DeletePick pick) {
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
        row.doomed = true;
        while (i + 1 < m_rows.size() && m_rows[i + 1]->transfer->GetDepth() > 0) {
            m_rows[++i]->doomed = true;
        }
    }
    // The doomed rows leave the list now; their transfers and the rows
    // themselves are released once the view shows the change. When every
    // row goes, the kept counts and indexes are emptied at once.
    const bool all = std::all_of(m_rows.begin(), m_rows.end(), [](const auto& row) { return row->doomed; });
    size_t kept = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i]->doomed) {
            if (kept != i) {
                m_rows[kept] = std::move(m_rows[i]);
            }
            ++kept;
            continue;
        }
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
    if (kept != m_rows.size()) {
        m_rows.resize(kept);
        IndexDirty();
        m_selection_moved = true;
        m_host.RowsChanged();
    }
    DistributeSpeed(true);
    DistributeSpeed(false);
    m_host.EndBulk();
    if (!m_discarded_rows.empty() && !m_host.ReleaseLater()) {
        ReleaseAllPending();
    }
}

bool PVTransferQueue::ReleasePending(size_t most) {
    m_forgotten.reset();
    const size_t transfers = std::min(most, m_pending_release.size());
    std::vector<std::unique_ptr<CPVFileTransfer>> batch(
        std::make_move_iterator(m_pending_release.end() - static_cast<std::ptrdiff_t>(transfers)),
        std::make_move_iterator(m_pending_release.end()));
    m_pending_release.resize(m_pending_release.size() - transfers);
    m_discarded_rows.resize(m_discarded_rows.size() - std::min(most, m_discarded_rows.size()));
    ReleaseDeleted(std::move(batch));
    return !m_pending_release.empty() || !m_discarded_rows.empty();
}

size_t PVTransferQueue::GetDeleteListSize() {
    ReleaseAllPending();
    return m_delete_list.size();
}

// ---------------------------------------------------------------------------
// The deferred-delete list

void PVTransferQueue::AddToDeleteList(std::unique_ptr<CPVFileTransfer> transfer) {
    std::vector<std::unique_ptr<CPVFileTransfer>> deleted;
    deleted.push_back(std::move(transfer));
    ReleaseDeleted(std::move(deleted));
}

void PVTransferQueue::ReleaseDeleted(std::vector<std::unique_ptr<CPVFileTransfer>> deleted) {
    std::vector<std::unique_ptr<CPVFileTransfer>> settled;
    for (auto& transfer : deleted) {
        if (!transfer) {
            continue;
        }
        Deleted entry;
        CollectAwaited(*transfer, entry.awaited);
        if (entry.awaited.empty() && !pvtree::HoldsWorker(*transfer)) {
            settled.push_back(std::move(transfer));
        } else {
            entry.transfer = std::move(transfer);
            m_delete_list.push_back(std::move(entry));
        }
    }
    FreeDeleted(std::move(settled));
}

bool PVTransferQueue::DeleteMarkedTransfer(const CPVFileTransfer* transfer, const void* worker) {
    ReleaseAllPending();
    for (size_t i = 0; i < m_delete_list.size(); ++i) {
        Deleted& deleted = m_delete_list[i];
        if (!deleted.transfer->Contains(transfer)) {
            continue;
        }
        if (worker != nullptr) {
            // The tree is ours: the transfer is one of its nodes.
            const_cast<CPVFileTransfer*>(transfer)->RemoveThread(worker);
        } else {
            deleted.awaited.erase(transfer);
        }
        TryFreeDeleted(i);
        return true;
    }
    return false;
}

void PVTransferQueue::TryFreeDeleted(size_t index) {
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

void PVTransferQueue::FreeDeleted(std::vector<std::unique_ptr<CPVFileTransfer>> freed) {
    if (freed.empty()) {
        return;
    }
    // The part folder of each download whose part files go (as kept, read
    // while every transfer still lives), and how many of them share it.
    std::vector<std::string_view> folders(freed.size());
    std::unordered_map<std::string_view, size_t> perFolder;
    for (size_t i = 0; i < freed.size(); ++i) {
        if (freed[i]->WillDeletePartials()) {
            folders[i] = freed[i]->GetPartFolderUtf8();
            ++perFolder[folders[i]];
        }
    }
    std::vector<bool> listed(freed.size(), false);
    for (size_t i = 0; i < freed.size(); ++i) {
        listed[i] = freed[i]->WillDeletePartials() && perFolder[folders[i]] >= kListPartFolderFrom;
    }
    std::unordered_map<std::string, std::unique_ptr<PVPartFileIds>> listings;
    size_t done = 0;
    const void* first = freed[0].get();
    for (size_t i = 0; i < freed.size(); ++i) {
        const PVPartFileIds* ids = nullptr;
        if (listed[i]) {
            std::unique_ptr<PVPartFileIds>& listing = listings[std::string(folders[i])];
            if (!listing) {
                listing = std::make_unique<PVPartFileIds>(folders[i]);
            }
            ids = listing.get();
        }
        const void* address = freed[i].get();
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

void PVTransferQueue::Recount(CPVFileTransfer* root) {
    const int d = Dir(root->IsUpload());
    PVDirectionCounters& counters = m_counters[static_cast<size_t>(d)];
    Contribution& kept = m_contributions[Key(root)];
    counters.total -= kept.files;
    counters.completed -= kept.completed;
    kept.running.clear();
    kept.completed = 0;
    kept.files = root->CountTransfers(kept.running, kept.completed);
    counters.total += kept.files;
    counters.completed += kept.completed;
    if (kept.running.empty()) {
        m_running_roots[static_cast<size_t>(d)].erase(root);
    } else {
        m_running_roots[static_cast<size_t>(d)].insert(root);
    }
}

void PVTransferQueue::Forget(CPVFileTransfer* root) {
    const int d = Dir(root->IsUpload());
    PVDirectionCounters& counters = m_counters[static_cast<size_t>(d)];
    if (const Contribution* kept = m_contributions.Find(Key(root))) {
        counters.total -= kept->files;
        counters.completed -= kept->completed;
        m_contributions.Remove(Key(root));
    }
    --counters.listed;
    m_running_roots[static_cast<size_t>(d)].erase(root);
    auto& active = m_active[static_cast<size_t>(d)];
    active.erase(std::remove_if(active.begin(), active.end(),
                                [root](const CPVFileTransfer* t) { return root->Contains(t); }),
                 active.end());
    m_by_key.Remove(KeyHash(root->GetMatchKeyUtf8()), [root](const CPVFileTransfer* t) { return t == root; });
    m_folder_roots.erase(root);
}

struct PVTransferQueue::Forgotten {
    PVFlatTable<Contribution> contributions;
    std::array<std::unordered_set<CPVFileTransfer*>, 2> runningRoots;
    PVFlatTable<const CPVFileTransfer*> byKey;
    std::unordered_set<const CPVFileTransfer*> folderRoots;
    PVFlatTable<long> rowOf;
};

void PVTransferQueue::ForgetAll() {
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
            waiting.merge(index);
            index.clear();
        }
    };
    // A table is one block: the one an earlier delete left goes now.
    const auto keepTable = [](auto& waiting, auto& index) {
        waiting.Clear();
        waiting.Swap(index);
    };
    keepTable(forgotten.contributions, m_contributions);
    for (size_t d = 0; d < 2; ++d) {
        keep(forgotten.runningRoots[d], m_running_roots[d]);
        m_active[d].clear();
    }
    keepTable(forgotten.byKey, m_by_key);
    keep(forgotten.folderRoots, m_folder_roots);
    // The row index is rebuilt from the rows when next asked.
    keepTable(forgotten.rowOf, m_row_of);
}

PVDirectionCounters PVTransferQueue::Counters(bool upload) const {
    return m_counters[static_cast<size_t>(Dir(upload))];
}

PVDirectionCounters PVTransferQueue::RecountByWalk(bool upload,
                                                   std::vector<CPVFileTransfer*>* running) const {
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
        for (CPVFileTransfer* file : tree) {
            InsertBySpeed(found, file);
        }
    }
    if (running != nullptr) {
        *running = std::move(found);
    }
    return counters;
}

// ---------------------------------------------------------------------------
// Scheduling and sharing

int PVTransferQueue::CompareSpeed(const CPVFileTransfer* a, const CPVFileTransfer* b) {
    return CompareSpeedValues(a != nullptr ? a->GetSpeed() : 0.0F, b != nullptr ? b->GetSpeed() : 0.0F);
}

std::vector<float> PVTransferQueue::ShareBudget(float budget, const std::vector<float>& speeds) {
    std::vector<float> limits(speeds.size(), 0.0F);
    float left = budget;
    const size_t n = speeds.size();
    for (size_t k = 0; k < n; ++k) {
        const float share = left / static_cast<float>(n - k);
        if (share > speeds[k]) {
            limits[k] = 0;  // runs free; with a budget of 0 no share is ever above a speed
            left -= speeds[k];
        } else {
            limits[k] = share;
            left -= share;
        }
    }
    return limits;
}

int PVTransferQueue::UpdateBudgetCell(bool upload) {
    const int budget = std::max(0, m_host.GetSpeedBudget(upload));
    // The direction's cell caps the sum of all its workers, also before a
    // transfer has a speed of its own to share by.
    m_budget[static_cast<size_t>(Dir(upload))]->SetBytesPerSecond(static_cast<uint64_t>(budget) * 1024U);
    return budget;
}

void PVTransferQueue::DistributeSpeed(bool upload) {
    const size_t d = static_cast<size_t>(Dir(upload));
    // Only trees with running files can have changed unseen; every other
    // change of a row passes through a refresh of it, which counts it again.
    const std::vector<CPVFileTransfer*> runningRoots(m_running_roots[d].begin(), m_running_roots[d].end());
    for (CPVFileTransfer* root : runningRoots) {
        Recount(root);
    }
    std::vector<std::pair<long, CPVFileTransfer*>> ordered;
    for (CPVFileTransfer* root : m_running_roots[d]) {
        ordered.emplace_back(RowOf(root), root);
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<CPVFileTransfer*>& active = m_active[d];
    active.clear();
    for (const auto& entry : ordered) {
        for (CPVFileTransfer* file : m_contributions[Key(entry.second)].running) {
            InsertBySpeed(active, file);
        }
    }
    const int budget = UpdateBudgetCell(upload);
    std::vector<float> speeds;
    speeds.reserve(active.size());
    float total = 0;
    for (const CPVFileTransfer* file : active) {
        speeds.push_back(file->GetSpeed());
        total += file->GetSpeed();
    }
    const std::vector<float> limits = ShareBudget(static_cast<float>(budget), speeds);
    for (size_t k = 0; k < active.size(); ++k) {
        active[k]->SetSpeedLimit(limits[k]);
    }
    m_host.SetCurrentSpeed(upload, total);
}

bool PVTransferQueue::TransferFile(CPVFileTransfer* transfer, bool quiet) {
    // A deleted download's part files go before another may write them.
    ReleaseAllPending();
    if (transfer == nullptr) {
        m_host.Assert("transfer");
        return false;
    }
    if (!m_host.IsLoggedIn()) {
        return true;
    }
    const bool upload = transfer->IsUpload();
    const bool startable = transfer->IsFolder()
                               ? (!transfer->IsFinished(true) && transfer->IsStartable())
                               : (transfer->IsQueued() || transfer->IsPaused() || transfer->IsGettingInfo());
    if (!startable) {
        if (!quiet) {
            m_host.DebugLog("Can't resume or start not stopped or queued transfer\n");
            m_host.ShowMessage(_("Warning: Attempting to start a file that is not queued."));
        }
        return false;
    }
    const size_t d = static_cast<size_t>(Dir(upload));
    const size_t most = static_cast<size_t>(std::max(0, m_host.GetMaxSimultaneous(upload)));
    if (m_active[d].size() < most) {
        // The budget holds from a new worker's first byte on.
        UpdateBudgetCell(upload);
        if (transfer->IsFolder()) {
            m_host.DebugLog("Folder has queued files or doesn't have an ID, starting folder\n");
            transfer->Start();
            if (!transfer->IsGettingInfo() && !transfer->IsFinished(true)) {
                transfer->SetState(upload ? CPVFileTransfer::State::Uploading
                                          : CPVFileTransfer::State::Downloading);
            }
        } else if (transfer->IsQueued() || transfer->IsGettingInfo()) {
            transfer->Start();
        } else if (transfer->IsPaused()) {
            transfer->Resume();
        }
    } else if (!quiet) {
        m_host.ShowMessage(
            _("Warning: Trying to start too many transfers: raise the max uploads/downloads limit on "
              "preferences."));
    }
    const long root = RootRowContaining(transfer);
    if (root >= 0) {
        Recount(m_rows[static_cast<size_t>(root)]->transfer);
    }
    RefreshTransfer(transfer, false);
    DistributeSpeed(upload);
    return m_active[d].size() >= most;
}

long StartTransferByPos(PVTransferQueue& queue, long row) {
    CPVFileTransfer* transfer = queue.GetTransfer(row);
    if (transfer == nullptr) {
        queue.Host().Assert("Invalid item on transfer list");
        return row;
    }
    if (transfer->GetDepth() == 0) {
        if (transfer->IsError() || transfer->IsPaused()) {
            transfer->SetState(CPVFileTransfer::State::Queued);
        }
        queue.TransferFile(transfer, false);
    }
    return row;
}

long StopTransferByPos(PVTransferQueue& queue, long row) {
    CPVFileTransfer* transfer = queue.GetTransfer(row);
    if (transfer == nullptr) {
        queue.Host().Assert("Invalid item on transfer list");
        return row;
    }
    if (transfer->GetDepth() == 0 && transfer->IsActive()) {
        transfer->Pause();
        if (transfer->IsFolder()) {
            queue.RefreshSubItemsAfter(row, nullptr, false);
        }
    }
    return row;
}

void PVTransferQueue::StartItems() {
    ForEachItem(&StartTransferByPos, false);
    UpdateToolbar();
}

void PVTransferQueue::StopItems() {
    ForEachItem(&StopTransferByPos, false);
    UpdateToolbar();
}

void PVTransferQueue::StartSelectedItems() {
    ForEachItem(&StartTransferByPos, true);
    UpdateToolbar();
}

void PVTransferQueue::StopSelectedItems() {
    ForEachItem(&StopTransferByPos, true);
    UpdateToolbar();
}

void PVTransferQueue::StartNextTransfer(bool upload) {
    if (!m_host.ReadFlag("AutoResumeNextTransfer", true)) {
        return;
    }
    bool waitsForInfo = false;
    for (long row = 0; row < GetRowCount(); ++row) {
        CPVFileTransfer* transfer = m_rows[static_cast<size_t>(row)]->transfer;
        if (transfer->GetDepth() != 0 || transfer->IsUpload() != upload || transfer->IsPaused() ||
            transfer->IsFinished(true)) {
            continue;
        }
        if (!transfer->IsStartable()) {
            waitsForInfo = waitsForInfo || (!upload && !transfer->IsFolder() && transfer->IsGettingInfo() &&
                                            !transfer->IsStartPending());
            continue;
        }
        if (TransferFile(transfer, true)) {
            return;
        }
    }
    if (!upload) {
        m_slot_waits_for_info = waitsForInfo;
    }
}

void PVTransferQueue::CheckErroredTransfers() {
    for (long row = 0; row < GetRowCount(); ++row) {
        CPVFileTransfer* transfer = m_rows[static_cast<size_t>(row)]->transfer;
        if (transfer->GetDepth() != 0 || !transfer->HasError()) {
            continue;
        }
        if (transfer->CheckAutoResume()) {
            StartTransferByPos(*this, row);
        }
        transfer->MarkDirty();
        RefreshTransferData(row, false);
        if (transfer->IsFolder()) {
            RefreshSubItemsAfter(row, nullptr, true);
        }
    }
}

void PVTransferQueue::FinishedTransfer(CPVFileTransfer* transfer) {
    if (transfer == nullptr) {
        m_host.Assert("transfer");
        return;
    }
    const bool autoClear = m_host.ReadFlag("AutoClearCompletedTransfers", true);
    const bool upload = transfer->IsUpload();
    // The name of the file a join is to make is on disk before the join can
    // make it: a crash right after the join then finds the file, not a
    // download to fetch again.
    if (transfer->PrepareJoin()) {
        SaveQueue();
    }
    transfer->FinishTransfer(true);
    RefreshTransfer(transfer, true);
    long row = RootRowContaining(transfer);
    if (row >= 0) {
        CPVFileTransfer* root = m_rows[static_cast<size_t>(row)]->transfer;
        if (root != transfer) {
            if (!root->IsFolder()) {
                m_host.Assert("The row holding a finished child is no folder");
            }
            // The folder finishes itself, once, when every child is done
            // (joins included).
            root->UpdateFolderTotals(0);
            if (!root->UpdateFolderStatus()) {
                SaveQueue();
                RefreshTransferData(row, true);
                RefreshSubItemsAfter(row, transfer, false);
                return;
            }
            row = RootRowContaining(transfer);
            if (row >= 0) {
                RefreshSubItemsAfter(row, nullptr, false);
            }
        }
    }
    if (row >= 0) {
        if (autoClear) {
            ClearFinishedTransferByPos(*this, row);
        } else {
            m_rows[static_cast<size_t>(row)]->transfer->MarkDirty();
            RefreshTransferData(row, false);
        }
    }
    DistributeSpeed(upload);
    UpdateToolbar();
    SaveQueue();
}

void PVTransferQueue::JoinFinished(CPVFileTransfer* transfer) {
    if (transfer == nullptr) {
        return;
    }
    if (IsOnDeleteList(transfer)) {
        DeleteMarkedTransfer(transfer, nullptr);
        return;
    }
    const long row = RootRowContaining(transfer);
    if (row < 0) {
        return;
    }
    transfer->MarkDirty();
    RefreshTransfer(transfer, false);
    CPVFileTransfer* root = m_rows[static_cast<size_t>(row)]->transfer;
    if (root != transfer && root->IsFolder()) {
        root->UpdateFolderStatus();
    }
    root->MarkDirty();
    if (m_host.ReadFlag("AutoClearCompletedTransfers", true) && root->IsFinished(false)) {
        ClearFinishedTransferByPos(*this, row);
    } else {
        RefreshTransferData(row, false);
    }
    DistributeSpeed(transfer->IsUpload());
    UpdateToolbar();
    SaveQueue();
}

void PVTransferQueue::UpdateDownloadInfo(CPVFileTransfer* transfer, const wxString& name,
                                         const wxString& urlOrText, int64_t sizeOrCode) {
    if (transfer == nullptr) {
        m_host.Assert("Invalid subitem on transfer list when updating the download info.");
        return;
    }
    const long row = RootRowContaining(transfer);
    if (row < 0) {
        return;  // deleted meanwhile
    }
    CPVFileTransfer* root = m_rows[static_cast<size_t>(row)]->transfer;
    // The error's message box and a start's question run loops of their own,
    // in which the row may be deleted: the transfer is not read after them.
    const bool upload = transfer->IsUpload();
    if (name.empty()) {
        if (upload) {
            m_host.Assert("!isupload");
        }
        switch (sizeOrCode) {
            case 0:
                m_host.DebugLog(
                    wxString::Format("Marking transfer with id %s as errored\n", transfer->GetRemoteID()));
                transfer->SetError(urlOrText);
                RefreshTransfer(transfer, true);
                StartNextTransfer(upload);
                break;
            case 1:
                if (!urlOrText.empty()) {
                    m_host.Assert("text.IsEmpty()");
                }
                if (root == transfer) {
                    DeleteTransferByPos(*this, row);
                } else {
                    transfer->SetError(_("A file with a password was cancelled and will be ignored"));
                }
                StartNextTransfer(upload);
                break;
            case 2:
                if (urlOrText.empty()) {
                    m_host.Assert("!text.IsEmpty()");
                }
                transfer->SetPasswordAndRetry(urlOrText);
                break;
            default:
                break;
        }
        UpdateToolbar();
        return;
    }
    if (transfer->IsWFNLPending()) {
        // The transfer counts the new link, so that a part that meets the
        // expired one later goes on with this one.
        transfer->ApplyDownloadInfo(urlOrText, static_cast<uint64_t>(std::max<int64_t>(0, sizeOrCode)), name);
    } else if (!transfer->IsActive()) {
        m_host.DebugLog("Setting URL to " + MaskedForLog(urlOrText) + "\n");
        m_host.DebugLog(wxString::Format("Setting file size to %lli\n", static_cast<long long>(sizeOrCode)));
        // Queued first: a transfer that only waited for its information
        // would otherwise keep showing "Getting info" and never be started.
        transfer->SetState(CPVFileTransfer::State::Queued);
        const bool startPending = transfer->IsStartPending();
        if (startPending) {
            m_host.DebugLog("File was waiting for start\n");
        }
        // The transfer takes the link, the size (known from now on, an empty
        // file too), the name while it is still the id (a name the user
        // chose stays), ends its wait for the information and starts when a
        // start was asked meanwhile.
        transfer->ApplyDownloadInfo(urlOrText, static_cast<uint64_t>(std::max<int64_t>(0, sizeOrCode)), name);
        if (RootRowContaining(transfer) < 0) {
            UpdateToolbar();
            return;  // deleted while the start asked about an existing file
        }
        m_host.DebugLog(
            wxString::Format("File size set to %lli\n", static_cast<long long>(transfer->GetSize())));
        RefreshTransfer(transfer, true);
        const long shown = RootRowContaining(transfer);
        if (m_rows[static_cast<size_t>(shown)]->transfer != transfer) {
            RefreshTransferData(shown, false);
        }
        if (!startPending && m_slot_waits_for_info && transfer->GetDepth() == 0) {
            m_slot_waits_for_info = false;
            StartNextTransfer(false);
        }
    }
    UpdateToolbar();
}

// ---------------------------------------------------------------------------
// The tool bar and saving

void PVTransferQueue::UpdateToolbar() {
    m_host.ToolsChanged();
}

void PVTransferQueue::SaveQueue() {
    m_host.QueueChanged();
}
