// The login dialog, the login progress window, the main window connected
// after a tick, the account information and the login's error box.

#include <wx/config.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "PVAccountInfoDialog.h"
#include "PVCommandIds.h"
#include "PVLoginDialog.h"
#include "PVLoginFrame.h"
#include "PVMainGUI.h"
#include "PVMessageBox.h"
#include "PVTrovel.h"
#include "Screenshots.h"

namespace {

// Pictures the login windows, the account information before and after a login, the connected main
// window and the login's error box, without contacting a service: the login is the made-up one
// built here. One main frame is parent to all of it. The login is stored before the frame is
// connected and ticked, so that both find it. At the end the account state is emptied again for
// later groups, while UserName and ShowSystemTray stay written.
libpvapi::AuthInfo DemoLogin() {
    libpvapi::AuthInfo auth;
    auth.session_key = "SHOT";
    auth.email = "demo@parcelvia.localhost";
    auth.membership_type = "Pro";
    auth.membership_ends = 1700000000;
    // Widened before the shift: 42 << 30 is 45097156608, too much for a 32-bit int.
    auth.session_info.bandwidth_left = int64_t{42} << 30;
    auth.session_info.diskspace_used = int64_t{3} << 30;
    auth.session_info.diskspace_left = -1;
    auth.session_info.points = 120;
    return auth;
}

// Pictures the box the program shows once it is on the screen, then closes it.
class CaptureBox : public wxModalDialogHook {
public:
    // The hook is active from here to the destructor, so the object must be in scope around the
    // call that opens the box.
    CaptureBox(pvshots::Shooter& shooter, std::string name) : m_shooter(shooter), m_name(std::move(name)) {
        Register();
    }
    ~CaptureBox() override { Unregister(); }

protected:
    // Called before the box's own loop runs, so the work is queued for that loop. Returning
    // wxID_NONE lets the box open; another value would be taken as its answer.
    int Enter(wxDialog* dialog) override {
        dialog->CallAfter([this, dialog] { CaptureWhenShown(dialog); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    void CaptureWhenShown(wxDialog* dialog) {
        // Mapped and painted only some rounds after its loop began; a box
        // that never says it is on the screen is pictured all the same.
        const bool shown = dialog->IsModal() && dialog->IsShownOnScreen();
        // A box on the screen is pictured at round 20 at the earliest; one that never reports
        // itself shown, at round 100.
        if (++m_rounds < 20 || (!shown && m_rounds < 100)) {
            pvshots::Shooter::Settle();
            dialog->CallAfter([this, dialog] { CaptureWhenShown(dialog); });
            return;
        }
        // One picture per hook: a later call only closes its box.
        if (!m_done) {
            m_done = true;
            m_shooter.Capture(dialog, m_name);
        }
        dialog->EndModal(wxID_OK);
    }

    pvshots::Shooter& m_shooter;
    std::string m_name;
    bool m_done = false;
    // Counts over the life of the hook and is not reset for a second box.
    int m_rounds = 0;
};

}  // namespace

PV_SCREENSHOTS(Login) {
    CPVTrovel& app = wxGetApp();
    wxConfigBase::Get()->Write("UserName", "demo@parcelvia.localhost");
    wxConfigBase::Get()->Write("ShowSystemTray", "No");
    app.GetServices().account.SetRunning(true);

    // Kept for the whole function, since the dialogs below are given its main host by reference.
    const PVMainGUIParts parts = app.MakeMainGUIParts();
    auto* frame = new CPVMainGUI("Parcelvia Trovel 1.6.3", wxDefaultPosition, wxSize(1000, 700), parts);
    app.SetCPVMainGUI(frame);

    auto* dialog = new CPVLoginDialog(frame, *parts.mainHost);
    shooter.Capture(dialog, "login-dialog");
    dialog->Destroy();

    auto* progress = new CPVLoginFrame(frame, "demo@parcelvia.localhost", *parts.mainHost);
    shooter.Capture(progress, "login-progress");
    progress->Destroy();

    auto* notLoggedIn = new CPVAccountInfoDialog(libpvapi::AuthInfo(), *parts.mainHost, frame);
    shooter.Capture(notLoggedIn, "account-info-not-logged-in");
    notLoggedIn->Destroy();

    app.GetServices().account.SetAuthInfo(DemoLogin());
    frame->Show();
    frame->SetConnected(true);
    // Never started: it only lends its id to the event, so that the frame handles one tick now.
    wxTimer tick(frame, pvcmd::kGuiTimer);
    wxTimerEvent event(tick);
    frame->GetEventHandler()->ProcessEvent(event);
    shooter.Capture(frame, "main-window-connected-tick");

    {
        CaptureBox capture(shooter, "login-error-box");
        PVMessageBox(_("Authentication failure. Please check your Email/password and try again."),
                     _("Login error"), wxOK, frame);
    }

    auto* loggedIn =
        new CPVAccountInfoDialog(app.GetServices().account.GetAuthInfo(), *parts.mainHost, frame);
    shooter.Capture(loggedIn, "account-info");
    loggedIn->Destroy();

    frame->SetConnected(false);
    app.SetCPVMainGUI(nullptr);
    app.GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    app.GetServices().account.SetRunning(false);
    frame->Destroy();
    // Lets the queued destruction of the frame run while the parts still exist.
    pvshots::Shooter::Settle();
}
