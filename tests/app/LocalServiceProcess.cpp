/*
 * Starts a service program as a child process for a test and ends it again. The constructor sends
 * the child's standard output to a file and then polls that file through Value() until an endpoint
 * line appears or the deadline passes. The destructor asks the child to stop and waits for it, so
 * that no zombie process is left behind.
 */
#include "LocalServiceProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

}  // namespace

LocalServiceProcess::LocalServiceProcess(const std::string& program, const TempFolder& folder)
    : m_out(folder.File("service.out")) {
    std::vector<std::string> args = {program,
                                     "--port",
                                     "0",
                                     "--tls-dir",
                                     folder.File("tls"),
                                     "--account",
                                     "demo@parcelvia.localhost:trovel-demo"};
    std::vector<char*> argv = NullEndedPointers(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    // Reaching the deadline raises no error: the caller sees it as an empty Value("endpoint").
    while (std::chrono::steady_clock::now() < end && Value("endpoint").empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LocalServiceProcess::~LocalServiceProcess() {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

std::string LocalServiceProcess::Value(const std::string& name) const {
    for (const auto& line : SplitLines(ReadWholeFile(m_out))) {
        // Matches at the start of the line only, so for "port" a line "port=1" counts and
        // "report=1" does not.
        if (line.rfind(name + "=", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return "";
}
