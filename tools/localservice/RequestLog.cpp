/*
 * Keeps a bounded list of received requests behind a mutex, and masks secret values in request
 * targets. Add numbers a request and counts it as open; MarkEnded, given that number later, stamps
 * the end time and counts it as closed. Both wake the waiting methods, whose conditions read the
 * counters under the same mutex. MaskTarget and LoggedTarget work on plain text and touch no log
 * state, and LoggedLine builds on the latter.
 */
#include "RequestLog.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "Hex.h"
#include "libparcelviaapi.h"

namespace pvlocal {

namespace {

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, hence the unsigned char
    // parameter for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string FirstValue(const std::vector<std::pair<std::string, std::string>>& pairs,
                       const std::string& name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

bool Contains(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == name; });
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    // Header names are stored in lower case, so the wanted name is lowered to match; Param
    // compares names exactly.
    return FirstValue(headers, Lower(name));
}
std::string RecordedRequest::Param(const std::string& name) const {
    return FirstValue(params, name);
}
bool RecordedRequest::HasHeader(const std::string& name) const {
    return Contains(headers, Lower(name));
}
bool RecordedRequest::HasParam(const std::string& name) const {
    return Contains(params, name);
}

bool IsSecretKey(const std::string& name) {
    const std::string lower = Lower(name);
    // The first two names must match whole, while "password" counts anywhere in the key:
    // "Old_Password_MD5" is secret too.
    return lower == "session_key" || lower == "api_key" || lower.find("password") != std::string::npos;
}

std::string MaskTarget(const std::string& target) {
    const auto question = target.find('?');
    if (question == std::string::npos) {
        return target;
    }
    std::string out = target.substr(0, question + 1);
    const std::string query = target.substr(question + 1);
    size_t start = 0;
    // For "a=1&api_key=k" (size 13) the passes cover 0 to 3 and 4 to 13, then start is 14 and the
    // loop ends with "a=1&api_key=***". The <= gives an empty query, or the empty piece after a
    // trailing '&', a pass of its own.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        const auto equals = pair.find('=');
        if (equals != std::string::npos && IsSecretKey(pair.substr(0, equals))) {
            out += pair.substr(0, equals + 1) + kMask;
        } else {
            out += pair;
        }
        if (end < query.size()) {
            out += '&';
        }
        start = end + 1;
    }
    return out;
}

namespace {

// "#" and the first four bytes of the token's SHA-256 in hexadecimal.
std::string Fingerprint(const std::string& token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr);
    return "#" +
           pvplatform::HexEncode(std::string_view(reinterpret_cast<const char*>(digest), std::min(size, 4u)));
}

}  // namespace

std::string LoggedTarget(const std::string& target) {
    // The program's own masking takes the query keys in every form a server reads them.
    std::string masked = libpvapi::MaskReplySecrets(target);
    const size_t question = masked.find('?');
    std::string path = masked.substr(0, question);
    if (path.rfind("/dl/", 0) == 0) {
        // In "/dl/abc/x.txt" the slash is found at 7, so the token is the 3 characters from index
        // 4 and "/x.txt" is kept. Without a further slash, min turns npos into the path's length
        // and the kept rest is empty.
        const size_t end = std::min(path.find('/', 4), path.size());
        path = "/dl/" + Fingerprint(path.substr(4, end - 4)) + path.substr(end);
    }
    if (question == std::string::npos) {
        return path;
    }
    std::string out = path + "?";
    const std::string query = masked.substr(question + 1);
    for (size_t start = 0; start <= query.size();) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        // Lowered for the comparison only; the output keeps the key as it was written. Without '='
        // the key is the whole pair, and the tests on equals let that pair through unchanged.
        const std::string key = Lower(pair.substr(0, equals));
        if (equals != std::string::npos && key == "u") {
            out += pair.substr(0, equals + 1) + Fingerprint(pair.substr(equals + 1));
        } else if (equals != std::string::npos && key == "extra_info") {
            out += pair.substr(0, equals + 1) + "********";
        } else {
            out += pair;
        }
        out += end < query.size() ? "&" : "";
        start = end + 1;
    }
    return out;
}

std::string LoggedLine(const RecordedRequest& request) {
    std::string line = std::to_string(request.serial) + " " + request.method + " " + request.host + " " +
                       LoggedTarget(request.target) + " " + std::to_string(request.status);
    // Either range is added only when the request carried that header, so lines differ in their
    // number of words.
    if (request.HasHeader("content-range")) {
        line += " " + request.Header("content-range");
    }
    if (request.HasHeader("range")) {
        line += " " + request.Header("range");
    }
    return line + "\n";
}

uint64_t RequestLog::Add(RecordedRequest request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_requests.size() >= kMaxKept) {
        // MarkEnded can no longer find a request dropped here, so one that is still open leaves
        // m_open now; otherwise WaitForEnded would count it for good.
        if (!m_requests.front().HasEnded()) {
            --m_open;
        }
        m_requests.pop_front();
    }
    // Clear leaves m_serial alone, so a late MarkEnded for a cleared request cannot hit a newer
    // one.
    request.serial = ++m_serial;
    request.ended = RecordedRequest::Clock::time_point{};
    m_requests.push_back(std::move(request));
    ++m_open;
    // Counts additions, not kept requests: dropping the oldest one does not lower it.
    ++m_count;
    m_added.notify_all();
    return m_serial;
}

void RequestLog::MarkEnded(uint64_t serial) {
    // Taken before the lock, so that waiting for the mutex does not lengthen the recorded time.
    const auto now = RecordedRequest::Clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Serial numbers grow along the deque: the newest requests are the likely ones.
    for (auto it = m_requests.rbegin(); it != m_requests.rend() && it->serial >= serial; ++it) {
        // With 5 to 9 kept, MarkEnded(7) looks at 9, 8 and 7. A repeated call finds the request
        // ended and changes neither its time nor m_open.
        if (it->serial == serial && !it->HasEnded()) {
            it->ended = now;
            --m_open;
            m_added.notify_all();
            return;
        }
    }
}

bool RequestLog::WaitForEnded(std::chrono::milliseconds timeout, size_t still_open) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // True at once when nothing is open, even if the expected request has not been recorded yet;
    // use WaitForCount first to be sure that it has.
    return m_added.wait_for(lock, timeout, [&] { return m_open <= still_open; });
}

bool RequestLog::WaitForCount(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_added.wait_for(lock, timeout, [&] { return m_count >= count; });
}

std::vector<RecordedRequest> RequestLog::All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy, so the caller can read it without the lock while new requests arrive.
    return {m_requests.begin(), m_requests.end()};
}

void RequestLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_count = 0;
    m_open = 0;
}

}  // namespace pvlocal
