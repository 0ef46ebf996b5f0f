#pragma once

// Failed toolkit assertions: one debug-log line each and exit code -2; the
// program goes on. Safe when several threads fail assertions at once.

#include <wx/string.h>

#include <string>

class PVDebugLog;
class PVExitCode;

// "*** WARNING: Assert on FILE:LINE (FUNC): Condition COND failed with message "MSG"\n";
// an empty message reads "No message".
std::string FormatAssertLine(const wxString& file, int line, const wxString& func, const wxString& cond,
                             const wxString& msg);
void ReportAssertFailure(PVDebugLog& log, PVExitCode& exitCode, const wxString& file, int line,
                         const wxString& func, const wxString& cond, const wxString& msg);

// Makes the toolkit report its assertions here instead of through its own
// handler, which traps when two threads assert at the same time. Both objects
// must live until the process ends.
void InstallAssertHandler(PVDebugLog& log, PVExitCode& exitCode);
