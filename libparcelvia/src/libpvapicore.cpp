// The transport's attempt loop: each attempt runs one request (or the pieces of a chunked upload) on a
// fresh handle, and the retry policy decides what follows it, until a final result.
#include "libpvapicore.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "pvtransport.h"

namespace libpvapi {
namespace core {

namespace {

// The address without the "&filesize=" fields an earlier resume query added.
std::string WithoutFileSize(std::string url) {
    // After an erase the search resumes at the same position, because the text behind the removed
    // field has slid into it. "a?x=1&filesize=5&filesize=7&y=2" becomes "a?x=1&y=2"; a field that
    // ends the address is cut to the end.
    for (std::size_t pos = url.find("&filesize="); pos != std::string::npos;
         pos = url.find("&filesize=", pos)) {
        const std::size_t end = url.find('&', pos + 1);
        url.erase(pos, end == std::string::npos ? std::string::npos : end - pos);
    }
    return url;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Helpers

int64_t NumberAfterMarker(const std::string& text, const std::string& marker) {
    // Parsing starts directly behind the first occurrence of the marker; -1 tells the caller that
    // the marker is absent.
    const std::size_t found = text.find(marker);
    if (found == std::string::npos) {
        return -1;
    }
    return ParseInt64(text.substr(found + marker.size()));
}

int64_t NumberAfterHeaders(const std::string& text) {
    return NumberAfterMarker(text, "\r\n\r\n");
}

// Skips the four characters of the blank line, then reads behind the first newline of the body. A
// body "0\n1234" gives 1234, while a body of one line without a newline gives -1.
int64_t SecondLineNumber(const std::string& text) {
    const std::size_t found = text.find("\r\n\r\n");
    if (found == std::string::npos) {
        return -1;
    }
    return NumberAfterMarker(text.substr(found + 4), "\n");
}

// Measures by seeking to the end, so the caller's file position is lost: on success the file
// stands at its start. A null file or a failed seek gives -1.
int64_t FileSize(FILE* file) {
    if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        return -1;
    }
    return static_cast<int64_t>(size);
}

// ---------------------------------------------------------------------------------------------------------
// Requests

TransferRequest TransferRequest::ServiceRequest(const ProxyInfo& proxy, const std::string& url,
                                                const std::string& user_agent) {
    TransferRequest request;
    request.proxy = proxy;
    request.url = url;
    request.user_agent = user_agent;
    return request;
}

// A negative start is taken as 0, and an open-ended range is stored as kToEndOfFile, which
// IsRanged and IncompleteDownload test for. The file is only borrowed and must stay open for the
// whole transfer.
TransferRequest TransferRequest::Download(const ProxyInfo& proxy, const std::string& url,
                                          const std::string& user_agent, FILE* file, ByteRange range,
                                          ProgressCallback callback, void* user) {
    TransferRequest request = ServiceRequest(proxy, url, user_agent);
    request.file = file;
    request.offset = static_cast<uint64_t>(std::max<int64_t>(range.offset, 0));
    request.last = range.ToEndOfFile() ? kToEndOfFile : range.last;
    request.callback = callback;
    request.user = user;
    return request;
}

// Does not mark the offset as confirmed. RunAttempt therefore sends a resume query before any file
// data when the offset is not 0 and nothing has confirmed it since.
TransferRequest TransferRequest::Upload(const ProxyInfo& proxy, const std::string& url,
                                        const std::string& user_agent, FILE* file, uint64_t offset,
                                        int64_t length, bool chunked, ProgressCallback callback, void* user) {
    TransferRequest request = ServiceRequest(proxy, url, user_agent);
    request.upload = true;
    request.file = file;
    request.offset = offset;
    request.length = length;
    request.chunked = chunked;
    request.callback = callback;
    request.user = user;
    return request;
}

// Walks the body line by line, and the first line starting with the key decides: a bad id there
// gives an empty string, and later lines are not tried. In "ok\nfile_id=ab12\r\n" the second line
// starts at 3 and ends at 16, so five characters "ab12\r" are taken and the carriage return is
// dropped.
std::string FinalReplyFileId(const std::string& body) {
    static const std::string kKey = "file_id=";
    for (std::size_t line = 0; line < body.size();) {
        // The minimum turns "no newline found" into the end of the body, so an unterminated last
        // line is still read.
        const std::size_t end = std::min(body.find('\n', line), body.size());
        if (body.compare(line, kKey.size(), kKey) == 0) {
            std::string id = body.substr(line + kKey.size(), end - line - kKey.size());
            if (!id.empty() && id.back() == '\r') {
                id.pop_back();
            }
            // The parameter is unsigned because std::isalnum is undefined for negative values,
            // which a plain char can hold.
            const bool valid = !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
                return std::isalnum(c) != 0;
            });
            return valid ? id : std::string();
        }
        line = end + 1;
    }
    return std::string();
}

// The buffer is expected to begin with the collected headers, and what follows them is the body.
// If it begins otherwise, the result is empty rather than a wrongly cut text.
std::string ReplyBody(const Attempt& attempt) {
    const std::string& buffer = attempt.data.buffer;
    const std::size_t headers = attempt.data.headers.size();
    return buffer.compare(0, headers, attempt.data.headers) == 0 ? buffer.substr(headers) : std::string();
}

// Accepts the plain form only at the start of a line, so "old_file_id=" does not count, but the
// tag form anywhere. The id itself is not checked here; FinalReplyFileId does that for the plain
// form.
bool IsFinalUploadReply(const std::string& body) {
    if (body.compare(0, 8, "file_id=") == 0 || Contains(body, "\nfile_id=")) {
        return true;
    }
    return Contains(body, "<file_id>");
}

// An empty result means that the download is complete; otherwise the text says why not. With 1000
// bytes announced and 600 received, the first check reports 600 of 1000.
std::string IncompleteDownload(const TransferRequest& request, Attempt& attempt) {
    const auto got = static_cast<int64_t>(attempt.data.file_bytes);
    if (attempt.content_length >= 0 && got != attempt.content_length) {
        return "Download ended after " + Decimal(got) + " of " + Decimal(attempt.content_length) +
               " announced bytes";
    }
    // A chunked reply needs no length, since its closing chunk marks the end and libcurl reports
    // an error when it is missing.
    if (attempt.content_length < 0 && !attempt.chunked_reply) {
        return "Download reply announced no length, so its end cannot be told from a cut connection";
    }
    // Only a download that runs to the end of the file can be compared with the full size.
    // Starting at 400 and receiving 600 gives 1000 bytes held, which must equal the expected size.
    if (request.expected_size >= 0 && request.last == kToEndOfFile) {
        const int64_t held = static_cast<int64_t>(request.offset) + got;
        if (held != request.expected_size) {
            attempt.no_retry = true;  // the same reply would come again
            return "Download holds " + Decimal(held) + " bytes where the service announced " +
                   Decimal(request.expected_size);
        }
    }
    return std::string();
}

// Empty means allowed. An address that cannot be parsed has an empty scheme and is refused as
// well. The address is masked because this text ends up in the result's response.
std::string RefusedFileAddress(const std::string& url, bool plain_http_allowed, bool upload) {
    const CurlUrl parsed = ParseUrl(std::string(), url);
    const std::string scheme = parsed ? ToLower(UrlPart(parsed.get(), CURLUPART_SCHEME)) : std::string();
    if (scheme == "https" || (scheme == "http" && plain_http_allowed)) {
        return std::string();
    }
    const std::string schemes = plain_http_allowed ? "http or https" : "https";
    if (upload) {
        return "Upload address refused: the file goes only to an " + schemes + " address, not to " +
               MaskSecrets(url);
    }
    return "Download address refused: the file comes only from an " + schemes + " address, not from " +
           MaskSecrets(url);
}

bool HasFile(const TransferRequest& request) {
    return request.file != nullptr;
}

// A download whose body is discarded has no file but still counts, so its address passes the same
// scheme check in RunAttempt.
bool IsFileTransfer(const TransferRequest& request) {
    return request.upload || HasFile(request) || request.discard_body;
}

// Bytes 0 to 99 are a range, 0 to the end is not. An upload is never ranged: its offset is a
// position in the source file.
bool IsRanged(const TransferRequest& request) {
    return !request.upload && (request.offset != 0 || request.last != kToEndOfFile);
}

// Upload is tested first because an upload also has a file and would otherwise be labelled a
// download.
std::string DirectionText(const TransferRequest& request) {
    if (request.upload) {
        return "upload::content\n";
    }
    return HasFile(request) ? "download::content\n" : "api::content\n";
}

// ---------------------------------------------------------------------------------------------------------
// The attempt loop

Transport::Transport(TransportSettings settings) : m_settings(std::move(settings)) {}

int64_t Transport::Now() const {
    return m_settings.timing.now_seconds ? m_settings.timing.now_seconds()
                                         : static_cast<int64_t>(std::time(nullptr));
}

void Transport::Pause() {
    if (m_settings.timing.pause) {
        m_settings.timing.pause(m_settings.timing.retry_pause);
    } else {
        std::this_thread::sleep_for(m_settings.timing.retry_pause);
    }
}

// Works on a copy of the caller's request. What must survive from one attempt to the next, such as
// the log and the measured size, travels in the request, while each attempt starts with a fresh
// Attempt. The redirect allowance is for the whole transfer and is not renewed by a retry.
TransferResult Transport::Transfer(const TransferRequest& first) {
    TransferRequest request = first;
    int hops_left = kMaxRedirects;
    for (;;) {
        Attempt attempt;
        const std::string original_url = request.url;
        // False means that nothing was sent, so the retry policy is not asked and the result is
        // final.
        if (!RunAttempt(request, attempt)) {
            TransferResult unsent;
            unsent.code = attempt.code;
            unsent.response = attempt.text;
            unsent.log = request.log;
            unsent.service_count = request.service_count;
            return unsent;
        }
        // The request is moved away here and must not be read again until the next step's request
        // replaces it. The address was copied beforehand for that reason.
        Step step = JudgeAttempt(m_settings, std::move(request), attempt, original_url, hops_left);
        if (!step.again) {
            return std::move(step.result);
        }
        if (step.pause_first) {
            Pause();
        }
        request = std::move(step.next);
        hops_left = step.hops_left;
    }
}

// Returns true once a transfer was carried out, even a failed one, leaving the outcome in the
// attempt for JudgeAttempt. False means it was stopped beforehand, with code and text saying why.
bool Transport::RunAttempt(TransferRequest& request, Attempt& attempt) {
    request.log += "\nURL: " + MaskSecrets(request.url) + " retry: " + Decimal(request.attempts) + "\n";
    if (IsFileTransfer(request)) {
        // The address comes from the service's reply (or a redirect): only the service's own scheme
        // may send or receive the file, so that no reply can make it read or write a local file or
        // move the file and its address's token in clear.
        const std::string refused =
            RefusedFileAddress(request.url, m_settings.plain_http_service, request.upload);
        if (!refused.empty()) {
            attempt.code = -1;
            attempt.text = refused;
            return false;
        }
    }
    const std::string proxy_problem = ProxyProblem(request.proxy);
    if (!proxy_problem.empty()) {
        attempt.code = -1;
        attempt.text = proxy_problem;
        return false;
    }

    attempt.url = request.url;
    attempt.data.upload = request.upload;
    attempt.data.file = request.file;
    // A negative length becomes 0, so it cannot turn into a huge unsigned read limit.
    attempt.data.read_limit =
        request.upload ? static_cast<uint64_t>(std::max<int64_t>(request.length, 0)) : 0;
    attempt.data.discard_body = request.discard_body;
    attempt.data.cap = m_settings.reply_cap;
    attempt.data.ranged = IsRanged(request);
    attempt.data.range_start = request.offset;
    attempt.data.range_last = request.upload ? -1 : request.last;
    attempt.data.expected_size = request.upload ? -1 : request.expected_size;
    attempt.progress.callback = request.callback;
    attempt.progress.user = request.user;
    attempt.progress.base_offset = static_cast<int64_t>(request.offset);
    attempt.progress.upload = request.upload;
    attempt.progress.stall_limit = static_cast<int64_t>(
        (HasFile(request) ? m_settings.timing.file_stall_limit : m_settings.timing.request_stall_limit)
            .count());
    attempt.progress.least_rate = HasFile(request) ? m_settings.timing.file_least_rate : 0;
    // The lambda holds this Transport, so the attempt must not outlive it; Transfer keeps attempts
    // local to its loop.
    attempt.progress.now = [this] { return Now(); };
    attempt.handle.reset(curl_easy_init());
    // A borrowed pointer: attempt.handle owns the handle, and the pointer is invalid after the
    // reset at the end.
    attempt.data.handle = attempt.handle.get();
    if (!attempt.handle) {
        attempt.code = CURLE_FAILED_INIT;
        attempt.text = "Curl error text: " + std::string(curl_easy_strerror(CURLE_FAILED_INIT)) + "\n";
        return false;
    }

    if (request.upload) {
        // Measured once and kept in the request, so a retry that carries it on does not seek
        // through the file again. A negative value means not measured yet.
        if (request.measured_size < 0) {
            request.measured_size = FileSize(request.file);
        }
        attempt.file_size = request.measured_size;
        if (attempt.file_size == -1) {
            attempt.code = -1;
            attempt.text = "Error: can't get file size";
            return false;
        }
        attempt.data.source_end = attempt.file_size;
        // An upload goes on only from a byte count the service confirmed: every start at a
        // non-zero offset (and every retry after a 409) asks first, unless the service has just
        // named this offset itself.
        if (!request.offset_confirmed && (request.offset != 0 || request.resume_query)) {
            attempt.resume_query = true;
            // Only the attempt's address is changed, so request.url does not collect query fields.
            // Resuming a file of 10000 bytes appends "&filesize=10000", after any older size has
            // been removed.
            attempt.url = WithoutFileSize(attempt.url) + "&filesize=" + Decimal(attempt.file_size);
        }
    }
    const bool chunked = request.chunked && request.upload && !attempt.resume_query;
    // A request can only make the pieces smaller: zero, negative values and anything from the
    // default upwards give the default.
    int64_t piece_size = (request.piece_size >= 1 && request.piece_size < kDefaultPieceSize)
                             ? request.piece_size
                             : kDefaultPieceSize;
    // Tells whether RunPieces has already done the transfer; while it is false, the shared step
    // below performs the handle.
    bool performed = false;
    if (chunked) {
        if (!Contains(attempt.url, "&chunked=")) {
            attempt.url += "&chunked=1";
        }
        performed = RunPieces(m_settings, request, attempt, piece_size);
    } else {
        std::string why;
        if (!SetupHandle(attempt.handle.get(), m_settings, request, attempt, request.offset, request.length,
                         false, &why)) {
            attempt.code = -1;
            attempt.text = why;
            return false;
        }
    }
    if (!performed) {
        attempt.code = curl_easy_perform(attempt.handle.get());
        // libcurl gives the same write error for a stop and for a failed write; go_on tells them
        // apart.
        if (attempt.code == CURLE_WRITE_ERROR && !attempt.progress.go_on) {
            // The caller's stop, answered to a report of written bytes.
            attempt.code = CURLE_ABORTED_BY_CALLBACK;
        }
        curl_easy_getinfo(attempt.handle.get(), CURLINFO_RESPONSE_CODE, &attempt.status);
        if (attempt.status == 409) {
            curl_easy_getinfo(attempt.handle.get(), CURLINFO_CONTENT_LENGTH_UPLOAD_T, &attempt.upload_length);
        }
        if (HasFile(request) && !request.upload && attempt.code == CURLE_OK) {
            // Bytes still in the file's buffer count only once they are written.
            if (std::fflush(request.file) != 0) {
                attempt.data.write_failed = true;
                // errno is saved at once, before a later library call can overwrite it.
                attempt.data.write_errno = errno;
                attempt.code = CURLE_WRITE_ERROR;
            }
            // A reply without a body never reached the write callback: judge it now.
            CheckDownloadBody(attempt.data);
            // libcurl gives -1 when no length was announced, the case IncompleteDownload then
            // judges by chunked_reply.
            curl_easy_getinfo(attempt.handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                              &attempt.content_length);
            std::string encoding;
            // The header can list several codings, such as "gzip, Chunked", hence the lower-casing
            // and the search inside the value.
            attempt.chunked_reply = FindHeader(attempt.data.headers, "Transfer-Encoding", &encoding) &&
                                    Contains(ToLower(encoding), "chunked");
        }
    }
    attempt.header_list.reset();
    // Everything needed from the handle has to be read before this point, since the retry policy
    // runs after it is gone.
    attempt.handle.reset();
    return true;
}

}  // namespace core
}  // namespace libpvapi
