/*
 * Shows the properties of the items selected in a file browser, or of an upload about to start,
 * and turns what the user enters into a plan to carry out. The constructor classifies the items
 * first, because every later choice of rows rests on those flags, and then builds the controls. A
 * control pointer that stays null means its row is not offered, and the reading code relies on
 * that. Event handlers keep the limit settings in members until OK, when the values are gathered,
 * planned, and either written into the first item or sent as requests. Sharing a single folder is
 * the exception: it is sent as soon as the box is clicked.
 */
#include "PVFileProperties.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "PVAPI.h"
#include "PVBrowserHost.h"
#include "PVCheckBox.h"
#include "PVFileBrowserItem.h"
#include "PVFolderSelectDialog.h"
#include "PVMiscFunctions.h"
#include "PVProgressDialogPulse.h"
#include "PVSizedTextCtrl.h"
#include "PVTimeLimitDialog.h"
#include "libparcelviaapi.h"

namespace {

// Index of "Move to folder" in the action list built by CreateLimitsBlock. The item's own action
// numbers start at 1, so this entry is action 3 there; reordering the list would break both
// mappings.
constexpr int kMoveToFolderEntry = 2;

// Copies the bytes into a string of its own, because the converted buffer may not outlive this
// function. The explicit length makes a scan for a terminator unnecessary.
std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The clock used when the caller's hooks bring none.
int64_t WallClockSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The size of a file as the dialog shows it; an unknown size is "-".
wxString SizeText(int64_t size) {
    // Zero is a known size and is formatted like any other; only negative values become the dash.
    return size < 0 ? wxString("-") : FormatSpeed(static_cast<float>(size));
}

// The account's folder chosen in "Select a folder", starting from `current`.
bool SelectLimitFolder(PVBrowserHost& host, wxWindow* parent, const wxString& current, wxString& id,
                       wxString& name) {
    // The two outputs are written only after OK, so a cancelled dialog leaves the caller's id and
    // name as they were.
    CPVFolderSelectDialog dialog(parent, current, host);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    id = dialog.GetFolderID();
    name = dialog.GetFolderName();
    return true;
}

}  // namespace

// Missing hooks are filled in before the controls are built, since building may already ask the
// clock for the remaining time. The item pointer kept here points at the caller's item, which must
// stay alive as long as the dialog uses it.
CPVFileProperties::CPVFileProperties(ItemList& items, bool capabledownload, bool uploadmode, bool isfile,
                                     bool foreignshare, PVBrowserHost& host, PVFilePropertiesHooks hooks)
    : wxDialog(host.GetMainFrame(), wxID_ANY, _("Properties"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host),
      m_hooks(std::move(hooks)),
      m_uploadmode(uploadmode),
      m_isfile(isfile),
      m_foreignshare(foreignshare),
      m_items(items) {
    // The default hook keeps a reference to the host, so the host has to outlive the dialog.
    if (!m_hooks.selectfolder) {
        m_hooks.selectfolder = [&host](wxWindow* parent, const wxString& current, wxString& id,
                                       wxString& name) {
            return SelectLimitFolder(host, parent, current, id, name);
        };
    }
    if (!m_hooks.clock) {
        m_hooks.clock = WallClockSeconds;
    }
    // Counts this dialog as open; the destructor takes it off again, so the two calls must stay
    // paired.
    m_host.Services().dialogs.Add();
    // One pass sets all the selection flags. With a file and a folder selected, the second round
    // sets the multiple flag, and both the file and the folder flag end up true. A single item
    // that is not owned marks the whole selection.
    for (const auto& item : m_items) {
        if (m_firstitem == nullptr) {
            m_firstitem = item.get();
        } else {
            m_multipleitems = true;
        }
        (item->IsFolder() ? m_hasfolders : m_hasfiles) = true;
        m_anynotowned = m_anynotowned || !item->IsOwned();
    }
    // An upload counts as remote even though its items may still be local, because its description
    // and password are meant for the service.
    m_remote = m_uploadmode || (m_firstitem != nullptr && m_firstitem->IsRemote());
    CreateControls(capabledownload);
    Centre(wxBOTH);
}

CPVFileProperties::~CPVFileProperties() {
    m_host.Services().dialogs.Remove();
}

// Returns borrowed pointers in the order of the list, the form that CountSelection and
// PlanPropertiesApply take. They are valid only while the items live.
std::vector<const PVFileBrowserItem*> CPVFileProperties::Items() const {
    std::vector<const PVFileBrowserItem*> items;
    for (const auto& item : m_items) {
        items.push_back(item.get());
    }
    return items;
}

// --- building ---

void CPVFileProperties::AddRow(wxFlexGridSizer* grid, const wxString& label, wxWindow* value) {
    auto* shown = new wxStaticText(this, wxID_ANY, label);
    // Screen readers announce a label with the control that follows it.
    shown->MoveBeforeInTabOrder(value);
    grid->Add(shown, 0, wxALL, 5);
    grid->Add(value, 0, wxEXPAND);
}

// For values that cannot be edited. The text control is returned for callers that want to change
// it later.
wxStaticText* CPVFileProperties::AddLabelRow(wxFlexGridSizer* grid, const wxString& label,
                                             const wxString& value) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL, 5);
    auto* text = new wxStaticText(this, wxID_ANY, value);
    // The same margin as the label's, so that both read on one line.
    grid->Add(text, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    return text;
}

