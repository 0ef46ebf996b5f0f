#pragma once

// What the application object makes once and hands to every window that
// needs it: the account's state, the open-dialog count, the logs and the
// settings. Each outlives the windows it is handed to.

#include "PVAccountState.h"
#include "PVLogs.h"
#include "PVOpenDialogs.h"
#include "PVSettingReader.h"

struct PVServices {
    PVAccountState& account;
    PVOpenDialogs& dialogs;
    PVLogs& logs;
    const PVSettings& settings;
};
