// Results of service calls on the main thread: whether a result still
// matters, where it goes by its call id, the failures in their fixed order
// (the client library's, then the service's codes), the boxes they show, and
// the acknowledgement that lets the worker end.

#include <wx/intl.h>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "PVExitCode.h"
#include "PVExternalLink.h"
#include "PVFileTransfer.h"
#include "PVResultTexts.h"
#include "PVServices.h"
#include "PVSession.h"
#include "PVSessionHost.h"
#include "PVTransferRows.h"

namespace {

// The pointer returned lives in `keep`, so it holds only until `keep` is filled again or goes out
// of scope. Two texts in one DebugPrintf need two buffers, as in ProcessFailure.
const char* Utf8(const wxString& text, wxCharBuffer& keep) {
    keep = text.utf8_str();
    return keep.data();
}

}  // namespace

// True for a transfer in the rows and for one that is only on the delete list. An event's pointer
// can outlive its transfer, so it is looked up here before use; without rows no transfer is known.
bool PVSession::IsTransferKnown(const CPVFileTransfer* transfer) {
    PVTransferRows* rows = m_host.GetTransferRows();
    return rows != nullptr && (rows->FindRowTransfer(transfer) != nullptr || rows->IsOnDeleteList(transfer));
}

// ---------------------------------------------------------------------------
// Taking a result event

