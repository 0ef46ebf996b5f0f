// What the result handling reads from replies and the network, without a window.
#include <gtest/gtest.h>

#include <optional>

#include "PVMiscFunctions.h"
#include "PVResultTexts.h"

// Blanks and line ends around the figure are dropped, but those inside it are not: " 42 \n" gives
// 42 while "1 2" gives nothing. A leading minus is accepted and a leading plus is not.
TEST(ResultTexts, StringToInt64ReadsWholeDecimalFiguresOnly) {
    const struct {
        const char* text;
        // Empty means "not a number", which no integer could stand for, since even -1 is a valid
        // value here.
        std::optional<int64_t> value;
    } cases[] = {
        {"12345", 12345},
        {"123456", 123456},
        {"1073741824\r", 1073741824},  // a line end from the network
        {" 42 \n", 42},
        {"9223372036854775807", INT64_MAX},  // 19 digits
        {"1234567890123456789", 1234567890123456789},
        {"-1", -1},  // unlimited
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // out of range
        {"", std::nullopt},
        {"\r", std::nullopt},
        {"12ab", std::nullopt},
        {"1 2", std::nullopt},
        {"+5", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringToInt64(wxString::FromUTF8(c.text)), c.value) << c.text;
    }
}

// The key ends at the first equals sign and the value starts after the last, so "x=a=b" gives x
// the value "b". A line without an equals sign adds no entry.
TEST(ResultTexts, ReplyLinesLaterKeysWinAndValuesFollowTheLastEquals) {
    const auto lines =
        ReadReplyLines("file_id=abc\n\nbandwidth_left=10\nnoise\nbandwidth_left=20\r\nx=a=b\n");
    EXPECT_EQ(lines.at("file_id"), "abc");
    // The second figure replaces 10, and its carriage return is kept; StringToInt64 accepts such
    // an ending.
    EXPECT_EQ(lines.at("bandwidth_left"), "20\r");
    EXPECT_EQ(lines.at("x"), "b");
    EXPECT_EQ(lines.count("noise"), 0u);
    EXPECT_TRUE(ReadReplyLines("").empty());
}

// The marker must begin the last line and be followed by a plausible status: 404 passes, while
// 4040, -1 and a missing number give nothing. A closing carriage return is tolerated, and the
// "Http code: 404" line in the middle plays no part.
TEST(ResultTexts, AFailedTransfersStatusIsReadFromItsLastLineOnly) {
    const struct {
        const char* message;
        std::optional<int> status;
    } cases[] = {
        {"upload link expired\n -> Server responded with error code 416", 416},
        {"file transfer failed\nHttp code: 404\nResponse from server: Curl error text: HTTP response code "
         "said error\n\n -> Server responded with error code 404",
         404},
        {"x\n -> Server responded with error code 410\r", 410},
        // Named elsewhere than on the last line (a reply quoted in the text), or not a status.
        {" -> Server responded with error code 404\nthe end", std::nullopt},
        {"Response from server:  -> Server responded with error code 404", std::nullopt},
        {"\n -> Server responded with error code 4040", std::nullopt},
        {"\n -> Server responded with error code -1", std::nullopt},
        {"\n -> Server responded with error code ", std::nullopt},
        {"timeout", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerErrorStatus(wxString::FromUTF8(c.message)), c.status) << c.message;
    }
}

// Checks the two steps together: RedirectAddress takes the address out of the message, then
// IsBrowsableAddress accepts it only as http or https with something after the slashes and no
// space inside. "--help" matters because a launched program could take it for an option.
TEST(ResultTexts, OnlyWebAddressesMayBeOpened) {
    const struct {
        const char* message;
        bool browsable;
    } cases[] = {
        {"redirect outside: https://example.test/x", true},
        {"redirect outside:http://example.test/\r\n", true},
        {"redirect outside: file:///etc/passwd", false},
        {"redirect outside: javascript:alert(1)", false},
        {"redirect outside: https://", false},
        {"redirect outside: https://a b", false},
        {"redirect outside: ", false},
        {"redirect outside: --help", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBrowsableAddress(RedirectAddress(c.message)), c.browsable) << c.message;
    }
    // Both ends are trimmed: two spaces in front, a space and a line end behind.
    EXPECT_EQ(RedirectAddress("redirect outside:  https://x.test/a \r\n"), "https://x.test/a");
}

TEST(ResultTexts, FoldersCompareNormalised) {
    EXPECT_TRUE(IsSameFolder("/home/u/Downloads", "/home/u/Downloads/"));
    // The doubled slash collapses and "x/.." cancels out, leaving /home/u/Downloads.
    EXPECT_TRUE(IsSameFolder("/home/u/Downloads", "/home/u//x/../Downloads"));
    // A folder whose name merely begins the same way must not match.
    EXPECT_FALSE(IsSameFolder("/home/u/Downloads", "/home/u/Down"));
    // An empty path must not be normalised into the root.
    EXPECT_FALSE(IsSameFolder("", "/"));
}

TEST(ResultTexts, MaskedKeysTellKeysApartWithoutShowingThem) {
    // The key begins and ends with "0123", so a mask that showed the first or last four characters
    // would fail the search below.
    const std::string key = "0123456789abcdef0123";
    const std::string masked = MaskSessionKey(key);
    // The same key must give the same mask, or two mentions of one key could not be matched up.
    EXPECT_EQ(masked, MaskSessionKey(key));
    EXPECT_NE(masked, MaskSessionKey(key + "x"));
    EXPECT_EQ(masked.find("0123"), std::string::npos) << masked;
}

TEST(ResultTexts, BandwidthMinusOneIsUnlimited) {
    EXPECT_EQ(FormatBandwidth(-1), "Unlimited");
    // Compared with FormatSize instead of a fixed text, so a change in how sizes are worded does
    // not break this test; only -1 is a special case here.
    EXPECT_EQ(FormatBandwidth(1024), FormatSize(1024));
}
