#pragma once

// Whether the program runs, and the account it is logged in with: the record
// of the last login or reply (empty while logged out) and what it allows.
// The running flag is read from any thread.

#include <wx/string.h>

#include <atomic>
#include <string>

#include "libparcelviaapi.h"

class PVAccountState {
public:
    bool IsRunning() const { return m_running.load(); }
    void SetRunning(bool running) { m_running.store(running); }

    const libpvapi::AuthInfo& GetAuthInfo() const { return m_auth; }
    void SetAuthInfo(const libpvapi::AuthInfo& auth) { m_auth = auth; }
    libpvapi::AuthInfo& EditAuthInfo() { return m_auth; }

    bool IsLoggedIn() const { return !m_auth.session_key.empty(); }
    // Empty while logged out.
    const std::string& GetSession() const { return m_auth.session_key; }
    bool CanUpload() const { return m_auth.capable_upload; }
    bool CanDownload() const { return m_auth.capable_download; }
    bool CanUseFolders() const { return m_auth.capable_folders; }
    bool IsBusinessAccount() const { return m_auth.membership_type == "business"; }
    // The account's type, as the service names it.
    wxString GetAccountType() const { return wxString::FromUTF8(m_auth.membership_type.c_str()); }

private:
    std::atomic<bool> m_running{false};
    libpvapi::AuthInfo m_auth;
};
