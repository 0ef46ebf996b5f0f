/*
 * Joins a real PVTransferQueue to a recording host in both directions. The queue asks this object
 * for limits, flags and confirmations, while transfers built on it have their list calls passed
 * back to the queue's scheduler and rows. Those overrides replace the recording ones of the base,
 * so started, finished, refreshed and resumePointSaves are not filled here. A test sets the public
 * fields that serve as answers, adds rows with the Add methods, then reads the counters and lists.
 */
#pragma once

// The transfer queue over the recording transfer host: transfers built with
// this host reach the queue for their list calls (child starts, finishes,
// refreshes) and take its direction budgets, as in the program.

#include <wx/intl.h>

#include <memory>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVTransferQueue.h"
#include "TempDir.h"
#include "TransferTestHost.h"

// The base is built before the members and destroyed after them, so its recording vectors outlive
// the queue and the transfers in its rows.
class QueueTestHost : public RecordingTransferHost, public PVTransferQueueHost {
public:
    QueueTestHost() : queue(*this) {}

    // PVTransferHost: the list's calls go to the queue.
    bool TransferFile(CPVFileTransfer& transfer) override {
        return queue.Scheduler().TransferFile(&transfer, true);
    }
    void FinishedTransfer(CPVFileTransfer& transfer) override {
        queue.Scheduler().FinishedTransfer(&transfer);
    }
    void RefreshTransfer(CPVFileTransfer& transfer) override {
        queue.Rows().RefreshTransfer(&transfer, false);
    }
    void SaveResumePoint(CPVFileTransfer& transfer) override { queue.Rows().SaveResumePoint(&transfer); }
    bool IsJoinPathChosen(const wxString& path, const CPVFileTransfer& asking) override {
        return queue.Rows().IsJoinPathChosen(path, &asking);
    }
    // The base's uploadBudget and downloadBudget have no effect here, as the cells come from the
    // scheduler.
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) override {
        return queue.Scheduler().GetDirectionBudget(upload);
    }
    void DebugLog(const wxString& text) override { debugLog += text; }

    // PVTransferQueueHost
    bool IsRunning() override { return true; }
    bool IsLoggedIn() override { return loggedIn; }
    int GetMaxSimultaneous(bool upload) override { return upload ? maxUploads : maxDownloads; }
    int GetSpeedBudget(bool upload) override { return upload ? uploadBudgetKB : downloadBudgetKB; }
    // Only the latest speed of each direction is kept, but the counter is common to both: one
    // report for uploads and one for downloads make shares 2.
    void SetCurrentSpeed(bool upload, float speed) override {
        (upload ? uploadSpeed : downloadSpeed) = speed;
        ++shares;
    }
    // Two keys are answered from fields; for other keys the caller's own fallback comes back, so
    // the queue then behaves as with an unset configuration.
    bool ReadFlag(const wxString& key, bool fallback) override {
        if (key == "AutoResumeNextTransfer") {
            return autoNext;
        }
        if (key == "AutoClearCompletedTransfers") {
            return autoClear;
        }
        return fallback;
    }
    void ShowMessage(const wxString& text) override { activity.push_back(text); }
    // Declaring the one-argument ShowMessage hides the base's overload, so this one is declared
    // again beside it. Its texts land in messages, not in activity, and a popup still runs
    // whileBoxShows.
    void ShowMessage(const wxString& text, bool popup) override {
        RecordingTransferHost::ShowMessage(text, popup);
    }
    bool ConfirmCancelActive() override {
        // Counted before the answer is given, so refused cancels count too.
        ++questions;
        return confirm;
    }
    void Assert(const wxString& message) override { asserts.push_back(message); }
    void QueueChanged() override { ++saves; }
    bool ReleaseLater() override {
        // Counts only the asks answered with true; with releaseLater off the counter stands still
        // however often the queue asks.
        releaseAsks += releaseLater ? 1 : 0;
        return releaseLater;
    }

    // A download with its information in, queued.
    CPVFileTransfer* AddDownload(const wxString& id, uint64_t size = 1000,
                                 const wxString& name = wxString()) {
        // Without a name the file is called after the id: "abc" gives "abc.bin".
        const wxString file = name.empty() ? id + ".bin" : name;
        auto transfer =
            std::make_unique<CPVFileTransfer>(*this, CPVFileTransfer::Download()
                                                         .Url(id)
                                                         .File(file)
                                                         .Destination(wxString::FromUTF8(temp.Path()))
                                                         .Size(size));
        // The information goes in before the row is inserted, with the same size and file name as
        // the builder got, so the queue first sees a transfer that already has its link.
        transfer->ApplyDownloadInfo("https://fs1.localhost/get/" + id, size, file);
        // Taken before the move, which leaves the unique_ptr empty. The queue owns the transfer
        // from then on, so the returned pointer is good only while the queue keeps it.
        CPVFileTransfer* added = transfer.get();
        queue.Rows().InsertRow(std::move(transfer));
        return added;
    }
    // An upload of a small local file, queued.
    CPVFileTransfer* AddUpload(const std::string& name) {
        // The file, 100 bytes long, has to be on disk first: the upload is built from the path
        // that Write returns.
        const std::string path = temp.Write("up/" + name, std::string(100, 'u'));
        auto transfer = std::make_unique<CPVFileTransfer>(
            *this, CPVFileTransfer::Upload().Path(wxString::FromUTF8(path)).Destination("0"));
        CPVFileTransfer* added = transfer.get();
        queue.Rows().InsertRow(std::move(transfer));
        return added;
    }
    // A download folder whose listing is in: `files` queued children.
    CPVFileTransfer* AddDownloadFolder(const wxString& id, int files) {
        auto folder =
            std::make_unique<CPVFileTransfer>(*this, CPVFileTransfer::Download()
                                                         .Url(id)
                                                         .File(id)
                                                         .Destination(wxString::FromUTF8(temp.Path()))
                                                         .IsFile(false)
                                                         .IncludeSubfolders(true));
        for (int i = 0; i < files; ++i) {
            // Child ids are the first six characters of the folder's id and a number: "folder77"
            // with i = 3 gives "folder03". Two folders whose ids share those six characters would
            // get children with equal ids.
            const wxString childId = wxString::Format("%s%02d", id.Left(6), i);
            auto child = std::make_unique<CPVFileTransfer>(
                *this, CPVFileTransfer::Download()
                           .Url(childId)
                           .File(childId + ".bin")
                           .Destination(wxString::FromUTF8(temp.Path()) + "/" + id)
                           .Depth(1)
                           .SubPath(id)
                           .Size(1000));
            // Each child gets its link here, so none of them has to ask for information once the
            // scheduler picks it.
            child->ApplyDownloadInfo("https://fs1.localhost/get/" + childId, 1000, childId + ".bin");
            folder->AddChild(std::move(child));
        }
        // Writing an empty file under the folder's id makes the directory that the children name
        // as their destination.
        temp.Write(std::string(id.utf8_str()) + "/.keep", "");
        folder->SetFolderReady();
        // Set after the children are in and the folder is marked ready, so the row enters the
        // queue in the Queued state.
        folder->SetState(CPVFileTransfer::State::Queued);
        CPVFileTransfer* added = folder.get();
        queue.Rows().InsertRow(std::move(folder));
        return added;
    }

    // Declared before queue, so it is destroyed after it: the directory still exists while the
    // queue lets go of its rows.
    pvtest::TempDir temp;
    // Built with a reference to this host before the fields below have their values, so a queue
    // constructor that asked for a limit or flag would read them too early.
    PVTransferQueue queue;
    bool loggedIn = true;
    int maxUploads = 1;
    int maxDownloads = 2;
    int uploadBudgetKB = 0;
    int downloadBudgetKB = 0;
    float uploadSpeed = 0;
    float downloadSpeed = 0;
    int shares = 0;  // bandwidth shares of either direction
    bool autoNext = true;
    bool autoClear = true;
    bool confirm = true;
    int questions = 0;
    int saves = 0;
    // Deleted rows wait for ReleasePending instead of going at once.
    bool releaseLater = false;
    int releaseAsks = 0;
    std::vector<wxString> activity;
    std::vector<wxString> asserts;
};
