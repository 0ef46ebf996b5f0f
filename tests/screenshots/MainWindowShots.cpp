// The main window: disconnected, connected, without the local browser; its
// speed-dial menu, about box, change log, the account-change question, the
// choose-files dialog and the disconnect message; the tray icon and its menu.

#include <dlfcn.h>

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/process.h>
#include <wx/settings.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "CaptureDialogs.h"
#include "PVCommandIds.h"
#include "PVMainGUI.h"
#include "PVMessageDialog.h"
#include "PVMiscFunctions.h"
#include "PVProtectedPassword.h"
#include "PVTaskbarNotifier.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "ProgramFolder.h"
#include "Screenshots.h"

namespace {

using pvshots::CaptureDialogs;

// Pictures the main window in several states, the dialogs its commands open, and the tray icon
// with its menu. Both groups get their window here, drive it by sending it command and timer
// events as a user or the clock would, and end it with Dispose. Open menus and modal dialogs block
// the caller, so their picture is arranged beforehand, by a queued call or a CaptureDialogs hook,
// which also closes them; without that the run would stop there. Configuration and account state
// are shared with other groups, which is why much of it is put back after use.
CPVMainGUI* MakeFrame() {
    const wxRect place = pvshots::Shooter::FrameRect(1180, 700);
    auto* frame = new CPVMainGUI(wxString("Parcelvia Trovel ") + kTrovelVersion, place.GetPosition(),
                                 place.GetSize(), wxGetApp().MakeMainGUIParts());
    // The constructor's size counts the decorations; this sets the inside, so that the picture
    // does not depend on the title bar's height.
    frame->SetClientSize(place.GetSize());
    wxGetApp().SetCPVMainGUI(frame);
    frame->Show();
    // The window must have its real size before the sashes are placed.
    pvshots::Shooter::Settle();
    frame->RestoreSashPositions();
    return frame;
}

// Runs the window's periodic update once, at a known moment. The timer is never started and only
// supplies the id by which the frame knows the event.
void Tick(CPVMainGUI* frame) {
    wxTimer timer(frame, pvcmd::kGuiTimer);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
}

// Clears the program's pointer before the window disconnects and goes, so that nobody is handed a
// dying window. Destroy only queues the deletion, and Settle gives it time to happen before
// another frame is made. The caller must not use the frame afterwards.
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
    app.GetServices().account.SetRunning(true);

