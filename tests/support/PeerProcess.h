// Real peers for transport tests: a program started on a free loopback port, and an nginx file
// server with TLS from a fresh test CA, each with its own files in a temporary folder.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "SilentAcceptor.h"
#include "TempDir.h"
#include "TestCertificates.h"

extern char** environ;

namespace pvpeer {

// The first of these folders that holds the program, or empty.
inline std::string FindProgram(const std::string& name) {
    for (const char* folder :
         {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
        const std::string path = folder + name;
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

// A port on 127.0.0.1 that was free a moment ago.
inline int FreePort() {
    return pvtest::FreeLoopbackPort();
}

inline bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A program run in the foreground by the test, ended (SIGTERM, then waited for) with the object.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Stop(); }

    // Starts the program with its output in `log_path`; false when it could not be started.
    bool Start(const std::vector<std::string>& argv, const std::string& log_path) {
        pvtest::ChildOptions options;
        options.stdoutPath = log_path;
        options.stderrPath = log_path;
        return m_process.Start(argv, options);
    }

    // Waits until the program accepts connections on the port; false when it ended or never did.
    // The deadline only guards against a hung test.
    bool WaitUntilListening(int port) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts(port)) {
                return true;
            }
            if (!m_process.IsStarted() || m_process.HasEnded()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Stop() {
        if (m_process.IsStarted() && !m_process.HasEnded()) {
            m_process.Terminate();
        }
    }

private:
    pvtest::ChildProcess m_process;
};

// nginx serving the files of its folder over TLS on a free loopback port, as "localhost", its
// "*.localhost" file-server names and 127.0.0.1. `extra` is added to the server block.
class Nginx {
public:
    explicit Nginx(const std::string& extra = std::string()) : m_extra(extra) {}

    // Empty when it runs; otherwise why not (a missing program is said so).
    std::string Start() {
        const std::string program = FindProgram("nginx");
        if (program.empty()) {
            return "nginx is not installed";
        }
        const std::string dir = m_dir.Path();
        mkdir((dir + "/www").c_str(), 0755);
        mkdir((dir + "/tmp").c_str(), 0700);
        const pvlocal::TlsFiles tls = pvlocal::MakeTestCertificates(
            dir + "/tls", {"localhost", "fs1.localhost", "fs2.localhost", "www.localhost"}, {"127.0.0.1"});
        m_ca_file = tls.ca_file;
        m_port = FreePort();
        const std::string port = std::to_string(m_port);
        WriteFile(dir + "/nginx.conf",
                  "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir +
                      "/nginx.pid;\nerror_log " + dir +
                      "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log " + dir +
                      "/access.log;\n  client_body_temp_path " + dir + "/tmp;\n  proxy_temp_path " + dir +
                      "/tmp;\n  fastcgi_temp_path " + dir + "/tmp;\n  uwsgi_temp_path " + dir +
                      "/tmp;\n  scgi_temp_path " + dir + "/tmp;\n  server {\n    listen 127.0.0.1:" + port +
                      " ssl;\n    server_name localhost;\n    ssl_certificate " + tls.cert_file +
                      ";\n    ssl_certificate_key " + tls.key_file + ";\n    root " + dir + "/www;\n" +
                      m_extra + "  }\n}\n");
        if (!m_process.Start({program, "-e", dir + "/error.log", "-p", dir, "-c", dir + "/nginx.conf"},
                             dir + "/nginx.out")) {
            return "nginx could not be started";
        }
        if (!m_process.WaitUntilListening(m_port)) {
            return "nginx did not start listening";
        }
        return std::string();
    }

    // Puts a file where nginx serves it as "/NAME".
    void Put(const std::string& name, const std::string& bytes) {
        WriteFile(m_dir.Path() + "/www/" + name, bytes);
    }
    int Port() const { return m_port; }
    const std::string& CaFile() const { return m_ca_file; }
    std::string Url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(m_port) + path;
    }
    std::string AccessLog() const {
        std::ifstream in(m_dir.Path() + "/access.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_extra;
    pvtest::TempDir m_dir;
    Process m_process;
    int m_port = 0;
    std::string m_ca_file;
};

}  // namespace pvpeer
