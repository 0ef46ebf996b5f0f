// Starting the service: loopback only, given certificate files, and the
// pv-localservice program's start lines and clean stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ChildProcess.h"
#include "HttpFetch.h"
#include "LocalService.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "pvbuildconfig.h"

// Exercises the local HTTPS service in two ways: inside the test process through a LocalService
// object, and as the pv-localservice program run as a child whose output comes through a pipe.
// In-process tests fill ServiceOptions, call Start and then fetch with the CA file the service was
// given or reports. Program tests read the start lines in order, because these carry the port and
// CA path a fetch needs, then send a signal and check the exit status. Tests that need
// certificates, data or logs keep them under a TempDir of their own.
extern char** environ;

namespace {

TEST(ServiceStartTest, OnlyLoopbackAddressesAreAccepted) {
    struct Case {
        const char* address;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true},  {"localhost", true},    {"::1", true},
        {"0.0.0.0", false},  {"10.0.0.1", false},  {"192.168.1.1", false}, {"", false},
        {"::", false},       {"128.0.0.1", false}, {"example.org", false}, {"127.0.0.1.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(pvlocal::IsLoopbackAddress(c.address), c.loopback);
        // Refused addresses go through Start as well, which shows that the service applies the
        // rule itself and does not leave it to callers of IsLoopbackAddress.
        if (!c.loopback) {
            pvtest::TempDir temp;
            pvlocal::ServiceOptions options;
            options.bind_address = c.address;
            options.tls_dir = temp.File("tls");
            pvlocal::LocalService service(options);
            EXPECT_THROW(service.Start(), std::runtime_error);
        }
    }
}

TEST(ServiceStartTest, GivenCertificateFilesAreUsed) {
    pvtest::TempDir temp;
    const pvlocal::TlsFiles files =
        pvlocal::MakeTestCertificates(temp.File("given"), {"localhost", "api.localhost"}, {"127.0.0.1"});
    // All three files are named and tls_dir is left unset, so the service has to work from the
    // given certificate alone.
    pvlocal::ServiceOptions options;
    options.cert_file = files.cert_file;
    options.key_file = files.key_file;
    options.ca_file = files.ca_file;
    pvlocal::LocalService service(options);
    service.Start();
    EXPECT_EQ(service.CaFile(), files.ca_file);
    pvtest::FetchOptions fetch;
    fetch.ca_file = files.ca_file;
    // Only the transport result is checked. CURLE_OK means the TLS connection was verified against
    // the given CA and a reply arrived, whatever the service thinks of the method call.
    const auto reply = pvtest::Fetch(service.Endpoint() + "?method=auth.checkSession", fetch);
    EXPECT_EQ(reply.code, CURLE_OK) << reply.error;
    // fs1 is not in this certificate: host-name verification refuses it.
    EXPECT_EQ(pvtest::Fetch(service.HostUrl("fs1") + "/x", fetch).code, CURLE_PEER_FAILED_VERIFICATION);
    service.Stop();

    // A certificate without its key is an incomplete set: Start has to throw instead of running
    // with half of what was given.
    pvlocal::ServiceOptions partial;
    partial.cert_file = files.cert_file;
    pvlocal::LocalService incomplete(partial);
    EXPECT_THROW(incomplete.Start(), std::runtime_error);
}

TEST(ServiceStartTest, GeneratedKeyIsPrivateToTheUser) {
    pvtest::TempDir temp;
    const pvlocal::TlsFiles files = pvlocal::MakeTestCertificates(temp.File("tls"), {"localhost"}, {});
    struct stat key_stat {};
    ASSERT_EQ(stat(files.key_file.c_str(), &key_stat), 0);
    // The mask drops the file type bits that st_mode also carries. The comparison is exact, so a
    // mode such as 0640 fails as well.
    EXPECT_EQ(key_stat.st_mode & 0777, 0600u);
}

TEST(ServiceStartTest, ServiceStartsAgainAfterStop) {
    pvtest::TempDir temp;
    pvlocal::ServiceOptions options;
    options.tls_dir = temp.File("tls");
    pvlocal::LocalService service(options);
    service.Start();
    service.Stop();
    // The same object is started twice, so Stop must leave nothing behind that blocks a second
    // Start. The CA path and address are asked for afterwards and therefore describe the running
    // service.
    service.Start();
    pvtest::FetchOptions fetch;
    fetch.ca_file = service.CaFile();
    EXPECT_EQ(pvtest::Fetch(service.HostUrl("www") + "/", fetch).status, 200);
}

// Runs pv-localservice with its output on a pipe.
class ServiceProgram {
public:
    // The program path becomes argv[0] and the given arguments follow. A failed start throws, so
    // no test goes on to read from or wait for a child that was never started.
    explicit ServiceProgram(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {PV_LOCALSERVICE_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        pvtest::ChildOptions options;
        options.stdoutPipe = true;
        std::string error;
        if (!m_process.Start(argv, options, &error)) {
            throw std::runtime_error(error);
        }
    }

    // The next line of its output, without the line feed; empty at the end.
    std::string ReadLine() { return m_process.ReadLine(); }
    void Signal(int signal_number) { m_process.Signal(signal_number); }
    // The exit status, or -1 when it did not exit normally.
    int Wait() {
        // Every negative result is folded into -1, so a child that did not exit normally can match
        // neither the 0 nor the 2 that the tests expect.
        const int status = m_process.Wait();
        return status >= 0 ? status : -1;
    }

private:
    pvtest::ChildProcess m_process;
};

TEST(ServiceProgramTest, PrintsItsPortAndCaThenStopsCleanlyOnSignals) {
    // Each signal gets a fresh program and a fresh folder, since a program can be stopped only
    // once.
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        pvtest::TempDir temp;
        // The password part contains colons itself, so the program must not take them for further
        // separators and refuse the argument.
        ServiceProgram program(
            {"--tls-dir", temp.File("tls"), "--account", "a@parcelvia.localhost:pw:with:colons"});
        // The port line comes before the CA line, and both must be read in that order.
        const std::string port_line = program.ReadLine();
        const std::string ca_line = program.ReadLine();
        // This and the next check are fatal because the code below cuts fixed lengths off these
        // lines: 5 characters for "port=" and 3 for "ca=".
        ASSERT_EQ(port_line.rfind("port=", 0), 0u) << port_line;
        ASSERT_EQ(ca_line, "ca=" + temp.File("tls") + "/ca.pem");
        pvtest::FetchOptions fetch;
        fetch.ca_file = ca_line.substr(3);
        const auto reply =
            pvtest::Fetch("https://api.localhost:" + port_line.substr(5) +
                              "/rest/?method=auth.createToken&api_key=WRONGKEY00&api_version=1.2",
                          fetch);
        // A refused API key still gives HTTP status 200. The refusal is in the XML body, as the
        // code attribute of the error element.
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(pvtest::AttributeValue(reply.body, "error", "code"), "4");
        program.Signal(signal_number);
        // Zero means the program handled the signal and left by itself; a child killed by the
        // signal would give -1.
        EXPECT_EQ(program.Wait(), 0);
    }
}

TEST(ServiceProgramTest, ReadsAccountsFromAFile) {
    pvtest::TempDir temp;
    // The content mixes what a hand-edited file may hold: a comment, Windows and Unix line ends,
    // an empty line and a password with a colon in it.
    const std::string accounts = temp.Write(
        "accounts", "# demo accounts\r\none@parcelvia.localhost:first\r\n\ntwo@parcelvia.localhost:x:y\n");
    ::chmod(accounts.c_str(), 0600);
    ServiceProgram program({"--tls-dir", temp.File("tls"), "--accounts", accounts});
    // If the program ended early, ReadLine gives an empty string and substr(5) throws
    // std::out_of_range, which fails the test here instead of at a later fetch.
    const std::string port = program.ReadLine().substr(5);
    const std::string ca = program.ReadLine().substr(3);
    pvtest::FetchOptions fetch;
    fetch.ca_file = ca;
    // Registering an address that has an account is refused: both lines were read.
    for (const std::string email : {"one%40parcelvia.localhost", "two%40parcelvia.localhost"}) {
        const auto reply = pvtest::Fetch(
            "https://api.localhost:" + port +
                "/rest/?method=auth.register&api_key=" PV_API_KEY "&user_name=u&full_name=f&email=" + email +
                "&password=p&api_version=1.2",
            fetch);
        EXPECT_EQ(pvtest::AttributeValue(reply.body, "error", "code"), "9") << email << reply.body;
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);

    // One line without a colon makes the whole start fail, with no output and exit status 2. The
    // file is set to 0600 as well, so that its content is the only reason for the refusal.
    const std::string badFile = temp.Write("bad", "no colon here\n");
    ::chmod(badFile.c_str(), 0600);
    ServiceProgram bad({"--tls-dir", temp.File("tls"), "--accounts", badFile});
    EXPECT_EQ(bad.ReadLine(), "");
    EXPECT_EQ(bad.Wait(), 2);

    // Passwords others could read are refused.
    for (const mode_t mode : {0640, 0604}) {
        ::chmod(accounts.c_str(), mode);
        // This is the file that was accepted above with mode 0600; only the mode differs now. One
        // run lets the group read it, the other lets everyone else.
        ServiceProgram open({"--tls-dir", temp.File("tls"), "--accounts", accounts});
        // The mode is printed in decimal on failure: 0640 shows as 416 and 0604 as 388.
        EXPECT_EQ(open.ReadLine(), "") << mode;
        EXPECT_EQ(open.Wait(), 2) << mode;
    }
}

// Stored files and uploads keep their bytes in files of the data folder, not
// in memory; a removed file leaves nothing behind.
TEST(ServiceDataFolder, FileBodiesLiveOnDiskUntilRemoved) {
    pvtest::TempDir temp;
    pvlocal::ServiceOptions options;
    options.tls_dir = temp.File("tls");
    options.data_dir = temp.File("data");
    pvlocal::LocalService service(options);
    service.Start();
    // That is 3145735 bytes. The odd 7 keeps the size from being a whole number of blocks, so a
    // lost or padded last piece would show.
    const std::string bytes(3 * 1024 * 1024 + 7, 'z');
    // WithModel hands back what the callback returns, so the id is taken out here and used to find
    // and remove the file later.
    const std::string id = service.WithModel([&](pvlocal::ServiceModel& model) {
        return model.Transfers().AddFile("a@parcelvia.localhost", "big.bin", bytes).id;
    });
    // Reads the folder anew at each call, so the same helper serves before and after the removal.
    const auto DataFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.File("data"))) {
            names.push_back(entry.path().string());
        }
        return names;
    };
    const std::vector<std::string> files = DataFiles();
    // Fatal, because files[0] is used next. A second file would mean that storing left something
    // extra behind.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(files[0]), bytes.size());
    // Compared inside EXPECT_TRUE, so that a failure does not print two strings of three
    // megabytes.
    EXPECT_TRUE(pvtest::ReadFileBytes(files[0]) == bytes);
    const bool same = service.WithModel([&](pvlocal::ServiceModel& model) {
        const pvlocal::StoredFile* file = model.Transfers().FindFile(id);
        // A null Memory() shows that the body is not held in memory, while ReadAll must still give
        // back the same bytes.
        return file != nullptr && file->bytes->Memory() == nullptr && file->bytes->ReadAll() == bytes;
    });
    EXPECT_TRUE(same);
    service.WithModel([&](pvlocal::ServiceModel& model) { return model.Transfers().RemoveFile(id); });
    EXPECT_TRUE(DataFiles().empty());
}

