/*
 * Makes loopback TCP sockets on ports the kernel picks. SilentAcceptor listens on one and keeps it
 * until Close(), while FreeLoopbackPort() closes its socket at once and hands out just the number.
 */
#include "SilentAcceptor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pvtest {

namespace {

// A socket bound to 127.0.0.1 at a port the kernel picks; -1 on failure.
int BindLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0 for bind to choose; getsockname then reads back the one chosen.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

SilentAcceptor::SilentAcceptor() {
    int port = 0;
    m_fd = BindLoopback(&port);
    if (m_fd < 0 || ::listen(m_fd, 8) != 0) {
        ADD_FAILURE() << "no listening socket on 127.0.0.1: " << std::strerror(errno);
        Close();
        return;
    }
    m_port = port;
}

SilentAcceptor::~SilentAcceptor() {
    Close();
}

void SilentAcceptor::Close() {
    // shutdown comes first because on Linux close alone does not wake a thread blocked in accept.
    // Setting m_fd to -1 lets the destructor follow an explicit Close().
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_fd = -1;
    }
}

int FreeLoopbackPort() {
    int port = 0;
    const int fd = BindLoopback(&port);
    if (fd < 0) {
        return 0;
    }
    ::close(fd);
    return port;
}

}  // namespace pvtest
