#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EnvironmentGuard.h"
#include "MessageSocket.h"
#include "PVAPIEvent.h"
#include "PVWinPipeThread.h"
#include "TempDir.h"

using pvplatform::ExchangeMessage;
using pvplatform::SocketExchange;

namespace {

// Collects what the pipe thread posts, as the application object would queue it.
class EventRecorder : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.emplace_back(event);
        m_changed.notify_all();
    }
    std::vector<std::unique_ptr<CPVAPIEvent>> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::unique_ptr<CPVAPIEvent>> events;
        for (auto& e : m_events) {
            events.emplace_back(static_cast<CPVAPIEvent*>(e.release()));
        }
        m_events.clear();
        return events;
    }
    // The thread posts after it replies, so a test that saw the reply waits
    // here for the event; the limit only keeps a broken build from hanging.
    bool WaitForEvents(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_events.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<wxEvent>> m_events;
};

class LogRecorder {
public:
    void Add(const wxString& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += line;
    }
    wxString Text() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    wxString m_text;
};

// A running pipe thread on a socket in its own folder (set as the runtime
// folder, where the thread looks for it), with the running flag under the
// test's control. It is stopped the way the shutdown stops it.
class PipeThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = m_temp.Path();
        chmod(m_folder.c_str(), 0700);
        m_environment.Set("XDG_RUNTIME_DIR", m_folder);
        m_path = m_folder + "/" + pvplatform::kMessageSocketName;
    }

    void StartThread(int receiveTimeoutMs = 2000) {
        CPVWinPipeThread::Hooks hooks;
        hooks.target = &m_events;
        hooks.isRunning = [this] { return m_running.load(); };
        hooks.log = [this](const wxString& line) { m_log.Add(line); };
        m_thread = std::make_unique<CPVWinPipeThread>(hooks, wxTHREAD_JOINABLE);
        ASSERT_TRUE(m_thread->IsPipeValid()) << m_log.Text();
        m_thread->SetReceiveTimeout(receiveTimeoutMs);
        ASSERT_EQ(m_thread->Run(), wxTHREAD_NO_ERROR);
    }

    void TearDown() override {
        if (m_thread && m_thread->IsRunning()) {
            StopThread();
        }
        m_thread.reset();
    }

    // Clears the running flag and wakes the thread with the no-operation message.
    bool StopThread() {
        m_running = false;
        std::string error;
        const bool woken = CPVWinPipeThread::SendNoop(m_path, 5000, error);
        EXPECT_TRUE(woken) << error << "\n" << m_log.Text();
        m_thread->Wait();
        return woken;
    }

    SocketExchange Exchange(const std::string& message, std::string& reply) {
        std::string error;
        return ExchangeMessage(m_path, message, 5000, reply, error);
    }

    // Sends raw bytes of any size and returns what came back ("" when the
    // server closed without a reply).
    std::string RawExchange(const std::string& message) {
        pvplatform::SocketFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        send(fd.Get(), message.data(), message.size(), MSG_NOSIGNAL);
        char buffer[64];
        const ssize_t got = recv(fd.Get(), buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }

    // Every message before a no-operation exchange has been handled once that
    // exchange has its reply: the thread serves one connection at a time.
    void Drain() {
        std::string reply;
        ASSERT_EQ(Exchange(pvplatform::NoopMessage(), reply), SocketExchange::Replied);
    }

    pvtest::TempDir m_temp;
    pvtest::EnvironmentGuard m_environment;
    std::string m_folder;
    std::string m_path;
    std::atomic<bool> m_running{true};
    EventRecorder m_events;
    LogRecorder m_log;
    std::unique_ptr<CPVWinPipeThread> m_thread;
};

const std::string kOk("ok\0", 3);
const std::string kZero(1, '\0');

}  // namespace

TEST(HexToStringTest, DecodesWholePairsOfDigitsOnly) {
    const struct {
        const char* text;
        wxString expected;
    } cases[] = {
        {"", ""},
        {"414243", "ABC"},
        {"41424", ""},  // an odd digit count is no link
        {"4", ""},
        {"4a4A", "JJ"},  // either case
        {"G1", ""},      // any other character is no link
        {"41 4", ""},
        {"C3A9", wxString::FromUTF8("\xC3\xA9")},
        {"41004142", wxString("A\0AB", 4)},  // a zero byte stays in the text
        {"C328", ""},                        // invalid UTF-8 gives an empty link
        {"FF", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexToString(c.text), c.expected) << c.text;
    }
}

