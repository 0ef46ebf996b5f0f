#include "PVRateCell.h"

#include <algorithm>
#include <utility>

namespace {

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PVRateCell::PVRateCell(std::shared_ptr<PVRateCell> parent, Clock clock)
    : m_parent(std::move(parent)), m_clock(clock ? std::move(clock) : Clock(SteadyNanoseconds)) {}

void PVRateCell::SetBytesPerSecond(uint64_t rate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rate == m_rate) {
        return;
    }
    m_rate = rate;
    // A new limit starts from an empty bucket: what was owed under the old
    // limit is forgiven, nothing is banked.
    m_started = false;
}

uint64_t PVRateCell::GetBytesPerSecond() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate;
}

int64_t PVRateCell::Now() const {
    return m_clock();
}

std::chrono::nanoseconds PVRateCell::Take(uint64_t bytes) {
    std::chrono::nanoseconds wait = TakeHere(bytes);
    if (m_parent) {
        wait = std::max(wait, m_parent->Take(bytes));
    }
    return wait;
}

void PVRateCell::Return(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_rate != 0) {
            const double rate = static_cast<double>(m_rate);
            Refill(m_clock(), rate);
            const double burst = rate * std::chrono::duration<double>(kBurst).count();
            m_tokens = std::min(burst, m_tokens + static_cast<double>(bytes));
        }
    }
    if (m_parent) {
        m_parent->Return(bytes);
    }
}

void PVRateCell::Refill(int64_t now, double rate) {
    const double burst = rate * std::chrono::duration<double>(kBurst).count();
    if (!m_started) {
        m_started = true;
        m_tokens = 0;
        m_last = now;
    }
    // A clock that went back refills nothing.
    const int64_t elapsed = std::max<int64_t>(0, now - m_last);
    m_last = std::max(m_last, now);
    m_tokens = std::min(burst, m_tokens + rate * static_cast<double>(elapsed) / 1e9);
}

std::chrono::nanoseconds PVRateCell::TakeHere(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rate == 0) {
        return std::chrono::nanoseconds(0);
    }
    const double rate = static_cast<double>(m_rate);
    Refill(m_clock(), rate);
    m_tokens -= static_cast<double>(bytes);
    if (m_tokens >= 0) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(static_cast<int64_t>(-m_tokens / rate * 1e9));
}

namespace {

bool WaitOut(std::chrono::nanoseconds left, const std::function<bool(std::chrono::milliseconds)>& pause) {
    while (left.count() > 0) {
        // Round a part of a millisecond up, so that the wait is never shorter
        // than what the bucket asked for.
        const auto slice = std::min(std::chrono::ceil<std::chrono::milliseconds>(left),
                                    std::chrono::milliseconds(kPaceSlice));
        if (pause(slice)) {
            return true;
        }
        left -= slice;
    }
    return false;
}

}  // namespace

bool PaceBytes(PVRateCell& cell, uint64_t bytes,
               const std::function<bool(std::chrono::milliseconds)>& pause) {
    return WaitOut(cell.Take(bytes), pause);
}

bool PVRatePacer::Report(PVRateCell& cell, int64_t position,
                         const std::function<bool(std::chrono::milliseconds)>& pause) {
    const int64_t previous = m_position;
    m_position = position;
    uint64_t moved = 0;
    if (previous >= 0 && position > previous) {
        moved = static_cast<uint64_t>(position - previous);
    } else if (previous >= 0) {
        // The same position again (reports come from more than one place),
        // or one that went back: nothing moved, and what was paid ahead
        // still stands.
        return false;
    }
    // Ahead for a block as large as this one; before the first, for a TLS record.
    const uint64_t next = moved > 0 ? moved : kFirstBlock;
    const uint64_t paid = m_ahead;
    m_ahead = next;
    if (moved + next <= paid) {
        // What was paid ahead covers this block and the next: no wait.
        cell.Return(paid - moved - next);
        return false;
    }
    return WaitOut(cell.Take(moved + next - paid), pause);
}

void PVRatePacer::Finish(PVRateCell& cell) {
    if (m_ahead > 0) {
        cell.Return(m_ahead);
        m_ahead = 0;
    }
    m_position = -1;
}
