// The program's link socket held by a stand-in for a running instance that
// takes one caller and its message, then hangs up without an answer.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <thread>

#include "MessageSocket.h"
#include "MessageSocketServer.h"

namespace pvtest {

class MuteLinkSocket {
public:
    // Binds at `path` and waits for the caller in a thread of its own; a
    // failure to bind fails the test (IsBound() is then false).
    explicit MuteLinkSocket(const std::string& path) {
        std::string error;
        const bool bound = m_server.BindAt(path, error) == pvplatform::MessageSocketServer::Bind::Bound;
        EXPECT_TRUE(bound) << error;
        if (bound) {
            m_thread = std::thread([this] { TakeOneCaller(); });
        }
    }
    ~MuteLinkSocket() { Join(); }
    MuteLinkSocket(const MuteLinkSocket&) = delete;
    MuteLinkSocket& operator=(const MuteLinkSocket&) = delete;

    bool IsBound() const { return m_server.IsBound(); }
    // Waits until the caller was taken, or a minute went by without one.
    void Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void TakeOneCaller() {
        pvplatform::MessageSocketConnection connection;
        uid_t uid = 0;
        std::string error;
        // Bounded, so that a caller that never comes cannot keep the test.
        if (m_server.AcceptOne(connection, uid, error, 60000) ==
            pvplatform::MessageSocketServer::Accept::Connected) {
            std::string message;
            connection.Receive(message);
        }
    }

    pvplatform::MessageSocketServer m_server;
    std::thread m_thread;
};

}  // namespace pvtest
