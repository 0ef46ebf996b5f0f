#pragma once

// What the main window stores of its geometry when it closes, and the sash
// positions it starts with. No window is needed.

#include <wx/string.h>

#include <vector>

struct PVFrameState {
    bool shown = true;
    bool iconized = false;
    bool maximized = false;
    long clientWidth = 0;
    long clientHeight = 0;
    long x = 0;
    long y = 0;
    long sash = 0;
    bool browsersSplit = true;
    long browserSash = 0;
};

struct PVConfigValue {
    wxString key;
    long value;

    bool operator==(const PVConfigValue& other) const { return key == other.key && value == other.value; }
};

// The keys written at close, in the order they are written. A hidden (tray)
// or iconized frame keeps the size and position stored earlier; a size of 10
// pixels or less and a position left of or above the screen are not stored.
std::vector<PVConfigValue> GeometryToSave(const PVFrameState& state);

// Where the sashes sit when nothing is stored.
long DefaultSashPosition(long clientHeight);
long DefaultBrowserSashPosition(long clientWidth);
