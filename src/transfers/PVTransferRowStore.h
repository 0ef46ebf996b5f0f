#pragma once

// The rows of the transfer list without its window: each top-level row owns
// one transfer; an expanded folder shows its children as rows below it. The
// rows keep the selection, the lookups, moves, deletes with the
// deferred-delete list, the counters the main window shows, and the saved
// queue. They run nothing themselves: whoever runs their transfers hears of
// the changes that matter to it through a PVTransferRowStoreObserver. Main
// thread only.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "PVFlatTable.h"
#include "PVRowTexts.h"
#include "PVSavedQueue.h"
#include "PVTransferQueueHost.h"

class CPVFileTransfer;
class PVAddPrompts;
class PVTransferHost;
class PVTransferRowStoreObserver;
class wxConfigBase;

// One transfer to add as a top-level row.
struct PVAddRequest {
    bool upload = false;
    bool isFile = true;
    wxString name;  // upload: the local path; download: the local name
    wxString destination;
    wxString id;  // download: the service id or address
    wxString description;
    wxString password;
    wxString recipients;
    bool finished = false;
    bool includeSubfolders = false;
    uint64_t size = 0;
    bool shared = false;
    // A restored or programmatic addition: no sound, no folder-add dialog,
    // and an empty folder still gets its row.
    bool quiet = false;
    // An upload folder whose recipients belong to the top folder alone.
    bool topFolderOnly = false;
};

// Counters of one direction: files in every row's tree (folders count their
// files), of those the finished ones, and top-level rows.
struct PVDirectionCounters {
    int total = 0;
    int completed = 0;
    int listed = 0;
    bool operator==(const PVDirectionCounters& other) const {
        return total == other.total && completed == other.completed && listed == other.listed;
    }
};

class PVTransferRowStore {
public:
    explicit PVTransferRowStore(PVTransferQueueHost& host);
    PVTransferRowStore(const PVTransferRowStore&) = delete;
    PVTransferRowStore& operator=(const PVTransferRowStore&) = delete;
    ~PVTransferRowStore();

    // Who hears of reshares and rows that left (null: nobody).
    void SetObserver(PVTransferRowStoreObserver* observer) { m_observer = observer; }

    // --- rows ---
    long GetRowCount() const { return static_cast<long>(m_rows.size()); }
    CPVFileTransfer* GetTransfer(long row) const;
    const PVRowTexts& GetTexts(long row) const;
    bool IsSelected(long row) const;
    void Select(long row, bool selected);
    void SelectOnly(long row);
    long GetSelectedCount() const;
    // Whether selected rows moved or the selection changed since last asked.
    bool TakeSelectionMoved() {
        const bool moved = m_selection_moved;
        m_selection_moved = false;
        return moved;
    }
    // The first selected row at or after `from`, -1 when none.
    long NextSelected(long from) const;
    // The row primitive that adding builds on: appends (or inserts at `row`)
    // one top-level row that takes the transfer.
    long InsertRow(std::unique_ptr<CPVFileTransfer> transfer, long row = -1);
    // Takes a top-level row out of the list and hands over its transfer.
    std::unique_ptr<CPVFileTransfer> TakeRow(long row);

    // --- lookups ---
    using KeyComparator = bool (*)(const wxString*, const CPVFileTransfer*);
    using TransferComparator = bool (*)(const CPVFileTransfer*, const CPVFileTransfer*);
    long FindItem(const wxString& key, KeyComparator comparator) const;
    long FindItem(const CPVFileTransfer* key, TransferComparator comparator) const;
    // The top-level row whose tree holds the transfer, -1 when none.
    long RootRowContaining(const CPVFileTransfer* transfer) const;
    bool IsInList(const CPVFileTransfer* transfer) const;
    bool IsOnDeleteList(const CPVFileTransfer* transfer);

    // --- iteration: function(rows, row) returns the row after which to go on.
    using RowFunction = std::function<long(PVTransferRowStore&, long)>;
    void ForEachItem(const RowFunction& function, bool selectedOnly);
    void ForEachSelectedItem(const RowFunction& function) { ForEachItem(function, true); }

    // --- refreshing ---
    void RefreshTransferData(long row, bool reshare);
    void RefreshTransfer(const CPVFileTransfer* transfer, bool reshare);
    void RefreshContainingRow(const CPVFileTransfer* transfer);
    // Saves the queue when a row shows the transfer or holds it (see
    // PVTransferListCalls::SaveResumePoint).
    void SaveResumePoint(const CPVFileTransfer* transfer);
    // Whether a top-level download other than `asking`, listed or deleted,
    // is finishing with a join that is to make `path`.
    bool IsJoinPathChosen(const wxString& path, const CPVFileTransfer* asking) const;
    void RefreshSubItemsAfter(long row, const CPVFileTransfer* transfer, bool resumeOnly);
    // After the transfer's progress: the top-level row holding it, with one
    // share of the bandwidth, then the shown rows below that hold it.
    void RefreshProgress(const CPVFileTransfer* transfer);
    // Every row, no share (after the colours changed).
    void RefreshAll();

