// Results of service calls on the main thread: whether a result still
// matters, the failures in their fixed order (the client library's, then the
// service's codes), the lost session with its automatic re-login and parked
// calls, and the acknowledgement that lets the worker end.

#include <wx/config.h>
#include <wx/textdlg.h>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "PVBrowserPane.h"
#include "PVDispatchTargets.h"
#include "PVExternalLink.h"
#include "PVFileBrowserRemote.h"
#include "PVFileTransfer.h"
#include "PVMainGUI.h"
#include "PVMessageBox.h"
#include "PVRemoteBrowserReplies.h"
#include "PVResultTexts.h"
#include "PVTransferList.h"
#include "PVTransferResults.h"
#include "PVTrovel.h"
#include "WebBrowser.h"

namespace {

// The returned pointer belongs to the caller's buffer and is good only until that buffer is reused
// or destroyed. Two strings in one DebugPrintf call therefore need two buffers, as in
// ProcessFailure.
const char* Utf8(const wxString& text, wxCharBuffer& keep) {
    keep = text.utf8_str();
    return keep.data();
}

// ProcessFailure sends these codes to ProcessSessionError, except for a login, which it settles
// before this test.
bool IsSessionError(int code) {
    return code == 3 || code == 6 || code == 7;
}

// Calls that never wait for a new session: a login has none, a listing is
// asked again by the browser, and a logout's session is gone on purpose.
bool IsParkable(int callId) {
    return callId != funct_login && callId != funct_getfoldercontents && callId != funct_logout;
}

}  // namespace

// ---------------------------------------------------------------------------
// Window parts

PVTransferRows* CPVTrovel::GetTransferRows() const {
    // Prefers the list itself when it implements PVTransferRows, and otherwise wraps the list's
    // queue. The result is null without a main window, a list or a queue, so callers have to check
    // it.
    PVTransferList* list = m_maingui != nullptr ? m_maingui->GetListCtrl() : nullptr;
    if (list == nullptr) {
        return nullptr;
    }
    if (auto* rows = dynamic_cast<PVTransferRows*>(list)) {
        return rows;
    }
    PVTransferQueue* queue = list->GetQueue();
    if (queue == nullptr) {
        return nullptr;
    }
    // The wrapper is kept between calls and replaced when the list has another queue. Replacing it
    // frees the old one, so a pointer from an earlier call must not be held across code that can
    // run an event loop.
    if (!m_queuerows || &m_queuerows->Queue() != queue) {
        m_queuerows = std::make_unique<PVQueueRows>(*queue);
    }
    return m_queuerows.get();
}

// Tells whether a result's transfer pointer still belongs to a listed transfer or to one waiting
// for deletion. True also implies that GetTransferRows() is not null, which ProcessAPIResult
// relies on when it uses the rows without a check.
bool CPVTrovel::IsTransferKnown(const CPVFileTransfer* transfer) const {
    PVTransferRows* rows = GetTransferRows();
    return rows != nullptr && (rows->FindRowTransfer(transfer) != nullptr || rows->IsOnDeleteList(transfer));
}

// ---------------------------------------------------------------------------
// Taking a result event

