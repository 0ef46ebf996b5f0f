#pragma once

// The speed limits and the proxy of the "Connections" page: loaded from the
// configuration, checked, and saved with the new values applied at once.

#include <wx/string.h>

#include "PVSettingsForms.h"

class wxConfigBase;
class PVPreferencesHost;

class PVConnectionsSettings {
public:
    // The words the type box stands for, by its index.
    static const char* const kProxyTypes[3];
    static constexpr long kMaxRateLimit = 2147483647L;

    bool limitUpload = false;
    wxString uploadLimit = "0";  // the field's text, KB per second
    bool limitDownload = false;
    wxString downloadLimit = "0";

    bool proxyEnabled = false;
    int proxyType = 0;  // index into kProxyTypes
    wxString proxyHost;
    wxString proxyPort;
    bool proxyAuth = false;
    wxString proxyUser;
    wxString proxyPassword;  // clear text while the dialog is open

    // Host, port, user and password are read whatever the type holds, so that
    // saving never wipes a proxy whose type word is unknown.
    static PVConnectionsSettings Load(const wxConfigBase& config);

    // Checks the fields and protects the password; Save may only follow a
    // check that allowed it.
    PVCheckResult Check();
    // Writes every key, then lets the program re-read the limits and the proxy.
    void Save(wxConfigBase& config, PVPreferencesHost& host) const;

private:
    wxString m_protectedPassword;
    wxString m_checkedPort;
    long m_checkedUpload = 0;
    long m_checkedDownload = 0;
};
