/*
 * Loads and saves the sound switch and one file path per event. The kEvents index ties each key
 * and default file to its slot in paths, so Load and Save walk the same table.
 */
#include "PVSoundSettings.h"

#include <wx/confbase.h>
#include <wx/filename.h>

#include "PVSettingsForms.h"

const PVSoundSettings::Event PVSoundSettings::kEvents[kEventCount] = {
    {"Transfer finished", "SoundTransferFinished", "transfer_finished.wav"},
    {"Transfer failed", "SoundTransferErrored", "transfer_error.wav"},
    {"Transfer added to queue", "SoundTransferAdded", "transfer_added.wav"},
};

PVSoundSettings PVSoundSettings::Load(const wxConfigBase& config, const wxString& programFolder) {
    PVSoundSettings s;
    s.enabled = ReadFlag(config, "UseSoundEvents", "No");
    for (int i = 0; i < kEventCount; ++i) {
        // Joined without a separator, so programFolder must end with one.
        const wxString fallback = programFolder + kEvents[i].defaultFile;
        const wxString path = ReadText(config, kEvents[i].key, fallback);
        // The default itself is not checked for existence.
        s.paths[i] = wxFileName::FileExists(path) ? path : fallback;
    }
    return s;
}

void PVSoundSettings::Save(wxConfigBase& config) const {
    WriteFlag(config, "UseSoundEvents", enabled);
    for (int i = 0; i < kEventCount; ++i) {
        config.Write(wxString("/") + kEvents[i].key, paths[i]);
    }
}