    // --- moving ---
    bool MoveItem(long orig, long dest);
    void MoveSelectedUp();
    void MoveSelectedDown();
    void MoveSelectedToTop();
    void MoveSelectedToBottom();
    // Rows dragged inside the list and dropped on `dropRow`: the numbers are
    // those of the moment the drag started; each goes to the drop row plus
    // the number of rows moved before it.
    void MoveDroppedRows(const std::vector<long>& rows, long dropRow);

    // --- expanding, deleting, clearing ---
    void OnExpand();
    long DeleteSubItemsAfter(long row);
    // Deletes the selected top-level rows, asking first when one is active.
    void DeleteSelectedItems();
    void ClearFinishedTransfers();
    void ClearQueue();

    // --- the deferred-delete list ---
    void AddToDeleteList(std::unique_ptr<CPVFileTransfer> transfer);
    // A worker of a deleted transfer (or of one of its descendants) ended;
    // null for a reply or join that was no part worker. True when the
    // transfer belonged to a deleted tree.
    bool DeleteMarkedTransfer(const CPVFileTransfer* transfer, const void* worker);
    size_t GetDeleteListSize();
    // Releases up to `most` deleted rows that wait (their transfers freed,
    // part files removed, or put on the deferred-delete list when something
    // of theirs still runs). True when some still wait. Whatever asks after
    // the deferred-delete list, adds or starts a transfer releases all first.
    bool ReleasePending(size_t most);
    void ReleaseAllPending() {
        if (!m_discarded_rows.empty() || m_forgotten) {
            ReleasePending(m_discarded_rows.size());
        }
    }

    // --- adding and the saved queue ---
    // Creates the transfer of a request as a new last row.
    CPVFileTransfer* AddTransfer(PVTransferHost& transfers, const PVAddRequest& request);
    // Adds a transfer the user asked for: the folder-add dialog first, a new
    // folder for a download whose folder is gone, no row for an empty folder
    // (unless quiet), and the "added" sound (unless quiet). Null when
    // nothing was added.
    CPVFileTransfer* AddTransfer(PVTransferHost& transfers, PVAddRequest request, PVAddPrompts& prompts);
    // A file listed as finished without being transferred in this run: it
    // is only set "Finished", its figures stay those of a row that moved
    // nothing (no made-up speed).
    static void MarkRestoredFinished(CPVFileTransfer& transfer);
    // The transfer a request describes, not yet listed.
    static std::unique_ptr<CPVFileTransfer> MakeTransfer(PVTransferHost& transfers,
                                                         const PVAddRequest& request);
    // Tells the host that the queue changed in a way worth keeping.
    void SaveQueue();
    // Rewrites the group "QueuedFiles": one entry per top-level row, and
    // writes the store to its file. A failure goes to the debug log with its
    // reason (and to the activity log, once until a save succeeds again);
    // false then.
    bool WriteSavedQueue(wxConfigBase& config);
    // WriteSavedQueue once the saved queue has been restored in this run
    // (RestoreSavedQueue, or ClearQueue, which empties it): until then the
    // rows listed are not the queue, and a save would replace the saved
    // queue with them. False when nothing was written.
    bool WriteSavedQueueOnceRestored(wxConfigBase& config);
    bool IsSavedQueueRestored() const { return m_saved_queue_restored; }
    // Adds the saved entries through `add` (null: not added), skipping those
    // already listed.
    using Adder = std::function<CPVFileTransfer*(const PVAddRequest&)>;
    void RestoreSavedQueue(wxConfigBase& config, const Adder& add);

    // --- counters ---
    int GetTotalUploads() const { return Counters(true).total; }
    int GetCompletedUploads() const { return Counters(true).completed; }
    int GetTotalDownloads() const { return Counters(false).total; }
    int GetCompletedDownloads() const { return Counters(false).completed; }
    PVDirectionCounters Counters(bool upload) const;
    // Counts the top-level tree again (its files started, stopped or moved on).
    void Recount(CPVFileTransfer* root);
    // Counts again the trees of the direction that have running files, and
    // gives their running files: tree by tree in row order, each tree's in
    // the order it counts them.
    void RecountRunning(bool upload, std::vector<CPVFileTransfer*>& running);
    // The counters and running files (in row order) as a walk over every
    // row computes them.
    PVDirectionCounters RecountByWalk(bool upload, std::vector<CPVFileTransfer*>* running) const;

    // --- the tool bar: tells the view to set its transfer tools again ---
    void UpdateToolbar();

