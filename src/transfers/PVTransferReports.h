#pragma once

// What a transfer tells: the debug log (data, untranslated), the user's
// messages, the sounds of its events and a failed transfer's exit code.

#include <wx/string.h>

#include <string>

#include "PVUtf8Text.h"

class PVTransferReports {
public:
    virtual ~PVTransferReports() = default;

    virtual void DebugLog(const wxString& text) = 0;
    // The same in UTF-8, as the debug log writes it: a host that writes UTF-8
    // takes it without converting it back and forth.
    virtual void DebugLogUtf8(const std::string& text) { DebugLog(ReadKeptUtf8(text)); }
    // A message for the user: in the activity log, and shown when popup.
    virtual void ShowMessage(const wxString& text, bool popup) = 0;
    virtual void PlaySoundEvent(const wxString& key, const wxString& defaultFile) = 0;
    virtual void SetTransferErrorExitCode() = 0;
};
