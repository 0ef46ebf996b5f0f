#pragma once

// A message with an optional long text (read-only or editable), an optional
// check box whose state is stored in the configuration, and OK/Cancel or
// Yes/No buttons. ShowModal returns wxID_OK when confirmed, else wxID_CANCEL.

#include <wx/dialog.h>

#include "PVOpenDialogs.h"

class CPVCheckBox;
class PVSettings;
class wxTextCtrl;

class CPVMessageDialog : public wxDialog {
public:
    CPVMessageDialog(wxWindow* parent, const wxString& caption, const wxString& message, bool hasText,
                     const wxString& text, bool readOnly, const wxString& checkBoxLabel,
                     const wxString& requiredCaption, const wxString& requiredMessage,
                     const wxString& configKey, bool yesNo, PVOpenDialogs& dialogs,
                     const PVSettings& settings);

    bool Validate() override;
    bool TransferDataFromWindow() override;

    const wxString& GetText() const { return m_editedtext; }
    // Stores the box under the key ("No": ticked, "Yes": not) and answers
    // whether it is ticked; true without a box or a key.
    bool SaveCheckBox();

    CPVCheckBox* GetCheckBox() const { return m_checkbox; }
    wxTextCtrl* GetTextField() const { return m_textfield; }

private:
    void CreateControls(const wxString& message, const wxString& text, const wxString& checkBoxLabel);
    void OnButton(wxCommandEvent& event);

    // Counts the dialog among the program's open ones while it exists.
    PVOpenDialogScope m_counted;
    const PVSettings& m_settings;
    wxString m_requiredmessage;
    wxString m_requiredcaption;
    wxString m_configkey;
    CPVCheckBox* m_checkbox = nullptr;
    wxTextCtrl* m_textfield = nullptr;
    bool m_readonly = false;
    bool m_hastext = false;
    wxString m_editedtext;
    bool m_yesno = false;

    wxDECLARE_EVENT_TABLE();
};
