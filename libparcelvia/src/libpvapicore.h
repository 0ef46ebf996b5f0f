// The HTTP(S) transport of the client library: one exchange with libcurl's easy interface, with retries,
// resumption, redirects, stall detection and the transfer log hidden from the callers.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "libparcelviaapi.h"

namespace libpvapi {
namespace core {

// Attempts every caller gives a transfer (so at most four attempts in all).
constexpr int kAttempts = 3;
// Piece size of a chunked upload unless one between 1 and kDefaultPieceSize - 1 is handed in.
constexpr int64_t kDefaultPieceSize = 1048576;
// Most redirects one transfer follows, in all.
constexpr int kMaxRedirects = 10;

// How a transfer ended, for callers that must act on it (the texts of `response` are for people).
enum class Outcome {
    kComplete,       // a service reply, a whole download, or an upload's final reply carrying a file id
    kPartial,        // the range or the part of the file asked for moved whole
    kStopped,        // the progress callback asked to stop
    kTimedOut,       // the transfer moved too little for the stall limit, on every attempt
    kNewLinkNeeded,  // the download address is spent: ask the service for a new one
    kRefused,        // a redirect out of the service's domain, or an upload address that expired
    // The local file failed it: a download's file refused bytes (a full disk, a size limit), or an
    // upload's file ended or could not be read before its measured size. Trying again cannot help.
    kLocalFileFailed,
    kFailed,
};

// The result of one transport run.
struct TransferResult {
    int32_t code = 0;      // libcurl's result code of the last attempt, 0 success, -1 a failure found here
    std::string response;  // the reply text or the transport's result text
    std::string log;       // the whole story of the exchange, secrets masked
    Outcome outcome = Outcome::kFailed;
    long status = 0;   // HTTP status of the last reply (libcurl's response code); 0 without a reply
    std::string body;  // the body of the last reply, when it was kept (service requests, uploads)
    // Outcome::kLocalFileFailed: the system's error (0 for an upload's file that merely ended early).
    int local_errno = 0;
    // Upload: the most bytes the service said it holds (TransferRequest::service_count).
    int64_t service_count = -1;
};

// The file id of an upload's final reply: the text after "file_id=" at the start of a line, up to the
// line's end. Empty when there is no such line or the id is not made of letters and digits only.
std::string FinalReplyFileId(const std::string& body);

// The arguments of one transfer.
struct TransferRequest {
    int attempts = kAttempts;  // how many more attempts may follow a failed one
    ProxyInfo proxy;
    std::string url;
    std::string user_agent;
    bool upload = false;
    FILE* file = nullptr;  // null: a service request whose reply comes back as text
    // Upload: the first byte sent. Download: the first byte asked for.
    uint64_t offset = 0;
    // Upload only: at most this many bytes from `offset`; 0 = to the end of the file.
    int64_t length = 0;
    // Download only: the last byte asked for (inclusive), or kToEndOfFile. With offset 0 and kToEndOfFile
    // no range is asked for.
    int64_t last = kToEndOfFile;
    bool chunked = false;       // upload in pieces
    bool discard_body = false;  // no file: the reply body is read and dropped, only the headers are kept
    // Download only: the size of the whole file where the service named it, -1 when it is not known.
    // A reply naming another total is refused, and a download to the end of the file is whole only
    // when the file then holds exactly this many bytes.
    int64_t expected_size = -1;
    ProgressCallback callback = nullptr;
    void* user = nullptr;
    std::string log;  // text the log begins with
    // Upload: ask the service where it stands before sending, even at offset 0 (an address used
    // before, or a retry after a 409 or after a query that failed).
    bool resume_query = false;
    // Upload: the service itself named `offset` (the answer to a resume query), so no query
    // is made. Every other start at a non-zero offset asks first.
    bool offset_confirmed = false;
    int64_t piece_size = 0;  // likewise
    // Upload: the file's size, measured once at the transfer's first attempt (-1 before); every later
    // attempt announces the same size, so that a file that shrinks meanwhile is found short.
    int64_t measured_size = -1;
    // Upload: the most bytes the service has said it holds so far (an answer to a resume query, a
    // piece's confirmation); -1 while it has said nothing.
    int64_t service_count = -1;

    // Helpers that fill the fields that matter for each kind of exchange.
    static TransferRequest ServiceRequest(const ProxyInfo& proxy, const std::string& url,
                                          const std::string& user_agent);
    static TransferRequest Download(const ProxyInfo& proxy, const std::string& url,
                                    const std::string& user_agent, FILE* file, ByteRange range,
                                    ProgressCallback callback, void* user);
    static TransferRequest Upload(const ProxyInfo& proxy, const std::string& url,
                                  const std::string& user_agent, FILE* file, uint64_t offset, int64_t length,
                                  bool chunked, ProgressCallback callback, void* user);
};

struct Attempt;

// Made for one transfer with the client object's settings, then discarded.
class Transport {
public:
    explicit Transport(TransportSettings settings);

    // Runs the transfer with its attempts, redirects and resumptions until a final result. A proxy
    // without a valid type ("Proxy enabled but no type specified.", "Invalid proxy type") fails at once.
    TransferResult Transfer(const TransferRequest& request);

    const TransportSettings& Settings() const { return m_settings; }
    // Waits the pause between attempts (the settings' wait, or a real sleep).
    void Pause();

private:
    // Runs one attempt; false when it could not be made at all (its reason in the attempt).
    bool RunAttempt(TransferRequest& request, Attempt& attempt);
    int64_t Now() const;

    TransportSettings m_settings;
};

// Number helpers of the upload protocol.
// -1 when the marker does not occur; else the 64-bit number read after its first occurrence.
int64_t NumberAfterMarker(const std::string& text, const std::string& marker);
// The number the reply body begins with (-1 without "\r\n\r\n").
int64_t NumberAfterHeaders(const std::string& text);
// The number the body's second line begins with; -1 without a body or without a line feed in it.
int64_t SecondLineNumber(const std::string& text);
// Size of the file by seeking to its end and back to its start; -1 when that fails.
int64_t FileSize(FILE* file);

// Decides alone what a secret is in a query, a reply or a log holding both: replaces the values of names
// ending in "session_key", "password", "api_key", "token" or "upload_identifier" with a mask wherever
// they stand as query keys (up to the next "&"), as attributes of a tag, as the text of an element, or
// as "name: value", "name = value" and quoted pairs; and the token part of an address of any scheme, also
// of one written percent-encoded.
std::string MaskSecrets(const std::string& text);

// Why a file may not be sent to (`upload`) or fetched from `url`, empty when it may: only an https
// address, or an http one where the service endpoint itself is http. The reason names the address
// masked.
std::string RefusedFileAddress(const std::string& url, bool plain_http_allowed, bool upload);

// Whether a redirect target may be followed: an absolute http(s) URL without user-info whose host is one
// label + "." + `domain`, and no step down from https to http. `why` gets the reason when it may not.
bool IsAcceptableRedirect(const std::string& from_url, const std::string& target, const std::string& domain,
                          std::string* why);
// Resolves a relative target against the URL it came from; absolute targets come back unchanged.
// Empty when it cannot be parsed.
std::string ResolveRedirect(const std::string& from_url, const std::string& target);

}  // namespace core
}  // namespace libpvapi
