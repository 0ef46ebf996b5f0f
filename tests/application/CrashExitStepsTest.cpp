#include <gtest/gtest.h>
#include <wx/config.h>

#include "GuiTestApp.h"

namespace {

// The closing steps after a crash run inside the signal handler, where the
// heap and the toolkit's locks may be broken: they close the log and write no
// settings, even changed ones.
TEST(CrashExitSteps, CloseTheLogAndWriteNoSettings) {
    GuiTestApp& app = static_cast<GuiTestApp&>(wxGetApp());
    const std::string settings = app.folder.File("pvgui_app.ini");
    wxConfigBase::Get()->Write("ChangedBeforeTheCrash", "yes");
    app.DebugPrintf("before the crash\n");
    app.RunCrashExitSteps();
    EXPECT_EQ(ReadWholeFile(settings).find("ChangedBeforeTheCrash"), std::string::npos);
    EXPECT_NE(ReadWholeFile(app.folder.File("app_stdout")).find("before the crash\n"), std::string::npos);
    // The settings are still in memory; this test's end must not write them.
    wxConfigBase::Get()->DeleteEntry("ChangedBeforeTheCrash");
}

}  // namespace
