/*
 * Runs an HTTPS server on a loopback address and answers requests from an in-memory model. Start()
 * binds the port and runs the accept loop on its own thread; the server's workers pass each
 * complete request to Handle(), which applies the fault plan, dispatches to a REST method or a
 * route, records the request and hands the reply to WriteReply(). A PUT's body is first steered
 * into a route's sink, a file or memory. The model is shared by workers and callers and is touched
 * under m_model_mutex, which is not recursive, so code that already holds it must not call the
 * helpers that lock it again. Stop() wakes held replies before it joins the thread, and saves the
 * model last.
 */
#include "LocalService.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "SavedData.h"
#include "ServiceErrors.h"
#include "TestCertificates.h"

namespace pvlocal {

namespace {

// Upper bound of one write from the content provider, 65,536 bytes; it also bounds the buffer a
// connection needs for data that is not in memory.
constexpr uint64_t kWriteSlice = 64 * 1024;

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holds for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The Host header without its port, in lower case.
std::string NormalizeHost(const std::string& header) {
    std::string host = Lower(header);
    // An IPv6 literal has colons of its own, so the cut is made after the bracket: "[::1]:8443"
    // gives "[::1]", the form KindOfHost() compares with. Without a closing bracket the text stays
    // whole.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    const auto colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

// Drops one slash at most, so "/rest/" and "/rest" compare equal, while "/" stays as it is.
std::string WithoutTrailingSlash(const std::string& path) {
    return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

// Builds the log entry before dispatch; Handle() fills in the start time, session and status
// later.
RecordedRequest Describe(const httplib::Request& request, const std::string& host) {
    RecordedRequest record;
    record.method = request.method;
    record.host = host;
    // The target still carries the raw query string, so it needs masking of its own besides the
    // parsed parameters below.
    record.target = MaskTarget(request.target);
    record.path = request.path;
    for (const auto& [name, value] : request.headers) {
        // The library adds the connection's addresses as headers; the client sent none of them.
        const std::string lower = Lower(name);
        if (lower != "remote_addr" && lower != "remote_port" && lower != "local_addr" &&
            lower != "local_port") {
            // Names are stored in lower case, and a header sent twice stays as two entries.
            record.headers.emplace_back(lower, value);
        }
    }
    for (const auto& [name, value] : request.params) {
        record.params.emplace_back(name, IsSecretKey(name) ? std::string(kMask) : value);
    }
    // This is 0 for a body that went to a file or a sink; Handle() then puts the real size in its
    // place.
    record.body_size = request.body.size();
    return record;
}

// Shuts down (without closing) every socket of this process whose local port is the
// service's port: the connections it accepted. Their threads then end at once
// instead of waiting out a keep-alive or a read time-out. Client sockets of the same
// process have the port only as their peer's, so they are left alone.
void ShutDownAcceptedConnections(int port) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are no numbers, and the descriptor opendir() itself uses for
        // this listing.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) {
            continue;
        }
        sockaddr_storage address{};
        socklen_t size = sizeof(address);
        // Fails for descriptors that are not sockets, such as files and pipes, which are passed
        // over.
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            continue;
        }
        // Stays -1 for other families, such as Unix sockets, and so never equals a real port.
        int local_port = -1;
        if (address.ss_family == AF_INET) {
            local_port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        } else if (address.ss_family == AF_INET6) {
            local_port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        }
        if (local_port == port) {
            shutdown(static_cast<int>(fd), SHUT_RDWR);
        }
    }
    closedir(fds);
}

// From this size on, a PUT's body is read into a file of the data folder.
constexpr unsigned long long kBodyFileFrom = 8ULL << 20;

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
    if (address == "localhost" || address == "::1" || address == "[::1]") {
        return true;
    }
    in_addr ip{};
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1) {
        return false;
    }
    return (ntohl(ip.s_addr) >> 24) == 127;
}

// The data folder must be set before KeepsData() is asked, and a reset must come before the load,
// or the old state would be read back in.
LocalService::LocalService(ServiceOptions options) : m_options(std::move(options)) {
    RegisterAllGroups(m_registry);
    m_model.Transfers().SetDataFolder(m_options.data_dir);
    if (m_model.Transfers().KeepsData()) {
        if (m_options.reset_data) {
            SavedData::Reset(m_model.Transfers().DataFolderPath());
        }
        m_restored_data = SavedData::Load(m_model);
        // The model's text right after loading is the baseline that later saves are given.
        m_saved_text = SavedData::Write(m_model);
    }
}

