// The session's state: the client object, the live workers, the log-in and
// its cancel, the lost session with its automatic re-login, the parked calls
// and the logout.

#include "PVSession.h"

#include <wx/intl.h>

#include <cstdarg>

#include "APIFunctionoid.h"
#include "PVAPI.h"
#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "PVExitCode.h"
#include "PVMiscFunctions.h"
#include "PVResultTexts.h"
#include "PVServices.h"
#include "PVSessionHost.h"

// The services, exit code and host are kept as references, so they must outlive the session.
PVSession::PVSession(const PVServices& services, PVExitCode& exitCode, PVSessionHost& host)
    : m_services(services), m_exitcode(exitCode), m_host(host) {}

PVSession::~PVSession() {
    WipeString(m_loginpassword);
}

// Resets only the notice flag, the re-login state and the workers. The client object, the kept
// password and the parked calls stay.
void PVSession::Restart() {
    m_accountexpired = false;
    m_renewal.Renewed();
    m_workers.Restart();
}

// Takes ownership and destroys any earlier client, so a pointer from GetAPI() must not be kept
// across this call.
void PVSession::SetAPI(std::unique_ptr<CPVAPI> api) {
    m_api = std::move(api);
}

void PVSession::DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_services.logs.DebugVPrintf(format, args);
    va_end(args);
}

void PVSession::ShowMessage(const wxString& text, bool popup) {
    m_services.logs.Activity(text, popup);
}

bool PVSession::IsLoggedIn() const {
    return m_services.account.IsLoggedIn();
}

// ---------------------------------------------------------------------------
// Workers and the log-in

void PVSession::RemoveThread(CPVAPIThread* thread) {
    if (thread == nullptr) {
        return;
    }
    // A worker that is not in the list is only logged; here just its address is printed.
    if (m_workers.Remove(thread)) {
        DebugPrintf("Removing finished thread %p\n", static_cast<void*>(thread));
    } else {
        DebugPrintf("Error! Thread %p did not exist and finished (TIME PARADOX)\n",
                    static_cast<void*>(thread));
    }
}

void PVSession::SetLoginThread(CPVAPIThread* thread) {
    // The previous login worker must have been cleared first; the assertion checks this in debug
    // builds only.
    wxASSERT(m_workers.GetLoginWorker() == nullptr);
    m_workers.SetLoginWorker(thread);
}

void PVSession::SetLoginPassword(const wxString& password) {
    // Wiped before the assignment, which could otherwise release the old buffer with the password
    // still in it.
    WipeString(m_loginpassword);
    m_loginpassword = password.utf8_string();
}

void PVSession::CancelLoginThread() {
    DebugPrintf("Attempting to cancel the login thread\n");
    CPVAPIThread* const login = m_workers.GetLoginWorker();
    const int live = m_workers.Count();
    // These checks only write to the log. Whether a login is cancelled depends solely on the login
    // worker being set.
    if (live == 1 && !m_workers.Contains(login)) {
        DebugPrintf("SERIOUS: Inconsistency between the login thread and the running thread\n");
    } else if (live != 1) {
        DebugPrintf("Unable to locate the login thread, letting it die\n");
    }
    if (login != nullptr) {
        DebugPrintf("Calling stop on login thread.\n");
        login->Cancel();
        // Forgetting the worker makes HasLoginThread() false at once, without waiting for the
        // cancelled worker to end.
        m_workers.SetLoginWorker(nullptr);
    }
    m_relogging = false;
    // Sent even when no login worker was found, so a waiting login window is still released; the
    // second false keeps it from showing an error.
    m_host.OnLoginResult(false, false);
}

void PVSession::Logout() {
    // The password and the queued calls go first, before the check for a login, so they are
    // dropped even when no key is held, as during a re-login.
    WipeString(m_loginpassword);
    // Nothing of this session may run under whoever logs in next.
    m_relogging = false;
    EmptySessionQueue();
    if (!IsLoggedIn()) {
        return;
    }
    // The server is told while the key is still there, since the call needs it. A failure to send
    // is only logged, and the key is cleared locally all the same.
    if (m_api) {
        try {
            m_api->Logout(m_services.account.GetSession());
        } catch (const wxString& text) {
            DebugPrintf("ERROR: logout not sent: %s\n", static_cast<const char*>(text.utf8_str()));
        }
    }
    m_services.account.EditAuthInfo().session_key.clear();
}

// ---------------------------------------------------------------------------
// Lost session

