#include "PVStepStops.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "PVNamedSteps.h"

namespace {

// Read once at start-up, before any thread reaches a step.
const char* g_wanted = nullptr;

void StopAt(const char* step) {
    if (g_wanted == nullptr || std::strcmp(step, g_wanted) != 0) {
        return;
    }
    const std::string line = std::string("step=") + step + "\n";
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    static_cast<void>(written);
    // The whole process stops: no other thread saves, joins or writes on.
    for (;;) {
        ::raise(SIGSTOP);
        ::pause();
    }
}

}  // namespace

void PVStepStops::InstallFromEnvironment() {
    const char* wanted = std::getenv("PV_STOP_AT");
    if (wanted == nullptr || *wanted == '\0') {
        return;
    }
    g_wanted = wanted;
    pvsteps::Install(StopAt);
}
