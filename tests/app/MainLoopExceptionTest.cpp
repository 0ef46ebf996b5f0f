/*
 * Tests which settings make an event sound play, and how an exception from an event handler ends
 * the program. Both parts use the one application object behind wxGetApp() and its folder, so each
 * sound case sets the inputs it depends on, and the crash test comes after them.
 */
#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/filename.h>
#include <ostream>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "SoundPlayer.h"

namespace {

GuiTestApp& App() {
    return static_cast<GuiTestApp&>(wxGetApp());
}

class RecordingPlayer : public pvplatform::SoundPlayer {
public:
    explicit RecordingPlayer(std::vector<std::string>& played) : m_played(played) {}
    bool PlayAsync(const std::string& path) override {
        m_played.push_back(path);
        return true;
    }
    void Stop() override {}

private:
    // Refers to the test's vector, because the test gives the player away and can no longer ask
    // it.
    std::vector<std::string>& m_played;
};

struct SoundCase {
    const char* useSounds;
    bool fileExists;
    bool plays;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.useSounds << (c.fileExists ? " present" : " missing");
}

class SoundEvents : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundEvents, PlayOnlyWhenSwitchedOnAndPresent) {
    std::vector<std::string> played;
    App().SetSoundPlayer(std::make_unique<RecordingPlayer>(played));
    const std::string sound = App().folder.File("finished.wav");
    if (GetParam().fileExists) {
        WriteWholeFile(sound, "RIFF");
    } else if (wxFileName::FileExists(sound)) {
        // The cases share the folder: a file left by an earlier case would turn "missing" into
        // "present".
        wxRemoveFile(sound);
    }
    wxConfigBase::Get()->Write("UseSoundEvents", GetParam().useSounds);
    wxConfigBase::Get()->Write("SoundTransferFinished", wxString::FromUTF8(sound.c_str()));
    App().PlaySoundEvent("SoundTransferFinished", "transfer_finished.wav");
    EXPECT_EQ(played.size(), GetParam().plays ? 1u : 0u);
    if (GetParam().plays) {
        EXPECT_EQ(played[0], sound);
    }
}

// The setting is compared with its case: "Yes" switches sounds on, "yes" does not.
INSTANTIATE_TEST_SUITE_P(Settings, SoundEvents,
                         ::testing::Values(SoundCase{"Yes", true, true}, SoundCase{"No", true, false},
                                           SoundCase{"yes", true, false}, SoundCase{"Yes", false, false}));

// Runs last in this program: it leaves the crash code behind.
TEST(ZMainLoop, ExceptionFromAHandlerEndsTheLoopWithTheCrashCode) {
    GuiTestApp& app = App();
    app.SetRunning(true);
    // CallAfter only queues the call, so the throw happens inside the loop that OnRun() starts and
    // not here.
    app.CallAfter([] { throw std::runtime_error("handler failed"); });
    // Both expected codes are the same byte: 256 - 5 = 251.
    EXPECT_EQ(app.OnRun(), 251);
    EXPECT_EQ(app.GetExitCode(), -5);
    EXPECT_FALSE(app.IsRunning());
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    EXPECT_NE(log.find("Unhandled exception on PVGUI:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("On unhandled exception: Backtrace follows:\n"), std::string::npos);
}

}  // namespace
