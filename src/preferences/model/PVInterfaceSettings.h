#pragma once

// The main window's behaviour, the program's font and the transfer list's
// colours, of the "Interface" page. Colours are kept as their stored texts
// ("rgb(r, g, b)"); the page turns them into colours.

#include <wx/string.h>

class wxConfigBase;
class PVPreferencesHost;

class PVInterfaceSettings {
public:
    static constexpr int kColourCount = 6;
    struct ColourRow {
        const char* key;
        const char* label;
        const char* tooltip;
        const char* name;  // label and window name of the picker
        int indent;
    };
    static const ColourRow kColours[kColourCount];

    bool hideLocalBrowser = false;
    bool showTray = true;
    bool minimizeToTray = false;
    bool minimizeOnClose = false;
    bool stealFocus = false;
    wxString font;  // native description, empty for the toolkit's default
    wxString colours[kColourCount];

    static PVInterfaceSettings Load(const wxConfigBase& config);
    // Writes every key, shows or removes the tray icon and lets the transfer
    // list re-read its colours.
    void Save(wxConfigBase& config, PVPreferencesHost& host) const;
};
