#pragma once

// The real program in a private home and working folder, for the tests that
// start it as a user would: its test build (which records and answers its
// dialogs), the shipped program or the launcher, all sharing one home, link
// socket and working folder.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "pvbuildconfig.h"

namespace pvprogramtest {

extern const char* const kToken;  // the handshake token of the test builds
constexpr auto kDeadline = std::chrono::seconds(60);

class ProgramRun {
public:
    explicit ProgramRun(const TempFolder& folder, std::string program = PVGUI_APP_TESTKEY_PATH)
        : m_folder(folder), m_program(std::move(program)) {}

    void Set(const std::string& name, const std::string& value) { m_env[name] = value; }

    // Starts the program; a failure to start fails the test.
    void Start(const std::vector<std::string>& args);
    // The exit status, or -1 when it did not end normally in time.
    int Wait() { return m_process.Wait(kDeadline); }
    int Run(const std::vector<std::string>& args) {
        Start(args);
        return Wait();
    }

    // Polls the debug log until it holds the text.
    bool WaitForLog(const std::string& text) { return WaitForText("work/app_stdout", text); }
    // Polls the record of dialogs until it holds the text.
    bool WaitForDialog(const std::string& text) { return WaitForText("dialogs.txt", text); }
    // Polls a file of the folder until it holds the text, while the program runs.
    bool WaitForText(const std::string& file, const std::string& text);

    // Has the test build carry out list commands (PVListCommands.h) from the
    // folder's "commands"; before Start.
    void UseCommands();
    // Hands the program the next list command; unless told not to, waits
    // until it was carried out. False when it was not.
    bool Command(const std::string& text, bool wait = true);

    int Terminate(std::chrono::milliseconds limit = kDeadline) { return m_process.Terminate(limit); }
    bool HasEnded() { return m_process.HasEnded(); }
    pid_t Pid() const { return m_process.Pid(); }

private:
    const TempFolder& m_folder;
    std::string m_program;
    std::map<std::string, std::string> m_env;
    int m_commands = 0;
    pvtest::ChildProcess m_process;
};

// Polls until the condition holds, for at most the deadline.
template <class Condition>
bool WaitUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The "|"-separated fields of the saved queue's entries in a configuration's
// text, in their order.
std::vector<std::vector<std::string>> SavedQueue(const std::string& config);
// What a restore reads of an entry: direction, the upload's local path or the
// download's id, destination, finished flag and size. A restored row saves no
// upload address or download link; they are not needed again.
std::vector<std::string> RestoredForm(const std::vector<std::string>& entry);
std::vector<std::vector<std::string>> RestoredForms(const std::vector<std::vector<std::string>>& entries);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Hands a link to the running program through the launcher, as a browser
    // or the file manager would.
    void HandOver(const std::string& link) {
        ProgramRun launcher(folder, PV_LAUNCHER_PATH);
        EXPECT_EQ(launcher.Run({"-addlink", link}), 0) << link;
    }
    // Skips the licence, the link question and the change log of a new
    // version, which have their own tests.
    void PresetConfig(const std::string& extra = "", const std::string& lastVersion = PV_VERSION_TEXT) {
        WriteWholeFile(ConfigPath(),
                       "ShowEULA=No\nAskRegistry=No\nLastversion=" + lastVersion + "\n" + extra);
    }
    std::string ConfigPath() const { return folder.File("home/.config/Parcelvia Trovel/pvgui_app.ini"); }
    std::string LogPath() const { return folder.File("work/app_stdout"); }
    std::string Dialogs() const { return ReadWholeFile(folder.File("dialogs.txt")); }
    // The program's standard error (the toolkit's messages among it).
    std::string Stderr() const { return ReadWholeFile(folder.File("stderr.txt")); }

    TempFolder folder;
};

}  // namespace pvprogramtest
