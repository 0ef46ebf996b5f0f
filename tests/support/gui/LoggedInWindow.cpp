/*
 * Gives each test a logged-in main frame on the one shared application object. SetUp goes from the
 * service to the settings, client object, login and frame, as each needs those before it. TearDown
 * takes this state out again, so nothing carries over to the next test.
 */
#include "LoggedInWindow.h"

#include <wx/config.h>

#include "PVMainGUI.h"
#include "XmlReply.h"
#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

GuiTestApp& LoggedInWindowTest::App() {
    // The cast holds because the test program's main installs a GuiTestApp.
    return static_cast<GuiTestApp&>(wxGetApp());
}

void LoggedInWindowTest::SetUp() {
    LocalServiceTest::SetUp();
    GuiTestApp& app = App();
    wxConfigBase* config = wxConfigBase::Get();
    config->DeleteAll();
    config->Write("UserName", kEmail);
    // The password is not kept in the store: re-logins use the one in memory.
    config->Write("SavePassword", "No");
    Configure(*config);
    // A failure here ends SetUp with no frame or driver, but TearDown still runs, hence its null
    // check.
    ASSERT_TRUE(app.UseService(Endpoint(), CaFile()));
    libpvapi::AuthInfo auth;
    const libpvapi::ResultInfo login =
        app.GetAPI()->GetClient().AuthLogin(PV_API_KEY, kEmail, kPassword, PV_VERSION_TEXT, &auth);
    ASSERT_EQ(0, login.GetResult()) << login.GetErrorText();
    app.GetServices().account.SetAuthInfo(auth);
    app.SetLoginPassword(wxString::FromUTF8(kPassword));
    session = auth.session_key;
    frame = new CPVMainGUI("Trovel", wxDefaultPosition, FrameSize(), app.MakeMainGUIParts());
    app.SetCPVMainGUI(frame);
    app.GetServices().account.SetRunning(true);
    app.GetExitCodeState().Reset();
    m_logstart = ReadWholeFile(app.folder.File("app_stdout")).size();
    // Drops the login's own request, so tests see only what follows.
    Service().ClearRequests();
    driver = std::make_unique<DialogDriver>();
}

void LoggedInWindowTest::TearDown() {
    driver.reset();
    GuiTestApp& app = App();
    // The application lets go of the frame before it is destroyed.
    app.SetCPVMainGUI(nullptr);
    app.GetServices().account.SetRunning(false);
    app.GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    app.SetLoginPassword(wxString());
    if (frame != nullptr) {
        frame->Destroy();
        frame = nullptr;
    }
    wxConfigBase::Get()->DeleteAll();
    app.GetExitCodeState().Reset();
    LocalServiceTest::TearDown();
}

std::string LoggedInWindowTest::NewLogText() const {
    const std::string all = ReadWholeFile(App().folder.File("app_stdout"));
    // A log that has not grown gives an empty text.
    return all.size() > m_logstart ? all.substr(m_logstart) : std::string();
}

std::string LoggedInWindowTest::FailureReply(int code, const std::string& text) {
    pvlocal::XmlReply reply;
    reply.Fail(code, text);
    return reply.ToString();
}
