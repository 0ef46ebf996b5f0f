/*
 * Fills the free transfer slots of each direction and splits that direction's speed budget among
 * the transfers that run. Starts go through TransferFile, which checks the slot limit against the
 * direction's active list and then calls DistributeSpeed to recount that list and hand out new
 * limits. StartNextTransfer walks the rows and offers startable roots to TransferFile until it
 * reports that no more can start. Arriving download information, finished transfers and finished
 * joins update the rows first and then share the speed or fill slots again. The active lists hold
 * plain pointers, so the row store must report forgotten rows to this class as its observer.
 */
#include "PVTransferScheduler.h"

#include <wx/intl.h>

#include <algorithm>
#include <utility>

#include "PVFileTransfer.h"
#include "PVRateCell.h"
#include "PVResultTexts.h"
#include "PVTransferQueueHost.h"
#include "PVTransferRowStore.h"

namespace {

// Sorts in ascending order of speed, each file in turn placed after the
// files before it that compare equal, so that equal speeds keep the order in
// which the rows hold them.
void SortBySpeed(std::vector<CPVFileTransfer*>& files) {
    // An insertion sort that finds each place by binary search. Speeds 5, 3, 5 become 3, 5, 5: the
    // 3 goes to index 0, and the last 5 meets an equal one and stays behind it. Speeds are read
    // anew in each comparison; one that changes midway can spoil the order but not the bounds,
    // because the range shrinks in every round.
    for (size_t placed = 1; placed < files.size(); ++placed) {
        CPVFileTransfer* transfer = files[placed];
        size_t low = 0;
        size_t high = placed;
        while (low < high) {
            const size_t middle = (low + high) / 2;
            // Equal speeds move the search to the right. With a strict comparison the later file
            // would land in front of its equals and reverse their order.
            if (PVTransferScheduler::CompareSpeed(files[middle], transfer) <= 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        // Moves the file from its old index down to the found one and shifts those between up by
        // one; when both indexes are the same, nothing moves.
        std::rotate(files.begin() + static_cast<std::ptrdiff_t>(low),
                    files.begin() + static_cast<std::ptrdiff_t>(placed),
                    files.begin() + static_cast<std::ptrdiff_t>(placed) + 1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

PVTransferScheduler::PVTransferScheduler(PVTransferRowStore& rows, PVTransferQueueHost& host)
    : m_rows(rows), m_host(host) {
    // Index 0 and 1 are the two directions as Dir() numbers them, the same index that the active
    // lists use.
    m_budget[0] = std::make_shared<PVRateCell>();
    m_budget[1] = std::make_shared<PVRateCell>();
    m_rows.SetObserver(this);
}

// The row store keeps a plain pointer to this object, so it has to be withdrawn here. The row
// store must therefore outlive the scheduler.
PVTransferScheduler::~PVTransferScheduler() {
    m_rows.SetObserver(nullptr);
}

// The caller shares ownership, so the cell stays valid for a holder even after the scheduler is
// destroyed.
std::shared_ptr<PVRateCell> PVTransferScheduler::GetDirectionBudget(bool upload) const {
    return m_budget[static_cast<size_t>(Dir(upload))];
}

// Drops the pointers to transfers that the root contains, before they can be sorted or given a
// limit again. It also lowers the count that TransferFile compares with the slot limit. Only the
// list of the root's own direction is searched, which relies on children having the direction of
// their root.
void PVTransferScheduler::RootForgotten(const CPVFileTransfer& root) {
    auto& active = m_active[static_cast<size_t>(Dir(root.IsUpload()))];
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&root](const CPVFileTransfer* t) { return root.Contains(t); }),
                 active.end());
}

void PVTransferScheduler::AllForgotten() {
    for (auto& active : m_active) {
        active.clear();
    }
}

// ---------------------------------------------------------------------------
// Sharing

int PVTransferScheduler::CompareSpeed(const CPVFileTransfer* a, const CPVFileTransfer* b) {
    // A null transfer counts as one with speed 0.
    return CompareSpeedValues(a != nullptr ? a->GetSpeed() : 0.0F, b != nullptr ? b->GetSpeed() : 0.0F);
}

// The speeds must be in ascending order, so that what slow transfers leave unused passes to faster
// ones. Budget 100 with speeds 10, 30, 80: the first share is 33.3, above 10, so it runs free and
// 90 remain; the next is 45, above 30, and 60 remain; the last is capped at 60. In the order 80,
// 10, 30 the first would be capped at 33.3 and about 26.7 would go to nobody.
std::vector<float> PVTransferScheduler::ShareBudget(float budget, const std::vector<float>& speeds) {
    std::vector<float> limits(speeds.size(), 0.0F);
    float left = budget;
    const size_t n = speeds.size();
    for (size_t k = 0; k < n; ++k) {
        // The divisor counts the transfers still to be served, this one included, so it is at
        // least 1. An empty list never gets here.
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

int PVTransferScheduler::UpdateBudgetCell(bool upload) {
    // A negative setting counts as 0. The value is multiplied by 1024 for the cell, so 50 becomes
    // 51200 bytes per second, and it is widened to 64 bits first so that a large setting can't
    // overflow. The caller gets the unmultiplied value, the unit in which speeds and limits are
    // shared out.
    const int budget = std::max(0, m_host.GetSpeedBudget(upload));
    // The direction's cell caps the sum of all its workers, also before a
    // transfer has a speed of its own to share by.
    m_budget[static_cast<size_t>(Dir(upload))]->SetBytesPerSecond(static_cast<uint64_t>(budget) * 1024U);
    return budget;
}

// The order matters: the list is recounted first, then sorted because ShareBudget needs ascending
// speeds. After that it must stay unchanged until the limits are set, since limits are matched to
// transfers by index alone.
void PVTransferScheduler::DistributeSpeed(bool upload) {
    std::vector<CPVFileTransfer*>& active = m_active[static_cast<size_t>(Dir(upload))];
    m_rows.RecountRunning(upload, active);
    SortBySpeed(active);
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

// Sorts a copy, so the caller's list keeps its order.
std::vector<CPVFileTransfer*> PVTransferScheduler::OrderBySpeed(const std::vector<CPVFileTransfer*>& files) {
    std::vector<CPVFileTransfer*> sorted = files;
    SortBySpeed(sorted);
    return sorted;
}

// ---------------------------------------------------------------------------
// Starting and stopping

bool PVTransferScheduler::TransferFile(CPVFileTransfer* transfer, bool quiet) {
    // A deleted download's part files go before another may write them.
    m_rows.ReleaseAllPending();
    // The result tells a caller that is filling slots whether to stop: true means that no further
    // start makes sense now, false that the next transfer may be tried.
    if (transfer == nullptr) {
        m_host.Assert("transfer");
        return false;
    }
    // Without a login no other row could start either, so true ends the walk in StartNextTransfer.
    if (!m_host.IsLoggedIn()) {
        return true;
    }
    const bool upload = transfer->IsUpload();
    // A folder is judged by whether it still has something to start, a single file by its state
    // alone.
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
    // The list is as long as the last recount left it, less the roots forgotten since. A limit of
    // 0 or below starts nothing.
    if (m_active[d].size() < most) {
        // The budget holds from a new worker's first byte on.
        UpdateBudgetCell(upload);
        if (transfer->IsFolder()) {
            m_host.DebugLog("Folder has queued files or doesn't have an ID, starting folder\n");
            transfer->Start();
            // Starting a folder can leave it waiting for information or already finished; setting
            // a running state then would hide that.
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
    // A child's start changes its folder too, so the root's counts are renewed before the speed is
    // shared.
    const long root = m_rows.RootRowContaining(transfer);
    if (root >= 0) {
        m_rows.Recount(m_rows.GetTransfer(root));
    }
    m_rows.RefreshTransfer(transfer, false);
    DistributeSpeed(upload);
    // DistributeSpeed has just recounted the list, so a start made above is included: with a limit
    // of 3 and two running before, the third start returns true.
    return m_active[d].size() >= most;
}

long StartTransferByPos(PVTransferScheduler& scheduler, long row) {
    CPVFileTransfer* transfer = scheduler.Rows().GetTransfer(row);
    if (transfer == nullptr) {
        scheduler.Rows().Host().Assert("Invalid item on transfer list");
        return row;
    }
    // Rows inside a folder are left alone; they start through their root.
    if (transfer->GetDepth() == 0) {
        // TransferFile turns away a single file in the error state, so it is queued first. A
        // paused one queued here takes the Start path there, not Resume.
        if (transfer->IsError() || transfer->IsPaused()) {
            transfer->SetState(CPVFileTransfer::State::Queued);
        }
        scheduler.TransferFile(transfer, false);
    }
    return row;
}

long StopTransferByPos(PVTransferScheduler& scheduler, long row) {
    CPVFileTransfer* transfer = scheduler.Rows().GetTransfer(row);
    if (transfer == nullptr) {
        scheduler.Rows().Host().Assert("Invalid item on transfer list");
        return row;
    }
    // Queued transfers are not touched, so stopping leaves them waiting in the queue.
    if (transfer->GetDepth() == 0 && transfer->IsActive()) {
        transfer->Pause();
        if (transfer->IsFolder()) {
            scheduler.Rows().RefreshSubItemsAfter(row, nullptr, false);
        }
    }
    return row;
}

void PVTransferScheduler::StartItems() {
    m_rows.ForEachItem([this](PVTransferRowStore&, long row) { return StartTransferByPos(*this, row); },
                       false);
    // The toolbar is updated once after the whole pass, not for each row.
    m_rows.UpdateToolbar();
}

void PVTransferScheduler::StopItems() {
    m_rows.ForEachItem([this](PVTransferRowStore&, long row) { return StopTransferByPos(*this, row); },
                       false);
    m_rows.UpdateToolbar();
}

void PVTransferScheduler::StartSelectedItems() {
    m_rows.ForEachItem([this](PVTransferRowStore&, long row) { return StartTransferByPos(*this, row); },
                       true);
    m_rows.UpdateToolbar();
}

void PVTransferScheduler::StopSelectedItems() {
    m_rows.ForEachItem([this](PVTransferRowStore&, long row) { return StopTransferByPos(*this, row); }, true);
    m_rows.UpdateToolbar();
}

// Goes from the top row down, so list order is the priority. It doesn't stop at the first start
// but goes on until TransferFile returns true, which fills several free slots in one call.
void PVTransferScheduler::StartNextTransfer(bool upload) {
    if (!m_host.ReadFlag("AutoResumeNextTransfer", true)) {
        return;
    }
    bool waitsForInfo = false;
    for (long row = 0; row < m_rows.GetRowCount(); ++row) {
        CPVFileTransfer* transfer = m_rows.GetTransfer(row);
        // Paused roots are passed over, so that a transfer stopped on purpose is not started again
        // by a slot becoming free.
        if (transfer->GetDepth() != 0 || transfer->IsUpload() != upload || transfer->IsPaused() ||
            transfer->IsFinished(true)) {
            continue;
        }
        if (!transfer->IsStartable()) {
            // Remembers a single download that could have used a slot but still lacks its
            // information. One with a start already pending is left out, as it starts by itself
            // when the information comes.
            waitsForInfo = waitsForInfo || (!upload && !transfer->IsFolder() && transfer->IsGettingInfo() &&
                                            !transfer->IsStartPending());
            continue;
        }
        if (TransferFile(transfer, true)) {
            return;
        }
    }
    // Reached only when the walk ran out of rows without being told to stop. An early return
    // leaves the flag as it was.
    if (!upload) {
        m_slot_waits_for_info = waitsForInfo;
    }
}

void PVTransferScheduler::CheckErroredTransfers() {
    for (long row = 0; row < m_rows.GetRowCount(); ++row) {
        CPVFileTransfer* transfer = m_rows.GetTransfer(row);
        if (transfer->GetDepth() != 0 || !transfer->HasError()) {
            continue;
        }
        // StartTransferByPos puts the root back in the queue before starting it, so the slot limit
        // applies to automatic retries as well.
        if (transfer->CheckAutoResume()) {
            StartTransferByPos(*this, row);
        }
        transfer->MarkDirty();
        m_rows.RefreshTransferData(row, false);
        if (transfer->IsFolder()) {
            m_rows.RefreshSubItemsAfter(row, nullptr, true);
        }
    }
}

void PVTransferScheduler::FinishedTransfer(CPVFileTransfer* transfer) {
    if (transfer == nullptr) {
        m_host.Assert("transfer");
        return;
    }
    const bool autoClear = m_host.ReadFlag("AutoClearCompletedTransfers", true);
    // Kept now because clearing the row below may remove the transfer, while the direction is
    // still needed to share the speed.
    const bool upload = transfer->IsUpload();
    // The name of the file a join is to make is on disk before the join can
    // make it: a crash right after the join then finds the file, not a
    // download to fetch again.
    if (transfer->PrepareJoin()) {
        m_rows.SaveQueue();
    }
    transfer->FinishTransfer(true);
    m_rows.RefreshTransfer(transfer, true);
    long row = m_rows.RootRowContaining(transfer);
    if (row >= 0) {
        CPVFileTransfer* root = m_rows.GetTransfer(row);
        if (root != transfer) {
            if (!root->IsFolder()) {
                m_host.Assert("The row holding a finished child is no folder");
            }
            // The folder finishes itself, once, when every child is done
            // (joins included).
            root->UpdateFolderTotals(0);
            // False means that the folder still has open children. It must then not be cleared, so
            // its progress is saved and shown and the work ends here.
            if (!root->UpdateFolderStatus()) {
                m_rows.SaveQueue();
                m_rows.RefreshTransferData(row, true);
                m_rows.RefreshSubItemsAfter(row, transfer, false);
                return;
            }
            // Looked up again, because the row number may no longer hold after the folder has
            // finished.
            row = m_rows.RootRowContaining(transfer);
            if (row >= 0) {
                m_rows.RefreshSubItemsAfter(row, nullptr, false);
            }
        }
    }
    if (row >= 0) {
        if (autoClear) {
            ClearFinishedTransferByPos(m_rows, row);
        } else {
            m_rows.GetTransfer(row)->MarkDirty();
            m_rows.RefreshTransferData(row, false);
        }
    }
    DistributeSpeed(upload);
    m_rows.UpdateToolbar();
    // Saved last, so that the stored queue already reflects a cleared row.
    m_rows.SaveQueue();
}

void PVTransferScheduler::JoinFinished(CPVFileTransfer* transfer) {
    if (transfer == nullptr) {
        return;
    }
    // A transfer marked for deletion while its join ran is removed now, before anything below
    // treats it as a listed row.
    if (m_rows.IsOnDeleteList(transfer)) {
        m_rows.DeleteMarkedTransfer(transfer, nullptr);
        return;
    }
    const long row = m_rows.RootRowContaining(transfer);
    if (row < 0) {
        return;
    }
    transfer->MarkDirty();
    m_rows.RefreshTransfer(transfer, false);
    CPVFileTransfer* root = m_rows.GetTransfer(row);
    // A join can be the last thing a folder waits for, so its status is worked out again before
    // the test for clearing. A single file is its own root and skips this.
    if (root != transfer && root->IsFolder()) {
        root->UpdateFolderStatus();
    }
    root->MarkDirty();
    if (m_host.ReadFlag("AutoClearCompletedTransfers", true) && root->IsFinished(false)) {
        ClearFinishedTransferByPos(m_rows, row);
    } else {
        m_rows.RefreshTransferData(row, false);
    }
    DistributeSpeed(transfer->IsUpload());
    m_rows.UpdateToolbar();
    m_rows.SaveQueue();
}

// The meaning of the arguments depends on the name. With a name, the text is the link and the
// number is the size; with an empty name, the number is a result code and the text belongs to that
// code.
void PVTransferScheduler::UpdateDownloadInfo(CPVFileTransfer* transfer, const wxString& name,
                                             const wxString& urlOrText, int64_t sizeOrCode) {
    if (transfer == nullptr) {
        m_host.Assert("Invalid subitem on transfer list when updating the download info.");
        return;
    }
    const long row = m_rows.RootRowContaining(transfer);
    if (row < 0) {
        return;  // deleted meanwhile
    }
    CPVFileTransfer* root = m_rows.GetTransfer(row);
    // The error's message box and a start's question run loops of their own,
    // in which the row may be deleted: the transfer is not read after them.
    const bool upload = transfer->IsUpload();
    if (name.empty()) {
        if (upload) {
            m_host.Assert("!isupload");
        }
        // Code 0 carries an error text, 1 a cancelled password and 2 a password to try. The first
        // two give up on this transfer, so the next one is started; the third keeps it going and
        // starts no other.
        switch (sizeOrCode) {
            case 0:
                m_host.DebugLog(
                    wxString::Format("Marking transfer with id %s as errored\n", transfer->GetRemoteID()));
                transfer->SetError(urlOrText);
                m_rows.RefreshTransfer(transfer, true);
                StartNextTransfer(upload);
                break;
            case 1:
                if (!urlOrText.empty()) {
                    m_host.Assert("text.IsEmpty()");
                }
                // A single file is taken off the list. A child only gets an error, so that its
                // folder and the other children stay.
                if (root == transfer) {
                    DeleteTransferByPos(m_rows, row);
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
        m_rows.UpdateToolbar();
        return;
    }
    // Tested before the activity check, so that a running transfer can still receive its link;
    // other running transfers ignore the information. A negative size is raised to 0 in both
    // branches, as the unsigned conversion would turn -1 into 18446744073709551615.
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
        // Read before the information is applied, because that ends the wait and the answer is
        // needed again further down.
        const bool startPending = transfer->IsStartPending();
        if (startPending) {
            m_host.DebugLog("File was waiting for start\n");
        }
        // The transfer takes the link, the size (known from now on, an empty
        // file too), the name while it is still the id (a name the user
        // chose stays), ends its wait for the information and starts when a
        // start was asked meanwhile.
        transfer->ApplyDownloadInfo(urlOrText, static_cast<uint64_t>(std::max<int64_t>(0, sizeOrCode)), name);
        if (m_rows.RootRowContaining(transfer) < 0) {
            m_rows.UpdateToolbar();
            return;  // deleted while the start asked about an existing file
        }
        m_host.DebugLog(
            wxString::Format("File size set to %lli\n", static_cast<long long>(transfer->GetSize())));
        m_rows.RefreshTransfer(transfer, true);
        const long shown = m_rows.RootRowContaining(transfer);
        // When the transfer is a child, the folder's own row is refreshed as well.
        if (m_rows.GetTransfer(shown) != transfer) {
            m_rows.RefreshTransferData(shown, false);
        }
        // Takes up a slot that StartNextTransfer could not fill. If the only waiting download
        // lacked its information, that walk set the flag; now the download is queued and a new
        // walk can start it. The flag is cleared first because the new walk may set it again for
        // another download.
        if (!startPending && m_slot_waits_for_info && transfer->GetDepth() == 0) {
            m_slot_waits_for_info = false;
            StartNextTransfer(false);
        }
    }
    m_rows.UpdateToolbar();
}
