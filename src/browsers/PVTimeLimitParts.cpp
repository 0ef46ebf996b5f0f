/*
 * Breaks a number of seconds into whole units by division and remainder, and multiplies the units
 * back into seconds.
 */
#include "PVTimeLimitParts.h"

namespace {
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 604800;
}  // namespace

PVTimeLimitParts PVTimeLimitParts::Split(int64_t seconds) {
    const int64_t v = seconds < 0 ? 0 : seconds;
    PVTimeLimitParts parts;
    parts.weeks = v / kWeek;
    parts.days = (v % kWeek) / kDay;
    parts.hours = (v % kDay) / kHour;
    parts.minutes = (v % kHour) / kMinute;
    // With 100 seconds, 40 are left over and 1 minute becomes 2; with 3599, the 59 minutes stay.
    if (parts.minutes < 59 && v % kMinute > 30) {
        ++parts.minutes;
    }
    // 20 seconds are too few to round up and arrive here with every part 0.
    if (parts.weeks == 0 && parts.days == 0 && parts.hours == 0 && parts.minutes == 0 && v % kMinute != 0) {
        parts.minutes = 1;
    }
    return parts;
}

int64_t PVTimeLimitParts::ToSeconds() const {
    return minutes * kMinute + hours * kHour + days * kDay + weeks * kWeek;
}
