#pragma once

// Readers of the transfer settings kept in the configuration store, with the
// fallbacks for texts that do not convert. No window is needed.

class wxConfigBase;
class wxString;

struct PVRateLimits {
    int upload = 0;  // KB/s, 0: no limit
    int download = 0;
};

struct PVTransferSlots {
    int uploads = 1;
    int downloads = 2;
};

struct PVAutoResumeSettings {
    bool enabled = true;
    int minutes = 5;
};

struct PVSpeedDialPercents {
    int download = 0;
    int upload = 0;
};

PVRateLimits ReadRateLimitSettings(const wxConfigBase& config);
PVTransferSlots ReadTransferSlotSettings(const wxConfigBase& config);
PVAutoResumeSettings ReadAutoResumeSettingValues(const wxConfigBase& config);
PVSpeedDialPercents ReadSpeedDialPercents(const wxConfigBase& config);

// Speed-dial position 0..5 to its percentage; any other position is 0.
int GetPercentFromId(int id);
// The rate limit scaled by the speed-dial percentage (0: the plain limit); a
// share of a non-zero limit is at least 1 kB/s.
int ApplySpeedDial(int rateLimit, int percent);

// The main window's stored position and client size, fitted into the
// display's client area: a position off the area moves to its edge, a window
// whose bottom passes the area's bottom gets a smaller height; the width stays.
struct PVWindowGeometry {
    long x = 50;
    long y = 50;
    long width = 740;
    long height = 540;
};
struct PVScreenArea {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
};
PVWindowGeometry FitToClientArea(PVWindowGeometry geometry, const PVScreenArea& area);

// A decimal text as a long; false when it is not one.
bool ParseDecimalSetting(const wxString& text, long& value);
