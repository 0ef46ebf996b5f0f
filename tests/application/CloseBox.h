#pragma once

// Closes another program's top-level window the way a window manager does when
// the user clicks the close box: a WM_DELETE_WINDOW message to the window.

#include <sys/types.h>

#include <string>

// Finds the top-level window of process `pid` whose title starts with
// `titleStart` on $DISPLAY and asks it to close; false when none is found
// within a minute.
bool PressCloseBox(pid_t pid, const std::string& titleStart);