bool PVSession::ProcessSessionError(CPVAPIEvent& event, CAPIFunctionoid& funct) {
    using pvsession::LostSessionStep;
    const int callId = funct.GetFunct();
    // Every listing is left to its asker, a folder transfer's too.
    const pvsession::CallKind kind = pvsession::KindOfCall(callId, false);
    const std::string failedKey = funct.GetSession();
    // Takes both the key the call was made with and the current one, as another login may have
    // replaced the key while the call was running.
    const LostSessionStep step =
        m_renewal.NextStep(event.GetResult(), kind, failedKey, m_services.account.GetSession(), m_relogging);
    if (step == LostSessionStep::GiveUp) {
        ShowMessage(_("Too many automatic failed logins - stopping attempts."), false);
        m_host.SetConnected(false);
        m_host.OnLoginResult(false, false);
        m_host.ShowBox(_("Login has failed. Please re-enter your login details and try again."),
                       _("Session error"), wxOK, PVSessionHost::BoxParent::MainWindow);
        FailTransferCall(event);
        return true;
    }
    DebugPrintf("Server replies wrong session - retrying login with default Email.\n");
    // Without a key a call waits only for a re-login already under way;
    // after a logout nothing may run under whoever logs in next.
    const bool park = kind == pvsession::CallKind::Again &&
                      (step == LostSessionStep::RunAgain || step == LostSessionStep::LogInAgain ||
                       step == LostSessionStep::WaitForLogin);
    if (park) {
        m_sessionqueue.Park(funct, m_loginuser);
    }
    switch (step) {
        case LostSessionStep::RunAgain:
            DebugPrintf(
                "Key %s from failed request doesn't match current key %s, retrying request with current key",
                MaskSessionKey(failedKey).c_str(), MaskSessionKey(m_services.account.GetSession()).c_str());
            // Runs the whole queue at once, including this call if it was just parked, as a newer
            // key is already there.
            ResubmitQueuedCalls();
            if (!park && callId == funct_getfoldercontents) {
                // The listing is not asked again: the browser stops waiting.
                m_host.EndRemoteListing();
            }
            return !park;
        case LostSessionStep::LogInAgain:
            // The lost key is dropped before the new login starts, so nothing more is sent with
            // it.
            m_services.account.EditAuthInfo().session_key.clear();
            m_renewal.LoginStarted();
            m_host.EndRemoteListing();
            // When no login can start, no later login result would run the queue, so everything
            // waiting is dropped and this call is failed.
            if (!StartAutomaticLogin()) {
                if (park) {
                    // The worker frees this one; the others go with the queue.
                    m_sessionqueue.UnparkLast();
                }
                EmptySessionQueue();
                FailTransferCall(event);
                return true;
            }
            return !park;
        case LostSessionStep::WaitForLogin:
            // A login is already under way; the call waits in the queue for its result, and no
            // second login is started.
            return false;
        default:
            DebugPrintf("Session error while logged out: call %i is not run again\n", callId);
            FailTransferCall(event);
            if (callId == funct_getfoldercontents || callId == funct_getsharedfoldercontents) {
                m_host.ResetRemoteListing();
            }
            return true;
    }
}

bool PVSession::StartAutomaticLogin() {
    // Logout wipes the password, so no automatic login can start after it.
    if (!m_host.HasMainWindow() || m_loginuser.empty() || m_loginpassword.empty()) {
        return false;
    }
    // The lost session's own account and password, from memory: nothing is
    // read from or written to the configuration.
    m_relogging = true;
    if (!m_host.DoAutomaticLogin(m_loginuser, wxString::FromUTF8(m_loginpassword.c_str()))) {
        // The flag was set before the host was asked, so it already holds while the login is being
        // started; it is taken back when none starts.
        m_relogging = false;
        return false;
    }
    return true;
}

// Drops the parked calls together with the follow-ups of finished transfers. The follow-ups hold
// plain pointers, so clearing them deletes no transfer.
void PVSession::EmptySessionQueue() {
    m_sessionqueue.Clear();
    m_followups.clear();
}

// Uses the key held at this moment, so a new key must be stored before the call. A parked call
// that cannot be run is logged with its reason.
void PVSession::ResubmitQueuedCalls() {
    m_sessionqueue.RunAll(
        m_api.get(), m_services.account.GetSession(),
        [this](int callId) { DebugPrintf("Running parked call %i again\n", callId); },
        [this](const wxString& why) {
            DebugPrintf("ERROR: parked call not run again: %s\n", static_cast<const char*>(why.utf8_str()));
        });
    // Follow-ups wait for a key just as parked calls do, and run after them.
    RunFollowUps();
}
