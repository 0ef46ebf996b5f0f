#pragma once

// Small helpers shared by both ends of the message socket.

#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <string>

namespace pvplatform {
namespace socketsupport {

inline std::string SystemError(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// Sets a send or receive timeout (SO_SNDTIMEO / SO_RCVTIMEO) in milliseconds.
inline void SetTimeout(int fd, int option, int timeoutMs) {
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace socketsupport
}  // namespace pvplatform
