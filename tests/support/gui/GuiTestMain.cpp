/*
 * Runs the window tests in one toolkit session around a GuiTestApp, or ends with 2 if that cannot
 * start.
 */
#include <gtest/gtest.h>
#include <wx/config.h>

#include "GuiTestApp.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    // Removes the store while the toolkit is still up.
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return result;
}
