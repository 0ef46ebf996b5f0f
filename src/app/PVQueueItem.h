#pragma once

// One pending addition to the transfer list and what takes it.

#include <wx/string.h>

#include <cstdint>

// The things to add (one per line) and how to add them.
struct CPVQueueItem {
    wxString text;
    // Take the destination from the browsers' current folders.
    bool usecurrentfolder = false;
    // The downloads come from another user's shared folder.
    bool shared = false;
    // A restored or programmatic addition: no sound, no folder-add dialog.
    bool quiet = false;
    bool includesubfolders = false;
    // Size in bytes of a folder when the caller already knows it; 0 = unknown.
    int64_t size = 0;
};

// What takes pending additions: the transfer list's queue.
class PVQueueItemTarget {
public:
    virtual ~PVQueueItemTarget() = default;
    virtual void QueueItem(const CPVQueueItem& item) = 0;
};
