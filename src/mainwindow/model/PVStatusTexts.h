#pragma once

// The texts that the connected state's tick shows: the window title with the
// two transfer summaries, and the status line's fields 1 to 4.

#include <wx/string.h>

#include <cstdint>

// One direction's transfers: files listed, completed, active, and the total
// speed in kB/s.
struct PVTransferSummary {
    int files = 0;
    int completed = 0;
    int active = 0;
    float speed = 0;
};

struct PVTickTexts {
    wxString title;
    // Status fields 1 to 4: uploads, downloads, bandwidth left, disk space left.
    wxString fields[4];
};

wxString UploadsSummary(const PVTransferSummary& uploads);
wxString DownloadsSummary(const PVTransferSummary& downloads);
PVTickTexts MakeTickTexts(const wxString& baseTitle, const PVTransferSummary& uploads,
                          const PVTransferSummary& downloads, int64_t bandwidthLeft, int64_t diskspaceLeft);
