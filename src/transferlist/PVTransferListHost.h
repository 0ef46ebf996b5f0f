#pragma once

// What the transfer list's window reaches outside itself: the transfer
// limits and the main frame (its tool bar, web page and the parent of the
// dialogs the list opens), besides the shared services (account, open
// dialogs, logs, settings) it is handed with it. What it asks of the browsers
// comes from the main window (PVListBrowsers). The program's host goes through
// the application object; tests give the program's or a recording one.

#include <wx/string.h>

#include "PVServices.h"

class PVActionTarget;
class wxWindow;

class PVTransferListHost {
public:
    explicit PVTransferListHost(const PVServices& services) : m_services(services) {}
    virtual ~PVTransferListHost() = default;

    // The account's state, the open-dialog count, the logs and the settings
    // the application object made once for every window.
    const PVServices& Services() const { return m_services; }

    // How many transfers of a direction may run, the direction's speed limit
    // and the speed it reached.
    virtual int GetMaxSimultaneous(bool upload) = 0;
    virtual int GetSpeedBudget(bool upload) = 0;
    virtual void SetCurrentSpeed(bool upload, float speed) = 0;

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

private:
    PVServices m_services;
};
