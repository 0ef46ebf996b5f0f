// Test data that is the same on every run yet has no short repeats, so that a byte
// in the wrong place shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pvtest {

inline std::string PatternBytes(std::size_t size, uint32_t seed = 12345) {
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace pvtest