void PVSession::ProcessAPIResult(CPVAPIEvent& event) {
    // A result takes one path through here, and each path ends by acknowledging the worker, if
    // there is one. Only ProcessAPIResponse can ask for the functionoid to be kept.
    DebugPrintf("API Response\n");
    wxCharBuffer keep;
    if (!event.GetDebugInfo().empty()) {
        DebugPrintf("Debug info: %s\n", Utf8(event.GetDebugInfo(), keep));
        wxASSERT_MSG(!event.GetDebugInfo().Contains("CHECK: "), "a check failed in the service call");
    }
    CPVAPIThread* worker = event.GetResultThread();
    CAPIFunctionoid* funct = event.GetResultFunct();
    const int callId = funct != nullptr ? funct->GetFunct() : -1;
    CPVFileTransfer* transfer = event.GetResultTransfer();
    // A login counts only while its worker is the login in progress: a
    // cancelled or overtaken login's late result changes nothing.
    const bool staleLogin = transfer == nullptr && callId == funct_login &&
                            (worker == nullptr || worker != m_workers.GetLoginWorker());
    // staleLogin must be settled before the worker is removed here, since it compares the worker
    // with the login worker that m_workers holds.
    RemoveThread(worker);
    if (!m_services.account.IsRunning() || m_services.dialogs.IsClosePending()) {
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
    // Stays true unless ProcessAPIResponse says otherwise, so the results of ignored, deleted and
    // finished transfers let the functionoid go.
    bool deleteFunct = true;
    if (staleLogin) {
        DebugPrintf("WARNING: Ignored result of already cancelled login attempt\n");
    } else if (transfer != nullptr && !IsTransferKnown(transfer)) {
        DebugPrintf("Ignored cancelled thread API result or false elapse on transfer %p\n",
                    static_cast<void*>(transfer));
    } else if (transfer != nullptr && m_host.GetTransferRows()->FindRowTransfer(transfer) == nullptr &&
               callId != funct_upload && callId != funct_download) {
        // A deleted transfer's request: it may go once nothing of it runs.
        m_host.GetTransferRows()->DeleteMarkedTransfer(transfer, nullptr);
    } else if (transfer != nullptr && (callId == funct_upload || callId == funct_download)) {
        ProcessTransferFinished(event);
    } else {
        wxASSERT(event.GetIsDownload());
        deleteFunct = ProcessAPIResponse(event);
    }
    // Last: "delete" lets the worker free the functionoid and its records.
    if (worker != nullptr) {
        worker->Acknowledge(deleteFunct);
    }
}

// Returns whether the worker may free the functionoid. With a functionoid at hand, code 0 goes to
// ProcessReply and any other code to ProcessFailure, whose answer is passed on.
bool PVSession::ProcessAPIResponse(CPVAPIEvent& event) {
    wxCharBuffer keep;
    DebugPrintf("%s\n", Utf8(event.GetMessage(), keep));
    const int code = event.GetResult();
    // Codes from 403 up are reported and then still go through ProcessFailure: a login that fails
    // with 404 is reported here first and then reaches OnLoginResult(false, false), as 404 is not
    // below 403.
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

void PVSession::ReportLibraryFailure(const CPVAPIEvent& event) {
    // Logs the failure, shows a box for some codes and sets the exit code where the case calls for
    // it; the call's transfer or window is left to ProcessFailure.
    DebugPrintf("API call failed\n");
    const int code = event.GetResult();
    wxCharBuffer keep;
    // Only the endpoint and the method: no parameter reaches the log.
    const wxString request = event.GetRequestURL().BeforeFirst('&');
    // BeforeFirst gives the whole text when there is no colon, so a bare "redirect outside"
    // matches too. The test stands before the switch because it goes by the message, whatever the
    // code.
    if (event.GetMessage().BeforeFirst(':') == "redirect outside") {
        ShowRedirectWarning(RedirectAddress(event.GetMessage()));
        return;
    }
    switch (code) {
        case 403:
        case 404:
        case 405:
            m_host.ShowBox(
                _("Unable to connect. Please check your Internet connection, firewall settings or, if you "
                  "are using one, your proxy settings, and retry."),
                _("Network error"), wxOK | wxICON_ERROR, PVSessionHost::BoxParent::MainWindow);
            DebugPrintf("The url \"%s\" failed more than the library's limit and won't be retried anymore.",
                        Utf8(request, keep));
            // A status of 0 or 200 leaves the exit code as it was; a 503, say, sets the API error.
            if (event.GetHTTPStatus() > 0 && event.GetHTTPStatus() != 200) {
                m_exitcode.SetAPIError();
            }
            return;
        case 409:
            DebugPrintf("Parser for API result got an exception. Attempting to report error.\n");
            m_exitcode.SetThreadException();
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
            m_exitcode.SetAPIError();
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
            m_exitcode.SetAPIError();
            return;
        default:
            DebugPrintf("Unknown error %i on API call!\n", code);
            m_exitcode.SetAPIError();
            return;
    }
}

// The order of the tests matters, because some go by the code and others by the call id, and the
// first match ends the handling. The answer is true, which lets the functionoid go, unless
// ProcessSessionError decides otherwise.
bool PVSession::ProcessFailure(CPVAPIEvent& event, CAPIFunctionoid& funct) {
    const int code = event.GetResult();
    const int callId = funct.GetFunct();
    wxCharBuffer keep;
    wxCharBuffer keep2;
    if (code != 6) {
        DebugPrintf("Server replied error in request |%s|\n  Error code: %li\n  Error message: %s\n",
                    Utf8(event.GetRequestURL().BeforeFirst('&'), keep), static_cast<long>(code),
                    Utf8(event.GetMessage(), keep2));
    }
    // Tested before the login case, so a login refused with 25 closes the main window instead of
    // ending in the login window.
    if (code == 25) {
        m_host.DeleteLoginDialog();
        m_host.ShowBox(_("The application version you're using is too old.\n\nPlease upgrade it by "
                         "accepting the automatic upgrade, or visit ") +
                           PublicSiteAddress() + _(" for a new version."),
                       _("Outdated Trovel version"), wxOK, PVSessionHost::BoxParent::MainWindow);
        m_host.CloseMainWindow();
        return true;
    }
    if (callId == funct_login) {
        // Every login that is not tried again ends in the login window,
        // a session code included: it is never retried.
        m_relogging = false;
        // The second argument is true for codes below 403, the ones that did not pass through
        // ReportLibraryFailure.
        m_host.OnLoginResult(false, code < 403);
        return true;
    }
    if (pvsession::IsLostSession(code)) {
        // Stands ahead of the cases for single calls, so an upload or download request that met a
        // lost session is not failed there first. A call kept for another run must not be freed by
        // its worker, so the answer is passed on as it comes.
        return ProcessSessionError(event, funct);
    }
    if (code == 19) {
        CPVFileTransfer* transfer = event.GetResultTransfer();
        ShowAccountExpired("Pro");
        // The box ran a loop of its own: the transfer may be gone since.
        PVTransferRows* rows = m_host.GetTransferRows();
        if (transfer != nullptr && rows != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
            transfer->SetError(event.GetMessage());
            // SetError may run a loop too, so the rows and the transfer are looked up a second
            // time before the refresh.
            if ((rows = m_host.GetTransferRows()) != nullptr && rows->FindRowTransfer(transfer) != nullptr) {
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
        // The box comes before the transfer is touched. FailTransferCall then looks the transfer
        // up, so one deleted while the box was open is left alone.
        m_host.ShowBox(_("Unable to upload file.\n\nServer replied error: ") + event.GetMessage(),
                       _("Upload error"), wxOK | wxICON_ERROR, PVSessionHost::BoxParent::MainWindow);
        FailTransferCall(event);
        return true;
    }
    // The remote browsers' own calls: their boxes, rows and listings.
    if (event.GetResultTransfer() == nullptr && m_host.ApplyBrowserResult(event)) {
        return true;
    }
    if (code == 24) {
        m_host.ShowBox(_("Error sending a file link: none of the emails specified were valid"), _("Error"),
                       wxOK | wxICON_ERROR, PVSessionHost::BoxParent::MainWindow);
        return true;
    }
    const bool listing = callId == funct_getfoldercontents || callId == funct_getsharedfoldercontents;
    if (event.GetResultTransfer() != nullptr &&
        (listing || callId == funct_foldergetinfo || callId == funct_foldercreate)) {
        // A folder transfer's own request: the transfer shows the failure.
        FailTransferCall(event);
        return true;
    }
    if (code == 10) {
        m_host.ResetRemoteListing();
    }
    return true;
}

// Marks the event's transfer as failed and lets the next one in the same direction start. Does
// nothing when the transfer is not in the rows.
void PVSession::FailTransferCall(CPVAPIEvent& event) {
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = m_host.GetTransferRows();
    if (transfer == nullptr || rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        return;
    }
    // Read now, because the transfer may be gone after SetError, and StartNextTransfer below needs
    // the direction even then.
    const bool upload = transfer->IsUpload();
    transfer->SetError(event.GetMessage());
    // The error's own message may have run a loop: look the transfer up again.
    rows = m_host.GetTransferRows();
    if (rows == nullptr) {
        return;
    }
    if (rows->FindRowTransfer(transfer) != nullptr) {
        rows->RefreshContainingRow(*transfer);
    }
    // Runs even when the failed transfer has gone meanwhile, so that the others waiting are not
    // held up.
    rows->StartNextTransfer(upload);
}

// Any code but 22 hands the error text to the row with 0 as the last argument. For 22 the user is
// asked for a password, and the answer picks that argument: "abc" gives 2, a blank answer or none
// at all gives 1.
void PVSession::ProcessDownloadInfoFailure(CPVAPIEvent& event) {
    CPVFileTransfer* transfer = event.GetResultTransfer();
    PVTransferRows* rows = m_host.GetTransferRows();
    if (transfer == nullptr || rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        DebugPrintf("Download information failed for a transfer no longer listed\n");
        return;
    }
    if (event.GetResult() != 22) {
        rows->UpdateDownloadInfo(*transfer, wxString(), event.GetMessage(), 0);
        return;
    }
    wxASSERT(!event.GetResultID().empty());
    // Add and Remove must stay paired around the prompt, so the returns below come after Remove.
    m_services.dialogs.Add();
    const wxString answer = m_host
                                .AskPassword(_("The queued file with ID ") + event.GetResultID() +
                                                 _(" requires a password to be downloaded.\n") +
                                                 "Enter the password, or leave blank to cancel the download:",
                                             _("Protected file"))
                                .value_or(wxString());
    m_services.dialogs.Remove();
    // Checked before the answer is used: a prompt closed this way may bring no answer, which would
    // otherwise count as blank and give the file up.
    if (m_services.dialogs.IsSessionEnding()) {
        // Closed by the session's end, not answered: the row stays as it was
        // and asks again at the next start.
        DebugPrintf("The password prompt of a protected file was closed by the session's end\n");
        return;
    }
    // The prompt ran a loop of its own: the transfer may have been deleted.
    rows = m_host.GetTransferRows();
    if (rows == nullptr || rows->FindRowTransfer(transfer) == nullptr) {
        DebugPrintf("The protected file's transfer was deleted during the password prompt\n");
        return;
    }
    // 2 asks again with the password; 1 gives the file up.
    rows->UpdateDownloadInfo(*transfer, wxString(), answer, answer.empty() ? 1 : 2);
}

// ---------------------------------------------------------------------------
// Boxes

void PVSession::ShowErrorList(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                              const wxString& kind) {
    m_host.ShowErrorList(errors, operation, kind);
}

// Takes the address already cut out of the message. Nothing is opened unless the box returns wxOK,
// and OpenInBrowser still tests the address then.
void PVSession::ShowRedirectWarning(const wxString& address) {
    const int answer = m_host.ShowBox(
        _("An attempt to access the Parcelvia server has returned a website outside Parcelvia.\nThe address "
          "for this website is: ") +
            address +
            _("\n\nThis is usually caused by restrictions on your internet connection. Parcelvia is not "
              "responsible for the contents of this website.\nDo you want to open a new browser window to "
              "view "
              "this website?"),
        _("ERROR: Returned URL is outside Parcelvia servers."), wxOK | wxCANCEL | wxICON_ERROR,
        PVSessionHost::BoxParent::None);
    if (answer == wxOK) {
        OpenInBrowser(RedirectAddress(":" + address));
    }
}

// Shows its box once; with m_accountexpired set, later calls return at once, whatever the
// membership.
void PVSession::ShowAccountExpired(const wxString& membership) {
    if (m_accountexpired) {
        return;
    }
    // Set before the box opens, because the box runs a loop in which another result can ask for
    // the same box.
    m_accountexpired = true;
    const int answer =
        m_host.ShowBox(_("Your parcelvia ") + membership +
                           _(" account has expired. Please click \"OK\" to visit the "
                             "parcelvia website and purchase additional time."),
                       _("Account error"), wxOK | wxICON_ERROR, PVSessionHost::BoxParent::MainWindow);
    if (answer == wxOK) {
        OpenInBrowser(PublicSiteAddress());
    }
}

// The expiry and redirect boxes both open their addresses through here, so this one test covers
// them both.
void PVSession::OpenInBrowser(const wxString& address) {
    // The address may come from the network: only a web address is opened.
    if (!IsBrowsableAddress(address)) {
        wxCharBuffer keep;
        DebugPrintf("Not opening an address that is not a web address: %s\n", Utf8(address, keep));
        return;
    }
    m_host.OpenWebAddress(address);
}
