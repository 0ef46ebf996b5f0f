// What the main window decides without a window.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PVCloseDecision.h"
#include "PVCommandIds.h"
#include "PVCommandTable.h"
#include "PVFrameGeometry.h"
#include "PVMiscFunctions.h"
#include "PVSettingsReaders.h"
#include "PVSpeedDial.h"
#include "WxText.h"

namespace {

// --- enabling ---------------------------------------------------------------

struct EnableCase {
    int id;
    bool connected;
    bool built;  // the command's window is part of the program
    // No value means EnabledAfterSwitch has no say over the command, so its item keeps the state
    // it has.
    std::optional<bool> enabled;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of EnableCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const EnableCase& c, std::ostream* os) {
    *os << c.id << (c.connected ? "_connected" : "_disconnected") << (c.built ? "_built" : "_missing");
}

class CommandEnabling : public ::testing::TestWithParam<EnableCase> {};

TEST_P(CommandEnabling, FollowsTheStateAndWhetherTheWindowExists) {
    const EnableCase& c = GetParam();
    PVBuiltTargets built;
    // One flag drives all four windows, so a row tells whether a command needs its window at all,
    // not which of the four it looks at.
    built.preferences = built.accountInfo = built.addressBook = built.urlRow = c.built;
    EXPECT_EQ(PVCommandTable::EnabledAfterSwitch(c.id, c.connected, built), c.enabled);
}

using namespace pvcmd;
// A missing window outweighs the connection: kPreferences is off when connected but not built.
// kAddressBook needs both, as built but disconnected still gives false, while kAccountInfo and
// kPreferencesTool are on without a connection once built. kStartTransfer, kStopTransfer and
// kDelete come out disabled even with everything present.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandEnabling,
    ::testing::Values(
        EnableCase{kNewConnection, false, false, true}, EnableCase{kNewConnection, true, false, false},
        EnableCase{kDisconnect, false, false, false}, EnableCase{kDisconnect, true, false, true},
        EnableCase{kEnqueue, true, false, true}, EnableCase{kEnqueue, false, false, false},
        EnableCase{kStartTransfer, true, true, false}, EnableCase{kStopTransfer, true, true, false},
        EnableCase{kDelete, true, true, false}, EnableCase{kFeedback, false, false, true},
        EnableCase{kForceCrash, true, false, true}, EnableCase{kChooseFiles, true, false, true},
        EnableCase{kChooseFiles, false, false, false}, EnableCase{kUpgrade, true, false, std::nullopt},
        EnableCase{kSpeedDial, false, false, std::nullopt},
        // Commands whose window may be missing.
        EnableCase{kPreferences, true, false, false}, EnableCase{kPreferences, true, true, true},
        EnableCase{kPreferencesTool, false, false, false}, EnableCase{kPreferencesTool, false, true, true},
        EnableCase{kAccountInfo, true, false, false}, EnableCase{kAccountInfo, false, true, true},
        EnableCase{kAddressBook, true, false, false}, EnableCase{kAddressBook, true, true, true},
        EnableCase{kAddressBook, false, true, false}, EnableCase{kUrlField, true, false, false},
        EnableCase{kUrlField, true, true, true}, EnableCase{kUrlDownload, false, true, false},
        EnableCase{kMultiDownload, true, false, false},
        // An id the table does not know is left alone.
        EnableCase{4242, true, true, std::nullopt}));

// --- speed dial -------------------------------------------------------------

struct DialCase {
    // A limit of 0 stands for unlimited, which leaves the section without shares to choose from.
    long downloadLimit;
    long uploadLimit;
    // The index is the raw stored choice and may lie outside 0 to 5; the menu has to cope with
    // that.
    long downloadIndex;
    long uploadIndex;
    // The ids expected to carry the check mark, one for each section.
    int checkedDownload;
    int checkedUpload;
};

void PrintTo(const DialCase& c, std::ostream* os) {
    *os << "limits_" << c.downloadLimit << "_" << c.uploadLimit << "_index_" << c.downloadIndex << "_"
        << c.uploadIndex;
}

class SpeedDialMenu : public ::testing::TestWithParam<DialCase> {};

