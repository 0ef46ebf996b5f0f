// The main window's keys pressed for real (the toolkit's input simulator) on
// a display of this program's own.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiTestApp.h"
#include "MainFrameFakes.h"
#include "OwnDisplay.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"

namespace {

// Lets the toolkit take the simulated input until the call has been recorded
// (or a deadline passes).
bool WaitForCall(const std::string& call) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        if (Record().Has(call)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct KeyCase {
    const char* name;
    int key;
    int modifiers;
    const char* call;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class RealKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        wxConfigBase::Get()->DeleteAll();
        wxGetApp().SetRunning(true);
        Record() = FakeRecord();
        PVMainGUIParts parts = FakeParts();
        parts.built.preferences = parts.built.accountInfo = parts.built.addressBook = true;
        parts.showPreferences = [](wxWindow*) { Record().calls.push_back("preferences"); };
        parts.showAccountInfo = [](wxWindow*) { Record().calls.push_back("account info"); };
        parts.showAddressBook = [](wxWindow*) { Record().calls.push_back("address book"); };
        parts.chooseFiles = [](wxWindow*, wxArrayString&) {
            Record().calls.push_back("choose files");
            return static_cast<int>(wxID_CANCEL);
        };
        frame = new CPVMainGUI("Parcelvia Trovel 1.6.3", wxPoint(0, 0), wxSize(900, 600), std::move(parts));
        wxGetApp().SetCPVMainGUI(frame);
        frame->Show();
        frame->SetConnected(true);
        frame->Raise();
        // The pointer over the window gives it the keyboard (no window manager).
        wxUIActionSimulator mouse;
        mouse.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(300, 300));
        frame->GetUrlTextCtrl()->SetFocus();
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
        }
        Record().Clear();
    }
    void TearDown() override {
        wxGetApp().SetCPVMainGUI(nullptr);
        if (frame) {
            frame->Destroy();
        }
        wxTheApp->ProcessIdle();
    }
    wxWeakRef<CPVMainGUI> frame;
};

TEST_P(RealKeys, ReachTheirCommandWhicheverChildHasFocus) {
    wxUIActionSimulator keyboard;
    keyboard.Char(GetParam().key, GetParam().modifiers);
    EXPECT_TRUE(WaitForCall(GetParam().call)) << ::testing::PrintToString(Record().calls);
}

INSTANTIATE_TEST_SUITE_P(Keys, RealKeys,
                         ::testing::Values(KeyCase{"alt_f1", WXK_F1, wxMOD_ALT, "local:FocusList"},
                                           KeyCase{"alt_f2", WXK_F2, wxMOD_ALT, "remote:FocusList"},
                                           KeyCase{"alt_l", 'l', wxMOD_ALT, "local:FocusList"},
                                           KeyCase{"alt_r", 'r', wxMOD_ALT, "remote:FocusList"},
                                           KeyCase{"f10_before_the_menu_bar", WXK_F10, wxMOD_NONE,
                                                   "preferences"},
                                           KeyCase{"f11", WXK_F11, wxMOD_NONE, "address book"},
                                           KeyCase{"f12", WXK_F12, wxMOD_NONE, "account info"},
                                           KeyCase{"alt_u", 'u', wxMOD_ALT, "choose files"}));

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    pid_t server = StartOwnDisplay();
    if (server < 0) {
        return 2;
    }
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    int result = 2;
    if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) {
        result = RUN_ALL_TESTS();
    }
    delete wxConfigBase::Set(nullptr);
    std::fflush(nullptr);
    StopProgram(server);
    _Exit(result);
}
