// The record of every request the service received, for tests to inspect. Secrets
// (passwords, digests, session keys, the API key) are masked before they are stored.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pvlocal {

struct RecordedRequest {
    std::string method;  // HTTP method
    std::string host;    // Host header without the port, lower case
    std::string target;  // path and query as sent, with secret values masked
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
    std::vector<std::pair<std::string, std::string>> params;   // decoded query, secrets masked
    uint64_t body_size = 0;
    int status = 0;  // status of the reply (as decided before it was written)
    // The session whose key the request carried, named by its number and
    // account (never its key): 0 and empty when it carried none the service
    // knows.
    int session_number = 0;
    std::string session_account;

    // First value, empty when absent.
    std::string Header(const std::string& name) const;
    std::string Param(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    bool HasParam(const std::string& name) const;
};

// The mask that replaces a secret value.
inline constexpr const char* kMask = "***";

// True for query keys whose values are never stored in clear.
bool IsSecretKey(const std::string& name);
// Replaces the values of secret keys in a "path?query" text.
std::string MaskTarget(const std::string& target);

// Keeps the newest requests only, so that a long-running service stays small.
class RequestLog {
public:
    static constexpr size_t kMaxKept = 100000;

    void Add(RecordedRequest request);
    std::vector<RecordedRequest> All() const;
    void Clear();
    // Waits until `count` requests were recorded since the last Clear(); false on
    // time-out. Lets a test wait for a request that another thread sends.
    bool WaitForCount(size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    size_t m_count = 0;
    std::deque<RecordedRequest> m_requests;
};

}  // namespace pvlocal
