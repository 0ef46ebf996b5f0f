/*
 * Asks the user to confirm the transfer of a whole folder, after counting its files and size on
 * the disk or through the service. The constructor settles the name first because the controls
 * depend on it: with an empty name the dialog explains the failure and has neither summary nor OK
 * button. Building the summary runs the first scan, and each change of the sub-folder box runs
 * another that replaces both the text and the total size. Service replies stay in m_folderinfo,
 * where later scans reuse them.
 */
#include "PVFolderAddDialog.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "PVAPI.h"
#include "PVBrowserHost.h"
#include "PVCheckBox.h"
#include "PVMiscFunctions.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CPVFolderAddDialog, wxDialog)
    EVT_CHECKBOX(wxID_ANY, CPVFolderAddDialog::OnCheckBox)
    EVT_BUTTON(wxID_ANY, CPVFolderAddDialog::OnButton)
wxEND_EVENT_TABLE()
    // clang-format on

    CPVFolderAddDialog::CPVFolderAddDialog(const wxString& folder, bool remote, const wxString& name,
                                           bool shared, bool offerChoice, PVBrowserHost& host)
    : wxDialog(host.GetMainFrame(), wxID_ANY, wxGetTranslation("Add folder warning"), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_host(host),
      m_path(folder),
      m_scan(nullptr, 0, 0, 0),
      m_remote(remote),
      m_shared(shared),
      m_offerchoice(offerChoice) {
    // Paired with Remove() in the destructor, so the two calls balance for each dialog object.
    m_host.Services().dialogs.Add();
    if (!name.empty()) {
        m_name = name;
    } else if (m_remote) {
        // On failure m_name stays empty, which CreateControls() takes as the sign to show the
        // explanation.
        FetchRemoteName();
    } else {
        m_name = m_path;
    }
    CreateControls();
    Centre();
}

CPVFolderAddDialog::~CPVFolderAddDialog() {
    m_host.Services().dialogs.Remove();
}

// Fills `session` only when logged in. On false it is left untouched, so callers must test the
// result before sending a request.
bool CPVFolderAddDialog::SessionAndClient(std::string& session) const {
    if (!m_host.Services().account.IsLoggedIn()) {
        return false;
    }
    session = m_host.Services().account.GetSession();
    return true;
}

void CPVFolderAddDialog::FetchRemoteName() {
    std::string session;
    libpvapi::ResultInfo result;
    if (!SessionAndClient(session)) {
        m_host.Services().logs.DebugLine("Not logged in: no information for the folder (" + m_path +
                                         ") on add dialog\n");
        return;
    }
    libpvapi::ServiceAPI& client = m_host.GetAPI()->GetClient();
    const std::string id = get_stdstring(m_path);
    // The shared request receives the whole structure, the other one only its folder part. The
    // contents of a folder that is not shared are therefore still empty when the first scan runs,
    // and that scan asks for them.
    result = m_shared ? client.FoldersGetShared(session, id, &m_folderinfo)
                      : client.FoldersGetInfo(session, id, &m_folderinfo.folder);
    if (result.GetResult() == 0) {
        m_name = StdStringToString(m_folderinfo.folder.name);
        return;
    }
    // The dialog still opens and explains. No usable reply is a service
    // failure; a folder gone meanwhile is expected; anything else is a reply
    // this program does not understand.
    if (result.GetResult() == libpvapi::LIBPVAPI_ERR_HTTP) {
        m_host.SetAPIErrorExitCode();
    } else if (result.GetResult() == 10) {
        m_host.Services().logs.DebugLine("Folder doesn't exist anymore when trying to fetch info\n");
    } else {
        m_host.Assertion("result == 10", "unexpected result getting folder information");
    }
    // Reached after each of the three kinds of failure above, with m_name still empty.
    m_host.Services().logs.DebugLine(
        "ERROR: Remote folder (" + m_path + ") failed getting info on add dialog: \"" +
        StdStringToString(result.GetErrorText()) + "\" \"" + StdStringToString(result.GetLog()) + "\"\n");
}

void CPVFolderAddDialog::CreateControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    if (m_name.empty()) {
        auto* text =
            new wxStaticText(this, wxID_ANY,
                             wxGetTranslation("Information for the folder couldn't be obtained. Currently "
                                              "the Trovel only supports downloading folders from your own "
                                              "account or shared folders."));
        // Without the wrap this long text would stay on one line and stretch the dialog to its
        // width.
        text->Wrap(FromDIP(480));
        top->Add(text, 0, wxALL, 5);
    } else {
        top->Add(new wxStaticText(
                     this, wxID_ANY,
                     wxGetTranslation("You have requested to add the following folder: \n\n") + m_name,
                     wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE),
                 0, wxALL, 5);
        // The scan without sub-folders matches the unticked box created below. It also sets
        // m_totalsize, so GetTotalSize() has its figure even if the user never touches the box.
        m_summary = new wxStaticText(this, wxID_ANY, ScanFolder(false), wxDefaultPosition, wxDefaultSize, 0,
                                     "summary");
        top->Add(m_summary, 0, wxALL, 5);
        m_includebox = new CPVCheckBox(this, wxID_ANY, wxGetTranslation(" Include sub-folders"));
        m_includebox->SetValue(false);
        m_includesubfolders = false;
        top->Add(m_includebox, 0, wxALL, 5);
        top->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 2);
        top->Add(
            new wxStaticText(this, wxID_ANY,
                             m_offerchoice
                                 ? wxGetTranslation("Select what you want to do with this folder:")
                                 : wxGetTranslation("Do you really want to add this content to the queue?")),
            0, wxALL, 5);
    }
    // This row does not depend on the name, so both buttons appear under the explanation too.
    if (m_offerchoice) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(
            new wxButton(this, ID_FOLDERADD_BROWSE,
                         wxGetTranslation("Navigate this folder in the remote browser"), wxDefaultPosition,
                         wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator, "Browse shared folder"),
            0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        row->Add(new wxButton(this, wxID_ADD, wxGetTranslation("Add this folder to the transfer queue"),
                              wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator,
                              "Add shared folder to queue"),
                 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        top->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        m_rememberbox = new CPVCheckBox(
            this, wxID_ANY,
            wxGetTranslation("Do this for any future shared folder added (can be reset in preferences)"));
        top->Add(m_rememberbox, 0, wxALL, 5);
    }
    // OK stands for adding the folder, so it is there only when the folder has a name and the
    // "add" button above does not already do that job. In the other cases the standard row holds
    // just Cancel.
    const bool okToo = !m_name.empty() && !m_offerchoice;
    top->Add(CreateStdDialogButtonSizer(okToo ? (wxOK | wxCANCEL) : wxCANCEL), 0,
             wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);
    // Makes the fitted size the minimum as well, so the resizable border cannot hide controls.
    top->SetSizeHints(this);
    top->Fit(this);
}

