/*
 * Checks conversion between wide text and the bytes of a named character set, and a separate test
 * for valid UTF-8. A conversion gives either the whole result or no value, so the tests compare
 * with std::nullopt where it has to fail. Rows that convert are run in both directions.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

using pvplatform::CodePage;

TEST(CodePageTest, ConvertsThroughTheNamedCharacterSet) {
    // The first byte string is split before its last letter because a hex escape takes in every
    // hex digit that follows, and e is one.
    const struct {
        const char* charset;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {"ISO-8859-1", L"Gr\u00f6\u00dfe",
         "Gr\xf6\xdf"
         "e"},
        {"ISO-8859-15", L"\u20ac 5", "\xa4 5"},
        {"CP1252", L"\u20ac\u201c", "\x80\x93"},
        {"UTF-8", L"\u20ac", "\xe2\x82\xac"},
        {"ISO-8859-1", L"", ""},
    };
    for (const auto& c : cases) {
        const CodePage page(c.charset);
        EXPECT_EQ(page.FromWide(c.text), c.bytes) << c.charset;
        EXPECT_EQ(page.ToWide(c.bytes), c.text) << c.charset;
    }
}

// One character without a place in the set spoils the result, even though "price " in front of it
// could be converted. An unknown set shows up in the same way, at the conversion and not at
// construction.
TEST(CodePageTest, CharactersTheSetCannotHoldFailTheWholeConversion) {
    EXPECT_EQ(CodePage("ISO-8859-1").FromWide(L"price \u20ac"), std::nullopt);
    EXPECT_EQ(CodePage("ASCII").FromWide(L"\u00e9"), std::nullopt);
    EXPECT_EQ(CodePage("UTF-8").ToWide("\xff\xfe"), std::nullopt);
    EXPECT_EQ(CodePage("NO-SUCH-CHARSET").FromWide(L"a"), std::nullopt);
}

TEST(CodePageTest, TheSystemSetComesFromTheLocale) {
    EXPECT_FALSE(CodePage::SystemCharset().empty());
    EXPECT_EQ(CodePage().Name(), CodePage::SystemCharset());
    EXPECT_EQ(CodePage().FromWide(L"plain ascii"), "plain ascii");
}

TEST(Utf8Check, AcceptsOnlyStrictUtf8) {
    // The text with a zero byte needs its length of 3 given, or the string would end at the zero.
    // Overlong forms are refused although they carry a value: C0 AF would yield 2F, a plain slash.
    // F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 is the one after it.
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "parcelvia://abc123", true},
        {"two bytes", "caf\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"highest", "\xF4\x8F\xBF\xBF", true},
        {"zero byte", std::string("a\0b", 3), true},
        {"Latin-1", "caf\xE9", false},
        {"cut short", "abc\xC3", false},
        {"lone continuation", "\x80", false},
        {"overlong two", "\xC0\xAF", false},
        {"overlong three", "\xE0\x80\xAF", false},
        {"overlong four", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"bad continuation", "\xE2\x28\xA1", false},
        {"FF", "\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pvplatform::IsValidUtf8(c.bytes), c.valid) << c.name;
    }
}
