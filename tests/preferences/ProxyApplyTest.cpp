// What the connections page saves reaches the client object at once: the
// next service call to the local service goes through the proxy chosen on
// the page (real proxies on loopback), with the password kept protected.
#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "LocalServiceTest.h"
#include "PVAPI.h"
#include "PVConfigStore.h"
#include "PVConnectionsSettings.h"
#include "PeerProcess.h"
#include "PreferencesTestSupport.h"
#include "WorkerTestHost.h"

namespace {

// A password that only works when user and password are passed apart.
constexpr const char* kSocksPassword = "p:a@ss w0rd";

// The page's host with the client object behind it.
class ApplyingHost : public RecordingPreferencesHost {
public:
    // The host keeps a reference to the fixture's smart pointer, not to the client itself, so it
    // follows whichever client the pointer owns at the time of the call. The pointer must be
    // filled before ApplyProxySettings runs.
    explicit ApplyingHost(const std::unique_ptr<CPVAPI>& api) : m_api(api) {}
    void ApplyProxySettings() override {
        // Recording comes first, so the log shows the ProxyHost value the configuration held just
        // before the client was told to apply it.
        RecordingPreferencesHost::ApplyProxySettings();
        m_api->ApplyProxySettings();
    }

private:
    const std::unique_ptr<CPVAPI>& m_api;
};

// Runs a client, a preferences host and a real proxy program against the local service. A test
// starts a proxy, saves its settings with SaveProxy, then calls Login and looks for the service's
// port in the proxy's output.
class ProxyApplyTest : public pvtest::LocalServiceTest {
protected:
    void SetUp() override {
        LocalServiceTest::SetUp();
        // PrivateHome only sets paths in the environment, so the configuration folder has to be
        // made before the file object uses it.
        std::filesystem::create_directories(m_home.ConfigFolder());
        m_config = CreateConfigObject(wxString::FromUTF8(m_home.ConfigFile().c_str()));
        // Makes this object the one wxConfigBase::Get returns, which is where the recording host
        // looks up its values. m_config remains the owner.
        wxConfigBase::Set(m_config.get());
        UseEndpoint(Endpoint());
    }
    // Can be called again to change the address: it builds a new client, so certificate, domain
    // and timing are set anew each time, and then a new host.
    void UseEndpoint(const std::string& endpoint) {
        m_api = std::make_unique<CPVAPI>(wxString::FromUTF8(endpoint.c_str()), m_workers);
        m_api->SetCAFile(CaFile());
        m_api->SetServiceDomain("localhost");
        libpvapi::core::Timing timing;
        timing.retry_pause = std::chrono::milliseconds(0);
        // An empty pause function together with the zero retry pause keeps tests that expect a
        // failing call from waiting between attempts.
        timing.pause = [](std::chrono::milliseconds) {};
        m_api->SetTiming(timing);
        m_host = std::make_unique<ApplyingHost>(m_api);
    }
    void TearDown() override {
        // The workers must have ended before the client that started them is destroyed.
        EXPECT_TRUE(m_workers.WaitAllEnded()) << "a worker never ended";
        m_api.reset();
        // Clears the global pointer while m_config still owns the object, so that it never points
        // at a deleted configuration.
        wxConfigBase::Set(nullptr);
        LocalServiceTest::TearDown();
    }

    // Starts a proxy program; false when it is not installed.
    bool StartProxy(const std::string& name, std::vector<std::string> args, int port) {
        const std::string program = pvpeer::FindProgram(name);
        if (program.empty()) {
            return false;
        }
        // The argument list follows the argv convention, with the program itself in first place.
        args.insert(args.begin(), program);
        // These checks do not return early, because gtest's ASSERT macros need a void function.
        // After a failed start the result is still true, but the test is already marked as failed.
        EXPECT_TRUE(m_proxy.Start(args, m_dir.File(name + ".out")));
        EXPECT_TRUE(m_proxy.WaitUntilListening(port)) << pvtest::ReadFileBytes(m_dir.File(name + ".out"));
        return true;
    }

