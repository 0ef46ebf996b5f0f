#pragma once

// Plays the program's sound events. The real player sends WAV files to ALSA
// on a thread of its own; tests use a recorder.

#include <memory>
#include <string>

namespace pvplatform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing the file and returns at once.
    virtual void PlayAsync(const std::string& path) = 0;
};

std::unique_ptr<SoundPlayer> CreateSystemSoundPlayer();

// A PCM WAV file's format and sample data.
struct WavData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::string samples;
};
// Reads a RIFF/WAVE file with 8-, 16- or 32-bit PCM data; false for anything else.
bool ParseWav(const std::string& bytes, WavData& wav);

}  // namespace pvplatform
