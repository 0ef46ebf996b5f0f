#pragma once

// What the session needs of the program's windows: the main window's login
// window and connected state, the boxes and the password prompt, the web
// browser, the transfer list, the remote browsers and the close. The
// application object makes the one the program runs with; the session's tests
// use a recording double. Where a window is missing, each call does nothing
// and answers as a missing window would.

#include <wx/string.h>

#include <optional>

#include "libparcelviaapi.h"

class CPVAPIEvent;
class PVTransferRows;

class PVSessionHost {
public:
    // A box over the main window, or over no window.
    enum class BoxParent { MainWindow, None };

    virtual ~PVSessionHost() = default;

    // --- the main window and its login window ---
    virtual bool HasMainWindow() = 0;
    // A login ended; true when a login window waited for it.
    virtual bool OnLoginResult(bool success, bool showError) = 0;
    // Logs in again with the lost session's account; false when it did not start.
    virtual bool DoAutomaticLogin(const wxString& user, const wxString& password) = 0;
    virtual void SetConnected(bool connected) = 0;
    virtual void DeleteLoginDialog() = 0;
    // Closes the main window at once, which ends the program.
    virtual void CloseMainWindow() = 0;
    // Closes the program through its normal close, once no own dialog is open.
    virtual void RequestClose() = 0;

    // --- what the user is shown and asked ---
    // The button pressed (wxOK, wxCANCEL, ...).
    virtual int ShowBox(const wxString& text, const wxString& caption, long style, BoxParent parent) = 0;
    // A password typed into a prompt; none when the prompt was not answered with OK.
    virtual std::optional<wxString> AskPassword(const wxString& text, const wxString& caption) = 0;
    // Opens a web address (already checked) in the user's browser.
    virtual void OpenWebAddress(const wxString& address) = 0;

    // --- the transfer list ---
    // Null without a list.
    virtual PVTransferRows* GetTransferRows() = 0;
    // Transfers of the direction that run now; none without a list.
    virtual std::optional<int> GetActiveTransfers(bool upload) = 0;
    virtual void SaveQueue() = 0;

    // --- the remote browsers ---
    // A reply to a remote browser's own call applied there; false when it is
    // none of those.
    virtual bool ApplyBrowserResult(const CPVAPIEvent& event) = 0;
    // A folder a folder upload made, shown where it lies in the shown folder.
    virtual void ApplyFolderRecord(const CPVAPIEvent& event, const libpvapi::FolderInfo& record) = 0;
    virtual void ShowErrorList(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                               const wxString& kind) = 0;
    // The main remote browser stops waiting for its listing.
    virtual void EndRemoteListing() = 0;
    // A listing failed: the main remote browser goes back to the account's
    // root, or stops waiting when it is there.
    virtual void ResetRemoteListing() = 0;

    // --- the program's end ---
    // Records a reboot (1) or power-off (2) for the end of the program.
    virtual void ComputerAction(int action) = 0;
};
