/*
 * Builds the client library's proxy description from the configuration, giving back a default
 * ProxyInfo as soon as the proxy is off or its type unknown. The password is decrypted by the
 * function passed in; StoredPasswordRevealer supplies one that uses the secret store.
 */
#include "PVProxySettings.h"

#include <wx/confbase.h>
#include <wx/log.h>

#include "PVMiscFunctions.h"
#include "PVProtectedPassword.h"
#include "PVSettingReader.h"

namespace {

int32_t ProxyTypeOf(const wxString& name) {
    if (name == "HTTP") {
        return libpvapi::PROXY_HTTP;
    }
    if (name == "SOCKS4") {
        return libpvapi::PROXY_SOCKS4;
    }
    if (name == "SOCKS5") {
        return libpvapi::PROXY_SOCKS5;
    }
    return libpvapi::PROXY_NONE;
}

}  // namespace

libpvapi::ProxyInfo ReadProxySettings(const wxConfigBase& config, const PVRevealPassword& reveal) {
    // The keys are read from the root, wherever the configuration's current group is.
    const PVConfigReader settings(&config);
    const auto read = [&settings](const char* key) { return settings.Text(wxString("/") + key); };
    libpvapi::ProxyInfo proxy;
    if (read("ProxyEnabled") != "Yes") {
        return proxy;
    }
    proxy.type = ProxyTypeOf(read("ProxyType"));
    if (proxy.type == libpvapi::PROXY_NONE) {
        return libpvapi::ProxyInfo();
    }
    proxy.enabled = true;
    wxString address = read("ProxyHost");
    // The port counts only with a host: "localhost" and "8080" give "localhost:8080", and without
    // a host the address stays empty.
    if (!address.empty()) {
        const wxString port = read("ProxyPort");
        if (!port.empty()) {
            address << ":" << port;
        }
    }
    // get_stdstring can throw a wxString, which passes through to the caller.
    proxy.address = get_stdstring(address);
    if (read("ProxyAuthEnabled") == "Yes") {
        proxy.use_auth = true;
        // Called only when authentication is switched on; otherwise the stored password is neither
        // read nor decrypted.
        const std::string password = reveal(get_stdstring(read("ProxyPasswd")));
        proxy.credentials = get_stdstring(read("ProxyUser")) + ":" + password;
    }
    return proxy;
}

PVRevealPassword StoredPasswordRevealer() {
    return [](const std::string& stored) {
        const wxString password = RevealPassword(
            wxString::FromUTF8(stored.c_str()), "ProxyPasswd",
            [](const std::string& line) { wxLogDebug("%s", wxString::FromUTF8(line.c_str())); });
        return std::string(password.utf8_str());
    };
}
