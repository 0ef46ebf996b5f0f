/*
 * Checks WAV files and plays them through ALSA on background threads. PlayAsync opens and checks
 * the file on the caller's thread, then hands the descriptor and the layout found to a detached
 * thread running PlayFile, which reads the samples block by block. Player and threads share a
 * PlayerState; raising its generation number tells the threads already running to end, and the
 * shared pointer keeps it alive after the player is gone. ParseWav is separate from playback and
 * takes a WAV apart in memory.
 */
#include "SoundPlayer.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pvplatform {

namespace {

// Each byte goes through unsigned char so that values from 0x80 up are not sign-extended. 44 AC 00
// 00 gives 44100. The caller makes sure that four bytes exist at this position.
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

// 8-bit WAV samples are unsigned and wider ones signed. Sizes not listed, 24 bits among them, come
// back as unknown and are refused by IsPlayableFormat.
snd_pcm_format_t FormatOf(int bitsPerSample) {
    switch (bitsPerSample) {
        case 8:
            return SND_PCM_FORMAT_U8;
        case 16:
            return SND_PCM_FORMAT_S16_LE;
        case 32:
            return SND_PCM_FORMAT_S32_LE;
        default:
            return SND_PCM_FORMAT_UNKNOWN;
    }
}

// sampleRate > 0 also catches a header value too large for int, which the cast has made negative.
// Going through FormatOf keeps this check in step with what PlayFile can pass to ALSA.
bool IsPlayableFormat(int channels, int sampleRate, int bitsPerSample) {
    return channels > 0 && channels <= 32 && sampleRate > 0 &&
           FormatOf(bitsPerSample) != SND_PCM_FORMAT_UNKNOWN;
}

// Fills the whole buffer or fails: short reads are continued, and reaching the end of the file
// early counts as a failure. pread leaves the descriptor's own position alone.
bool ReadAt(int fd, uint64_t offset, char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// Closes the descriptor with the object.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    // A copy would close the same descriptor twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

int OpenForCheck(const std::string& path) {
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // the file-type check then refuses it.
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Walks the chunks reading just their headers and the first 16 bytes of the format, so a large
// file costs little. layout may be partly filled when this returns false; use it after true alone.
bool CheckWavDescriptor(int fd, WavLayout& layout) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    std::string header(12, '\0');
    if (fileSize < 12 || !ReadAt(fd, 0, &header[0], 12) || header.compare(0, 4, "RIFF") != 0 ||
        header.compare(8, 4, "WAVE") != 0) {
        return false;
    }
    bool haveFormat = false;
    uint64_t at = 12;
    // A file of many tiny chunks before its samples is not one of ours.
    for (int chunks = 0; chunks < 256 && at + 8 <= fileSize; ++chunks) {
        std::string chunk(8, '\0');
        if (!ReadAt(fd, at, &chunk[0], 8)) {
            return false;
        }
        // Widened to 64 bits so that adding a size near 4 GB to the position below cannot wrap.
        const uint64_t size = Le32(chunk, 4);
        const uint64_t body = at + 8;
        if (chunk.compare(0, 4, "fmt ") == 0) {
            // A longer format chunk is accepted, but nothing past its first 16 bytes is looked at.
            if (size < 16 || body + 16 > fileSize) {
                return false;
            }
            std::string format(16, '\0');
            if (!ReadAt(fd, body, &format[0], 16) || Le16(format, 0) != 1) {
                return false;
            }
            layout.channels = Le16(format, 2);
            layout.sampleRate = static_cast<int>(Le32(format, 4));
            layout.bitsPerSample = Le16(format, 14);
            haveFormat = true;
        } else if (chunk.compare(0, 4, "data") == 0) {
            // The format has to come before the samples, as they cannot be interpreted without it.
            if (!haveFormat || !IsPlayableFormat(layout.channels, layout.sampleRate, layout.bitsPerSample)) {
                return false;
            }
            layout.dataOffset = body;
            // A size running past the end of the file is cut to what is there: 1000 announced with
            // 600 bytes left gives 600. ParseWav refuses such data instead.
            layout.dataSize = std::min<uint64_t>(size, fileSize - body);
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a 5-byte body at
        // 20 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return false;
}

// What the player's threads share with it: a new generation ends every sound
// of the older ones; the owner's report of a missing device goes with the
// player, so that no thread calls it later.
struct PlayerState {
    std::atomic<uint64_t> generation{0};
    std::mutex reportLock;
    SoundDeviceFailed deviceFailed;

    void ReportDeviceFailure(const std::string& reason) {
        // Held while the callback runs, so the player's destructor waits for a report in progress.
        // The callback runs on a playback thread and must not destroy the player itself, since
        // that would take the same lock again.
        const std::lock_guard<std::mutex> hold(reportLock);
        if (deviceFailed) {
            deviceFailed(reason);
        }
    }
};

// ALSA's own messages (a computer without a sound card gets eight lines
// for every sound) are not for the terminal: failures are reported through
// the player's owner.
void QuietAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Takes over fd and closes it on every way out. generation is the number current when the sound
// was requested; the sound goes on while the shared number still equals it.
void PlayFile(int fd, WavLayout layout, std::shared_ptr<PlayerState> state, uint64_t generation) {
    const FileDescriptor file(fd);
    const auto stopped = [&] { return state->generation.load() != generation; };
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (opened < 0) {
        state->ReportDeviceFailure(snd_strerror(opened));
        return;
    }
    // The last two arguments let ALSA resample when the device lacks this rate and ask for a
    // latency of 500000 microseconds. If the parameters are refused, the sound is skipped without
    // a report.
    if (snd_pcm_set_params(pcm, FormatOf(layout.bitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(layout.channels), static_cast<unsigned>(layout.sampleRate),
                           1, 500000) == 0) {
        const size_t frameBytes = static_cast<size_t>(layout.channels * layout.bitsPerSample / 8);
        // About a tenth of a second per block, so that Stop takes effect quickly.
        const size_t blockFrames = std::max<size_t>(1, static_cast<size_t>(layout.sampleRate) / 10);
        // 16-bit stereo at 44100 Hz has 4-byte frames, so a block is 4410 frames or 17640 bytes.
        // The minimum of one frame keeps the block from being empty at rates below 10.
        std::vector<char> block(blockFrames * frameBytes);
        uint64_t offset = layout.dataOffset;
        // Bytes after the last whole frame are dropped: 10 bytes of 4-byte frames leave 8. This
        // keeps every block a whole number of frames.
        uint64_t left = layout.dataSize - layout.dataSize % frameBytes;
        while (left > 0 && !stopped()) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
            if (!ReadAt(fd, offset, block.data(), want)) {
                break;
            }
            offset += want;
            left -= want;
            const char* data = block.data();
            snd_pcm_uframes_t frames = want / frameBytes;
            while (frames > 0 && !stopped()) {
                // May take fewer frames than offered, hence the loop that moves data and frames
                // on.
                const snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, frames);
                if (written < 0) {
                    // Recovers from an underrun or a suspended device; the same frames are then
                    // offered again. If that fails, left = 0 ends the outer loop too, as break
                    // leaves just the inner one.
                    if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                        left = 0;
                        break;
                    }
                    continue;
                }
                data += static_cast<size_t>(written) * frameBytes;
                frames -= static_cast<snd_pcm_uframes_t>(written);
            }
        }
        // drop throws away what is still queued, so a stopped sound ends at once; drain waits
        // until the queue has been played.
        if (stopped()) {
            snd_pcm_drop(pcm);
        } else {
            snd_pcm_drain(pcm);
        }
    }
    snd_pcm_close(pcm);
}

// Starts one detached thread per sound, so several can play at the same time and no call waits for
// one to finish. Stop ends them all by raising the shared generation.
class AlsaSoundPlayer : public SoundPlayer {
public:
    explicit AlsaSoundPlayer(SoundDeviceFailed deviceFailed) {
        static std::once_flag quieted;
        // ALSA's error handler belongs to the whole process, so it is set once, not for each
        // player.
        std::call_once(quieted, [] { snd_lib_error_set_handler(&QuietAlsaMessage); });
        m_state->deviceFailed = std::move(deviceFailed);
    }

    // True means that the file passed the check and a thread was started. The device is opened
    // later on that thread, so its failure arrives through deviceFailed.
    bool PlayAsync(const std::string& path) override {
        const int fd = OpenForCheck(path);
        if (fd < 0) {
            return false;
        }
        WavLayout layout;
        if (!CheckWavDescriptor(fd, layout)) {
            close(fd);
            return false;
        }
        // The generation is read here, not in the thread, so a Stop right after this call also
        // ends a sound whose thread has not begun yet.
        std::thread(PlayFile, fd, layout, m_state, m_state->generation.load()).detach();
        return true;
    }

    void Stop() override { ++m_state->generation; }

    // The sounds still playing end when the player goes, and report nothing more.
    ~AlsaSoundPlayer() override {
        // Stop comes first so that the threads wind down by themselves; none is joined. Once the
        // callback is cleared under the lock, a late failure finds nothing to call.
        Stop();
        const std::lock_guard<std::mutex> hold(m_state->reportLock);
        m_state->deviceFailed = nullptr;
    }

private:
    std::shared_ptr<PlayerState> m_state = std::make_shared<PlayerState>();
};

}  // namespace

// Copies the samples out of a complete WAV held in memory. As in the file check, wav may be partly
// filled when the result is false.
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
        // body is at most bytes.size() here, so the subtraction cannot wrap, and a chunk that
        // claims more than is left fails the whole parse.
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
            // A data chunk met before this is set is skipped like an unknown one, and the search
            // goes on.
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

bool CheckWavFile(const std::string& path, WavLayout& layout) {
    const int fd = OpenForCheck(path);
    if (fd < 0) {
        return false;
    }
    const FileDescriptor file(fd);
    return CheckWavDescriptor(fd, layout);
}

std::unique_ptr<SoundPlayer> CreateSystemSoundPlayer(SoundDeviceFailed deviceFailed) {
    return std::make_unique<AlsaSoundPlayer>(std::move(deviceFailed));
}

}  // namespace pvplatform
