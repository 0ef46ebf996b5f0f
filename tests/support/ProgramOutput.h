// Runs a program to its end as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace pvtest {

struct ProgramRun {
    int exit_code = -1;  // -1 when it could not start or did not exit normally
    std::string out;
    std::string err;
};

// Runs argv[0] with the arguments `argv` and this process's environment, less any
// PV_PASSWORD, plus PV_PASSWORD=`password` when that is not empty. Standard output and
// error go to the two files and are read back once the program has ended.
ProgramRun RunWithPassword(std::vector<std::string> argv, const std::string& password,
                           const std::string& outPath, const std::string& errPath);

}  // namespace pvtest
