#pragma once

// The program's two logs as the windows write them: the debug log and the
// activity log, whose lines the main window shows (and, when asked, in a
// message box too). Until an activity log is set its lines go to the debug log.

#include <wx/string.h>

#include <cstdarg>
#include <functional>

#include "PVDebugLog.h"

class PVLogs {
public:
    using ActivityLog = std::function<void(const wxString& text, bool popup)>;

    explicit PVLogs(PVDebugLog& debug) : m_debug(debug) {}

    PVDebugLog& Debug() { return m_debug; }
    // One entry of the debug log.
    void DebugPrintf(const char* format, ...) PV_PRINTF_FORMAT(2, 3);
    void DebugVPrintf(const char* format, va_list args) { m_debug.VPrintf(format, args); }
    // The text as one entry of the debug log, as it is (its line feed included).
    void DebugLine(const wxString& text);

    // A line for the activity log, shown in a pop-up too when `popup`.
    void Activity(const wxString& text, bool popup = false);
    void SetActivityLog(ActivityLog log) { m_activity = std::move(log); }

private:
    PVDebugLog& m_debug;
    ActivityLog m_activity;
};