    // What the user does on the page before pressing OK.
    void SaveProxy(int type, int port, const char* user = "", const char* password = "") {
        // Starting from the loaded values leaves the page's other settings as they were.
        PVConnectionsSettings page = PVConnectionsSettings::Load(*m_config);
        page.proxyEnabled = true;
        // The tests here pass 0 for HTTP, 1 for SOCKS4 and 2 for SOCKS5.
        page.proxyType = type;
        page.proxyHost = "127.0.0.1";
        page.proxyPort = wxString::Format("%d", port);
        // Leaving out the user turns authentication off.
        page.proxyAuth = *user != '\0';
        page.proxyUser = user;
        page.proxyPassword = wxString::FromUTF8(password);
        const PVCheckResult check = page.Check();
        // A failed check leaves only this function, before anything is saved; the calling test
        // goes on.
        ASSERT_TRUE(check.Allows()) << std::string(check.message.utf8_str());
        page.Save(*m_config, *m_host);
        m_config->Flush();
    }

    // A login through a worker, as the program makes it; its result code.
    int Login() {
        CPVAPIThread* worker = m_api->Login(kEmail, wxString::FromUTF8(kPassword));
        auto result = m_workers.WaitForEvent(wxEVT_PV_API_RESULT);
        EXPECT_TRUE(result);
        if (!result) {
            // Tests expecting a failed login compare with "not 0", which -1 satisfies; the check
            // above still fails the test when no result arrives.
            return -1;
        }
        EXPECT_EQ(result->GetResultThread(), worker);
        // Code and message are copied out before the event is handed on.
        const int code = result->GetResult();
        lastMessage = std::string(result->GetMessage().utf8_str());
        m_workers.Handle(*result, true);
        return code;
    }

    std::string lastMessage;
    std::string ServicePort() const { return std::to_string(Port()); }
    std::string ProxyOutput(const std::string& file) const { return pvtest::ReadFileBytes(m_dir.File(file)); }

