#pragma once

// What the default login decides before it sends anything: whether the stored
// credentials may be used, whether logging in with another e-mail address must
// first be confirmed, and what the answers do to the configuration.

#include <wx/string.h>

#include <optional>

class wxConfigBase;

namespace pvplatform {
class CodePage;
}

// The credentials as stored, each stripped of white space at both ends.
struct PVLoginCredentials {
    wxString user;
    wxString lastUser;
    wxString password;
};

// Why a login cannot start: the text for the activity log, and whether it
// also pops up in a box.
struct PVLoginRefusal {
    wxString text;
    bool popup = false;
};

inline constexpr size_t kMaxLoginEmailLength = 50;
inline constexpr size_t kMaxLoginPasswordLength = 20;

// Reads "UserName", "LastUserName" and the protected "UserPassword".
PVLoginCredentials ReadLoginCredentials(const wxConfigBase& config);

// Lengths, then empty fields (which pop up only for an automatic re-login).
std::optional<PVLoginRefusal> CheckLoginFields(const PVLoginCredentials& credentials, bool relogin);
// The e-mail address and the password must have a form in the system's
// 8-bit character set.
std::optional<PVLoginRefusal> CheckLoginCharset(const PVLoginCredentials& credentials,
                                                const pvplatform::CodePage& codePage);

// The configuration holds a saved transfer queue ("QueuedFiles" has an
// entry); the configuration's current path is kept.
bool HasSavedQueue(wxConfigBase& config);
// Logging in with another address than the last one would throw away the
// listed or saved transfers of the previous account: ask first.
bool MustConfirmAccountChange(const PVLoginCredentials& credentials, long listedRows, bool savedQueue);
// The user kept the previous account: its address comes back, the password
// typed for the other one is forgotten.
void KeepPreviousAccount(wxConfigBase& config, const wxString& lastUser);
// The user changed accounts: the previous account's saved e-mail messages go.
void ForgetPreviousAccountMessages(wxConfigBase& config, const wxString& lastUser);
// "SavePassword" "No": the stored password is erased once a login was tried.
void ForgetPasswordUnlessSaved(wxConfigBase& config);
