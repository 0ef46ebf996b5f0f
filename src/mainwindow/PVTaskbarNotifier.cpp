#include "PVTaskbarNotifier.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

#include "PVIcons.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"

CPVTaskbarNotifier::CPVTaskbarNotifier() {
    m_emblem.CopyFromBitmap(GetBitmap(pvicons::FrameIcon()));
    if (m_emblem.IsOk()) {
        SetIcon(m_emblem, wxEmptyString);
    }
}

void CPVTaskbarNotifier::SetTooltip(const wxString& text) {
    if (m_emblem.IsOk()) {
        SetIcon(m_emblem, text);
    }
}

wxMenu* CPVTaskbarNotifier::CreatePopupMenu() {
    auto* menu = new wxMenu;
    CPVTrovel& app = wxGetApp();
    CPVMainGUI* frame = app.GetCPVMainGUI();
    if (!app.IsRunning() || frame == nullptr) {
        menu->SetTitle(_("The application is shutting down. Please wait."));
        return menu;
    }
    menu->SetTitle(_("Trovel Tray Menu"));
    menu->AppendSeparator();
    menu->Append(wxID_ANY, wxString::Format(_("Upload speed: %.2f"), app.GetUploadSpeed()));
    menu->Append(wxID_ANY, wxString::Format(_("Download speed: %.2f"), app.GetDownloadSpeed()));
    menu->AppendSeparator();
    if (frame->IsShown()) {
        menu->Append(kTrayHideCommand, _("Hide main window"));
    } else {
        menu->Append(kTrayShowCommand, _("Show main window"));
    }
    menu->AppendSeparator();
    menu->Append(kTrayExitCommand, _("Exit"));
    // A modal dialog disables the frame: no quitting under it.
    menu->Enable(kTrayExitCommand, frame->IsEnabled());
    return menu;
}

void CPVTaskbarNotifier::ToggleMainWindow() {
    CPVTrovel& app = wxGetApp();
    CPVMainGUI* frame = app.GetCPVMainGUI();
    if (!app.IsRunning() || frame == nullptr) {
        return;
    }
    if (frame->IsShown()) {
        // Hidden only while the icon can bring it back.
        if (frame->CanHideToTray()) {
            frame->Iconize(true);
            frame->Hide();
        }
        return;
    }
    frame->Iconize(false);
    frame->Show();
    frame->Raise();
    if (frame->GetUrlTextCtrl() != nullptr && app.IsRunning()) {
        frame->GetUrlTextCtrl()->SetFocus();
    }
}

void CPVTaskbarNotifier::OnLeftDoubleClick(wxTaskBarIconEvent&) {
    ToggleMainWindow();
}

void CPVTaskbarNotifier::OnMenuShowHide(wxCommandEvent&) {
    ToggleMainWindow();
}

void CPVTaskbarNotifier::OnMenuExit(wxCommandEvent&) {
    CPVMainGUI* frame = wxGetApp().GetCPVMainGUI();
    if (frame != nullptr && frame->IsEnabled()) {
        frame->Close(true);
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVTaskbarNotifier, wxTaskBarIcon)
    EVT_TASKBAR_LEFT_DCLICK(CPVTaskbarNotifier::OnLeftDoubleClick)
    EVT_MENU(kTrayExitCommand, CPVTaskbarNotifier::OnMenuExit)
    EVT_MENU(kTrayHideCommand, CPVTaskbarNotifier::OnMenuShowHide)
    EVT_MENU(kTrayShowCommand, CPVTaskbarNotifier::OnMenuShowHide)
wxEND_EVENT_TABLE()
    // clang-format on
