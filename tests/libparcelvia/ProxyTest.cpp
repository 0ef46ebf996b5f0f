// Transfers through real proxies started on loopback: tinyproxy (HTTP, basic authentication),
// microsocks (SOCKS5 with user and password) and dante (SOCKS4), to an nginx file server over TLS.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "PeerProcess.h"
#include "TempDir.h"
#include "libpvapicore.h"

namespace {

using libpvapi::ByteRange;
using libpvapi::ProxyInfo;
using libpvapi::core::TransferRequest;
using libpvapi::core::TransferResult;
using libpvapi::core::Transport;

// A password that only works when user and password are passed apart.
constexpr const char* kSocksPassword = "p:a@ss w0rd";

// Gives every test its own file server, directory and proxy process. A test writes the proxy's
// settings, starts it with StartProxy and sends requests through it with Download, then compares
// the file with m_data.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start returns an empty text on success and otherwise the reason. A missing program skips
        // the test; any other reason fails it.
        const std::string why = m_nginx.Start();
        if (why == "nginx is not installed") {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(why.empty()) << why;
        m_data = std::string(200000, 'p');
        // Every seventh byte gets the low eight bits of its index, so index 259 holds 3. As 7 and
        // 256 share no factor, all 256 byte values occur, zero and line ends among them. A
        // transfer that stops at a zero or converts line ends is noticed.
        for (std::size_t i = 0; i < m_data.size(); i += 7) {
            m_data[i] = static_cast<char>(i);
        }
        m_nginx.Put("file.bin", m_data);
        m_nginx.Put("small.txt", "small body\n");
        m_settings.ca_file = m_nginx.CaFile();
        m_settings.service_domain = "localhost";
        // Waits return at once, so a transfer that pauses does not slow the tests down.
        m_settings.timing.pause = [](std::chrono::milliseconds) {};
    }

    // Starts a proxy program; skips the test when it is not installed.
    bool StartProxy(const std::string& name, std::vector<std::string> args, int port) {
        const std::string program = pvpeer::FindProgram(name);
        // Only reports the missing program. GTEST_SKIP leaves just the function it stands in, so
        // the test body has to call it.
        if (program.empty()) {
            return false;
        }
        // The program's path goes in front, where a started process expects its own name.
        args.insert(args.begin(), program);
        EXPECT_TRUE(m_proxy.Start(args, m_dir.File(name + ".out")));
        // The port opens some time after the process starts. A transfer sent earlier would fail to
        // connect and look like a proxy error.
        EXPECT_TRUE(m_proxy.WaitUntilListening(port)) << pvtest::ReadFileBytes(m_dir.File(name + ".out"));
        return true;
    }

    // Takes the type as a plain number so that tests can pass values which are no valid proxy
    // type. Empty credentials switch authentication off.
    static ProxyInfo Proxy(int type, int port, const std::string& credentials = std::string()) {
        ProxyInfo proxy;
        proxy.enabled = true;
        proxy.type = type;
        proxy.address = "127.0.0.1:" + std::to_string(port);
        proxy.use_auth = !credentials.empty();
        proxy.credentials = credentials;
        return proxy;
    }

    // Returns the transfer's result and puts into written what really arrived in the file, so
    // refused transfers can be checked for stray bytes too.
    TransferResult Download(const ProxyInfo& proxy, std::string* written) {
        const std::string path = m_dir.File("out.bin");
        written->clear();
        // The mode empties the file. All downloads of a test share this path, and without that a
        // refused one would seem to deliver the data of the one before.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w+b"), &std::fclose);
        EXPECT_TRUE(file);
        // The request gets the bare file pointer, so the file must stay open until Transfer has
        // returned.
        TransferRequest request =
            TransferRequest::Download(proxy, m_nginx.Url("127.0.0.1", "/file.bin"), "Trovel test", file.get(),
                                      ByteRange::Whole(), nullptr, nullptr);
        request.attempts = 0;
        const TransferResult result = Transport(m_settings).Transfer(request);
        // Closing writes out what stdio still buffers. Reading the file by its path before that
        // could miss the end.
        file.reset();
        *written = pvtest::ReadFileBytes(path);
        return result;
    }

    pvpeer::Nginx m_nginx;
    pvtest::TempDir m_dir;
    // Declared after m_dir, so it is destroyed before the directory that holds the proxy's
    // settings and logs.
    pvpeer::Process m_proxy;
    std::string m_data;
    libpvapi::core::TransportSettings m_settings;
};

