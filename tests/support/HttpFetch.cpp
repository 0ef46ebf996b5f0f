/*
 * Sends one request with libcurl and picks values out of the reply by plain text search. Fetch
 * sets up a new handle for each call, and Append collects body and headers in two strings of the
 * result. FetchResult::Header then searches the raw header text, while ElementText and
 * AttributeValue find single values in an XML body without parsing it, so entities stay as they
 * were sent.
 */
#include "HttpFetch.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace pvtest {

namespace {

size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    // libcurl takes any other count than the one it passed as a write error and stops the
    // transfer.
    return size * count;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string FetchResult::Header(const std::string& name) const {
    // Only the last header block counts (after interim replies or redirects).
    const auto block_start = headers.rfind("HTTP/");
    const std::string last = block_start == std::string::npos ? headers : headers.substr(block_start);
    const std::string wanted = Lower(name) + ":";
    size_t start = 0;
    while (start < last.size()) {
        auto end = last.find("\r\n", start);
        if (end == std::string::npos) {
            end = last.size();
        }
        const std::string line = last.substr(start, end - start);
        // For "Content-Type: text/xml" the first 13 characters, in lower case, equal
        // "content-type:"; the value starts at the first non-space after them.
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            const auto value = line.find_first_not_of(' ', wanted.size());
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        start = end + 2;
    }
    return {};
}

FetchResult Fetch(const std::string& url, const FetchOptions& options) {
    FetchResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const auto& header : options.headers) {
        // The list is released first because the append returns the same head again: a reset while
        // it was still owned would free the list just extended.
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    }
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
    }
    // Straight to loopback: a proxy from the environment must not take these requests.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.timeout_ms);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, Append);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &result.headers);
    if (!options.range.empty()) {
        curl_easy_setopt(handle, CURLOPT_RANGE, options.range.c_str());
    }
    if (options.accept_compressed) {
        // The body then arrives decoded, while the headers still name the encoding used.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    }
    if (options.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (options.method == "PUT" || options.method == "POST") {
        if (options.method == "PUT") {
            // POSTFIELDS below makes the request a POST; this replaces just the method word.
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
        }
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, options.body.data());
        // libcurl does not copy the body, which `options` holds until the transfer ends; the
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    } else if (options.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    }
    if (headers) {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    }
    // An HTTP error is no failed transfer: a 404 gives CURLE_OK with status 404, and status stays
    // 0 when no reply came.
    result.code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.error = error;
    return result;
}

std::string ElementText(const std::string& xml, const std::string& name) {
    // Matches a tag without attributes only. With token as the name and abc as its text, start is
    // 0, the opening tag 7 long and end 10, so 3 characters are returned.
    const std::string open = "<" + name + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = xml.find("</" + name + ">", start);
    if (end == std::string::npos) {
        return {};
    }
    return xml.substr(start + open.size(), end - start - open.size());
}

std::string AttributeValue(const std::string& xml, const std::string& element, const std::string& attribute) {
    const auto start = xml.find("<" + element + " ");
    if (start == std::string::npos) {
        return {};
    }
    const auto end = xml.find('>', start);
    const std::string tag = xml.substr(start, end - start);
    // The leading space keeps a search for id from matching inside photo_id.
    const std::string key = " " + attribute + "=\"";
    const auto value = tag.find(key);
    if (value == std::string::npos) {
        return {};
    }
    const auto close = tag.find('"', value + key.size());
    return tag.substr(value + key.size(), close - value - key.size());
}

}  // namespace pvtest
