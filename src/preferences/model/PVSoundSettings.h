#pragma once

// The sound events of the "Sound Events" page: the switch and one WAV file
// per event.

#include <wx/string.h>

class wxConfigBase;

class PVSoundSettings {
public:
    static constexpr int kEventCount = 3;
    struct Event {
        const char* listText;  // shown as it stands, untranslated
        const char* key;
        const char* defaultFile;  // in the program's folder
    };
    static const Event kEvents[kEventCount];

    bool enabled = false;
    wxString paths[kEventCount];

    // A configured file that does not exist is replaced by the event's default.
    static PVSoundSettings Load(const wxConfigBase& config, const wxString& programFolder);
    void Save(wxConfigBase& config) const;
};
