#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "SoundPlayer.h"

namespace {

std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

// Odd-sized chunks are followed by a pad byte.
std::string Chunk(const std::string& id, const std::string& body) {
    return id + Le(body.size(), 4) + body + (body.size() % 2 == 1 ? std::string(1, '\0') : std::string());
}

std::string Format(int codec, int channels, int rate, int bits) {
    return Le(codec, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * channels * bits / 8, 4) +
           Le(channels * bits / 8, 2) + Le(bits, 2);
}

std::string Wav(const std::string& chunks) {
    return "RIFF" + Le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

TEST(ParseWav, ReadsPcmFormatAndSamplesPastOtherChunks) {
    const std::string samples(400, '\x10');
    const std::string file =
        Wav(Chunk("fmt ", Format(1, 2, 22050, 16)) + Chunk("LIST", "odd") + Chunk("data", samples));
    pvplatform::WavData wav;
    ASSERT_TRUE(pvplatform::ParseWav(file, wav));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 22050);
    EXPECT_EQ(wav.bitsPerSample, 16);
    EXPECT_EQ(wav.samples, samples);
}

struct BadWav {
    const char* what;
    std::string bytes;
};

void PrintTo(const BadWav& c, std::ostream* os) {
    *os << c.what;
}

class ParseBadWav : public ::testing::TestWithParam<BadWav> {};

TEST_P(ParseBadWav, IsRefused) {
    pvplatform::WavData wav;
    EXPECT_FALSE(pvplatform::ParseWav(GetParam().bytes, wav));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParseBadWav,
    ::testing::Values(
        BadWav{"empty", ""}, BadWav{"not_riff", "RIFX0000WAVE"},
        BadWav{"compressed", Wav(Chunk("fmt ", Format(2, 1, 8000, 4)) + Chunk("data", "xx"))},
        BadWav{"24_bit", Wav(Chunk("fmt ", Format(1, 1, 8000, 24)) + Chunk("data", "xxx"))},
        BadWav{"data_before_format", Wav(Chunk("data", "xx") + Chunk("fmt ", Format(1, 1, 8000, 8)))},
        BadWav{"chunk_past_the_end", Wav(Chunk("fmt ", Format(1, 1, 8000, 8))) + "data" + Le(1000, 4)}));

}  // namespace
