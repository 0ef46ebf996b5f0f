/*
 * Tests the helpers for text, sizes, addresses, drives, programs and folders, mostly with tables
 * of inputs and expected results. A global environment starts the toolkit before the first test
 * and installs an assertion handler that records the failed conditions, so a test can expect an
 * assertion without being stopped by it. That record and the toolkit's current converter are
 * shared by the whole program, which is why StdStringTest clears the one before each of its tests
 * and restores the other afterwards.
 */
#include "PVMiscFunctions.h"

#include "ArgvRecorder.h"
#include "CodePage.h"
#include "EnvironmentGuard.h"
#include "MountFixture.h"
#include "WxText.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

#include <cmath>
#include <limits>

namespace {

// Assertions raised by the code under test, by condition.
std::vector<std::string>& RaisedAssertions() {
    static std::vector<std::string> raised;
    return raised;
}

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_init = std::make_unique<wxInitializer>();
        wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString& cond, const wxString&) {
            RaisedAssertions().push_back(cond.ToStdString());
        });
    }
    // Ends the toolkit right after the last test, not at some later point when the environment
    // object is destroyed.
    void TearDown() override { m_init.reset(); }

private:
    std::unique_ptr<wxInitializer> m_init;
};

// GoogleTest takes ownership of the object. The variable is there so that the registration runs
// during static initialization, before the tests start.
const auto* const kWxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Goes by the buffer's length, so a zero byte inside would not cut the result.
std::string Bytes(const wxCharBuffer& buffer) {
    return std::string(buffer.data(), buffer.length());
}

}  // namespace

// Smaller units are dropped, not rounded: 3725 seconds are 1 hour, 2 minutes and 5 seconds and
// read "1:02 hours". The largest 32-bit value is 7101 weeks, 3 days, 6 hours, 28 minutes and 15
// seconds.
TEST(FormatTest, DurationsChangeFormAtEachUnit) {
    const struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "0 secs"},
        {45, "45 secs"},
        {59, "59 secs"},
        {60, "1:00 mins"},
        {125, "2:05 mins"},
        {3599, "59:59 mins"},
        {3600, "1:00 hours"},
        {3725, "1:02 hours"},
        {86399, "23:59 hours"},
        {86400, "1 Days 00:00 hours"},
        {90061, "1 Days 01:01 hours"},
        {604799, "6 Days 23:59 hours"},
        {604800, "1 Weeks 0 Days 00:00 hours"},
        {4294967295u, "7101 Weeks 3 Days 06:28 hours"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
    }
}

// 4294967296 is 2 to the power of 32: cut to 32 bits it would be 0 and read "0 secs". A negative
// duration reads as zero.
TEST(FormatTest, DurationsBeyondThirtyTwoBitsAreExact) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {int64_t{5000} * 604800, "5000 Weeks 0 Days 00:00 hours"},
        {int64_t{100000} * 604800 + 90061, "100000 Weeks 1 Days 01:01 hours"},
        {int64_t{4294967296}, "7101 Weeks 3 Days 06:28 hours"},
        {-1, "0 secs"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
    }
}

// The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in kB
// and rounds up to "1024kB". 1600 / 1024 is about 1.56 and gives "2kB". MB and GB show two
// decimals, TB three.
TEST(FormatTest, SizesTakeTheUnitOfTheirRange) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0bytes"},
        {1023, "1023bytes"},
        {1024, "1kB"},
        {1600, "2kB"},
        {1048575, "1024kB"},
        {1048576, "1.00MB"},
        {5 * 1048576ull, "5.00MB"},
        {1073741823, "1024.00MB"},
        {1073741824, "1.00GB"},
        {4831838208ull, "4.50GB"},  // beyond 32 bits
        {(1ull << 40) - 1, "1024.00GB"},
        {1ull << 40, "1.000TB"},
        {(11ull << 39), "5.500TB"},
        {std::numeric_limits<uint64_t>::max(), "16777216.000TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
    }
}

