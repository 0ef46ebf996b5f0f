/*
 * Keeps one process-wide hook in an atomic pointer, which Install replaces and Reach loads once
 * before calling it.
 */
#include "PVNamedSteps.h"

#include <atomic>

namespace pvsteps {

namespace {

std::atomic<Hook>& Installed() {
    static std::atomic<Hook> hook{nullptr};
    return hook;
}

}  // namespace

void Install(Hook hook) {
    Installed().store(hook);
}

void Reach(const char* step) {
    if (const Hook hook = Installed().load()) {
        hook(step);
    }
}

}  // namespace pvsteps