void CPVTrovel::ProcessAPIResult(CPVAPIEvent& event) {
    // A result that has a worker must lead to one Acknowledge, on the closing path as on the
    // normal one, because the worker waits for it before it ends. A new early return has to keep
    // to this.
    DebugPrintf("API Response\n");
    wxCharBuffer keep;
    if (!event.GetDebugInfo().empty()) {
        DebugPrintf("Debug info: %s\n", Utf8(event.GetDebugInfo(), keep));
        wxASSERT_MSG(!event.GetDebugInfo().Contains("CHECK: "), "a check failed in the service call");
    }
    CPVAPIThread* worker = event.GetResultThread();
    CAPIFunctionoid* funct = event.GetResultFunct();
    // A result without a functionoid gets -1, so that the log lines below still have a number to
    // print.
    const int callId = funct != nullptr ? funct->GetFunct() : -1;
    CPVFileTransfer* transfer = event.GetResultTransfer();
    // A login counts only while its worker is the login in progress: a
    // cancelled or overtaken login's late result changes nothing.
    const bool staleLogin =
        transfer == nullptr && callId == funct_login && (worker == nullptr || worker != m_loginthread);
    // Done before the closing test, so that the worker leaves the list of threads on both paths.
    RemoveThread(worker);
    if (!IsRunning() || IsClosePending()) {
        // Closing: the result is not acted on, but its worker is answered so
        // that it ends, and the program with it, through the normal exit.
        if (callId == funct_logout) {
            DebugPrintf("Successfully logged out (freed session) on application exit.\n");
        }
        DebugPrintf("Result of call %i acknowledged while closing\n", callId);
        if (worker != nullptr) {
            worker->Acknowledge(true);
        }
        return;
    }
    DebugPrintf("APP::PTF: result of call %i: code %i\n", callId, event.GetResult());
    bool deleteFunct = true;
    if (staleLogin) {
        DebugPrintf("WARNING: Ignored result of already cancelled login attempt\n");
    } else if (transfer != nullptr && !IsTransferKnown(transfer)) {
        DebugPrintf("Ignored cancelled thread API result or false elapse on transfer %p\n",
                    static_cast<void*>(transfer));
    } else if (transfer != nullptr && GetTransferRows()->FindRowTransfer(transfer) == nullptr &&
               callId != funct_upload && callId != funct_download) {
        // A deleted transfer's request: it may go once nothing of it runs.
        GetTransferRows()->DeleteMarkedTransfer(transfer, nullptr);
    } else if (transfer != nullptr && (callId == funct_upload || callId == funct_download)) {
        // Also reached for a transfer on the delete list: the branch above leaves out uploads and
        // downloads, so their end is handled here in either case.
        ProcessTransferFinished(event);
    } else {
        // What is left has no transfer, or has one that is still in the list with a call other
        // than an upload or a download.
        wxASSERT(event.GetIsDownload());
        deleteFunct = ProcessAPIResponse(event);
    }
    // Last: "delete" lets the worker free the functionoid and its records.
    if (worker != nullptr) {
        // False means that the functionoid was parked and now belongs to m_sessionqueue, so the
        // worker must leave it alone.
        worker->Acknowledge(deleteFunct);
    }
}

// Returns whether the worker may free the functionoid. The answer is false only when
// ProcessSessionError has parked it for another run.
bool CPVTrovel::ProcessAPIResponse(CPVAPIEvent& event) {
    wxCharBuffer keep;
    DebugPrintf("%s\n", Utf8(event.GetMessage(), keep));
    const int code = event.GetResult();
    // Reporting doesn't end the handling. A login that fails with 404, for example, first gets the
    // network box here, and then ProcessFailure tells the login window with showing of the error
    // turned off, because 404 is not below 403.
    if (code >= 403) {
        ReportLibraryFailure(event);
    }
    CAPIFunctionoid* funct = event.GetResultFunct();
    wxASSERT(funct != nullptr);
    if (funct == nullptr) {
        return true;
    }
    if (code == 0) {
        ProcessReply(event, *funct);
        return true;
    }
    return ProcessFailure(event, *funct);
}

// ---------------------------------------------------------------------------
// Failures

void CPVTrovel::ReportLibraryFailure(const CPVAPIEvent& event) {
    // Only informs the user, writes the log and sets exit codes. The transfer, login or listing
    // that the call belonged to is settled afterwards by ProcessFailure.
    DebugPrintf("API call failed\n");
    const int code = event.GetResult();
    wxCharBuffer keep;
    // Only the endpoint and the method: no parameter reaches the log.
    const wxString request = event.GetRequestURL().BeforeFirst('&');
    // Tested before the code, because the message text is what marks a redirect. In "redirect
    // outside:" followed by an address, the part before the first colon is the marker.
    if (event.GetMessage().BeforeFirst(':') == "redirect outside") {
        ShowRedirectWarning(RedirectAddress(event.GetMessage()));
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
                        Utf8(request, keep));
            // With no HTTP status, or with status 200, the exit code is left as it was.
            if (event.GetHTTPStatus() > 0 && event.GetHTTPStatus() != 200) {
                SetAPIErrorExitCode();
            }
            return;
        case 409:
            DebugPrintf("Parser for API result got an exception. Attempting to report error.\n");
            SetThreadExceptionExitCode();
            return;
        case 406:
            ShowMessage(
                wxString::FromUTF8("Temporary problem processing your request.  If this continues for "
                                   "more than a few minutes, please contact us."),
                true);
            DebugPrintf(
                "Error parsing XML for the url \"%s\": failed more than the library's limit and won't be "
                "retried anymore:",
                Utf8(request, keep));
            SetAPIErrorExitCode();
            return;
        case 407:
            ShowMessage(
                wxString::FromUTF8(
                    "It appears that a proxy or firewall is preventing your connection to parcelvia.  "
                    "Please check the settings and be sure that parcelvia is not blocked by you or your "
                    "provider."),
                true);
            DebugPrintf(
                "Error parsing XML for the url \"%s\": XML is HTML, failed more than the library's limit and "
                "won't be retried anymore:",
                Utf8(request, keep));
            SetAPIErrorExitCode();
            return;
        default:
            DebugPrintf("Unknown error %i on API call!\n", code);
            SetAPIErrorExitCode();
            return;
    }
}

