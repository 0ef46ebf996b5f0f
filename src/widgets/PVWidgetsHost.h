#pragma once

// What the shared controls reach of the running program: the application's
// count of its own open dialogs (the message and choice dialogs count
// themselves while they exist), the activity log and the debug log (what a
// drop refuses or cannot read).
//
// Every window layer builds these controls with arguments of their own, so
// their host is not handed to each of them: the application object installs
// its host once, when it is constructed, and removes it when it goes; tests
// install a recorder. This is the one place the shared controls find it.
// Without a host installed they count and log nothing.

class PVDebugLog;
class wxString;

class PVWidgetsHost {
public:
    virtual ~PVWidgetsHost() = default;

    // The application's count of its own open dialogs.
    virtual void AddOpenDialog() = 0;
    virtual void RemoveOpenDialog() = 0;

    // A line for the activity log; with `popup` also shown as a message box.
    virtual void ShowMessage(const wxString& text, bool popup) = 0;
    virtual PVDebugLog& GetDebugLog() = 0;

    // Makes `host` the one the shared controls use (null: none) and returns
    // the one installed before, so that a test can put it back.
    static PVWidgetsHost* Install(PVWidgetsHost* host);
    // The host installed, null when there is none.
    static PVWidgetsHost* Installed();
};
