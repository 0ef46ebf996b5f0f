#pragma once

// Reading and writing the forms of the preference keys, and checking the
// texts typed into number fields. No window needed.

#include <wx/string.h>

#include <optional>

class wxConfigBase;

// Every reader compares with "Yes" exactly.
bool ReadFlag(const wxConfigBase& config, const char* key, const char* fallback);
void WriteFlag(wxConfigBase& config, const char* key, bool value);
wxString ReadText(const wxConfigBase& config, const char* key, const wxString& fallback = wxString());
long ReadLong(const wxConfigBase& config, const char* key, long fallback);

// The whole number a field's text holds, blanks at both ends ignored; null
// for anything else (a sign, a fraction, letters, nothing) or a value outside
// [low, high].
std::optional<long> ParseWholeNumber(const wxString& text, long low, long high);

// What a page's check found: nothing to say, a warning that lets the save go
// on, or a refusal that keeps the dialog open and saves nothing.
struct PVCheckResult {
    enum class Kind { Fine, Warning, Refused };
    Kind kind = Kind::Fine;
    wxString message;
    wxString caption;

    bool Allows() const { return kind != Kind::Refused; }
    static PVCheckResult Fine() { return PVCheckResult(); }
    static PVCheckResult Refuse(const wxString& message, const wxString& caption) {
        return PVCheckResult{Kind::Refused, message, caption};
    }
    static PVCheckResult Warn(const wxString& message, const wxString& caption) {
        return PVCheckResult{Kind::Warning, message, caption};
    }
};

// The refusal shown when a password cannot be kept in protected form.
PVCheckResult PasswordNotProtected(const wxString& reason);
