/*
 * Builds the speed-dial menu as a flat list: the download block, a separator, then the upload
 * block, both made by AddDirection. With a limit set, a block is a header, the full speed and five
 * shares of it; without one, it is a header, a checked "Unlimited" and a disabled hint. Position,
 * command id and stored index run in step, which ties the checked entry to the setting.
 */
#include "PVSpeedDial.h"

#include <wx/intl.h>

#include "PVCommandIds.h"
#include "PVMiscFunctions.h"

namespace {

// The texts and the first command id in which the two blocks differ.
struct Direction {
    wxString header;
    int firstId;
    wxString maxHelp;          // "Set ... speed limit to "
    wxString shareHelpFormat;  // "... to %d%% of the limit on preferences"
    wxString hintLabel;
    wxString hintHelp;
};

// Uses the ids from firstId to firstId + 5, so the ranges of the two directions must not overlap.
void AddDirection(std::vector<PVSpeedDialEntry>& menu, const Direction& direction, long limitKB,
                  long stored) {
    using Kind = PVSpeedDialEntry::Kind;
    menu.push_back({Kind::Header, -1, direction.header, wxString(), true, false});
    // The limit is in kB/s while FormatSpeed is given bytes: 200 becomes 204800.
    const double bytes = static_cast<double>(limitKB) * 1024.0;
    // Without a limit there are no shares to choose, so a stored index is ignored and "Unlimited"
    // is the checked entry.
    const long index = limitKB != 0 ? SpeedDialIndex(stored) : 0;
    PVSpeedDialEntry full;
    full.id = direction.firstId;
    if (limitKB != 0) {
        full.label = "100% (" + FormatSpeed(static_cast<float>(bytes)) + ")";
        full.help = direction.maxHelp + _("max");
    } else {
        full.label = _("Unlimited");
        full.help = direction.maxHelp + _("unlimited");
    }
    full.checked = index == 0;
    menu.push_back(full);
    if (limitKB == 0) {
        // The hint takes the id that the 10% entry has when a limit is set; the two never appear
        // in the same block.
        menu.push_back(
            {Kind::Radio, direction.firstId + 1, direction.hintLabel, direction.hintHelp, false, false});
        return;
    }
    static const int kShares[] = {10, 25, 50, 75, 90};
    // Share i belongs to stored index i + 1, since index 0 is the full speed. Stored 3 checks i =
    // 2, the 50% entry with id firstId + 3; a limit of 200 kB/s then shows the speed for 102400
    // bytes.
    for (int i = 0; i < 5; ++i) {
        const int share = kShares[i];
        PVSpeedDialEntry entry;
        entry.id = direction.firstId + 1 + i;
        entry.label = wxString::Format(_("%d%%"), share) + " (" +
                      FormatSpeed(static_cast<float>(bytes * share / 100.0)) + ")";
        if (share == 90) {
            entry.label += _(" (Recommended)");
        }
        entry.help = wxString::Format(direction.shareHelpFormat, share);
        entry.checked = index == i + 1;
        menu.push_back(entry);
    }
}

}  // namespace

// Falling back to 0 selects the full limit, so one entry of a block is checked whatever was
// stored.
long SpeedDialIndex(long stored) {
    return stored >= 0 && stored <= 5 ? stored : 0;
}

std::vector<PVSpeedDialEntry> BuildSpeedDialMenu(long downloadLimitKB, long uploadLimitKB, long downloadIndex,
                                                 long uploadIndex) {
    std::vector<PVSpeedDialEntry> menu;
    AddDirection(menu,
                 {_(" - Download - "), pvcmd::kSpeedDialDownloadFirst, _("Set download speed limit to "),
                  _("Set download speed limit to %d%% of the limit on preferences"),
                  _("Please specify your download speed limit in preferences"),
                  _("Please specify your download speed limit in preferences.")},
                 downloadLimitKB, downloadIndex);
    menu.push_back({PVSpeedDialEntry::Kind::Separator, -1, wxString(), wxString(), true, false});
    AddDirection(menu,
                 {_(" - Upload - "), pvcmd::kSpeedDialUploadFirst, _("Set upload speed limit to "),
                  _("Set upload speed limit to %d%% of the limit on preferences"),
                  _("Please specify your upload speed limit in preferences"),
                  _("Please specify your upload speed limit in preferences.")},
                 uploadLimitKB, uploadIndex);
    return menu;
}
