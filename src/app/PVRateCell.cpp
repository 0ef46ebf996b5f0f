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

std::chrono::nanoseconds PVRateCell::TakeHere(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rate == 0) {
        return std::chrono::nanoseconds(0);
    }
    const double rate = static_cast<double>(m_rate);
    const double burst = rate * std::chrono::duration<double>(kBurst).count();
    const int64_t now = m_clock();
    if (!m_started) {
        m_started = true;
        m_tokens = 0;
        m_last = now;
    }
    // A clock that went back refills nothing.
    const int64_t elapsed = std::max<int64_t>(0, now - m_last);
    m_last = std::max(m_last, now);
    m_tokens = std::min(burst, m_tokens + rate * static_cast<double>(elapsed) / 1e9);
    m_tokens -= static_cast<double>(bytes);
    if (m_tokens >= 0) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(static_cast<int64_t>(-m_tokens / rate * 1e9));
}

bool PaceBytes(PVRateCell& cell, uint64_t bytes,
               const std::function<bool(std::chrono::milliseconds)>& pause) {
    std::chrono::nanoseconds left = cell.Take(bytes);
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
