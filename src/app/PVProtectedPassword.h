#pragma once

// Passwords in the configuration store are only ever kept in the secret
// store's protected form (a per-user key, see SecretStore). Every reader and
// writer of a stored password goes through these functions: the account and
// proxy pages, the login and the proxy reader.

#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>

class wxConfigBase;

// Receives one line for the debug log; it never contains a password.
using PVPasswordLog = std::function<void(const std::string& line)>;

// The protected form of a password, made with the user's key (created when
// there is none). An empty password is kept as the empty text: there is
// nothing to hide. Null, with the reason in `error`, when the key file is
// refused or cannot be written; the caller must then store nothing.
std::optional<wxString> ProtectPassword(const wxString& password, wxString* error = nullptr);

// The clear password of a stored text. Empty for an empty text; a text that
// does not decrypt reads as empty too, with one line naming `keyName` (never
// the text) passed to `log`.
wxString RevealPassword(const wxString& stored, const wxString& keyName, const PVPasswordLog& log = {});

// Reads the root-group key `key` and reveals it.
wxString ReadProtectedPassword(const wxConfigBase& config, const wxString& key,
                               const PVPasswordLog& log = {});

// Writes the password of `key` in protected form; false, with nothing
// written, when it cannot be protected.
bool WriteProtectedPassword(wxConfigBase& config, const wxString& key, const wxString& password,
                            wxString* error = nullptr);
