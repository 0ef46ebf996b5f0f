/*
 * Gives up the extra pixels before wrapping labels: grid 800 in room 850 keeps extra 50.
 */
#include "PVPreferencesWidth.h"

#include <algorithm>

PVPreferencesWidth FitPreferencesWidth(int grid, int besidePage, int room) {
    PVPreferencesWidth width;
    width.extra = std::clamp(room - grid, 0, PVPreferencesWidth::kExtra);
    if (grid > room) {
        width.wrapAt = std::max(1, room - besidePage);
    }
    return width;
}
