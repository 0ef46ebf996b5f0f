// The curl handle of one request: its options, and the callbacks that move the reply into a buffer or a
// file, feed an upload from its file and watch for a stalled transfer.
#include <openssl/x509.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "pvtransport.h"

namespace libpvapi {
namespace core {

namespace {

std::string FinalHeaders(const std::string& headers) {
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < headers.size();) {
        if (headers.compare(pos, 5, "HTTP/") == 0) {
            start = pos;
        }
        const std::size_t eol = headers.find('\n', pos);
        if (eol == std::string::npos) {
            break;
        }
        pos = eol + 1;
    }
    return headers.substr(start);
}

// The value of a header of the final reply, matched by name without regard to letter case.
}  // namespace

bool FindHeader(const std::string& headers, const std::string& name, std::string* value) {
    const std::string block = FinalHeaders(headers);
    const std::string wanted = ToLower(name);
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t eol = block.find('\n', pos);
        if (eol == std::string::npos) {
            eol = block.size();
        }
        std::string line = block.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && ToLower(line.substr(0, colon)) == wanted) {
            std::size_t begin = colon + 1;
            while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) {
                ++begin;
            }
            std::size_t end = line.size();
            while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) {
                --end;
            }
            *value = line.substr(begin, end - begin);
            return true;
        }
        pos = eol + 1;
    }
    return false;
}

namespace {

// A reply whose file has another size than the one announced for it: the file changed on the server,
// and bytes of two versions must not be joined into one.
void RefuseOtherSize(TransferData& data, int64_t total) {
    if (data.expected_size < 0 || total < 0 || total == data.expected_size) {
        return;
    }
    data.refusal = "The file on the server has " + Decimal(total) +
                   " bytes where its size was announced as " + Decimal(data.expected_size) + " bytes";
    data.size_mismatch = true;
}

}  // namespace

// Decides, once the status of a download's reply is known, whether its body may reach the file:
// never for a redirect, and for a range only when the reply is 206 starting at the asked offset.
void CheckDownloadBody(TransferData& data) {
    if (data.body_checked) {
        return;
    }
    long status = 0;
    curl_easy_getinfo(data.handle, CURLINFO_RESPONSE_CODE, &status);
    JudgeDownloadBody(data, status);
}

void JudgeDownloadBody(TransferData& data, long status) {
    data.body_checked = true;
    if (status >= 300 && status < 400) {
        data.body_to_file = false;
        return;
    }
    if (data.ranged) {
        std::string range;
        if (status != 206 || !FindHeader(data.headers, "Content-Range", &range)) {
            data.refusal = "Range request answered without the range: HTTP status " + Decimal(status);
            data.body_to_file = false;
            return;
        }
        const std::size_t bytes = ToLower(range).find("bytes");
        const std::string numbers = bytes == std::string::npos ? range : range.substr(bytes + 5);
        const std::size_t first = numbers.find_first_not_of(' ');
        const bool has_digit =
            first != std::string::npos && std::isdigit(static_cast<unsigned char>(numbers[first]));
        if (!has_digit || ParseInt64(numbers) != static_cast<int64_t>(data.range_start)) {
            data.refusal = "Range request answered with another range: " + range;
            data.body_to_file = false;
            return;
        }
        const std::size_t slash = numbers.find('/');
        if (slash != std::string::npos && numbers.find_first_of("0123456789", slash) == slash + 1) {
            RefuseOtherSize(data, ParseInt64(numbers.substr(slash + 1)));
        }
    }
    data.body_to_file = data.refusal.empty();
}

