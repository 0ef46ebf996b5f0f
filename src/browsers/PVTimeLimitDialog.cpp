/*
 * Shows a length of time in four spin controls, with a check box that hides them, and turns the
 * choice back into seconds. The constructor splits the given seconds to fill the controls; ticking
 * the box only changes the layout. TransferDataFromWindow, which the toolkit calls on OK, is what
 * updates m_value, so after Cancel it still holds the seconds passed in.
 */
#include "PVTimeLimitDialog.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>

#include "PVBrowserHost.h"
#include "PVCheckBox.h"
#include "PVTimeLimitParts.h"

CPVTimeLimitDialog::CPVTimeLimitDialog(wxWindow* parent, int64_t seconds, PVBrowserHost& host)
    : wxDialog(parent, wxID_ANY, _("Select time limit"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_value(seconds),
      m_host(host) {
    // Paired with the Remove call in the destructor; the two must stay one for one.
    m_host.Services().dialogs.Add();
    CreateControls();
    Centre(wxBOTH);
}

CPVTimeLimitDialog::~CPVTimeLimitDialog() {
    m_host.Services().dialogs.Remove();
}

void CPVTimeLimitDialog::CreateControls() {
    auto* top = new wxFlexGridSizer(1, 0, 0);
    top->AddGrowableRow(1);
    top->AddGrowableCol(0);
    SetSizer(top);

    m_nolimit = new CPVCheckBox(this, wxID_ANY, _("No time limit"));
    top->Add(m_nolimit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);

    const PVTimeLimitParts parts = PVTimeLimitParts::Split(m_value);
    m_duration = new wxFlexGridSizer(4, 2, 0, 0);
    m_duration->AddGrowableCol(0);
    const auto addRow = [this](int64_t value, const char* name, const wxString& label) {
        // A spin control holds an int, but the weeks of a large 64-bit value can exceed that, so
        // the value is capped before the cast.
        const int shown = static_cast<int>(std::min<int64_t>(value, INT_MAX));
        auto* spin = new wxSpinCtrl(this, wxID_ANY, wxString::Format("%d", shown), wxDefaultPosition,
                                    wxDefaultSize, wxSP_ARROW_KEYS, 0, INT_MAX, shown, name);
        m_duration->Add(spin, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        m_duration->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return spin;
    };
    m_weeks = addRow(parts.weeks, "weeks", _(" weeks"));
    m_days = addRow(parts.days, "days", _(" days"));
    m_hours = addRow(parts.hours, "hours", _(" hours"));
    m_minutes = addRow(parts.minutes, "minutes", _(" minutes"));
    top->Add(m_duration, 1, wxEXPAND | wxALL, 5);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL, 5);
    top->SetSizeHints(this);
    top->Fit(this);
    Layout();
}

void CPVTimeLimitDialog::OnNoLimit(wxCommandEvent&) {
    // Hidden sizer items take no room, so the size hints are worked out again before Fit; the old
    // minimum would keep the dialog from shrinking.
    GetSizer()->Show(m_duration, !m_nolimit->GetValue(), true);
    GetSizer()->SetSizeHints(this);
    Fit();
    Layout();
}

bool CPVTimeLimitDialog::TransferDataFromWindow() {
    if (m_nolimit->GetValue()) {
        m_value = 0;
        return true;
    }
    PVTimeLimitParts parts;
    parts.weeks = m_weeks->GetValue();
    parts.days = m_days->GetValue();
    parts.hours = m_hours->GetValue();
    parts.minutes = m_minutes->GetValue();
    // A start value of 100 seconds opens as 2 minutes, so OK gives 120 even with no control
    // touched. Four zeros give 0, the same result as the check box.
    m_value = parts.ToSeconds();
    return true;
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVTimeLimitDialog, wxDialog)
    EVT_CHECKBOX(wxID_ANY, CPVTimeLimitDialog::OnNoLimit)
wxEND_EVENT_TABLE()
