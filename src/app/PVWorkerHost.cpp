/*
 * Default clock and pause for workers: system time in whole seconds, and a wait that a stop
 * request cuts short.
 */
#include "PVWorkerHost.h"

#include <ctime>

#include "PVWorkerControl.h"

int64_t PVWorkerHost::WorkerClockSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

void PVWorkerHost::WorkerPause(PVWorkerControl& control, std::chrono::milliseconds slice) {
    control.WaitUnlessStopped(slice);
}
