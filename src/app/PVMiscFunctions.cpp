/*
 * Turns figures into display texts, converts between wxString and 8-bit text, and wraps the
 * platform layer's path, drive, process and shell-integration calls for wxString callers. Text
 * coming in is tried as UTF-8 first; CharToString and the functions built on it fall back to
 * ISO-8859-1, while FromUtf8 gives an empty string instead. Text going out passes through
 * EncodeStrictUtf8, which refuses lone surrogates, so StringToUtf8, UrlEncode and ToNative come
 * back empty where get_stdstring goes on through further converters. Several functions come in
 * pairs: the short overload gathers the real system state and the longer one takes that state as a
 * parameter.
 */
#include "PVMiscFunctions.h"

#include "CodePage.h"
#include "KeyStore.h"
#include "Mounts.h"
#include "Paths.h"
#include "ProgramStart.h"
#include "ScreenReader.h"
#include "ShellIntegration.h"

#include <openssl/crypto.h>
#include <wx/debug.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>
#include <wx/strconv.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "libparcelviaapi.h"

namespace {

// Beyond this many lines the rest of a text is converted as its last line, so
// that a huge reply cannot make the fallback split deeper and deeper.
constexpr size_t kMaxLineStarts = 500;

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;
constexpr double kTiB = 1099511627776.0;

wxString Translated(const char* word) {
    return wxGetTranslation(wxString(word));
}

}  // namespace

wxString FormatDuration(int64_t seconds) {
    // A negative count (a limit that has run out) reads as none left.
    const unsigned long long s = seconds < 0 ? 0 : static_cast<unsigned long long>(seconds);
    if (s < 60) {
        return wxString::Format("%llu ", s) + Translated("secs");
    }
    if (s < 3600) {
        return wxString::Format("%llu:%02llu ", s / 60, s % 60) + Translated("mins");
    }
    // From here on the seconds are dropped, not rounded: 3725 gives 3725 / 3600 = 1 and 125 / 60 =
    // 2, so "1:02 hours".
    if (s < 86400) {
        return wxString::Format("%llu:%02llu ", s / 3600, (s % 3600) / 60) + Translated("hours");
    }
    if (s < 604800) {
        return wxString::Format("%llu %s %02llu:%02llu ", s / 86400, Translated("Days"), (s % 86400) / 3600,
                                (s % 3600) / 60) +
               Translated("hours");
    }
    // Each remainder feeds the next smaller unit: 788645 is 1 week with 183845 left, 2 days with
    // 11045 left, 3 hours and 4 minutes, so "1 Weeks 2 Days 03:04 hours".
    return wxString::Format("%llu %s %llu %s %02llu:%02llu ", s / 604800, Translated("Weeks"),
                            (s % 604800) / 86400, Translated("Days"), (s % 86400) / 3600, (s % 3600) / 60) +
           Translated("hours");
}

wxString FormatSize(uint64_t n) {
    // Single precision on purpose: the texts are rounded as they always were.
    if (n < 1024) {
        return wxString::Format("%.0f", static_cast<double>(n)) + Translated("bytes");
    }
    // The limit is tested before rounding, so 1048575 is still below it and reads "1024kB", not
    // "1.00MB".
    if (n < 1048576) {
        return wxString::Format("%.0f", static_cast<float>(n) / 1024.0f) + Translated("kB");
    }
    if (n < 1073741824) {
        return wxString::Format("%.2f", static_cast<float>(n) / 1048576.0f) + Translated("MB");
    }
    // The integer division by 1024 drops the part below one KiB before the value goes to float;
    // 1610612736 becomes 1572864, and over 1048576 that is "1.50GB".
    if (n < (uint64_t{1} << 40)) {
        return wxString::Format("%.2f", static_cast<float>(n / 1024) / 1048576.0f) + Translated("GB");
    }
    return wxString::Format("%.3f", static_cast<float>(n) / static_cast<float>(kTiB)) + Translated("TB");
}

wxString FormatBandwidth(int64_t bytes) {
    if (bytes < 0) {
        return _("Unlimited");
    }
    return FormatSize(static_cast<uint64_t>(bytes));
}

wxString BandwidthLeftText(int64_t bytes) {
    return _("Bandwidth Left: ") + (bytes == 0 ? wxString("-") : FormatBandwidth(bytes));
}

