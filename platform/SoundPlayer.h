#pragma once

// Plays the program's sound events. The real player sends WAV files to ALSA
// on a thread of its own; tests use a recorder.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pvplatform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing the file and returns at once. False when the file could
    // not be loaded (not a regular file, or not a PCM WAV file): nothing plays.
    virtual bool PlayAsync(const std::string& path) = 0;
    // Ends every sound this player started.
    virtual void Stop() = 0;
};

// Called on a thread of the player's each time a sound finds no device to
// play on, with the sound system's reason. The sound system itself says
// nothing on the terminal.
using SoundDeviceFailed = std::function<void(const std::string& reason)>;
std::unique_ptr<SoundPlayer> CreateSystemSoundPlayer(SoundDeviceFailed deviceFailed = nullptr);

// A PCM WAV file's format and sample data.
struct WavData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::string samples;
};
// Reads a RIFF/WAVE file with 8-, 16- or 32-bit PCM data; false for anything else.
bool ParseWav(const std::string& bytes, WavData& wav);

// Where a WAV file's samples lie, found from its chunk headers alone.
struct WavLayout {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
};
// Checks the file without reading its samples and without waiting: only a
// regular file is opened for reading (a FIFO or a device is refused at
// once); its chunk headers must describe 8-, 16- or 32-bit PCM. The data
// size is cut to what the file holds.
bool CheckWavFile(const std::string& path, WavLayout& layout);

}  // namespace pvplatform
