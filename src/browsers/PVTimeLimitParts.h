#pragma once

// A time limit in seconds as the weeks, days, hours and minutes that the
// time-limit dialog's spin controls show, and back. Needs no window.

#include <cstdint>

struct PVTimeLimitParts {
    int64_t weeks = 0;
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;

    bool operator==(const PVTimeLimitParts& o) const {
        return weeks == o.weeks && days == o.days && hours == o.hours && minutes == o.minutes;
    }

    // A value below 0 reads as 0. Seconds round the minutes (more than 30 up,
    // but never past 59, so the hours never change); a value of only seconds
    // shows one minute rather than none.
    static PVTimeLimitParts Split(int64_t seconds);
    // Exact in 64 bits for every part the spin controls can hold.
    int64_t ToSeconds() const;
};