// Used for the password row of files and uploads and for the one among a shared folder's fields.
// The conditions for these exclude each other, so the dialog has at most one password field at a
// time. The name is set for lookups and screen readers, as the label is a separate control.
wxTextCtrl* CPVFileProperties::NewPasswordField(const wxString& value) {
    auto* field = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                 wxDefaultValidator, "text");
    field->SetName("Password");
    return field;
}

// The outer sizer has one column, so the order of the Add calls is the order on screen: main rows,
// shared fields, limits, buttons. With no items there is just a message and an OK button, and the
// other control pointers stay null.
void CPVFileProperties::CreateControls(bool capabledownload) {
    auto* top = new wxFlexGridSizer(1, 0, 0);
    top->AddGrowableRow(0);
    top->AddGrowableCol(0);
    SetSizer(top);
    if (m_firstitem == nullptr) {
        top->Add(new wxStaticText(this, wxID_ANY, _("Error: no items selected")), 0, wxALL, 5);
        top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        top->SetSizeHints(this);
        return;
    }
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    top->Add(grid, 1, wxEXPAND | wxALL, 5);
    // Added while still empty to hold its place above the limits and the buttons.
    // ToggleSharedFields fills and clears it while the dialog is open.
    m_sharedgrid = new wxFlexGridSizer(2, 0, 0);
    m_sharedgrid->AddGrowableCol(1);
    top->Add(m_sharedgrid, 0, wxEXPAND | wxTOP, 20);

    CreateNameRows(grid, capabledownload);
    if (m_uploadmode) {
        CreateUploadSection(grid, capabledownload);
    } else if (m_multipleitems || m_firstitem->IsFolder()) {
        CreateFolderSection(grid);
    } else {
        CreateFileSection(grid);
    }
    // Set only when CreateFileSection built the limits block, that is for a single owned file at
    // the service.
    if (m_limitsgrid != nullptr) {
        top->Add(m_limitsgrid, 1, wxEXPAND | wxALL, 5);
    }
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // A folder that is already shared shows its address from the start. This comes after the
    // buttons are added because it refits the dialog, which measures the whole sizer.
    if (!m_uploadmode && !m_multipleitems && m_firstitem->IsFolder() && m_firstitem->IsShared()) {
        ToggleSharedFields(true);
    }
    top->SetSizeHints(this);
}

// Decides which of the name, description and password can be edited. A name can be edited only for
// one owned item at the service outside a foreign share; in all other cases it is plain text and
// m_namefield stays null, which makes Validate pass.
void CPVFileProperties::CreateNameRows(wxFlexGridSizer* grid, bool capabledownload) {
    const PVFileBrowserItem& first = *m_firstitem;
    // A local item has no name at the service to change: its name is shown only.
    if (m_remote && !m_uploadmode && !m_foreignshare && !m_multipleitems && !m_anynotowned) {
        m_namefield = new CPVSizedTextCtrl(this, first.GetName(), false);
        m_namefield->SetName("Name");
        AddRow(grid, _("Name: "), m_namefield);
    } else {
        AddLabelRow(grid, _("Name: "),
                    m_multipleitems ? _("Multiple files/folders") : wxString(first.GetDisplayName()));
    }
    // Descriptions belong to files here. Two selected folders give false and end the method, while
    // a folder selected together with a file gives true.
    const bool fileLike = m_uploadmode || (m_multipleitems && m_hasfiles) || !first.IsFolder();
    if (!fileLike || !m_remote || m_foreignshare) {
        return;
    }
    if (m_anynotowned) {
        AddLabelRow(grid, _("Description: "), first.GetDescription());
    } else {
        // Several items may have different texts, so a placeholder is shown instead of any one of
        // them. ReadValues passes an untouched placeholder on unchanged to the planning code.
        m_descriptionfield = new CPVSizedTextCtrl(
            this, m_multipleitems ? MultipleItemsPlaceholder() : first.GetDescription(), false);
        m_descriptionfield->SetName("Description");
        AddRow(grid, _("Description: "), m_descriptionfield);
    }
    if (capabledownload && !m_anynotowned) {
        m_passwordfield =
            NewPasswordField(m_multipleitems ? MultipleItemsPlaceholder() : first.GetPassword());
        AddRow(grid, _("Password: "), m_passwordfield);
    }
}