// A kept data folder serves the demo file of an earlier start again, under
// the same id; a reset makes a new one.
TEST(ServiceProgramTest, TheDemoFileIsMadeOnce) {
    pvtest::TempDir temp;
    const std::string demo = temp.Write("trovel-demo.bin", std::string(70000, 'd'));
    // Runs the program from start to clean stop and returns its demo_file line. The TLS and data
    // folders belong to the enclosing test, so successive runs share them.
    const auto DemoId = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {
            "--tls-dir", temp.File("tls"),          "--data-dir", temp.File("data"), "--demo-file", demo,
            "--account", "a@parcelvia.localhost:pw"};
        args.insert(args.end(), extra.begin(), extra.end());
        ServiceProgram program(args);
        // With a demo file the demo_file line comes first, ahead of the port line.
        const std::string line = program.ReadLine();
        program.ReadLine();  // port=: the service answers
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(), 0);
        EXPECT_EQ(line.rfind("demo_file=", 0), 0u) << line;
        return line;
    };
    const std::string first = DemoId({});
    // The order of the runs matters: the first fills the data folder, the second must find the
    // file there, and only the third discards it with --reset.
    EXPECT_EQ(DemoId({}), first);
    EXPECT_NE(DemoId({"--reset"}), first);
}

// The request log names each request without a secret a reader of the file could use: the values the
// program's own log masks, and the tokens of the upload and download addresses the service handed out,
// which stand there as fingerprints that tell two apart. Only its owner may read it.
TEST(ServiceProgramTest, TheRequestLogHoldsNoLiveSecretAndIsPrivate) {
    pvtest::TempDir temp;
    const std::string log = temp.File("requests.log");
    ServiceProgram program(
        {"--tls-dir", temp.File("tls"), "--request-log", log, "--account", "a@parcelvia.localhost:pw"});
    const std::string port = program.ReadLine().substr(5);
    pvtest::FetchOptions fetch;
    fetch.ca_file = program.ReadLine().substr(3);
    // Looking for "rl-upload" and "rl-link" also finds "rl-upload-2" and "rl-link-2", since the
    // shorter value is a prefix of the longer; the second tokens need no entries of their own.
    const std::vector<std::string> secrets = {"rl-password", "rl-token", "rl-session", "rl-api-key",
                                              "rl-upload",   "rl-extra", "rl-link",    "rl-tokened"};
    // The targets vary where a secret can stand: in parameters with differing case or a longer
    // name, twice in one upload address, and in the path of a download address.
    const std::string targets[] = {
        "/rest/?method=auth.login&token=rl-token&tokened_password=rl-tokened&Password=rl-password",
        "/rest/?method=files.getInfo&session_key=rl-session&api_key=rl-api-key&file_id=abcdef",
        "/upload?u=rl-upload&MAX_FILE_SIZE=0&UPLOAD_IDENTIFIER=rl-upload&extra_info=rl-extra&userfile=a.txt",
        "/upload?u=rl-upload-2&userfile=a.txt",
        "/dl/rl-link/a.txt",
        "/dl/rl-link-2/a.txt",
    };
    for (const std::string& target : targets) {
        const std::string host = target.rfind("/rest/", 0) == 0 ? "api" : "fs1";
        // The reply is ignored on purpose. Even a request the service refuses has to appear in the
        // log, masked.
        pvtest::Fetch("https://" + host + ".localhost:" + port + target, fetch);
    }
    // The log is read only after the program has ended, so that everything it wrote is in the
    // file.
    program.Signal(SIGTERM);
    ASSERT_EQ(program.Wait(), 0);
    const std::string written = pvtest::ReadFileBytes(log);
    // Shows that upload lines are present with a fingerprint in place of the token. Without this
    // check an empty log would pass the search for secrets below.
    EXPECT_NE(written.find("/upload?u=#"), std::string::npos) << written;
    for (const std::string& secret : secrets) {
        EXPECT_EQ(written.find(secret), std::string::npos) << secret << " in\n" << written;
    }
    // Each address keeps a fingerprint of its own.
    const auto line = [&written](std::size_t n) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            at = written.find('\n', at) + 1;
        }
        return written.substr(at, written.find('\n', at) - at);
    };
    ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 6) << written;
    // Cut at the first ampersand, because the rest of the two upload queries differs anyway and
    // would hide two equal fingerprints.
    EXPECT_NE(line(2).substr(0, line(2).find('&')), line(3).substr(0, line(3).find('&'))) << written;
    // The two download targets differ only in their token, so here whole lines can be compared.
    EXPECT_NE(line(4), line(5)) << written;
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ServiceProgramTest, RefusesBadOptions) {
    // Besides addresses that are not loopback, the cases cover a port above 65535, a number with
    // letters after it, an account without a password part, a REST path without its leading slash,
    // an unknown option and an option whose value is missing.
    const std::vector<std::vector<std::string>> cases = {
        {"--bind", "0.0.0.0"},     {"--bind", "192.168.0.10"}, {"--port", "70000"},       {"--port", "12ab"},
        {"--account", "no-colon"}, {"--rest-path", "rest"},    {"--no-such-option", "x"}, {"--port"},
    };
    for (const auto& args : cases) {
        // The trace names only the option, so two cases of the same option look alike in a failure
        // message.
        SCOPED_TRACE(args[0]);
        ServiceProgram program(args);
        EXPECT_EQ(program.ReadLine(), "");
        EXPECT_EQ(program.Wait(), 2);
    }
}

}  // namespace
