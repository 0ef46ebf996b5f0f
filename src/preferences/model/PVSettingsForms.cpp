/*
 * Reads and writes preference values at the root of a wxConfig store, turns typed text into
 * numbers, and builds the refusal for an unprotected password. Flags are stored as the words "Yes"
 * and "No", so ReadFlag goes through ReadText.
 */
#include "PVSettingsForms.h"

#include <wx/confbase.h>
#include <wx/intl.h>

namespace {

wxString RootKey(const char* key) {
    // The leading slash makes the path absolute, so the store's current path has no effect.
    return wxString("/") + key;
}

}  // namespace

// The fallback is a stored word, not a bool; a stored "yes" or "1" reads as false.
bool ReadFlag(const wxConfigBase& config, const char* key, const char* fallback) {
    return ReadText(config, key, fallback) == "Yes";
}

void WriteFlag(wxConfigBase& config, const char* key, bool value) {
    config.Write(RootKey(key), wxString(value ? "Yes" : "No"));
}

wxString ReadText(const wxConfigBase& config, const char* key, const wxString& fallback) {
    wxString value;
    config.Read(RootKey(key), &value, fallback);
    return value;
}

long ReadLong(const wxConfigBase& config, const char* key, long fallback) {
    long value = fallback;
    config.Read(RootKey(key), &value, fallback);
    return value;
}

std::optional<long> ParseWholeNumber(const wxString& text, long low, long high) {
    wxString digits = text;
    digits.Trim(true).Trim(false);
    // Ten digits hold every value up to 2147483647; longer texts overflow.
    if (digits.empty() || digits.length() > 18) {
        return std::nullopt;
    }
    long long value = 0;
    for (const wxUniChar c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // At most 18 digits get here, so the sum stays below 10^18 and cannot overflow 64 bits.
        // "007" gives 7.
        value = value * 10 + (c.GetValue() - '0');
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

PVCheckResult PasswordNotProtected(const wxString& reason) {
    return PVCheckResult::Refuse(
        wxString::Format(
            _("The password cannot be stored safely (%s).\n\nNothing has been saved. Please make "
              "sure that your configuration folder is yours and writable."),
            reason),
        _("Password not saved"));
}