// The result points into the given vector, so the menu must outlive it and stay unchanged. It is
// null when no entry has the id, which the callers use to prove an entry absent.
const PVSpeedDialEntry* EntryWithId(const std::vector<PVSpeedDialEntry>& menu, int id) {
    for (const auto& entry : menu) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

TEST_P(SpeedDialMenu, EntriesFollowTheLimitsAndTheStoredChoice) {
    const DialCase& c = GetParam();
    const auto menu = BuildSpeedDialMenu(c.downloadLimit, c.uploadLimit, c.downloadIndex, c.uploadIndex);
    struct Section {
        long limit;
        int first;
        const char* word;
        int checked;
    };
    // Both sections go through the same checks. Each owns six consecutive ids, 15000 to 15005 for
    // download and 15006 to 15011 for upload, so an id is the section's first id plus the choice.
    for (const Section& section :
         {Section{c.downloadLimit, kSpeedDialDownloadFirst, "download", c.checkedDownload},
          Section{c.uploadLimit, kSpeedDialUploadFirst, "upload", c.checkedUpload}}) {
        SCOPED_TRACE(section.word);
        const PVSpeedDialEntry* full = EntryWithId(menu, section.first);
        // This has to stop the test, because the entry is dereferenced below.
        ASSERT_NE(full, nullptr);
        int checkedCount = 0;
        // Ids without an entry are skipped, since an unlimited section has fewer than six. The
        // count afterwards catches both no check mark and a second one, which the comparison
        // inside the loop alone would not.
        for (int id = section.first; id < section.first + 6; ++id) {
            if (const PVSpeedDialEntry* entry = EntryWithId(menu, id); entry != nullptr && entry->checked) {
                ++checkedCount;
                EXPECT_EQ(id, section.checked);
            }
        }
        EXPECT_EQ(checkedCount, 1);
        const std::string help = pvtest::Utf8(full->help);
        // Without a limit there is nothing to take a share of, so the section shrinks to the full
        // entry and a disabled hint that takes the id of the first share. The next id must not
        // exist.
        if (section.limit == 0) {
            EXPECT_EQ(pvtest::Utf8(full->label), "Unlimited");
            EXPECT_EQ(help, std::string("Set ") + section.word + " speed limit to unlimited");
            const PVSpeedDialEntry* hint = EntryWithId(menu, section.first + 1);
            ASSERT_NE(hint, nullptr);
            EXPECT_FALSE(hint->enabled);
            EXPECT_EQ(pvtest::Utf8(hint->label),
                      std::string("Please specify your ") + section.word + " speed limit in preferences");
            EXPECT_EQ(EntryWithId(menu, section.first + 2), nullptr);
        } else {
            EXPECT_EQ(help, std::string("Set ") + section.word + " speed limit to max");
            // Searching backwards from position 0 can match only at the very start, so this is a
            // test for the prefix.
            EXPECT_EQ(pvtest::Utf8(full->label).rfind("100% (", 0), 0u) << pvtest::Utf8(full->label);
            // The choices are not sorted by size: offset 5 is the 90% entry and offset 2 the 25%
            // one, so the order of ids must not be read as an order of speeds.
            const PVSpeedDialEntry* ninety = EntryWithId(menu, section.first + 5);
            ASSERT_NE(ninety, nullptr);
            EXPECT_TRUE(ninety->enabled);
            EXPECT_NE(pvtest::Utf8(ninety->label).find(" (Recommended)"), std::string::npos);
            EXPECT_EQ(pvtest::Utf8(EntryWithId(menu, section.first + 2)->help),
                      std::string("Set ") + section.word + " speed limit to 25% of the limit on preferences");
        }
    }
}

// A choice that cannot be used falls back to the first entry. With limits 100 and 50, the stored
// -1 and 7 check 15000 and 15006. With a download limit of 0, the stored 4 also checks 15000,
// because the share it names is not in the menu.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedDialMenu,
                         ::testing::Values(DialCase{0, 0, 0, 0, 15000, 15006},
                                           DialCase{100, 0, 2, 3, 15002, 15006},
                                           DialCase{100, 50, 5, 5, 15005, 15011},
                                           DialCase{100, 50, -1, 7, 15000, 15006},
                                           DialCase{0, 50, 4, 1, 15000, 15007}));

TEST(SpeedDialMenuLayout, HeadersAndOneSeparatorBetweenTheSections) {
    const auto menu = BuildSpeedDialMenu(0, 0, 0, 0);
    // Two unlimited sections give header, full entry and hint twice, with one separator between
    // them: 3 + 1 + 3 = 7. The fixed positions below rely on this size, hence the assertion.
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu[0].kind, PVSpeedDialEntry::Kind::Header);
    EXPECT_EQ(pvtest::Utf8(menu[0].label), " - Download - ");
    EXPECT_EQ(menu[3].kind, PVSpeedDialEntry::Kind::Separator);
    EXPECT_EQ(pvtest::Utf8(menu[4].label), " - Upload - ");
    EXPECT_NE(menu.back().kind, PVSpeedDialEntry::Kind::Separator);
}

