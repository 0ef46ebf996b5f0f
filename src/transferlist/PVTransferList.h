#pragma once

// What the main window and the rest of the program use of the transfer list.
// The list is a window of the notebook; it takes pending additions, drives
// its transfers on each tick of the connected state and keeps the saved queue.

#include <wx/string.h>

#include "PVActionTarget.h"
#include "PVDropTargetOwner.h"
#include "PVExternalLink.h"
#include "PVListBrowsers.h"

class PVTransferHost;
class PVTransferQueue;
class wxWindow;

class PVTransferList : public PVQueueItemTarget {
public:
    ~PVTransferList() override = default;

    virtual wxWindow* GetWindow() = 0;
    virtual PVActionTarget& GetActionTarget() = 0;
    virtual PVDropTargetOwner& GetDropTargetOwner() = 0;
    // The rows, scheduling and sharing behind the window (null in a list
    // that has none).
    virtual PVTransferQueue* GetQueue() { return nullptr; }
    // Reads the row colours again after the preferences changed them.
    virtual void LoadColours() {}
    // What the list's new transfers reach the program through. Until it is
    // given, nothing is added or restored and the saved queue is left alone.
    virtual void SetTransferHost(PVTransferHost* host) { static_cast<void>(host); }
    // What the list asks of the browsers beside it and of their dialogs.
    virtual void SetBrowsers(PVListBrowsers browsers) { static_cast<void>(browsers); }

    // Takes at most one pending addition (may open dialogs).
    virtual void ProcessQueue() = 0;
    // Restarts errored transfers that are due.
    virtual void CheckErroredTransfers() = 0;
    // Fills the list from the saved queue.
    virtual void Populate() = 0;
    // Rewrites the saved queue from the list's rows.
    virtual void SaveQueue() = 0;
    // Deletes the saved queue and every row.
    virtual void ClearQueue() = 0;
    // Explains that the account may not upload (download) and offers the
    // upgrade page.
    virtual void CheckAccountAllowance(bool upload) = 0;
    // Sets the tool bar's transfer tools for the list's selection.
    virtual void UpdateToolbar() = 0;

    virtual int GetTotalUploads() const = 0;
    virtual int GetCompletedUploads() const = 0;
    virtual int GetActiveUploads() const = 0;
    virtual int GetTotalDownloads() const = 0;
    virtual int GetCompletedDownloads() const = 0;
    virtual int GetActiveDownloads() const = 0;
    virtual int GetRowCount() const = 0;
};
