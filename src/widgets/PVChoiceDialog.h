#pragma once

// A question with three buttons whose labels the caller chooses. ShowModal
// returns wxID_YES, wxID_NO or wxID_CANCEL for the first, second and third.

#include <wx/dialog.h>

#include "PVOpenDialogs.h"

class CPVChoiceDialog : public wxDialog {
public:
    CPVChoiceDialog(wxWindow* parent, const wxString& caption, const wxString& message, const wxString& first,
                    const wxString& second, const wxString& third, PVOpenDialogs& dialogs);

private:
    void CreateControls(const wxString& message, const wxString& first, const wxString& second,
                        const wxString& third);
    void OnButton(wxCommandEvent& event);

    // Counts the dialog among the program's open ones while it exists.
    PVOpenDialogScope m_counted;

    wxDECLARE_EVENT_TABLE();
};
