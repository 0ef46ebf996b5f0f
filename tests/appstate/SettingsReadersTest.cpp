/*
 * Feeds small configurations to the settings readers and checks what comes out when a key is
 * missing, malformed or out of range. The table tests turn key and value texts into an in-memory
 * configuration, pass it to one reader and compare the result with the row. The shared fixture
 * installs an assert handler that reports to a log file and an exit code, so a test can tell
 * whether a value raised an assertion. Tests of the program-wide settings swap the global
 * configuration and put the earlier one back at the end.
 */
#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/memconf.h>
#include <wx/sstream.h>
#include <ostream>

#include <map>
#include <memory>

#include "AppTestSupport.h"
#include "PVAssertReport.h"
#include "PVDebugLog.h"
#include "PVExitCode.h"
#include "PVSettingReader.h"
#include "PVSettingsReaders.h"

namespace {

// Writes key=value lines and lets wxFileConfig parse them, so values arrive as text, as from a
// settings file. An empty map gives an empty configuration. The stream can be local because the
// constructor reads it to the end.
std::unique_ptr<wxFileConfig> ConfigFrom(const std::map<std::string, std::string>& values) {
    wxString text;
    for (const auto& [key, value] : values) {
        text += wxString::FromUTF8(key) + "=" + wxString::FromUTF8(value) + "\n";
    }
    wxStringInputStream in(text);
    return std::make_unique<wxFileConfig>(in);
}

// Failed assertions land in a log of the test's own.
class SettingsReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so no test goes on without
        // its log file.
        ASSERT_TRUE(log.Open(folder.File("app_stdout")));
        InstallAssertHandler(log, exitCode);
    }
    // Takes the handler out while log and exitCode, which it was installed with, still exist.
    void TearDown() override { wxSetAssertHandler(nullptr); }
    std::string LogText() { return ReadWholeFile(folder.File("app_stdout")); }

    // Declared first and so destroyed last, after the log that has a file open inside it.
    TempFolder folder;
    PVDebugLog log;
    PVExitCode exitCode;
};

// One reader for every setting read with a fallback: a missing key, a number
// that is none, and a program without a configuration read as the fallback.
TEST(SettingReaderTest, MissingOrUnreadableSettingsReadAsTheFallback) {
    const std::unique_ptr<wxFileConfig> config = ConfigFrom(
        {{"Name", "value"}, {"Count", "12"}, {"NotCount", "twelve"}, {"On", "Yes"}, {"Off", "yes"}});
    const PVConfigReader stored(config.get());
    const PVConfigReader none(nullptr);
    EXPECT_EQ(stored.Text("Name", "x"), "value");
    EXPECT_EQ(stored.Text("Missing", "x"), "x");
    EXPECT_EQ(stored.Text("Missing"), "");
    EXPECT_EQ(none.Text("Name", "x"), "x");
    EXPECT_EQ(stored.Long("Count", 5), 12);
    EXPECT_EQ(stored.Long("NotCount", 5), 5);
    EXPECT_EQ(stored.Long("Missing", 5), 5);
    EXPECT_EQ(none.Long("Count", 5), 5);
    EXPECT_TRUE(stored.Flag("On", false));
    EXPECT_FALSE(stored.Flag("Off", true)) << "only the exact \"Yes\"";
    EXPECT_TRUE(stored.Flag("Missing", true));
    EXPECT_FALSE(stored.Flag("Missing", false));
    EXPECT_TRUE(none.Flag("On", true));
}

// The program's reader reads whichever configuration the program has at
// each read, none included.
TEST(SettingReaderTest, TheProgramsReaderFollowsTheCurrentConfiguration) {
    // Set returns the configuration it replaces without deleting it, and the caller then owns that
    // object. The original is kept here and handed back at the end.
    wxConfigBase* before = wxConfigBase::Set(nullptr);
    EXPECT_EQ(ProgramSettings().Text("Key", "fallback"), "fallback");
    auto* first = new wxMemoryConfig;
    first->Write("Key", "first");
    wxConfigBase::Set(first);
    EXPECT_EQ(ProgramSettings().Text("Key", "fallback"), "first");
    auto* second = new wxMemoryConfig;
    second->Write("Key", "second");
    // Replaces first and deletes it in one step. A reader that had held on to the old pointer
    // would now use freed memory, so the next expectation depends on a fresh lookup.
    delete wxConfigBase::Set(second);
    EXPECT_EQ(ProgramSettings().Text("Key", "fallback"), "second");
    delete wxConfigBase::Set(before);
}