// Same limits as for sizes, with "b" for the smallest unit: 1536000 / 1048576 is about 1.465 and
// gives "1.46MB".
TEST(FormatTest, SpeedsTakeTheUnitOfTheirRange) {
    const struct {
        float bytesPerSecond;
        const char* text;
    } cases[] = {
        {0.0f, "0b"},
        {1023.0f, "1023b"},
        {1024.0f, "1kB"},
        {2048.0f, "2kB"},
        {1536000.0f, "1.46MB"},
        {1073741824.0f, "1.00GB"},
        {1099511627776.0f, "1.000TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSpeed(c.bytesPerSecond), c.text) << c.bytesPerSecond;
    }
    // NaN compares false with every limit; it is expected to end in the largest unit.
    EXPECT_TRUE(FormatSpeed(std::nanf("")).EndsWith("TB"));
}

// Each line is judged alone: in "first \xc3\xa4\nsecond \xe4\n" the first line is valid UTF-8, the
// second is not and is read as Latin-1, and both give the same letter.
TEST(ConversionTest, EightBitTextIsUtf8ElseLatin1LineByLine) {
    const struct {
        // Some literals are split after an escape, because a hex escape takes in all hex digits
        // that follow: the "e" after "\x9f" would become part of the number.
        const char* bytes;
        const char* expectedUtf8;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         "Größe"},
        {"Gr\xf6\xdf"
         "e",
         "Größe"},
        {"first \xc3\xa4\nsecond \xe4\n", "first ä\nsecond ä\n"},
        {"a \xe4\nb \xc3\xb6\nc \xfc\nd \xe2\x82\xac", "a ä\nb ö\nc ü\nd €"},
        {"\n\n\xe9\n", "\n\né\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToString(c.bytes), pvtest::FromUtf8(c.expectedUtf8)) << c.bytes;
        EXPECT_EQ(StdStringToString(c.bytes), pvtest::FromUtf8(c.expectedUtf8)) << c.bytes;
    }
    // A null pointer is allowed and gives an empty text.
    EXPECT_EQ(Utf8ToString(nullptr), "");
    EXPECT_EQ(CharToString("caf\xe9"), pvtest::FromUtf8("café"));
    EXPECT_EQ(CharToString("caf\xc3\xa9"), pvtest::FromUtf8("café"));
}

TEST(ConversionTest, LinesPastTheFiveHundredthAreConvertedAsOne) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        // Puts the same UTF-8 letter on both sides of the limit, so only its position can make the
        // results differ.
        text += i == 10 || i == 550 ? "\xc3\xa4\n" : "x\n";
    }
    text += "\xe4";  // the last line is Latin-1
    const wxString converted = Utf8ToString(text.c_str());
    // The zero turns off the escape character of wxSplit, which would otherwise be the backslash.
    const wxArrayString lines = wxSplit(converted, '\n', 0);
    // 600 lines that end in a line break, and the last one without.
    ASSERT_EQ(lines.size(), 601u);
    EXPECT_EQ(lines[10], pvtest::FromUtf8("ä"));  // a line of its own
    EXPECT_EQ(lines[600], pvtest::FromUtf8("ä"));
    // Line 550 shares the rest of the text with the Latin-1 last line.
    EXPECT_EQ(lines[550], pvtest::FromUtf8("Ã¤"));
}

TEST(ConversionTest, ConvertingNeverWritesToTheCallersText) {
    // String literals live in read-only memory: any write would crash.
    static const char kText[] = "ok \xc3\xa4\nbad \xe4\nok \xc3\xb6\nbad \xf6";
    EXPECT_EQ(Utf8ToString(kText), pvtest::FromUtf8("ok ä\nbad ä\nok ö\nbad ö"));
    // Each range is a start and a length with the line break included: "ok ", two bytes for the
    // letter and the break make 6. The ranges point into the text, so no zero byte ends them.
    const LineRange lines[] = {{kText, 6}, {kText + 6, 6}};
    EXPECT_EQ(ConvertLineRange(lines, 2), pvtest::FromUtf8("ok ä\nbad ä\n"));
    EXPECT_EQ(ConvertLineRange(lines, 0), "");
}

