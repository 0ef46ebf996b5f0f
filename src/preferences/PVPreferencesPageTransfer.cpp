/*
 * Shows the transfer settings, checks them and stores them, and runs the two shell-integration
 * buttons. CreateControls fills the controls from the loaded settings; Validate reads them back
 * into m_checked, and SaveConfig stores that copy without looking at the controls again. Validate
 * must therefore run before SaveConfig, or older values are written. The shell buttons stand apart
 * from this path: a click runs keywright at once, and the result is read from the host's status
 * bits and not from any setting.
 */
#include "PVPreferencesPageTransfer.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/confbase.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include "PVMiscFunctions.h"
#include "PVPreferencesHost.h"
#include "PVPreferencesIcons.h"

// One of the two shell-integration buttons: the status bits that decide and
// tell its outcome, keywright's flags and the texts of its messages.
struct CPVPreferencesPageTransfer::ShellToggle {
    int missingBit;  // set: the entry is missing or foreign, so the button adds it
    int oursBit;     // set: the entry points to the launcher
    // Passed to keywright as a decimal argument: setFlag to add the entry, removeFlag to take it
    // away.
    int setFlag;
    int removeFlag;
    // The message is successStart, then "now" or "no longer", then successEnd, so the outer parts
    // must bring their own spaces.
    wxString successStart;
    wxString successEnd;
    // Follows "Error setting" or "Error removing" and so begins with a space.
    wxString errorEnd;
};

namespace {

// Puts a label and a control side by side and gives spare width to one of the two columns. With
// growControl true the control stretches, as the folder picker does; with false the label column
// takes the space and the control keeps its own size.
wxSizer* LabelledRow(wxWindow* parent, const wxString& label, wxWindow* control, bool growControl) {
    auto* row = new wxFlexGridSizer(1, 2, 0, 0);
    row->AddGrowableCol(growControl ? 1 : 0);
    row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(control, 0, (growControl ? wxEXPAND : 0) | wxALL, 2);
    return row;
}

// Makes a spin control for a number that the settings hold as text. The numeric start value is
// merely low; the SetValue call then puts the stored text in.
wxSpinCtrl* NumberField(wxWindow* parent, const wxString& name, const wxString& value, int low, int high) {
    auto* field = new wxSpinCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                 low, high, low, name);
    field->SetValue(value);
    return field;
}

// Makes a drop-down whose selection is the stored action number, so the order of the texts is part
// of the meaning of the saved value.
wxChoice* Choice(wxWindow* parent, const wxString& name, const wxArrayString& texts, int selection) {
    auto* choice =
        new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, texts, 0, wxDefaultValidator, name);
    choice->SetSelection(selection);
    return choice;
}

void LabelButton(wxButton* button, const wxString& text) {
    button->SetLabel(text);
    button->SetName(text);
    button->SetToolTip(text);
}

}  // namespace

CPVPreferencesPageTransfer::CPVPreferencesPageTransfer(wxWindow* parent, PVPreferencesHost& host)
    : CPVPreferencesPage(parent, host) {
    CreateControls();
}

std::unique_ptr<CPVPreferencesPage> CPVPreferencesPageTransfer::Create(wxWindow* parent,
                                                                       PVPreferencesHost& host) {
    return std::make_unique<CPVPreferencesPageTransfer>(parent, host);
}

wxString CPVPreferencesPageTransfer::GetName() const {
    return _("Transfers");
}

