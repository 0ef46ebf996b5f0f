#pragma once

// What a browser window or one of its dialogs reaches outside itself: the
// program's readiness, the service's client object, the main window (its
// frame, tool bar, remote browser and activity log), the registered remote
// browsers and the transfer list (its queue of pending additions and its
// start and stop commands), besides the shared services (account, open
// dialogs, logs, settings) it is handed with it. Every browser and dialog is
// handed one; the program's own is the application object's, tests give a
// recording one.

#include <wx/string.h>

#include <cstdint>
#include <string>
#include "PVServices.h"

class CPVAPI;
class CPVDynamicExtensionOSDataCache;
class PVActionTarget;
class PVBrowserPane;
class wxWindow;

class PVBrowserHost {
public:
    explicit PVBrowserHost(const PVServices& services) : m_services(services) {}
    virtual ~PVBrowserHost() = default;

    // The account's state, the open-dialog count, the logs and the settings
    // the application object made once for every window.
    const PVServices& Services() const { return m_services; }

    // --- the application ---
    // Running, with a main window and no close pending.
    virtual bool IsReady() = 0;
    virtual bool IsMainWindowEnabled() = 0;
    // The file-type pictures of the rows; null when the program has none.
    virtual CPVDynamicExtensionOSDataCache* GetExtensionCache() = 0;

    // --- the service, from the main thread ---
    // The client object (null before it is made), for the browsers' calls
    // and the dialogs' synchronous requests.
    virtual CPVAPI* GetAPI() = 0;
    // A request got no usable reply: the session ends with the service's
    // failure code.
    virtual void SetAPIErrorExitCode() = 0;

    // --- the main window ---
    // The frame, parent of the dialogs and message boxes; null without one.
    virtual wxWindow* GetMainFrame() = 0;
    // The application's top window (disabled while a browser changes view).
    virtual wxWindow* GetTopWindow() = 0;
    // The pane of the main window's remote browser; null without one.
    virtual PVBrowserPane* GetMainRemotePane() = 0;
    // The tool bar remembers the view worked in last and shows what it allows.
    virtual void SetLastControl(PVActionTarget* target) = 0;
    virtual void EnableTool(int id, bool enable) = 0;
    // A line for the main window's activity log; nothing without a main window.
    virtual void MainWindowLogLine(const wxString& text) = 0;
    // The main window's crash test.
    virtual void ForceCrash() = 0;

    // --- the registered remote browsers ---
    // Only a registered browser receives listings and folder replies.
    virtual void AddBrowser(wxWindow* browser) = 0;
    virtual void RemoveBrowser(wxWindow* browser) = 0;
    virtual bool IsBrowserAlive(wxWindow* browser) = 0;

    // --- the transfer list ---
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

    // A condition the browser relies on failed: reported like every failed
    // assertion of the program, which also marks the session's exit code.
    virtual void Assertion(const wxString& condition, const wxString& message) {
        Services().logs.DebugLine("Assertion failed: " + condition +
                                  (message.empty() ? "" : " (" + message + ")") + "\n");
    }
    void Assertion(const wxString& condition) { Assertion(condition, wxString()); }

    // --- the windows a browser opens from other subsystems ---
    // The address book in its choosing mode over `recipients` (comma-separated
    // addresses); the addresses chosen when it closes.
    virtual wxString ChooseRecipients(wxWindow* parent, const wxString& recipients) = 0;
    // The send-links dialog for `files` files and `folders` folders; false
    // unless it ended with OK, else the recipients and message it took.
    virtual bool AskSendLinks(wxWindow* parent, int files, int folders, wxString& recipients,
                              wxString& message) = 0;

private:
    PVServices m_services;
};