wxString DiskspaceLeftText(int64_t bytes) {
    return _("Diskspace Left: ") + (bytes == 0 ? wxString("-") : FormatBandwidth(bytes));
}

wxString FormatSpeed(float v) {
    if (v < static_cast<float>(kKiB)) {
        return wxString::Format("%.0f", v) + Translated("b");
    }
    if (v < static_cast<float>(kMiB)) {
        return wxString::Format("%.0f", v / 1024.0f) + Translated("kB");
    }
    if (v < static_cast<float>(kGiB)) {
        return wxString::Format("%.2f", v / 1048576.0f) + Translated("MB");
    }
    if (v < static_cast<float>(kTiB)) {
        return wxString::Format("%.2f", v / 1024.0f / 1048576.0f) + Translated("GB");
    }
    // Also where v is not a number.
    return wxString::Format("%.3f", v / static_cast<float>(kTiB)) + Translated("TB");
}

wxString CharToString(const char* text) {
    return text ? CharToString(text, strlen(text)) : wxString();
}

wxString CharToString(const char* text, size_t length) {
    if (!text || length == 0) {
        return wxString();
    }
    wxString converted = wxString::FromUTF8(text, length);
    // Length zero was ruled out above, so an empty result can only mean bytes that are not UTF-8.
    // ISO-8859-1 maps each byte to one character, so a lone byte E9 becomes U+00E9.
    if (converted.empty()) {
        converted = wxString(text, wxConvISO8859_1, length);
    }
    return converted;
}

wxString ConvertLineRange(const LineRange* lines, size_t count) {
    if (count == 0) {
        return wxString();
    }
    const char* begin = lines[0].begin;
    // The span runs from the first line's start to the last line's end, which is why the ranges
    // must touch: bytes in a gap would be converted too.
    const char* end = lines[count - 1].begin + lines[count - 1].length;
    if (count == 1) {
        return CharToString(begin, static_cast<size_t>(end - begin));
    }
    wxString whole = wxString::FromUTF8(begin, static_cast<size_t>(end - begin));
    if (!whole.empty()) {
        return whole;
    }
    const size_t half = count / 2;
    return ConvertLineRange(lines, half) + ConvertLineRange(lines + half, count - half);
}

wxString Utf8ToString(const char* text) {
    if (!text) {
        return wxString();
    }
    const size_t length = strlen(text);
    std::vector<LineRange> lines;
    size_t start = 0;
    // Stops at 499 lines, so the push after the loop makes 500 at most. A newline byte cannot
    // occur inside a UTF-8 multi-byte sequence, so a cut here never splits a character.
    for (size_t i = 0; i < length && lines.size() + 1 < kMaxLineStarts; ++i) {
        if (text[i] == '\n') {
            lines.push_back({text + start, i + 1 - start});
            start = i + 1;
        }
    }
    // The lines keep their newlines, so "a\nbc" gives lengths 2 and 2. This last piece may have
    // length zero, as after a final newline, and then adds nothing.
    lines.push_back({text + start, length - start});
    return ConvertLineRange(lines.data(), lines.size());
}

// Going through c_str() ends the text at its first zero byte, unlike FromUtf8, which takes the
// size.
wxString StdStringToString(const std::string& text) {
    return Utf8ToString(text.c_str());
}

wxString FromUtf8(const std::string& text) {
    return FromUtf8(text.data(), text.size());
}

wxString FromUtf8(const char* text, size_t length) {
    // Plain ASCII (most texts: saved queues, ids, paths) is widened as it
    // stands, the toolkit's converter measures and converts in two passes.
    wchar_t small[256];
    if (length > sizeof small / sizeof small[0]) {
        return wxString::FromUTF8(text, length);
    }
    for (size_t i = 0; i < length; ++i) {
        // Plain char may be signed, so byte C3 could compare as negative and pass for ASCII
        // without this cast.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            return wxString::FromUTF8(text, length);
        }
        small[i] = static_cast<wchar_t>(byte);
    }
    return wxString(small, length);
}

