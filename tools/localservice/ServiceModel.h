// The in-memory state of the stand-in service: accounts, login tokens, sessions and
// the files its file servers hold. It is a plain data model with no lock of its own:
// LocalService holds one mutex around every use (method handlers run under it, and
// the test API takes it), so handlers can make compound changes safely.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ContentStore.h"
#include "FileBody.h"
#include "TransferModel.h"

namespace pvlocal {

struct Account {
    std::string email;
    std::string password;
    std::string full_name;
    std::string membership_type = "pro";
    int64_t membership_ends = 4102444800;  // 2100-01-01: a paid account that has not ended
    bool capable_upload = true;
    bool capable_download = true;
    bool capable_folders = true;
    bool capable_files = true;
    int32_t chat_ready = 0;
    int64_t bandwidth_left = 100LL * 1024 * 1024 * 1024;
    // The disk figures of the account without its files: the service reports
    // them with the bytes of the files it keeps added to the space used and
    // taken from the space left (ServiceModel::DiskSpaceOf), so that they
    // follow uploads and deletions and outlive a restart.
    int64_t diskspace_left = 50LL * 1024 * 1024 * 1024;
    int64_t diskspace_used = 0;
    int32_t points = 0;
};

struct DiskSpace {
    int64_t used = 0;
    int64_t left = 0;
};

struct LoginToken {
    std::string token;
    int64_t issued = 0;
    bool used = false;
};

struct Session {
    std::string key;
    std::string email;
    int number = 0;  // 1 for the first session the service made, then 2...
    int64_t created = 0;
    int64_t last_used = 0;
    bool expired = false;
};

enum class SessionState { kValid, kMissing, kUnknown, kExpired };

// A stored file of the file servers is a FileBody: its bytes are shared with
// replies in flight, so a reply keeps streaming even when the file is replaced
// meanwhile.

class ServiceModel {
public:
    // Seconds a token may wait for its login, and a session may stay unused.
    static constexpr int64_t kTokenLifetime = 300;
    static constexpr int64_t kSessionIdleLifetime = 3600;

    ServiceModel();

    // The model's clock: the wall clock in seconds plus an offset that tests move on.
    int64_t Now() const;
    void AdvanceClock(int64_t seconds) { m_clock_offset += seconds; }

    // Accounts, keyed by their e-mail address without regard to letter case.
    Account& AddAccount(const std::string& email, const std::string& password);
    Account* FindAccount(const std::string& email);
    // The disk figures the service reports for the account.
    DiskSpace DiskSpaceOf(const Account& account);

    // Tokens are single use and go stale after kTokenLifetime seconds.
    std::string CreateToken();
    // Takes the token (it can never be used again) and says whether it was usable.
    bool ConsumeToken(const std::string& token);

    std::string CreateSession(const std::string& email);
    // Looks a session up and, when it is valid, marks it as used now.
    SessionState CheckSession(const std::string& key, Session** session = nullptr);
    void EndSession(const std::string& key);
    // The session of a key, valid or not, without marking it used; null when unknown.
    const Session* FindSession(const std::string& key) const;
    // Expiry on demand; false when no such session exists.
    bool ExpireSession(const std::string& key);
    void ExpireAllSessions();
    size_t SessionCount() const { return m_sessions.size(); }

    // Applications older than this version ("1.6.3"; empty: no check) are told to
    // upgrade when they send their version.
    void SetMinimumAppVersion(std::string version) { m_min_app_version = std::move(version); }
    bool IsAppVersionTooOld(const std::string& version) const;

    // The file servers' store, keyed by the URL path ("/files/abc/name.bin").
    void PutFile(const std::string& path, std::string bytes);
    FileBytes FindFile(const std::string& path) const;
    bool RemoveFile(const std::string& path);

    // Upload sessions, the files of accounts and their download links.
    TransferModel& Transfers() { return m_transfers; }
    // Folders, files, contacts and sent link e-mails of the accounts.
    ContentStore& Content() { return m_content; }

    // A random text of lower-case hexadecimal digits (2 per byte).
    static std::string RandomHex(size_t bytes);

private:
    static std::string Lower(const std::string& text);

    int64_t m_clock_offset = 0;
    std::string m_min_app_version;
    std::map<std::string, Account> m_accounts;  // by lower-case e-mail
    std::map<std::string, LoginToken> m_tokens;
    std::map<std::string, Session> m_sessions;
    int m_sessions_made = 0;
    std::map<std::string, FileBytes> m_files;
    TransferModel m_transfers;
    ContentStore m_content;
};

}  // namespace pvlocal
