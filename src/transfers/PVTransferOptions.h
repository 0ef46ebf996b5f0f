#pragma once

// What a transfer reads of the program's settings and account, and the
// clock it times itself by.

#include <wx/string.h>

#include <cstdint>

#include "PVSettingReader.h"

class PVTransferOptions {
public:
    virtual ~PVTransferOptions() = default;

    // The user's settings the transfers follow ("AutoDownloadAction",
    // "SendEmail", "UseChunkedUploads", "AutoClearCompletedTransfers"): the
    // transfers read nothing else.
    virtual const PVSettingReader& Settings() = 0;

    virtual bool IsAutoResumeErroredEnabled() = 0;
    virtual int GetResumeErrorMinutes() = 0;
    // The e-mail address of the logged-in user (copied on a folder's mail).
    virtual wxString GetUserEmail() { return wxString(); }
    // The clock: whole seconds since the epoch.
    virtual int64_t Now() = 0;
};