TEST(SpeedDialMenuLayout, SharesShowTheirSpeeds) {
    // A download limit of 100 makes each percentage equal to its speed in kB. The upload section
    // stays unlimited and plays no part here.
    const auto menu = BuildSpeedDialMenu(100, 0, 0, 0);
    EXPECT_EQ(pvtest::Utf8(EntryWithId(menu, 15000)->label), "100% (100kB)");
    EXPECT_EQ(pvtest::Utf8(EntryWithId(menu, 15001)->label), "10% (10kB)");
    EXPECT_EQ(pvtest::Utf8(EntryWithId(menu, 15005)->label), "90% (90kB) (Recommended)");
}

struct LimitCase {
    // The stored choice as it comes from the settings, before SpeedDialIndex brings it into range.
    long stored;
    int rateLimit;
    int limit;
};

class EffectiveLimit : public ::testing::TestWithParam<LimitCase> {};

// The stored choice passes through three steps: SpeedDialIndex makes it a usable index,
// GetPercentFromId turns that into a percentage, and ApplySpeedDial takes this share of the limit.
TEST_P(EffectiveLimit, IsAShareOfTheLimitAndNeverUnlimitedByRounding) {
    EXPECT_EQ(ApplySpeedDial(GetParam().rateLimit,
                             GetPercentFromId(static_cast<int>(SpeedDialIndex(GetParam().stored)))),
              GetParam().limit);
}

// 10% of 5 is 0.5, which would be cut to 0 and then mean unlimited, so the result is raised to 1;
// 25% of 3 gives 1 for the same reason. A limit that is 0 to begin with stays 0 whatever the
// share. The stored -1 and 7 count as 100%, and choice 4 of 1000 gives 750.
INSTANTIATE_TEST_SUITE_P(Cases, EffectiveLimit,
                         ::testing::Values(LimitCase{0, 100, 100}, LimitCase{1, 100, 10}, LimitCase{1, 5, 1},
                                           LimitCase{2, 3, 1}, LimitCase{5, 0, 0}, LimitCase{-1, 100, 100},
                                           LimitCase{7, 100, 100}, LimitCase{4, 1000, 750}));

// --- geometry ---------------------------------------------------------------

struct GeometryCase {
    const char* name;
    PVFrameState state;
    // The vectors are compared element by element, so the order of the keys counts as well as
    // their values.
    std::vector<PVConfigValue> keys;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name;
}

class GeometryKeys : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryKeys, AreWrittenForWhatIsOnScreen) {
    EXPECT_EQ(GeometryToSave(GetParam().state), GetParam().keys);
}

// Builds a frame state with both sash positions fixed, at 300 and 250, so that the rows below need
// to vary only what decides which keys are written.
PVFrameState State(bool shown, bool iconized, long w, long h, long x, long y, bool split = true,
                   bool maximized = false) {
    PVFrameState state;
    state.shown = shown;
    state.iconized = iconized;
    state.maximized = maximized;
    state.clientWidth = w;
    state.clientHeight = h;
    state.x = x;
    state.y = y;
    state.sash = 300;
    state.browsersSplit = split;
    state.browserSash = 250;
    return state;
}

// Size and position are left out separately. An iconized or hidden frame writes neither; a width
// of 10 drops both size keys although the height of 600 is fine, and an x of -5 drops both
// position keys although y is 30. The browser sash is written only while the browsers are split,
// and the sash and maximized keys appear in every row.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryKeys,
    ::testing::Values(
        GeometryCase{"shown",
                     State(true, false, 800, 600, 40, 30),
                     {{"FrameClientWidth", 800},
                      {"FrameClientHeight", 600},
                      {"InitialPosX", 40},
                      {"InitialPosY", 30},
                      {"SashPos", 300},
                      {"BrowserSashPos", 250},
                      {"IsMaximized", 0}}},
        GeometryCase{"iconized",
                     State(true, true, 800, 600, 40, 30),
                     {{"SashPos", 300}, {"BrowserSashPos", 250}, {"IsMaximized", 0}}},
        GeometryCase{"hidden",
                     State(false, false, 800, 600, 40, 30, false, true),
                     {{"SashPos", 300}, {"IsMaximized", 1}}},
        GeometryCase{"tiny",
                     State(true, false, 10, 600, 0, 0),
                     {{"InitialPosX", 0},
                      {"InitialPosY", 0},
                      {"SashPos", 300},
                      {"BrowserSashPos", 250},
                      {"IsMaximized", 0}}},
        GeometryCase{
            "left_of_screen",
            State(true, false, 800, 600, -5, 30, false),
            {{"FrameClientWidth", 800}, {"FrameClientHeight", 600}, {"SashPos", 300}, {"IsMaximized", 0}}}));

