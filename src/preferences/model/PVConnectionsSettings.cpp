/*
 * Carries the speed limits and the proxy between the configuration, the page's fields and the
 * running program. Load fills the public fields, Check validates them and puts the converted
 * limits, the port and the protected password into private members, and Save writes those members
 * instead of the raw texts. Save reports no error and does not check again, so a field edited
 * after Check would leave the private members stale.
 */
#include "PVConnectionsSettings.h"

#include <wx/confbase.h>
#include <wx/intl.h>

#include "PVPreferencesHost.h"
#include "PVProtectedPassword.h"

const char* const PVConnectionsSettings::kProxyTypes[3] = {"HTTP", "SOCKS4", "SOCKS5"};

namespace {

// Compares case-sensitively. An empty or unknown word becomes index 0, "HTTP", which Save then
// writes unless another type is chosen.
int ProxyTypeIndex(const wxString& word) {
    for (int i = 0; i < 3; ++i) {
        if (word == PVConnectionsSettings::kProxyTypes[i]) {
            return i;
        }
    }
    return 0;
}

// A host name or address goes into "host:port" for the client library:
// blanks, "/" and "@" would make it another address.
bool IsUsableProxyHost(const wxString& host) {
    if (host.empty()) {
        return false;
    }
    for (const wxUniChar c : host) {
        if (c == ' ' || c == '\t' || c == '/' || c == '@' || c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

PVCheckResult BadLimit(const wxString& which) {
    return PVCheckResult::Refuse(
        wxString::Format(
            _("The %s speed limit is not a valid value.\n\nPlease specify a whole number of KBps "
              "from 0 to 2147483647."),
            which),
        _("Invalid speed limit"));
}

}  // namespace

PVConnectionsSettings PVConnectionsSettings::Load(const wxConfigBase& config) {
    PVConnectionsSettings s;
    const long upload = ReadLong(config, "RateLimitUpload", 0);
    const long download = ReadLong(config, "RateLimitDownload", 0);
    // A stored limit of 0 or less means no limit: the box is off and the field shows 0, so a
    // negative number does not reach the text.
    s.limitUpload = upload > 0;
    s.uploadLimit = wxString::Format("%ld", upload > 0 ? upload : 0L);
    s.limitDownload = download > 0;
    s.downloadLimit = wxString::Format("%ld", download > 0 ? download : 0L);
    s.proxyEnabled = ReadFlag(config, "ProxyEnabled", "No");
    s.proxyType = ProxyTypeIndex(ReadText(config, "ProxyType"));
    s.proxyHost = ReadText(config, "ProxyHost");
    s.proxyPort = ReadText(config, "ProxyPort");
    s.proxyAuth = ReadFlag(config, "ProxyAuthEnabled", "No");
    s.proxyUser = ReadText(config, "ProxyUser");
    s.proxyPassword = ReadProtectedPassword(config, "ProxyPasswd");
    return s;
}

PVCheckResult PVConnectionsSettings::Check() {
    // Starting from 0 stores a switched-off limit as 0. Its text is not parsed then, so leftover
    // text beside an unchecked box cannot block OK.
    m_checkedUpload = 0;
    if (limitUpload) {
        const auto value = ParseWholeNumber(uploadLimit, 0, kMaxRateLimit);
        if (!value) {
            return BadLimit(_("upload"));
        }
        m_checkedUpload = *value;
    }
    m_checkedDownload = 0;
    if (limitDownload) {
        const auto value = ParseWholeNumber(downloadLimit, 0, kMaxRateLimit);
        if (!value) {
            return BadLimit(_("download"));
        }
        m_checkedDownload = *value;
    }
    // With the proxy off the port is kept as typed, even if it is no number; with it on, the
    // parsed number replaces the text below.
    m_checkedPort = proxyPort;
    if (proxyEnabled) {
        if (!IsUsableProxyHost(proxyHost)) {
            return PVCheckResult::Refuse(
                _("The proxy host is not a valid value.\n\nPlease specify a host name "
                  "or address without blanks, \"/\" or \"@\"."),
                _("Invalid proxy host"));
        }
        const auto port = ParseWholeNumber(proxyPort, 1, 65535);
        if (!port) {
            return PVCheckResult::Refuse(
                _("The proxy port is not a valid value.\n\nPlease specify a valid port number."),
                _("Invalid proxy port"));
        }
        m_checkedPort = wxString::Format("%ld", *port);
        // In "user:password" credentials the first colon ends the user name, so one inside the
        // name would move the split.
        if (proxyAuth && proxyUser.Contains(":")) {
            return PVCheckResult::Refuse(
                _("The proxy user name cannot contain \":\".\n\nPlease specify another user name."),
                _("Invalid proxy user"));
        }
    }
    // Runs even with the proxy off, because Save writes the password key in every case; a failure
    // here therefore refuses the whole form.
    wxString error;
    const auto stored = ProtectPassword(proxyPassword, &error);
    if (!stored) {
        return PasswordNotProtected(error);
    }
    m_protectedPassword = *stored;
    return PVCheckResult::Fine();
}

void PVConnectionsSettings::Save(wxConfigBase& config, PVPreferencesHost& host) const {
    config.Write("/RateLimitUpload", m_checkedUpload);
    config.Write("/RateLimitDownload", m_checkedDownload);
    // The host re-reads the keys, so this must come after both limit writes; ApplyProxySettings
    // likewise waits for the last proxy key.
    host.ReadRateLimits();
    WriteFlag(config, "ProxyEnabled", proxyEnabled);
    // An index outside 0 to 2, such as -1, falls back to "HTTP" instead of reading beyond the
    // table.
    config.Write("/ProxyType", wxString(kProxyTypes[proxyType >= 0 && proxyType < 3 ? proxyType : 0]));
    config.Write("/ProxyHost", proxyHost);
    config.Write("/ProxyPort", m_checkedPort);
    WriteFlag(config, "ProxyAuthEnabled", proxyAuth);
    config.Write("/ProxyUser", proxyUser);
    config.Write("/ProxyPasswd", m_protectedPassword);
    host.ApplyProxySettings();
}