// The windows' settings write through the store they are handed and read
// back what they wrote; without a store writes are dropped and reads fall back.
TEST(SettingsTest, WritesGoToTheGivenStoreAndAreReadBack) {
    wxMemoryConfig config;
    const PVConfigSettings settings(&config);
    EXPECT_FALSE(settings.Has("Name"));
    EXPECT_TRUE(settings.Write("Name", "value"));
    EXPECT_TRUE(settings.Write("Count", 12L));
    EXPECT_TRUE(settings.Write("/Group/Entry", wxString("inside")));
    EXPECT_TRUE(settings.Has("Name"));
    EXPECT_EQ(settings.Text("Name", "x"), "value");
    EXPECT_EQ(config.Read("Name", "x"), "value") << "written to the store itself";
    EXPECT_EQ(settings.Long("Count", 5), 12);
    EXPECT_EQ(settings.Text("/Group/Entry"), "inside");
    settings.DeleteGroup("/Group");
    EXPECT_FALSE(settings.Has("/Group/Entry"));
    EXPECT_EQ(settings.Store(), &config);
}

TEST(SettingsTest, WithoutAStoreWritesAreDroppedAndReadsFallBack) {
    const PVConfigSettings settings(nullptr);
    EXPECT_FALSE(settings.Write("Name", "value"));
    EXPECT_FALSE(settings.Write("Count", 12L));
    EXPECT_FALSE(settings.Has("Name"));
    EXPECT_EQ(settings.Text("Name", "x"), "x");
    // These two calls return nothing to compare; the test passes if they come back although there
    // is no store to act on.
    settings.DeleteGroup("/Group");
    settings.Flush();
}

// The program's settings write to whichever configuration the program has.
TEST(SettingsTest, TheProgramsSettingsWriteToTheCurrentConfiguration) {
    wxConfigBase* before = wxConfigBase::Set(nullptr);
    EXPECT_FALSE(ProgramSettings().Write("Key", "dropped"));
    auto* current = new wxMemoryConfig;
    wxConfigBase::Set(current);
    EXPECT_TRUE(ProgramSettings().Write("Key", "kept"));
    EXPECT_EQ(current->Read("Key", wxString()), "kept");
    delete wxConfigBase::Set(before);
}

struct SlotCase {
    const char* uploads;  // nullptr: key missing
    int expected;
};

void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << (c.uploads ? c.uploads : "(missing)") << "->" << c.expected;
}

class SlotSettings : public SettingsReadersTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotSettings, UploadSlotsFallBackAndClamp) {
    std::map<std::string, std::string> values;
    // A null text leaves the key out altogether, while an empty text stores a key with no value.
    // Both are expected to give 1.
    if (GetParam().uploads != nullptr) {
        values["MaxSimultaneousUploads"] = GetParam().uploads;
    }
    EXPECT_EQ(ReadTransferSlotSettings(*ConfigFrom(values)).uploads, GetParam().expected);
}

// Text that is not wholly a number, such as 3x, gives the fallback 1. Numbers above 10 are cut to
// 10. A negative one is not moved to the nearest bound: -3 gives 1, although 0 is accepted as it
// stands.
INSTANTIATE_TEST_SUITE_P(Texts, SlotSettings,
                         ::testing::Values(SlotCase{nullptr, 1}, SlotCase{"abc", 1}, SlotCase{"-3", 1},
                                           SlotCase{"25", 10}, SlotCase{"0", 0}, SlotCase{"10", 10},
                                           SlotCase{"4", 4}, SlotCase{"", 1}, SlotCase{"3x", 1}));

TEST_F(SettingsReadersTest, DownloadSlotsDefaultToTwo) {
    EXPECT_EQ(ReadTransferSlotSettings(*ConfigFrom({})).downloads, 2);
    EXPECT_EQ(ReadTransferSlotSettings(*ConfigFrom({{"MaxSimultaneousDownloads", "11"}})).downloads, 10);
}

struct RateCase {
    const char* text;
    int expected;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.text << "->" << c.expected;
}

class RateSettings : public SettingsReadersTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateSettings, NegativeOrUnreadableMeansNoLimit) {
    const auto limits = ReadRateLimitSettings(
        *ConfigFrom({{"RateLimitUpload", GetParam().text}, {"RateLimitDownload", GetParam().text}}));
    EXPECT_EQ(limits.upload, GetParam().expected);
    EXPECT_EQ(limits.download, GetParam().expected);
}

// The last text lies beyond the range of int and has to stop at its largest value, 2147483647,
// instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Texts, RateSettings,
                         ::testing::Values(RateCase{"-5", 0}, RateCase{"abc", 0}, RateCase{"100", 100},
                                           RateCase{"0", 0}, RateCase{"99999999999999", 0x7fffffff}));

struct ResumeCase {
    const char* enabled;
    const char* minutes;
    bool expectedEnabled;
    int expectedMinutes;
};

void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.enabled << "," << c.minutes;
}

class ResumeSettings : public SettingsReadersTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeSettings, FlagIsExactYesAndMinutesAreBounded) {
    const auto settings = ReadAutoResumeSettingValues(*ConfigFrom(
        {{"AutoResumeErroredEnabled", GetParam().enabled}, {"ResumeErrorMinutes", GetParam().minutes}}));
    EXPECT_EQ(settings.enabled, GetParam().expectedEnabled);
    EXPECT_EQ(settings.minutes, GetParam().expectedMinutes);
}