// The first test that matches decides, so the order matters: outdated program, login, lost
// session, expired account, and only then the handling by kind of call. Each path returns true,
// which lets the worker free the functionoid, except where ProcessSessionError keeps it.
bool CPVTrovel::ProcessFailure(CPVAPIEvent& event, CAPIFunctionoid& funct) {
    const int code = event.GetResult();
    const int callId = funct.GetFunct();
    wxCharBuffer keep;
    wxCharBuffer keep2;
    // Code 6 is left out of this log entry; unless it comes from a login it goes on to the session
    // handling below.
    if (code != 6) {
        DebugPrintf("Server replied error in request |%s|\n  Error code: %li\n  Error message: %s\n",
                    Utf8(event.GetRequestURL().BeforeFirst('&'), keep), static_cast<long>(code),
                    Utf8(event.GetMessage(), keep2));
    }
    if (code == 25) {
        if (m_maingui != nullptr) {
            m_maingui->DeleteLoginDialog();
        }
        PVMessageBox(_("The application version you're using is too old.\n\nPlease upgrade it by accepting "
                       "the automatic upgrade, or visit ") +
                         PublicSiteAddress() + _(" for a new version."),
                     _("Outdated Trovel version"), wxOK, m_maingui);
        // Tested again because the box ran an event loop, during which the main window may have
        // gone.
        if (m_maingui != nullptr) {
            m_maingui->Close(true);
        }
        return true;
    }
    if (callId == funct_login) {
        // Every login that is not tried again ends in the login window,
        // a session code included: it is never retried.
        m_relogging = false;
        if (m_maingui != nullptr) {
            // The second argument asks for an error message only for the service's codes. Codes
            // from 403 up have already been through ReportLibraryFailure.
            m_maingui->OnLoginResult(false, code < 403);
        }
        return true;
    }
    if (IsSessionError(code)) {
        return ProcessSessionError(event, funct);
    }
    if (code == 19) {
        CPVFileTransfer* transfer = event.GetResultTransfer();
        ShowAccountExpired("Pro");
        // The box ran a loop of its own: the transfer may be gone since.
        PVTransferRows* rows = GetTransferRows();
        if (transfer != nullptr && rows != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
            transfer->SetError(event.GetMessage());
            // SetError may bring up a message of its own, so both the rows object and the transfer
            // are looked up once more before the row is refreshed.
            if ((rows = GetTransferRows()) != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
                rows->RefreshTransfer(*transfer, true);
            }
        }
        return true;
    }
    if (callId == funct_downloadgetinfo) {
        ProcessDownloadInfoFailure(event);
        return true;
    }
    if (callId == funct_uploadgetinfo) {
        PVMessageBox(_("Unable to upload file.\n\nServer replied error: ") + event.GetMessage(),
                     _("Upload error"), wxOK | wxICON_ERROR, m_maingui);
        // Safe to call after the box even if the transfer has gone: FailTransferCall looks it up
        // before it touches it.
        FailTransferCall(event);
        return true;
    }
    // The remote browsers' own calls: their boxes, rows and listings.
    if (event.GetResultTransfer() == nullptr && pvremote::ApplyBrowserResult(GetBrowserHost(), event)) {
        // Asked only about results without a transfer. True means that a browser has dealt with
        // the failure and the tests below must not handle it a second time.
        return true;
    }
    if (code == 24) {
        PVMessageBox(_("Error sending a file link: none of the emails specified were valid"), _("Error"),
                     wxOK | wxICON_ERROR, m_maingui);
        return true;
    }
    const bool listing = callId == funct_getfoldercontents || callId == funct_getsharedfoldercontents;
    if (event.GetResultTransfer() != nullptr &&
        (listing || callId == funct_foldergetinfo || callId == funct_foldercreate)) {
        // A folder transfer's own request: the transfer shows the failure.
        FailTransferCall(event);
        return true;
    }
    // Code 10 puts the main remote browser back to a usable listing. Other codes that get this far
    // end with the log entry made above.
    if (code == 10) {
        ProcessFolderListingFailure();
    }
    return true;
}

