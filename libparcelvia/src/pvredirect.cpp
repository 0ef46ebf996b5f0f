// The redirect policy: which redirect targets a transfer may follow, and how relative ones resolve.
#include <string>

#include "pvtransport.h"

namespace libpvapi {
namespace core {

namespace {

// Accepts 1 to 63 letters, digits or hyphens, with no hyphen at either end. A dot fails the test,
// and IsAcceptableRedirect relies on that to refuse deeper subdomains.
bool IsLabel(const std::string& label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    return std::all_of(label.begin(), label.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

}  // namespace

std::string UrlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    // A part the URL lacks gives an empty string, the same as a part that is present but empty.
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
        return std::string();
    }
    std::string text(value);
    // libcurl allocated the value, so it is copied first and then released with curl_free.
    curl_free(value);
    return text;
}

std::string WithDotSegmentsEncoded(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t path = scheme == std::string::npos ? scheme : url.find_first_of("/?#", scheme + 3);
    if (path == std::string::npos || url[path] != '/') {
        return url;
    }
    const std::size_t end = std::min(url.find_first_of("?#", path), url.size());
    std::string encoded = url.substr(0, path);
    for (std::size_t slash = path; slash < end;) {
        // The last segment has no slash after it, so the search result is capped at the end of the
        // path. A trailing slash yields an empty segment and is kept.
        const std::size_t next = std::min(url.find('/', slash + 1), end);
        const std::string segment = url.substr(slash + 1, next - slash - 1);
        encoded += "/" + (segment == "." ? "%2E" : segment == ".." ? "%2E%2E" : segment);
        slash = next;
    }
    return encoded + url.substr(end);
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
    // Setting a URL on a handle that already holds one makes libcurl resolve a relative target
    // against it, so the base has to go in first.
    if (curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return url;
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
    // Parsed without a base, so from_url must be absolute.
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
    // The leading dot ties the match to a label boundary: for example.com, notexample.com does not
    // end in ".example.com". The bare domain is shorter than the suffix and is refused too.
    const std::string suffix = "." + ToLower(domain);
    if (domain.empty() || host.size() <= suffix.size() ||
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return refuse("host is not in the service's domain");
    }
    // What precedes the suffix must be one label: a.example.com leaves "a" and passes,
    // a.b.example.com leaves "a.b" and is refused.
    if (!IsLabel(host.substr(0, host.size() - suffix.size()))) {
        return refuse("host is not a single name in the service's domain");
    }
    return true;
}

}  // namespace core
}  // namespace libpvapi
