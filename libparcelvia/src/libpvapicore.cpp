#include "libpvapicore.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace libpvapi {
namespace core {

namespace {

constexpr const char* kUserStopText = "file paused ok";
constexpr const char* kNewLinkText = "get new link";
constexpr const char* kOutsideText = "redirect outside: ";
constexpr const char* kExpiredText = "upload link expired";
constexpr int64_t kLargestPiece = 10485760;
constexpr int64_t kSmallestPiece = 104857;
constexpr int64_t kLastPieceBackOff = 1024;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Decimal(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

// The address without the "&filesize=" fields an earlier resume query added.
std::string WithoutFileSize(std::string url) {
    for (std::size_t pos = url.find("&filesize="); pos != std::string::npos;
         pos = url.find("&filesize=", pos)) {
        const std::size_t end = url.find('&', pos + 1);
        url.erase(pos, end == std::string::npos ? std::string::npos : end - pos);
    }
    return url;
}

// True when the body of a reply text begins (after white space) with a decimal number.
bool BodyBeginsWithNumber(const std::string& reply) {
    const std::size_t marker = reply.find("\r\n\r\n");
    if (marker == std::string::npos) {
        return false;
    }
    std::size_t pos = reply.find_first_not_of(" \t\r\n", marker + 4);
    if (pos != std::string::npos && (reply[pos] == '-' || reply[pos] == '+')) {
        ++pos;
    }
    return pos < reply.size() && std::isdigit(static_cast<unsigned char>(reply[pos])) != 0;
}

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
    // Download checks made when the first body bytes arrive (and again after the request).
    CURL* handle = nullptr;
    bool body_checked = false;
    bool body_to_file = false;  // false for a 3xx reply or a refused range: nothing reaches the file
    bool ranged = false;
    uint64_t range_start = 0;
    int64_t range_last = -1;  // last byte asked for, -1: to the end
    std::string refusal;      // why the body was refused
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
    const Transport* transport = nullptr;
    std::function<int64_t()> now;
};

// The headers of the reply that counts: the block from the last status line on (interim replies such
// as 100 Continue come before it).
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

// Decides, once the status of a download's reply is known, whether its body may reach the file:
// never for a redirect, and for a range only when the reply is 206 starting at the asked offset.
void CheckDownloadBody(TransferData& data) {
    if (data.body_checked) {
        return;
    }
    data.body_checked = true;
    long status = 0;
    curl_easy_getinfo(data.handle, CURLINFO_RESPONSE_CODE, &status);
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
    }
    data.body_to_file = true;
}

bool AppendToBuffer(TransferData& data, const char* bytes, std::size_t count) {
    if (data.buffer.size() + count > data.cap) {
        data.cap_exceeded = true;
        std::cerr << "Ok, realloc exploded on us! : reply larger than " << data.cap << " bytes\n";
        return false;
    }
    try {
        data.buffer.append(bytes, count);
    } catch (const std::bad_alloc&) {
        std::cerr << "Ok, realloc exploded on us! : " << std::strerror(ENOMEM) << "\n";
        return false;
    }
    return true;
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
        if (written == wanted) {
            data.file_bytes += wanted;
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
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(wanted), data.file);
    data.file_bytes += got;
    return got;
}

int SeekCallback(void* user, curl_off_t offset, int origin) {
    auto& data = *static_cast<TransferData*>(user);
    return fseeko(data.file, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int ProgressFunction(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto& progress = *static_cast<ProgressData*>(user);
    const int64_t total = progress.upload ? ultotal : dltotal;
    const int64_t done = progress.upload ? ulnow : dlnow;
    const int64_t now = progress.now();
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

std::string UrlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
        return std::string();
    }
    std::string text(value);
    curl_free(value);
    return text;
}

// Parses `target`, relative ones against `base`; null when it is no URL.
CurlUrl ParseUrl(const std::string& base, const std::string& target) {
    CurlUrl url(curl_url());
    if (!url) {
        return nullptr;
    }
    if (!base.empty() && curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    if (curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

bool IsLabel(const std::string& label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    return std::all_of(label.begin(), label.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Helpers

int64_t NumberAfterMarker(const std::string& text, const std::string& marker) {
    const std::size_t found = text.find(marker);
    if (found == std::string::npos) {
        return -1;
    }
    return ParseInt64(text.substr(found + marker.size()));
}

int64_t NumberAfterHeaders(const std::string& text) {
    return NumberAfterMarker(text, "\r\n\r\n");
}

int64_t SecondLineNumber(const std::string& text) {
    const std::size_t found = text.find("\r\n\r\n");
    if (found == std::string::npos) {
        return -1;
    }
    return NumberAfterMarker(text.substr(found + 4), "\n");
}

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

std::string MaskSecrets(const std::string& text) {
    static const char* const kKeys[] = {"session_key=", "password=", "tokened_password=", "api_key="};
    static const char kMask[] = "********";
    std::string masked = text;
    for (const char* key : kKeys) {
        const std::size_t key_length = std::strlen(key);
        for (std::size_t pos = masked.find(key); pos != std::string::npos; pos = masked.find(key, pos)) {
            // Only whole key names: "tokened_password=" must not be taken for "password=" halfway.
            const bool whole = pos == 0 || masked[pos - 1] == '&' || masked[pos - 1] == '?';
            pos += key_length;
            if (!whole) {
                continue;
            }
            std::size_t end = masked.find_first_of("&\r\n \t", pos);
            if (end == std::string::npos) {
                end = masked.size();
            }
            if (end > pos) {
                masked.replace(pos, end - pos, kMask);
                pos += sizeof kMask - 1;
            }
        }
    }
    static const std::string kOpen = "<session_key>";
    static const std::string kClose = "</session_key>";
    for (std::size_t pos = masked.find(kOpen); pos != std::string::npos; pos = masked.find(kOpen, pos)) {
        pos += kOpen.size();
        const std::size_t end = masked.find(kClose, pos);
        if (end == std::string::npos) {
            masked.replace(pos, std::string::npos, kMask);
            break;
        }
        if (end > pos) {
            masked.replace(pos, end - pos, kMask);
            pos += sizeof kMask - 1;
        }
    }
    return masked;
}

std::string ResolveRedirect(const std::string& from_url, const std::string& target) {
    CurlUrl url = ParseUrl(from_url, target);
    return url ? UrlPart(url.get(), CURLUPART_URL) : std::string();
}

bool IsAcceptableRedirect(const std::string& from_url, const std::string& target, const std::string& domain,
                          std::string* why) {
    auto refuse = [why](const char* reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
    CurlUrl from = ParseUrl(std::string(), from_url);
    CurlUrl to = ParseUrl(from_url, target);
    if (!from || !to) {
        return refuse("target is no URL");
    }
    const std::string scheme = ToLower(UrlPart(to.get(), CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https") {
        return refuse("scheme is neither http nor https");
    }
    if (ToLower(UrlPart(from.get(), CURLUPART_SCHEME)) == "https" && scheme != "https") {
        return refuse("step down from https to http");
    }
    if (!UrlPart(to.get(), CURLUPART_USER).empty() || !UrlPart(to.get(), CURLUPART_PASSWORD).empty()) {
        return refuse("target carries user information");
    }
    const std::string host = ToLower(UrlPart(to.get(), CURLUPART_HOST));
    // A target on the host the request went to (a relative one) needs no domain check.
    if (host == ToLower(UrlPart(from.get(), CURLUPART_HOST))) {
        return true;
    }
    const std::string suffix = "." + ToLower(domain);
    if (domain.empty() || host.size() <= suffix.size() ||
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return refuse("host is not in the service's domain");
    }
    if (!IsLabel(host.substr(0, host.size() - suffix.size()))) {
        return refuse("host is not a single name in the service's domain");
    }
    return true;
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

// ---------------------------------------------------------------------------------------------------------
// One attempt

struct Transport::Attempt {
    TransferData data;
    ProgressData progress;
    CurlHandle handle;
    HeaderList header_list;
    std::string url;  // with what this attempt appended
    bool resume_query = false;
    int64_t file_size = -1;
    long status = 0;
    curl_off_t upload_length = -1;
    int32_t code = 0;
    std::string text;
    bool no_retry = false;
};

namespace {

bool HasFile(const TransferRequest& request) {
    return request.file != nullptr;
}

bool IsRanged(const TransferRequest& request) {
    return !request.upload && (request.offset != 0 || request.last != kToEndOfFile);
}

std::string DirectionText(const TransferRequest& request) {
    if (request.upload) {
        return "upload::content\n";
    }
    return HasFile(request) ? "download::content\n" : "api::content\n";
}

}  // namespace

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

TransferResult Transport::Transfer(const TransferRequest& request) {
    return Run(request, kMaxRedirects);
}

// Sets the options of one request on a handle (after a reset for a further piece).
void Transport::SetupHandle(CURL* handle, const TransferRequest& request, Attempt& attempt, uint64_t offset,
                            int64_t length, bool piece) {
    const TransportSettings& settings = m_settings;
    const std::string& url = attempt.url;
    const bool resume_query = attempt.resume_query;
    const int64_t file_size = attempt.file_size;
    TransferData& data = attempt.data;
    ProgressData& progress = attempt.progress;
    HeaderList& header_list = attempt.header_list;
    header_list.reset();
    data.buffer.clear();
    data.headers.clear();

    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, settings.no_host_check ? 0L : 2L);
    if (!settings.ca_file.empty()) {
        // The extra bundle is the trusted file and the system's authorities stay trusted through
        // their hashed folder, looked up only when a chain needs one: a connection then does not
        // parse the whole system bundle.
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, X509_get_default_cert_dir());
    }
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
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
                throw std::string("Proxy enabled but no type specified.");
            default:
                throw std::string("Invalid proxy type");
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

    if (request.callback != nullptr) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ProgressFunction);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    } else {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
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
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
}

TransferResult Transport::Run(TransferRequest request, int hops_left) {
    const std::string original_url = request.url;
    request.log += "\nURL: " + MaskSecrets(request.url) + " retry: " + Decimal(request.attempts) + "\n";

    Attempt attempt;
    attempt.url = request.url;
    attempt.data.upload = request.upload;
    attempt.data.file = request.file;
    attempt.data.read_limit =
        request.upload ? static_cast<uint64_t>(std::max<int64_t>(request.length, 0)) : 0;
    attempt.data.discard_body = request.discard_body;
    attempt.data.cap = m_settings.reply_cap;
    attempt.data.ranged = IsRanged(request);
    attempt.data.range_start = request.offset;
    attempt.data.range_last = request.upload ? -1 : request.last;
    attempt.progress.callback = request.callback;
    attempt.progress.user = request.user;
    attempt.progress.base_offset = static_cast<int64_t>(request.offset);
    attempt.progress.upload = request.upload;
    attempt.progress.stall_limit = static_cast<int64_t>(
        (HasFile(request) ? m_settings.timing.file_stall_limit : m_settings.timing.request_stall_limit)
            .count());
    attempt.progress.now = [this] { return Now(); };
    attempt.handle.reset(curl_easy_init());
    attempt.data.handle = attempt.handle.get();
    if (!attempt.handle) {
        return TransferResult{CURLE_FAILED_INIT,
                              "Curl error text: " + std::string(curl_easy_strerror(CURLE_FAILED_INIT)) + "\n",
                              request.log};
    }

    if (request.upload) {
        attempt.file_size = FileSize(request.file);
        if (attempt.file_size == -1) {
            return TransferResult{-1, "Error: can't get file size", request.log};
        }
        // An upload goes on only from a byte count the service confirmed: every start at a
        // non-zero offset (and every retry after a 409) asks first, unless the service has just
        // named this offset itself.
        if (!request.offset_confirmed && (request.offset != 0 || request.resume_query)) {
            attempt.resume_query = true;
            attempt.url = WithoutFileSize(attempt.url) + "&filesize=" + Decimal(attempt.file_size);
        }
    }
    const bool chunked = request.chunked && request.upload && !attempt.resume_query;
    int64_t piece_size = (request.piece_size >= 1 && request.piece_size < kDefaultPieceSize)
                             ? request.piece_size
                             : kDefaultPieceSize;
    bool performed = false;
    if (chunked) {
        if (!Contains(attempt.url, "&chunked=")) {
            attempt.url += "&chunked=1";
        }
        performed = RunChunks(request, attempt, piece_size);
    } else {
        SetupHandle(attempt.handle.get(), request, attempt, request.offset, request.length, false);
    }
    if (!performed) {
        attempt.code = curl_easy_perform(attempt.handle.get());
        curl_easy_getinfo(attempt.handle.get(), CURLINFO_RESPONSE_CODE, &attempt.status);
        if (attempt.status == 409) {
            curl_easy_getinfo(attempt.handle.get(), CURLINFO_CONTENT_LENGTH_UPLOAD_T, &attempt.upload_length);
        }
        if (HasFile(request) && !request.upload && attempt.code == CURLE_OK) {
            // A reply without a body never reached the write callback: judge it now.
            CheckDownloadBody(attempt.data);
        }
    }
    attempt.header_list.reset();
    attempt.handle.reset();
    return Finish(std::move(request), attempt, original_url, hops_left);
}

bool Transport::RunChunks(TransferRequest& request, Attempt& attempt, int64_t piece_size) {
    int attempts_left = kAttempts;
    CURL* handle = attempt.handle.get();
    const int64_t file_size = attempt.file_size;
    // The highest count the service confirmed; only a piece that moves it on gives the attempts
    // back, so a service that never advances cannot keep the loop going for ever.
    int64_t confirmed_most = static_cast<int64_t>(request.offset);
    for (;;) {
        int64_t offset = static_cast<int64_t>(request.offset);
        auto prepare = [&](bool piece, int64_t length) {
            curl_easy_reset(handle);
            attempt.data.file_bytes = 0;
            attempt.data.piece = false;
            attempt.data.read_limit = request.length > 0 ? static_cast<uint64_t>(request.length) : 0;
            attempt.progress.base_offset = offset;
            attempt.progress.last_done = 0;
            attempt.progress.stall_start = 0;
            SetupHandle(handle, request, attempt, static_cast<uint64_t>(offset), length, piece);
        };
        if (file_size - offset < piece_size) {
            // The last piece goes out as a whole upload; when everything was confirmed already, the
            // final bytes are sent again so that the service answers with its final reply.
            if (offset >= file_size) {
                offset = file_size > kLastPieceBackOff ? file_size - kLastPieceBackOff : 0;
            }
            request.offset = static_cast<uint64_t>(offset);
            prepare(false, request.length);
            return false;
        }
        request.log += "libpvapi::core::upload::chunked\n";
        prepare(true, piece_size);
        const CURLcode code = curl_easy_perform(handle);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        const std::string& reply = attempt.data.buffer;
        request.log += "\nReturned: " + Decimal(status) + " File size: " + Decimal(file_size) +
                       " Resume point: " + Decimal(offset) + " Chunk size: " + Decimal(piece_size) +
                       " Retries: " + Decimal(attempts_left) + "\n Result: " +
                       (reply.empty() ? std::string("NULL internal data in chunk info") : MaskSecrets(reply));
        if (status > 200 || (code == CURLE_ABORTED_BY_CALLBACK && !attempt.progress.go_on)) {
            // An error status or a user stop: this reply is judged as the final one.
            attempt.code = code;
            attempt.status = status;
            if (status == 409) {
                curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &attempt.upload_length);
            }
            request.log += "\n";
            return true;
        }
        bool failed = code != CURLE_OK;
        bool stalled = false;
        if (!failed) {
            const std::size_t marker = reply.find("\r\n\r\n");
            if (marker == std::string::npos) {
                request.log += "\nCan't find marker!\n";
                failed = true;
            } else if (Contains(reply, "file_id=") || Contains(reply, "<file_id>")) {
                // The service took this piece as the end of the upload: its reply is the final one.
                attempt.code = CURLE_OK;
                attempt.status = status;
                request.log += "\nFinal reply to a piece\n";
                return true;
            } else if (!BodyBeginsWithNumber(reply)) {
                request.log += "\nMarker/Number: " + MaskSecrets(reply.substr(marker + 4)) +
                               "\nNo number in the reply to a piece\n";
                failed = true;
            } else {
                request.log += "\nMarker/Number: " + MaskSecrets(reply.substr(marker + 4)) + "\n";
                const int64_t confirmed = NumberAfterHeaders(reply);
                const int64_t gap = SecondLineNumber(reply);
                const int64_t expected = offset + piece_size;
                request.log +=
                    "\nReturned number: " + Decimal(confirmed) + " Expected: " + Decimal(expected) + "\n";
                if (gap > 0) {
                    request.log += "\nReturned gap size number: " + Decimal(gap) + "\n";
                }
                if (confirmed == expected) {
                    piece_size = std::min<int64_t>(
                        static_cast<int64_t>(static_cast<float>(piece_size) * 1.5f), kLargestPiece);
                    offset = confirmed;
                } else if (confirmed >= 0 && confirmed < expected) {
                    piece_size = std::max<int64_t>(
                        static_cast<int64_t>(static_cast<float>(piece_size) / 1.5f), kSmallestPiece);
                    offset = confirmed;
                } else if (confirmed > expected) {
                    offset = confirmed;
                } else {
                    failed = true;
                }
                if (!failed && gap > 0 && gap < piece_size) {
                    piece_size = gap;
                }
                if (!failed && confirmed > confirmed_most) {
                    confirmed_most = confirmed;
                    attempts_left = kAttempts;
                } else if (!failed) {
                    stalled = true;
                }
            }
        }
        if (stalled) {
            // The service holds no more than before: this piece used up an attempt.
            request.log += "\nNo progress: the service holds " + Decimal(offset) + " bytes\n";
            if (--attempts_left == 0) {
                attempt.code = -1;
                attempt.status = status;
                attempt.text = "Upload makes no progress: the service holds " + Decimal(offset) + " of " +
                               Decimal(file_size) + " bytes";
                attempt.no_retry = true;
                return true;
            }
        }
        if (failed) {
            request.log += "\nError on curl chunked perform: " + Decimal(code) + "\n";
            piece_size = std::max<int64_t>(static_cast<int64_t>(static_cast<float>(piece_size) / 1.5f),
                                           kSmallestPiece);
            if (--attempts_left == 0) {
                attempt.code = code != CURLE_OK ? static_cast<int32_t>(code) : -1;
                attempt.status = status;
                if (code == CURLE_OK) {
                    attempt.text = reply.empty() ? std::string("Can't find marker!") : reply;
                }
                attempt.no_retry = true;
                return true;
            }
        }
        request.log += "\n";
        request.offset = static_cast<uint64_t>(offset);
    }
}

TransferResult Transport::Finish(TransferRequest request, Attempt& attempt, const std::string& original_url,
                                 int hops_left) {
    const bool has_file = HasFile(request);
    const std::string direction = DirectionText(request);
    std::string& text = attempt.text;

    // The reply (or why there is none).
    if (!attempt.data.refusal.empty()) {
        attempt.code = -1;
        text = attempt.data.refusal;
    } else if (text.empty()) {
        if (attempt.code != CURLE_OK) {
            text = "Curl error text: " + std::string(curl_easy_strerror(static_cast<CURLcode>(attempt.code)));
            if (attempt.data.cap_exceeded) {
                text += " (reply larger than " + Decimal(static_cast<int64_t>(attempt.data.cap)) + " bytes)";
            }
        } else {
            text = attempt.data.buffer;
        }
    }
    if (attempt.code == CURLE_OK && attempt.resume_query && !attempt.data.buffer.empty() &&
        attempt.status == 200 && Contains(text, "\r\n\r\n")) {
        // The service says how many bytes it holds (and the gap it wants): go on from there.
        int64_t held = std::max<int64_t>(NumberAfterHeaders(text), 0);
        const int64_t gap = SecondLineNumber(text);
        request.log += "libpvapi::core::api::content\n" + MaskSecrets(text) + "\n";
        request.log += "\nReturned size on check: " + Decimal(held) + "\n";
        request.log +=
            gap > 0 ? "\nReturned gap size number: " + Decimal(gap) + "\n" : "\nNo gap size number\n";
        if (held >= attempt.file_size) {
            // Everything arrived: send the last bytes again so that the service gives its final reply.
            held = attempt.file_size > kLastPieceBackOff ? attempt.file_size - kLastPieceBackOff : 0;
        }
        TransferRequest next = request;
        next.attempts = kAttempts;
        next.url = attempt.url;
        next.offset = static_cast<uint64_t>(held);
        next.piece_size = gap > 0 ? gap : 0;
        next.resume_query = false;
        next.offset_confirmed = true;
        return Run(std::move(next), hops_left);
    }
    text = (text.empty() ? std::string("No data on CURL output") : text) + "\n";
    request.log += "libpvapi::core::" + direction + MaskSecrets(text) + "\n";

    // A whole upload cut short on purpose by its length is complete.
    if (request.upload && attempt.code == CURLE_ABORTED_BY_CALLBACK && attempt.data.read_limit != 0 &&
        attempt.data.file_bytes == attempt.data.read_limit && attempt.progress.go_on &&
        !attempt.progress.timed_out) {
        attempt.code = CURLE_OK;
    }

    // Redirects and the upload's file-id test.
    const bool redirected = attempt.status >= 300 && attempt.status < 400;
    if (has_file && attempt.code == CURLE_OK) {
        if (redirected) {
            std::string location;
            if (!FindHeader(attempt.data.headers, "Location", &location) || location.empty()) {
                attempt.code = -1;
                text =
                    "Invalid location on HTTP response: no target in a " + Decimal(attempt.status) + " reply";
            } else if (hops_left <= 0) {
                attempt.code = -1;
                attempt.no_retry = true;
                text = "Too many redirects";
            } else {
                std::string why;
                if (!IsAcceptableRedirect(request.url, location, m_settings.service_domain, &why)) {
                    attempt.code = -1;
                    text = kOutsideText + MaskSecrets(location);
                    request.log += text + ": " + MaskSecrets(location) + " " + why + "\n";
                } else {
                    const std::string target = ResolveRedirect(request.url, location);
                    CurlUrl parsed = ParseUrl(std::string(), target);
                    const std::string host =
                        parsed ? ToLower(UrlPart(parsed.get(), CURLUPART_HOST)) : std::string();
                    if (!request.upload && StartsWith(host, "www.")) {
                        attempt.code = -1;
                        text = kNewLinkText;
                    } else {
                        TransferRequest next = request;
                        next.attempts = kAttempts;
                        next.url = target;
                        next.resume_query = attempt.resume_query;
                        next.offset_confirmed = false;
                        next.piece_size = 0;
                        return Run(std::move(next), hops_left - 1);
                    }
                }
            }
        } else if (request.upload && !Contains(text, "file_id=") && !Contains(text, "<file_id>")) {
            text = "Empty or invalid server response: " + text;
            attempt.code = -1;
        }
    }

    // Retries.
    const bool user_stop = attempt.code == CURLE_ABORTED_BY_CALLBACK && !attempt.progress.go_on;
    if (has_file && !request.upload && request.last != kToEndOfFile && attempt.code != CURLE_OK &&
        !user_stop && !attempt.progress.timed_out && attempt.data.body_to_file &&
        static_cast<int64_t>(request.offset + attempt.data.file_bytes) == request.last + 1) {
        // Every byte of the range reached the file before the exchange failed: the range is complete.
        request.log += "libpvapi::core::download::content\nRange complete before the failure: " + text;
        attempt.code = CURLE_OK;
        text = "partial transfer ok\n";
    }
    if (has_file && request.upload && attempt.code == CURLE_HTTP_RETURNED_ERROR && attempt.status == 416) {
        text = kExpiredText;
        attempt.no_retry = true;
    }
    if (attempt.code != CURLE_OK && request.attempts > 0 && !user_stop && !attempt.no_retry &&
        !Contains(text, kNewLinkText) && !Contains(text, kOutsideText)) {
        TransferRequest next = request;
        if (has_file) {
            if (attempt.code == CURLE_HTTP_RETURNED_ERROR) {
                const int64_t length =
                    attempt.status == 409 ? static_cast<int64_t>(attempt.upload_length) : 0;
                request.log += "libpvapi::core::" + direction + "HTTP Error " + Decimal(attempt.status) +
                               " content length: " + Decimal(length) + "\n";
                if (attempt.status == 409 && request.upload && length >= 0 && length <= attempt.file_size) {
                    const int64_t moved = length - static_cast<int64_t>(next.offset);
                    next.offset = static_cast<uint64_t>(length);
                    if (next.length != 0) {
                        next.length = std::max<int64_t>(next.length - moved, 0);
                    }
                }
            } else if (request.upload) {
                const uint64_t reached = next.offset + attempt.data.file_bytes;
                if (static_cast<int64_t>(reached) < attempt.file_size) {
                    next.offset = reached;
                    if (next.length != 0 && next.length >= static_cast<int64_t>(attempt.data.file_bytes)) {
                        next.length -= static_cast<int64_t>(attempt.data.file_bytes);
                    }
                }
            } else {
                const int64_t position = static_cast<int64_t>(ftello(request.file));
                if (request.offset == 0 && position != static_cast<int64_t>(attempt.data.file_bytes)) {
                    request.log +=
                        "libpvapi::core::download::content\n"
                        "* CHECK: WARNING * Error while resuming a file cut during download: Size for "
                        "temp file is " +
                        Decimal(position) + " while size to resume is " +
                        Decimal(static_cast<int64_t>(attempt.data.file_bytes)) + "\n";
                }
                next.offset += attempt.data.file_bytes;
                if (request.last != kToEndOfFile && static_cast<int64_t>(next.offset) > request.last + 1) {
                    // More bytes than the range holds: start the range again from a clean file.
                    request.log +=
                        "libpvapi::core::download::content\n"
                        "* CHECK: ERROR * Error while resuming a file cut during download: Max size (" +
                        Decimal(request.last - static_cast<int64_t>(request.offset)) +
                        ") is less than the downloaded size (" +
                        Decimal(static_cast<int64_t>(attempt.data.file_bytes)) + "): Redownloading\n";
                    next.offset = request.offset;
                    std::fflush(request.file);
                    const off_t end = ftello(request.file);
                    const off_t start = end - static_cast<off_t>(attempt.data.file_bytes);
                    if (end < 0 || start < 0 || ftruncate(fileno(request.file), start) != 0 ||
                        fseeko(request.file, start, SEEK_SET) != 0) {
                        request.log += "Error: cannot discard the extra bytes\n";
                    }
                }
            }
        }
        Pause();
        next.attempts = request.attempts - 1;
        next.url = original_url;
        next.log = request.log;
        // A retry asks the service where it stands before sending again (a 409 even at
        // offset 0), so that it never goes on from a guess.
        next.resume_query =
            request.upload && attempt.code == CURLE_HTTP_RETURNED_ERROR && attempt.status == 409;
        next.offset_confirmed = false;
        next.piece_size = 0;
        return Run(std::move(next), hops_left);
    }

    // The final text.
    if (has_file && !Contains(text, "file_id=") && !Contains(text, "<file_id>") &&
        !Contains(text, kExpiredText) && !Contains(text, kNewLinkText) && !Contains(text, kOutsideText)) {
        const bool partial =
            request.upload ? (request.offset != 0 || request.length != 0) : IsRanged(request);
        if (attempt.code == CURLE_OK && partial) {
            text = "partial transfer ok";
        } else if (user_stop) {
            text = kUserStopText;
        } else {
            text = "file transfer failed\nHttp code: " + Decimal(attempt.status) +
                   "\nResponse from server: " + text;
        }
    }
    while (StartsWith(text, "HTTP/1.")) {
        const std::size_t line_end = text.find("\r\n");
        if (line_end == std::string::npos || text.compare(line_end + 4, 7, "HTTP/1.") != 0) {
            break;
        }
        text.erase(0, line_end + 4);
    }
    if (attempt.code == CURLE_HTTP_RETURNED_ERROR) {
        text += "\n -> Server responded with error code " + Decimal(attempt.status);
    }
    if (attempt.code != CURLE_OK && attempt.progress.timed_out) {
        text = "timeout";
    }
    return TransferResult{attempt.code, text, request.log};
}

}  // namespace core
}  // namespace libpvapi