// Destroying a std::thread that is still joinable ends the program, so the accept thread must be
// joined here if the caller did not stop the service.
LocalService::~LocalService() {
    Stop();
}

// Gives the bare domain, api, www and fs1 to fs4. KindOfHost() spells out the same names, so a
// host added to one belongs in the other too, or TLS and routing disagree.
std::vector<std::string> LocalService::HostNames() const {
    const std::string& domain = m_options.domain;
    std::vector<std::string> names = {domain, "api." + domain, "www." + domain};
    for (int i = 1; i <= 4; ++i) {
        names.push_back("fs" + std::to_string(i) + "." + domain);
    }
    return names;
}

// The port is 0 until Start() has bound one, so URLs are to be built after it.
std::string LocalService::HostUrl(const std::string& name) const {
    return "https://" + name + "." + m_options.domain + ":" + std::to_string(m_port);
}

// HostUrl() ends with the port, so rest_path has to bring its own leading slash.
std::string LocalService::Endpoint() const {
    return HostUrl("api") + m_options.rest_path;
}

void LocalService::Start() {
    // A non-null m_server is the mark of a started service, which is why the failure paths below
    // reset it: a later Start() can then try again.
    if (m_server) {
        throw std::runtime_error("the local service is already started");
    }
    if (!IsLoopbackAddress(m_options.bind_address)) {
        throw std::runtime_error("refusing to listen on " + m_options.bind_address +
                                 ": loopback addresses only");
    }
    std::string cert_file = m_options.cert_file;
    std::string key_file = m_options.key_file;
    m_ca_file = m_options.ca_file;
    // Either all three files are given or none; with none, certificates for HostNames() and both
    // loopback addresses come from the TLS folder.
    if (cert_file.empty() && key_file.empty() && m_ca_file.empty()) {
        if (m_options.tls_dir.empty()) {
            throw std::runtime_error("no TLS folder and no certificate files given");
        }
        const TlsFiles files = MakeTestCertificates(m_options.tls_dir, HostNames(), {"127.0.0.1", "::1"});
        cert_file = files.cert_file;
        key_file = files.key_file;
        m_ca_file = files.ca_file;
    } else if (cert_file.empty() || key_file.empty() || m_ca_file.empty()) {
        throw std::runtime_error("give the certificate, its key and the CA file together");
    }

    // The constructor does not throw on a bad certificate or key; is_valid() is the only sign of
    // it.
    m_server = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
    if (!m_server->is_valid()) {
        m_server.reset();
        throw std::runtime_error("cannot load the certificate " + cert_file + " and key " + key_file);
    }
    // A connection occupies a pool thread for as long as it lives, so with a single thread one
    // stalled reply would block all other clients.
    const int threads = std::max(2, m_options.threads);
    // The library owns and deletes the queue it gets from this factory.
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Plain SO_REUSEADDR: the library's default (SO_REUSEPORT) would let a second
    // instance share a fixed port silently.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // An idle connection gives its pool thread back after two seconds.
    m_server->set_keep_alive_timeout(2);
    // The library's default closes a connection after five requests: an upload in pieces
    // would pay a new TLS handshake every five pieces.
    m_server->set_keep_alive_max_count(1000);
    // Replies go out at once: without this, every short reply after a request waits for the
    // client's delayed acknowledgement (some 40 ms), which a client sending pieces pays per piece.
    m_server->set_tcp_nodelay(true);
    m_server->set_read_timeout(10);
    m_server->set_write_timeout(10);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    };
    // The pattern matches every path, so the choice of route is left to Dispatch(). The library
    // sends HEAD requests through the GET handlers as well.
    m_server->Get(".*", handler);
    // Registering with a content reader keeps the library from reading the body itself, so
    // request.body is empty until this lambda fills it.
    m_server->Put(".*", [this](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& read) {
        // A body its route keeps somewhere of its own (an upload's piece) goes straight there; else
        // a small one is read into memory made for it at once, and a large one into a file, so
        // that it costs neither memory nor copies of a growing buffer.
        const std::string length = request.get_header_value("Content-Length");
        // A missing header gives 0 here, which is why the missing length is tested apart below: a
        // body of unknown size, such as a chunked one, goes to a file like a large one.
        const unsigned long long announced = std::strtoull(length.c_str(), nullptr, 10);
        bool complete = true;
        std::unique_ptr<BodySink> sink = OpenBodySink(request);
        std::unique_ptr<BodyWriter> file;
        if (sink) {
            // A false from Write() stops the reading, and Finish() runs only when the whole body
            // went in.
            complete = read([&sink](const char* data, size_t size) { return sink->Write(data, size); }) &&
                       sink->Finish();
        } else if (length.empty() || announced >= kBodyFileFrom) {
            // May return null with `complete` still true and nothing read yet; the body is then
            // read into memory below. A body of 8,388,608 bytes comes here, one of 8,388,607 does
            // not.
            file = ReadBodyIntoFile(read, complete);
        }
        if (!complete) {
            // Does nothing for a null sink, so a failed file takes the same path.
            EndBodySink(std::move(sink));
            response.status = 507;
            response.set_content("The service cannot store the request body\n", "text/plain");
            return;
        }
        if (!file && !sink) {
            // The library passes the request as const, but the handlers look for the body in
            // request.body, so it is filled in place.
            std::string& body = const_cast<httplib::Request&>(request).body;
            // Capped at 8 MiB because a larger body can arrive here when no file could be made,
            // and a client's announced length must not decide the allocation alone.
            body.reserve(static_cast<size_t>(std::min(announced, kBodyFileFrom)));
            const bool whole = read([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            // A body cut short is no request: storing it would take the bytes that did arrive
            // for the whole range the request announced.
            if (!whole) {
                // Skips Handle(), so the request is neither recorded nor dispatched.
                return;
            }
        }
        Handle(request, response, std::move(file), std::move(sink));
    });
    m_server->Post(".*", handler);
    m_server->Delete(".*", handler);
    // Reached by exceptions thrown outside DispatchSafely(), or by ones not derived from
    // std::exception.
    m_server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            response.status = 500;
            response.set_content("Internal error\n", "text/plain");
        });

    // Port 0 lets the system choose a free port, which m_port then holds; a fixed port that cannot
    // be bound becomes -1, so one test below covers both cases.
    if (m_options.port == 0) {
        m_port = m_server->bind_to_any_port(m_options.bind_address);
    } else {
        m_port = m_server->bind_to_port(m_options.bind_address, m_options.port) ? m_options.port : -1;
    }
    if (m_port <= 0) {
        m_server.reset();
        m_port = 0;
        throw std::runtime_error("cannot listen on " + m_options.bind_address + " port " +
                                 std::to_string(m_options.port));
    }
    // Cleared before the thread starts, since after an earlier Stop() it is still true and would
    // end the wait below too soon.
    m_listen_ended = false;
    // Counterpart of the Shutdown() in Stop(), needed when the service is started again.
    m_faults.Resume();
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        // Set also when the accept loop ends at once, so that the wait below cannot spin forever.
        m_listen_ended = true;
    });
    // The socket listens already (connections queue); wait until the accept loop runs
    // so that Stop() always reaches it.
    while (!m_server->is_running() && !m_listen_ended) {
        std::this_thread::yield();
    }
}

