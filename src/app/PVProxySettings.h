#pragma once

// The proxy that the configuration's proxy keys describe.

#include <functional>
#include <string>

#include "libparcelviaapi.h"

class wxConfigBase;

// Turns the stored, protected proxy password back into the password.
using PVRevealPassword = std::function<std::string(const std::string& stored)>;

// Reads "ProxyEnabled", "ProxyType", "ProxyHost", "ProxyPort",
// "ProxyAuthEnabled", "ProxyUser" and "ProxyPasswd" from the root group.
// Every comparison is case-sensitive; an unknown type switches the proxy off.
libpvapi::ProxyInfo ReadProxySettings(const wxConfigBase& config, const PVRevealPassword& reveal);

// The reveal function of the program: the per-user secret store.
PVRevealPassword StoredPasswordRevealer();
