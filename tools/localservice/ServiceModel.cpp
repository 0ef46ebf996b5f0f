/*
 * Holds accounts, login tokens, sessions and files in maps and decides whether a token or session
 * still counts. Both are judged against Now(), so moving the clock offset ages them without
 * waiting. CreateSession asks for neither a consumed token nor an existing account, so its caller
 * has to check those first. Pointers and references handed out lead into the maps and last until
 * their entry is erased.
 */
#include "ServiceModel.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "Hex.h"

namespace pvlocal {

ServiceModel::ServiceModel() = default;

int64_t ServiceModel::Now() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() + m_clock_offset;
}

std::string ServiceModel::Lower(const std::string& text) {
    std::string out = text;
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string ServiceModel::RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return pvplatform::HexEncode(raw);
}

Account& ServiceModel::AddAccount(const std::string& email, const std::string& password) {
    // An address already present, in whatever letter case, reuses its entry: the e-mail spelling
    // and password are replaced, while quotas and other fields stay.
    Account& account = m_accounts[Lower(email)];
    account.email = email;
    account.password = password;
    return account;
}

Account* ServiceModel::FindAccount(const std::string& email) {
    const auto it = m_accounts.find(Lower(email));
    return it == m_accounts.end() ? nullptr : &it->second;
}

DiskSpace ServiceModel::DiskSpaceOf(const Account& account) {
    const auto kept = static_cast<int64_t>(m_transfers.BytesOf(account.email));
    // With the default 50 GiB left and 1 GiB of files this gives 1 GiB used and 49 GiB left.
    // Nothing clamps the result, so the space left can become negative.
    return DiskSpace{account.diskspace_used + kept, account.diskspace_left - kept};
}

std::string ServiceModel::CreateToken() {
    // Spent and stale tokens are refused whether they are kept or not; dropping them
    // keeps a long-running service small.
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        // The age limit matches ConsumeToken: at 300 seconds a token is kept and still usable, at
        // 301 it is dropped here and refused there.
        if (it->second.used || Now() - it->second.issued > kTokenLifetime) {
            it = m_tokens.erase(it);
        } else {
            ++it;
        }
    }
    LoginToken token;
    token.token = RandomHex(16);
    token.issued = Now();
    m_tokens[token.token] = token;
    return token.token;
}

bool ServiceModel::ConsumeToken(const std::string& token) {
    const auto it = m_tokens.find(token);
    if (it == m_tokens.end()) {
        return false;
    }
    const bool usable = !it->second.used && Now() - it->second.issued <= kTokenLifetime;
    it->second.used = true;
    return usable;
}

std::string ServiceModel::CreateSession(const std::string& email) {
    Session session;
    session.key = RandomHex(20);
    session.email = email;
    session.number = ++m_sessions_made;
    session.created = session.last_used = Now();
    m_sessions[session.key] = session;
    return session.key;
}

SessionState ServiceModel::CheckSession(const std::string& key, Session** session) {
    if (key.empty()) {
        return SessionState::kMissing;
    }
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end()) {
        return SessionState::kUnknown;
    }
    Session& found = it->second;
    // Idle time counts from the last valid check, so steady use keeps a session alive. The flag
    // makes expiry final: a later change of the clock cannot revive the key.
    if (found.expired || Now() - found.last_used > kSessionIdleLifetime) {
        found.expired = true;
        return SessionState::kExpired;
    }
    found.last_used = Now();
    if (session != nullptr) {
        *session = &found;
    }
    return SessionState::kValid;
}

const Session* ServiceModel::FindSession(const std::string& key) const {
    const auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : &it->second;
}

void ServiceModel::EndSession(const std::string& key) {
    m_sessions.erase(key);
}

bool ServiceModel::ExpireSession(const std::string& key) {
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end()) {
        return false;
    }
    it->second.expired = true;
    return true;
}

void ServiceModel::ExpireAllSessions() {
    for (auto& entry : m_sessions) {
        entry.second.expired = true;
    }
}

namespace {

// The dotted numbers of a version text; a part that is not a number counts as 0.
std::vector<long> VersionParts(const std::string& version) {
    std::vector<long> parts;
    size_t start = 0;
    // The bound includes size() so that an empty last part is read too: "1." gives {1, 0} and an
    // empty text gives {0}.
    while (start <= version.size()) {
        auto end = version.find('.', start);
        if (end == std::string::npos) {
            end = version.size();
        }
        parts.push_back(std::strtol(version.substr(start, end - start).c_str(), nullptr, 10));
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool ServiceModel::IsAppVersionTooOld(const std::string& version) const {
    if (m_min_app_version.empty() || version.empty()) {
        return false;
    }
    std::vector<long> have = VersionParts(version);
    std::vector<long> need = VersionParts(m_min_app_version);
    const size_t size = std::max(have.size(), need.size());
    // A vector that is a prefix of another compares as less, so without the added zeros "1.6"
    // would count as older than "1.6.0". Comparing numbers, not text, puts "1.10" after "1.9".
    have.resize(size, 0);
    need.resize(size, 0);
    return have < need;
}

void ServiceModel::PutFile(const std::string& path, std::string bytes) {
    m_files[path] = FileBody::InMemory(std::move(bytes));
}

FileBytes ServiceModel::FindFile(const std::string& path) const {
    const auto it = m_files.find(path);
    return it == m_files.end() ? nullptr : it->second;
}

bool ServiceModel::RemoveFile(const std::string& path) {
    return m_files.erase(path) > 0;
}

}  // namespace pvlocal
