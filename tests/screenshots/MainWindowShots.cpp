// The main window: disconnected, connected, without the local browser; its
// speed-dial menu, about box and change log.

#include <dlfcn.h>

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/process.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "PVCommandIds.h"
#include "PVMainGUI.h"
#include "PVMessageDialog.h"
#include "PVTaskbarNotifier.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "Screenshots.h"

namespace {

// Pictures each modal dialog the frame opens, then closes it.
class CaptureDialogs : public wxModalDialogHook {
public:
    using Prepare = std::function<void(wxDialog*)>;
    CaptureDialogs(pvshots::Shooter& shooter, std::string name, Prepare prepare = nullptr)
        : m_shooter(shooter), m_name(std::move(name)), m_prepare(std::move(prepare)) {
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
        if (m_prepare) {
            m_prepare(dialog);
        }
        m_shooter.Capture(dialog, m_name);
        dialog->EndModal(wxID_CANCEL);
    }
    void Exit(wxDialog*) override {}

private:
    pvshots::Shooter& m_shooter;
    std::string m_name;
    Prepare m_prepare;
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

    config->Write("ServiceSiteHost", "www.localhost");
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
    {
        // The multi-link dialog, pictured with links pasted in.
        CaptureDialogs capture(shooter, "multi-link-dialog", [](wxDialog* dialog) {
            if (auto* message = dynamic_cast<CPVMessageDialog*>(dialog)) {
                message->GetTextField()->SetValue(
                    "https://www.localhost/file/abcdef\nhttps://www.localhost/file/ghijklmn\n");
            }
        });
        wxCommandEvent several(wxEVT_BUTTON, pvcmd::kMultiDownload);
        frame->ProcessWindowEvent(several);
    }
    {
        CaptureDialogs capture(shooter, "bad-link-message");
        frame->GetUrlTextCtrl()->ChangeValue("https://www.localhost/file/abc");
        libpvapi::AuthInfo auth;
        auth.capable_download = true;
        app.SetAuthInfo(auth);
        wxCommandEvent add(wxEVT_BUTTON, pvcmd::kUrlDownload);
        frame->ProcessWindowEvent(add);
        app.SetAuthInfo(libpvapi::AuthInfo());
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

// The tray icon's menu, with a notification area (trayer) on the picture's
// display when it is installed.
PV_SCREENSHOTS(TrayMenu) {
    const char* const argv[] = {"trayer", "--edge", "top", "--align", "right", nullptr};
    const long trayer = wxExecute(const_cast<char**>(argv), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
    if (trayer <= 0) {
        std::fprintf(stderr, "pv_screenshots: no tray host, no tray menu\n");
        return;
    }
    const wxLongLong end = wxGetLocalTimeMillis() + 10000;
    while (!wxTaskBarIcon::IsAvailable() && wxGetLocalTimeMillis() < end) {
        pvshots::Shooter::Settle();
    }
    CPVTrovel& app = wxGetApp();
    app.SetRunning(true);
    app.SetUploadSpeed(12.5f);
    app.SetDownloadSpeed(230.75f);
    CPVMainGUI* frame = MakeFrame();
    if (CPVTaskbarNotifier* icon = frame->GetTaskbarNotifier()) {
        std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
        frame->CallAfter([&shooter, frame, &menu] {
            shooter.Capture(frame, "tray-menu", false);
            using PopdownFn = void (*)(void*);
            if (auto popdown = reinterpret_cast<PopdownFn>(::dlsym(RTLD_DEFAULT, "gtk_menu_popdown"))) {
                popdown(menu->m_menu);
            }
        });
        frame->PopupMenu(menu.get(), 300, 150);
    } else {
        std::fprintf(stderr, "pv_screenshots: the tray did not appear, no tray menu\n");
    }
    Dispose(frame);
    app.SetUploadSpeed(0);
    app.SetDownloadSpeed(0);
    app.SetRunning(false);
    wxProcess::Kill(trayer, wxSIGTERM);
}
