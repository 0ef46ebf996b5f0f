/*
 * Shows a waiting window for a running login, with the address used and a Cancel button.
 * CPVMainGUI::StartLogin creates it and DeleteLoginDialog finds it again by its window name,
 * "loginframe", so the two must agree on that name. Cancel hides the window and hands the rest to
 * the host, while the object lives on until the login's end is dealt with. It counts as an open
 * dialog from constructor to destructor.
 */
#include "PVLoginFrame.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "PVMainWindowHost.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CPVLoginFrame, wxFrame)
    EVT_BUTTON(kLoginCancelButtonId, CPVLoginFrame::OnCancel)
    EVT_CLOSE(CPVLoginFrame::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    CPVLoginFrame::CPVLoginFrame(wxWindow* parent, const wxString& email, PVMainWindowHost& host)
    : wxFrame(parent, wxID_ANY, _("User Login"), wxDefaultPosition, wxDefaultSize,
              wxBORDER_SUNKEN | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR, "loginframe"),
      m_host(host) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    m_host.Services().dialogs.Add();
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        new wxStaticText(panel, wxID_ANY, _("Please wait while the Trovel is connecting to Parcelvia ...\n"),
                         wxDefaultPosition, wxDefaultSize, 0, "staticText"),
        0, wxALL, 5);
    sizer->Add(new wxStaticText(panel, wxID_ANY, _("Login with Email ") + email + "\n", wxDefaultPosition,
                                wxDefaultSize, 0, "staticText"),
               0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_cancel = new wxButton(panel, kLoginCancelButtonId, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    sizer->Add(m_cancel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    panel->SetSizer(sizer);
    sizer->SetSizeHints(panel);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
    Centre(wxBOTH);
}

CPVLoginFrame::~CPVLoginFrame() {
    m_host.Services().dialogs.Remove();
}

void CPVLoginFrame::OnCancel(wxCommandEvent&) {
    // Disabled first, so that a second click cannot ask for the cancellation again.
    m_cancel->Disable();
    Hide();
    m_host.CancelLoginThread();
}

// The window goes with its login: only Cancel or the login's result end it.
void CPVLoginFrame::OnClose(wxCloseEvent& event) {
    // A close that may be refused, such as one from the window manager, is vetoed; a forced close
    // cannot be, and then the window is destroyed.
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}
