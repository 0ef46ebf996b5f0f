/*
 * Converts bytes to hexadecimal text and back; decoding looks up each digit with HexDigitValue and
 * takes both letter cases, so it reverses either form of HexEncode's output.
 */
#include "Hex.h"

namespace pvplatform {

std::string HexEncode(std::string_view bytes, HexLetters letters) {
    const char* const digits = letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char can be signed, and a negative value would index before the table. As
        // unsigned, byte E9 is 233 and gives digits 14 and 9.
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> HexDecode(std::string_view text) {
    // An even length also keeps text[i + 1] in range below.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

}  // namespace pvplatform
