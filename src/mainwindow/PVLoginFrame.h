#pragma once

// The small window that stands over the main frame while a login request
// runs; its Cancel button gives the login up.

#include <wx/frame.h>

class PVMainWindowHost;
class wxButton;

inline constexpr int kLoginCancelButtonId = 5001;

class CPVLoginFrame : public wxFrame {
public:
    CPVLoginFrame(wxWindow* parent, const wxString& email, PVMainWindowHost& host);
    ~CPVLoginFrame() override;

    wxButton* GetCancelButton() const { return m_cancel; }

private:
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    PVMainWindowHost& m_host;
    wxButton* m_cancel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
