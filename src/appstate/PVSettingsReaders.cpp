/*
 * Reads transfer settings from the configuration store and brings each into its usable range, then
 * offers the arithmetic that applies them. Numbers stored as text go through ParseDecimalSetting,
 * and a text that fails there gets a fixed fallback, which can differ from the default for an
 * absent key.
 */
#include "PVSettingsReaders.h"

#include <wx/confbase.h>
#include <wx/debug.h>
#include <wx/string.h>

#include "PVSettingReader.h"

namespace {

// A rate limit: negative or unreadable counts as no limit.
int ReadRateLimit(const PVSettingReader& settings, const wxString& key) {
    long value = 0;
    if (!ParseDecimalSetting(settings.Text(key, "0"), value) || value < 0) {
        return 0;
    }
    // Clamped before the cast: where long has 64 bits, 3000000000 becomes 2147483647 instead of
    // overflowing int.
    return value > 0x7fffffffL ? 0x7fffffff : static_cast<int>(value);
}

// The fallback text serves an absent key only; an unreadable or negative one gives 1. Zero is
// kept, and 25 becomes 10.
int ReadSlots(const PVSettingReader& settings, const wxString& key, const wxString& fallback) {
    long value = 0;
    if (!ParseDecimalSetting(settings.Text(key, fallback), value) || value < 0) {
        return 1;
    }
    return value > 10 ? 10 : static_cast<int>(value);
}

}  // namespace

bool ParseDecimalSetting(const wxString& text, long& value) {
    // The whole text must convert: "12 KB" gives false, so test the result before using value.
    return text.ToLong(&value, 10);
}

PVRateLimits ReadRateLimitSettings(const wxConfigBase& config) {
    const PVConfigReader settings(&config);
    PVRateLimits limits;
    limits.upload = ReadRateLimit(settings, "RateLimitUpload");
    limits.download = ReadRateLimit(settings, "RateLimitDownload");
    return limits;
}

PVTransferSlots ReadTransferSlotSettings(const wxConfigBase& config) {
    const PVConfigReader settings(&config);
    PVTransferSlots slots;
    slots.uploads = ReadSlots(settings, "MaxSimultaneousUploads", "1");
    slots.downloads = ReadSlots(settings, "MaxSimultaneousDownloads", "2");
    return slots;
}

PVAutoResumeSettings ReadAutoResumeSettingValues(const wxConfigBase& config) {
    const PVConfigReader stored(&config);
    PVAutoResumeSettings settings;
    // Only the exact text "Yes" enables it; "yes" or "1" turns it off.
    settings.enabled = stored.Text("AutoResumeErroredEnabled", "Yes") == "Yes";
    long minutes = 0;
    // An absent key gives 5 minutes, an unreadable or negative one 1; 0 stays 0 and 90 becomes 60.
    if (!ParseDecimalSetting(stored.Text("ResumeErrorMinutes", "5"), minutes) || minutes < 0) {
        minutes = 1;
    }
    settings.minutes = minutes > 60 ? 60 : static_cast<int>(minutes);
    return settings;
}

PVSpeedDialPercents ReadSpeedDialPercents(const wxConfigBase& config) {
    PVSpeedDialPercents percents;
    const PVConfigReader settings(&config);
    const long download = settings.Long("SpeedDialDownload", 0);
    const long upload = settings.Long("SpeedDialUpload", 0);
    // A stored position outside the dial reads as the whole limit; the stored
    // value itself is left for the user to change.
    auto position = [](long value) { return value >= 0 && value <= 5 ? static_cast<int>(value) : 0; };
    percents.download = GetPercentFromId(position(download));
    percents.upload = GetPercentFromId(position(upload));
    return percents;
}

int GetPercentFromId(int id) {
    static const int kPercents[] = {0, 10, 25, 50, 75, 90};
    return id >= 0 && id <= 5 ? kPercents[id] : 0;
}

int ApplySpeedDial(int rateLimit, int percent) {
    if (percent == 0 || rateLimit == 0) {
        return rateLimit;
    }
    // A share of a limit is a limit: never 0, which would mean none.
    const long long share = static_cast<long long>(rateLimit) * percent / 100;
    // Limit 200 at 25 percent gives 50; limit 5 at 10 percent divides down to 0 and is raised to
    // 1.
    return static_cast<int>(share > 0 ? share : 1);
}

PVWindowGeometry FitToClientArea(PVWindowGeometry geometry, const PVScreenArea& area) {
    if (geometry.x < area.x || geometry.x >= area.width - 10) {
        geometry.x = area.x;
    }
    if (geometry.y < area.y || geometry.y >= area.height - 10) {
        geometry.y = area.y;
    }
    // Tested after y is settled: in an area 800 high starting at 0, a stored y of 795 has already
    // moved to 0, so a height of 540 is kept.
    if (geometry.y + geometry.height > area.y + area.height) {
        geometry.height = area.height - geometry.y;
    }
    return geometry;
}
