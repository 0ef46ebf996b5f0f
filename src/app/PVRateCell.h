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
    // Gives back bytes that were paid for ahead but never moved.
    void Return(uint64_t bytes);

    int64_t Now() const;

    // The most a bucket banks while idle, as time at its rate: short, so that
    // a transfer cannot burst far above its limit after a stall.
    static constexpr std::chrono::milliseconds kBurst{50};

private:
    std::chrono::nanoseconds TakeHere(uint64_t bytes);
    void Refill(int64_t now, double rate);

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

// One worker's pacing against a cell. The worker pays ahead: each report pays
// for the bytes moved since the previous one less what was paid ahead for
// them, then pays for a block as large as the last one before the worker may
// read on, and waits until the cell can give it. So workers that start
// together take turns from their first block on, instead of each reading a
// block first and owing it afterwards (which let every new request through
// with a free burst).
class PVRatePacer {
public:
    // What a request pays ahead for its first block, before it has read any:
    // one TLS record.
    static constexpr uint64_t kFirstBlock = 16384;

    // `position` counts from the start of the file. The first report of a
    // request is the position it starts from. A position that went back (a
    // retried request) starts the count again there. True when stopped.
    bool Report(PVRateCell& cell, int64_t position,
                const std::function<bool(std::chrono::milliseconds)>& pause);
    // The request ended: what was paid ahead and not moved goes back.
    void Finish(PVRateCell& cell);

private:
    int64_t m_position = -1;  // of the last report, -1 before the first
    uint64_t m_ahead = 0;     // paid for bytes not yet moved
};
