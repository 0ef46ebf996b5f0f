/*
 * Starts a program with posix_spawn, so no shell reads its arguments, and follows it until its
 * exit status is collected. Start builds the file actions and sets m_pid; HasEnded polls waitpid,
 * and Reap keeps the status, which Wait and Terminate then return. The system hands out that
 * status a single time and may reuse the id afterwards, so m_ended guards each later kill and
 * waitpid. The functions at the end make filtered copies of this process's environment for
 * ChildOptions.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace pvtest {

namespace {

// The pointers lead into the strings of `items`, so that vector must stay alive and unchanged
// until the spawn call has returned.
std::vector<char*> NullEnded(std::vector<std::string>& items) {
    std::vector<char*> pointers;
    for (auto& item : items) {
        pointers.push_back(item.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> OwnEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    return env;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output != nullptr) {
        std::fclose(m_output);
    }
}

// The source keeps neither process id nor stream, so its destructor has nothing to kill or close.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_ended(other.m_ended),
      m_status(other.m_status),
      m_output(std::exchange(other.m_output, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Takes over the child held so far; if it still runs it is killed and reaped when `gone`
        // leaves this block, after the new values are in place.
        ChildProcess gone(std::move(*this));
        m_pid = std::exchange(other.m_pid, -1);
        m_ended = other.m_ended;
        m_status = other.m_status;
        m_output = std::exchange(other.m_output, nullptr);
    }
    return *this;
}

std::string ChildProcess::ReadLine() {
    char buffer[4096];
    // A line longer than 4095 bytes comes back in pieces over several calls, as fgets stops when
    // the buffer is full.
    if (m_output == nullptr || std::fgets(buffer, sizeof buffer, m_output) == nullptr) {
        return {};
    }
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const ChildOptions& options,
                         std::string* error) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = options.environment.empty() ? OwnEnvironment() : options.environment;
    std::vector<char*> cargv = NullEnded(args);
    std::vector<char*> cenv = NullEnded(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order added: with the folder changed first, relative
    // paths below are taken from the working folder.
    if (!options.workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    }
    if (!options.stdinPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdinPath.c_str(), O_RDONLY, 0);
    }
    int pipeEnds[2] = {-1, -1};
    if (options.stdoutPipe) {
        // Both ends close on exec, while the copy that dup2 makes on standard output stays open in
        // the child.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            if (error != nullptr) {
                *error = std::string("pipe: ") + std::strerror(errno);
            }
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    } else if (!options.stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (!options.stderrPath.empty()) {
        if (options.stderrPath == options.stdoutPath) {
            // Copies what standard output is by now, so this has to come after the stdout action;
            // both then share one file offset and do not overwrite each other.
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderrPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
    }
    pid_t pid = -1;
    const int failed =
        options.searchPath
            ? ::posix_spawnp(&pid, args.at(0).c_str(), &actions, nullptr, cargv.data(), cenv.data())
            : ::posix_spawn(&pid, args.at(0).c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // This process must drop its write end, or ReadLine would never see the end of the output once
    // the child is gone.
    if (pipeEnds[1] >= 0) {
        ::close(pipeEnds[1]);
        if (failed == 0) {
            m_output = ::fdopen(pipeEnds[0], "r");
        } else {
            ::close(pipeEnds[0]);
        }
    }
    if (failed != 0) {
        if (error != nullptr) {
            *error = args[0] + ": " + std::strerror(failed);
        }
        return false;
    }
    m_pid = pid;
    m_ended = false;
    m_status = -1;
    return true;
}

void ChildProcess::Reap(int status) {
    m_ended = true;
    // Exit code 3 gives 3 and SIGKILL (9) gives -1009, so a signal cannot be mistaken for an exit
    // code (0 to 255) or for Wait's -1.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
}

bool ChildProcess::HasEnded() {
    if (m_pid <= 0 || m_ended) {
        return m_ended;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        Reap(status);
    }
    return m_ended;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
    // Polled, so that a child that hangs fails the test instead of holding it.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The child is asked before the clock, so one that has already ended gives its status even
    // with a limit of zero; one never started gives -1 at once.
    while (!HasEnded()) {
        if (m_pid <= 0 || std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

void ChildProcess::Signal(int signal) {
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, signal);
    }
}

int ChildProcess::Terminate(std::chrono::milliseconds limit) {
    Signal(SIGTERM);
    return Wait(limit);
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> env;
    for (const std::string& entry : OwnEnvironment()) {
        // Whole names are compared: dropping HOME leaves HOMEPAGE in.
        const std::string name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const std::string& drop : names) {
            dropped = dropped || name == drop;
        }
        if (!dropped) {
            env.push_back(entry);
        }
    }
    return env;
}

std::vector<std::string> EnvironmentWithoutUserFolders() {
    std::vector<std::string> env;
    for (const std::string& entry : OwnEnvironment()) {
        const std::string name = entry.substr(0, entry.find('='));
        // rfind with position 0 tests the prefix only: XDG_CONFIG_HOME goes, MY_XDG_DIR stays.
        if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name.rfind("PV_", 0) != 0) {
            env.push_back(entry);
        }
    }
    return env;
}

}  // namespace pvtest
