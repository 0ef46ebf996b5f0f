// The run command's script against stand-in programs that record their environment: the passwords it is
// handed in its environment reach the service and the program only through the files and the pipe meant
// for them, never through an environment that /proc/PID/environ shows.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

// Each stand-in writes its environment to RECORD/NAME.env; the service prints what the script waits
// for and stays until the script ends it, the protector keeps what reached it on its input.
const char* const kServiceStub =
    "#!/bin/sh\n"
    "env >\"$PV_STUB_RECORD/pv-localservice.env\"\n"
    "echo port=1\necho ca=/nonexistent/ca.pem\necho endpoint=https://api.localhost:1/rest/\n"
    "exec tail -f /dev/null\n";
const char* const kProgramStub = "#!/bin/sh\nenv >\"$PV_STUB_RECORD/$(basename \"$0\").env\"\n";
const char* const kProtectStub =
    "#!/bin/sh\nenv >\"$PV_STUB_RECORD/pv-protect.env\"\ncat >\"$PV_STUB_RECORD/pv-protect.in\"\n"
    "echo stub-protected\n";

void WriteProgram(const pvtest::TempDir& dir, const std::string& name, const char* text) {
    ASSERT_EQ(chmod(dir.Write(name, text).c_str(), 0755), 0) << name;
}

// The script in a tree of its own with the stand-ins of the programs it runs;
// `program` stands in for the program and its launcher.
void WriteStandIns(const pvtest::TempDir& tree, const char* program) {
    tree.Write("scripts/run-local.sh", pvtest::ReadFileBytes(PV_SOURCE_DIR "/scripts/run-local.sh"));
    tree.Write("build/CMakeCache.txt", "PV_LOCAL_PORT:STRING=1\n");
    WriteProgram(tree, "build/bin/pv-localservice", kServiceStub);
    WriteProgram(tree, "build/bin/pvgui_app", program);
    WriteProgram(tree, "build/bin/parcelvia-trovel", program);
    WriteProgram(tree, "build/bin/pv-protect", kProtectStub);
    ASSERT_EQ(mkdir(tree.File("home").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tree.File("record").c_str(), 0700), 0);
}

// This process's environment without the user's folders; without a display
// too unless one is given (then the script runs the program as on a desktop).
std::vector<std::string> ScriptEnvironment(const std::string& display = "") {
    std::vector<std::string> environment;
    for (const std::string& entry : pvtest::EnvironmentWithoutUserFolders()) {
        if (entry.rfind("DISPLAY=", 0) != 0) {
            environment.push_back(entry);
        }
    }
    if (!display.empty()) {
        environment.push_back("DISPLAY=" + display);
    }
    return environment;
}

// Runs `command` with `environment`, its output in the tree's "out.txt"; its
// exit status.
int RunScript(const pvtest::TempDir& tree, const std::vector<std::string>& command,
              std::vector<std::string> environment) {
    pvtest::ChildOptions options;
    options.environment = std::move(environment);
    options.stdoutPath = tree.File("out.txt");
    options.stderrPath = tree.File("out.txt");
    options.searchPath = true;
    pvtest::ChildProcess run;
    std::string error;
    EXPECT_TRUE(run.Start(command, options, &error)) << error;
    return run.Wait();
}

TEST(RunLocalScript, PasswordsFromItsEnvironmentStayOutOfTheEnvironmentOfWhatItStarts) {
    const std::string demo_password = "demo-env-s3cret";
    const std::string cli_password = "cli-env-s3cret";
    pvtest::TempDir tree;
    ASSERT_FALSE(pvtest::ReadFileBytes(PV_SOURCE_DIR "/scripts/run-local.sh").empty());
    WriteStandIns(tree, kProgramStub);

    std::vector<std::string> environment = ScriptEnvironment(":stand-in");
    for (const std::string& entry : {"HOME=" + tree.File("home"), "PV_STUB_RECORD=" + tree.File("record"),
                                     "PV_DEMO_PASSWORD=" + demo_password, "PV_PASSWORD=" + cli_password}) {
        environment.push_back(entry);
    }
    ASSERT_EQ(RunScript(tree, {"bash", tree.File("scripts/run-local.sh")}, environment), 0)
        << pvtest::ReadFileBytes(tree.File("out.txt"));

    for (const char* started : {"pv-localservice", "parcelvia-trovel", "pv-protect"}) {
        SCOPED_TRACE(started);
        const std::string environment = pvtest::ReadFileBytes(tree.File("record/") + started + ".env");
        ASSERT_NE(environment.find("PV_STUB_RECORD="), std::string::npos) << "not started";
        EXPECT_EQ(environment.find(demo_password), std::string::npos);
        EXPECT_EQ(environment.find(cli_password), std::string::npos);
        EXPECT_EQ(environment.find("PV_DEMO_PASSWORD="), std::string::npos);
        EXPECT_EQ(environment.find("PV_PASSWORD="), std::string::npos);
    }
    // The password still reaches where it is meant to go: the service's account file and the protector's
    // input, and the configuration in protected form only.
    EXPECT_EQ(pvtest::ReadFileBytes(tree.File("record/pv-protect.in")), demo_password);
    const std::string state = tree.File("home/.local/state/Parcelvia Trovel/localservice");
    EXPECT_NE(pvtest::ReadFileBytes(state + "/accounts").find(":" + demo_password), std::string::npos);
    const std::string config =
        pvtest::ReadFileBytes(tree.File("home/.config/Parcelvia Trovel/pvgui_app.ini"));
    EXPECT_NE(config.find("UserPassword=stub-protected"), std::string::npos) << config;
    EXPECT_EQ(config.find(demo_password), std::string::npos) << config;
    EXPECT_EQ(pvtest::ReadFileBytes(tree.File("out.txt")).find(demo_password), std::string::npos);
}

