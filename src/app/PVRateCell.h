#pragma once

// A transfer's speed limit, shared between the main thread (which sets it) and
// every worker of the transfer (which pays for the bytes it moved). One token
// bucket for all parts of a transfer, with an optional parent bucket (the
// budget of a whole direction) that every byte is also paid to. A worker that
// moved more than its share waits, in short slices that end at once when the
// call is stopped; a limit of 0 means none.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PVRateCell {
public:
    // A monotonic clock in nanoseconds; tests give a fake one.
    using Clock = std::function<int64_t()>;

    explicit PVRateCell(std::shared_ptr<PVRateCell> parent = nullptr, Clock clock = Clock());

    // Bytes per second, 0 for no limit.
    void SetBytesPerSecond(uint64_t rate);
    uint64_t GetBytesPerSecond() const;
    bool IsLimited() const { return GetBytesPerSecond() != 0; }
    const std::shared_ptr<PVRateCell>& GetParent() const { return m_parent; }

    // Counts bytes that have just moved; answers how long the mover must
    // wait before it moves more (zero when it is within every limit).
    std::chrono::nanoseconds Take(uint64_t bytes);

    int64_t Now() const;

    // The most a bucket banks while idle, as time at its rate: short, so that
    // a transfer cannot burst far above its limit after a stall.
    static constexpr std::chrono::milliseconds kBurst{50};

private:
    std::chrono::nanoseconds TakeHere(uint64_t bytes);

    const std::shared_ptr<PVRateCell> m_parent;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    uint64_t m_rate = 0;
    double m_tokens = 0;  // bytes that may still move; negative when owed
    int64_t m_last = 0;   // clock of the last refill
    bool m_started = false;
};

// Longest single wait of a speed-limit pause, so that pause, stop and shutdown
// are noticed at once.
constexpr std::chrono::milliseconds kPaceSlice{250};

// Pays `bytes` to the cell and waits what it asks, in slices of at most
// kPaceSlice. `pause` performs one slice and answers true when the call was
// stopped meanwhile (the wait then ends at once). True when it was stopped.
bool PaceBytes(PVRateCell& cell, uint64_t bytes, const std::function<bool(std::chrono::milliseconds)>& pause);
