/*
 * Lays out the labelled fields of one contact above OK and Cancel and hands back what was entered.
 * When OK is pressed, wxDialog calls Validate first and TransferDataFromWindow only if that
 * returned true, so the strings behind the getters stay empty until an OK is accepted. The
 * constructor and destructor pair an Add with a Remove on the host's dialogs service, so the host
 * must outlive the dialog.
 */
#include "PVContactDialog.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PVAddressBookHost.h"
#include "PVAddressBookModel.h"
#include "PVSizedTextCtrl.h"

CPVContactDialog::CPVContactDialog(wxWindow* parent, const wxString& email, const wxString& name,
                                   const wxString& description, PVAddressBookHost& host)
    : wxDialog(parent, wxID_ANY, _("Contact Properties"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host) {
    // Command events from the controls stop at this dialog instead of travelling on to the parent
    // window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    m_host.Services().dialogs.Add();
    CreateControls(email, name, description);
    Centre(wxBOTH);
}

CPVContactDialog::~CPVContactDialog() {
    m_host.Services().dialogs.Remove();
}

void CPVContactDialog::CreateControls(const wxString& email, const wxString& name,
                                      const wxString& description) {
    // Only row 0, the grid of fields, takes up extra height; the button row below keeps its own.
    auto* top = new wxFlexGridSizer(1, 0, 0);
    top->AddGrowableRow(0);
    SetSizer(top);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    top->Add(grid, 1, wxEXPAND | wxALL, 5);

    const auto addRow = [this, grid](const wxString& label, wxWindow* field) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL, 5);
        grid->Add(field, 1, wxEXPAND | wxALL, 5);
    };
    // Only a new contact's address can be typed.
    m_emailfield = new wxTextCtrl(this, wxID_ANY, email, wxDefaultPosition, wxSize(300, -1),
                                  email.empty() ? 0 : wxTE_READONLY, wxDefaultValidator, "email");
    addRow(_("E-Mail: "), m_emailfield);
    m_namefield = new CPVSizedTextCtrl(this, name, false);
    m_namefield->SetName("Name");
    addRow(_("Name: "), m_namefield);
    m_descriptionfield = new wxTextCtrl(this, wxID_ANY, description, wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, "Description");
    addRow(_("Description: "), m_descriptionfield);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    top->SetSizeHints(this);
    top->Fit(this);
    Layout();
}

// Returning false keeps the dialog open with the text as typed. Only the address is checked, and a
// read-only one is checked as well; name and description may be empty.
bool CPVContactDialog::Validate() {
    if (!IsAcceptableEmail(m_emailfield->GetValue())) {
        wxMessageBox(_("You must enter a valid eMail."), _("Error"), wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

bool CPVContactDialog::TransferDataFromWindow() {
    m_email = m_emailfield->GetValue();
    m_name = m_namefield->GetValue();
    m_description = m_descriptionfield->GetValue();
    return true;
}
