/*
 * Turns window text into debug log entries and hands activity lines to the callback once one is
 * set.
 */
#include "PVLogs.h"

void PVLogs::DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_debug.VPrintf(format, args);
    va_end(args);
}

void PVLogs::DebugLine(const wxString& text) {
    // Passed through "%s" so that a percent sign in the text is not read as a format.
    m_debug.Printf("%s", static_cast<const char*>(text.utf8_str()));
}

void PVLogs::Activity(const wxString& text, bool popup) {
    if (m_activity) {
        m_activity(text, popup);
        return;
    }
    m_debug.Printf("%s\n", static_cast<const char*>(text.utf8_str()));
}
