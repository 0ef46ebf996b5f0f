#pragma once

// What a browser reaches outside itself: the application's state, the tool
// bar that remembers the view worked in last, the transfer list (its queue of
// pending additions and its start and stop commands), the open-dialog count
// and the debug log. The program's own host goes through the application
// object; tests give a recording one.

#include <wx/string.h>

#include <cstdint>

class PVActionTarget;
class PVAddressBookHost;

class PVBrowserHost {
public:
    virtual ~PVBrowserHost() = default;

    // Running, with a main window and no close pending.
    virtual bool IsReady() = 0;
    virtual bool IsMainWindowEnabled() = 0;
    virtual bool CanUseFolders() = 0;
    virtual bool CanDownload() = 0;

    virtual void SetLastControl(PVActionTarget* target) = 0;
    virtual void EnableTool(int id, bool enable) = 0;

    // One pending addition for the transfer list.
    struct Addition {
        wxString text;
        bool usecurrentfolder = false;
        bool shared = false;
        bool quiet = false;
        bool includesubfolders = false;
        int64_t size = 0;
    };
    virtual void QueueItem(const Addition& addition) = 0;
    virtual void StartItems() = 0;
    virtual void StopItems() = 0;

    virtual void AddOpenDialog() = 0;
    virtual void RemoveOpenDialog() = 0;
    virtual void DebugLine(const wxString& text) = 0;
    // A line for the activity log, without a pop-up.
    virtual void ActivityLine(const wxString& text) { DebugLine(text + "\n"); }
    // A condition the browser relies on failed: reported like every failed
    // assertion of the program, which also marks the session's exit code.
    virtual void Assertion(const wxString& condition) { DebugLine("Assertion failed: " + condition + "\n"); }
    // The main window's crash test.
    virtual void ForceCrash() = 0;
    // What the address book and the send-links dialog opened from a browser get.
    virtual PVAddressBookHost& GetAddressBookHost() = 0;

    // The program's host.
    static PVBrowserHost& Application();
};
