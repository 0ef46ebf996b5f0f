/*
 * Sends one message to a program listening on a Unix socket and waits for one reply.
 * MessageSocketPath builds the socket's path in a private per-user folder, and ExchangeMessage
 * connects, sends and receives there, sorting failures into no instance, no reply and other
 * errors. The socket keeps packet boundaries, so one send and one receive each carry a whole
 * message without a length field. SocketFd owns the descriptor and closes it on every return.
 */
#include "MessageSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Hex.h"
#include "Paths.h"
#include "SocketSupport.h"

namespace pvplatform {

namespace {

using socketsupport::SetTimeout;
using socketsupport::SystemError;

// With a time-out set, a blocking send or receive that runs out of time reports EAGAIN or
// EWOULDBLOCK, and connect may report EINPROGRESS.
bool IsTimeout(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS;
}

}  // namespace

std::string NoopMessage() {
    return std::string(1, '\0');
}

std::string AddLinkReply() {
    // The length is given because the text ends in a zero byte that belongs to the reply; without
    // it the string would stop after "ok".
    return std::string("ok\0", 3);
}

std::string MakeAddLinkMessage(const std::string& utf8Link) {
    // The text "z/" gives "A 7A2F": two bytes of prefix and two for each byte of the link, all
    // counted against kMaxSocketMessage.
    return "A " + HexEncode(utf8Link, HexLetters::Upper);
}

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
    if (this != &other) {
        Reset(other.Release());
    }
    return *this;
}

SocketFd::~SocketFd() {
    Reset();
}

// The caller takes over closing the descriptor; the -1 left here keeps Reset and the destructor
// from closing it too.
int SocketFd::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Must not be given the descriptor it already holds, which would be closed and then kept.
void SocketFd::Reset(int fd) {
    if (m_fd >= 0) {
        close(m_fd);
    }
    m_fd = fd;
}

bool MessageSocketFolder(std::string& dir, std::string& error) {
    // The runtime folder is used only when it is already what it should be:
    // ours and private. We never change its mode.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        // lstat does not follow a symbolic link, so a link fails the folder test. The mask finds
        // any group or other permission: 0700 passes, 0750 leaves 0050 and is refused.
        if (lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & 0077) == 0) {
            dir = runtime;
            return true;
        }
    }
    const std::string fallback = "/tmp/parcelviatrovel-" + std::to_string(geteuid());
    if (!EnsurePrivateDirectory(fallback, &error)) {
        return false;
    }
    dir = fallback;
    return true;
}

bool MessageSocketPath(std::string& path, std::string& error) {
    std::string dir;
    if (!MessageSocketFolder(dir, error)) {
        return false;
    }
    // dir is not empty here, as both choices start with "/". A runtime folder given with a final
    // slash gets no second one.
    if (dir.back() != '/') {
        dir += '/';
    }
    path = dir + kMessageSocketName;
    return true;
}

SocketExchange ExchangeMessage(const std::string& path, const std::string& message, int timeoutMs,
                               std::string& reply, std::string& error) {
    reply.clear();
    sockaddr_un addr{};
    // An equal size is refused too, because the copy below includes the terminating zero byte.
    if (path.size() >= sizeof addr.sun_path) {
        error = "socket path too long: " + path;
        return SocketExchange::Failed;
    }
    if (message.empty() || message.size() > kMaxSocketMessage) {
        error = "message size out of range";
        return SocketExchange::Failed;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    SocketFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.IsValid()) {
        error = SystemError("cannot create a socket", errno);
        return SocketExchange::Failed;
    }
    // On a Unix socket the send time-out also bounds a connect that waits for
    // room in the server's backlog.
    SetTimeout(fd.Get(), SO_SNDTIMEO, timeoutMs);
    // Each call gets the full time-out, so connect, send and receive with 2000 ms can take about
    // 6000 ms together.
    SetTimeout(fd.Get(), SO_RCVTIMEO, timeoutMs);

    int rc;
    do {
        rc = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved at once, since later calls may change errno.
        const int err = errno;
        error = SystemError("cannot connect to " + path, err);
        // Either no socket file exists or one is there with nobody listening; both mean that no
        // instance is running.
        if (err == ENOENT || err == ECONNREFUSED) {
            return SocketExchange::NoInstance;
        }
        return IsTimeout(err) ? SocketExchange::NoReply : SocketExchange::Failed;
    }

    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end this
        // process. The connection was made by then, so that counts as no reply, not as no
        // instance.
        sent = send(fd.Get(), message.data(), message.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(message.size())) {
        const int err = sent < 0 ? errno : EIO;
        error = SystemError("cannot send the message", err);
        return IsTimeout(err) || err == EPIPE || err == ECONNRESET ? SocketExchange::NoReply
                                                                   : SocketExchange::Failed;
    }

    char buffer[kMaxSocketMessage];
    ssize_t got;
    do {
        got = recv(fd.Get(), buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int err = errno;
        error = IsTimeout(err) ? "no reply within " + std::to_string(timeoutMs) + " ms"
                               : SystemError("cannot read the reply", err);
        return IsTimeout(err) || err == ECONNRESET ? SocketExchange::NoReply : SocketExchange::Failed;
    }
    if (got == 0) {
        error = "the program closed the connection without a reply";
        return SocketExchange::NoReply;
    }
    reply.assign(buffer, static_cast<std::size_t>(got));
    return SocketExchange::Replied;
}

}  // namespace pvplatform
