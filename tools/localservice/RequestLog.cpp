#include "RequestLog.h"

#include <algorithm>
#include <cctype>

namespace pvlocal {

namespace {

std::string Lower(std::string text) {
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

uint64_t RequestLog::Add(RecordedRequest request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_requests.size() >= kMaxKept) {
        if (!m_requests.front().HasEnded()) {
            --m_open;
        }
        m_requests.pop_front();
    }
    request.serial = ++m_serial;
    request.ended = RecordedRequest::Clock::time_point{};
    m_requests.push_back(std::move(request));
    ++m_open;
    ++m_count;
    m_added.notify_all();
    return m_serial;
}

void RequestLog::MarkEnded(uint64_t serial) {
    const auto now = RecordedRequest::Clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Serial numbers grow along the deque: the newest requests are the likely ones.
    for (auto it = m_requests.rbegin(); it != m_requests.rend() && it->serial >= serial; ++it) {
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
    return m_added.wait_for(lock, timeout, [&] { return m_open <= still_open; });
}

bool RequestLog::WaitForCount(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_added.wait_for(lock, timeout, [&] { return m_count >= count; });
}

std::vector<RecordedRequest> RequestLog::All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_requests.begin(), m_requests.end()};
}

void RequestLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_count = 0;
    m_open = 0;
}

}  // namespace pvlocal
