#pragma once

// What a directory scan reports its progress to: the progress dialog of the
// file-properties dialog, or a fake in tests.

#include <wx/string.h>

class PVDirScanProgress {
public:
    virtual ~PVDirScanProgress() = default;
    // Shows the text in the indeterminate form of progress; false when the
    // user asked to cancel.
    virtual bool Pulse(const wxString& text) = 0;
};
