// The main window: disconnected, connected, without the local browser; its
// speed-dial menu, about box and change log.

#include <dlfcn.h>

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <functional>
#include <set>
#include <string>

#include "PVCommandIds.h"
#include "PVMainGUI.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "Screenshots.h"

namespace {

// Pictures each modal dialog the frame opens, then closes it.
class CaptureDialogs : public wxModalDialogHook {
public:
    CaptureDialogs(pvshots::Shooter& shooter, std::string name)
        : m_shooter(shooter), m_name(std::move(name)) {
        Register();
    }
    ~CaptureDialogs() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        // Some dialogs pass through here twice on their way to the screen.
        if (m_seen.insert(dialog).second) {
            dialog->CallAfter([this, dialog] { CaptureWhenShown(dialog); });
        }
        return wxID_NONE;
    }
    void CaptureWhenShown(wxDialog* dialog) {
        if (!dialog->IsModal()) {
            dialog->CallAfter([this, dialog] { CaptureWhenShown(dialog); });
            return;
        }
        m_shooter.Capture(dialog, m_name);
        dialog->EndModal(wxID_CANCEL);
    }
    void Exit(wxDialog*) override {}

private:
    pvshots::Shooter& m_shooter;
    std::string m_name;
    std::set<wxDialog*> m_seen;
};

CPVMainGUI* MakeFrame() {
    auto* frame =
        new CPVMainGUI(wxString("Parcelvia Trovel ") + kTrovelVersion, wxPoint(20, 20), wxSize(1180, 700));
    frame->SetClientSize(1180, 700);
    wxGetApp().SetCPVMainGUI(frame);
    frame->Show();
    pvshots::Shooter::Settle();
    frame->RestoreSashPositions();
    return frame;
}

void Tick(CPVMainGUI* frame) {
    wxTimer timer(frame, pvcmd::kGuiTimer);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
}

void Dispose(CPVMainGUI* frame) {
    wxGetApp().SetCPVMainGUI(nullptr);
    frame->SetConnected(false);
    frame->Destroy();
    pvshots::Shooter::Settle();
}

}  // namespace

PV_SCREENSHOTS(MainWindow) {
    CPVTrovel& app = wxGetApp();
    wxConfigBase* config = wxConfigBase::Get();
    app.SetRunning(true);

    CPVMainGUI* frame = MakeFrame();
    shooter.Capture(frame, "main-window-disconnected");

    config->Write("UserName", "demo@parcelvia.localhost");
    frame->SetConnected(true);
    Tick(frame);
    shooter.Capture(frame, "main-window-connected");

    // The speed-dial menu with limits set, pictured while it is open.
    config->Write("RateLimitDownload", 100L);
    config->Write("RateLimitUpload", 0L);
    config->Write("SpeedDialDownload", 5L);
    std::unique_ptr<wxMenu> menu = frame->MakeSpeedDialMenu();
    frame->CallAfter([&shooter, frame, &menu] {
        shooter.Capture(frame, "speed-dial-menu", false);
        using PopdownFn = void (*)(void*);
        if (auto popdown = reinterpret_cast<PopdownFn>(::dlsym(RTLD_DEFAULT, "gtk_menu_popdown"))) {
            popdown(menu->m_menu);
        }
    });
    frame->PopupMenu(menu.get(), 330, 10);
    menu.reset();

    {
        CaptureDialogs capture(shooter, "about-box");
        wxCommandEvent about(wxEVT_MENU, pvcmd::kAbout);
        frame->ProcessWindowEvent(about);
    }
    {
        const wxString changelog = app.GetExecutableFolder() + "Changelog.txt";
        wxFFile file(changelog, "w");
        file.Write(
            "Trovel 1.6.3\n- The main window has a tool bar with its own pictures.\n- Links can be "
            "typed or pasted into the URL field.\n");
        file.Close();
        CaptureDialogs capture(shooter, "change-log");
        frame->ShowChangelog();
        wxRemoveFile(changelog);
    }
    Dispose(frame);

    config->Write("HideLocalBrowser", 1L);
    frame = MakeFrame();
    frame->SetConnected(true);
    Tick(frame);
    shooter.Capture(frame, "main-window-without-local-browser");
    Dispose(frame);
    config->DeleteEntry("HideLocalBrowser");
    app.SetRunning(false);
}
