/*
 * Tests the local socket through which a second start of the program hands a message to the
 * running one. A server binds a socket file in a private folder, accepts a connection, receives
 * one message and may send a reply; ExchangeMessage is the client side of that. Binding also
 * settles which instance is the live one: a socket that answers means another instance, a dead
 * socket file is replaced, and other kinds of file are left alone. Raw sockets play the clients
 * and leftovers that the library's own client would not produce.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "EnvironmentGuard.h"
#include "MessageSocket.h"
#include "MessageSocketServer.h"
#include "Paths.h"
#include "TempDir.h"

using namespace pvplatform;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // Uses lstat so that a link is reported as a link, and returns the type bits as well because
    // some callers test S_ISSOCK; the others mask with 0777.
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// A raw client: connects and sends `message` as it is (any size), or nothing.
SocketFd RawConnect(const std::string& path) {
    // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one message. A test that
    // wants to send does so on the returned descriptor.
    SocketFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Callers learn of a failed connection from IsValid(), which lets them use this as a probe
        // for a listening server.
        fd.Reset();
    }
    return fd;
}

// Leaves a socket file at `path` with nobody listening, as a crashed program does.
void LeaveStaleSocket(const std::string& path) {
    // Bound but without a call to listen. Closing the descriptor at the end of the scope does not
    // remove the file, so later connections to it are refused.
    SocketFd fd(socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
}

}  // namespace

TEST(MessageSocketMessages, AddLinkMessageIsUpperCaseHexOfTheBytes) {
    const struct {
        std::string link;
        std::string message;
    } cases[] = {
        {"", "A "},
        {"parcelvia://abc123", "A 70617263656C7669613A2F2F616263313233"},
        {"\xC3\xA9", "A C3A9"},
        {std::string("\x00\xFF", 2), "A 00FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeAddLinkMessage(c.link), c.message) << c.link;
    }
    EXPECT_EQ(NoopMessage(), std::string(1, '\0'));
    // The reply's closing zero byte is part of the message, so its length is 3, not 2.
    EXPECT_EQ(AddLinkReply(), std::string("ok\0", 3));
    // \"A \" takes two characters and every link byte two more, so the longest allowed link fills
    // a message exactly: kMaxSocketMessage is 2 + 2 * kMaxAddLinkBytes.
    EXPECT_EQ(MakeAddLinkMessage(std::string(kMaxAddLinkBytes, 'x')).size(), kMaxSocketMessage);
}

TEST(MessageSocketFolder, PrivateFolderIsCreatedOrRepairedButNeverFollowed) {
    pvtest::TempDir tmp;
    std::string error;

    const std::string fresh = tmp / "fresh";
    ASSERT_TRUE(EnsurePrivateDirectory(fresh, &error)) << error;
    EXPECT_EQ(ModeOf(fresh) & 0777, 0700u);

    const std::string open = tmp / "open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so only this call makes the folder open to everyone
    // for certain.
    chmod(open.c_str(), 0777);
    ASSERT_TRUE(EnsurePrivateDirectory(open, &error)) << error;
    EXPECT_EQ(ModeOf(open) & 0777, 0700u);

    const std::string link = tmp / "link";
    // The target is already a private folder by now, so the refusal can only be due to the link
    // itself.
    ASSERT_EQ(symlink(open.c_str(), link.c_str()), 0);
    EXPECT_FALSE(EnsurePrivateDirectory(link, &error));
    EXPECT_FALSE(error.empty());

    const std::string file = tmp / "file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(EnsurePrivateDirectory(file, &error));
}

TEST(MessageSocketFolder, FolderOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    pvtest::TempDir tmp;
    const std::string theirs = tmp / "theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_FALSE(EnsurePrivateDirectory(theirs, &error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST(MessageSocketFolder, RuntimeFolderIsUsedOnlyWhenPrivate) {
    pvtest::TempDir tmp;
    std::string path, error;
    {
        // Each half has its own scope so that its environment guard ends before the next one sets
        // the variable again.
        chmod(tmp.Path().c_str(), 0700);
        const pvtest::EnvironmentGuard env("XDG_RUNTIME_DIR", tmp.Path());
        ASSERT_TRUE(MessageSocketPath(path, error)) << error;
        EXPECT_EQ(path, tmp / kMessageSocketName);
    }
    {
        chmod(tmp.Path().c_str(), 0755);
        const pvtest::EnvironmentGuard env("XDG_RUNTIME_DIR", tmp.Path());
        ASSERT_TRUE(MessageSocketPath(path, error)) << error;
        // With effective user id 1000 this is /tmp/parcelviatrovel-1000; the id keeps users apart
        // in the shared /tmp.
        const std::string fallback = "/tmp/parcelviatrovel-" + std::to_string(geteuid());
        EXPECT_EQ(path, fallback + "/" + kMessageSocketName);
        EXPECT_EQ(ModeOf(fallback) & 0777, 0700u);
    }
}

TEST(MessageSocketServerTest, OneLiveInstanceOwnsTheSocket) {
    pvtest::TempDir tmp;
    const std::string path = tmp / "sock";
    std::string error;

    MessageSocketServer first;
    ASSERT_EQ(first.BindAt(path, error), MessageSocketServer::Bind::Bound) << error;
    EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
    EXPECT_EQ(ModeOf(path) & 0777, 0600u);

    MessageSocketServer second;
    EXPECT_EQ(second.BindAt(path, error), MessageSocketServer::Bind::AnotherInstance);
    EXPECT_FALSE(second.IsBound());
    // The loser must not have disturbed the winner's socket.
    EXPECT_TRUE(RawConnect(path).IsValid());

    // Closing gives up the address as well, so the server that lost before can bind the same path
    // now.
    first.Close();
    struct stat st {};
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "the socket file is removed on close";
    EXPECT_EQ(second.BindAt(path, error), MessageSocketServer::Bind::Bound) << error;
}

TEST(MessageSocketServerTest, StaleSocketIsReplacedOtherFilesAreNot) {
    pvtest::TempDir tmp;
    std::string error;

    const std::string stale = tmp / "stale";
    LeaveStaleSocket(stale);
    // Confirms the starting point: the file exists but nobody answers, which is what allows BindAt
    // to replace it.
    ASSERT_FALSE(RawConnect(stale).IsValid());
    MessageSocketServer server;
    ASSERT_EQ(server.BindAt(stale, error), MessageSocketServer::Bind::Bound) << error;
    EXPECT_TRUE(RawConnect(stale).IsValid());

    const std::string plain = tmp / "plain";
    std::ofstream(plain) << "keep me";
    MessageSocketServer other;
    EXPECT_EQ(other.BindAt(plain, error), MessageSocketServer::Bind::Failed);
    std::string content;
    std::getline(std::ifstream(plain), content);
    EXPECT_EQ(content, "keep me");
}

TEST(MessageSocketServerTest, CloseLeavesASocketThatIsNoLongerOurs) {
    pvtest::TempDir tmp;
    const std::string path = tmp / "sock";
    std::string error;
    MessageSocketServer server;
    ASSERT_EQ(server.BindAt(path, error), MessageSocketServer::Bind::Bound) << error;
    // Someone removed our file and put another socket in its place.
    unlink(path.c_str());
    // The path now names a different socket, so Close has to recognise its own file by more than
    // the path before removing it.
    LeaveStaleSocket(path);
    server.Close();
    EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
}

TEST(MessageSocketServerTest, ExchangeDeliversOneMessageAndItsReply) {
    pvtest::TempDir tmp;
    const std::string path = tmp / "sock";
    std::string error, reply;
    // There is no socket file yet, and that is reported as NoInstance rather than as a failure.
    EXPECT_EQ(ExchangeMessage(path, NoopMessage(), 1000, reply, error), SocketExchange::NoInstance);

    MessageSocketServer server;
    ASSERT_EQ(server.BindAt(path, error), MessageSocketServer::Bind::Bound) << error;
    std::string received;
    // ExchangeMessage waits for the reply, so the server side needs a thread of its own. The
    // socket is bound before the thread starts, so the client can connect even if AcceptOne has
    // not been reached yet.
    std::thread serve([&] {
        MessageSocketConnection conn;
        uid_t foreign = 0;
        std::string err;
        ASSERT_EQ(server.AcceptOne(conn, foreign, err), MessageSocketServer::Accept::Connected) << err;
        EXPECT_EQ(conn.PeerUid(), geteuid());
        ASSERT_EQ(conn.Receive(received), MessageSocketConnection::Read::Message);
        conn.Send("pong");
    });
    // The largest permitted message, which must arrive whole; one byte more is tested as TooLong
    // below.
    const std::string big(kMaxSocketMessage, 'x');
    EXPECT_EQ(ExchangeMessage(path, big, 5000, reply, error), SocketExchange::Replied) << error;
    // Joining first makes it valid to read `received`, which the other thread writes.
    serve.join();
    EXPECT_EQ(received, big);
    EXPECT_EQ(reply, "pong");
}

TEST(MessageSocketServerTest, ReceiveReportsTooLongNothingAndTimeOut) {
    pvtest::TempDir tmp;
    const std::string path = tmp / "sock";
    std::string error;
    MessageSocketServer server;
    // Kept short because the last case below waits for it to run out.
    server.SetReceiveTimeout(200);
    ASSERT_EQ(server.BindAt(path, error), MessageSocketServer::Bind::Bound) << error;

    // Serves whichever connection is next in the queue; the argument only shows which client is
    // meant. Each client must therefore be served before the next one connects.
    auto serveOne = [&](const SocketFd&) {
        MessageSocketConnection conn;
        uid_t foreign = 0;
        std::string message;
        EXPECT_EQ(server.AcceptOne(conn, foreign, error), MessageSocketServer::Accept::Connected);
        return conn.Receive(message);
    };

    SocketFd tooLong = RawConnect(path);
    const std::string big(kMaxSocketMessage + 1, 'x');
    ASSERT_EQ(send(tooLong.Get(), big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
    EXPECT_EQ(serveOne(tooLong), MessageSocketConnection::Read::TooLong);

    SocketFd closes = RawConnect(path);
    // Closed before it is accepted. The connection is still queued, so AcceptOne succeeds and only
    // Receive finds that nothing was sent.
    closes.Reset();
    EXPECT_EQ(serveOne(closes), MessageSocketConnection::Read::Nothing);

    // Nothing arrives: the server gives up after its receive time-out instead
    // of waiting for this client for ever.
    SocketFd silent = RawConnect(path);
    EXPECT_EQ(serveOne(silent), MessageSocketConnection::Read::TimedOut);
}