// The order matters: held replies are woken first, then the listener stops, and only then are the
// accepted connections shut down, so that no new one slips in behind the sweep. A second call
// finds no server and no thread, and just saves again.
void LocalService::Stop() {
    m_faults.Shutdown();
    if (m_server) {
        m_server->stop();
        if (m_port > 0) {
            ShutDownAcceptedConnections(m_port);
        }
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Only after the join, because the thread's lambda uses m_server.
    m_server.reset();
    // No worker can change the model any more, so this save holds the final state.
    SaveData();
}

void LocalService::SaveData() {
    std::lock_guard<std::mutex> lock(m_model_mutex);
    SaveDataLocked();
}

// Handle() calls this while it holds the model lock, where SaveData() would deadlock.
void LocalService::SaveDataLocked() {
    if (!m_model.Transfers().KeepsData()) {
        return;
    }
    try {
        SavedData::Save(m_model, m_saved_text);
    } catch (const std::exception& error) {
        // The service goes on answering; what it holds is kept at the next chance.
        std::cerr << "pv-localservice: " << error.what() << "\n";
    }
}

void LocalService::AddAccount(const std::string& email, const std::string& password,
                              const std::string& membership) {
    // The membership is set under the same lock as the account's creation, so no request sees the
    // account without it.
    WithModel([&](ServiceModel& model) { model.AddAccount(email, password).membership_type = membership; });
}

void LocalService::PutFile(const std::string& path, std::string bytes) {
    WithModel([&](ServiceModel& model) { model.PutFile(path, std::move(bytes)); });
}

bool LocalService::ExpireSession(const std::string& session_key) {
    return WithModel([&](ServiceModel& model) { return model.ExpireSession(session_key); });
}

void LocalService::ExpireAllSessions() {
    WithModel([](ServiceModel& model) { model.ExpireAllSessions(); });
}

void LocalService::AdvanceClock(int64_t seconds) {
    WithModel([&](ServiceModel& model) { model.AdvanceClock(seconds); });
}

// Expects a host from NormalizeHost(): lower case, no port. Bare loopback addresses count as the
// API host, so clients can reach it without name resolution; "localhost" is not among them and
// gives kOther.
HostKind LocalService::KindOfHost(const std::string& host) const {
    const std::string& domain = m_options.domain;
    if (host == domain || host == "api." + domain || host == "127.0.0.1" || host == "[::1]") {
        return HostKind::kApi;
    }
    if (host == "www." + domain) {
        return HostKind::kWeb;
    }
    for (int i = 1; i <= 4; ++i) {
        if (host == "fs" + std::to_string(i) + "." + domain) {
            return HostKind::kFileServer;
        }
    }
    return HostKind::kOther;
}

std::unique_ptr<BodyWriter> LocalService::ReadBodyIntoFile(const httplib::ContentReader& read,
                                                           bool& complete) {
    std::unique_ptr<BodyWriter> file;
    std::unique_ptr<BodyStream> stream;
    try {
        file = WithModel([](ServiceModel& model) { return model.Transfers().NewBodyFile(); });
        // No upper limit on the size, since the length may be unknown.
        stream = std::make_unique<BodyStream>(*file, 0, std::numeric_limits<uint64_t>::max());
    } catch (const std::exception&) {
        // Nothing has been read and `complete` is untouched, so the caller can still read the body
        // into memory.
        return nullptr;
    }
    // The flush counts towards success: bytes accepted but not written out would otherwise pass
    // for a stored body.
    complete = read([&stream](const char* data, size_t length) { return stream->Write(data, length); }) &&
               stream->Flush();
    // After the flush, so the count covers what the stream really kept.
    file->CountUpTo(stream->Kept());
    return file;
}

std::unique_ptr<BodySink> LocalService::OpenBodySink(const httplib::Request& request) {
    const std::string host = NormalizeHost(request.get_header_value("Host"));
    const HostKind kind = KindOfHost(host);
    // The REST endpoint is excluded with the same test Dispatch() uses, so a PUT to it is read as
    // an ordinary body.
    const BodySinkOpener* open = m_registry.FindBodySinkOpener(kind, request.method, request.path);
    if (open == nullptr || (kind == HostKind::kApi && WithoutTrailingSlash(request.path) ==
                                                          WithoutTrailingSlash(m_options.rest_path))) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_model_mutex);
    // The call and its reply exist only while the opener runs: what it writes to the reply is
    // dropped, and a sink must not keep references to either.
    HttpReply unsent;
    RouteCall call(request, host, kind, m_port, m_model, m_options, unsent, false);
    try {
        return (*open)(call);
    } catch (const std::exception&) {
        return nullptr;  // the body is read as any other
    }
}

