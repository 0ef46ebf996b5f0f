#pragma once

// What a close event of the main window does, decided without a window.

enum class PVCloseAction {
    Ignore,          // the program no longer runs: a debug line only
    Minimize,        // "MinimizeOnClose": to the tray or the task bar
    Refuse,          // dialogs are open: vetoed, the frame flashes
    Pending,         // dialogs are open and the close cannot be vetoed: it
                     // happens when the last dialog closes
    EndLoginDialog,  // only the login dialog is open: end it, then shut down
    Shutdown,
};

struct PVCloseInput {
    bool running = true;
    bool minimizeOnClose = false;
    bool canVeto = true;
    int openDialogs = 0;
    bool loginDialogOpen = false;
};

PVCloseAction DecideClose(const PVCloseInput& input);
