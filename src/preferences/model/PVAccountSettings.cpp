/*
 * Loads the login name, password and login options from the settings store and writes them back.
 * Check must succeed before Save: it trims and protects the password into m_protectedPassword, and
 * that is the value Save writes.
 */
#include "PVAccountSettings.h"

#include <wx/confbase.h>

#include "PVProtectedPassword.h"

namespace {

wxString Trimmed(wxString text) {
    return text.Trim(true).Trim(false);
}

}  // namespace

PVAccountSettings PVAccountSettings::Load(const wxConfigBase& config) {
    PVAccountSettings s;
    s.userName = ReadText(config, "UserName");
    s.password = ReadProtectedPassword(config, "UserPassword");
    s.savePassword = ReadFlag(config, "SavePassword", "Yes");
    s.autoLogin = ReadFlag(config, "Auto-login", "Yes");
    s.sendEmail = ReadFlag(config, "SendEmail", "No");
    return s;
}

PVCheckResult PVAccountSettings::Check() {
    wxString error;
    const auto stored = ProtectPassword(Trimmed(password), &error);
    if (!stored) {
        return PasswordNotProtected(error);
    }
    // Reached only when protection succeeded, so a failed check leaves the earlier value in place.
    // Load does not fill this member.
    m_protectedPassword = *stored;
    return PVCheckResult::Fine();
}

void PVAccountSettings::Save(wxConfigBase& config) const {
    config.Write("/UserName", Trimmed(userName));
    config.Write("/UserPassword", m_protectedPassword);
    WriteFlag(config, "Auto-login", autoLogin);
    WriteFlag(config, "SavePassword", savePassword);
    WriteFlag(config, "SendEmail", sendEmail);
}