    PVTransferQueueHost& Host() { return m_host; }

private:
    struct Row {
        CPVFileTransfer* transfer = nullptr;
        std::unique_ptr<CPVFileTransfer> owned;  // top-level rows only
        bool selected = false;
        // Goes at the end of the delete pass under way.
        bool doomed = false;
        // Made when the view first asks for it: a row added is not always
        // shown, and ten thousand restored rows would format every text.
        mutable bool textsDue = true;
        mutable PVRowTexts texts;
        // Top-level rows: the entry of the last save (see WriteSavedQueue),
        // made at the first save.
        std::unique_ptr<PVSavedRowEntry> saved;
    };
    // What one top-level tree adds to its direction's counters.
    struct Contribution {
        int files = 0;
        int completed = 0;
        std::vector<CPVFileTransfer*> running;
    };
    struct Deleted {
        std::unique_ptr<CPVFileTransfer> transfer;
        // Descendants still waiting for a reply or a join.
        std::unordered_set<const CPVFileTransfer*> awaited;
    };

    static int Dir(bool upload) { return upload ? 1 : 0; }
    static void FillTexts(const Row& row);
    void InsertChildRow(long at, CPVFileTransfer* child);
    void RemoveRow(long row);
    void IndexDirty() const { m_index_dirty = true; }
    void RebuildIndex() const;
    long RowOf(const CPVFileTransfer* transfer) const;
    void Forget(CPVFileTransfer* root);
    // Forget for every top-level row at once (the list is emptied).
    void ForgetAll();
    // Asks the observer to share the direction's budget again.
    void Reshare(bool upload);
    void TryFreeDeleted(size_t index);
    // A deleted download whose part files a listed transfer of the same
    // target and id uses now (the same download added again and started
    // before the old workers ended) leaves them to it; true when it did.
    bool LeavePartsInUse(CPVFileTransfer& deleted) const;
    // Which top-level rows a delete pass takes.
    enum class DeletePick { Selected, Finished, All };
    void DeleteTopLevelRows(DeletePick pick);
    // Deleted transfers: freed at once when nothing of theirs runs or is
    // awaited, else kept on the delete list.
    void ReleaseDeleted(std::vector<std::unique_ptr<CPVFileTransfer>> deleted);
    void FreeDeleted(std::vector<std::unique_ptr<CPVFileTransfer>> freed);
    // Removes at once the part files of deleted downloads whose workers still run.
    void RemoveRunningPartFiles(const std::vector<CPVFileTransfer*>& running);
    // Starts or ends gathering this thread's debug lines (a restore's).
    void GatherDebugLog(bool gather);
    // Runs `ask`, which may open a dialog, with the gathered debug lines
    // written first and none gathered while it runs: a dialog's loop may
    // last, and whatever runs in it logs at once.
    bool AskWithDebugLogWritten(const std::function<bool()>& ask);

    PVTransferQueueHost& m_host;
    PVTransferRowStoreObserver* m_observer = nullptr;
    std::vector<std::unique_ptr<Row>> m_rows;
    std::vector<Deleted> m_delete_list;
    // Deleted rows whose transfers wait to be released, and the rows
    // themselves: taken out of the list at once, freed later.
    std::vector<std::unique_ptr<CPVFileTransfer>> m_pending_release;
    std::vector<std::unique_ptr<Row>> m_discarded_rows;
    // The indexes an all-rows delete emptied, freed with the rows' first
    // slice: freeing their many small nodes at once left the allocator a
    // long merge to do at the next paint's first large allocation.
    struct Forgotten;
    std::unique_ptr<Forgotten> m_forgotten;
    std::array<PVDirectionCounters, 2> m_counters;
    // Kept counts per top-level tree, and the trees with running files.
    PVFlatTable<Contribution> m_contributions;
    std::array<std::unordered_set<CPVFileTransfer*>, 2> m_running_roots;
    // Top-level folder transfers (the only rows whose tree hides others).
    std::unordered_set<const CPVFileTransfer*> m_folder_roots;
    // Row of every shown transfer, and top-level transfers by the hash of
    // their match key (kept UTF-8): a lookup compares the keys themselves.
    mutable PVFlatTable<long> m_row_of;
    PVFlatTable<const CPVFileTransfer*> m_by_key;
    mutable bool m_index_dirty = false;
    bool m_selection_moved = false;
    // The last save of the queue failed (reported in the activity log).
    bool m_save_failed = false;
    // The saved queue was restored (or emptied) in this run.
    bool m_saved_queue_restored = false;
    bool m_gathering_debug_log = false;
    // Room kept from one save of the queue to the next (see WriteSavedQueue).
    std::vector<std::string_view> m_saved_values;  // the rows' entries
    std::string m_saved_lines;                     // UTF-8
    std::string m_saved_address;                   // UTF-8, a masked address of the save
};

// Per-row functions for ForEachItem.
long DeleteTransferByPos(PVTransferRowStore& rows, long row);
long ClearFinishedTransferByPos(PVTransferRowStore& rows, long row);
long MoveUpByPos(PVTransferRowStore& rows, long row);
long MoveToTopByPos(PVTransferRowStore& rows, long row);

// Whether a worker of the transfer's tree still runs.
namespace pvtree {
bool HoldsWorker(const CPVFileTransfer& transfer);
}  // namespace pvtree