// Brings the main remote browser out of a failed listing. Away from the root, whose ID is "0", it
// goes back there. At the root it only ends the wait, since asking for the root again could repeat
// the same failure over and over.
void CPVTrovel::ProcessFolderListingFailure() {
    PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain(GetBrowserHost());
    if (browser == nullptr) {
        DebugPrintf("No remote browser to reset after a failed listing\n");
        return;
    }
    if (browser->GetCurrentFolderID(false) != "0") {
        ShowMessage(wxString::FromUTF8("Error on getting remote folder info, resetting to root folder"),
                    false);
        browser->GoRoot();
    } else {
        browser->PopulateEnd();
    }
}

// Marks the event's transfer as failed and lets the next one in the same direction start. It does
// nothing for an event without a transfer or for a transfer no longer in the list, so callers can
// pass on events of either kind.
void CPVTrovel::FailTransferCall(CPVAPIEvent& event) {
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = GetTransferRows();
    if (transfer == nullptr || rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        return;
    }
    // Read before SetError, because the transfer may be deleted while that runs and the direction
    // is still needed at the end.
    const bool upload = transfer->IsUpload();
    transfer->SetError(event.GetMessage());
    // The error's own message may have run a loop: look the transfer up again.
    rows = GetTransferRows();
    if (rows == nullptr) {
        return;
    }
    if (rows->FindRowTransfer(transfer) != nullptr) {
        rows->RefreshContainingRow(*transfer);
    }
    // Runs even if the transfer has vanished in the meantime, so that the queue doesn't stall on a
    // failed entry.
    rows->StartNextTransfer(upload);
}

