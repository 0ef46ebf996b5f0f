#pragma once

// What the transfer list's window reaches outside itself: the application's
// state, the main frame's tool bar and browsers, and the dialogs it opens
// while adding. The program's host is the application object; tests give
// recording ones.

class PVTransferListHost {
public:
    virtual ~PVTransferListHost() = default;
};
