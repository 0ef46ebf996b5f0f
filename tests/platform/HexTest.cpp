/*
 * Checks that hex encoding and decoding undo each other in both letter cases, and that decoding
 * yields an empty optional for anything but whole pairs of hex digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "Hex.h"

using namespace pvplatform;

TEST(HexTest, EncodesEveryByteAsTwoDigits) {
    // The length 6 is given because the first byte is zero, which would otherwise end the string
    // at once.
    const std::string bytes("\x00\x0f\xa5\xff ~", 6);
    EXPECT_EQ(HexEncode(bytes), "000fa5ff207e");
    EXPECT_EQ(HexEncode(bytes, HexLetters::Upper), "000FA5FF207E");
    EXPECT_EQ(HexEncode(""), "");
    for (const HexLetters letters : {HexLetters::Lower, HexLetters::Upper}) {
        EXPECT_EQ(HexDecode(HexEncode(bytes, letters)), bytes);
    }
}

TEST(HexTest, DecodesOnlyWholePairsOfDigits) {
    const struct {
        const char* text;
        bool valid;
        std::string bytes;
    } cases[] = {
        {"", true, ""},       {"4142", true, "AB"}, {"4a4A", true, "JJ"}, {"00", true, std::string(1, '\0')},
        {"414", false, ""},   {"4", false, ""},     {"4G", false, ""},    {"41 42", false, ""},
        {" 4142", false, ""}, {"0x41", false, ""},  {"-1", false, ""},
    };
    for (const auto& c : cases) {
        const auto decoded = HexDecode(c.text);
        EXPECT_EQ(decoded.has_value(), c.valid) << c.text;
        // Refused text has no value to dereference, so the bytes are compared only after a
        // successful decode.
        if (decoded) {
            EXPECT_EQ(*decoded, c.bytes) << c.text;
        }
    }
}
