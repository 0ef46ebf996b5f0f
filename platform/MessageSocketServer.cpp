/*
 * Owns the listening side of a local SOCK_SEQPACKET socket and hands out one client at a time.
 * BindAt takes an flock on a lock file, clears a leftover socket file, binds and listens;
 * AcceptOne then waits for a client and admits it only when its user matches ours. The connection
 * it fills serves Receive and Send under the same time-out. The held lock and the socket file's
 * device and inode numbers tie the calls together: Close uses them to remove just the file that
 * BindAt made.
 */
#include "MessageSocketServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SocketSupport.h"

namespace pvplatform {

namespace {

using socketsupport::SetTimeout;
using socketsupport::SystemError;

constexpr int kBacklog = 8;

}  // namespace

MessageSocketConnection::Read MessageSocketConnection::Receive(std::string& message) {
    message.clear();
    if (!m_fd.IsValid()) {
        return Read::Failed;
    }
    char buffer[kMaxSocketMessage];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t got;
    do {
        // recvmsg reports through msg_flags whether the message was cut. A 5000-byte message fills
        // the 4096-byte buffer and gives got = 4096, which by itself looks like a complete
        // message.
        got = recvmsg(m_fd.Get(), &msg, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // The receive time-out that AcceptOne sets on the descriptor shows up here as EAGAIN.
        return errno == EAGAIN || errno == EWOULDBLOCK ? Read::TimedOut : Read::Failed;
    }
    if ((msg.msg_flags & MSG_TRUNC) != 0) {
        return Read::TooLong;
    }
    if (got == 0) {
        return Read::Nothing;
    }
    message.assign(buffer, static_cast<std::size_t>(got));
    return Read::Message;
}

bool MessageSocketConnection::Send(const std::string& reply) {
    if (!m_fd.IsValid() || reply.empty() || reply.size() > kMaxSocketMessage) {
        return false;
    }
    ssize_t sent;
    do {
        // With MSG_NOSIGNAL a client that has already gone gives an EPIPE error and false, not a
        // SIGPIPE that would end the process.
        sent = send(m_fd.Get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(reply.size());
}

MessageSocketServer::~MessageSocketServer() {
    Close();
}

MessageSocketServer::Bind MessageSocketServer::BindAt(const std::string& path, std::string& error) {
    Close();
    sockaddr_un addr{};
    // The path must leave room for its terminating zero, which the memcpy below copies too: with
    // Linux's 108-byte sun_path, 107 bytes is the longest path accepted.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "unusable socket path: " + path;
        return Bind::Failed;
    }

    // Whoever holds the lock is the live instance; a socket file found while
    // we hold it was left behind and can go.
    const std::string lockPath = path + ".lock";
    // The kernel drops the lock when the last copy of this descriptor closes, even after a crash.
    // O_CLOEXEC keeps started programs from inheriting a copy and holding the lock after we end.
    SocketFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.IsValid()) {
        error = SystemError("cannot open " + lockPath, errno);
        return Bind::Failed;
    }
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            error = "another instance owns " + path;
            return Bind::AnotherInstance;
        }
        error = SystemError("cannot lock " + lockPath, errno);
        return Bind::Failed;
    }

    struct stat st {};
    // lstat looks at the entry itself, so a symlink at the path counts as "not a socket" and is
    // left alone.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket; not replacing it";
            return Bind::Failed;
        }
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = SystemError("cannot remove the stale socket " + path, errno);
            return Bind::Failed;
        }
    }

    SocketFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.IsValid()) {
        error = SystemError("cannot create a socket", errno);
        return Bind::Failed;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The file exists from here on, but connecting is refused until listen succeeds, so the chmod
    // before it takes effect before a client can get in.
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = SystemError("cannot bind " + path, errno);
        return Bind::Failed;
    }
    // For this user only, whatever the umask (the folder is private as well;
    // the umask itself is not touched because other threads may create files).
    if (chmod(path.c_str(), 0600) != 0 || listen(fd.Get(), kBacklog) != 0 || lstat(path.c_str(), &st) != 0) {
        error = SystemError("cannot listen on " + path, errno);
        unlink(path.c_str());
        return Bind::Failed;
    }
    // Members are set only once every step has worked. An earlier return leaves the server
    // unbound, and the local descriptors close themselves, which also frees the lock.
    m_fd = std::move(fd);
    m_lock = std::move(lock);
    m_path = path;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    return Bind::Bound;
}

MessageSocketServer::Accept MessageSocketServer::AcceptOne(MessageSocketConnection& connection,
                                                           uid_t& foreignUid, std::string& error,
                                                           int waitMs) {
    connection = MessageSocketConnection();
    if (!m_fd.IsValid()) {
        error = "the socket is not bound";
        return Accept::Failed;
    }
    if (waitMs >= 0) {
        pollfd pfd{m_fd.Get(), POLLIN, 0};
        int ready;
        do {
            ready = poll(&pfd, 1, waitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            error = SystemError("waiting for a client failed", errno);
            return Accept::Failed;
        }
        if (ready == 0) {
            return Accept::NoClient;
        }
    }
    int client;
    do {
        client = accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    if (client < 0) {
        error = SystemError("accept failed", errno);
        return Accept::Failed;
    }
    SocketFd fd(client);
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel recorded these credentials when the client connected; they are not something the
    // client wrote in its message.
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        error = SystemError("cannot read the peer's credentials", errno);
        return Accept::Failed;
    }
    // On a mismatch fd goes out of scope and closes the connection before a byte has been read.
    if (cred.uid != geteuid()) {
        foreignUid = cred.uid;
        return Accept::ForeignPeer;
    }
    SetTimeout(fd.Get(), SO_RCVTIMEO, m_receive_timeout_ms);
    SetTimeout(fd.Get(), SO_SNDTIMEO, m_receive_timeout_ms);
    connection = MessageSocketConnection(std::move(fd), cred.uid, cred.pid);
    return Accept::Connected;
}

void MessageSocketServer::Close() {
    if (m_fd.IsValid()) {
        struct stat st {};
        // The path may by now name another file, so it is removed only if it is still the inode
        // that BindAt recorded. This happens while the lock is held, so a new instance cannot be
        // binding there meanwhile. The lock file itself stays on disk: ownership is the flock, not
        // the file's existence.
        if (lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino) {
            unlink(m_path.c_str());
        }
        m_fd.Reset();
    }
    m_lock.Reset();
    m_path.clear();
}

}  // namespace pvplatform