void CPVPreferencesPageTransfer::CreateControls() {
    m_icon = std::make_unique<wxBitmap>(DrawPreferencesIcon(PVPreferencesIcon::Transfers));
    const PVTransferSettings s = PVTransferSettings::Load(*m_host.Services().settings.Store(), m_host,
                                                          wxStandardPaths::Get().GetDocumentsDir());

    // Both folder boxes share one id, so a single binding in ConnectEvents serves the two of them.
    m_uploadfolder =
        MakeCheckBox(ID_USE_CURRENT_FOLDER, _("Use current open folder for uploads"), s.useCurrentFolderUp);
    m_downloadfolder = MakeCheckBox(ID_USE_CURRENT_FOLDER, _("Use current open folder for downloads"),
                                    s.useCurrentFolderDown);
    Add(m_uploadfolder, 0, wxEXPAND | wxALL, 2);
    Add(m_downloadfolder, 0, wxEXPAND | wxALL, 2);

    m_incoming = new wxDirPickerCtrl(
        m_parent, wxID_ANY, s.incomingFolder, _("Select the folder for incoming files"), wxDefaultPosition,
        wxDefaultSize, wxDIRP_USE_TEXTCTRL, wxDefaultValidator, _("Select the folder for incoming files"));
    // The text control is an optional part of the picker, hence the test before it gets a name of
    // its own.
    if (m_incoming->GetTextCtrl() != nullptr) {
        m_incoming->GetTextCtrl()->SetName(_("Incoming folder"));
    }
    Add(LabelledRow(m_parent, _("Incoming folder: "), m_incoming, true), 0, wxEXPAND);

    m_autostart = MakeCheckBox(wxID_ANY, _("Start queued files automatically"), s.autoStart);
    Add(m_autostart, 0, wxEXPAND | wxALL, 2);

    m_resumeerrored =
        MakeCheckBox(ID_AUTO_RESUME, _("Attempt to resume errored transfers after:"), s.autoResumeErrored);
    m_resumeminutes = NumberField(m_parent, _("Minutes before resuming"), s.resumeMinutes, 1, 60);
    // Sets the starting state; OnAutoResume keeps the field in step with its box from then on.
    m_resumeminutes->Enable(s.autoResumeErrored);
    auto* resumeRow = new wxFlexGridSizer(1, 3, 0, 0);
    resumeRow->AddGrowableCol(0);
    resumeRow->Add(m_resumeerrored, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    resumeRow->Add(m_resumeminutes, 0, wxALL, 2);
    resumeRow->Add(new wxStaticText(m_parent, wxID_ANY, _("minutes")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    Add(resumeRow, 0, wxEXPAND);

    m_resumenext = MakeCheckBox(wxID_ANY, _("Resume next file on file transfer completion"), s.resumeNext);
    Add(m_resumenext, 0, wxEXPAND | wxALL, 2);

    wxArrayString existing;
    // The position is the stored number: Rename is 0, Overwrite 1 and Ask 2. A new entry belongs
    // at the end, or existing configurations would change their meaning.
    existing.Add(_("Rename"));
    existing.Add(_("Overwrite"));
    existing.Add(_("Ask"));
    m_existingfile = Choice(m_parent, _("Action to perform when a downloaded file already exists"), existing,
                            s.existingFileAction);
    auto* existingRow = new wxBoxSizer(wxHORIZONTAL);
    existingRow->Add(new wxStaticText(m_parent, wxID_ANY, _("When a downloaded file already exists: ")), 0,
                     wxALIGN_CENTER_VERTICAL | wxALL, 2);
    existingRow->Add(m_existingfile, 0, wxALL, 2);
    Add(existingRow, 0, wxEXPAND);

    m_autoclear =
        MakeCheckBox(wxID_ANY, _("Automatically clear successful transfers from queue"), s.autoClear);
    m_extendedoptions = MakeCheckBox(wxID_ANY, _("Show extended options when adding file to upload queue"),
                                     s.extendedOptions);
    m_sharedfolder = MakeCheckBox(wxID_ANY, _("Ask for action to take every time a shared folder is added"),
                                  s.askSharedFolderAction);
    Add(m_autoclear, 0, wxEXPAND | wxALL, 2);
    Add(m_extendedoptions, 0, wxEXPAND | wxALL, 2);
    Add(m_sharedfolder, 0, wxEXPAND | wxALL, 2);

    m_maxuploads = NumberField(m_parent, _("Max simultaneous uploads"), s.maxUploads, 1, 10);
    m_maxdownloads = NumberField(m_parent, _("Max simultaneous downloads"), s.maxDownloads, 1, 10);
    Add(LabelledRow(m_parent, _("Max simultaneous uploads: "), m_maxuploads, false), 0, wxEXPAND);
    Add(LabelledRow(m_parent, _("Max simultaneous downloads: "), m_maxdownloads, false), 0, wxEXPAND);

    wxArrayString completion;
    // Used for uploads and downloads alike, again with the position as the stored number: 0 does
    // nothing, 1 closes the program, 2 restarts the computer and 3 shuts it down.
    completion.Add(_("Do nothing"));
    completion.Add(_("Close the trovel"));
    completion.Add(_("Restart computer"));
    completion.Add(_("Shutdown computer"));
    m_uploadscomplete = Choice(m_parent, _("Action to perform when all uploads are completed"), completion,
                               s.uploadCompleteAction);
    m_downloadscomplete = Choice(m_parent, _("Action to perform when all downloads are completed"),
                                 completion, s.downloadCompleteAction);
    Add(LabelledRow(m_parent, _("When all uploads are completed: "), m_uploadscomplete, false), 0, wxEXPAND);
    Add(LabelledRow(m_parent, _("When all downloads are completed: "), m_downloadscomplete, false), 0,
        wxEXPAND);

    m_askregistry =
        MakeCheckBox(wxID_ANY,
                     _("Check for \"Download with Trovel\" parcelvia:// links association for your "
                       "browser on program startup."),
                     s.askRegistry);
    Add(m_askregistry, 0, wxEXPAND | wxALL, 2);

    // A placeholder label that exists to be measured. The minimum sizes below must be taken while
    // the buttons still carry it.
    const wxString blanks(' ', 120);
    m_linkassociation =
        new wxButton(m_parent, ID_LINK_ASSOCIATION, blanks, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_explorermenu =
        new wxButton(m_parent, ID_EXPLORER_MENU, blanks, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    // As wide as the 120 blanks whatever label they get later.
    m_linkassociation->SetMinSize(m_linkassociation->GetBestSize());
    m_explorermenu->SetMinSize(m_explorermenu->GetBestSize());
    Add(m_linkassociation, 0, wxALL, 2);
    Add(m_explorermenu, 0, wxALL, 2);
    // Replaces the blanks by the real labels, so it has to come after the minimum sizes are fixed.
    UpdateShellButtons();

    // A fixed incoming folder has no use while downloads go to the folder that is open.
    m_incoming->Enable(!s.useCurrentFolderDown);
}

// Labels each button with what a click would do now, judged by the missing bits: 1 for the links
// and 2 for the explorer menu. With a status of 2 the first button offers to remove the
// association and the second to add the menu entry. Both buttons are relabelled from one reading
// of the status.
void CPVPreferencesPageTransfer::UpdateShellButtons() {
    const int status = m_host.GetShellIntegrationStatus();
    LabelButton(m_linkassociation, (status & 1) != 0 ? _("Associate parcelvia:// links to the trovel")
                                                     : _("Remove parcelvia:// links association"));
    LabelButton(m_explorermenu, (status & 2) != 0
                                    ? _("Show \"Upload to Parcelvia\" in explorer right-click")
                                    : _("Remove explorer's \"Upload to Parcelvia\" right-click option"));
}

void CPVPreferencesPageTransfer::ConnectEvents(wxWindow* window) {
    // One binding for two boxes: a click on the upload box arrives here as well.
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageTransfer::OnUseCurrentFolder, this,
                 ID_USE_CURRENT_FOLDER);
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageTransfer::OnAutoResume, this, ID_AUTO_RESUME);
    window->Bind(wxEVT_BUTTON, &CPVPreferencesPageTransfer::OnToggleLinkAssociation, this,
                 ID_LINK_ASSOCIATION);
    window->Bind(wxEVT_BUTTON, &CPVPreferencesPageTransfer::OnToggleExplorerMenu, this, ID_EXPLORER_MENU);
}

void CPVPreferencesPageTransfer::OnUseCurrentFolder(wxCommandEvent&) {
    // Looks at the download box and not at the event, so a click on the upload box, which has the
    // same id, leaves the folder picker as it was.
    m_incoming->Enable(!m_downloadfolder->GetValue());
}

void CPVPreferencesPageTransfer::OnAutoResume(wxCommandEvent&) {
    m_resumeminutes->Enable(m_resumeerrored->GetValue());
}

void CPVPreferencesPageTransfer::OnToggleLinkAssociation(wxCommandEvent&) {
    // The order is missingBit, oursBit, setFlag, removeFlag. Status bits and keywright flags have
    // equal numbers here but are separate things: the first pair is tested against the status, the
    // second is passed to the program.
    ToggleShellEntry(
        ShellToggle{1, 4, 1, 4, _("parcelvia:// links are "), _(" associated with the Parcelvia Trovel."),
                    _(" parcelvia:// links association with the Parcelvia Trovel. Please verify that "
                      "your user has enough priviledges to modify the windows registry.")});
}

void CPVPreferencesPageTransfer::OnToggleExplorerMenu(wxCommandEvent&) {
    // The same scheme with the explorer menu's numbers: status bit 2 means missing and 8 present,
    // and keywright gets 2 to add or 8 to remove.
    ToggleShellEntry(ShellToggle{
        2, 8, 2, 8, _("\"Upload to Parcelvia\" option is "), _(" in explorer's right-click menu."),
        _(" \"Upload to Parcelvia\" right-click menu option in explorer. Please verify that "
          "your user has enough priviledges to modify the windows registry.")});
}

// Flips one shell entry and reports the outcome. For the links, a status with bit 1 set runs
// keywright with "1" and counts as done if bit 4 is set afterwards; with bit 1 clear it runs with
// "4" and expects bit 1 to appear.
void CPVPreferencesPageTransfer::ToggleShellEntry(const ShellToggle& toggle) {
    // Read at the time of the click and not taken from the label, since the entry may have changed
    // after the button was labelled.
    const bool set = (m_host.GetShellIntegrationStatus() & toggle.missingBit) != 0;
    // The program waits for keywright, as it changes nothing but the user's own files.
    const bool started = RunProgram(m_host.GetExecutableFolder() + "keywright", true,
                                    wxString::Format("%i", set ? toggle.setFlag : toggle.removeFlag));
    // Stays false when keywright could not be started, which leads to the error text below.
    bool done = false;
    if (started) {
        // A started program may still have failed, so the status is asked for again and the bit
        // that belongs to the wanted direction decides.
        const int status = m_host.GetShellIntegrationStatus();
        done = (status & (set ? toggle.oursBit : toggle.missingBit)) != 0;
    }
    wxString text;
    if (done) {
        text = toggle.successStart + (set ? _("now") : _("no longer")) + toggle.successEnd;
    } else {
        text = _("Error ") + (set ? _("setting") : _("removing")) + toggle.errorEnd;
    }
    wxMessageBox(text, _("Message"), wxOK | wxCENTRE, nullptr);
    // Runs after a failure too, so the labels match the status in either case.
    UpdateShellButtons();
}

PVTransferSettings CPVPreferencesPageTransfer::FromControls() const {
    PVTransferSettings s;
    s.useCurrentFolderUp = m_uploadfolder->GetValue();
    s.useCurrentFolderDown = m_downloadfolder->GetValue();
    // Prefers the text as typed over the path held by the picker, so Check gets to see what the
    // user entered.
    s.incomingFolder =
        m_incoming->GetTextCtrl() != nullptr ? m_incoming->GetTextCtrl()->GetValue() : m_incoming->GetPath();
    s.autoStart = m_autostart->GetValue();
    s.autoResumeErrored = m_resumeerrored->GetValue();
    // Takes the text and not the number, so that Check receives the entry itself; the same goes
    // for the two maximum counts below.
    s.resumeMinutes = m_resumeminutes->GetTextValue();
    s.resumeNext = m_resumenext->GetValue();
    // The row number is the stored value, in the order set up by CreateControls.
    s.existingFileAction = m_existingfile->GetSelection();
    s.autoClear = m_autoclear->GetValue();
    s.extendedOptions = m_extendedoptions->GetValue();
    s.askSharedFolderAction = m_sharedfolder->GetValue();
    s.maxUploads = m_maxuploads->GetTextValue();
    s.maxDownloads = m_maxdownloads->GetTextValue();
    s.uploadCompleteAction = m_uploadscomplete->GetSelection();
    s.downloadCompleteAction = m_downloadscomplete->GetSelection();
    s.askRegistry = m_askregistry->GetValue();
    return s;
}

bool CPVPreferencesPageTransfer::Validate() {
    // Replaced on every call, before the check has passed. After a refusal it holds the refused
    // values until Validate runs again.
    m_checked = FromControls();
    return ShowCheckResult(m_checked.Check(m_host));
}

void CPVPreferencesPageTransfer::SaveConfig() {
    LogSaving();
    // Writes the values from the last Validate. The shell status is fetched now because the
    // buttons may have changed it while the page was open.
    m_checked.Save(*m_host.Services().settings.Store(), m_host, m_host.GetShellIntegrationStatus());
}