// The figures have three sources: the disk for a local folder, the listed contents for a remote
// folder alone, and the service's totals for a remote folder with its sub-folders. The total size
// is cleared first and set again on success, so it agrees with the text returned.
wxString CPVFolderAddDialog::ScanFolder(bool includeSubfolders) {
    // Keeps the application's windows disabled until the function returns, so no click can start a
    // second scan while events are processed below.
    wxWindowDisabler disabler;
    wxBusyInfo busy(wxGetTranslation("Please wait while the Trovel scans the selected folder..."));
    // Gives the busy message a chance to be painted before the work below blocks the event loop.
    wxSafeYield();
    long files = 0;
    long folders = 0;
    bool failed = false;
    m_totalsize = 0;
    if (m_remote) {
        std::string session;
        const bool canAsk = SessionAndClient(session);
        const std::string id = get_stdstring(m_path);
        bool asked = false;
        int last = 0;
        // Runs one request and keeps its result code. Without a login it sends nothing and records
        // -1, so a request that was needed counts as failed, while data fetched earlier can still
        // be shown.
        const auto ask = [&](auto request) {
            if (!canAsk) {
                asked = true;
                last = -1;
                return;
            }
            asked = true;
            last = request(m_host.GetAPI()->GetClient()).GetResult();
        };
        // An empty folder name means that no reply is held yet, as when the constructor was given
        // a name and so skipped FetchRemoteName().
        if (m_shared && m_folderinfo.folder.name.empty()) {
            ask([&](libpvapi::ServiceAPI& client) {
                return client.FoldersGetShared(session, id, &m_folderinfo);
            });
        }
        libpvapi::FolderContents& contents = m_folderinfo.contents;
        if (!includeSubfolders) {
            // A folder that is really empty looks like one not fetched yet, so it is asked for
            // again on each such scan. Contents once received are reused.
            if (!m_shared && contents.files.empty() && contents.folders.empty()) {
                ask([&](libpvapi::ServiceAPI& client) {
                    return client.FoldersGetContents(session, id, &contents);
                });
            }
            // When nothing had to be asked, the contents already held count as good.
            failed = asked && last != 0;
            if (!failed) {
                files = static_cast<long>(contents.GetFileCount());
                folders = static_cast<long>(contents.GetFolderCount());
                for (const auto& file : contents.files) {
                    // A negative size adds nothing; cast to unsigned it would become a huge
                    // number. Sizes of 100, -1 and 50 give 150.
                    m_totalsize += file->file_size > 0 ? static_cast<uint64_t>(file->file_size) : 0;
                }
            }
        } else {
            if (!m_shared && m_folderinfo.folder.name.empty()) {
                ask([&](libpvapi::ServiceAPI& client) {
                    return client.FoldersGetInfo(session, id, &m_folderinfo.folder);
                });
            }
            // Judged by the name and not by the result code, since a reply from an earlier request
            // serves as well as a new one.
            failed = m_folderinfo.folder.name.empty();
            if (!failed) {
                // These totals come ready from the service, so no remote folder tree has to be
                // walked.
                files = m_folderinfo.folder.total_files;
                folders = m_folderinfo.folder.total_folders;
                m_totalsize = m_folderinfo.folder.total_size > 0
                                  ? static_cast<uint64_t>(m_folderinfo.folder.total_size)
                                  : 0;
            }
        }
    } else {
        // One scanner object serves every local scan, so it is reset before each one.
        m_scan.Reset();
        m_scan.Scan(m_path, !includeSubfolders);
        wxSafeYield();
        files = m_scan.GetFileCount();
        folders = m_scan.GetFolderCount();
        m_totalsize = m_scan.GetTotalSize();
    }
    if (failed) {
        m_totalsize = 0;
        return wxGetTranslation(
            "There was an error getting the information for this folder. Please try again later.");
    }
    // The casts make the arguments match %i, which takes an int and not a long.
    wxString text = wxString::Format(wxGetTranslation("Files in this folder: %i\n"), static_cast<int>(files));
    if (includeSubfolders) {
        text += wxString::Format(wxGetTranslation("Sub-folders: %i\n"), static_cast<int>(folders));
    }
    // Traditional units count in steps of 1024, so 1536 bytes show as 1.5 KB. A total of 0 shows
    // as "Not available".
    text += wxGetTranslation("Total size: ") +
            wxFileName::GetHumanReadableSize(wxULongLong(m_totalsize), wxGetTranslation("Not available"), 1,
                                             wxSIZE_CONV_TRADITIONAL) +
            "\n";
    return text;
}

void CPVFolderAddDialog::OnCheckBox(wxCommandEvent& event) {
    // One handler serves both boxes, so the sender decides. m_rememberbox stays null when no
    // choice is offered, and then the event is taken as the sub-folder box's.
    if (m_rememberbox != nullptr && event.GetEventObject() == m_rememberbox) {
        m_rememberchoice = event.IsChecked();
        return;
    }
    m_includesubfolders = event.IsChecked();
    if (m_summary != nullptr) {
        m_summary->SetLabel(ScanFolder(m_includesubfolders));
        // The new text can have one line more or less than the old one, so the dialog is fitted
        // again.
        GetSizer()->Fit(this);
    }
}

void CPVFolderAddDialog::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
        case ID_FOLDERADD_BROWSE:
            EndModal(ID_FOLDERADD_BROWSE);
            return;
        case wxID_ADD:
            EndModal(wxID_ADD);
            return;
        default:
            // The event table catches every button of the dialog. Skip() hands OK and Cancel on to
            // wxDialog, which closes the dialog; without it they would do nothing.
            event.Skip();
            return;
    }
}