// The check's pictures have names of their own: a check never replaces the
// pictures of the run command, which lie in the same folder.
TEST(RunLocalScript, TheChecksPicturesDoNotReplaceTheRunCommands) {
    pvtest::TempDir tree;
    WriteStandIns(tree, kProgramStub);
    // Records the picture path it is handed, in place of the program's run on the virtual display.
    tree.Write("scripts/run-headless.sh", "echo \"$1\" >>\"$PV_STUB_RECORD/pictures\"\n");
    for (const char* argument : {"", "--check"}) {
        SCOPED_TRACE(argument);
        // Without a display, as the pictures are taken.
        std::vector<std::string> environment = ScriptEnvironment();
        environment.push_back("HOME=" + tree.File("home"));
        environment.push_back("PV_STUB_RECORD=" + tree.File("record"));
        std::vector<std::string> command = {"bash", tree.File("scripts/run-local.sh")};
        if (*argument != '\0') {
            command.push_back(argument);
        }
        ASSERT_EQ(RunScript(tree, command, environment), 0) << pvtest::ReadFileBytes(tree.File("out.txt"));
    }
    const std::string state = tree.File("home/.local/state/Parcelvia Trovel/localservice");
    EXPECT_EQ(pvtest::ReadFileBytes(tree.File("record/pictures")),
              state + "/trovel-screenshot.png\n" + state + "/trovel-check.png\n");
}

// With a display the program runs until it ends; an abort is the run's failure.
TEST(RunLocalScript, WithADisplayTheProgramsAbortFailsTheRun) {
    pvtest::TempDir tree;
    WriteStandIns(tree, "#!/bin/sh\nkill -ABRT $$\n");
    std::vector<std::string> environment = ScriptEnvironment(":stand-in");
    environment.push_back("HOME=" + tree.File("home"));
    environment.push_back("PV_STUB_RECORD=" + tree.File("record"));
    EXPECT_EQ(RunScript(tree, {"bash", tree.File("scripts/run-local.sh")}, environment), 134);
    const std::string out = pvtest::ReadFileBytes(tree.File("out.txt"));
    EXPECT_NE(out.find("run-local: the program ended with status 134\n"), std::string::npos) << out;
}

// The headless run's last step ends the program; a program that aborts there
// (as one did under an error box) fails the run and its status is shown,
// rather than the run reporting success.
TEST(RunHeadlessScript, FailsWithTheStatusOfAProgramThatAbortsAtItsEnd) {
    pvtest::TempDir tree;
    // Logs in at once and aborts when asked to end.
    WriteProgram(tree, "program",
                 "#!/bin/bash\nprintf 'Login successful\\n' >>\"$1\"\ntrap 'kill -ABRT $$' TERM\n"
                 "while :; do sleep 0.05; done\n");
    // Without a display: nothing may be typed into another test's windows.
    EXPECT_EQ(RunScript(tree,
                        {"bash", PV_SOURCE_DIR "/scripts/run-headless.sh", tree.File("shot.png"), "30", "0",
                         tree.File("app_stdout"), tree.File("program"), tree.File("app_stdout")},
                        ScriptEnvironment()),
              134);
    const std::string out = pvtest::ReadFileBytes(tree.File("out.txt"));
    EXPECT_NE(out.find("the program ended with status 134 (SIGABRT)"), std::string::npos) << out;
}

}  // namespace
