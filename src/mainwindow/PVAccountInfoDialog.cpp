/*
 * Lays out the rows that AccountInfoRows makes of a login record as a two-column grid of labels
 * and values above an OK button. The record is read once, while the constructor runs, and no
 * reference to it is kept, so later changes to it do not show in an open dialog.
 */
#include "PVAccountInfoDialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "PVAccountInfoRows.h"
#include "PVMainGUI.h"
#include "PVMainWindowHost.h"

CPVAccountInfoDialog::CPVAccountInfoDialog(const libpvapi::AuthInfo& auth, PVMainWindowHost& host,
                                           wxWindow* parent)
    : wxDialog(parent != nullptr ? parent : static_cast<wxWindow*>(host.GetMainWindow()), wxID_ANY,
               _("Account Info"), wxDefaultPosition, wxSize(500, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host) {
    // Keeps command events of the controls inside this dialog instead of letting them travel on to
    // the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    // Undone by Remove in the destructor.
    m_host.Services().dialogs.Add();
    CreateControls(auth);
    Centre();
}

CPVAccountInfoDialog::~CPVAccountInfoDialog() {
    m_host.Services().dialogs.Remove();
}

void CPVAccountInfoDialog::CreateControls(const libpvapi::AuthInfo& auth) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    const auto addText = [&](const wxString& text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
                  0, wxALL, 5);
    };
    const std::vector<PVAccountInfoRow> rows = AccountInfoRows(auth);
    // No rows means there is no login to show; the message then takes the grid's first cell alone.
    if (rows.empty()) {
        addText(_("Not Logged in."));
    }
    for (const PVAccountInfoRow& row : rows) {
        addText(row.label);
        addText(row.value);
    }
    box->Add(grid, 0, wxEXPAND | wxALL, 5);
    box->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(box);
    box->SetSizeHints(this);
    Fit();
    Layout();
}