// Rows for exactly one file. A local file, or one in a foreign share, stops after the size; the
// download count is shown for the rest, and the limits only if the file is owned.
void CPVFileProperties::CreateFileSection(wxFlexGridSizer* grid) {
    const PVFileBrowserItem& first = *m_firstitem;
    if (m_remote && !first.GetDirectDownloadURL().empty()) {
        auto* link = new CPVSizedTextCtrl(this, first.GetDirectDownloadURL(), true);
        link->SetName("Direct download URL");
        AddRow(grid, _("Direct download URL: "), link);
    }
    AddLabelRow(grid, _("File size: "), SizeText(first.GetSize()));
    if (!m_remote || m_foreignshare) {
        return;
    }
    // A negative count is shown as 0. A download limit of 0 means unlimited and adds no remainder.
    // With a limit of 10 and 3 downloads the text ends in "(7 remaining)"; with a limit of 5 and 8
    // downloads the remainder is held at 0.
    wxString downloads = wxString::Format("%u", static_cast<unsigned>(std::max(first.GetDownloads(), 0)));
    if (first.GetDownloadLimit() != 0) {
        downloads += wxString::Format(_(" (%i remaining)"),
                                      std::max(first.GetDownloadLimit() - first.GetDownloads(), 0));
    }
    AddLabelRow(grid, _("Times downloaded: "), downloads);
    if (!m_anynotowned) {
        CreateLimitsBlock();
    }
}