namespace {

// UTF-8 of every character, or false when the text holds a lone surrogate or
// a value beyond U+10FFFF: those have no UTF-8 form (the toolkit's own
// converter would write them as invalid bytes).
bool EncodeStrictUtf8(const wxString& text, std::string* out) {
    out->clear();
    out->reserve(text.length());
    for (const wxUniChar c : text) {
        const auto code = static_cast<uint32_t>(c.GetValue());
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            // The bytes encoded so far stay in *out, so a caller must not use them after a false
            // return.
            return false;
        }
        // The lead byte tells the sequence length and each following byte carries six bits: U+20AC
        // falls in the three-byte case and gives E0|02, 80|02, 80|2C, that is E2 82 AC.
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (code >> 18));
            *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}

}  // namespace

wxCharBuffer StringToUtf8(const wxString& text) {
    std::string bytes;
    if (!EncodeStrictUtf8(text, &bytes)) {
        return wxCharBuffer();
    }
    wxCharBuffer buffer(bytes.size());
    memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
}

wxString UrlEncode(const wxString& text) {
    const wxCharBuffer bytes = StringToUtf8(text);
    if (!bytes.data()) {
        return wxString();
    }
    return wxString::FromAscii(libpvapi::URLEncode(std::string(bytes.data(), bytes.length())).c_str());
}

