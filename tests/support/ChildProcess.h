#pragma once

// A program started by a test as a child process: its argument vector and
// environment (never a shell), an optional working folder and output files.
// It is killed and reaped when the object goes, if it still runs.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace pvtest {

struct ChildOptions {
    // The whole environment; empty means this process's own.
    std::vector<std::string> environment;
    std::string workingFolder;  // empty: this process's
    std::string stdoutPath;     // empty: inherited
    std::string stderrPath;     // empty: inherited; the same as stdout is allowed
    std::string stdinPath;      // empty: inherited
    // Standard output on a pipe that the test reads (ReadLine); overrides stdoutPath.
    bool stdoutPipe = false;
    // Finds a program name without a "/" on PATH, as a shell would.
    bool searchPath = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    // Starts argv[0]; false (with the reason in `error`) when it could not.
    bool Start(const std::vector<std::string>& argv, const ChildOptions& options = {},
               std::string* error = nullptr);
    bool IsStarted() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Its exit status once it ended; -1000 - signal when a signal ended it;
    // -1 when it did not end within `limit`.
    int Wait(std::chrono::milliseconds limit = std::chrono::minutes(1));
    // True once it has ended (its status is then kept for Wait).
    bool HasEnded();
    void Signal(int signal);
    // SIGTERM, then its status as Wait gives it.
    int Terminate(std::chrono::milliseconds limit = std::chrono::minutes(1));
    // The next line of its piped output, without the line feed; empty at the end.
    std::string ReadLine();

private:
    void Reap(int status);

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = -1;
    FILE* m_output = nullptr;
};

// This process's environment, less the named variables.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);
// This process's environment without HOME and the XDG_ and PV_ variables, so
// that a program started with it finds none of the user's own folders or settings.
std::vector<std::string> EnvironmentWithoutUserFolders();

}  // namespace pvtest
