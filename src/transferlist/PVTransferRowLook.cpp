/*
 * Works out a row's picture, its text colour and the tool states afresh from the transfers on each
 * call, so nothing here has to be updated when a transfer changes. The row-number methods fetch
 * the transfer from the queue and pass it to the static methods, where the order of the tests
 * decides which state wins.
 */
#include "PVTransferRowLook.h"

#include "PVFileTransfer.h"
#include "PVTransferQueue.h"

int PVTransferRowLook::ImageOf(long row) const {
    const CPVFileTransfer* transfer = m_queue.Rows().GetTransfer(row);
    return transfer != nullptr ? ImageIndexFor(*transfer) : 0;
}

PVRowColour PVTransferRowLook::ColourOf(long row) const {
    const CPVFileTransfer* transfer = m_queue.Rows().GetTransfer(row);
    return transfer != nullptr ? ColourFor(*transfer) : PVRowColour::Download;
}

PVToolStates PVTransferRowLook::ToolStates(bool loggedIn) const {
    PVToolStates tools;
    const long rows = m_queue.Rows().GetRowCount();
    if (rows == 0) {
        return tools;
    }
    tools.del = true;
    // Stops as soon as both tools are on, since further rows could change nothing.
    for (long row = 0; row < rows && !(tools.start && tools.pause); ++row) {
        const CPVFileTransfer& t = *m_queue.Rows().GetTransfer(row);
        tools.start = tools.start || t.IsQueued() || t.IsPaused() || t.IsError();
        tools.pause = tools.pause || t.IsActive();
    }
    if (!loggedIn) {
        tools.start = false;
        tools.pause = false;
    }
    return tools;
}

// An error hides every other state because it is tested first. An expanded folder in error gives 4
// + 5 * 2 = 14, the last of the 15 pictures; a plain file in no marked state gives 0.
int PVTransferRowLook::ImageIndexFor(const CPVFileTransfer& transfer) {
    int mark = kMarkOther;
    if (transfer.IsError()) {
        mark = kMarkError;
    } else if (transfer.IsDownloading()) {
        mark = kMarkDownloading;
    } else if (transfer.IsUploading()) {
        mark = kMarkUploading;
    } else if (transfer.IsFinished(false)) {
        mark = kMarkFinished;
    }
    int base = 0;
    if (transfer.IsFolder()) {
        // Asking without a toggle changes nothing.
        base = const_cast<CPVFileTransfer&>(transfer).IsExpanded(false) ? 2 : 1;
    }
    return mark + 5 * base;
}

// Error and completion come before depth and direction, so the sub-row colours reach only rows
// that are neither.
PVRowColour PVTransferRowLook::ColourFor(const CPVFileTransfer& transfer) {
    if (transfer.IsError()) {
        return PVRowColour::Error;
    }
    if (transfer.IsFinished(true)) {
        return PVRowColour::Complete;
    }
    if (transfer.GetDepth() > 0) {
        return transfer.IsUpload() ? PVRowColour::SubUpload : PVRowColour::SubDownload;
    }
    return transfer.IsUpload() ? PVRowColour::Upload : PVRowColour::Download;
}
