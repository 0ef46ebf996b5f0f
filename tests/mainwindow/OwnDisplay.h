#pragma once

// A display of a test program's own: an Xvfb server started before the
// toolkit, so that real input or a tray host reach no other test.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppTestSupport.h"

extern char** environ;

inline pid_t SpawnProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

inline void StopProgram(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Starts the server and points DISPLAY at it; the server's pid, -1 on failure.
inline pid_t StartOwnDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    pid_t server = SpawnProgram(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(fds[0]);
    if (server < 0 || number.empty()) {
        std::fprintf(stderr, "no display of our own\n");
        StopProgram(server);
        return -1;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return server;
}