// Builds the tick box and, below it, the box of options it shows or hides. The controls inside
// take the static box as their parent. Visibility is settled last, once all the rows exist.
void CPVFileProperties::CreateLimitsBlock() {
    const PVFileBrowserItem& first = *m_firstitem;
    // Above zero this is the number of seconds left, 0 means no limit, and -1 means the limit has
    // expired. The value is taken once and does not count down while the dialog is open.
    m_timelimitseconds = first.GetTimeLimitRemaining(m_hooks.clock());
    m_destinationid = first.GetLimitActionFolder();

    m_limitsgrid = new wxFlexGridSizer(2, 1, 0, 0);
    m_limitsgrid->AddGrowableRow(1);
    m_limitsgrid->AddGrowableCol(0);
    m_enablelimits = new CPVCheckBox(this, kPropertiesEnableLimitsId, _("Enable download limits"));
    // An expired limit is -1, which is not 0, so the box starts ticked for it too.
    m_enablelimits->SetValue(m_timelimitseconds != 0 || first.GetDownloadLimit() != 0);
    m_limitsgrid->Add(m_enablelimits, 0, wxALL, 5);

    m_limitsbox = new wxStaticBoxSizer(wxVERTICAL, this, _("Limit options"));
    wxWindow* box = m_limitsbox->GetStaticBox();
    auto* options = new wxFlexGridSizer(2, 0, 0);
    options->AddGrowableCol(1);
    // Returns the label so that the destination's one can be kept and hidden together with its
    // row.
    const auto label = [box, options](const wxString& text) {
        auto* shown = new wxStaticText(box, wxID_ANY, text);
        options->Add(shown, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return shown;
    };

    label(_("Time limit: "));
    auto* timegrid = new wxFlexGridSizer(2, 0, 0);
    m_timelimittext = new wxStaticText(box, wxID_ANY, wxString());
    timegrid->Add(m_timelimittext, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    timegrid->Add(new wxButton(box, kPropertiesChangeTimeLimitId, _("Change"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, _("Change")),
                  0, wxALL, 5);
    options->Add(timegrid, 0, wxEXPAND);
    ShowTimeLimit();

    label(_("Download limit: (0 = unlimited)"));
    const int limit = first.GetDownloadLimit();
    m_downloadlimit = new wxSpinCtrl(box, wxID_ANY, wxString::Format("%d", limit), wxDefaultPosition,
                                     wxDefaultSize, wxSP_ARROW_KEYS, 0, INT_MAX, limit, "Download limit");
    // Red marks a limit that is set and blue none, the same colours as the time limit's text. The
    // colour is chosen here from the stored limit.
    m_downloadlimit->SetForegroundColour(limit != 0 ? *wxRED : *wxBLUE);
    options->Add(m_downloadlimit, 0, wxEXPAND | wxALL, 5);

    label(_("Action when limit is reached: "));
    const wxString actions[] = {_("Block download"), _("Delete file"), _("Move to folder")};
    m_limitaction = new wxChoice(box, kPropertiesLimitActionId, wxDefaultPosition, wxDefaultSize, 3, actions,
                                 0, wxDefaultValidator, "Action to take when limit is reached");
    const int action = first.GetLimitAction();
    // Stored actions 1 to 3 become entries 0 to 2, so action 3 selects "Move to folder". Any other
    // number shows the first entry, but that is display only: ReadValues returns the stored number
    // until the user picks an entry.
    m_limitaction->SetSelection(action >= 1 && action <= 3 ? action - 1 : 0);
    options->Add(m_limitaction, 0, wxEXPAND | wxALL, 5);

    // The name may cost a request to the service, so it is looked up now only if the row will be
    // visible. Otherwise it stays empty, and the event handlers look it up when the row first
    // appears.
    if (IsMoveToFolderSelected()) {
        GetDestinationName();
    }
    m_destinationlabel = label(_(" Destination: "));
    m_destinationgrid = new wxFlexGridSizer(2, 0, 0);
    m_destinationtext = new wxStaticText(box, wxID_ANY, m_destinationname);
    m_destinationtext->SetForegroundColour(*wxBLUE);
    m_destinationgrid->Add(m_destinationtext, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_destinationgrid->Add(new wxButton(box, kPropertiesBrowseDestinationId, _("Browse"), wxDefaultPosition,
                                        wxDefaultSize, 0, wxDefaultValidator, _("Browse")),
                           0, wxALL, 5);
    options->Add(m_destinationgrid, 0, wxEXPAND);

    m_limitsbox->Add(options, 1, wxEXPAND);
    m_limitsgrid->Add(m_limitsbox, 1, wxEXPAND | wxALL, 5);
    m_limitsgrid->Show(m_limitsbox, m_enablelimits->GetValue());
    // Showing the box shows every row in it: the destination row follows the action.
    ShowDestination();
}

// Rows that only an upload has: recipients, how mails are sent, and whether the settings go to the
// whole group. Name, description and password have been added before by CreateNameRows.
void CPVFileProperties::CreateUploadSection(wxFlexGridSizer* grid, bool capabledownload) {
    const wxString tip =
        _("Please enter the email address, or comma-separated email addresses, of anyone you want to be sent "
          "the download link.");
    auto* recipients = new wxFlexGridSizer(2, 0, 0);
    recipients->AddGrowableCol(0);
    // The hint doubles as the window's name, next to being its tooltip.
    m_recipientsfield = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, tip);
    m_recipientsfield->SetToolTip(tip);
    recipients->Add(m_recipientsfield, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    recipients->Add(new wxButton(this, kPropertiesAddressBookId, _("Open Addressbook"), wxDefaultPosition,
                                 wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator, _("Open Addressbook")),
                    0, wxLEFT, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Recipient's email: ")), 0, wxALL, 5);
    grid->Add(recipients, 0, wxEXPAND);

    // The empty text fills the label column, so that the tick box lands in the column of the
    // fields.
    const auto addBox = [this, grid](int id, const wxString& text) {
        auto* box = new CPVCheckBox(this, id, text);
        grid->Add(new wxStaticText(this, wxID_ANY, wxString()), 0, wxALL, 5);
        grid->Add(box, 0, wxEXPAND | wxALL, 5);
        return box;
    };
    // The single email is about a whole folder, so a file upload has no such box; m_oneemail then
    // stays null and ReadValues leaves that value alone.
    if (!m_isfile) {
        m_oneemail = addBox(kPropertiesOneEmailId,
                            _("Send one email to recipients and myself with the shared URL when the folder "
                              "finishes uploading instead of individual emails"));
    }
    if (!m_anynotowned) {
        wxString text = _("Apply this description ");
        // The password is mentioned under the same capability flag that lets CreateNameRows offer
        // the password field.
        if (capabledownload) {
            text += _("and password ");
        }
        text += _("to all the transfers added in this group");
        m_applytogroup = addBox(wxID_ANY, text);
    }
    m_dontshow = addBox(wxID_ANY, _("Don't show this dialog again (can be re-enabled in preferences)"));
}

// Serves a single folder as well as any multiple selection, including one of files only. The
// counting comes first because the rows and the initial box states read the summary, and MakePlan
// uses it again on OK.
void CPVFileProperties::CreateFolderSection(wxFlexGridSizer* grid) {
    m_summary = GatherSelectionSummary();
    if (m_hasfolders) {
        AddLabelRow(grid, m_multipleitems ? _("Folders+Subfolders") : _("Folders: "),
                    wxString::Format("%u", m_summary.GetFolderCount()));
    }
    AddLabelRow(grid, _("Total files: "), wxString::Format("%u", m_summary.GetFileCount()));
    AddLabelRow(grid, _("Size: "), FormatSpeed(static_cast<float>(m_summary.GetTotalSize())));
    if (!m_remote || m_foreignshare || !m_hasfolders) {
        return;
    }
    // With several items the box has three states and starts from the summary: 0 is unticked, 1
    // ticked and 2 mixed, the values of wxCheckBoxState. With one folder it has two states and
    // starts from the folder's own flag. A single item that is not owned disables the box for the
    // whole selection.
    const auto addBox = [this, grid](int id, const wxString& text, int summaryState, bool itemFlag) {
        auto* box = new CPVCheckBox(this, id, text, wxDefaultPosition, wxDefaultSize,
                                    m_multipleitems ? wxCHK_3STATE : wxCHK_2STATE);
        if (m_multipleitems) {
            box->Set3StateValue(static_cast<wxCheckBoxState>(summaryState));
        } else {
            box->SetValue(itemFlag);
        }
        box->Enable(!m_anynotowned);
        grid->Add(box, 0, wxALL, 5);
        grid->Add(new wxStaticText(this, wxID_ANY, wxString()), 0, wxALL, 5);
        return box;
    };
    // Only the first item is asked whether it is at the top level, also when several are selected.
    if (m_host.Services().account.IsBusinessAccount() && m_firstitem->IsTopLevel()) {
        m_businessbox = addBox(kPropertiesBusinessId, _("Business shared folder"),
                               m_summary.GetBusinessState(), m_firstitem->IsBusinessShared());
    }
    m_sharedbox =
        addBox(kPropertiesSharedId, _("Shared folder"), m_summary.GetSharedState(), m_firstitem->IsShared());
}

// Shows or removes the address and password of a single shared folder. Showing them twice is
// harmless: the test for an empty grid keeps the existing fields and what was typed in them.
void CPVFileProperties::ToggleSharedFields(bool show) {
    if (show && m_sharedgrid->IsEmpty()) {
        m_publicurlfield = new CPVSizedTextCtrl(this, m_firstitem->GetPublicURL(), true);
        m_publicurlfield->SetName("Public URL");
        m_sharedgrid->Add(new wxStaticText(this, wxID_ANY, _("Public URL: ")), 0, wxALL, 5);
        m_sharedgrid->Add(m_publicurlfield, 0, wxEXPAND);
        if (m_firstitem->IsOwned()) {
            m_passwordfield = NewPasswordField(m_firstitem->GetPassword());
            m_sharedgrid->Add(new wxStaticText(this, wxID_ANY, _("Password: ")), 0, wxALL, 5);
            m_sharedgrid->Add(m_passwordfield, 0, wxEXPAND);
        }
    } else if (!show) {
        // This destroys the controls as well as their places in the sizer. The pointers must be
        // cleared with it, or ReadValues would read a deleted password field.
        m_sharedgrid->Clear(true);
        m_publicurlfield = nullptr;
        m_passwordfield = nullptr;
    }
    Refit();
}

// The minimum size is set anew first, since rows may have gone and the old minimum would keep the
// dialog from shrinking.
void CPVFileProperties::Refit() {
    GetSizer()->SetSizeHints(this);
    Fit();
    Layout();
    Refresh();
}

// --- limits ---

bool CPVFileProperties::IsMoveToFolderSelected() const {
    // The list exists only with the limits block; without it the answer is no.
    return m_limitaction != nullptr && m_limitaction->GetSelection() == kMoveToFolderEntry;
}

// Needs m_timelimittext to exist, so CreateLimitsBlock calls it right after creating the text.
void CPVFileProperties::ShowTimeLimit() {
    wxString text;
    if (m_timelimitseconds > 0) {
        text = FormatDuration(m_timelimitseconds) + _(" remaining ");
    } else if (m_timelimitseconds == -1) {
        text = _("Expired");
    } else {
        text = _("None");
    }
    m_timelimittext->SetLabel(text);
    // Room for a long limit from the start (two blanks more for the label's
    // own rounding), so that picking one does not widen the open dialog; a
    // longer one still shows whole.
    constexpr int64_t kLongLimit = 99 * 604800 + 6 * 86400 + 23 * 3600 + 59 * 60;
    // The sample limit is 99 weeks, 6 days, 23 hours and 59 minutes, or 60,479,940 seconds: one
    // minute short of 100 weeks.
    const int room =
        m_timelimittext->GetTextExtent(FormatDuration(kLongLimit) + _(" remaining ") + "  ").GetWidth();
    // The minimum is the wider of the sample and the present text, so it is worked out again after
    // each change of the label.
    m_timelimittext->SetMinSize(
        wxSize(std::max(room, m_timelimittext->GetBestSize().GetWidth()), wxDefaultCoord));
    m_timelimittext->SetForegroundColour(m_timelimitseconds != 0 ? *wxRED : *wxBLUE);
}

// Must run after anything that shows the whole options box, because that would also show a
// destination row that does not apply.
void CPVFileProperties::ShowDestination() {
    const bool show = IsMoveToFolderSelected();
    m_destinationlabel->Show(show);
    m_destinationgrid->ShowItems(show);
}

void CPVFileProperties::OnEnableLimits(wxCommandEvent&) {
    // Holds back repainting until the handler returns, so the rows appear and the dialog resizes
    // in one step.
    wxWindowUpdateLocker frozen(this);
    const bool enabled = m_enablelimits->GetValue();
    m_limitsgrid->Show(m_limitsbox, enabled);
    if (enabled) {
        ShowDestination();
        // An empty name means it was not looked up yet or the lookup failed, so the next event
        // tries again. A missing destination is named "None", which is not empty and causes no
        // further lookup.
        if (IsMoveToFolderSelected() && m_destinationname.empty()) {
            GetDestinationName();
            m_destinationtext->SetLabel(m_destinationname);
            m_destinationtext->SetForegroundColour(*wxBLUE);
        }
    }
    // Set by each click, even one that brings the box back to its first state.
    m_limitschanged = true;
    Refit();
}

void CPVFileProperties::OnLimitActionChoice(wxCommandEvent&) {
    wxWindowUpdateLocker frozen(this);
    // From now on ReadValues takes the action from the list instead of the item's stored number.
    m_actionpicked = true;
    ShowDestination();
    if (IsMoveToFolderSelected() && m_destinationname.empty()) {
        GetDestinationName();
        m_destinationtext->SetLabel(m_destinationname);
        m_destinationtext->SetForegroundColour(*wxBLUE);
    }
    m_limitschanged = true;
    Refit();
}

void CPVFileProperties::OnChangeTimeLimit(wxCommandEvent&) {
    // An expired limit, -1, opens the dialog at 0. If 0 is then confirmed, it still differs from
    // -1 and counts as a change, from expired to none; confirming an unchanged running limit does
    // nothing.
    CPVTimeLimitDialog dialog(this, m_timelimitseconds > 0 ? m_timelimitseconds : 0, m_host);
    if (dialog.ShowModal() != wxID_OK || dialog.GetValue() == m_timelimitseconds) {
        return;
    }
    m_timelimitseconds = dialog.GetValue();
    ShowTimeLimit();
    m_limitschanged = true;
    Refit();
}

void CPVFileProperties::OnBrowseDestination(wxCommandEvent&) {
    wxString id;
    wxString name;
    if (!m_hooks.selectfolder(this, m_destinationid, id, name)) {
        return;
    }
    // The id and its name arrive together, so no lookup at the service is needed. Cancelling
    // leaves both untouched.
    m_destinationid = id;
    m_destinationname = name;
    m_destinationtext->SetLabel(m_destinationname);
    m_destinationtext->SetForegroundColour(*wxBLUE);
    Refit();
}

// --- the service ---

int CPVFileProperties::RunBusy(const wxString& message, const std::function<int()>& request) {
    // The request runs on this thread and blocks it. The dialog is disabled before the first
    // yield, which lets the message paint, and enabled only after the second, so events waiting by
    // then are handled while it takes no input.
    Disable();
    wxBusyInfo busy(message, this);
    wxSafeYield(nullptr, true);
    const int result = request();
    wxSafeYield(nullptr, true);
    Enable();
    return result;
}

// Turns m_destinationid into a name to show: an empty id gives "None", "0" the root folder, and
// any other id is asked for at the service. When nobody is logged in or the request fails, the
// name stays as it was.
void CPVFileProperties::GetDestinationName() {
    if (m_destinationid.empty()) {
        m_destinationname = _("None");
        return;
    }
    if (m_destinationid == "0") {
        m_destinationname = _("Root folder");
        return;
    }
    if (!m_host.Services().account.IsLoggedIn() || m_host.GetAPI() == nullptr) {
        return;
    }
    libpvapi::FolderInfo folder;
    const std::string session = m_host.Services().account.GetSession();
    // Capturing locals by reference works because RunBusy returns only after the request has
    // ended.
    const int result = RunBusy(_("Please wait while the Trovel gets information about the folder..."), [&] {
        return m_host.GetAPI()
            ->GetClient()
            .FoldersGetInfo(session, ToUtf8(m_destinationid), &folder)
            .GetResult();
    });
    if (result == libpvapi::LIBPVAPI_OK) {
        m_destinationname = wxString::FromUTF8(folder.name.c_str());
    }
}

// For a single folder the change goes to the service at once, since the public address comes back
// in the reply. OK and Cancel have no part in it.
void CPVFileProperties::OnSharedChecked(wxCommandEvent&) {
    if (m_multipleitems) {
        return;  // applied on OK
    }
    const bool share = m_sharedbox->GetValue();
    const bool business = m_businessbox != nullptr && m_businessbox->GetValue();
    // Having an address stands for being shared. A request is sent only when the box disagrees:
    // ticked without an address, or unticked with one. Ticked with an address sends nothing and
    // just shows the fields.
    const bool haveAddress = !m_firstitem->GetPublicURL().empty();
    if (share != haveAddress && m_host.Services().account.IsLoggedIn() && m_host.GetAPI() != nullptr) {
        libpvapi::FolderInfo folder;
        const std::string session = m_host.Services().account.GetSession();
        const int result = RunBusy(_("Please wait while the Trovel applies the selected changes..."), [&] {
            // Name and password are the item's own, not the fields' contents, so edits not yet
            // confirmed stay out of this request.
            return m_host.GetAPI()
                ->GetClient()
                .FoldersSetInfo(session, ToUtf8(m_firstitem->GetFolderID()), ToUtf8(m_firstitem->GetName()),
                                share, std::string(), business, ToUtf8(m_firstitem->GetPassword()), &folder)
                .GetResult();
        });
        if (result == libpvapi::LIBPVAPI_OK) {
            // Has to precede ToggleSharedFields, which copies the address from the item into its
            // field.
            m_firstitem->SetPublicURL(share ? wxString::FromUTF8(folder.public_url.c_str()) : wxString());
            // The change is done at the service whatever OK or Cancel do
            // now: the item and the browser's row follow it.
            m_firstitem->SetShared(share);
            if (m_hooks.itemchanged) {
                // The hook gets a copy brought up to date from the reply's whole record, while the
                // dialog's own item takes over just the address and the shared flag.
                PVFileBrowserItemRemote changed(*m_firstitem);
                changed.SetFromFolderRecord(folder, false, m_hooks.clock());
                m_hooks.itemchanged(changed);
            }
        }
    }
    // The fields follow the address and not the tick box, so after a failed request they still
    // show the state last known.
    ToggleSharedFields(!m_firstitem->GetPublicURL().empty());
}

// Runs while the dialog is being built, so opening it waits for the count. Without a login the
// lookup stays empty and CountSelection gets no means of asking the service.
PVSelectionSummary CPVFileProperties::GatherSelectionSummary() {
    wxProgressDialog progress(
        _("The trovel is working..."),
        wxString::Format(_("Getting information about the files/folders...\n\tFiles: "
                           "%li\n\tFolders: %li\n\tTotal size: %li"),
                         0L, 0L, 0L),
        100, this, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH);
    // The progress window is the one left enabled during the yield, so it can paint and its abort
    // button can be pressed.
    wxSafeYield(&progress, true);
    PVRemoteFolderLookup lookup;
    if (m_host.Services().account.IsLoggedIn() && m_host.GetAPI() != nullptr) {
        lookup = MakeRemoteFolderLookup(m_host.GetAPI()->GetClient(), m_host.Services().account.GetSession());
    }
    PVProgressDialogPulse pulse(progress);
    const PVSelectionSummary summary = CountSelection(Items(), pulse, lookup);
    // A moment to read the last counts before the window goes.
    if (m_hooks.summarypause.count() > 0) {
        wxMilliSleep(static_cast<unsigned long>(m_hooks.summarypause.count()));
    }
    wxSafeYield(&progress, true);
    return summary;
}

// --- OK ---

PVPropertiesValues CPVFileProperties::ReadValues() const {
    // Values whose control was not built keep what PVPropertiesValues starts with. Nothing is
    // checked or sent here.
    PVPropertiesValues values;
    if (m_namefield != nullptr) {
        values.name = m_namefield->GetValue();
    }
    if (m_descriptionfield != nullptr) {
        values.description = m_descriptionfield->GetValue();
    }
    if (m_passwordfield != nullptr) {
        values.password = m_passwordfield->GetValue();
    }
    const auto boxState = [](const CPVCheckBox* box) -> std::optional<int> {
        if (box == nullptr) {
            return std::nullopt;
        }
        // Both kinds of box use one scale: 0 unticked, 1 ticked, and 2 mixed, which only a box
        // with three states can give. A missing box gives no value at all, which differs from
        // unticked.
        return box->Is3State() ? static_cast<int>(box->Get3StateValue()) : (box->GetValue() ? 1 : 0);
    };
    values.shared = boxState(m_sharedbox);
    values.business = boxState(m_businessbox);
    if (m_enablelimits != nullptr) {
        PVLimitValues limits;
        limits.enabled = m_enablelimits->GetValue();
        limits.downloadlimit = m_downloadlimit->GetValue();
        const int entry = m_limitaction->GetSelection();
        // An item with stored action 0 shows "Block download" but still yields 0 while the list is
        // untouched. Picking "Move to folder", entry 2, yields 3.
        limits.action =
            m_actionpicked ? (entry == wxNOT_FOUND ? 0 : entry + 1) : m_firstitem->GetLimitAction();
        limits.destinationid = m_destinationid;
        limits.timelimit = m_timelimitseconds;
        values.limits = limits;
    }
    values.limitschanged = m_limitschanged;
    if (m_recipientsfield != nullptr) {
        values.recipients = m_recipientsfield->GetValue();
    }
    values.applytogroup = m_applytogroup != nullptr && m_applytogroup->GetValue();
    if (m_oneemail != nullptr) {
        values.oneemail = m_oneemail->GetValue();
    }
    values.dontshowagain = m_dontshow != nullptr && m_dontshow->GetValue();
    return values;
}

// Works out what OK would do without doing it. The clock is read again at this point, so times are
// reckoned from the moment of OK and not from the opening of the dialog.
PVPropertiesPlan CPVFileProperties::MakePlan() const {
    PVPropertiesMode mode;
    mode.upload = m_uploadmode;
    mode.remote = m_remote;
    mode.multiple = m_multipleitems;
    mode.foreignshare = m_foreignshare;
    mode.closepending = m_host.Services().dialogs.IsClosePending();
    return PlanPropertiesApply(Items(), ReadValues(), m_summary, mode, m_hooks.clock());
}

// wxDialog calls this on OK before TransferDataFromWindow; returning false keeps the dialog open
// so the name can be corrected. Without an editable name there is nothing to check.
bool CPVFileProperties::Validate() {
    if (m_namefield == nullptr) {
        return true;
    }
    const wxString problem = CheckNewItemName(m_namefield->GetValue(), m_firstitem->GetName());
    if (problem.empty()) {
        return true;
    }
    wxMessageBox(problem, _("Error updating file properties"), wxOK | wxICON_ERROR, this);
    return false;
}

// Each path returns true, so the dialog closes whether or not anything was sent.
bool CPVFileProperties::TransferDataFromWindow() {
    if (m_firstitem == nullptr) {
        return true;
    }
    // While a close is pending nothing is read, written or sent. Clearing the pointer makes any
    // further call end at the first test.
    if (m_host.Services().dialogs.IsClosePending()) {
        m_firstitem = nullptr;
        return true;
    }
    const PVPropertiesPlan plan = MakePlan();
    // A plan with a carrier goes into the first item, for the caller to pick up, and sends no
    // requests from here.
    if (plan.carrier) {
        WriteCarrier(*m_firstitem, *plan.carrier);
        return true;
    }
    SendPlan(plan);
    return true;
}

void CPVFileProperties::SendPlan(const PVPropertiesPlan& plan) {
    if (plan.requests.empty()) {
        return;
    }
    // Declining the question drops all the requests, not just some, and the dialog closes all the
    // same.
    if (!plan.question.empty() &&
        wxMessageBox(plan.question, _("Warning: Multiple items will be modified"),
                     wxOK | wxCANCEL | wxICON_EXCLAMATION | wxCENTRE, this) != wxOK) {
        return;
    }
    CPVAPI* api = m_host.GetAPI();
    if (api == nullptr) {
        return;
    }
    // Fetched once, so all requests of the plan go out under the same session.
    const std::string session = m_host.Services().account.GetSession();
    // Requests go out one by one in the plan's order. Folders and files need different calls: only
    // a folder carries the sharing flags, and only a file the description and limits.
    for (const PVSetInfoRequest& request : plan.requests) {
        if (request.folder) {
            api->FoldersSetInfo(session, request.id, request.name, request.shared, wxString(),
                                request.businessshared, request.password, nullptr);
        } else {
            api->FilesSetInfo(session, request.id, request.name, request.description, request.password,
                              wxString(), request.timelimit, request.downloadlimit, request.limitaction,
                              request.limitactionfolder);
        }
    }
}

// --- recipients ---

void CPVFileProperties::OnOpenAddressBook(wxCommandEvent&) {
    // The present text goes in as the starting point, and the result replaces the whole field
    // rather than being appended.
    m_recipientsfield->SetValue(m_host.ChooseRecipients(this, m_recipientsfield->GetValue()));
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVFileProperties, wxDialog)
    EVT_BUTTON(kPropertiesAddressBookId, CPVFileProperties::OnOpenAddressBook)
    EVT_BUTTON(kPropertiesBrowseDestinationId, CPVFileProperties::OnBrowseDestination)
    EVT_BUTTON(kPropertiesChangeTimeLimitId, CPVFileProperties::OnChangeTimeLimit)
    EVT_CHECKBOX(kPropertiesSharedId, CPVFileProperties::OnSharedChecked)
    EVT_CHECKBOX(kPropertiesEnableLimitsId, CPVFileProperties::OnEnableLimits)
    EVT_CHOICE(kPropertiesLimitActionId, CPVFileProperties::OnLimitActionChoice)
wxEND_EVENT_TABLE()