// Takes the model lock itself, so it must be called without it; Handle() calls sink->End()
// directly where it already holds the lock.
void LocalService::EndBodySink(std::unique_ptr<BodySink> sink) {
    if (sink) {
        std::lock_guard<std::mutex> lock(m_model_mutex);
        sink->End(m_model);
    }
}

void LocalService::Handle(const httplib::Request& request, httplib::Response& response,
                          std::unique_ptr<BodyWriter> body_file, std::unique_ptr<BodySink> sink) {
    // Byte ranges are answered here (and can be ignored on purpose), so the library's
    // own range handling must leave the replies alone.
    const_cast<httplib::Request&>(request).ranges.clear();
    const std::string host = NormalizeHost(request.get_header_value("Host"));
    RecordedRequest record = Describe(request, host);
    if (body_file) {
        record.body_size = body_file->size();
    } else if (sink) {
        record.body_size = sink->Received();
    }
    // Bodies have been read by now, so the start time does not include the upload.
    record.started = RecordedRequest::Clock::now();
    const FaultPlan plan = m_faults.Take({request.method,
                                          host,
                                          request.path,
                                          request.get_param_value("method"),
                                          {request.params.begin(), request.params.end()}});
    // Waits before the model is locked, so a delayed request does not hold up the others.
    if (plan.delay.count() > 0) {
        m_faults.Delay(plan.delay);
    }

    HttpReply reply;
    // A planned answer wins over a planned redirect. Neither reaches the model's handlers, but an
    // open sink must still be ended.
    if (plan.answer) {
        EndBodySink(std::move(sink));
        reply.status = plan.answer->status;
        reply.SetBody(plan.answer->body, plan.answer->content_type);
    } else if (plan.redirect) {
        EndBodySink(std::move(sink));
        reply.status = plan.redirect->first;
        reply.AddHeader("Location", plan.redirect->second);
    } else {
        std::lock_guard<std::mutex> lock(m_model_mutex);
        // Named before the call, which may end the session (auth.logout).
        if (const Session* session = m_model.FindSession(request.get_param_value("session_key"))) {
            record.session_number = session->number;
            record.session_account = session->email;
        }
        RouteCall call(request, host, KindOfHost(host), m_port, m_model, m_options, reply, plan.ignore_range);
        call.BodyFile() = std::move(body_file);
        // The call only borrows the sink; ownership stays here so that End() can run after the
        // dispatch, also when a handler threw a std::exception.
        call.SetSink(sink.get());
        DispatchSafely(call);
        if (sink) {
            sink->End(m_model);
        }
        ReshapeFileReply(plan, reply);
        // Saved before the reply goes out, so a client that has its answer finds the change
        // already passed to the save.
        SaveDataLocked();
    }
    record.status = reply.status;
    const uint64_t serial = m_log.Add(std::move(record));
    // The request is already in the log and the model lock is released, so a test can see the
    // request and use the service while this reply is held.
    if (plan.hold) {
        m_faults.HoldTagged(*plan.hold);
    }
    // Each entry must be marked as ended once, or WaitForRepliesEnded() would go on counting it:
    // here for a reply handed over whole, otherwise by the provider's release callback.
    if (!WriteReply(request, reply, plan, response, serial)) {
        m_log.MarkEnded(serial);
    }
}

