#pragma once

// "Select time limit": no time limit, or a duration in weeks, days, hours and
// minutes; the result in seconds (0: no time limit).

#include <wx/dialog.h>

#include <cstdint>

class CPVCheckBox;
class PVBrowserHost;
class wxFlexGridSizer;
class wxSpinCtrl;

class CPVTimeLimitDialog : public wxDialog {
public:
    CPVTimeLimitDialog(wxWindow* parent, int64_t seconds, PVBrowserHost& host);
    ~CPVTimeLimitDialog() override;

    bool Validate() override { return true; }
    bool TransferDataFromWindow() override;

    int64_t GetValue() const { return m_value; }

private:
    void CreateControls();
    void OnNoLimit(wxCommandEvent& event);

    CPVCheckBox* m_nolimit = nullptr;
    wxSpinCtrl* m_weeks = nullptr;
    wxSpinCtrl* m_days = nullptr;
    wxSpinCtrl* m_hours = nullptr;
    wxSpinCtrl* m_minutes = nullptr;
    wxFlexGridSizer* m_duration = nullptr;
    int64_t m_value;
    PVBrowserHost& m_host;

    wxDECLARE_EVENT_TABLE();
};
