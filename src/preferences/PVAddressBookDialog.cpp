/*
 * Lays out the address-book dialog around a CPVeMailListCtrl and passes the button commands on to
 * that list, which does the work on the contacts. The dialog itself keeps the Edit and Remove
 * buttons in line with the selection: off when the list is filled, then set again after selection
 * changes and removals. While it exists it is counted among the open dialogs. OpenAddressBook is
 * the guarded way in for manage mode.
 */
#include "PVAddressBookDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "PVAddressBookHost.h"
#include "PVDebugLog.h"
#include "PVeMailListCtrl.h"

// The host is kept by reference and used again in the destructor, so it must outlive the dialog.
CPVAddressBookDialog::CPVAddressBookDialog(wxWindow* parent, const wxString& preselected, bool selectmode,
                                           PVAddressBookHost& host)
    : wxDialog(parent, wxID_ANY, _("Addressbook"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host),
      m_preselected(preselected),
      m_selectmode(selectmode) {
    // Keeps command events of the dialog's controls from travelling on to the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    // Paired with Remove in the destructor; a missing half would leave the count of open dialogs
    // wrong.
    m_host.Services().dialogs.Add();
    CreateControls();
    // Needs the list and both row buttons, so it can only follow CreateControls.
    Populate(true);
    Centre(wxBOTH);
}

CPVAddressBookDialog::~CPVAddressBookDialog() {
    m_host.Services().dialogs.Remove();
}

void CPVAddressBookDialog::CreateControls() {
    auto* top = new wxFlexGridSizer(1, 0, 0);
    // Row 1 is the grid with the list and buttons; it takes the extra height, while the label
    // above and the OK/Cancel row below keep theirs.
    top->AddGrowableRow(1);
    top->AddGrowableCol(0);
    SetSizer(top);
    const wxString label =
        m_selectmode ? _("Select the contact(s) you wish to use: ") : _("Add/Edit/Remove contacts:");
    top->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL, 5);

    auto* grid = new wxFlexGridSizer(1, 2, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);
    top->Add(grid, 1, wxEXPAND | wxALL, 5);
    m_list = new CPVeMailListCtrl(this, m_selectmode, m_preselected, m_host);
    grid->Add(m_list, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    // The id given here must match the event table, which is what connects a button to its
    // handler. The border is the space above and below; the 50 sets Refresh apart from the contact
    // buttons.
    const auto addButton = [this, buttons](int id, const wxString& text, const wxString& name, int border) {
        auto* button = new wxButton(this, id, text, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                    wxDefaultValidator, name);
        buttons->Add(button, 0, wxTOP | wxBOTTOM, border);
        return button;
    };
    addButton(kAddressBookRefreshId, _("Refresh list"), _("Refresh list"), 50);
    addButton(kAddressBookAddId, _("Add contact"), _("Add Contact"), 5);
    m_editbutton = addButton(kAddressBookEditId, _("Edit contact"), _("Edit Contact"), 5);
    m_removebutton = addButton(kAddressBookRemoveId, _("Remove contact"), _("Remove contact"), 5);
    grid->Add(buttons, 0, wxEXPAND | wxALL, 5);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // Makes the size the contents need the minimum, so the resizable border cannot squeeze
    // controls out of view.
    top->SetSizeHints(this);
    top->Fit(this);
    Layout();
}

void CPVAddressBookDialog::EnableRowButtons(bool enable) {
    m_removebutton->Enable(enable);
    m_editbutton->Enable(enable);
}

// The buttons go off before the list is filled, so a selection event raised during filling can
// still turn them on.
void CPVAddressBookDialog::Populate(bool disable) {
    EnableRowButtons(false);
    m_list->Populate(disable);
}

// Reads from the list control, a child of the dialog, so it must be called before the dialog is
// destroyed; a closed modal dialog still answers.
wxString CPVAddressBookDialog::GetSelectedContacts() {
    return m_list->GetSelectedContactsInfo();
}

void CPVAddressBookDialog::OnRefresh(wxCommandEvent&) {
    Populate(false);
}

void CPVAddressBookDialog::OnAddContact(wxCommandEvent&) {
    m_list->AppendContact();
}

void CPVAddressBookDialog::OnEditContact(wxCommandEvent&) {
    m_list->EditContact(-1);
}

void CPVAddressBookDialog::OnRemoveContact(wxCommandEvent&) {
    m_list->DeleteContacts();
    // Asks the list again, as rows may still be selected after the removal.
    EnableRowButtons(m_list->HasSelection());
}

// Serves both selecting and deselecting. It asks the list instead of judging by the event, since
// losing one row can leave others selected.
void CPVAddressBookDialog::OnSelectionChanged(wxListEvent& event) {
    EnableRowButtons(m_list->HasSelection());
    // Lets further handlers of the same event run too.
    event.Skip();
}

void OpenAddressBook(wxWindow* parent, PVAddressBookHost& host) {
    // The address book lives at the service: there is nothing to show
    // without a session.
    if (!host.Services().account.IsRunning() || !host.Services().account.IsLoggedIn()) {
        host.Services().logs.Debug().Printf("Addressbook: not opened without a session\n");
        return;
    }
    // Lives on the stack: ShowModal blocks until it is closed, then the destructor takes it off
    // the count of open dialogs. No contacts are collected, as manage mode has none to hand back.
    CPVAddressBookDialog dialog(parent, wxEmptyString, false, host);
    dialog.ShowModal();
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVAddressBookDialog, wxDialog)
    EVT_BUTTON(kAddressBookRefreshId, CPVAddressBookDialog::OnRefresh)
    EVT_BUTTON(kAddressBookAddId, CPVAddressBookDialog::OnAddContact)
    EVT_BUTTON(kAddressBookEditId, CPVAddressBookDialog::OnEditContact)
    EVT_BUTTON(kAddressBookRemoveId, CPVAddressBookDialog::OnRemoveContact)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, CPVAddressBookDialog::OnSelectionChanged)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, CPVAddressBookDialog::OnSelectionChanged)
wxEND_EVENT_TABLE()
