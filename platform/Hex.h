#pragma once

// Bytes as hexadecimal text, two digits per byte, high digit first, and back.

#include <optional>
#include <string>
#include <string_view>

namespace pvplatform {

enum class HexLetters { Lower, Upper };

std::string HexEncode(std::string_view bytes, HexLetters letters = HexLetters::Lower);
// The bytes, or nothing unless the text is whole pairs of hexadecimal digits
// (either case).
std::optional<std::string> HexDecode(std::string_view text);
// The value of one hexadecimal digit (either case), -1 for anything else.
int HexDigitValue(char digit);

}  // namespace pvplatform
