#pragma once

// How wide the preferences dialog opens on a screen. Its grid holds the page
// list and the widest page, and keeps 100 pixels more for the pages. Where
// the screen has no room for all of it, the 100 pixels give way first; where
// even the widest page does not fit, the long check-box labels wrap. The two
// buttons as wide as 120 blanks (the shell-integration buttons) keep their
// width.

struct PVPreferencesWidth {
    static constexpr int kExtra = 100;

    int extra = kExtra;  // kept beside the widest page, 0 to kExtra
    int wrapAt = 0;      // the widest a page's check box may be; 0: none wraps
};

// `grid`: the grid's width with the widest page; `besidePage`: what the page
// list and the borders take of it; `room`: the width the screen leaves the
// grid.
PVPreferencesWidth FitPreferencesWidth(int grid, int besidePage, int room);
