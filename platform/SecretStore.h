#pragma once

// Protected storage of passwords: AES-256-GCM with a random per-user key kept
// in a file only the user can read. The stored text is a version prefix and
// base64 of nonce, ciphertext and tag, so it holds no "|" and no "$" and can
// sit in the configuration and in "|"-joined records unchanged.

#include <functional>
#include <optional>
#include <string>

namespace pvplatform {

class SecretStore {
public:
    explicit SecretStore(std::string keyFile);
    // ~/.config/Parcelvia Trovel/secret.key (XDG_CONFIG_HOME honoured).
    static std::string DefaultKeyFile();

    // The stored form of a secret; creates the key file when there is none.
    std::optional<std::string> Protect(const std::string& secret, std::string* error) const;
    // The secret again; null when the text was not made with this key or was changed.
    std::optional<std::string> Unprotect(const std::string& stored, std::string* error) const;
    // Unprotect for readers of stored settings: an empty stored text is an
    // empty secret; anything that does not decrypt reads as empty and writes
    // one line naming valueName (never the text) to log.
    std::string Reveal(const std::string& stored, const std::string& valueName,
                       const std::function<void(const std::string&)>& log) const;

    const std::string& KeyFile() const { return m_keyFile; }

private:
    bool LoadKey(std::string* key, bool createWhenMissing, std::string* error) const;
    bool CreateKey(std::string* error) const;

    std::string m_keyFile;
};

}  // namespace pvplatform