// Passes a failed information request on to the transfer's row. Code 22 means that the file needs
// a password, and the user is asked for it; for other codes the server's message goes to the row
// with state 0.
void CPVTrovel::ProcessDownloadInfoFailure(CPVAPIEvent& event) {
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = GetTransferRows();
    if (transfer == nullptr || rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        DebugPrintf("Download information failed for a transfer no longer listed\n");
        return;
    }
    if (event.GetResult() != 22) {
        rows->UpdateDownloadInfo(*transfer, wxString(), event.GetMessage(), 0);
        return;
    }
    wxASSERT(!event.GetResultID().empty());
    // Must be paired with RemoveOpenDialog. The block in between destroys the prompt before the
    // dialog is signed off, and only then is the session's end tested.
    AddOpenDialog();
    wxString answer;
    {
        wxPasswordEntryDialog prompt(m_maingui,
                                     _("The queued file with ID ") + event.GetResultID() +
                                         _(" requires a password to be downloaded.\n") +
                                         "Enter the password, or leave blank to cancel the download:",
                                     _("Protected file"), wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
        // Cancel and a blank entry both leave the answer empty, which becomes state 1 below. An
        // entry such as "abc" is sent on with state 2.
        if (prompt.ShowModal() == wxID_OK) {
            answer = prompt.GetValue();
        }
    }
    RemoveOpenDialog();
    if (m_dialogs.IsSessionEnding()) {
        // Closed by the session's end, not answered: the row stays as it was
        // and asks again at the next start.
        DebugPrintf("The password prompt of a protected file was closed by the session's end\n");
        return;
    }
    // The prompt ran a loop of its own: the transfer may have been deleted.
    rows = GetTransferRows();
    if (rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        DebugPrintf("The protected file's transfer was deleted during the password prompt\n");
        return;
    }
    // 2 asks again with the password; 1 gives the file up.
    rows->UpdateDownloadInfo(*transfer, wxString(), answer, answer.empty() ? 1 : 2);
}

// ---------------------------------------------------------------------------
// Lost session

bool CPVTrovel::ProcessSessionError(CPVAPIEvent& event, CAPIFunctionoid& funct) {
    // Returns true when the worker may free the functionoid and false once m_sessionqueue owns it.
    // There are four cases: too many failed logins, a request sent with an outdated key, a refused
    // current key that calls for a new login, and a failure while no session exists.
    const int callId = funct.GetFunct();
    // Counts of 0, 1 and 2 still allow another automatic login; at 3 it stops. This is tested
    // before anything is parked, so the functionoid still belongs to the worker and true is the
    // right answer.
    if (m_failedlogins >= 3) {
        ShowMessage(_("Too many automatic failed logins - stopping attempts."), false);
        if (m_maingui != nullptr) {
            m_maingui->SetConnected(false);
            m_maingui->OnLoginResult(false, false);
        }
        PVMessageBox(_("Login has failed. Please re-enter your login details and try again."),
                     _("Session error"), wxOK, m_maingui);
        FailTransferCall(event);
        return true;
    }
    DebugPrintf("Server replies wrong session - retrying login with default Email.\n");
    // The key that the failed request was sent with. Comparing it with the current key tells an
    // outdated request from a session that is really lost.
    const std::string failedKey = funct.GetSession();
    // Without a key a call waits only for a re-login already under way;
    // after a logout nothing may run under whoever logs in next.
    const bool park = IsParkable(callId) && (IsLoggedIn() || m_relogging);
    if (park) {
        // The user is noted only with the first parked call, so it names the account for which the
        // queue was begun.
        if (m_sessionqueue.empty()) {
            m_queueuser = m_loginuser;
        }
        // Ownership passes to the queue here. From now on the method must return false, or take
        // the functionoid back out first; otherwise the worker and the queue would both free it.
        m_sessionqueue.emplace_back(&funct);
    }
    if (IsLoggedIn()) {
        // Say two calls are sent with key K1. The first one fails and a new login brings K2. When
        // the second fails as well, its K1 differs from K2, so it is simply run again with K2,
        // without another login and without raising the failure count.
        if (failedKey != m_account.GetSession()) {
            DebugPrintf(
                "Key %s from failed request doesn't match current key %s, retrying request with current key",
                MaskSessionKey(failedKey).c_str(), MaskSessionKey(m_account.GetSession()).c_str());
            ResubmitQueuedCalls();
            if (!park && callId == funct_getfoldercontents) {
                // The listing is not asked again: the browser stops waiting.
                if (PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain(GetBrowserHost())) {
                    browser->PopulateEnd();
                }
            }
            // A call that could not be parked, such as a listing, is not in the queue, so the
            // worker frees it.
            return !park;
        }
        m_account.EditAuthInfo().session_key.clear();
        // Raised before the login is tried, so an attempt that can't even be started counts too.
        ++m_failedlogins;
        if (PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain(GetBrowserHost())) {
            browser->PopulateEnd();
        }
        if (!StartAutomaticLogin()) {
            // The parking has to be undone before EmptySessionQueue, which would otherwise free a
            // functionoid that the worker is also told to free.
            if (park) {
                // The worker frees this one; the others go with the queue.
                static_cast<void>(m_sessionqueue.back().release());
                m_sessionqueue.pop_back();
            }
            EmptySessionQueue();
            FailTransferCall(event);
            return true;
        }
        // The login is under way. A parked call now waits in the queue for it, while an unparked
        // one is finished with.
        return !park;
    }
    // Without a session a call can only have been parked because a re-login is in progress, and
    // then there is nothing more to do here. Any other call fails now, and a listing also releases
    // the remote browser.
    if (!park) {
        DebugPrintf("Session error while logged out: call %i is not run again\n", callId);
        FailTransferCall(event);
        if (callId == funct_getfoldercontents || callId == funct_getsharedfoldercontents) {
            ProcessFolderListingFailure();
        }
    }
    return !park;
}

// Returns false when there is no main window, no remembered user or password, or when the window
// declines. The caller then has to give up the parked calls, because no login result will come to
// run them.
bool CPVTrovel::StartAutomaticLogin() {
    if (m_maingui == nullptr || m_loginuser.empty() || m_loginpassword.empty()) {
        return false;
    }
    // The lost session's own account and password, from memory: nothing is
    // read from or written to the configuration.
    m_relogging = true;
    if (!m_maingui->DoAutomaticLogin(m_loginuser, wxString::FromUTF8(m_loginpassword.c_str()))) {
        m_relogging = false;
        return false;
    }
    return true;
}

// Frees the parked calls and drops the follow-ups with them, since those are meant to run only
// after the parked calls have been sent again.
void CPVTrovel::EmptySessionQueue() {
    m_sessionqueue.clear();
    m_followups.clear();
}

// Runs the parked calls again, oldest first, and then the follow-ups. Each pass takes one entry
// out before using it, so the loop ends, and an empty entry or an absent client object merely
// drops that entry.
void CPVTrovel::ResubmitQueuedCalls() {
    while (!m_sessionqueue.empty()) {
        std::unique_ptr<CAPIFunctionoid> funct = std::move(m_sessionqueue.front());
        m_sessionqueue.pop_front();
        if (!funct || !m_api) {
            continue;
        }
        // The functionoid still carries the key it failed with; without the new one it would be
        // refused again.
        funct->SetSession(m_account.GetSession());
        DebugPrintf("Running parked call %i again\n", funct->GetFunct());
        try {
            // Ownership moves to the client object. If it throws, only this call is lost and the
            // loop goes on with the next.
            m_api->RunQueuedFunctionoid(std::move(funct));
        } catch (const wxString& text) {
            wxCharBuffer keep;
            DebugPrintf("ERROR: parked call not run again: %s\n", Utf8(text, keep));
        }
    }
    RunFollowUps();
}

// Gives up the login in progress and tells the login window. The count of live threads serves only
// the log: the login worker is cancelled whatever the count says.
void CPVTrovel::CancelLoginThread() {
    DebugPrintf("Attempting to cancel the login thread\n");
    const int live = GetLiveThreadCount();
    if (live == 1 && !IsAPIThread(m_loginthread)) {
        DebugPrintf("SERIOUS: Inconsistency between the login thread and the running thread\n");
    } else if (live != 1) {
        DebugPrintf("Unable to locate the login thread, letting it die\n");
    }
    if (m_loginthread != nullptr) {
        DebugPrintf("Calling stop on login thread.\n");
        m_loginthread->Cancel();
        // Clearing the pointer makes the worker's late result a stale one: ProcessAPIResult finds
        // that the worker is no longer the login in progress and ignores what it brings.
        m_loginthread = nullptr;
    }
    m_relogging = false;
    if (m_maingui != nullptr) {
        // Both arguments are false: the login has not succeeded, and no error is to be shown for a
        // cancelled one.
        m_maingui->OnLoginResult(false, false);
    }
}

// ---------------------------------------------------------------------------
// Boxes

void CPVTrovel::ShowErrorList(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                              const wxString& kind) {
    pvremote::ShowErrorList(GetBrowserHost(), errors, operation, kind);
}

// Uses no parent window. The address is put into the text so that the user can judge it before
// agreeing to open it.
void CPVTrovel::ShowRedirectWarning(const wxString& address) {
    const int answer = PVMessageBox(
        _("An attempt to access the Parcelvia server has returned a website outside Parcelvia.\nThe address "
          "for this website is: ") +
            address +
            _("\n\nThis is usually caused by restrictions on your internet connection. Parcelvia is not "
              "responsible for the contents of this website.\nDo you want to open a new browser window to "
              "view "
              "this website?"),
        _("ERROR: Returned URL is outside Parcelvia servers."), wxOK | wxCANCEL | wxICON_ERROR, nullptr);
    if (answer == wxOK) {
        // The colon gives the address the same "marker:address" shape as the message that
        // ReportLibraryFailure hands to RedirectAddress. OpenInBrowser then applies its own test
        // to the result.
        OpenInBrowser(RedirectAddress(":" + address));
    }
}

void CPVTrovel::ShowAccountExpired(const wxString& membership) {
    if (m_accountexpired) {
        return;
    }
    // Set before the box opens, because the box runs an event loop. Several transfers can fail
    // with code 19 at about the same time, and each would otherwise bring up a box on top of the
    // first.
    m_accountexpired = true;
    const int answer = PVMessageBox(_("Your parcelvia ") + membership +
                                        _(" account has expired. Please click \"OK\" to visit the parcelvia "
                                          "website and purchase additional time."),
                                    _("Account error"), wxOK | wxICON_ERROR, m_maingui);
    if (answer == wxOK) {
        OpenInBrowser(PublicSiteAddress());
    }
}

void CPVTrovel::OpenInBrowser(const wxString& address) {
    // The address may come from the network: only a web address is opened.
    if (!IsBrowsableAddress(address)) {
        wxCharBuffer keep;
        DebugPrintf("Not opening an address that is not a web address: %s\n", Utf8(address, keep));
        return;
    }
    // The browser object takes a std::string, so the address is handed over as UTF-8.
    GetWebBrowser().Open(std::string(address.utf8_str()));
}

// Created at the first use and then kept. The returned reference belongs to the application
// object, so callers must not store it beyond that object's life.
pvplatform::WebBrowser& CPVTrovel::GetWebBrowser() {
    if (!m_webbrowser) {
        m_webbrowser = pvplatform::CreateDesktopWebBrowser();
    }
    return *m_webbrowser;
}
