#pragma once

// What the main frame and its small dialogs reach outside themselves: the
// application's state, its login and session, its service calls and its
// close. The program's host is the application object; tests give recording
// ones.

class PVMainWindowHost {
public:
    virtual ~PVMainWindowHost() = default;
};
