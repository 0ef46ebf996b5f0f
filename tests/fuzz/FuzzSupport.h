// What every fuzz target shares: the input as text, and the check that turns a broken promise into a
// crash that libFuzzer reports and keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef PV_FUZZ_WX
#include <wx/string.h>
#endif

namespace pvfuzz {

inline std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Ends the run as a crash when a promise of the code under test does not hold.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// Splits the input at its first zero byte: the first part and the rest (empty without one).
inline void SplitAtZero(const std::string& input, std::string& first, std::string& rest) {
    const std::size_t zero = input.find('\0');
    first = input.substr(0, zero);
    rest = zero == std::string::npos ? std::string() : input.substr(zero + 1);
}

#ifdef PV_FUZZ_WX
// The bytes as text: strict UTF-8 where they are, otherwise one character per byte, so that every
// code point below 256 (controls included) reaches the code under test.
inline wxString Text(const std::string& bytes) {
    const wxString utf8 = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!utf8.empty() || bytes.empty()) {
        return utf8;
    }
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}
#endif

}  // namespace pvfuzz
