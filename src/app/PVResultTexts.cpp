/*
 * Turns service and network texts into values the program can act on, and prepares other texts for
 * the debug log. The parsers answer with an empty optional or leave a line out instead of
 * throwing, so callers must test for a value. StringToInt64 does the strict number check that
 * ServerErrorStatus builds on, and both trimming users share one helper. Log texts go through the
 * UTF-8 masking function, while session keys are replaced by a hash. No state is kept between
 * calls.
 */
#include "PVResultTexts.h"

#include <openssl/evp.h>
#include <wx/filename.h>

#include <charconv>

#include "libparcelviaapi.h"

namespace {

wxString Trimmed(const wxString& text) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    return trimmed;
}

}  // namespace

std::optional<int64_t> StringToInt64(const wxString& text) {
    const std::string digits(Trimmed(text).utf8_str());
    if (digits.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 10);
    // Both tests are needed: "12a" converts to 12 without an error but stops before the end, and a
    // figure beyond 64 bits reports an error.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::map<wxString, wxString> ReadReplyLines(const wxString& reply) {
    std::map<wxString, wxString> values;
    wxString rest = reply;
    while (!rest.empty()) {
        const wxString line = rest.BeforeFirst('\n');
        // Without a further "\n" AfterFirst gives an empty text, which ends the loop after the
        // last line.
        rest = rest.AfterFirst('\n');
        if (!line.Contains("=")) {
            continue;
        }
        values[line.BeforeFirst('=')] = line.AfterLast('=');
    }
    return values;
}

std::optional<int> ServerErrorStatus(const wxString& message) {
    static const wxString kMarker = " -> Server responded with error code ";
    wxString last = message.AfterLast('\n');
    // StartsWith also cuts the marker off, leaving just the figure in last.
    if (!last.StartsWith(kMarker, &last)) {
        return std::nullopt;
    }
    const std::optional<int64_t> status = StringToInt64(last);
    if (!status || *status < 100 || *status > 999) {
        return std::nullopt;
    }
    return static_cast<int>(*status);
}

wxString RedirectAddress(const wxString& message) {
    return Trimmed(message.AfterFirst(':'));
}

bool IsBrowsableAddress(const wxString& address) {
    const wxString lower = address.Lower();
    const bool schemeOk = lower.StartsWith("https://") || lower.StartsWith("http://");
    if (!schemeOk) {
        return false;
    }
    // Nothing that would change how a launcher reads the address.
    for (const wxUniChar c : address) {
        if (c < 0x21 || c == 0x7f) {
            return false;
        }
    }
    return lower.AfterFirst('/').AfterFirst('/').length() > 0;
}

bool IsSameFolder(const wxString& first, const wxString& second) {
    // An empty path would become the current directory when made absolute, and so could match a
    // real folder.
    if (first.empty() || second.empty()) {
        return false;
    }
    wxFileName a = wxFileName::DirName(first);
    wxFileName b = wxFileName::DirName(second);
    a.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    b.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    // Compared as text with case kept, since no case flag is given to Normalize.
    return a.GetPath() == b.GetPath();
}

std::string MaskedForLogUtf8(std::string_view text) {
    std::string masked = libpvapi::MaskReplySecrets(std::string(text));
    // A masked text that is no longer UTF-8 logs as nothing.
    if (masked != text && !masked.empty() && wxString::FromUTF8(masked.data(), masked.size()).empty()) {
        masked.clear();
    }
    return masked;
}

wxString MaskedForLog(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const std::string masked = MaskedForLogUtf8(std::string_view(utf8.data(), utf8.length()));
    return wxString::FromUTF8(masked.data(), masked.size());
}

std::string MaskSessionKey(const std::string& key) {
    if (key.empty()) {
        return "(none)";
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string text = "key#";
    // Four digest bytes give eight hex digits, high half first: a byte 0xa5 adds "a5".
    for (unsigned int i = 0; i < 4 && i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
}
