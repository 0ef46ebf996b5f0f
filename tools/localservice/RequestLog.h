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
    using Clock = std::chrono::steady_clock;

    uint64_t serial = 0;  // 1 for the first request the service received, and on
    std::string method;   // HTTP method
    std::string host;     // Host header without the port, lower case
    std::string target;   // path and query as sent, with secret values masked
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
    // When the service began to handle the request, and when its reply was
    // written whole or given up (the connection ended); `ended` stays at the
    // epoch while the reply is still being sent.
    Clock::time_point started{};
    Clock::time_point ended{};

    bool HasEnded() const { return ended != Clock::time_point{}; }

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

// A request's target as the request log file holds it, for a reader who is not the test that ran the
// service: the values the program's own log masks (names ending in password, token, session_key,
// api_key or upload_identifier, and extra_info) masked, and the token of an upload address ("u") or of a
// download link ("/dl/TOKEN/") given as a short fingerprint that tells two addresses apart without
// revealing either.
std::string LoggedTarget(const std::string& target);
// The request's line in the request log file: serial, method, host, LoggedTarget, status and, for a
// piece of an upload, its Content-Range.
std::string LoggedLine(const RecordedRequest& request);

// Keeps the newest requests only, so that a long-running service stays small.
class RequestLog {
public:
    static constexpr size_t kMaxKept = 100000;

    // Keeps the request and gives it its serial number.
    uint64_t Add(RecordedRequest request);
    // The reply to request `serial` has been sent whole or given up.
    void MarkEnded(uint64_t serial);
    std::vector<RecordedRequest> All() const;
    void Clear();
    // Waits until the replies of at most `still_open` recorded requests are
    // still being sent; false on time-out.
    bool WaitForEnded(std::chrono::milliseconds timeout, size_t still_open = 0) const;
    // Waits until `count` requests were recorded since the last Clear(); false on
    // time-out. Lets a test wait for a request that another thread sends.
    bool WaitForCount(size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    size_t m_count = 0;
    uint64_t m_serial = 0;
    size_t m_open = 0;  // requests kept whose replies have not ended
    std::deque<RecordedRequest> m_requests;
};

}  // namespace pvlocal
