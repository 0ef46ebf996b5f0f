/*
 * Reads the stored credentials, tests them, and updates the configuration after the user's choice
 * or a login attempt. The checks return a refusal or no value and change nothing; the Keep and
 * Forget functions write or delete settings. ReadLoginCredentials comes first, because the checks
 * and the account comparison rely on its stripped strings.
 */
#include "PVLoginChecks.h"

#include <wx/config.h>
#include <wx/intl.h>

#include "CodePage.h"
#include "PVProtectedPassword.h"
#include "PVSendLinksModel.h"

namespace {

// Trim(true) cuts the right end and Trim(false) the left; white space inside the text stays.
wxString Stripped(wxString text) {
    text.Trim(true).Trim(false);
    return text;
}

bool HasCodePageForm(const wxString& text, const pvplatform::CodePage& codePage) {
    return codePage.FromWide(text.ToStdWstring()).has_value();
}

}  // namespace

PVLoginCredentials ReadLoginCredentials(const wxConfigBase& config) {
    PVLoginCredentials credentials;
    credentials.user = Stripped(config.Read("UserName", wxString()));
    credentials.lastUser = Stripped(config.Read("LastUserName", wxString()));
    credentials.password = Stripped(ReadProtectedPassword(config, "UserPassword"));
    return credentials;
}

// Lengths are counted in characters after stripping, so an address of 50 passes and one of 51 is
// refused. The first failing test decides the message.
std::optional<PVLoginRefusal> CheckLoginFields(const PVLoginCredentials& credentials, bool relogin) {
    if (credentials.user.length() > kMaxLoginEmailLength) {
        return PVLoginRefusal{_("Cannot login: the email cannot be longer than 50 characters."), false};
    }
    if (credentials.password.length() > kMaxLoginPasswordLength) {
        return PVLoginRefusal{_("Cannot login: the password cannot be longer than 20 characters."), false};
    }
    if (credentials.user.empty() || credentials.password.empty()) {
        return PVLoginRefusal{_("Cannot login: the Email or password field is empty"), relogin};
    }
    return std::nullopt;
}

std::optional<PVLoginRefusal> CheckLoginCharset(const PVLoginCredentials& credentials,
                                                const pvplatform::CodePage& codePage) {
    if (HasCodePageForm(credentials.user, codePage) && HasCodePageForm(credentials.password, codePage)) {
        return std::nullopt;
    }
    return PVLoginRefusal{_("Cannot login: the Email or password field contain invalid characters."), true};
}

bool HasSavedQueue(wxConfigBase& config) {
    // SetPath would create a missing group, so its existence is tested before going there.
    if (!config.HasGroup("/QueuedFiles")) {
        return false;
    }
    const wxString path = config.GetPath();
    config.SetPath("/QueuedFiles");
    // Counts the group's direct entries only; a group holding nothing but subgroups counts as no
    // queue.
    const bool saved = config.GetNumberOfEntries(false) > 0;
    config.SetPath(path);
    return saved;
}

bool MustConfirmAccountChange(const PVLoginCredentials& credentials, long listedRows, bool savedQueue) {
    // The comparison is exact, so a change of letter case counts as another account. An empty last
    // address also differs from any typed one.
    return credentials.user != credentials.lastUser && (listedRows > 0 || savedQueue);
}

void KeepPreviousAccount(wxConfigBase& config, const wxString& lastUser) {
    config.Write("UserName", lastUser);
    config.Write("UserPassword", wxString());
    config.Flush();
}

void ForgetPreviousAccountMessages(wxConfigBase& config, const wxString& lastUser) {
    // The same group the send-links dialog writes, name encoding included.
    const wxString group = "/" + SavedMessagesGroup(lastUser);
    if (config.HasGroup(group)) {
        config.DeleteGroup(group);
    }
}

void ForgetPasswordUnlessSaved(wxConfigBase& config) {
    // A missing setting reads as "Yes", so only an explicit "No" erases the password.
    if (config.Read("SavePassword", "Yes") == "No") {
        config.Write("UserPassword", wxString());
        config.Flush();
    }
}