namespace {

bool AppendToBuffer(TransferData& data, const char* bytes, std::size_t count) {
    if (data.buffer.size() + count > data.cap) {
        data.cap_exceeded = true;
        return false;
    }
    try {
        data.buffer.append(bytes, count);
    } catch (const std::bad_alloc&) {
        data.out_of_memory = true;
        return false;
    }
    return true;
}

int32_t Answered(ProgressData& progress, int32_t answer) {
    if (answer == -1) {
        progress.go_on = false;
    } else if (answer != 0) {
        progress.held_answer = answer;
    }
    return answer;
}

// Gives the caller a position (bytes from the start of the file). First, once per request, the
// position it starts from, so that a caller counting bytes between reports (a speed limit) counts
// this request's first bytes too. Answers what the caller answered.
int32_t ReportPosition(ProgressData& progress, int64_t total, int64_t position) {
    if (!progress.start_reported) {
        progress.start_reported = true;
        const int32_t answer =
            Answered(progress, progress.callback(progress.user, total, progress.base_offset));
        if (answer != 0 || position == progress.base_offset) {
            return answer;
        }
    }
    return Answered(progress, progress.callback(progress.user, total, position));
}

// libcurl reads up to a hundred blocks in one go before it calls the progress function again: when
// the socket holds more than the caller's speed limit lets through (it does, after each wait),
// that is over a megabyte at once. Reporting each block as it is written lets the caller pace
// every block before the next is read. A stop ends the writing at once; any other answer that is
// not 0 fails the attempt at the progress function's next call.
void ReportWrittenBytes(TransferData& data) {
    ProgressData& progress = *data.progress;
    if (!progress.go_on || progress.held_answer != 0) {
        return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(data.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    ReportPosition(progress, length > 0 ? static_cast<int64_t>(length) : 0,
                   progress.base_offset + static_cast<int64_t>(data.file_bytes));
}

size_t WriteCallback(char* bytes, size_t size, size_t count, void* user) {
    auto& data = *static_cast<TransferData*>(user);
    if (size == 0 || count == 0) {
        return 0;
    }
    const std::size_t total = size * count;
    if (data.file != nullptr && !data.upload) {
        CheckDownloadBody(data);
        if (!data.refusal.empty()) {
            return 0;  // ends the request; nothing reaches the file
        }
        if (!data.body_to_file) {
            return total;  // a redirect's body: read and dropped
        }
        // Never more than the range holds: a part file must not take another part's bytes.
        std::size_t wanted = total;
        if (data.range_last >= 0) {
            const uint64_t room =
                static_cast<uint64_t>(data.range_last) + 1 - data.range_start - data.file_bytes;
            if (wanted > room) {
                wanted = static_cast<std::size_t>(room);
                data.refusal = "Reply holds more bytes than the range asked for";
            }
        }
        const std::size_t written = std::fwrite(bytes, 1, wanted, data.file);
        if (written != wanted) {
            // A full disk or a file-size limit: no later attempt can do better.
            data.write_failed = true;
            data.write_errno = errno != 0 ? errno : EIO;
            return 0;
        }
        data.file_bytes += wanted;
        if (data.progress != nullptr) {
            ReportWrittenBytes(data);
            if (!data.progress->go_on) {
                return 0;  // a stop: nothing more reaches the file (the transfer maps it to a user stop)
            }
        }
        return wanted == total ? written : 0;
    }
    if (data.discard_body) {
        return total;
    }
    return AppendToBuffer(data, bytes, total) ? total : 0;
}

size_t HeaderCallback(char* bytes, size_t size, size_t count, void* user) {
    auto& data = *static_cast<TransferData*>(user);
    if (size == 0 || count == 0) {
        return 0;
    }
    const std::size_t total = size * count;
    if (data.headers.size() + total > data.cap) {
        data.cap_exceeded = true;
        return 0;
    }
    data.headers.append(bytes, total);
    return AppendToBuffer(data, bytes, total) ? total : 0;
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* user) {
    auto& data = *static_cast<TransferData*>(user);
    uint64_t wanted = static_cast<uint64_t>(size) * count;
    if (data.read_limit != 0) {
        if (data.file_bytes >= data.read_limit) {
            // A whole upload cut short by its length ends here; the transfer counts it as complete.
            return data.piece ? 0 : CURL_READFUNC_ABORT;
        }
        wanted = std::min(wanted, data.read_limit - data.file_bytes);
    }
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(wanted), data.file);
    data.file_bytes += got;
    if (got < wanted && data.source_end >= 0) {
        const int error = std::ferror(data.file) != 0 ? (errno != 0 ? errno : EIO) : 0;
        const int64_t position = static_cast<int64_t>(ftello(data.file));
        if (error != 0 || position < data.source_end) {
            data.source_short = true;
            data.read_errno = error;
            data.source_position = position;
            return CURL_READFUNC_ABORT;
        }
    }
    return got;
}

int SeekCallback(void* user, curl_off_t offset, int origin) {
    auto& data = *static_cast<TransferData*>(user);
    return fseeko(data.file, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Over each stretch of the stall limit a file transfer must move at least the least rate: a
// trickle far below it holds the transfer as surely as silence does.
bool TricklesBelowTheLeastRate(ProgressData& progress, int64_t done, int64_t now) {
    if (progress.least_rate <= 0 || progress.stall_limit <= 0) {
        return false;
    }
    if (progress.window_start == 0) {
        progress.window_start = now;
        progress.window_done = done;
        return false;
    }
    if (now - progress.window_start <= progress.stall_limit) {
        return false;
    }
    const bool trickling = done - progress.window_done < progress.least_rate * progress.stall_limit;
    progress.window_start = now;
    progress.window_done = done;
    return trickling;
}

int ProgressFunction(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto& progress = *static_cast<ProgressData*>(user);
    const int64_t total = progress.upload ? ultotal : dltotal;
    const int64_t done = progress.upload ? ulnow : dlnow;
    const int64_t now = progress.now();
    if (TricklesBelowTheLeastRate(progress, done, now)) {
        progress.timed_out = true;
        return -1;
    }
    if (!progress.go_on) {
        return -1;  // asked to stop in a report of written bytes
    }
    if (progress.held_answer != 0) {
        const int32_t answer = progress.held_answer;
        progress.held_answer = 0;
        return answer;
    }
    bool call = false;
    if (done != progress.last_done) {
        progress.last_done = done;
        progress.stall_start = 0;
        call = true;
    } else if (progress.stall_start != 0) {
        if (now - progress.stall_start > progress.stall_limit) {
            progress.timed_out = true;
            return -1;
        }
        call = now % 5 == 0;
    } else {
        progress.stall_start = now;
    }
    if (!progress.start_reported && progress.callback != nullptr) {
        // Before the first byte, when libcurl calls this early enough.
        const int32_t answer = ReportPosition(progress, total, done + progress.base_offset);
        progress.held_answer = 0;  // given here
        return answer;
    }
    if (!call || progress.callback == nullptr) {
        return 0;
    }
    const int32_t answer = progress.callback(progress.user, total, done + progress.base_offset);
    if (answer == -1) {
        progress.go_on = false;
    }
    return answer;
}

// One DNS cache for every transfer of the process, so that names are looked up once.
std::mutex& ShareLock(curl_lock_data data) {
    static std::mutex locks[CURL_LOCK_DATA_LAST];
    return locks[static_cast<int>(data) % CURL_LOCK_DATA_LAST];
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    ShareLock(data).lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
    ShareLock(data).unlock();
}

CURLSH* SharedDnsCache() {
    static CURLSH* const share = [] {
        CURLSH* made = curl_share_init();
        if (made != nullptr) {
            curl_share_setopt(made, CURLSHOPT_LOCKFUNC, LockShare);
            curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC, UnlockShare);
            curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
        return made;
    }();
    return share;
}

}  // namespace

std::string ProxyProblem(const ProxyInfo& proxy) {
    if (!proxy.enabled) {
        return std::string();
    }
    switch (proxy.type) {
        case PROXY_HTTP:
        case PROXY_SOCKS4:
        case PROXY_SOCKS5:
            return std::string();
        case PROXY_NONE:
            return "Proxy enabled but no type specified.";
        default:
            return "Invalid proxy type";
    }
}

// Sets the options of one request on a handle (after a reset for a further piece).
bool SetupHandle(CURL* handle, const TransportSettings& settings, const TransferRequest& request,
                 Attempt& attempt, uint64_t offset, int64_t length, bool piece, std::string* why) {
    const std::string& url = attempt.url;
    const bool resume_query = attempt.resume_query;
    const int64_t file_size = attempt.file_size;
    TransferData& data = attempt.data;
    ProgressData& progress = attempt.progress;
    HeaderList& header_list = attempt.header_list;
    header_list.reset();
    data.progress = nullptr;
    data.buffer.clear();
    data.headers.clear();

    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) {
        // The extra bundle is the trusted file and the system's authorities stay trusted through
        // their hashed folder, looked up only when a chain needs one: a connection then does not
        // parse the whole system bundle.
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, X509_get_default_cert_dir());
    }
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (request.file == nullptr) {
        // Replies may come compressed; file bodies never: their byte counts and ranges are the file's.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    }
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(settings.timing.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, -1L);
    if (CURLSH* share = SharedDnsCache()) {
        curl_easy_setopt(handle, CURLOPT_SHARE, share);
    }
    if (request.file != nullptr) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 0L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 120L);
    } else {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(settings.timing.request_low_speed_time.count()));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT,
                         static_cast<long>(settings.timing.request_total_timeout.count()));
    }
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (request.file != nullptr) {
        // File data moves in larger blocks: fewer callbacks and writes per byte.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 102400L);
    }
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);

    const ProxyInfo& proxy = request.proxy;
    if (proxy.enabled) {
        long type = 0;
        switch (proxy.type) {
            case PROXY_HTTP:
                type = CURLPROXY_HTTP;
                break;
            case PROXY_SOCKS4:
                type = CURLPROXY_SOCKS4;
                break;
            case PROXY_SOCKS5:
                type = CURLPROXY_SOCKS5;
                break;
            case PROXY_NONE:
                *why = "Proxy enabled but no type specified.";
                return false;
            default:
                *why = "Invalid proxy type";
                return false;
        }
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.GetAddress());
        curl_easy_setopt(handle, CURLOPT_PROXYTYPE, type);
        // The proxy's answer to CONNECT is no part of the reply.
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (proxy.use_auth) {
            curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            // "user:password": the user ends at the first colon; the password may hold ":" and "@".
            const char* credentials = proxy.GetCredentials();
            if (credentials != nullptr) {
                const std::string text(credentials);
                const std::size_t colon = text.find(':');
                const std::string user = text.substr(0, colon);
                const std::string password =
                    colon == std::string::npos ? std::string() : text.substr(colon + 1);
                curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, user.c_str());
                curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, password.c_str());
            }
        }
    }

    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &data);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &data);

    // File transfers are always watched for stalls and trickles, whether or not the caller wants
    // progress reports; service requests have libcurl's own speed limits.
    if (request.callback != nullptr || request.file != nullptr) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ProgressFunction);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        data.progress = request.callback != nullptr && !request.upload ? &progress : nullptr;
    } else {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    }

    if (IsFileTransfer(request)) {
        // The address was checked before the attempt; libcurl holds to the same schemes.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, settings.plain_http_service ? "http,https" : "https");
    }
    curl_slist* headers = nullptr;
    if (request.upload && !resume_query) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadCallback);
        curl_easy_setopt(handle, CURLOPT_READDATA, &data);
        headers = curl_slist_append(headers, "Expect:");
        if (piece) {
            const std::string range = "Content-Range: bytes " + Decimal(static_cast<int64_t>(offset)) + "-" +
                                      Decimal(static_cast<int64_t>(offset) + length - 1) + "/" +
                                      Decimal(file_size);
            headers = curl_slist_append(headers, range.c_str());
            headers = curl_slist_append(headers, ("Content-Length: " + Decimal(length)).c_str());
            headers = curl_slist_append(headers, "Transfer-Encoding:");
            curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
            data.read_limit = static_cast<uint64_t>(length);
            data.piece = true;
            fseeko(data.file, static_cast<off_t>(offset), SEEK_SET);
        } else {
            curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file_size));
            if (offset != 0) {
                curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
            } else {
                fseeko(data.file, 0, SEEK_SET);
            }
            curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, SeekCallback);
            curl_easy_setopt(handle, CURLOPT_SEEKDATA, &data);
        }
        header_list.reset(headers);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    } else if (!request.upload && !resume_query && IsRanged(request)) {
        std::string range = Decimal(static_cast<int64_t>(offset)) + "-";
        if (request.last != kToEndOfFile) {
            range += Decimal(request.last);
        }
        curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());  // libcurl copies the text
    }
    curl_easy_setopt(handle, CURLOPT_URL, WithDotSegmentsEncoded(url).c_str());
    return true;
}

std::string WriteFailureText(const TransferData& data) {
    return "Can't write the downloaded file: " + std::string(std::strerror(data.write_errno));
}

std::string SourceShortText(const TransferData& data) {
    std::string text = "The file changed while it was uploaded: ";
    if (data.read_errno != 0) {
        return text + "reading it failed at byte " + Decimal(data.source_position) + " of " +
               Decimal(data.source_end) + ": " + std::strerror(data.read_errno);
    }
    return text + "it ends at byte " + Decimal(data.source_position) + " where it had " +
           Decimal(data.source_end) + " bytes when the upload began";
}

std::string FailureText(const Attempt& attempt) {
    std::string text =
        "Curl error text: " + std::string(curl_easy_strerror(static_cast<CURLcode>(attempt.code)));
    if (attempt.data.cap_exceeded) {
        text += " (reply larger than " + Decimal(static_cast<int64_t>(attempt.data.cap)) + " bytes)";
    }
    if (attempt.data.out_of_memory) {
        text += " (no memory left for the reply)";
    }
    return text;
}

}  // namespace core
}  // namespace libpvapi
