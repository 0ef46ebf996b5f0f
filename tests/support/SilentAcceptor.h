// Sockets on 127.0.0.1 for tests of peers that never answer or are not there.
#pragma once

#include <string>

namespace pvtest {

// A listening socket on 127.0.0.1 at a port of its own. The kernel accepts
// connections into its queue and nothing reads or answers them, as a service
// that has stopped responding; a test that serves them itself accepts on Fd().
// Closed with the object.
class SilentAcceptor {
public:
    // A failure to listen fails the test; Port() is then 0.
    SilentAcceptor();
    ~SilentAcceptor();
    SilentAcceptor(const SilentAcceptor&) = delete;
    SilentAcceptor& operator=(const SilentAcceptor&) = delete;

    int Port() const { return m_port; }
    int Fd() const { return m_fd; }
    // Stops listening: a blocked accept on Fd() returns, later connections are refused.
    void Close();

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 that was free a moment ago (nothing listens on it); 0
// when none could be had.
int FreeLoopbackPort();

}  // namespace pvtest
