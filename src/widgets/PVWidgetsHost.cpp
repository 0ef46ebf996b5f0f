#include "PVWidgetsHost.h"

namespace {

// Read and written on the main thread only, like the windows that use it.
PVWidgetsHost* g_installed = nullptr;

}  // namespace

PVWidgetsHost* PVWidgetsHost::Install(PVWidgetsHost* host) {
    PVWidgetsHost* previous = g_installed;
    g_installed = host;
    return previous;
}

PVWidgetsHost* PVWidgetsHost::Installed() {
    return g_installed;
}
