#pragma once

// Free helpers shared by the whole program: texts for durations, sizes and
// speeds, conversions between toolkit strings and 8-bit text, percent-encoding,
// drive information for the local browser, the shell-integration read-back,
// starting helper programs, and the program's folders.

#include <wx/buffer.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

class wxStandardPathsBase;

namespace pvplatform {
class CodePage;
class KeyStore;
struct MountRoots;
}  // namespace pvplatform

// "45 secs", "2:05 mins", "1:02 hours", "1 Days 01:01 hours", "1 Weeks 0 Days 00:00 hours".
wxString FormatDuration(int64_t seconds);
// "1023bytes", "2kB", "5.00MB", "1.00GB", "1.000TB".
wxString FormatSize(uint64_t bytes);
// An account figure: "Unlimited" for -1 (the service's word for no limit),
// otherwise its size. No other negative figure is a real size, so those read
// as unlimited too rather than as a huge number.
wxString FormatBandwidth(int64_t bytes);
// "Bandwidth Left: " / "Diskspace Left: " with the figure, "-" while it is 0
// (before the first figures arrive).
wxString BandwidthLeftText(int64_t bytes);
wxString DiskspaceLeftText(int64_t bytes);
// Bytes per second: "512b", "2kB", "1.50MB", ...
wxString FormatSpeed(float bytesPerSecond);

// Strict UTF-8, or ISO-8859-1 when the bytes are not UTF-8.
wxString CharToString(const char* text);
wxString CharToString(const char* text, size_t length);

// One line of 8-bit text, [begin, begin + length).
struct LineRange {
    const char* begin;
    size_t length;
};
// Converts the lines as one UTF-8 text; when that fails, each half on its own,
// so that every valid UTF-8 line survives and every other line reads as
// ISO-8859-1. The lines must be adjacent in memory; nothing is written to them.
wxString ConvertLineRange(const LineRange* lines, size_t count);

// Null-terminated 8-bit text from the client library (null gives "").
wxString Utf8ToString(const char* text);
wxString StdStringToString(const std::string& text);
// Text the service sent as UTF-8: every byte of it, an embedded zero byte
// included, so that what follows a zero is never dropped unseen (names and ids
// are checked for control characters where they are used). Empty when the
// bytes are not UTF-8.
wxString FromUtf8(const std::string& text);
wxString FromUtf8(const char* text, size_t length);
// Strict UTF-8 bytes; a null buffer when the string has no UTF-8 form.
wxCharBuffer StringToUtf8(const wxString& text);

// The UTF-8 bytes percent-encoded by the client library's encoder (every byte but ASCII letters,
// digits and "-._~"); text that looks encoded already is encoded too. Empty when the text has no
// UTF-8 form.
wxString UrlEncode(const wxString& text);

// 8-bit text for the client library: UTF-8, else the fallback converters, each
// fallback raising an assertion. Throws a wxString when nothing can hold it.
std::string get_stdstring(const wxString& text);
std::string get_stdstring(const wxString& text, const pvplatform::CodePage& systemCodePage);

bool IsWebAddress(const wxString& text);

// Overwrites the text's bytes in a way the compiler cannot leave out, then
// empties it: for passwords that must not outlive their use in freed memory.
void WipeString(std::string& text);

// Drive kinds: 1 fixed (and unknown), 2 CD-ROM, 3 network, 4 removable.
int GetDriveKind(const wxString& root);
int GetDriveKind(const wxString& root, const pvplatform::MountRoots& roots);
// The volume's label, "Local Disk" when it has none, "Drive" when nothing is mounted there.
wxString GetVolumeLabel(const wxString& root);
wxString GetVolumeLabel(const wxString& root, const pvplatform::MountRoots& roots);

// Bits: 1 scheme missing or foreign, 4 scheme ours, 2 menu entry missing or
// foreign, 8 menu entry ours; 0 when our path or the launcher is unusable.
int GetShellIntegrationStatus();
int GetShellIntegrationStatus(const wxString& programPath, const pvplatform::KeyStore& store);

// Starts an absolute program path with the argument text split by the Windows
// rules (see JoinArguments); never through a shell. True when it started.
// With wait, blocks until it ends and stores its exit status (-1 when it did
// not exit normally) in *exitStatus when given.
bool RunProgram(const wxString& path, bool wait, const wxString& arguments, int* exitStatus = nullptr);
// Two arguments as one argument text that RunProgram splits back into them.
wxString JoinArguments(const wxString& first, const wxString& second);

// The program's folder with a trailing "/"; when the program's own path cannot
// be read, the working folder (useWorkingFolder) or "".
wxString GetExecutableDir(bool useWorkingFolder);
wxString GetExecutableDir(const wxString& programPath, bool useWorkingFolder);
// Full path of a helper program ("keywright", say) beside the program, or ""
// when the program's own path cannot be read: helpers are never started from
// the working folder.
wxString GetHelperProgramPath(const wxString& name);
// The per-user configuration folder + "Parcelvia Trovel/".
wxString GetUserConfigFolder(const wxStandardPathsBase& paths);
// The desktop's screen-reader setting where it can be read, otherwise false.
bool IsScreenReaderActive();
// Looks for "pvgui_app" in base, base/../ and base/../../../.
wxString FindProgramFolder(const wxString& base);
