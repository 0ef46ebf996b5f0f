#pragma once

// The speed-dial menu as data: for the download and the upload rate limits
// (kB/s, 0 = unlimited) and the stored speed-dial indexes, the entries of the
// menu with their labels, help texts and states. No window is needed.

#include <wx/string.h>

#include <vector>

struct PVSpeedDialEntry {
    enum class Kind { Header, Radio, Separator };
    Kind kind = Kind::Radio;
    int id = -1;  // -1 for headers and separators
    wxString label;
    wxString help;
    bool enabled = true;
    bool checked = false;
};

// A stored index as the menu and the limits read it: anything outside 0..5 is 0.
long SpeedDialIndex(long stored);

std::vector<PVSpeedDialEntry> BuildSpeedDialMenu(long downloadLimitKB, long uploadLimitKB, long downloadIndex,
                                                 long uploadIndex);
