#pragma once

// Window tests on the program's application object with its client object
// pointed at a fresh local service and logged in there with the test account,
// a main frame, and every modal dialog answered by a driver.

#include <wx/confbase.h>
#include <wx/gdicmn.h>

#include <memory>
#include <string>

#include "GuiTestApp.h"
#include "LocalServiceTest.h"

class CPVMainGUI;

class LoggedInWindowTest : public pvtest::LocalServiceTest {
public:
    void SetUp() override;
    void TearDown() override;

    static GuiTestApp& App();
    // The debug log written since the test began.
    std::string NewLogText() const;
    // The failure reply the service sends for a code.
    static std::string FailureReply(int code, const std::string& text);

    std::string session;
    CPVMainGUI* frame = nullptr;
    std::unique_ptr<DialogDriver> driver;

protected:
    // Settings of a fixture's own, written before the login.
    virtual void Configure(wxConfigBase& config) { (void)config; }
    virtual wxSize FrameSize() const { return wxSize(1000, 600); }

private:
    size_t m_logstart = 0;
};
