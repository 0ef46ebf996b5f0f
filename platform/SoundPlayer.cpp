#include "SoundPlayer.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace pvplatform {

namespace {

uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                         << 8);
}

void PlayWav(const WavData& wav) {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    switch (wav.bitsPerSample) {
        case 8:
            format = SND_PCM_FORMAT_U8;
            break;
        case 16:
            format = SND_PCM_FORMAT_S16_LE;
            break;
        case 32:
            format = SND_PCM_FORMAT_S32_LE;
            break;
        default:
            return;
    }
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        return;
    }
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(wav.channels),
                           static_cast<unsigned>(wav.sampleRate), 1, 500000) == 0) {
        const size_t frameBytes = static_cast<size_t>(wav.channels * wav.bitsPerSample / 8);
        const char* data = wav.samples.data();
        snd_pcm_uframes_t frames = wav.samples.size() / frameBytes;
        while (frames > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, frames);
            if (written < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                    break;
                }
                continue;
            }
            data += static_cast<size_t>(written) * frameBytes;
            frames -= static_cast<snd_pcm_uframes_t>(written);
        }
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
}

class AlsaSoundPlayer : public SoundPlayer {
public:
    void PlayAsync(const std::string& path) override {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        WavData wav;
        if (!in || !ParseWav(bytes.str(), wav)) {
            return;
        }
        std::thread([wav = std::move(wav)] { PlayWav(wav); }).detach();
    }
};

}  // namespace

bool ParseWav(const std::string& bytes, WavData& wav) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return false;
    }
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = Le32(bytes, at + 4);
        const size_t body = at + 8;
        if (size > bytes.size() - body) {
            return false;
        }
        if (id == "fmt " && size >= 16) {
            if (Le16(bytes, body) != 1) {
                return false;  // not PCM
            }
            wav.channels = Le16(bytes, body + 2);
            wav.sampleRate = static_cast<int>(Le32(bytes, body + 4));
            wav.bitsPerSample = Le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            wav.samples = bytes.substr(body, size);
            return wav.channels > 0 && wav.sampleRate > 0 &&
                   (wav.bitsPerSample == 8 || wav.bitsPerSample == 16 || wav.bitsPerSample == 32);
        }
        at = body + size + (size & 1);
    }
    return false;
}

std::unique_ptr<SoundPlayer> CreateSystemSoundPlayer() {
    return std::make_unique<AlsaSoundPlayer>();
}

}  // namespace pvplatform