// Changes made this way are not saved here; they wait for the next save.
HttpReply LocalService::Answer(const httplib::Request& request) {
    const std::string host = NormalizeHost(request.get_header_value("Host"));
    HttpReply reply;
    std::lock_guard<std::mutex> lock(m_model_mutex);
    RouteCall call(request, host, KindOfHost(host), m_port, m_model, m_options, reply, false);
    DispatchSafely(call);
    return reply;
}

void LocalService::DispatchSafely(RouteCall& call) {
    try {
        Dispatch(call);
    } catch (const std::exception& error) {
        // Drops what the handler had set before it threw, so no stray headers or data go out with
        // the error.
        call.Reply() = HttpReply();
        call.Reply().status = 500;
        call.Reply().SetBody(std::string("Internal error: ") + error.what() + "\n", "text/plain");
    }
}

// The REST path counts only on the API host; elsewhere the same path is looked up as an ordinary
// route.
void LocalService::Dispatch(RouteCall& call) {
    const std::string& path = call.Request().path;
    if (call.Kind() == HostKind::kApi &&
        WithoutTrailingSlash(path) == WithoutTrailingSlash(m_options.rest_path)) {
        DispatchRest(call);
        return;
    }
    const RouteHandler* route = m_registry.FindRoute(call.Kind(), call.Request().method, path);
    if (route == nullptr) {
        call.Reply().status = 404;
        call.Reply().SetBody("Not found\n", "text/plain");
        return;
    }
    (*route)(call);
}

