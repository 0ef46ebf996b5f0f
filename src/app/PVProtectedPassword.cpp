/*
 * Passes passwords through SecretStore on their way to and from wxConfig: writing protects first
 * and then stores, reading loads the text and reveals it. Each protect or reveal builds a fresh
 * SecretStore on the default key file, so no store object is shared between calls.
 */
#include "PVProtectedPassword.h"

#include <wx/confbase.h>

#include "SecretStore.h"

namespace {

pvplatform::SecretStore UserSecretStore() {
    return pvplatform::SecretStore(pvplatform::SecretStore::DefaultKeyFile());
}

// wxConfig resolves a key without a leading slash against the current group; "ProxyPasswd" becomes
// "/ProxyPasswd" so that the group does not matter.
wxString RootKey(const wxString& key) {
    return key.StartsWith("/") ? key : "/" + key;
}

}  // namespace

std::optional<wxString> ProtectPassword(const wxString& password, wxString* error) {
    if (password.empty()) {
        return wxString();
    }
    std::string reason;
    const auto stored = UserSecretStore().Protect(std::string(password.utf8_str()), &reason);
    if (!stored) {
        if (error != nullptr) {
            *error = wxString::FromUTF8(reason.c_str());
        }
        return std::nullopt;
    }
    return wxString::FromUTF8(stored->c_str());
}

wxString RevealPassword(const wxString& stored, const wxString& keyName, const PVPasswordLog& log) {
    const std::string secret =
        UserSecretStore().Reveal(std::string(stored.utf8_str()), std::string(keyName.utf8_str()), log);
    return wxString::FromUTF8(secret.c_str());
}

wxString ReadProtectedPassword(const wxConfigBase& config, const wxString& key, const PVPasswordLog& log) {
    wxString stored;
    config.Read(RootKey(key), &stored, wxString());
    return RevealPassword(stored, key, log);
}

bool WriteProtectedPassword(wxConfigBase& config, const wxString& key, const wxString& password,
                            wxString* error) {
    const std::optional<wxString> stored = ProtectPassword(password, error);
    // Returning before Write leaves the value stored earlier in place.
    if (!stored) {
        return false;
    }
    return config.Write(RootKey(key), *stored);
}