    // Members are destroyed in reverse order: the proxy goes before the folder holding its files,
    // and the configuration before the private home.
    PrivateHome m_home;
    std::unique_ptr<wxFileConfig> m_config;
    RecordingHost m_workers;
    std::unique_ptr<CPVAPI> m_api;
    std::unique_ptr<ApplyingHost> m_host;
    pvtest::TempDir m_dir;
    pvpeer::Process m_proxy;
};

TEST_F(ProxyApplyTest, HttpProxyWithBasicAuthenticationAndAWrongPasswordFailingThatCallOnly) {
    const int port = pvpeer::FreePort();
    pvpeer::WriteFile(m_dir.File("tinyproxy.conf"), "Port " + std::to_string(port) +
                                                        "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                                                        "Allow 127.0.0.1\nBasicAuth trovel tiny-pass\n"
                                                        "LogLevel Connect\nLogFile \"" +
                                                        m_dir.File("tinyproxy.log") + "\"\n");
    if (!StartProxy("tinyproxy", {"-d", "-c", m_dir.File("tinyproxy.conf")}, port)) {
        GTEST_SKIP() << "tinyproxy is not installed";
    }
    // An HTTP proxy resolves the service's name itself, and the system's
    // resolver knows no names under "localhost": address the service by its
    // loopback address, which its certificate lists too.
    std::string endpoint = Endpoint();
    endpoint.replace(endpoint.find("api.localhost"), 13, "127.0.0.1");
    UseEndpoint(endpoint);
    // A direct login first shows that the service accepts this address, so later failures come
    // from the proxy.
    ASSERT_EQ(Login(), 0) << "without a proxy: " << lastMessage;
    EXPECT_EQ(ProxyOutput("tinyproxy.log").find(ServicePort()), std::string::npos);

    SaveProxy(0, port, "trovel", "wrong-pass");
    EXPECT_NE(Login(), 0);
    // Only the password differs from the refused attempt, and the client is the same object, so
    // success shows that the refusal did not stick.
    SaveProxy(0, port, "trovel", "tiny-pass");
    EXPECT_EQ(Login(), 0) << lastMessage << ProxyOutput("tinyproxy.log");
    // CONNECT is the request that opens a tunnel through an HTTP proxy; finding it with the
    // service's port proves the login did not go direct.
    EXPECT_NE(ProxyOutput("tinyproxy.log").find("CONNECT 127.0.0.1:" + ServicePort()), std::string::npos)
        << ProxyOutput("tinyproxy.log");
    EXPECT_EQ(m_config->Read("/ProxyPasswd", wxString()).find("tiny-pass"), wxString::npos);
    EXPECT_EQ(m_workers.Log().find("tiny-pass"), wxString::npos);
    EXPECT_EQ(m_workers.Log().find("wrong-pass"), wxString::npos);
}

TEST_F(ProxyApplyTest, Socks5WithAPasswordHoldingColonAndAt) {
    const int port = pvpeer::FreePort();
    if (!StartProxy("microsocks",
                    {"-i", "127.0.0.1", "-p", std::to_string(port), "-u", "trovel", "-P", kSocksPassword},
                    port)) {
        GTEST_SKIP() << "microsocks is not installed";
    }
    // Joined into one "user:password@host" text, this password would add a second colon and a
    // second at sign, making the split ambiguous.
    SaveProxy(2, port, "trovel", kSocksPassword);
    EXPECT_EQ(Login(), 0) << lastMessage;
    EXPECT_EQ(m_workers.Log().find(wxString::FromUTF8(kSocksPassword)), wxString::npos);
    m_proxy.Stop();
    EXPECT_NE(ProxyOutput("microsocks.out").find(ServicePort()), std::string::npos)
        << ProxyOutput("microsocks.out");
}

TEST_F(ProxyApplyTest, Socks4) {
    const int port = pvpeer::FreePort();
    // The two user lines are added only when the test runs as root, naming the accounts the server
    // switches between.
    pvpeer::WriteFile(
        m_dir.File("danted.conf"),
        "logoutput: " + m_dir.File("danted.log") + "\ninternal: 127.0.0.1 port = " + std::to_string(port) +
            "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n" +
            (getuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "") +
            "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
            "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  protocol: tcp\n  log: connect\n}\n");
    if (!StartProxy("danted", {"-f", m_dir.File("danted.conf"), "-N", "1"}, port)) {
        GTEST_SKIP() << "dante-server (danted) is not installed";
    }
    SaveProxy(1, port);
    EXPECT_EQ(Login(), 0);
    m_proxy.Stop();
    EXPECT_NE(ProxyOutput("danted.log").find(ServicePort()), std::string::npos) << ProxyOutput("danted.log");
}

TEST_F(ProxyApplyTest, ACallAlreadyRunningKeepsItsProxy) {
    const int port = pvpeer::FreePort();
    if (!StartProxy("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(port)}, port)) {
        GTEST_SKIP() << "microsocks is not installed";
    }
    SaveProxy(2, port);
    // The call waits inside the service's first reply while the page saves a
    // proxy that nothing listens on.
    Service().Faults().DelayNext(std::chrono::milliseconds(1500), 1,
                                 pvlocal::RequestMatch{"", "", "", "auth.createToken"});
    CPVAPIThread* running = m_api->Login(kEmail, wxString::FromUTF8(kPassword));
    // Once the delay has begun, the request has already passed through the first proxy, so the
    // save below falls in the middle of the call.
    ASSERT_TRUE(Service().Faults().WaitForDelays(1, std::chrono::seconds(30)));
    SaveProxy(2, pvpeer::FreePort());
    auto result = m_workers.WaitForEvent(wxEVT_PV_API_RESULT);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResultThread(), running);
    EXPECT_EQ(result->GetResult(), 0) << result->GetMessage();
    m_workers.Handle(*result, true);
    // The next call takes the new proxy.
    EXPECT_NE(Login(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    return RunWorkerTests(argc, argv);
}
