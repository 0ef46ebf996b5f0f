#pragma once

// A user's home in a temporary folder for real processes: Keywright, the
// desktop tools (gio, xdg-mime, xdg-open, desktop-file-validate) and the
// argument recorder standing in for the launcher. Nothing reaches the user's
// own folders: every variable that names one points into the temporary home.

#include "ChildProcess.h"
#include "TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pvtest {

struct ProcessOutcome {
    int status = -1;  // exit status, -1 when it did not start or end normally
    std::string out;
    std::string err;
};

class DesktopHome {
public:
    DesktopHome() {
        const char* path = std::getenv("PATH");
        const char* display = std::getenv("DISPLAY");
        m_env = {
            {"PATH", path ? path : "/usr/bin:/bin"},
            {"HOME", Home()},
            {"XDG_DATA_HOME", DataHome()},
            {"XDG_CONFIG_HOME", ConfigHome()},
            {"XDG_DATA_DIRS", ""},
            {"PV_REGISTRY_ROOT", RegistryRoot()},
            // The desktop tools only look at it; no window is opened.
            {"DISPLAY", display && *display ? display : ":0"},
            // No session bus to find or start.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_temp / "no-bus"},
            {"LC_ALL", "C.UTF-8"},
            {"PV_ARGV_RECORD", RecordPath()},
        };
        Clear();
    }

    std::string Home() const { return m_temp / "home"; }
    std::string DataHome() const { return Home() + "/.local/share"; }
    std::string ConfigHome() const { return Home() + "/.config"; }
    std::string Applications() const { return DataHome() + "/applications"; }
    std::string MimeApps() const { return ConfigHome() + "/mimeapps.list"; }
    std::string RegistryRoot() const { return m_temp / "registry"; }
    std::string RecordPath() const { return m_temp / "argv.fifo"; }
    const TempDir& Temp() const { return m_temp; }

    void Set(const std::string& name, const std::string& value) { m_env[name] = value; }

    // An empty home and store.
    void Clear() const {
        std::filesystem::remove_all(Home());
        std::filesystem::remove_all(RegistryRoot());
        std::filesystem::create_directories(Home());
    }

    // Everything below the home, and the store's file: path -> inode and
    // content. (The store's lock file is no content.)
    std::map<std::string, std::pair<ino_t, std::string>> Snapshot() const {
        std::map<std::string, std::pair<ino_t, std::string>> files;
        auto add = [&files](const std::string& path) {
            struct stat info {};
            if (lstat(path.c_str(), &info) == 0) {
                files[path] = {info.st_ino, S_ISREG(info.st_mode) ? ReadFileBytes(path) : ""};
            }
        };
        for (const auto& item : std::filesystem::recursive_directory_iterator(Home())) {
            add(item.path().string());
        }
        add(RegistryRoot() + "/keys");
        return files;
    }

    ProcessOutcome Run(const std::string& program, const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildOptions options;
        for (const auto& [name, value] : m_env) {
            options.environment.push_back(name + "=" + value);
        }
        options.stdinPath = "/dev/null";
        options.stdoutPath = m_temp / "stdout";
        options.stderrPath = m_temp / "stderr";
        // Found on PATH like a shell would, so that the desktop tools need no full path.
        options.searchPath = true;
        ChildProcess child;
        ProcessOutcome outcome;
        if (!child.Start(argv, options)) {
            outcome.err = "cannot start " + program;
            return outcome;
        }
        const int status = child.Wait(std::chrono::minutes(5));
        outcome.status = status >= 0 ? status : -1;
        outcome.out = ReadFileBytes(options.stdoutPath);
        outcome.err = ReadFileBytes(options.stderrPath);
        return outcome;
    }

private:
    TempDir m_temp;
    std::map<std::string, std::string> m_env;
};

// The arguments that the recorder standing in for the launcher receives,
// through a named pipe: the desktop starts it in the background, and the pipe
// tells when it has written them without any waiting on time.
class RecorderPipe {
public:
    explicit RecorderPipe(const std::string& path) : m_path(path) {
        unlink(m_path.c_str());
        mkfifo(m_path.c_str(), 0600);
        m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~RecorderPipe() {
        if (m_fd >= 0) {
            close(m_fd);
        }
        unlink(m_path.c_str());
    }
    RecorderPipe(const RecorderPipe&) = delete;
    RecorderPipe& operator=(const RecorderPipe&) = delete;

    // Waits until a recorder has written and closed the pipe. The limit only
    // keeps a broken build from hanging; a working start takes milliseconds.
    std::vector<std::string> Arguments() const {
        std::string bytes;
        for (;;) {
            pollfd ready{m_fd, POLLIN, 0};
            if (poll(&ready, 1, 30000) <= 0) {
                return {"(no recorder ran)"};
            }
            char buffer[4096];
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, static_cast<size_t>(got));
            } else if (got == 0) {
                break;
            }
        }
        std::vector<std::string> arguments;
        size_t start = 0;
        for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
            arguments.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }

    // True when something has opened the pipe to write (no waiting).
    bool AnyRecorderRan() const {
        pollfd ready{m_fd, POLLIN, 0};
        return poll(&ready, 1, 0) > 0;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace pvtest
