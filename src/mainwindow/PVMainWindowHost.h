#pragma once

// What the main frame and its small dialogs reach outside themselves: the
// application's start-up state, its login, its service calls and its close,
// besides the shared services (account, open dialogs, logs, settings) they
// are handed with it. The program's host is the application object; tests
// give recording ones.

#include <wx/string.h>

#include "PVServices.h"

class CPVAPIThread;
class CPVMainGUI;

class PVMainWindowHost {
public:
    explicit PVMainWindowHost(const PVServices& services) : m_services(services) {}
    virtual ~PVMainWindowHost() = default;

    // The account's state, the open-dialog count, the logs and the settings
    // the application object made once for every window.
    const PVServices& Services() const { return m_services; }

    // --- the program's state ---
    // The toolkit's main loop exists (start-up has finished).
    virtual bool HasMainLoop() const = 0;
    // The frame the application works with; null before start-up made it,
    // and once it has gone.
    virtual CPVMainGUI* GetMainWindow() const = 0;
    // The frame goes: the application forgets it, if it is the one it has.
    virtual void MainWindowGone(CPVMainGUI* frame) = 0;
    // The program's folder with a trailing "/", where the change log lies.
    virtual wxString GetExecutableFolder() const = 0;
    // The total speeds of the running transfers, in kB/s.
    virtual float GetDownloadSpeed() const = 0;
    virtual float GetUploadSpeed() const = 0;
    // The speed-dial choices were changed: the budgets follow them.
    virtual void ReadSpeedDialSettings() = 0;

    // --- login ---
    virtual bool HasLoginThread() const = 0;
    // Starts the login call; throws the client's message (a wxString) when
    // the call cannot be made.
    virtual CPVAPIThread* StartLoginCall(const wxString& user, const wxString& password) = 0;
    // The started login's worker, account and password, kept for its result
    // and for an automatic re-login after a lost session.
    virtual void RecordLogin(CPVAPIThread* worker, const wxString& user, const wxString& password) = 0;
    // Gives the running login up: its result, when it comes, changes nothing.
    virtual void CancelLoginThread() = 0;
    virtual int GetFailedLoginCount() const = 0;
    // Calls parked for a run under a new session are waiting.
    virtual bool HasQueuedCalls() const = 0;
    virtual void Logout() = 0;

    // --- links ---
    // A typed link that is not a plain file or folder link (an id, a local
    // or parcelvia:// link); false when nothing could be made of it.
    virtual bool AddNewIDLink(const wxString& link) = 0;
    // Hands the link that arrived while logged out to the transfer list.
    virtual void QueuePendingLink() = 0;

    // --- close and crash test ---
    // False while dialogs are open: the close is then pending.
    virtual bool RequestClose(bool force) = 0;
    // The program stops running: the login is given up, no more links are taken.
    virtual void PrepareShutdown() = 0;
    // Waits until every running join of part files has ended.
    virtual void WaitForPartJoins() = 0;
    // The program ends with the crash test's exit code.
    virtual void SetCrashTestExitCode() = 0;

private:
    PVServices m_services;
};
