/*
 * Tests WAV reading from bytes in memory and from files on disk, using sound files assembled by
 * hand. Format fills the body of a format chunk, Chunk wraps a body with its id and size, and Wav
 * puts the outer header around the joined chunks. The later fixture writes such bytes to a
 * temporary folder, because CheckWavFile and the player take paths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include <fstream>

#include "SoundPlayer.h"
#include "TempDir.h"

namespace {

// Gives the lowest `bytes` bytes of the value, least significant first, as WAV requires: Le(1000,
// 4) is E8 03 00 00.
std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

// Odd-sized chunks are followed by a pad byte.
std::string Chunk(const std::string& id, const std::string& body) {
    // The stored size leaves the pad byte out: the body "odd" is recorded as 3 but takes up 4
    // bytes after the header.
    return id + Le(body.size(), 4) + body + (body.size() % 2 == 1 ? std::string(1, '\0') : std::string());
}

std::string Format(int codec, int channels, int rate, int bits) {
    // Bytes per second and bytes per frame are derived: 22050 Hz, 2 channels and 16 bits give
    // 88200 and 4.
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

// GoogleTest finds this by argument-dependent lookup and names a failing case by it instead of
// dumping the struct.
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

namespace {

// The real player's file check: it never waits on a FIFO or a device, reads
// only chunk headers, and refuses anything but a regular PCM WAV file.
class CheckWavFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = m_dir.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    pvtest::TempDir m_dir;
};

TEST_F(CheckWavFileTest, FindsTheSamplesOfAGoodFile) {
    const std::string samples(400, '\x10');
    const std::string path = Write("good.wav", Wav(Chunk("fmt ", Format(1, 2, 22050, 16)) +
                                                   Chunk("LIST", "odd") + Chunk("data", samples)));
    pvplatform::WavLayout layout;
    ASSERT_TRUE(pvplatform::CheckWavFile(path, layout));
    EXPECT_EQ(layout.channels, 2);
    EXPECT_EQ(layout.sampleRate, 22050);
    EXPECT_EQ(layout.bitsPerSample, 16);
    EXPECT_EQ(layout.dataSize, samples.size());
    // dataOffset counts from the start of the file: 12 for the outer header, 24 for the format
    // chunk, 12 for the padded LIST chunk and 8 for the data header make 56.
    EXPECT_EQ(pvtest::ReadFileBytes(path).substr(layout.dataOffset), samples);
}

TEST_F(CheckWavFileTest, CutsADataSizeBeyondTheFile) {
    // The data chunk is added outside Wav, so neither the outer size nor the chunk's own 1 GiB
    // claim fits the file. ParseWav refuses an overlong chunk, while this check cuts it to the 4
    // bytes really there.
    const std::string path =
        Write("short.wav", Wav(Chunk("fmt ", Format(1, 1, 8000, 8))) + "data" + Le(1u << 30, 4) + "abcd");
    pvplatform::WavLayout layout;
    ASSERT_TRUE(pvplatform::CheckWavFile(path, layout));
    EXPECT_EQ(layout.dataSize, 4u);
}

TEST_F(CheckWavFileTest, RefusesWhatIsNotARegularWavFileAtOnce) {
    const std::string fifo = m_dir.File("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = m_dir.File("folder.wav");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string paths[] = {
        fifo,                                 // no writer: opening it must not wait
        "/dev/zero",                          // a device of endless bytes
        folder,                               //
        m_dir.File("missing.wav"),            //
        Write("text.wav", "just some text"),  //
        Write("compressed.wav", Wav(Chunk("fmt ", Format(2, 1, 8000, 4)) + Chunk("data", "xx"))),
    };
    const auto player = pvplatform::CreateSystemSoundPlayer();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        pvplatform::WavLayout layout;
        EXPECT_FALSE(pvplatform::CheckWavFile(path, layout));
        EXPECT_FALSE(player->PlayAsync(path));
    }
    // No path was accepted above, so this also exercises Stop with no sound playing.
    player->Stop();
}

}  // namespace
