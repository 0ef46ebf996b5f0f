/*
 * Keeps an icon in the notification area and turns its double click and menu choices into hiding,
 * showing or closing the main window. Each popup menu raises m_openmenus when it is built and
 * reports once when it goes; in between, new tooltip texts are only stored. The window is asked of
 * the host at each use, since it can be gone while the icon still exists.
 */
#include "PVTaskbarNotifier.h"

#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <functional>
#include <utility>

#include "PVIcons.h"
#include "PVMainGUI.h"
#include "PVMainWindowHost.h"

namespace {

// The icon's menu says once when it has gone: closed, or freed by the
// toolkit after it was shown.
class TrayMenu : public wxMenu {
public:
    explicit TrayMenu(std::function<void()> gone) : m_gone(std::move(gone)) {
        Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
            Gone();
            event.Skip();
        });
    }
    ~TrayMenu() override { Gone(); }

private:
    void Gone() {
        // Both the close event and the destructor come here. The callback is moved out and cleared
        // before it runs, so one menu lowers the count by one, not two.
        if (m_gone) {
            auto gone = std::move(m_gone);
            m_gone = nullptr;
            gone();
        }
    }

    std::function<void()> m_gone;
};

}  // namespace

CPVTaskbarNotifier::CPVTaskbarNotifier(PVMainWindowHost& host) : m_host(host) {
    m_emblem.CopyFromBitmap(GetBitmap(pvicons::FrameIcon()));
    // Without a usable emblem no icon is set, and ShowTooltip does nothing either, so m_shown
    // stays empty.
    if (m_emblem.IsOk()) {
        SetIcon(m_emblem, wxEmptyString);
    }
}

void CPVTaskbarNotifier::SetTooltip(const wxString& text) {
    m_tooltip = text;
    if (m_openmenus == 0) {
        ShowTooltip(text);
    }
}

void CPVTaskbarNotifier::ShowTooltip(const wxString& text) {
    if (m_emblem.IsOk()) {
        SetIcon(m_emblem, text);
        m_shown = text;
    }
}

void CPVTaskbarNotifier::MenuGone() {
    // With two menus counted, the first to go takes 2 to 1 and the tip stays blank; the second
    // takes 1 to 0 and brings the stored text back.
    if (m_openmenus > 0 && --m_openmenus == 0) {
        ShowTooltip(m_tooltip);
    }
}

wxMenu* CPVTaskbarNotifier::CreatePopupMenu() {
    // The menu can outlive this object; the weak reference is then null and the callback does
    // nothing.
    wxWeakRef<CPVTaskbarNotifier> self(this);
    auto* menu = new TrayMenu([self] {
        if (self) {
            self->MenuGone();
        }
    });
    // Counted before the early return below, because the shutdown menu also reports when it goes.
    if (m_openmenus++ == 0) {
        ShowTooltip(wxEmptyString);
    }
    PVMainWindowHost& app = m_host;
    CPVMainGUI* frame = app.GetMainWindow();
    if (!app.Services().account.IsRunning() || frame == nullptr) {
        menu->SetTitle(_("The application is shutting down. Please wait."));
        return menu;
    }
    menu->SetTitle(_("Trovel Tray Menu"));
    menu->AppendSeparator();
    // The speeds are read once, as the menu is built; no handler is bound to these two entries.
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
    PVMainWindowHost& app = m_host;
    CPVMainGUI* frame = app.GetMainWindow();
    if (!app.Services().account.IsRunning() || frame == nullptr) {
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
    if (frame->GetUrlTextCtrl() != nullptr && app.Services().account.IsRunning()) {
        frame->GetUrlTextCtrl()->SetFocus();
    }
}

void CPVTaskbarNotifier::OnLeftDoubleClick(wxTaskBarIconEvent&) {
    ToggleMainWindow();
}

void CPVTaskbarNotifier::OnMenuShowHide(wxCommandEvent&) {
    // Both entries toggle, so the window's visibility at this moment decides, not the entry
    // chosen.
    ToggleMainWindow();
}

void CPVTaskbarNotifier::OnMenuExit(wxCommandEvent&) {
    CPVMainGUI* frame = m_host.GetMainWindow();
    // Checked again because a dialog may have disabled the frame after the menu was built.
    // Close(true) tells the close handler that it cannot veto.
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
