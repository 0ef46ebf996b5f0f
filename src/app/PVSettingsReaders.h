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

// Speed-dial position 0..5 to its percentage; -1 for any other position.
int GetPercentFromId(int id);
// The rate limit scaled by the speed-dial percentage (0: the plain limit).
int ApplySpeedDial(int rateLimit, int percent);

// A decimal text as a long; false when it is not one.
bool ParseDecimalSetting(const wxString& text, long& value);
