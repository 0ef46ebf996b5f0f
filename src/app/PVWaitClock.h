#pragma once

// The clock of the shutdown's waits for workers and part joins. The real one
// sleeps; tests give one whose pauses move its time on at once, so a stalled
// worker is given up on without waiting out the real limit.

#include <chrono>
#include <thread>

class PVWaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~PVWaitClock() = default;
    virtual TimePoint Now() { return std::chrono::steady_clock::now(); }
    // One pause between two looks at what is left to wait for.
    virtual void Pause(std::chrono::milliseconds span) { std::this_thread::sleep_for(span); }
};
