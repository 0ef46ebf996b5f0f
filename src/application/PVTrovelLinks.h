#pragma once

// What the rest of the program calls of the handling of links from outside
// besides the application object's own members.

#include <wx/defs.h>

class WXDLLIMPEXP_FWD_CORE wxWindow;

// Hands the link that arrived while logged out to the transfer list; called
// once a login that is not an automatic re-login has been accepted.
void QueuePendingLink();

// With "StealFocus" "Yes", brings a main window that is not shown on screen to
// the front and asks for the user's attention (its task-bar entry flashes).
void StealFocusIfAsked(wxWindow* mainWindow);
