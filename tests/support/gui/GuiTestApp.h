#pragma once

// The application object of window tests: the program's own, without its
// start-up and shutdown, with a configuration store in a private folder.

#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "DialogDriver.h"
#include "PVTrovel.h"

namespace pvtest {

// Runs the toolkit's loop until the condition holds; false when it did not
// within the limit (a failure, never a pause a test relies on).
inline bool RunLoopUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (done()) {
        return true;
    }
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || std::chrono::steady_clock::now() > deadline) {
            loop.Exit();
        }
    });
    check.Start(5);
    loop.Run();
    check.Stop();
    return done();
}

}  // namespace pvtest

class GuiTestApp : public CPVTrovel {
public:
    bool OnInit() override {
        // Toolkit messages go to the error stream: a message box nobody answers would hang the test.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        const wxString path = wxString::FromUTF8(folder.File("pvgui_app.ini").c_str());
        delete wxConfigBase::Set(new wxFileConfig(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                                  wxCONFIG_USE_LOCAL_FILE, wxConvUTF8));
        GetDebugLog().Open(folder.File("app_stdout"));
        return true;
    }
    int OnExit() override { return 0; }

    using CPVTrovel::OfferShellIntegration;
    using CPVTrovel::ShowLicenceAgreement;

    // Points the client object at a service (the local one of a test) and
    // lets a request that got no reply be tried again at once; false when the
    // client object cannot be made.
    bool UseService(const std::string& endpoint, const std::string& caFile) {
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("ServiceEndpoint", wxString::FromUTF8(endpoint.c_str()));
        config->Write("ServiceCAFile", wxString::FromUTF8(caFile.c_str()));
        if (!CreateClientObject()) {
            return false;
        }
        libpvapi::core::Timing timing = GetAPI()->GetTiming();
        timing.pause = [](std::chrono::milliseconds) {};
        GetAPI()->SetTiming(timing);
        return true;
    }

    TempFolder folder;
};

using pvtest::DialogDriver;