TEST(ConversionTest, Utf8BytesOfToolkitStrings) {
    EXPECT_EQ(Bytes(StringToUtf8(pvtest::FromUtf8("€ ä"))), "\xe2\x82\xac \xc3\xa4");
    // This character lies beyond 16 bits and takes four bytes.
    EXPECT_EQ(Bytes(StringToUtf8(wxString(L"\U0001F511"))), "\xf0\x9f\x94\x91");
    const wxCharBuffer empty = StringToUtf8("");
    // An empty text gives a real buffer of length 0, while a failed conversion gives null data, as
    // below. Callers can tell the two apart only if this holds.
    ASSERT_NE(empty.data(), nullptr);
    EXPECT_EQ(empty.length(), 0u);
    wxString lone("a");
    // Half of a surrogate pair, which strict UTF-8 cannot express.
    lone += wxUniChar(0xD800);
    EXPECT_EQ(StringToUtf8(lone).data(), nullptr);
}

// Names, ids and addresses from the service's replies: a zero byte inside one
// stays a character of it (where it is used it reads as a control character),
// so "a\0x" and "a\0y" stay two names and nothing after the zero goes unseen.
TEST(ConversionTest, ServiceTextKeepsEveryByteAfterAZero) {
    const struct {
        // The cases with a zero byte give their length, as a plain literal would end at it:
        // "report", the zero and ".exe" make 11.
        std::string bytes;
        wxString expected;
    } cases[] = {
        {"", wxString()},
        {"plain.txt", "plain.txt"},
        {"caf\xc3\xa9", wxString::FromUTF8("caf\xc3\xa9")},
        {std::string("report\0.exe", 11), wxString("report\0.exe", 11)},
        {std::string("\0hidden", 7), wxString("\0hidden", 7)},
        // Not UTF-8: nothing rather than a guess.
        {"caf\xe9", wxString()},
    };
    for (const auto& c : cases) {
        // The leading colons pick the function under test, not the helper of the same name in
        // pvtest.
        const wxString text = ::FromUtf8(c.bytes);
        EXPECT_EQ(text.length(), c.expected.length()) << c.bytes;
        EXPECT_EQ(text, c.expected) << c.bytes;
    }
    EXPECT_NE(::FromUtf8(std::string("a\0x", 3)), ::FromUtf8(std::string("a\0y", 3)));
}

// Each UTF-8 byte is encoded separately, so "ä" becomes "%C3%A4". The slash is encoded too, so the
// result suits a single part of an address and not a whole one.
TEST(EncodingTest, UserTextIsPercentEncodedAsUtf8) {
    const struct {
        const char* utf8;
        const char* encoded;
    } cases[] = {
        {"", ""},           {"abc", "abc"}, {"a b/", "a%20b%2F"}, {"ä", "%C3%A4"},
        {"€", "%E2%82%AC"}, {"%", "%25"},   {"-._~", "-._~"},     {"a&b=c", "a%26b%3Dc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(pvtest::FromUtf8(c.utf8)), c.encoded) << c.utf8;
    }
}

TEST(EncodingTest, TextThatLooksEncodedIsEncodedToo) {
    // No input counts as already encoded: the percent sign itself becomes "%25", so "%41%42" does
    // not pass through or turn into "AB".
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"%41%42", "%2541%2542"}, {"%c3%a4", "%25c3%25a4"}, {"%C3%A4", "%25C3%25A4"},
        {"%41x", "%2541x"},       {"%4", "%254"},           {"%zz", "%25zz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.text), c.result) << c.text;
    }
    // Each encoding is one more layer: the receiver decodes exactly what was typed.
    const wxString once = UrlEncode(pvtest::FromUtf8("name with ä"));
    EXPECT_EQ(UrlEncode(once), UrlEncode(wxString("name%20with%20%C3%A4")));
    EXPECT_NE(UrlEncode(once), once);
}

// The start is compared exactly: upper case or a leading space makes the answer false.
TEST(EncodingTest, WebAddressesStartWithTheirScheme) {
    EXPECT_TRUE(IsWebAddress("http://www.localhost/file/abcdef"));
    EXPECT_TRUE(IsWebAddress("https://x"));
    EXPECT_FALSE(IsWebAddress("HTTP://x"));
    EXPECT_FALSE(IsWebAddress("parcelvia://abcdef"));
    EXPECT_FALSE(IsWebAddress("file:///tmp/x"));
    EXPECT_FALSE(IsWebAddress(" http://x"));
}

class StdStringTest : public ::testing::Test {
protected:
    void SetUp() override { RaisedAssertions().clear(); }
    void TearDown() override { wxConvCurrent = m_savedCurrent; }
    // Read when the fixture is built, before a test body can change the global pointer.
    wxMBConv* m_savedCurrent = wxConvCurrent;
};

