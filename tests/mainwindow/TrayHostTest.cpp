// The tray icon with a real notification area (Debian's trayer) on a display
// of this program's own, so that other window tests keep a display without one.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/config.h>
#include <wx/taskbar.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestApp.h"
#include "MainFrameFakes.h"
#include "OwnDisplay.h"
#include "PVMainGUI.h"
#include "PVTaskbarNotifier.h"
#include "PVTrovel.h"

wxConfigBase* config();

namespace {

// Waits, within a deadline, for a condition that another process brings about.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

pid_t g_server = -1;
pid_t g_trayer = -1;

class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        wxConfigBase::Get()->DeleteAll();
        wxGetApp().GetServices().account.SetRunning(true);
    }
    void TearDown() override {
        if (frame) {
            wxGetApp().SetCPVMainGUI(nullptr);
            frame->Destroy();
        }
        wxTheApp->ProcessIdle();
        EXPECT_EQ(wxGetApp().GetExitCode(), 0);
    }
    CPVMainGUI* Make() {
        PVMainGUIParts parts = FakeParts();
        parts.trayAvailable = PVMainGUIParts::Defaults().trayAvailable;
        frame = new CPVMainGUI("Parcelvia Trovel 1.6.3", wxPoint(10, 10), wxSize(700, 500), std::move(parts));
        wxGetApp().SetCPVMainGUI(frame);
        frame->Show();
        return frame;
    }
    wxWeakRef<CPVMainGUI> frame;
};

TEST_F(TrayHostTest, IconOnTheRealTrayAndTheFrameBackWhenTheHostDies) {
    ASSERT_TRUE(WaitFor([] { return wxTaskBarIcon::IsAvailable(); })) << "trayer did not start";
    config()->Write("MinimizeToSystemTray", "Yes");
    Make();
    ASSERT_NE(frame->GetTaskbarNotifier(), nullptr);
    EXPECT_TRUE(frame->GetTaskbarNotifier()->IsIconInstalled());
    frame->UpdateTray();
    frame->MinimizeToSystemTray(true, false);
    EXPECT_FALSE(frame->IsShown());
    // The desktop's panel goes away: the frame must not stay hidden.
    StopProgram(g_trayer);
    ASSERT_TRUE(WaitFor([] { return !wxTaskBarIcon::IsAvailable(); }));
    frame->CheckTray();
    EXPECT_TRUE(frame->IsShown());
}

}  // namespace

wxConfigBase* config() {
    return wxConfigBase::Get();
}

// Starts a display and a tray host of its own before the toolkit starts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    g_server = StartOwnDisplay();
    if (g_server < 0) {
        return 2;
    }
    g_trayer = SpawnProgram(
        {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120"});
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    int result = 2;
    if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) {
        result = RUN_ALL_TESTS();
    }
    StopProgram(g_trayer);
    delete wxConfigBase::Set(nullptr);
    std::fflush(nullptr);
    StopProgram(g_server);
    _Exit(result);
}
