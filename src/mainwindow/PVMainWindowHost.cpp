/*
 * Wraps the variable arguments in a va_list and forwards them to DebugVPrintf.
 */
#include "PVMainWindowHost.h"

void PVMainWindowHost::DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugVPrintf(format, args);
    va_end(args);
}
