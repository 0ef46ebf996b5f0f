#pragma once

// The shared services as a test makes them for a window or host of its own:
// a debug log kept in memory (never opened), an account logged out and not
// running, no open dialogs, and the program's settings (whatever
// configuration the test set) unless the test hands in others.

#include "PVAccountState.h"
#include "PVDebugLog.h"
#include "PVLogs.h"
#include "PVOpenDialogs.h"
#include "PVServices.h"
#include "PVSettingReader.h"

struct OwnServices {
    explicit OwnServices(const PVSettings& settings = ProgramSettings())
        : services{account, dialogs, logs, settings} {}
    OwnServices(const OwnServices&) = delete;
    OwnServices& operator=(const OwnServices&) = delete;

    PVDebugLog debug;
    PVLogs logs{debug};
    PVAccountState account;
    PVOpenDialogs dialogs;
    PVServices services;
};
