// Results of service calls on the main thread: the login's outcome reaches the
// main window (its failures with the client library's box first); every other
// result is logged. Each handled result is
// acknowledged so that its worker ends.

#include <wx/string.h>
#include "PVMessageBox.h"

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "PVExternalLink.h"
#include "PVMainGUI.h"
#include "PVRemoteBrowserReplies.h"
#include "PVTrovel.h"

// The result's worker leaves the live list first, then the result is acted on, and Acknowledge
// comes last on both paths. An event may carry no worker or no functionoid, so both pointers are
// tested before use.
void CPVTrovel::ProcessAPIResult(CPVAPIEvent& event) {
    CPVAPIThread* worker = event.GetResultThread();
    // The null test matters: with no login under way m_loginthread may be null too, and an event
    // without a worker would then pass as the current login.
    const bool wasLogin = worker != nullptr && worker == m_loginthread;
    RemoveThread(worker);
    CAPIFunctionoid* funct = event.GetResultFunct();
    const int callId = funct != nullptr ? funct->GetFunct() : -1;
    if (!IsRunning() || IsClosePending()) {
        // Closing: the result is not acted on, but its worker is answered so
        // that it ends, and the program with it, through the normal exit.
        DebugPrintf("Result of call %i acknowledged while closing\n", callId);
        if (worker != nullptr) {
            worker->Acknowledge(true);
        }
        return;
    }
    DebugPrintf("APP::PTF: result of call %i: code %i\n", callId, event.GetResult());
    const libpvapi::AuthInfo* const auth = funct != nullptr ? funct->GetAuthInfo() : nullptr;
    if (callId == funct_login && auth != nullptr) {
        if (wasLogin) {
            ProcessLoginResult(event, *auth);
        } else {
            // Cancelled before it came, or overtaken by a newer login.
            DebugPrintf("WARNING: Ignored result of already cancelled login attempt\n");
        }
    } else {
        // Also takes a login result that carries no auth info, since the branch above needs both.
        pvremote::ApplyBrowserResult(*this, event);
    }
    // Must stay last: auth points into the functionoid, and passing true lets the worker free it.
    // Nothing here may touch funct or auth afterwards.
    if (worker != nullptr) {
        worker->Acknowledge(true);
    }
}

void CPVTrovel::ProcessLoginResult(CPVAPIEvent& event, const libpvapi::AuthInfo& auth) {
    const int code = event.GetResult();
    if (code == 0) {
        // Read before SetAuthInfo, which stores the new session and would hide whether one was
        // held already.
        const bool heldBefore = IsLoggedIn();
        SetAuthInfo(auth);
        const bool waited = m_maingui != nullptr && m_maingui->OnLoginResult(true, false);
        // The new session stays if the main window accepted the result or a session was held
        // before. With neither, the key just stored is cleared again and the count of failed
        // logins is left alone.
        if (waited || heldBefore) {
            m_failedlogins = 0;
        } else {
            m_authinfo.session_key.clear();
            DebugPrintf("WARNING: Ignored result of already cancelled login attempt\n");
        }
        return;
    }
    DebugPrintf("%s\n", static_cast<const char*>(event.GetMessage().utf8_str()));
    // Codes from 403 up are the client library's own. Code 404 is reported here and later reaches
    // OnLoginResult with false as its second argument; code 5 skips this and reaches it with true.
    if (code >= 403) {
        ReportLibraryFailure(event);
    }
    if (code != 6) {
        // Cut at the first '&', so "call?x=1&y=2" is logged as "call?x=1" and later parameters
        // stay out of the log.
        const wxString request = event.GetRequestURL().BeforeFirst('&');
        DebugPrintf("Server replied error in request |%s|\n  Error code: %li\n  Error message: %s\n",
                    static_cast<const char*>(request.utf8_str()), static_cast<long>(code),
                    static_cast<const char*>(event.GetMessage().utf8_str()));
    }
    if (m_maingui == nullptr) {
        return;
    }
    if (code == 25) {
        // The login dialog goes before the box opens, and the return below skips OnLoginResult
        // because the program is closing. Close(true) cannot be vetoed.
        m_maingui->DeleteLoginDialog();
        PVMessageBox(
            _("The application version you're using is too old.\n\nPlease upgrade it by accepting the "
              "automatic upgrade, or visit ") +
                PublicSiteAddress() + _(" for a new version."),
            _("Outdated Trovel version"), wxOK, m_maingui);
        m_maingui->Close(true);
        return;
    }
    // The service's own refusals get the login window's box; a failure of the
    // connection has had its box above.
    m_maingui->OnLoginResult(false, code < 403);
}

// Turns a library code into a box, a log line or an exit code; the cases differ in which of these
// they use.
void CPVTrovel::ReportLibraryFailure(const CPVAPIEvent& event) {
    DebugPrintf("API call failed\n");
    const int code = event.GetResult();
    const wxString request(event.GetRequestURL().utf8_str(), wxConvUTF8);
    // Tested ahead of the code, so it wins whatever the number is. The text after the first colon
    // is logged, with no box and no exit code.
    if (event.GetMessage().BeforeFirst(':') == "redirect outside") {
        DebugPrintf("The service redirected outside its domain: %s\n",
                    static_cast<const char*>(event.GetMessage().AfterFirst(':').utf8_str()));
        return;
    }
    switch (code) {
        case 403:
        case 404:
        case 405:
            PVMessageBox(
                _("Unable to connect. Please check your Internet connection, firewall settings or, if you "
                  "are using one, your proxy settings, and retry."),
                _("Network error"), wxOK | wxICON_ERROR, m_maingui);
            DebugPrintf("The url \"%s\" failed more than the library's limit and won't be retried anymore.",
                        static_cast<const char*>(request.BeforeFirst('&').utf8_str()));
            // The exit code changes only if the server answered with something other than 200:
            // status 503 sets it, while 0 (no answer) and 200 do not.
            if (event.GetHTTPStatus() > 0 && event.GetHTTPStatus() != 200) {
                SetAPIErrorExitCode();
            }
            return;
        case 409:
            DebugPrintf("Parser for API result got an exception. Attempting to report error.\n");
            SetThreadExceptionExitCode();
            return;
        case 406:
            ShowMessage(_("Temporary problem processing your request.  If this continues for more than a few "
                          "minutes, please contact us."),
                        true);
            SetAPIErrorExitCode();
            return;
        case 407:
            ShowMessage(
                _("It appears that a proxy or firewall is preventing your connection to parcelvia.  "
                  "Please check the settings and be sure that parcelvia is not blocked by you or your "
                  "provider."),
                true);
            SetAPIErrorExitCode();
            return;
        // Any other code, 408 for example, is logged and sets the exit code without a box.
        default:
            DebugPrintf("Unknown error %i on API call!\n", code);
            SetAPIErrorExitCode();
            return;
    }
}