// Sends a download, a reply read into memory and a download with a wrong password through the same
// running proxy.
TEST_F(ProxyTest, HttpProxyWithBasicAuthentication) {
    const int port = pvpeer::FreePort();
    // The port is written into the settings file, so it has to be chosen first. The log file is
    // named because the test reads it afterwards to see which server was asked for.
    pvpeer::WriteFile(m_dir.File("tinyproxy.conf"), "Port " + std::to_string(port) +
                                                        "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                                                        "Allow 127.0.0.1\nBasicAuth trovel tiny-pass\n"
                                                        "LogLevel Connect\nLogFile \"" +
                                                        m_dir.File("tinyproxy.log") + "\"\n");
    // With -d tinyproxy stays in the foreground, so the process started here is the one that
    // serves.
    if (!StartProxy("tinyproxy", {"-d", "-c", m_dir.File("tinyproxy.conf")}, port)) {
        GTEST_SKIP() << "tinyproxy is not installed";
    }
    std::string written;
    const TransferResult through = Download(Proxy(libpvapi::PROXY_HTTP, port, "trovel:tiny-pass"), &written);
    EXPECT_EQ(through.code, 0) << through.response << through.log;
    // Compared inside EXPECT_TRUE so that a mismatch does not print 200000 bytes of binary data.
    EXPECT_TRUE(written == m_data);
    // The server's port in the proxy's log shows that the transfer went through the proxy.
    // Matching data alone would also result from a direct connection.
    EXPECT_NE(pvtest::ReadFileBytes(m_dir.File("tinyproxy.log")).find(std::to_string(m_nginx.Port())),
              std::string::npos);

    // A reply read into memory begins with the server's status line, not the proxy's answer to CONNECT.
    TransferRequest request =
        TransferRequest::ServiceRequest(Proxy(libpvapi::PROXY_HTTP, port, "trovel:tiny-pass"),
                                        m_nginx.Url("127.0.0.1", "/small.txt"), "Trovel test");
    request.attempts = 0;
    const TransferResult reply = Transport(m_settings).Transfer(request);
    EXPECT_EQ(reply.code, 0) << reply.response;
    EXPECT_EQ(reply.response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.response;
    EXPECT_NE(reply.response.find("\r\n\r\nsmall body"), std::string::npos) << reply.response;

    // A refused login must leave the file empty: the proxy's own error page must not be stored as
    // if it were the download.
    const TransferResult refused = Download(Proxy(libpvapi::PROXY_HTTP, port, "trovel:wrong"), &written);
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(written.empty());
}

// The credentials come as one text, "trovel:p:a@ss w0rd". Only the first colon separates user and
// password; the second one and the "@" belong to the password.
TEST_F(ProxyTest, Socks5WithUserAndPasswordHoldingColonAndAt) {
    const int port = pvpeer::FreePort();
    if (!StartProxy("microsocks",
                    {"-i", "127.0.0.1", "-p", std::to_string(port), "-u", "trovel", "-P", kSocksPassword},
                    port)) {
        GTEST_SKIP() << "microsocks is not installed";
    }
    std::string written;
    const TransferResult through =
        Download(Proxy(libpvapi::PROXY_SOCKS5, port, std::string("trovel:") + kSocksPassword), &written);
    EXPECT_EQ(through.code, 0) << through.response << through.log;
    EXPECT_TRUE(written == m_data);

    // "p" is what would remain if the password were cut at its own colon. The refusal shows that
    // the proxy really compares it, so the success above needed the full password.
    const TransferResult refused = Download(Proxy(libpvapi::PROXY_SOCKS5, port, "trovel:p"), &written);
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(written.empty());
}

TEST_F(ProxyTest, Socks4) {
    const int port = pvpeer::FreePort();
    // danted uses two sets of rules: the client rule admits the connection and the socks rule the
    // request made over it. Without either one the transfer is refused. The connect log is what
    // the last check reads.
    pvpeer::WriteFile(
        m_dir.File("danted.conf"),
        "logoutput: " + m_dir.File("danted.log") + "\ninternal: 127.0.0.1 port = " + std::to_string(port) +
            "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n" +
            // Users to switch to make sense only for a server started by root.
            (getuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "") +
            "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
            "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  protocol: tcp\n  log: connect\n}\n");
    if (!StartProxy("danted", {"-f", m_dir.File("danted.conf"), "-N", "1"}, port)) {
        GTEST_SKIP() << "dante-server (danted) is not installed";
    }
    std::string written;
    const TransferResult through = Download(Proxy(libpvapi::PROXY_SOCKS4, port), &written);
    EXPECT_EQ(through.code, 0) << through.response << through.log;
    EXPECT_TRUE(written == m_data);
    // Stopped first, so that the log is no longer being written when it is read.
    m_proxy.Stop();
    EXPECT_NE(pvtest::ReadFileBytes(m_dir.File("danted.log")).find(std::to_string(m_nginx.Port())),
              std::string::npos);
}

// An enabled proxy with an unusable type must fail with a fixed reason, not fall back to a direct
// connection, which would show as a filled file.
TEST_F(ProxyTest, UnusableSettingsFailAtOnceAndDisabledOnesAreIgnored) {
    struct Case {
        int type;
        const char* reason;
    };
    // An enabled proxy without a type has its own message. 7 and -1 stand for numbers above and
    // below the known types.
    const Case cases[] = {{libpvapi::PROXY_NONE, "Proxy enabled but no type specified."},
                          {7, "Invalid proxy type"},
                          {-1, "Invalid proxy type"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string written;
        // Port 1 is a filler. The expected text speaks of the type alone, not of a failed
        // connection.
        const TransferResult refused = Download(Proxy(c.type, 1), &written);
        EXPECT_NE(refused.code, 0);
        EXPECT_EQ(refused.response, c.reason);
        EXPECT_TRUE(written.empty());
    }
    // The same unusable type and port, but switched off: the download must succeed directly, so
    // the other fields are not looked at.
    ProxyInfo disabled = Proxy(libpvapi::PROXY_NONE, 1);
    disabled.enabled = false;
    std::string written;
    EXPECT_EQ(Download(disabled, &written).code, 0);
    EXPECT_TRUE(written == m_data);
}

}  // namespace