// Fractions are cut off, not rounded: two thirds of 100 is 66.67 and gives 66, half of 741 is
// 370.5 and gives 370.
TEST(SashDefaults, TwoThirdsOfTheHeightAndHalfTheWidth) {
    EXPECT_EQ(DefaultSashPosition(540), 360);
    EXPECT_EQ(DefaultSashPosition(100), 66);
    EXPECT_EQ(DefaultBrowserSashPosition(741), 370);
}

// --- close ------------------------------------------------------------------

struct CloseCase {
    const char* name;
    PVCloseInput input;
    PVCloseAction action;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseDecision : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseDecision, Table) {
    EXPECT_EQ(DecideClose(GetParam().input), GetParam().action);
}

// The number of dialogs includes the login dialog, so a login dialog on its own is passed as 1 and
// true, and 2 with true means another one is open beside it.
PVCloseInput Close(bool minimizeOnClose, bool canVeto, int dialogs, bool login, bool running = true) {
    PVCloseInput input;
    input.running = running;
    input.minimizeOnClose = minimizeOnClose;
    input.canVeto = canVeto;
    input.openDialogs = dialogs;
    input.loginDialogOpen = login;
    return input;
}

// The rows fix which rule wins. A program that is not running ignores the close, and minimizing
// comes before the dialogs but needs a close that can be vetoed. A login dialog is ended only when
// it is the sole dialog, forced or not. With other dialogs open, a close that can be vetoed is
// refused and a forced one is left pending. With none open, the program shuts down.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseDecision,
    ::testing::Values(
        CloseCase{"not_running", Close(false, true, 0, false, false), PVCloseAction::Ignore},
        CloseCase{"plain", Close(false, true, 0, false), PVCloseAction::Shutdown},
        CloseCase{"forced", Close(false, false, 0, false), PVCloseAction::Shutdown},
        CloseCase{"minimize", Close(true, true, 0, false), PVCloseAction::Minimize},
        CloseCase{"minimize_with_dialog", Close(true, true, 1, false), PVCloseAction::Minimize},
        CloseCase{"forced_never_minimizes", Close(true, false, 0, false), PVCloseAction::Shutdown},
        CloseCase{"login_dialog", Close(false, true, 1, true), PVCloseAction::EndLoginDialog},
        CloseCase{"forced_login_dialog", Close(true, false, 1, true), PVCloseAction::EndLoginDialog},
        CloseCase{"other_dialog", Close(false, true, 1, false), PVCloseAction::Refuse},
        CloseCase{"login_and_other", Close(false, true, 2, true), PVCloseAction::Refuse},
        CloseCase{"forced_other_dialog", Close(false, false, 1, false), PVCloseAction::Pending},
        CloseCase{"forced_two_dialogs", Close(false, false, 2, true), PVCloseAction::Pending}));

// --- account figures --------------------------------------------------------

TEST(AccountFigures, MinusOneIsUnlimitedNotAHugeSize) {
    // Read as an unsigned size, -1 would become an enormous number, so it has to be caught before
    // formatting. Zero is an ordinary size here, unlike the speed limits, where 0 means unlimited.
    EXPECT_EQ(pvtest::Utf8(FormatBandwidth(-1)), "Unlimited");
    EXPECT_EQ(pvtest::Utf8(FormatBandwidth(0)), pvtest::Utf8(FormatSize(0)));
    // Five gigabytes do not fit into 32 bits, so the suffixes keep the multiplication from
    // overflowing and the value shows that nothing on the way is cut to an int.
    EXPECT_EQ(pvtest::Utf8(FormatBandwidth(5LL * 1024 * 1024 * 1024)),
              pvtest::Utf8(FormatSize(5ULL * 1024 * 1024 * 1024)));
}

}  // namespace
