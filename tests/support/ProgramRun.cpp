/*
 * Runs a program with posix_spawn, waits for it and reads its two output files back. The argument
 * and environment arrays only borrow pointers into strings held by this function, so those strings
 * must stay in place until the spawn.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"

extern char** environ;

namespace pvtest {

ProgramRun RunWithPassword(std::vector<std::string> argv, const std::string& password,
                           const std::string& outPath, const std::string& errPath) {
    std::vector<char*> raw;
    for (std::string& arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The "=" is part of the match, so a variable such as PV_PASSWORD_X is kept.
        if (std::string(*entry).rfind("PV_PASSWORD=", 0) != 0) {
            env_text.emplace_back(*entry);
        }
    }
    if (!password.empty()) {
        env_text.push_back("PV_PASSWORD=" + password);
    }
    // Pointers are taken only once env_text is complete, since a later push_back could move the
    // strings.
    std::vector<char*> env;
    for (std::string& entry : env_text) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ProgramRun run;
    // posix_spawn does not search PATH, so argv[0] must be a path.
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

}  // namespace pvtest
