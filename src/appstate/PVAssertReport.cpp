/*
 * Sends failed toolkit assertions to the debug log and the exit code. The toolkit calls a plain
 * function with no context argument, so InstallAssertHandler leaves both targets in global
 * atomics, where ToolkitAssertHandler picks them up for ReportAssertFailure.
 */
#include "PVAssertReport.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <atomic>

#include "PVDebugLog.h"
#include "PVExitCode.h"

namespace {

std::atomic<PVDebugLog*> g_log{nullptr};
std::atomic<PVExitCode*> g_exitCode{nullptr};

// An assertion that fails while this thread reports one is dropped instead of recursing.
thread_local bool t_reporting = false;

void ToolkitAssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
    PVDebugLog* log = g_log.load();
    PVExitCode* exitCode = g_exitCode.load();
    if (log == nullptr || exitCode == nullptr || t_reporting) {
        return;
    }
    // The flag is per thread, so two threads failing together both get their line; only an
    // assertion raised by the reporting itself is dropped.
    t_reporting = true;
    ReportAssertFailure(*log, *exitCode, file, line, func, cond, msg);
    t_reporting = false;
}

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

}  // namespace

std::string FormatAssertLine(const wxString& file, int line, const wxString& func, const wxString& cond,
                             const wxString& msg) {
    std::string text = "*** WARNING: Assert on ";
    text += Utf8(file);
    text += ":";
    text += std::to_string(line);
    text += " (";
    text += Utf8(func);
    text += "): Condition ";
    text += Utf8(cond);
    text += " failed with message \"";
    text += msg.empty() ? std::string("No message") : Utf8(msg);
    text += "\"\n";
    return text;
}

void ReportAssertFailure(PVDebugLog& log, PVExitCode& exitCode, const wxString& file, int line,
                         const wxString& func, const wxString& cond, const wxString& msg) {
    // A condition such as "n % 2 == 0" holds a percent sign, so the line is passed as an argument
    // and not as the format.
    log.Printf("%s", FormatAssertLine(file, line, func, cond, msg).c_str());
    exitCode.SetAssert();
}

void InstallAssertHandler(PVDebugLog& log, PVExitCode& exitCode) {
    // Both pointers are set before the handler goes in, since it drops assertions while either is
    // null.
    g_log.store(&log);
    g_exitCode.store(&exitCode);
    wxSetAssertHandler(ToolkitAssertHandler);
}
