#pragma once

// The listening end of the message socket: one per running program. A lock
// file beside the socket tells a live instance from a socket file left behind
// by one that ended without cleaning up.

#include <sys/types.h>

#include <string>

#include "MessageSocket.h"

namespace pvplatform {

// One accepted client connection: one message in, at most one reply out.
class MessageSocketConnection {
public:
    MessageSocketConnection() = default;
    MessageSocketConnection(SocketFd fd, uid_t peerUid, pid_t peerPid)
        : m_fd(std::move(fd)), m_peer_uid(peerUid), m_peer_pid(peerPid) {}

    enum class Read {
        Message,   // one message of 1 to kMaxSocketMessage bytes
        Nothing,   // the client closed without sending, or sent an empty message
        TooLong,   // the message was longer than kMaxSocketMessage (it is discarded)
        TimedOut,  // nothing arrived within the receive time-out
        Failed,
    };

    bool IsValid() const { return m_fd.IsValid(); }
    uid_t PeerUid() const { return m_peer_uid; }
    // The client's process as it was when it connected.
    pid_t PeerPid() const { return m_peer_pid; }

    Read Receive(std::string& message);
    bool Send(const std::string& reply);
    void Close() { m_fd.Reset(); }

private:
    SocketFd m_fd;
    uid_t m_peer_uid = static_cast<uid_t>(-1);
    pid_t m_peer_pid = 0;
};

class MessageSocketServer {
public:
    MessageSocketServer() = default;
    MessageSocketServer(MessageSocketServer&&) = default;
    MessageSocketServer& operator=(MessageSocketServer&&) = default;
    // Closes the socket and removes its file when it is still the one we made.
    ~MessageSocketServer();

    enum class Bind {
        Bound,            // this process now owns the socket
        AnotherInstance,  // a live server already owns it
        Failed,
    };
    // Binds at `path` (its folder must exist and should be private). A socket
    // file without a live owner is replaced; anything else at the path that is
    // not a socket is left alone and binding fails.
    Bind BindAt(const std::string& path, std::string& error);
    bool IsBound() const { return m_fd.IsValid(); }
    const std::string& Path() const { return m_path; }

    // How long an accepted connection may take to deliver its message.
    void SetReceiveTimeout(int ms) { m_receive_timeout_ms = ms; }
    int GetReceiveTimeout() const { return m_receive_timeout_ms; }

    enum class Accept {
        Connected,    // `connection` holds a client of this user
        ForeignPeer,  // a client of another user (its uid in `foreignUid`) was closed unheard
        NoClient,     // nobody connected within `waitMs`
        Failed,
    };
    // Waits until a client connects: for ever when `waitMs` is negative.
    Accept AcceptOne(MessageSocketConnection& connection, uid_t& foreignUid, std::string& error,
                     int waitMs = -1);

    // Closes the socket and removes its file (when still ours) and the lock.
    void Close();

private:
    SocketFd m_fd;
    SocketFd m_lock;
    std::string m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    int m_receive_timeout_ms = 2000;
};

}  // namespace pvplatform
