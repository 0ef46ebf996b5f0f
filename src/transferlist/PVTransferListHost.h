#pragma once

// What the transfer list's window reaches outside itself: the application's
// state, the main frame (its tool bar, web page and the parent of the
// dialogs the list opens), and the debug and activity logs. What it asks of
// the browsers comes from the main window (PVListBrowsers). The program's host goes through the application
// object; tests give the program's or a recording one.

#include <wx/string.h>

#include <cstdarg>

#include "PVDebugLog.h"

class PVActionTarget;
class wxWindow;

class PVTransferListHost {
public:
    virtual ~PVTransferListHost() = default;

    // The application's state and the logged-in account.
    virtual bool IsRunning() = 0;
    virtual bool IsLoggedIn() = 0;
    virtual bool IsClosePending() = 0;
    virtual bool CanUpload() = 0;
    virtual bool CanDownload() = 0;
    // The account's type, as the service names it.
    virtual wxString GetAccountType() = 0;

    // How many transfers of a direction may run, the direction's speed limit
    // and the speed it reached.
    virtual int GetMaxSimultaneous(bool upload) = 0;
    virtual int GetSpeedBudget(bool upload) = 0;
    virtual void SetCurrentSpeed(bool upload, float speed) = 0;

    // The debug log (one entry per call) and the activity log (shown in a
    // pop-up too when `popup`).
    void DebugPrintf(const char* format, ...) PV_PRINTF_FORMAT(2, 3);
    virtual void DebugVPrintf(const char* format, va_list args) = 0;
    virtual void ShowMessage(const wxString& text, bool popup) = 0;

    // The main frame: the parent of the list's dialogs (null while there is
    // none), its tool bar's tools and the view worked in last, and the web
    // page it opens.
    virtual wxWindow* GetFrame() = 0;
    virtual void EnableTool(int id, bool enable) = 0;
    virtual void SetLastControl(PVActionTarget* target) = 0;
    virtual void AddBugreportTool() = 0;
    virtual void OpenWebPage(const wxString& address) = 0;

    // Queues the link the program was started with, once the list is filled.
    virtual void QueuePendingLink() = 0;
};

inline void PVTransferListHost::DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugVPrintf(format, args);
    va_end(args);
}
