// The local stand-in of the Parcelvia service: a real HTTPS server on loopback with
// the REST endpoint, the file servers and the web site, an in-memory model, a log of
// every request and fault switches. Tests run it in-process; pv-localservice runs it
// as a program.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FaultSwitches.h"
#include "MethodRegistry.h"
#include "RequestLog.h"
#include "ServiceModel.h"
#include "ServiceOptions.h"

namespace httplib {
class SSLServer;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace pvlocal {

class LocalService {
public:
    explicit LocalService(ServiceOptions options);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Makes (or loads) the TLS files, binds and starts answering. Throws
    // std::runtime_error when it cannot.
    void Start();
    // Ends every held reply and stops; safe to call twice. Never hangs on stalls.
    void Stop();

    // Whether the model began with what an earlier run kept in the data folder.
    bool RestoredData() const { return m_restored_data; }
    // Writes what a kept data folder holds now (changes through WithModel are
    // written at the next request or stop).
    void SaveData();

    int Port() const { return m_port; }
    const std::string& CaFile() const { return m_ca_file; }
    const ServiceOptions& Options() const { return m_options; }
    // "https://api.DOMAIN:PORT/rest/"
    std::string Endpoint() const;
    // "https://NAME.DOMAIN:PORT"
    std::string HostUrl(const std::string& name) const;
    // Every name the server certificate is made for.
    std::vector<std::string> HostNames() const;

    // The model, locked for the call: service.WithModel([](ServiceModel& m) {...}).
    template <class Function>
    auto WithModel(Function&& function) {
        std::lock_guard<std::mutex> lock(m_model_mutex);
        return function(m_model);
    }
    // `membership` is the account's kind ("pro", "business", ...).
    void AddAccount(const std::string& email, const std::string& password,
                    const std::string& membership = "pro");
    void PutFile(const std::string& path, std::string bytes);
    bool ExpireSession(const std::string& session_key);
    void ExpireAllSessions();
    // Moves the model's clock on (stale tokens, idle sessions).
    void AdvanceClock(int64_t seconds);

    std::vector<RecordedRequest> Requests() const { return m_log.All(); }
    void ClearRequests() { m_log.Clear(); }
    // Waits until the replies of at most `still_open` requests recorded since
    // the last ClearRequests() are still being sent.
    bool WaitForRepliesEnded(std::chrono::milliseconds timeout, size_t still_open = 0) const {
        return m_log.WaitForEnded(timeout, still_open);
    }
    // Waits until `count` requests arrived since the last ClearRequests().
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
        return m_log.WaitForCount(count, timeout);
    }

    FaultSwitches& Faults() { return m_faults; }

    // Answers a request as the server does once it has read it, with the model locked, but without the
    // fault switches, the request log or a connection: what the routes, the methods and the file
    // servers make of any request.
    HttpReply Answer(const httplib::Request& request);

private:
    // `body_file`: the body of a PUT, read into a file of the data folder;
    // `sink`: the body went into the sink its route opened.
    void Handle(const httplib::Request& request, httplib::Response& response,
                std::unique_ptr<BodyWriter> body_file = nullptr, std::unique_ptr<BodySink> sink = nullptr);
    // Reads a PUT's body into a new file of the data folder, so that an upload
    // of any size costs neither memory nor copies of a growing buffer; null
    // (the body then read into memory) when no file can be made.
    std::unique_ptr<BodyWriter> ReadBodyIntoFile(const httplib::ContentReader& read, bool& complete);
    // The sink the request's route opens for its body (with the model
    // locked), or null; and its end, with the model locked (null: nothing).
    std::unique_ptr<BodySink> OpenBodySink(const httplib::Request& request);
    void EndBodySink(std::unique_ptr<BodySink> sink);
    void Dispatch(RouteCall& call);
    // Dispatch, with a failure of a handler answered as an internal error.
    void DispatchSafely(RouteCall& call);
    void DispatchRest(RouteCall& call);
    // True when the body goes out through a provider that marks the request's
    // end itself; false when the whole reply is handed to the server now.
    bool WriteReply(const httplib::Request& request, const HttpReply& reply, const FaultPlan& plan,
                    httplib::Response& response, uint64_t serial);
    HostKind KindOfHost(const std::string& host) const;
    // With the model locked: writes a kept data folder's state if it changed.
    void SaveDataLocked();

    ServiceOptions m_options;
    MethodRegistry m_registry;
    std::mutex m_model_mutex;
    ServiceModel m_model;
    RequestLog m_log;
    FaultSwitches m_faults;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listen_ended{false};
    int m_port = 0;
    std::string m_ca_file;
    bool m_restored_data = false;
    std::string m_saved_text;  // what the state file holds
};

}  // namespace pvlocal
