// Dispatch of the service: REST methods by their "method=" name, and HTTP routes on
// the service's hosts (the file servers, the web site) by HTTP method and path
// prefix. Each method group lives in its own file ("AuthMethods.cpp", ...) with one
// registration function listed in MethodGroups.cpp.
//
// Handlers run with the service model locked (LocalService holds its mutex), so they
// can read and change it freely but must not block.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

#include "FileBody.h"
#include "ServiceModel.h"
#include "ServiceOptions.h"
#include "XmlReply.h"

namespace pvlocal {

enum class HostKind { kApi, kFileServer, kWeb, kOther };

// What a handler answers: status, headers and a body that is a slice of shared bytes
// (a stored file is served without copying it).
struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type = "text/plain";
    FileBytes data;
    uint64_t offset = 0;
    uint64_t length = 0;

    void SetBody(std::string body, std::string type);
    void SetSlice(FileBytes bytes, uint64_t slice_offset, uint64_t slice_length, std::string type);
    void AddHeader(std::string name, std::string value);
    std::string BodyText() const;
};

// Where a request's body goes as it arrives, when its route keeps it somewhere
// of its own (an upload's piece: straight into the upload's file, so that it is
// written once). The route opens it with the model locked before the body is
// read; the body is written into it without the lock; the route's handler then
// finds it in its call; and the service ends it, with the model locked, once
// the request is done with, taken or not.
class BodySink {
public:
    virtual ~BodySink() = default;
    // The next bytes of the body; false when they cannot be kept.
    virtual bool Write(const char* data, size_t length) = 0;
    // The body arrived whole; false when its last bytes cannot be kept.
    virtual bool Finish() = 0;
    virtual uint64_t Received() const = 0;
    virtual void End(ServiceModel& model) = 0;
};

// One request on a route: the request, the host it was sent to, the model and the
// reply to fill.
class RouteCall {
public:
    RouteCall(const httplib::Request& request, std::string host, HostKind kind, int port, ServiceModel& model,
              const ServiceOptions& options, HttpReply& reply, bool ignore_range);

    const httplib::Request& Request() const { return m_request; }
    const std::string& Host() const { return m_host; }
    HostKind Kind() const { return m_kind; }
    // 1 to 4 on fs1. to fs4., else 0.
    int FileServerNumber() const;
    // The request's header value (first one), empty when absent.
    std::string Header(const std::string& name) const;
    // Decoded query value (first one), empty when absent.
    std::string Param(const std::string& name) const;
    bool HasParam(const std::string& name) const;

    ServiceModel& Model() { return m_model; }
    const ServiceOptions& Options() const { return m_options; }
    HttpReply& Reply() { return m_reply; }
    // A fault asks to answer range requests with the whole body (status 200).
    bool IgnoreRange() const { return m_ignore_range; }

    // "https://NAME.DOMAIN:PORT", the base URL of one of the service's hosts.
    std::string HostUrl(const std::string& name) const;

    // The body of a PUT, read into a file of the data folder (null: the body
    // is the request's, in memory, or went into the sink). A call may take the file over.
    std::unique_ptr<BodyWriter>& BodyFile() { return m_body_file; }
    // The sink the route opened for the body, or null.
    BodySink* Sink() const { return m_sink; }
    void SetSink(BodySink* sink) { m_sink = sink; }
    uint64_t BodySize() const {
        return m_sink != nullptr ? m_sink->Received()
               : m_body_file     ? m_body_file->size()
                                 : m_request.body.size();
    }

private:
    std::unique_ptr<BodyWriter> m_body_file;
    BodySink* m_sink = nullptr;
    const httplib::Request& m_request;
    std::string m_host;
    HostKind m_kind;
    int m_port;
    ServiceModel& m_model;
    const ServiceOptions& m_options;
    HttpReply& m_reply;
    bool m_ignore_range;
};

// One call of a REST method: the query keys, the model, and the XML reply.
class MethodCall {
public:
    explicit MethodCall(RouteCall& route) : m_route(route) {}

    std::string Param(const std::string& name) const { return m_route.Param(name); }
    bool HasParam(const std::string& name) const { return m_route.HasParam(name); }
    ServiceModel& Model() { return m_route.Model(); }
    const ServiceOptions& Options() const { return m_route.Options(); }
    RouteCall& Route() { return m_route; }
    XmlReply& Reply() { return m_reply; }

    void Fail(int code, const std::string& text) { m_reply.Fail(code, text); }

    // Checks of the session-less methods: the application's API key, the API
    // version and, when sent, the application version (code 25 when too old). On
    // failure the reply is already the failure.
    bool CheckApiKey();
    // Checks "session_key" and returns its session, or null with the failure reply
    // (code 3 without a key, 6 for an unknown key, 7 for an expired one).
    Session* CheckSession();
    // Fails with "Missing parameter: NAME" when the key is absent or empty.
    bool RequireParam(const std::string& name);

private:
    RouteCall& m_route;
    XmlReply m_reply;
};

using MethodHandler = std::function<void(MethodCall&)>;
using RouteHandler = std::function<void(RouteCall&)>;
// Opens a sink for the body of the call's request, or gives null (the body is
// then read into memory or a file of its own). The call's reply is not sent.
using BodySinkOpener = std::function<std::unique_ptr<BodySink>(RouteCall&)>;

class MethodRegistry {
public:
    void AddMethod(const std::string& name, MethodHandler handler);
    // "GET" routes answer HEAD as well. The longest matching prefix wins.
    // `open_body`: where the route's request bodies go as they arrive (optional).
    void AddRoute(HostKind kind, const std::string& http_method, const std::string& path_prefix,
                  RouteHandler handler, BodySinkOpener open_body = nullptr);

    const MethodHandler* FindMethod(const std::string& name) const;
    const RouteHandler* FindRoute(HostKind kind, const std::string& http_method,
                                  const std::string& path) const;
    // The body sink opener of the route FindRoute finds, or null.
    const BodySinkOpener* FindBodySinkOpener(HostKind kind, const std::string& http_method,
                                             const std::string& path) const;

private:
    struct Route {
        HostKind kind;
        std::string http_method;
        std::string path_prefix;
        RouteHandler handler;
        BodySinkOpener open_body;
    };
    const Route* FindBestRoute(HostKind kind, const std::string& http_method, const std::string& path) const;
    std::map<std::string, MethodHandler> m_methods;
    std::vector<Route> m_routes;
};

// Registers every method group and route group (MethodGroups.cpp).
void RegisterAllGroups(MethodRegistry& registry);

}  // namespace pvlocal