void LocalService::DispatchRest(RouteCall& call) {
    MethodCall method_call(call);
    const std::string name = call.Param("method");
    const MethodHandler* handler = m_registry.FindMethod(name);
    if (handler == nullptr) {
        method_call.Fail(errors::kUnknownMethod, "Unknown method");
    } else {
        (*handler)(method_call);
    }
    // Method failures travel in the XML body, so the HTTP status is 200 even for an unknown
    // method. Only an exception, caught in DispatchSafely(), turns it into 500.
    call.Reply().status = 200;
    call.Reply().SetBody(method_call.Reply().ToString(), "text/xml; charset=utf-8");
}

bool LocalService::WriteReply(const httplib::Request& request, const HttpReply& reply, const FaultPlan& plan,
                              httplib::Response& response, uint64_t serial) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
        response.set_header(name, value);
    }
    const uint64_t length = reply.data ? reply.length : 0;
    const std::string* const text = reply.data ? reply.data->Memory() : nullptr;
    // A byte range fails this test through its offset or its shorter length, so it is never
    // compressed and its length stays exact. Planned cuts, stalls and trickles need the provider,
    // where the bytes are counted.
    const bool whole_text = length > 0 && reply.offset == 0 && text != nullptr && length == text->size() &&
                            reply.content_type.compare(0, 5, "text/") == 0;
    if (whole_text && !plan.cut_after && !plan.stall_after && !plan.trickle) {
        // Texts go through the library's content path, which compresses them for
        // clients that accept it, as the real service's replies may be.
        response.set_content(*text, reply.content_type);
        return false;
    }
    // A HEAD reply with a length goes on to the provider, so its headers still announce that
    // length.
    if (length == 0 || request.method == "HEAD") {
        // No body to hold back: a stall holds the whole answer, then ends the connection.
        if (plan.stall_after) {
            m_faults.HoldStalled();
            response.set_header("Connection", "close");
        }
        if (length == 0) {
            response.set_content("", reply.content_type);
            return false;
        }
    }
    // The provider runs after Handle() has returned, when `reply` and `plan` are gone, so it
    // captures copies.
    const FileBytes data = reply.data;
    const uint64_t base = reply.offset;
    const std::optional<uint64_t> cut = plan.cut_after;
    const std::optional<uint64_t> stall = plan.stall_after;
    const auto trickle = plan.trickle;
    // The library calls this with a growing offset until the whole length is out. With a length of
    // 200,000 and a cut after 100,000, the calls send 65,536 and 34,464 bytes, and the third
    // returns false.
    response.set_content_provider(
        static_cast<size_t>(length), reply.content_type,
        [this, data, base, length, cut, stall, trickle](size_t offset, size_t, httplib::DataSink& sink) {
            uint64_t limit = length;
            if (stall) {
                limit = std::min(limit, *stall);
            }
            if (cut) {
                limit = std::min(limit, *cut);
            }
            if (offset >= limit) {
                // Holds only when the stall is what stopped the reply: a stall at 50 with a cut at
                // 100 holds after 50 bytes, while a stall at 100 with a cut at 50 ends at once.
                if (stall && offset >= *stall && (!cut || *stall <= *cut)) {
                    m_faults.HoldStalled();
                }
                return false;  // ends the connection short of the announced length
            }
            uint64_t count = std::min<uint64_t>(limit - offset, kWriteSlice);
            if (trickle) {
                // At least one byte per step, or a trickle of 0 would never advance. With 10 bytes
                // a step, 25 bytes go out as 10, 10 and 5, each after its delay.
                count = std::min<uint64_t>(count, std::max<uint64_t>(trickle->first, 1));
                if (!m_faults.Delay(trickle->second)) {
                    return false;  // the service stops
                }
            }
            if (const std::string* memory = data->Memory()) {
                // `offset` counts from the start of the reply, so `base` is added to find the
                // place in the data.
                return sink.write(memory->data() + base + offset, static_cast<size_t>(count));
            }
            std::vector<char> slice(static_cast<size_t>(count));
            const size_t read = data->Read(base + offset, slice.data(), slice.size());
            // A short read is fine, as the next call resumes after the bytes written; a read of
            // nothing ends the connection instead of looping.
            return read > 0 && sink.write(slice.data(), read);
        },
        // Runs once the server is done with the reply: sent whole, or the
        // connection ended early from either side.
        [this, serial](bool) { m_log.MarkEnded(serial); });
    return true;
}

}  // namespace pvlocal
