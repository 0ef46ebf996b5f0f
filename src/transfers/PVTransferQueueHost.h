#pragma once

#include <wx/string.h>

#include <string>

// What the queue asks of the program and tells its view. Main thread only.
class PVTransferQueueHost {
public:
    virtual ~PVTransferQueueHost() = default;

    virtual bool IsRunning() = 0;
    virtual bool IsLoggedIn() = 0;
    virtual int GetMaxSimultaneous(bool upload) = 0;
    // The direction's budget in KB/s (rate limit × dial), 0 for none.
    virtual int GetSpeedBudget(bool upload) = 0;
    // The total speed of a direction after a share, kB/s.
    virtual void SetCurrentSpeed(bool upload, float speed) = 0;
    // A "Yes"/"No" setting.
    virtual bool ReadFlag(const wxString& key, bool fallback) = 0;
    virtual void DebugLog(const wxString& text) = 0;
    // The same text in UTF-8, as the debug log writes it: a host that writes
    // UTF-8 takes it without converting it back and forth.
    virtual void DebugLogUtf8(const std::string& text) {
        DebugLog(wxString::FromUTF8(text.data(), text.size()));
    }
    // The debug log entries this thread makes until GatherDebugLog(false)
    // may be written together (see PVDebugLog::BeginGather). The queue ends
    // it before anything that may open a dialog.
    virtual void GatherDebugLog(bool gather) { static_cast<void>(gather); }
    // A line in the activity log.
    virtual void ShowMessage(const wxString& text) = 0;
    // "You are about to cancel one or more active transfers. Are you sure?"
    virtual bool ConfirmCancelActive() = 0;
    // A failed check that the program reports and goes on from.
    virtual void Assert(const wxString& message) { DebugLog("Assertion: " + message + "\n"); }

    // The view: rows were added, removed or moved (selection included); one
    // row changed; what the rows allow the tool bar's transfer tools to do
    // may have changed; bulk changes.
    virtual void RowsChanged() {}
    virtual void RowChanged(long row) { static_cast<void>(row); }
    virtual void ToolsChanged() {}
    virtual void BeginBulk() {}
    virtual void EndBulk() {}
    // The queue's rows changed in a way worth keeping across runs.
    virtual void QueueChanged() {}
    // Deleted rows wait to be released: call ReleasePending soon, after the
    // view shows the change, in slices. False when the host cannot; the
    // queue then releases them at once.
    virtual bool ReleaseLater() { return false; }
};