    // The same host as in the links entered further down.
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
    // PopupMenu does not return while the menu is open, so this call is queued first and runs
    // inside the menu's loop. It takes the picture and then closes the menu, which lets PopupMenu
    // return; the menu, taken by reference, is freed only after that.
    frame->CallAfter([&shooter, frame, &menu] {
        shooter.Capture(frame, "speed-dial-menu", false);
        using PopdownFn = void (*)(void*);
        // Looked up by name at run time, so the program needs no toolkit headers for it. If it is
        // not found, the menu stays open until something else closes it.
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
        // The change log shipped beside the program.
        const wxString folder = app.GetExecutableFolder();
        // Changed only for this one call. ShowChangelog comes back after the hook has closed the
        // dialog, so the old folder can be restored directly afterwards.
        app.SetExecutableFolder(wxString::FromUTF8(pvtest::ProgramFolder()));
        CaptureDialogs capture(shooter, "change-log");
        frame->ShowChangelog();
        app.SetExecutableFolder(folder);
    }
    {
        // The multi-link dialog, pictured with links pasted in.
        CaptureDialogs capture(shooter, "multi-link-dialog", [](wxDialog* dialog) {
            // Runs just before the picture. The cast leaves a dialog of another type untouched.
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
        // A login that may download, in place for this one command and emptied again after it.
        app.GetServices().account.SetAuthInfo(auth);
        wxCommandEvent add(wxEVT_BUTTON, pvcmd::kUrlDownload);
        frame->ProcessWindowEvent(add);
        app.GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    }
    {
        // Logging in with another account while a queue is saved; answered
        // with Cancel, which keeps the previous account.
        CaptureDialogs capture(shooter, "account-change-confirm");
        config->Write("/QueuedFiles/File0000", "U|/home/someone/report.pdf");
        // The last user differs from the one now set while one file is queued: that combination
        // brings up the question, so all of it must be written before DoDefaultLogin.
        config->Write("LastUserName", "demo@parcelvia.localhost");
        config->Write("UserName", "someone.else@parcelvia.localhost");
        WriteProtectedPassword(*config, "UserPassword", "not-used");
        frame->DoDefaultLogin(false);
        // Removed so that the frame made later does not find a saved queue or a changed account.
        config->DeleteGroup("/QueuedFiles");
        config->DeleteEntry("LastUserName");
        config->Write("UserName", "demo@parcelvia.localhost");
    }
    {
        CaptureDialogs capture(shooter, "choose-files-dialog");
        wxCommandEvent choose(wxEVT_MENU, pvcmd::kChooseFiles);
        frame->ProcessWindowEvent(choose);
    }
    {
        CaptureDialogs capture(shooter, "disconnect-message");
        wxCommandEvent disconnect(wxEVT_MENU, pvcmd::kDisconnect);
        frame->ProcessWindowEvent(disconnect);
    }
    Dispose(frame);

    config->Write("HideLocalBrowser", 1L);
    // The setting is written first and a new window made for it, since the old one was built with
    // the local browser.
    frame = MakeFrame();
    frame->SetConnected(true);
    Tick(frame);
    shooter.Capture(frame, "main-window-without-local-browser");
    Dispose(frame);
    config->DeleteEntry("HideLocalBrowser");
    app.GetServices().account.SetRunning(false);
}

// The tray icon in a notification area (trayer, at the screen's top right
// corner) and its menu, opened at the icon as a click on it does.
PV_SCREENSHOTS(TrayMenu) {
    const char* const argv[] = {"trayer",      "--edge",  "top",      "--align", "right",
                                "--widthtype", "request", "--height", "28",      nullptr};
    // Returns the process id, which is needed to end the tray host later, or a value not above
    // zero if it could not be started. The argument list must end in a null pointer.
    const long trayer = wxExecute(const_cast<char**>(argv), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
    if (trayer <= 0) {
        std::fprintf(stderr, "pv_screenshots: no tray host, no tray pictures\n");
        return;
    }
    // Waits at most ten seconds for a notification area. If none appears the group goes on, and
    // the check for the icon below decides.
    const wxLongLong end = wxGetLocalTimeMillis() + 10000;
    while (!wxTaskBarIcon::IsAvailable() && wxGetLocalTimeMillis() < end) {
        pvshots::Shooter::Settle();
    }
    CPVTrovel& app = wxGetApp();
    // An earlier group may have switched the icon off.
    wxConfigBase::Get()->Write("ShowSystemTray", "Yes");
    app.GetServices().account.SetRunning(true);
    // Set before the frame exists, so that the icon has speeds to show from the start; both go
    // back to zero at the end.
    app.SetUploadSpeed(12.5f);
    app.SetDownloadSpeed(230.75f);
    CPVMainGUI* frame = MakeFrame();
    const int screenWidth = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    if (CPVTaskbarNotifier* icon = frame->GetTaskbarNotifier()) {
        pvshots::Shooter::Settle();
        // The right end of the top edge, where the tray host was told to sit: on a screen 1920
        // wide, x from 1760 to 1919. Its 28 pixels of height fit in the 32, and 14 is their
        // middle, where the pointer goes next.
        shooter.CaptureScreen(wxRect(screenWidth - 160, 0, 160, 32), "tray-icon");
        // The menu opens where the pointer is: on the icon.
        wxUIActionSimulator().MouseMove(screenWidth - 14, 14);
        pvshots::Shooter::Settle();
        // Opened by hand here and not by the icon, so this function owns the menu and keeps it
        // until PopupMenu has returned.
        std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
        // Queued before the blocking PopupMenu, as with the speed-dial menu. The screen is
        // captured rather than the frame, because the menu lies outside the frame.
        frame->CallAfter([&shooter, &menu, screenWidth] {
            shooter.CaptureScreen(wxRect(screenWidth - 360, 0, 360, 260), "tray-menu");
            using PopdownFn = void (*)(void*);
            if (auto popdown = reinterpret_cast<PopdownFn>(::dlsym(RTLD_DEFAULT, "gtk_menu_popdown"))) {
                popdown(menu->m_menu);
            }
        });
        icon->PopupMenu(menu.get());
    } else {
        std::fprintf(stderr, "pv_screenshots: the tray did not appear, no tray pictures\n");
    }
    // The window and its icon go first, while the tray host that shows the icon is still running.
    Dispose(frame);
    app.SetUploadSpeed(0);
    app.SetDownloadSpeed(0);
    app.GetServices().account.SetRunning(false);
    wxProcess::Kill(trayer, wxSIGTERM);
}
