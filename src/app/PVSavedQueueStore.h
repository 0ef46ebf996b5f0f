#pragma once

// A configuration store that keeps the saved transfer queue's group
// ("QueuedFiles", entries "File%.4i") as text of its own inside the same
// file: with thousands of entries the toolkit's per-entry bookkeeping would
// cost more than writing the file, and the queue is saved at every change.

#include <wx/string.h>

#include <string_view>
#include <utility>
#include <vector>

class PVSavedQueueStore {
public:
    virtual ~PVSavedQueueStore() = default;

    // Makes the group hold exactly `values` (UTF-8) as File0000, File0001, ... and
    // writes the whole store to its file at once. On failure `error` says why
    // and the file keeps what it held; the next call tries again.
    virtual bool ReplaceQueueGroup(const std::vector<std::string_view>& values, wxString& error) = 0;

    // The group's entries (key, value) in the order of the file; false when
    // the group is held by the toolkit's object (it was changed through the
    // ordinary interface) and must be read through it.
    virtual bool ReadQueueGroup(std::vector<std::pair<wxString, wxString>>& entries) = 0;
};
