/*
 * Shows a message with optional text and check box and reduces its outcome to two results. The
 * constructor stores the options before CreateControls reads them to decide which controls exist,
 * and later methods test the control pointers for null. A confirming button runs through OnButton,
 * Validate, TransferDataFromWindow and SaveCheckBox before the dialog ends, while a refusing one
 * ends it at once, with nothing saved.
 */
#include "PVMessageDialog.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "PVCheckBox.h"
#include "PVDialogLayout.h"
#include "PVSettingReader.h"

wxBEGIN_EVENT_TABLE(CPVMessageDialog, wxDialog) EVT_BUTTON(wxID_YES, CPVMessageDialog::OnButton)
    EVT_BUTTON(wxID_OK, CPVMessageDialog::OnButton) EVT_BUTTON(wxID_NO, CPVMessageDialog::OnButton)
        EVT_BUTTON(wxID_CANCEL, CPVMessageDialog::OnButton) wxEND_EVENT_TABLE()

            CPVMessageDialog::CPVMessageDialog(wxWindow* parent, const wxString& caption,
                                               const wxString& message, bool hasText, const wxString& text,
                                               bool readOnly, const wxString& checkBoxLabel,
                                               const wxString& requiredCaption,
                                               const wxString& requiredMessage, const wxString& configKey,
                                               bool yesNo, PVOpenDialogs& dialogs, const PVSettings& settings)
    : m_counted(&dialogs),
      m_settings(settings),
      m_requiredmessage(requiredMessage),
      m_requiredcaption(requiredCaption),
      m_configkey(configKey),
      m_readonly(readOnly),
      m_hastext(hasText),
      m_yesno(yesNo) {
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, wxID_ANY, caption, wxDefaultPosition, wxSize(600, 400), wxDEFAULT_DIALOG_STYLE, "dialog");
    CreateControls(message, text, checkBoxLabel);
    // The size given to Create is only a start: CreateControls fits the dialog to its contents, so
    // centring has to follow it.
    Centre(wxBOTH);
}

void CPVMessageDialog::CreateControls(const wxString& message, const wxString& text,
                                      const wxString& checkBoxLabel) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The second row exists only with a text field or a check box. With both, the text takes that
    // row and grows, and the box goes into a third row of fixed height.
    wxFlexGridSizer* grid = NewMessageGrid(this, message, m_hastext || !checkBoxLabel.empty());
    if (m_hastext) {
        long style = wxTE_MULTILINE;
        if (m_readonly) {
            style |= wxTE_READONLY;
        }
        m_textfield = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxSize(500, 350), style,
                                     wxDefaultValidator, "text");
        grid->Add(m_textfield, 1, wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    }
    if (!checkBoxLabel.empty()) {
        m_checkbox =
            new CPVCheckBox(this, wxID_ANY, checkBoxLabel, wxDefaultPosition, wxDefaultSize, wxCHK_2STATE);
        grid->Add(m_checkbox, 0, 0, 0);
    }
    top->Add(grid, 1, wxEXPAND | wxALL, 5);
    long buttons = m_yesno ? wxYES : wxOK;
    // A plain notice (read-only text, nothing to tick) has one button.
    const bool plainNotice = m_checkbox == nullptr && m_readonly;
    // Examples: yesNo with a check box gives Yes and No; a read-only notice without a box gives OK
    // alone, or Yes alone with yesNo. The read-only flag counts even when there is no text field.
    if (!plainNotice) {
        buttons |= m_yesno ? wxNO : wxCANCEL;
    }
    top->Add(CreateStdDialogButtonSizer(buttons), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);
    top->Fit(this);
}

void CPVMessageDialog::OnButton(wxCommandEvent& event) {
    int id = event.GetId();
    // Yes and No are mapped first, so that both button sets share the confirm path below and
    // callers see only wxID_OK or wxID_CANCEL.
    if (id == wxID_YES) {
        id = wxID_OK;
    } else if (id == wxID_NO) {
        id = wxID_CANCEL;
    }
    if (id == wxID_ANY) {
        return;
    }
    if (id == wxID_OK) {
        // A failed check leaves the dialog open, so the user can tick the box or cancel.
        if (!Validate()) {
            return;
        }
        TransferDataFromWindow();
    }
    EndModal(id);
}

bool CPVMessageDialog::Validate() {
    // An unticked box blocks confirming only when there is a required message; without one,
    // ticking is optional.
    if (m_checkbox == nullptr || m_checkbox->IsChecked() || m_requiredmessage.empty()) {
        return true;
    }
    wxMessageBox(m_requiredmessage, m_requiredcaption, wxOK | wxICON_ERROR, this);
    return false;
}

bool CPVMessageDialog::TransferDataFromWindow() {
    // The edited text is copied only on confirming, so GetText stays empty after a cancel and for
    // read-only text.
    if (!m_readonly && m_textfield != nullptr) {
        m_editedtext = m_textfield->GetValue();
    }
    // The answer tells whether the box is ticked, not whether storing worked, so it is not used
    // here.
    SaveCheckBox();
    return true;
}

bool CPVMessageDialog::SaveCheckBox() {
    if (m_checkbox == nullptr || m_configkey.empty()) {
        return true;
    }
    const bool ticked = m_checkbox->IsChecked();
    m_settings.Write(m_configkey, ticked ? "No" : "Yes");
    return ticked;
}
