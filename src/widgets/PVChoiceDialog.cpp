/*
 * Builds a modal question in steps: the window is created first, then filled with a message and
 * three buttons that carry fixed ids, whatever their labels say. A click reaches OnButton through
 * the event table, and the id of the clicked button becomes the result of ShowModal.
 */
#include "PVChoiceDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "PVDialogLayout.h"

wxBEGIN_EVENT_TABLE(CPVChoiceDialog, wxDialog) EVT_BUTTON(wxID_ANY, CPVChoiceDialog::OnButton)
    wxEND_EVENT_TABLE()

        CPVChoiceDialog::CPVChoiceDialog(wxWindow* parent, const wxString& caption, const wxString& message,
                                         const wxString& first, const wxString& second, const wxString& third,
                                         PVOpenDialogs& dialogs)
    : m_counted(&dialogs) {
    // Command events of the controls stop at this dialog instead of travelling on to its parent.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    CreateControls(message, first, second, third);
    // Centring comes after CreateControls, which fits the dialog to its contents; done earlier, it
    // would use a size that still changes.
    Centre(wxBOTH);
}

void CPVChoiceDialog::CreateControls(const wxString& message, const wxString& first, const wxString& second,
                                     const wxString& third) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The message is the only row here, so no growable second row is asked for.
    wxFlexGridSizer* grid = NewMessageGrid(this, message, false);
    top->Add(grid, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_YES, first, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "button"),
                 0, wxALL, 5);
    // In a row the buttons stand in their order; a horizontal alignment flag
    // would be ignored there, and makes the toolkit assert.
    buttons->Add(new wxButton(this, wxID_NO, second, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "button"),
                 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, third, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button"),
                 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);
    top->Fit(this);
}

void CPVChoiceDialog::OnButton(wxCommandEvent& event) {
    EndModal(event.GetId());
}
