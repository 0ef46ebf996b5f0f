/*
 * Checks when the application object plays a sound event and how its main loop ends after an
 * uncaught exception. The sound tests install their own player, set the switch and the sound's
 * path in the global config, call PlaySoundEvent and then look at what the player put into the
 * test's vector. One player notes the path it is handed, the other parses the file as a WAV. The
 * main loop test queues a throwing handler, runs the loop and reads the exit codes and the log.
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
#include "ProgramFolder.h"
#include "SoundPlayer.h"

namespace {

// The cast is unchecked: it relies on this test program having been started with a GuiTestApp as
// its application object.
GuiTestApp& App() {
    return static_cast<GuiTestApp&>(wxGetApp());
}

// Reports success without opening the file, so that a test sees only whether the application chose
// to play and which path it chose.
class RecordingPlayer : public pvplatform::SoundPlayer {
public:
    explicit RecordingPlayer(std::vector<std::string>& played) : m_played(played) {}
    bool PlayAsync(const std::string& path) override {
        m_played.push_back(path);
        return true;
    }
    void Stop() override {}

private:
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
        // Four bytes are no playable WAV, but RecordingPlayer never reads them: the file's
        // presence is what counts.
        WriteWholeFile(sound, "RIFF");
    } else if (wxFileName::FileExists(sound)) {
        // An earlier case may have left the file in the same folder.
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

// "yes" in lower case plays nothing, because the setting has to match "Yes" exactly. In the last
// case the switch is on, and the absent file alone keeps the sound from playing.
INSTANTIATE_TEST_SUITE_P(Settings, SoundEvents,
                         ::testing::Values(SoundCase{"Yes", true, true}, SoundCase{"No", true, false},
                                           SoundCase{"yes", true, false}, SoundCase{"Yes", false, false}));

// Loads each file it is handed as the real player does, without playing it.
class LoadingPlayer : public pvplatform::SoundPlayer {
public:
    explicit LoadingPlayer(std::vector<pvplatform::WavData>& played) : m_played(played) {}
    bool PlayAsync(const std::string& path) override {
        pvplatform::WavLayout layout;
        pvplatform::WavData wav;
        // A file that either check refuses is not recorded, so the test's count stays at 0 and its
        // assertion fails.
        if (!pvplatform::CheckWavFile(path, layout) || !pvplatform::ParseWav(ReadWholeFile(path), wav)) {
            return false;
        }
        m_played.push_back(wav);
        return true;
    }
    void Stop() override {}

private:
    std::vector<pvplatform::WavData>& m_played;
};

struct DefaultSound {
    const char* key;
    const char* file;
};

void PrintTo(const DefaultSound& c, std::ostream* os) {
    *os << c.key;
}

class DefaultSounds : public ::testing::TestWithParam<DefaultSound> {};

// The sounds the program ships lie in its folder.
TEST_P(DefaultSounds, PlayFromTheProgramsFolderWhenNoFileIsSet) {
    const wxString before = App().GetExecutableFolder();
    App().SetExecutableFolder(wxString::FromUTF8(pvtest::ProgramFolder()));
    std::vector<pvplatform::WavData> played;
    App().SetSoundPlayer(std::make_unique<LoadingPlayer>(played));
    wxConfigBase::Get()->Write("UseSoundEvents", "Yes");
    // Without an entry for the key, the file name passed to PlaySoundEvent has to be found in the
    // program's folder.
    wxConfigBase::Get()->DeleteEntry(GetParam().key);
    App().PlaySoundEvent(GetParam().key, GetParam().file);
    // The folder and the switch are set back before the first ASSERT, which would leave the test
    // early on a failure.
    App().SetExecutableFolder(before);
    wxConfigBase::Get()->Write("UseSoundEvents", "No");
    ASSERT_EQ(played.size(), 1u) << GetParam().file;
    const pvplatform::WavData& wav = played[0];
    // The size is divided by the bytes in a second of sound: at 44100 Hz, mono, 16 bits that is
    // 88200, so 0.03 s would be 2646 bytes.
    const double seconds =
        static_cast<double>(wav.samples.size()) / (wav.sampleRate * wav.channels * wav.bitsPerSample / 8);
    EXPECT_GT(seconds, 0.03);
    EXPECT_LT(seconds, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, DefaultSounds,
                         ::testing::Values(DefaultSound{"SoundTransferFinished", "transfer_finished.wav"},
                                           DefaultSound{"SoundTransferErrored", "transfer_error.wav"},
                                           DefaultSound{"SoundTransferAdded", "transfer_added.wav"}));

TEST(DefaultSoundFiles, SoundDifferently) {
    const std::string folder = pvtest::ProgramFolder();
    const std::string finished = ReadWholeFile(folder + "transfer_finished.wav");
    const std::string error = ReadWholeFile(folder + "transfer_error.wav");
    const std::string added = ReadWholeFile(folder + "transfer_added.wav");
    EXPECT_NE(finished, error);
    EXPECT_NE(finished, added);
    EXPECT_NE(error, added);
}

// Runs last in this program: it leaves the crash code behind.
TEST(ZMainLoop, ExceptionFromAHandlerEndsTheLoopWithTheCrashCode) {
    GuiTestApp& app = App();
    app.GetServices().account.SetRunning(true);
    // Queued before OnRun, so the exception is thrown from inside the running loop and not in the
    // test's own code.
    app.CallAfter([] { throw std::runtime_error("handler failed"); });
    // The two codes are one value: -5 kept to its low eight bits is 256 - 5 = 251.
    EXPECT_EQ(app.OnRun(), 251);
    EXPECT_EQ(app.GetExitCode(), -5);
    EXPECT_FALSE(app.IsRunning());
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    EXPECT_NE(log.find("Unhandled exception on PVGUI:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("On unhandled exception: Backtrace follows:\n"), std::string::npos);
}

}  // namespace
