/*
 * Picks from a snapshot of the frame the configuration values worth storing, and derives starting
 * sash positions from the client size.
 */
#include "PVFrameGeometry.h"

std::vector<PVConfigValue> GeometryToSave(const PVFrameState& state) {
    std::vector<PVConfigValue> keys;
    if (state.shown && !state.iconized) {
        // Width and height are stored as a pair: 800 by 10 stores neither.
        if (state.clientWidth > 10 && state.clientHeight > 10) {
            keys.push_back({"FrameClientWidth", state.clientWidth});
            keys.push_back({"FrameClientHeight", state.clientHeight});
        }
        if (state.x >= 0 && state.y >= 0) {
            keys.push_back({"InitialPosX", state.x});
            keys.push_back({"InitialPosY", state.y});
        }
    }
    keys.push_back({"SashPos", state.sash});
    if (state.browsersSplit) {
        keys.push_back({"BrowserSashPos", state.browserSash});
    }
    keys.push_back({"IsMaximized", state.maximized ? 1L : 0L});
    return keys;
}

long DefaultSashPosition(long clientHeight) {
    // Multiplying first matters in whole numbers: 500 gives 333, while 2 / 3 alone would be 0.
    return clientHeight * 2 / 3;
}

long DefaultBrowserSashPosition(long clientWidth) {
    return clientWidth / 2;
}
