// Fault injection for tests: each switch acts on the next N requests that match, and
// all of them are safe to set from any thread while the service runs. Waits that a
// fault adds (delays, stalls) end at once when the service stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pvlocal {

// Count for a switch that acts on every matching request until Clear().
inline constexpr int kEveryRequest = -1;

// Which requests a switch acts on; empty fields match anything.
struct RequestMatch {
    std::string http_method;  // "GET", "PUT", ... ("GET" does not match HEAD)
    std::string host;         // "fs1.localhost" (no port)
    std::string path_prefix;  // "/files/"
    std::string rest_method;  // the "method" query value, "auth.login"
};

// The facts of one request that the switches are matched against.
struct RequestFacts {
    std::string http_method;
    std::string host;
    std::string path;
    std::string rest_method;
    std::vector<std::pair<std::string, std::string>> query;  // decoded
};

// What the switches ask of one request.
struct CannedAnswer {
    int status = 500;
    std::string body;
    std::string content_type;
};

struct FaultPlan {
    std::optional<CannedAnswer> answer;
    std::optional<std::pair<int, std::string>> redirect;  // status, Location
    std::chrono::milliseconds delay{0};
    std::optional<uint64_t> stall_after;  // hold the reply after this many body bytes
    std::optional<uint64_t> cut_after;    // close the connection after this many body bytes
    // Send the body this many bytes at a time, waiting this long before each slice.
    std::optional<std::pair<uint64_t, std::chrono::milliseconds>> trickle;
    bool ignore_range = false;
    // Hold the whole reply, made but unsent, until ReleaseHeld(tag).
    std::optional<std::string> hold;
    // End a range reply this many bytes early, honestly; true: only a range that reaches the end.
    std::optional<std::pair<uint64_t, bool>> short_range;
    // Serve the file as if it were this many bytes longer than stored (and announced).
    std::optional<uint64_t> longer_by;
};

struct HttpReply;

// Applies the switches that change a file server's reply (ShortRangeNext, LongerFileNext) to a
// reply that was made for the request.
void ReshapeFileReply(const FaultPlan& plan, HttpReply& reply);

class FaultSwitches {
public:
    // Answer with this HTTP status (and a short text body).
    void FailNext(int http_status, int count = 1, RequestMatch match = {});
    // Answer with this status and body in place of the real reply: an HTML page, a
    // broken XML document, a reply of a service that changed...
    void AnswerNext(int http_status, std::string body, std::string content_type, int count = 1,
                    RequestMatch match = {});
    // Answer with a redirect: the status (301, 302, 307...) and the Location.
    void RedirectNext(int http_status, std::string location, int count = 1, RequestMatch match = {});
    // Wait this long before answering.
    void DelayNext(std::chrono::milliseconds delay, int count = 1, RequestMatch match = {});
    // Send the headers and the first after_bytes of the body, then hold the reply
    // until ReleaseStalls() or the service stops, then close the connection. A reply
    // without a body (or HEAD) is held before it is sent; one whose body is not
    // longer than after_bytes goes out whole.
    void StallNext(int count = 1, RequestMatch match = {}, uint64_t after_bytes = 0);
    // Send the headers and the first `bytes` of the body, then close the connection.
    void CutAfterBytes(uint64_t bytes, int count = 1, RequestMatch match = {});
    // Answer a range request with 200 and the whole body.
    void IgnoreRangeNext(int count = 1, RequestMatch match = {});
    // Answer ranges short but honestly: a 206 reply ends `bytes` bytes before the end asked for,
    // and its Content-Range and length say so (a range left without a byte, unless it starts at 0,
    // gets an empty 206 ending just before its start). With `at_end_only`, only ranges that reach
    // the end of the file are cut: the last part always a byte short, say.
    void ShortRangeNext(uint64_t bytes, bool at_end_only, int count = 1, RequestMatch match = {});
    // Serve files as if they were `bytes` longer than the service stores and announces them: a
    // range reply names the larger total, a whole reply carries the extra bytes.
    void LongerFileNext(uint64_t bytes, int count = 1, RequestMatch match = {});
    // Send the body `bytes` at a time with a wait of `step` before each slice: a connection that
    // keeps moving, far too slowly to be of use.
    void TrickleNext(uint64_t bytes, std::chrono::milliseconds step, int count = 1, RequestMatch match = {});

    // Holds the whole reply of the next matching requests, unsent, until
    // ReleaseHeld(tag); then it goes out whole. Replies held under different
    // tags can be let go in any order (listings per folder id, say).
    // With a query key, only requests whose key has that value match
    // ("folder_id", "1004").
    void HoldNext(std::string tag, int count = 1, RequestMatch match = {}, std::string query_key = {},
                  std::string query_value = {});
    void ReleaseHeld(const std::string& tag);
    // Waits until at least `count` replies are held under `tag`; false on time-out.
    bool WaitForHeld(const std::string& tag, size_t count, std::chrono::milliseconds timeout);

    // Lets every reply held now go on (to its close).
    void ReleaseStalls();
    // Waits until at least `count` replies are held; false on time-out.
    bool WaitForStalls(size_t count, std::chrono::milliseconds timeout);
    size_t StalledNow() const;
    // Waits until at least `count` replies are inside a delay; false on time-out.
    bool WaitForDelays(size_t count, std::chrono::milliseconds timeout);
    // Removes every switch that is still set.
    void Clear();

    // Used by the service for each request.
    FaultPlan Take(const RequestFacts& facts);
    // Waits for the delay; false when the service stopped meanwhile.
    bool Delay(std::chrono::milliseconds delay);
    // Holds the caller until the stalls are released or the service stops.
    void HoldStalled();
    // Holds the caller until its tag is released or the service stops.
    void HoldTagged(const std::string& tag);
    // Ends every wait, and makes later ones return at once (the service is stopping).
    void Shutdown();
    // Lets waits work again (the service starts again).
    void Resume();

private:
    enum class Kind {
        kFail,
        kRedirect,
        kDelay,
        kStall,
        kCut,
        kIgnoreRange,
        kTrickle,
        kHold,
        kShortRange,
        kLongerFile,
        kCount
    };
    struct Switch {
        Switch(Kind switch_kind, RequestMatch switch_match, int count)
            : kind(switch_kind), match(std::move(switch_match)), remaining(count) {}
        Kind kind;
        RequestMatch match;
        int remaining;
        int status = 0;
        std::string location;
        std::string body;
        std::string content_type;
        std::chrono::milliseconds delay{0};
        uint64_t bytes = 0;
        std::pair<std::string, std::string> query;  // key and value, or none
    };

    void Add(Switch fault);
    static bool Matches(const Switch& fault, const RequestFacts& facts);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Switch> m_switches;
    uint64_t m_release_generation = 0;
    size_t m_stalled = 0;
    size_t m_delayed = 0;
    std::map<std::string, uint64_t> m_hold_generation;
    std::map<std::string, size_t> m_held;
    bool m_shutdown = false;
};

}  // namespace pvlocal
