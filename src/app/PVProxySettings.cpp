#include "PVProxySettings.h"

#include <wx/confbase.h>
#include <wx/log.h>

#include "PVMiscFunctions.h"
#include "PVProtectedPassword.h"

namespace {

wxString ReadText(const wxConfigBase& config, const char* key) {
    wxString value;
    config.Read(wxString("/") + key, &value, wxString());
    return value;
}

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
    libpvapi::ProxyInfo proxy;
    if (ReadText(config, "ProxyEnabled") != "Yes") {
        return proxy;
    }
    proxy.type = ProxyTypeOf(ReadText(config, "ProxyType"));
    if (proxy.type == libpvapi::PROXY_NONE) {
        return libpvapi::ProxyInfo();
    }
    proxy.enabled = true;
    wxString address = ReadText(config, "ProxyHost");
    if (!address.empty()) {
        const wxString port = ReadText(config, "ProxyPort");
        if (!port.empty()) {
            address << ":" << port;
        }
    }
    proxy.address = get_stdstring(address);
    if (ReadText(config, "ProxyAuthEnabled") == "Yes") {
        proxy.use_auth = true;
        const std::string password = reveal(get_stdstring(ReadText(config, "ProxyPasswd")));
        proxy.credentials = get_stdstring(ReadText(config, "ProxyUser")) + ":" + password;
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