void WipeString(std::string& text) {
    if (!text.empty()) {
        // Must run before clear(), which sets the size to zero and need not overwrite the
        // characters.
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

bool IsWebAddress(const wxString& text) {
    // Compared in place: a prefix made a text of its own at every call, and
    // the engine asks for every saved or added row.
    const auto startsWith = [&text](const wchar_t* prefix) {
        const size_t length = std::wcslen(prefix);
        return text.length() >= length && std::wmemcmp(text.wx_str(), prefix, length) == 0;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

namespace {

// File names and program arguments are handed to the system as UTF-8.
std::string ToNative(const wxString& text) {
    const wxCharBuffer bytes = StringToUtf8(text);
    // A text without a UTF-8 form gives the empty string, which callers cannot tell from an empty
    // text.
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

wxString FromNative(const std::string& text) {
    return CharToString(text.c_str(), text.size());
}

// False when the converter cannot represent every character.
bool TryConvert(const wxMBConv& converter, const wxString& text, std::string* out) {
    size_t length = 0;
    const wxCharBuffer bytes = converter.cWC2MB(text.wc_str(), text.length(), &length);
    if (!bytes.data() || length == wxCONV_FAILED) {
        return false;
    }
    out->assign(bytes.data(), length);
    return true;
}

// Reported as the toolkit's assertions are (the application logs and counts
// them), in the name of the function that converts.
void RaiseConversionAssert(int line, const char* condition, const char* message) {
#if wxDEBUG_LEVEL
    // The conditions passed in differ only in their last number, 3 to 7, so a logged assertion
    // tells which fallback was reached.
    wxOnAssert(__FILE__, line, "get_stdstring", condition, message);
#else
    (void)line;
    (void)condition;
    (void)message;
#endif
}

}  // namespace

std::string get_stdstring(const wxString& text) {
    return get_stdstring(text, pvplatform::CodePage());
}

std::string get_stdstring(const wxString& text, const pvplatform::CodePage& systemCodePage) {
    std::string bytes;
    if (EncodeStrictUtf8(text, &bytes)) {
        return bytes;
    }
    // Reached only for text that strict UTF-8 refuses. The order matters: the first converter that
    // accepts the text decides the bytes the client library gets.
    if (TryConvert(*wxConvCurrent, text, &bytes)) {
        RaiseConversionAssert(__LINE__, "(1+1)==3", "text converted with the current converter, not UTF-8");
        return bytes;
    }
    if (TryConvert(wxConvLocal, text, &bytes)) {
        RaiseConversionAssert(__LINE__, "(1+1)==4", "text converted with the locale's converter, not UTF-8");
        return bytes;
    }
    if (const auto converted = systemCodePage.FromWide(std::wstring(text.wc_str(), text.length()))) {
        RaiseConversionAssert(__LINE__, "(1+1)==5", "text converted with the system code page, not UTF-8");
        return *converted;
    }
    if (TryConvert(wxConvISO8859_1, text, &bytes)) {
        RaiseConversionAssert(__LINE__, "(1+1)==6", "text converted as ISO-8859-1, not UTF-8");
        return bytes;
    }
    RaiseConversionAssert(__LINE__, "(1+1)==7", "no converter can hold the text");
    // What is thrown is a wxString, not a std::exception, so callers need a handler for that type.
    throw wxString("Can't download file with name: ") + text +
        "\nYour system encoding doens't support the name of the file";
}

int GetDriveKind(const wxString& root) {
    return GetDriveKind(root, pvplatform::MountRoots());
}

int GetDriveKind(const wxString& root, const pvplatform::MountRoots& roots) {
    return pvplatform::DriveKindOf(roots, ToNative(root));
}

wxString GetVolumeLabel(const wxString& root) {
    return GetVolumeLabel(root, pvplatform::MountRoots());
}

wxString GetVolumeLabel(const wxString& root, const pvplatform::MountRoots& roots) {
    const auto label = pvplatform::VolumeLabelOf(roots, ToNative(root));
    if (!label) {
        return _("Drive");
    }
    if (label->empty()) {
        return _("Local Disk");
    }
    return FromNative(*label);
}

int GetShellIntegrationStatus() {
    const auto programPath = pvplatform::OwnExecutablePath();
    const pvplatform::KeyStore store(pvplatform::KeyStore::DefaultRoot());
    return pvplatform::ReadShellIntegrationStatus(programPath, store);
}

int GetShellIntegrationStatus(const wxString& programPath, const pvplatform::KeyStore& store) {
    std::optional<std::string> path;
    // An empty path is passed on as no value, the form the other overload gets when
    // OwnExecutablePath has no answer.
    if (!programPath.empty()) {
        path = ToNative(programPath);
    }
    return pvplatform::ReadShellIntegrationStatus(path, store);
}

bool RunProgram(const wxString& path, bool wait, const wxString& arguments, int* exitStatus) {
    const std::vector<std::string> argv =
        arguments.empty() ? std::vector<std::string>() : pvplatform::SplitArguments(ToNative(arguments));
    const pvplatform::StartResult result = pvplatform::StartProgram(ToNative(path), argv, wait);
    // Written on every call that passes a pointer, even when the start failed or nothing was
    // waited for, so look at the return value first.
    if (exitStatus) {
        *exitStatus = result.exitStatus;
    }
    return result.started;
}

wxString JoinArguments(const wxString& first, const wxString& second) {
    return FromNative(pvplatform::QuoteArgument(ToNative(first))) + " " +
           FromNative(pvplatform::QuoteArgument(ToNative(second)));
}

wxString GetExecutableDir(bool useWorkingFolder) {
    const auto programPath = pvplatform::OwnExecutablePath();
    return GetExecutableDir(programPath ? FromNative(*programPath) : wxString(), useWorkingFolder);
}

wxString GetExecutableDir(const wxString& programPath, bool useWorkingFolder) {
    if (programPath.empty()) {
        return useWorkingFolder ? wxGetCwd() + "/" : wxString();
    }
    const std::string folder = pvplatform::DirectoryOf(ToNative(programPath));
    // The root folder already ends in its slash; adding another would give "//". Another folder
    // such as "/opt/app" becomes "/opt/app/".
    return FromNative(folder == "/" ? folder : folder + "/");
}

wxString GetHelperProgramPath(const wxString& name) {
    const wxString folder = GetExecutableDir(false);
    return folder.empty() ? wxString() : folder + name;
}

wxString GetUserConfigFolder(const wxStandardPathsBase& paths) {
    // The configuration follows the XDG layout whichever layout the toolkit's
    // object was left in.
    const wxString base = paths.GetFileLayout() == wxStandardPathsBase::FileLayout_XDG
                              ? paths.GetUserConfigDir()
                              : FromNative(pvplatform::UserConfigHome());
    return base + "/" + "Parcelvia Trovel" + "/";
}

bool IsScreenReaderActive() {
    return pvplatform::DesktopScreenReaderEnabled();
}

// No slash is put after base, so it must end in one. The first regular file found wins, and the
// result lies three levels above its folder, unresolved: for base "/a/b/" with the file there it
// is "/a/b/../../../".
wxString FindProgramFolder(const wxString& base) {
    const wxString program = "pvgui_app";
    const wxString candidates[] = {base + program, base + "../" + program, base + "../../../" + program,
                                   base + program};
    for (const auto& candidate : candidates) {
        if (pvplatform::IsRegularFile(ToNative(candidate))) {
            return candidate.BeforeLast('/') + "/../../../";
        }
    }
    return candidates[3];
}
