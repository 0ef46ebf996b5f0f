/*
 * Runs one child through ChildProcess with a prepared environment and both output streams sent to
 * files, waits for it, then reads the files back. A failed start fails the test yet still returns
 * a ProgramRun, holding -1 and no output.
 */
#include "ProgramOutput.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempDir.h"

namespace pvtest {

ProgramRun RunWithPassword(std::vector<std::string> argv, const std::string& password,
                           const std::string& outPath, const std::string& errPath) {
    ChildOptions options;
    options.environment = EnvironmentWithout({"PV_PASSWORD"});
    if (!password.empty()) {
        options.environment.push_back("PV_PASSWORD=" + password);
    }
    options.stdoutPath = outPath;
    options.stderrPath = errPath;
    ProgramRun run;
    ChildProcess child;
    std::string error;
    const bool started = child.Start(argv, options, &error);
    EXPECT_TRUE(started) << error;
    if (!started) {
        return run;
    }
    const int status = child.Wait(std::chrono::minutes(5));
    // Every negative status becomes -1, so callers have one value to check for.
    run.exit_code = status >= 0 ? status : -1;
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

}  // namespace pvtest