TEST_F(StdStringTest, TextGoesOutAsUtf8WhateverTheSystemCharacterSet) {
    const wxString name = pvtest::FromUtf8("Größe € \xf0\x9f\x94\x91.txt");
    const std::string expected =
        "Gr\xc3\xb6\xc3\x9f"
        "e \xe2\x82\xac \xf0\x9f\x94\x91.txt";
    EXPECT_EQ(get_stdstring(name), expected);
    // The code page passed in changes nothing as long as strict UTF-8 can hold the text.
    EXPECT_EQ(get_stdstring(name, pvplatform::CodePage("ISO-8859-15")), expected);
    EXPECT_EQ(get_stdstring(""), "");
    EXPECT_TRUE(RaisedAssertions().empty());
}

TEST_F(StdStringTest, AFallbackConverterIsUsedWithAnAssertion) {
    wxString name("name");
    // A lone surrogate is refused by strict UTF-8 and has no place in ISO-8859-1, so only the
    // current converter is left to try.
    name += wxUniChar(0xDC80);
    // The toolkit's lenient UTF-8 converter writes lone surrogates.
    wxConvCurrent = &wxConvUTF8;
    // The last three bytes are 0xDC80 written with the three-byte pattern of UTF-8.
    EXPECT_EQ(get_stdstring(name, pvplatform::CodePage("ISO-8859-1")), "name\xed\xb2\x80");
    // The recorded condition shows which way the text was converted; the next test expects a
    // different one.
    EXPECT_EQ(RaisedAssertions(), std::vector<std::string>{"(1+1)==3"});
}

TEST_F(StdStringTest, TextNoConverterCanHoldThrowsTheUsersMessage) {
    wxString name("file");
    // Here wxConvCurrent keeps its usual value, so no converter is left that takes the surrogate.
    name += wxUniChar(0xD800);
    try {
        get_stdstring(name, pvplatform::CodePage("ISO-8859-1"));
        FAIL() << "no exception";
    } catch (const wxString& message) {
        // Only the start and the end are compared, which leaves open how the surrogate appears in
        // between.
        EXPECT_TRUE(message.StartsWith("Can't download file with name: file"));
        EXPECT_TRUE(message.EndsWith("\nYour system encoding doens't support the name of the file"));
    }
    EXPECT_EQ(RaisedAssertions(), std::vector<std::string>{"(1+1)==7"});
}

TEST(DriveTest, KindsAndLabelsForTheLocalBrowser) {
    pvtest::MountFixture fixture;
    const struct {
        const char* root;
        int kind;
        const char* label;
    } cases[] = {
        {"/", 1, "ROOT"},
        {"/data", 1, "Local Disk"},
        {"/media/usb", 4, "MY STICK"},
        {"/media/cdrom", 2, "DVD_2024"},
        {"/mnt/share", 3, "Local Disk"},
        {"/media/empty-slot", 1, "Drive"},
    };
    for (const auto& c : cases) {
        // The fixture's roots take the place of the machine's own, so the results do not depend on
        // where the test runs.
        EXPECT_EQ(GetDriveKind(c.root, fixture.Roots()), c.kind) << c.root;
        EXPECT_EQ(GetVolumeLabel(c.root, fixture.Roots()), c.label) << c.root;
    }
    // Without roots the function looks at the real system, where "/" must have the same kind.
    EXPECT_EQ(GetDriveKind("/"), 1);
}

TEST(RunProgramTest, JoinedPathsArriveAsSingleArguments) {
    pvtest::ArgvRecord record;
    const wxString first = "/tmp/Parcelvia Trovel update/new_windows_version.zip";
    // Quotes, backslashes and above all the one at the end are the hard cases: a final backslash
    // could swallow the closing quote.
    const wxString second = pvtest::FromUtf8("/home/u/a \"quoted\" näme\\ dir\\");
    // A value that no case expects, so a status that was never written is noticed.
    int status = -2;
    ASSERT_TRUE(RunProgram(pvtest::ArgvRecord::Recorder(), true, JoinArguments(first, second), &status));
    // The expected status equals the number of arguments received: 2 here, 5 and 0 in the next
    // test.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(record.Arguments(), (std::vector<std::string>{first.ToStdString(), second.utf8_string()}));
}

