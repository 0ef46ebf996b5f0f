/*
 * Moves the interface switches, the font text and the list colours between the configuration and
 * plain fields, then makes the running program follow them. Load and Save both walk kColours, so a
 * row's place in that table ties its key and labels to a slot of the colours array. There is no
 * check step: the texts are written as the fields hold them.
 */
#include "PVInterfaceSettings.h"

#include <wx/confbase.h>

#include "PVPreferenceKeys.h"
#include "PVPreferencesHost.h"
#include "PVSettingsForms.h"

// The keys must also stand in the preference key table, where Load looks up their defaults; a key
// missing there would default to an empty text. Reordering rows also reorders the slots of
// colours.
const PVInterfaceSettings::ColourRow PVInterfaceSettings::kColours[kColourCount] = {
    {"ListColourDownload", "Downloads:", "Choose the colour for the queued downloads",
     "Choose the colour for the queued downloads", 5},
    {"ListColourSubDownload",
     "Subitems of download folders:", "Choose the colour for the subitems of the download folders",
     "Choose the colour for the subitems of the download folders", 10},
    {"ListColourUpload", "Uploads:", "Choose the colour for the queued uploads",
     "Choose the colour for the queued uploads", 5},
    {"ListColourSubUpload",
     "Subitems of upload folders:", "Choose the colour for the subitems of the upload folders",
     "Choose the colour for the subitems of the upload folders", 10},
    {"ListColourComplete", "Completed transfers:", "Choose the colour for the completed transfers",
     "Choose the colour for the completed transfers", 5},
    {"ListColourError", "Errored transfers:", "Choose the colour for errored transfers",
     "Choose the colour for erored transfers", 5},
};

PVInterfaceSettings PVInterfaceSettings::Load(const wxConfigBase& config) {
    PVInterfaceSettings s;
    // This switch is stored as the number 0 or 1, not as "Yes" or "No", so it needs ReadLong here
    // and a long in Save.
    s.hideLocalBrowser = ReadLong(config, "HideLocalBrowser", 0) != 0;
    s.showTray = ReadFlag(config, "ShowSystemTray", "Yes");
    s.minimizeToTray = ReadFlag(config, "MinimizeToSystemTray", "No");
    s.minimizeOnClose = ReadFlag(config, "MinimizeOnClose", "No");
    s.stealFocus = ReadFlag(config, "StealFocus", "No");
    s.font = ReadText(config, "DefaultFont");
    for (int i = 0; i < kColourCount; ++i) {
        s.colours[i] = ReadText(config, kColours[i].key, PreferenceDefault(kColours[i].key));
    }
    return s;
}

void PVInterfaceSettings::Save(wxConfigBase& config, PVPreferencesHost& host) const {
    config.Write("/HideLocalBrowser", hideLocalBrowser ? 1L : 0L);
    WriteFlag(config, "ShowSystemTray", showTray);
    WriteFlag(config, "MinimizeToSystemTray", minimizeToTray);
    WriteFlag(config, "MinimizeOnClose", minimizeOnClose);
    WriteFlag(config, "StealFocus", stealFocus);
    for (int i = 0; i < kColourCount; ++i) {
        config.Write(wxString("/") + kColours[i].key, colours[i]);
    }
    config.Write("/DefaultFont", font);
    // Both calls follow the writes, because LoadColours makes the transfer list read the colour
    // keys again.
    host.EnableTray(showTray);
    host.LoadColours();
}
