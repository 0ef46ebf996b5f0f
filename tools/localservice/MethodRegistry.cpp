/*
 * Finds the handler for a request and gives it what it needs to read the request and fill the
 * reply. FindMethod looks a REST method up by its exact name, while the route lookups share one
 * longest-prefix search over the registered routes. A handler gets a RouteCall, or a MethodCall
 * wrapped around one, whose Param and Options reach through to the route. The checks of a
 * MethodCall write the failure into its XML reply themselves, so a handler that gets false or null
 * from one has nothing more to report.
 */
#include "MethodRegistry.h"

#include <httplib.h>

#include "ServiceErrors.h"

namespace pvlocal {

void HttpReply::SetBody(std::string body, std::string type) {
    // The size is taken before the move, since a moved-from string need not hold its text any
    // more.
    length = body.size();
    offset = 0;
    data = FileBody::InMemory(std::move(body));
    content_type = std::move(type);
}

void HttpReply::SetSlice(FileBytes bytes, uint64_t slice_offset, uint64_t slice_length, std::string type) {
    data = std::move(bytes);
    offset = slice_offset;
    length = slice_length;
    content_type = std::move(type);
}

void HttpReply::AddHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpReply::BodyText() const {
    // A reply that no one has filled has null data, so this test must come before the read.
    if (!data || length == 0) {
        return {};
    }
    return data->ReadText(offset, length);
}

RouteCall::RouteCall(const httplib::Request& request, std::string host, HostKind kind, int port,
                     ServiceModel& model, const ServiceOptions& options, HttpReply& reply, bool ignore_range)
    : m_request(request),
      m_host(std::move(host)),
      m_kind(kind),
      m_port(port),
      m_model(model),
      m_options(options),
      m_reply(reply),
      m_ignore_range(ignore_range) {}

int RouteCall::FileServerNumber() const {
    if (m_kind != HostKind::kFileServer || m_host.size() < 4) {
        return 0;
    }
    // "fs3.example" gives '3' - '0' = 3; the size test above keeps index 2 inside the host name.
    return m_host[2] - '0';
}

std::string RouteCall::Header(const std::string& name) const {
    return m_request.get_header_value(name);
}

std::string RouteCall::Param(const std::string& name) const {
    return m_request.get_param_value(name);
}

bool RouteCall::HasParam(const std::string& name) const {
    return m_request.has_param(name);
}

std::string RouteCall::HostUrl(const std::string& name) const {
    return "https://" + name + "." + m_options.domain + ":" + std::to_string(m_port);
}

// Stops at the first failed check, so the reply names one cause. An unsupported API version shares
// its code with a wrong key, and the text tells them apart.
bool MethodCall::CheckApiKey() {
    if (Param("api_key") != Options().api_key) {
        Fail(errors::kInvalidApiKey, "Invalid API key");
        return false;
    }
    if (Param("api_version") != Options().api_version) {
        Fail(errors::kInvalidApiKey, "Unsupported API version");
        return false;
    }
    if (Model().IsAppVersionTooOld(Param("app_version"))) {
        Fail(errors::kVersionTooOld, "The application version is too old");
        return false;
    }
    return true;
}

Session* MethodCall::CheckSession() {
    Session* session = nullptr;
    // The three failing states fill the reply and fall out of the switch to the null return.
    switch (Model().CheckSession(Param("session_key"), &session)) {
        case SessionState::kValid:
            return session;
        case SessionState::kMissing:
            Fail(errors::kNoSession, "No session key given");
            break;
        case SessionState::kUnknown:
            Fail(errors::kInvalidSession, "Invalid session key");
            break;
        case SessionState::kExpired:
            Fail(errors::kSessionExpired, "Session expired");
            break;
    }
    return nullptr;
}

bool MethodCall::RequireParam(const std::string& name) {
    if (Param(name).empty()) {
        Fail(errors::kMissingParameter, "Missing parameter: " + name);
        return false;
    }
    return true;
}

// A second registration under the same name replaces the first.
void MethodRegistry::AddMethod(const std::string& name, MethodHandler handler) {
    m_methods[name] = std::move(handler);
}

void MethodRegistry::AddRoute(HostKind kind, const std::string& http_method, const std::string& path_prefix,
                              RouteHandler handler, BodySinkOpener open_body) {
    m_routes.push_back(Route{kind, http_method, path_prefix, std::move(handler), std::move(open_body)});
}

const MethodHandler* MethodRegistry::FindMethod(const std::string& name) const {
    const auto it = m_methods.find(name);
    return it == m_methods.end() ? nullptr : &it->second;
}

// The pointer leads into m_routes, which a later AddRoute can reallocate, so it must not be kept
// across registrations.
const RouteHandler* MethodRegistry::FindRoute(HostKind kind, const std::string& http_method,
                                              const std::string& path) const {
    const Route* best = FindBestRoute(kind, http_method, path);
    return best == nullptr ? nullptr : &best->handler;
}

const BodySinkOpener* MethodRegistry::FindBodySinkOpener(HostKind kind, const std::string& http_method,
                                                         const std::string& path) const {
    const Route* best = FindBestRoute(kind, http_method, path);
    // A route registered without an opener holds an empty function, which is reported as null so
    // that the caller does not try to call it.
    return best == nullptr || !best->open_body ? nullptr : &best->open_body;
}

const MethodRegistry::Route* MethodRegistry::FindBestRoute(HostKind kind, const std::string& http_method,
                                                           const std::string& path) const {
    const std::string method = http_method == "HEAD" ? "GET" : http_method;
    const Route* best = nullptr;
    for (const auto& route : m_routes) {
        // A path shorter than the prefix does not match, and an empty prefix matches every path.
        // With "/" and "/dl/" registered, "/dl/x" takes "/dl/" (4 characters against 1) whichever
        // came first; between equal prefixes the strict > keeps the earlier one.
        if (route.kind == kind && route.http_method == method &&
            path.compare(0, route.path_prefix.size(), route.path_prefix) == 0 &&
            (best == nullptr || route.path_prefix.size() > best->path_prefix.size())) {
            best = &route;
        }
    }
    return best;
}

}  // namespace pvlocal