// Minutes stop at 60, so 90 gives 60. Both -1 and the unreadable x give 1, whereas 0 is kept. A
// missing key differs from an unreadable one: AutoResumeDefaults expects 5 for it.
INSTANTIATE_TEST_SUITE_P(Texts, ResumeSettings,
                         ::testing::Values(ResumeCase{"Yes", "90", true, 60},
                                           ResumeCase{"yes", "5", false, 5}, ResumeCase{"No", "-1", false, 1},
                                           ResumeCase{"Yes", "x", true, 1}, ResumeCase{"Yes", "0", true, 0}));

TEST_F(SettingsReadersTest, AutoResumeDefaults) {
    const auto settings = ReadAutoResumeSettingValues(*ConfigFrom({}));
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.minutes, 5);
}

struct SpeedDialCase {
    long position;
    int rateLimit;
    int percent;
    int limit;
    bool asserts;
};

void PrintTo(const SpeedDialCase& c, std::ostream* os) {
    *os << "position " << c.position << " limit " << c.rateLimit;
}

class SpeedDial : public SettingsReadersTest, public ::testing::WithParamInterface<SpeedDialCase> {};

// The stored position selects a percentage, and ApplySpeedDial takes that share of the limit.
// Download has no stored position, so its percentage must stay 0 whatever upload holds. An
// assertion on the way would show twice, as -2 in exitCode and as text in the log.
TEST_P(SpeedDial, PositionScalesTheRateLimit) {
    auto config = ConfigFrom({});
    config->Write("SpeedDialUpload", GetParam().position);
    const auto percents = ReadSpeedDialPercents(*config);
    EXPECT_EQ(percents.upload, GetParam().percent);
    EXPECT_EQ(percents.download, 0);
    EXPECT_EQ(ApplySpeedDial(GetParam().rateLimit, percents.upload), GetParam().limit);
    EXPECT_EQ(exitCode.Get(), GetParam().asserts ? -2 : 0);
    EXPECT_EQ(LogText().find("Condition id <= 5 failed") != std::string::npos, GetParam().asserts)
        << LogText();
}

// Fractions are dropped: 75 percent of 33 is 24.75 and gives 24. Scaling does not take a real
// limit down to 0, which would mean no limit: 10 percent of 5 is 0.5 and gives 1. A percentage of
// 0 leaves the limit unchanged, and the positions outside the dial, 7 and -1, read as 0 percent
// without an assertion.
INSTANTIATE_TEST_SUITE_P(
    Positions, SpeedDial,
    ::testing::Values(SpeedDialCase{0, 100, 0, 100, false}, SpeedDialCase{1, 100, 10, 10, false},
                      SpeedDialCase{2, 100, 25, 25, false}, SpeedDialCase{3, 100, 50, 50, false},
                      SpeedDialCase{4, 33, 75, 24, false}, SpeedDialCase{5, 100, 90, 90, false},
                      SpeedDialCase{1, 5, 10, 1, false}, SpeedDialCase{3, 0, 50, 0, false},
                      SpeedDialCase{7, 100, 0, 100, false}, SpeedDialCase{-1, 100, 0, 100, false}));

struct GeometryCase {
    PVWindowGeometry stored;
    PVWindowGeometry fitted;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.stored.x << "," << c.stored.y << "," << c.stored.width << "x" << c.stored.height;
}

class WindowGeometry : public ::testing::TestWithParam<GeometryCase> {};

// A 1280x1000 area whose top 24 pixels belong to a panel.
TEST_P(WindowGeometry, FitsTheStoredWindowIntoTheArea) {
    const PVScreenArea area{0, 24, 1280, 1000};
    const PVWindowGeometry fitted = FitToClientArea(GetParam().stored, area);
    EXPECT_EQ(fitted.x, GetParam().fitted.x);
    EXPECT_EQ(fitted.y, GetParam().fitted.y);
    EXPECT_EQ(fitted.width, GetParam().fitted.width);
    EXPECT_EQ(fitted.height, GetParam().fitted.height);
}

// A window starting at x 1270, ten pixels from the right edge, goes back to the left edge, while
// 1269 stays and even keeps a width of 3000. Vertically, starts at 10 and at 990 both move to 24,
// just below the panel. From 600 a height of 540 would reach 1140, so it is cut to 400 and the
// window ends at 1000.
INSTANTIATE_TEST_SUITE_P(Positions, WindowGeometry,
                         ::testing::Values(GeometryCase{{50, 50, 740, 540}, {50, 50, 740, 540}},
                                           GeometryCase{{-20, 50, 740, 540}, {0, 50, 740, 540}},
                                           GeometryCase{{1270, 50, 740, 540}, {0, 50, 740, 540}},
                                           GeometryCase{{1269, 50, 3000, 540}, {1269, 50, 3000, 540}},
                                           GeometryCase{{50, 10, 740, 540}, {50, 24, 740, 540}},
                                           GeometryCase{{50, 990, 740, 540}, {50, 24, 740, 540}},
                                           GeometryCase{{50, 600, 740, 540}, {50, 600, 740, 400}}));

}  // namespace
