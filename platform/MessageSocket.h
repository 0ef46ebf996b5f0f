#pragma once

// The local message socket through which a running pvgui_app takes links from
// the launcher: one SOCK_SEQPACKET message per connection, at most 4096 bytes,
// in a private per-user folder. This file holds what both ends share: the
// location, the message forms and the client side of one exchange.

#include <cstddef>
#include <string>

namespace pvplatform {

// Largest message either side sends or accepts.
constexpr std::size_t kMaxSocketMessage = 4096;

// File name of the socket inside the private folder.
constexpr const char* kMessageSocketName = "parcelviatrovelpipe";

// The no-operation message (one zero byte) and its reply (the same byte).
std::string NoopMessage();
// The reply to an understood add-link message: "ok" and a zero byte.
std::string AddLinkReply();
// "A " followed by the link's bytes as upper-case hexadecimal, two digits per byte.
std::string MakeAddLinkMessage(const std::string& utf8Link);
// Longest link whose add-link message still fits in one message.
constexpr std::size_t kMaxAddLinkBytes = (kMaxSocketMessage - 2) / 2;

// An owned descriptor, closed when it goes.
class SocketFd {
public:
    SocketFd() = default;
    explicit SocketFd(int fd) : m_fd(fd) {}
    SocketFd(SocketFd&& other) noexcept : m_fd(other.Release()) {}
    SocketFd& operator=(SocketFd&& other) noexcept;
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    ~SocketFd();

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// The folder that holds the socket: $XDG_RUNTIME_DIR when it is set and is a
// private folder of this user, otherwise /tmp/parcelviatrovel-UID (made
// private). False with a reason when neither can be used.
bool MessageSocketFolder(std::string& dir, std::string& error);

// Full path of the socket: MessageSocketFolder() + "/" + kMessageSocketName.
bool MessageSocketPath(std::string& path, std::string& error);

// How one client exchange ended.
enum class SocketExchange {
    Replied,     // the server answered; the reply is in `reply`
    NoInstance,  // nobody listens on the socket (missing or stale)
    NoReply,     // connected, but the server closed or timed out without a reply
    Failed,      // anything else (too long a message, a system error)
};

// Connects to the socket at `path`, sends `message` as one message and reads
// one reply. Each step (connect, send, receive) waits at most `timeoutMs`.
SocketExchange ExchangeMessage(const std::string& path, const std::string& message, int timeoutMs,
                               std::string& reply, std::string& error);

}  // namespace pvplatform