TEST_F(PipeThreadTest, AnswersEachMessageAsTheTableSays) {
    StartThread();
    const std::string link = "parcelvia://abc123";
    const struct {
        const char* name;
        std::string message;
        std::string reply;  // empty: the connection is closed without a reply
        bool posts;
        wxString link;
    } cases[] = {
        {"no-operation", kZero, kZero, false, ""},
        {"add-link", pvplatform::MakeAddLinkMessage(link), kOk, true, link},
        {"lower-case hex", "A 70617263656c", kOk, true, "parcel"},
        {"odd trailing digit", "A 4142434", kOk, true, ""},
        {"hex of invalid UTF-8", "A C328", kOk, true, ""},
        {"text not UTF-8",
         std::string("A \xFF"
                     "41",
                     5),
         kOk, true, ""},
        {"A and space alone", "A ", "", false, ""},
        {"one other byte", "\x01", "", false, ""},
        {"two zero bytes", std::string(2, '\0'), "", false, ""},
        {"other letter", "B 41", "", false, ""},
        {"over 4096 bytes", "A " + std::string(pvplatform::kMaxSocketMessage, '4'), "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawExchange(c.message), c.reply);
        if (c.posts) {
            ASSERT_TRUE(m_events.WaitForEvents(1));
        } else {
            Drain();
        }
        const auto events = m_events.Take();
        ASSERT_EQ(events.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(events[0]->GetEventType(), wxEVT_PV_EXTERNAL_COMMAND);
            EXPECT_EQ(events[0]->GetId(), -1);
            EXPECT_EQ(events[0]->GetMessage(), "addlink");
            EXPECT_EQ(events[0]->GetResultID(), c.link);
        }
    }
}

TEST_F(PipeThreadTest, LongestLinkThatFitsArrivesWhole) {
    StartThread();
    const std::string link = "file:///" + std::string(pvplatform::kMaxAddLinkBytes - 8, 'x');
    std::string reply;
    ASSERT_EQ(Exchange(pvplatform::MakeAddLinkMessage(link), reply), SocketExchange::Replied);
    EXPECT_EQ(reply, kOk);
    ASSERT_TRUE(m_events.WaitForEvents(1));
    EXPECT_EQ(m_events.Take()[0]->GetResultID(), wxString::FromUTF8(link));
}

TEST_F(PipeThreadTest, SilentClientStallsNeitherServingNorShutdown) {
    StartThread(300);
    pvplatform::SocketFd silent(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(connect(silent.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // Queued behind the silent client, a link still gets through ...
    std::string reply;
    ASSERT_EQ(Exchange(pvplatform::MakeAddLinkMessage("file:///tmp/a"), reply), SocketExchange::Replied);
    EXPECT_EQ(reply, kOk);

    // ... and so does the shutdown's wake-up behind a second silent client.
    pvplatform::SocketFd silent2(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    ASSERT_EQ(connect(silent2.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_TRUE(StopThread());
    EXPECT_TRUE(m_log.Text().Contains("sent nothing in time")) << m_log.Text();
}

// A sender that gave up before its answer was told its link was not handed
// over: the link must not be taken behind its back.
TEST_F(PipeThreadTest, LinkWhoseSenderHasGoneIsNotTaken) {
    // Long enough that only the holder's closing lets the thread go on.
    StartThread(60000);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
    // A client that holds the thread while the link's sender comes and goes.
    pvplatform::SocketFd holder(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    ASSERT_EQ(connect(holder.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    {
        pvplatform::SocketFd gone(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        ASSERT_EQ(connect(gone.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const std::string message = pvplatform::MakeAddLinkMessage("parcelvia://abc123");
        ASSERT_EQ(send(gone.Get(), message.data(), message.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(message.size()));
    }
    holder.Reset();
    Drain();
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_TRUE(m_log.Text().Contains("the link was not taken")) << m_log.Text();
}

TEST_F(PipeThreadTest, ShutdownEndsTheThreadAndRemovesTheSocket) {
    StartThread();
    ASSERT_TRUE(StopThread());
    m_thread.reset();
    struct stat st {};
    EXPECT_NE(lstat(m_path.c_str(), &st), 0);
    std::string reply;
    EXPECT_EQ(Exchange(pvplatform::NoopMessage(), reply), SocketExchange::NoInstance);
}

TEST_F(PipeThreadTest, StaleSocketIsReplacedAndALiveOneIsNot) {
    {
        // A socket file left by a program that ended without removing it.
        pvplatform::SocketFd fd(socket(AF_UNIX, SOCK_SEQPACKET, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    StartThread();
    Drain();

    CPVWinPipeThread::Hooks hooks;
    hooks.log = [this](const wxString& line) { m_log.Add(line); };
    CPVWinPipeThread second(hooks, wxTHREAD_JOINABLE);
    EXPECT_FALSE(second.IsPipeValid());
    EXPECT_TRUE(second.IsOtherInstanceRunning());
    Drain();  // the first one still serves
}

TEST_F(PipeThreadTest, MessageFromAnotherUserIsDroppedWithALogLine) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    StartThread();
    // Let the other user reach the socket, so that only the peer check stands
    // between its message and the program.
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0666);
    const std::string message = pvplatform::MakeAddLinkMessage("parcelvia://abc123");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls from here on: the parent has threads.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(10);
        }
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            _exit(11);
        }
        send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        char buffer[8];
        _exit(recv(fd, buffer, sizeof buffer, 0) > 0 ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no privilege drop, 11: no connection, 12: got a reply";

    Drain();
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_TRUE(m_log.Text().Contains("another user (uid 65534)")) << m_log.Text();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
