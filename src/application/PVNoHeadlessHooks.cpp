// The shipped program: no hooks.

#include "PVHeadlessHooks.h"

void InstallHeadlessHooks() {}