TEST(RunProgramTest, ArgumentTextIsSplitNeverInterpreted) {
    pvtest::ArgvRecord record;
    int status = -2;
    ASSERT_TRUE(RunProgram(pvtest::ArgvRecord::Recorder(), true, "3 $(id) `id` ; |x", &status));
    // The text is split at spaces and nothing more. A shell would have run "id" and taken ";" and
    // "|" as operators.
    EXPECT_EQ(record.Arguments(), (std::vector<std::string>{"3", "$(id)", "`id`", ";", "|x"}));
    EXPECT_EQ(status, 5);
    ASSERT_TRUE(RunProgram(pvtest::ArgvRecord::Recorder(), true, "", &status));
    EXPECT_EQ(status, 0);
}

TEST(RunProgramTest, ProgramsThatDoNotStartReportFalse) {
    pvtest::TempDir temp;
    int status = -2;
    EXPECT_FALSE(RunProgram(temp / "keywright", true, "3", &status));
    // Told apart from the exit code of a program that did run.
    EXPECT_EQ(status, -1);
    // The status pointer can be left out, and a bare name that is not found fails like a path.
    EXPECT_FALSE(RunProgram("keywright", true, "3"));
    EXPECT_FALSE(RunProgram("", true, "3"));
}

TEST(FolderTest, ExecutableFolderAndHelpers) {
    // The result keeps its final slash, so a file name can be appended directly, as is done with
    // own below.
    EXPECT_EQ(GetExecutableDir("/opt/trovel/bin/pvgui_app", true), "/opt/trovel/bin/");
    EXPECT_EQ(GetExecutableDir("/pvgui_app", false), "/");
    // Without the program's path only the start-up folder lookup may fall back.
    EXPECT_EQ(GetExecutableDir("", true), wxGetCwd() + "/");
    EXPECT_EQ(GetExecutableDir("", false), "");

    // This form finds the running program itself, so the folder must hold the test program checked
    // for below.
    const wxString own = GetExecutableDir(false);
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(own.EndsWith("/"));
    EXPECT_TRUE(wxFileExists(own + "app_misc_tests"));
    EXPECT_EQ(GetHelperProgramPath("keywright"), own + "keywright");
}

TEST(FolderTest, UserConfigFolderFollowsTheXdgLayout) {
    const pvtest::EnvironmentGuard environment("XDG_CONFIG_HOME", "/tmp/xdg-config");
    wxStandardPaths& paths = wxStandardPaths::Get();
    // The layout belongs to an object shared by the whole program, so it is put back at the end
    // for the tests that follow.
    const auto layout = paths.GetFileLayout();
    paths.SetFileLayout(wxStandardPaths::FileLayout_Classic);
    // The classic layout must give the same folder as the XDG one: the result may not depend on
    // the toolkit's setting.
    EXPECT_EQ(GetUserConfigFolder(paths), "/tmp/xdg-config/Parcelvia Trovel/");
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
    EXPECT_EQ(GetUserConfigFolder(paths), "/tmp/xdg-config/Parcelvia Trovel/");
    paths.SetFileLayout(layout);
}

TEST(FolderTest, FindProgramFolderLooksUpwards) {
    pvtest::TempDir temp;
    temp.Write("pvgui_app", "");
    std::filesystem::create_directories(temp / "a/b/c");
    // The search goes up one "../" at a time until pvgui_app is found, and then adds three more.
    // From the folder itself that makes 0 + 3, from a/b/c 3 + 3 and from a 1 + 3. The result is
    // left as written and not shortened.
    EXPECT_EQ(FindProgramFolder(temp.Path() + "/"), temp.Path() + "/../../../");
    EXPECT_EQ(FindProgramFolder(temp.Path() + "/a/b/c/"), temp.Path() + "/a/b/c/../../../../../../");
    EXPECT_EQ(FindProgramFolder(temp.Path() + "/a/"), temp.Path() + "/a/../../../../");
    // When the search finds nothing, the start folder comes back with the program's name appended.
    EXPECT_EQ(FindProgramFolder("/nonexistent/"), "/nonexistent/pvgui_app");
}
