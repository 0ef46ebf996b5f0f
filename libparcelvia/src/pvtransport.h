// The inside of the transport, shared by its parts: the curl handle and its callbacks, the piece loop of
// chunked uploads, the retry policy and the attempt loop. Nothing outside the library includes this.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "libpvapicore.h"

namespace libpvapi {
namespace core {

inline constexpr const char* kUserStopText = "file paused ok";
inline constexpr const char* kNewLinkText = "get new link";
inline constexpr const char* kOutsideText = "redirect outside: ";
inline constexpr const char* kExpiredText = "upload link expired";
inline constexpr const char* kPartialText = "partial transfer ok";
inline constexpr int64_t kLargestPiece = 10485760;
inline constexpr int64_t kSmallestPiece = 104857;
inline constexpr int64_t kLastPieceBackOff = 1024;

inline bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

inline bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

inline std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

inline std::string Decimal(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

struct ProgressData;

// What the write, header, read and seek callbacks share for one request.
struct TransferData {
    std::string buffer;   // header lines, and the body unless it goes to the file or is dropped
    std::string headers;  // header lines only, to find the final response's status and headers
    bool upload = false;
    FILE* file = nullptr;
    uint64_t file_bytes = 0;  // read from (upload) or written to (download) the file in this request
    uint64_t read_limit = 0;  // 0 = no limit
    bool piece = false;       // a piece of a chunked upload: the read limit ends the body
    bool discard_body = false;
    std::size_t cap = 0;  // most bytes the buffer may hold
    bool cap_exceeded = false;
    bool out_of_memory = false;
    bool write_failed = false;  // the file refused bytes (a full disk, a size limit)
    int write_errno = 0;
    // Upload: where the file ended when it was measured for the transfer. A read that ends before
    // it (the file shrank meanwhile, or cannot be read) ends the upload: what was announced can no
    // longer be sent, and asking again cannot help.
    int64_t source_end = -1;
    bool source_short = false;
    int read_errno = 0;            // why the file could not be read; 0 when it ended early
    int64_t source_position = -1;  // where reading it stopped
    // Download checks made when the first body bytes arrive (and again after the request).
    CURL* handle = nullptr;
    bool body_checked = false;
    bool body_to_file = false;  // false for a 3xx reply or a refused range: nothing reaches the file
    bool ranged = false;
    uint64_t range_start = 0;
    int64_t range_last = -1;     // last byte asked for, -1: to the end
    std::string refusal;         // why the body was refused
    int64_t expected_size = -1;  // the whole file's size where it is known
    bool size_mismatch = false;  // the reply names another size: asking again cannot help
    // Set when the caller wants progress: a download reports each block it writes (see
    // ReportWrittenBytes).
    ProgressData* progress = nullptr;
};

struct ProgressData {
    ProgressCallback callback = nullptr;
    void* user = nullptr;
    int64_t base_offset = 0;
    bool upload = false;
    int64_t stall_start = 0;
    int64_t last_done = 0;
    bool go_on = true;
    bool timed_out = false;
    int64_t stall_limit = 0;
    // A file transfer that stays below this many bytes per second for the whole stall limit is held up
    // as surely as one that moves nothing (0: no such check).
    int64_t least_rate = 0;
    int64_t window_start = 0;  // when the current rate window began (0: not yet)
    int64_t window_done = 0;   // bytes done when it began
    std::function<int64_t()> now;
    // The caller has heard where this request starts (base_offset), before any of its bytes.
    bool start_reported = false;
    // An answer other than 0 or -1 to a report of written bytes, for the progress function to give.
    int32_t held_answer = 0;
};

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// One run of a request (or of the pieces of a chunked upload) on one handle.
struct Attempt {
    TransferData data;
    ProgressData progress;
    CurlHandle handle;
    HeaderList header_list;
    std::string url;  // with what this attempt appended
    bool resume_query = false;
    int64_t file_size = -1;
    long status = 0;
    curl_off_t upload_length = -1;
    curl_off_t content_length = -1;  // the length the reply announced, -1 none
    bool chunked_reply = false;      // the reply's end is marked by its chunked encoding
    int32_t code = 0;
    std::string text;
    bool no_retry = false;
};

// --- URLs (redirect policy) ---
// The address with each "." or ".." step of its path percent-encoded, so that it reaches the server
// as given instead of being collapsed into a shorter path.
std::string WithDotSegmentsEncoded(const std::string& url);
std::string UrlPart(CURLU* url, CURLUPart part);
// Parses `target`, relative ones against `base`; null when it is no URL.
CurlUrl ParseUrl(const std::string& base, const std::string& target);

// --- The curl handle and its callbacks ---
// The value of a header of the final reply, matched by name without regard to letter case.
bool FindHeader(const std::string& headers, const std::string& name, std::string* value);
// Decides, once the status of a download's reply is known, whether its body may reach the file.
void CheckDownloadBody(TransferData& data);
// The same with the status given: never for a redirect, and for a range only when the reply is 206 with a
// Content-Range that starts at the asked offset (and names the announced total, where one is known).
void JudgeDownloadBody(TransferData& data, long status);
// Why the proxy settings cannot be used; empty when they can (or when no proxy is enabled).
std::string ProxyProblem(const ProxyInfo& proxy);
// Sets the options of one request on a handle (after a reset for a further piece). False with the
// reason in `why` when the request cannot be made at all (a proxy without a valid type).
bool SetupHandle(CURL* handle, const TransportSettings& settings, const TransferRequest& request,
                 Attempt& attempt, uint64_t offset, int64_t length, bool piece, std::string* why);
// Why the file refused the download's bytes.
std::string WriteFailureText(const TransferData& data);
// Why an upload's file could not be sent whole.
std::string SourceShortText(const TransferData& data);
// The reason a perform ended, for the reply text: libcurl's text plus what the callbacks saw.
std::string FailureText(const Attempt& attempt);

// --- Requests ---
bool HasFile(const TransferRequest& request);
// An upload or a download (into a file or not), as against a request to the service's endpoint.
bool IsFileTransfer(const TransferRequest& request);
bool IsRanged(const TransferRequest& request);
std::string DirectionText(const TransferRequest& request);

// The body of the reply in the attempt's buffer (the buffer holds the header lines first).
std::string ReplyBody(const Attempt& attempt);
// Whether an upload's reply is its final one: a "file_id=" line or a "file_id" element.
bool IsFinalUploadReply(const std::string& body);

// --- The piece loop of a chunked upload ---
// What the service's reply to one piece (sent from `offset`, `piece_size` bytes, completed with a status
// of 200 or lower) says about the next piece.
struct PieceVerdict {
    bool final_reply = false;  // the service took the piece as the end of the upload
    bool failed = false;       // the reply holds no usable count: the piece failed
    int64_t confirmed = -1;    // the count of bytes the service holds
    int64_t offset = 0;        // where the next piece starts
    int64_t piece_size = 0;    // its size, between 1 and kLargestPiece when the piece did not fail
    std::string log;           // the lines for the transfer log
};
PieceVerdict JudgePieceReply(const std::string& reply, const std::string& body, int64_t offset,
                             int64_t piece_size);

// Sends pieces until the rest is smaller than one; true when the attempt has its final answer already
// (a final reply, an error status, a stop or too many failures), false when the rest is set up on the
// handle as one whole upload for the caller to perform.
bool RunPieces(const TransportSettings& settings, TransferRequest& request, Attempt& attempt,
               int64_t piece_size);

// Why a download that ended without an error is not whole; empty when it is.
std::string IncompleteDownload(const TransferRequest& request, Attempt& attempt);

// --- The retry policy ---
// What follows one attempt: the final result, or the next request to run.
struct Step {
    bool again = false;
    bool pause_first = false;  // a retry waits the pause first; a redirect or a resume does not
    TransferRequest next;
    int hops_left = 0;
    TransferResult result;
};
Step JudgeAttempt(const TransportSettings& settings, TransferRequest request, Attempt& attempt,
                  const std::string& original_url, int hops_left);

}  // namespace core
}  // namespace libpvapi
