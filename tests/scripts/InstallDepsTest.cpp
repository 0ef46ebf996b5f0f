// scripts/install-deps.sh waits while another installer holds the package
// manager's lock, and gives up with a clear error when it stays held. The
// package tools are stand-ins: nothing is installed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramOutput.h"
#include "TempDir.h"

namespace {

constexpr const char* kLockError =
    "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)\n";

// A shell stand-in, executable.
void WriteTool(const pvtest::TempDir& temp, const std::string& name, const std::string& body) {
    const std::string path = temp.Write("bin/" + name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

TEST(InstallDeps, WaitsForThePackageManagersLock) {
    const struct {
        const char* name;
        // With 2, the calls numbered 0 and 1 fail and the third update succeeds, which gives three
        // updates and then the install.
        int lockedCalls;         // apt-get calls answered with the lock error
        const char* wait;        // PV_APT_LOCK_WAIT
        const char* otherError;  // an error other than the lock's, when not empty
        int exitCode;
        std::vector<std::string> calls;
        const char* says;
    } cases[] = {
        {"freed while waiting",
         2,
         "300",
         "",
         0,
         {"update", "update", "update", "install"},
         "waiting up to 300 s"},
        {"held too long", 1000, "0", "", 1, {"update"}, "still holds the package manager's lock after 0 s"},
        {"another failure", 0, "300", "E: Unable to locate package x", 100, {"update"}, "Unable to locate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the call log and the counter start out absent.
        pvtest::TempDir temp;
        const std::string calls = temp.File("calls");
        const std::string count = temp.File("count");
        // A failing query makes every package look missing, so the script has something to
        // install.
        WriteTool(temp, "dpkg-query", "exit 1\n");
        // Runs the command as the current user, so no rights are needed.
        WriteTool(temp, "sudo", "exec \"$@\"\n");
        // Drops the two words of the lock option, so that $1 is the subcommand. A missing counter
        // file reads as 0. The lock message sits inside single quotes as a printf format, so it
        // must hold no single quote or percent sign.
        WriteTool(temp, "apt-get",
                  "shift 2  # -o DPkg::Lock::Timeout=N\n"
                  "echo \"$1\" >>'" +
                      calls +
                      "'\n"
                      "n=$(cat '" +
                      count + "' 2>/dev/null || echo 0); echo $((n + 1)) >'" + count +
                      "'\n"
                      "if [ \"$n\" -lt " +
                      std::to_string(c.lockedCalls) + " ]; then printf '" + kLockError +
                      "' >&2; exit 100; fi\n" +
                      (std::string(c.otherError).empty()
                           ? "exit 0\n"
                           : std::string("echo '") + c.otherError + "' >&2; exit 100\n"));
        // A retry delay of 0 keeps the waiting case quick, and the policy file is directed into
        // the temporary folder so that the system's own is left alone.
        const pvtest::ProgramRun run = pvtest::RunWithPassword(
            {"/usr/bin/env", "PATH=" + temp.File("bin") + ":" + std::getenv("PATH"), "PV_APT_LOCK_RETRY=0",
             std::string("PV_APT_LOCK_WAIT=") + c.wait, "PV_POLICY_RC_D=" + temp.File("policy-rc.d"), "bash",
             PV_INSTALL_DEPS_SCRIPT},
            "", temp.File("out"), temp.File("err"));
        EXPECT_EQ(run.exit_code, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        std::string expected;
        for (const std::string& call : c.calls) {
            expected += call + "\n";
        }
        // Comparing the whole log also catches extra calls: an error other than the lock's must
        // end after one update, without a retry.
        EXPECT_EQ(pvtest::ReadFileBytes(calls), expected);
    }
}

}  // namespace
