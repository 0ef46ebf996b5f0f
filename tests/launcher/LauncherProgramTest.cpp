// The launcher with the real pvgui_app beside it: the first call starts the
// program in the state folder, later calls hand their links to it, and the
// program's debug log shows what became of each link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "LocalServiceProcess.h"
#include "SecretStore.h"
#include "pvbuildconfig.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

class LauncherProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* dir :
             {"home", "home/.config", "home/.config/Parcelvia Trovel", "runtime", "state"}) {
            ASSERT_EQ(mkdir(m_folder.File(dir).c_str(), 0700), 0) << dir;
        }
        WriteConfig("");
        m_env = EnvironmentWithoutUserFolders();
        const std::string home = m_folder.File("home");
        m_env.push_back("HOME=" + home);
        m_env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        // Keywright, started from the program, writes its desktop entries there.
        m_env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
        // The system folders only: the toolkit finds its MIME database and
        // icons there, and nothing of ours is installed in them.
        m_env.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
        m_env.push_back("XDG_STATE_HOME=" + m_folder.File("state"));
        m_env.push_back("XDG_RUNTIME_DIR=" + m_folder.File("runtime"));
        m_env.push_back("PV_REGISTRY_ROOT=" + m_folder.File("registry"));
    }

    pvtest::ChildProcess Spawn(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {PV_LAUNCHER_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        pvtest::ChildOptions options;
        options.environment = m_env;
        pvtest::ChildProcess launcher;
        std::string error;
        EXPECT_TRUE(launcher.Start(argv, options, &error)) << error;
        return launcher;
    }

    int RunLauncher(const std::vector<std::string>& args) { return Spawn(args).Wait(kDeadline); }

    // The licence, the link question and a new version's change log have
    // tests of their own.
    void WriteConfig(const std::string& extra) {
        WriteWholeFile(m_folder.File("home/.config/Parcelvia Trovel/pvgui_app.ini"),
                       "ShowEULA=No\nAskRegistry=No\nLastversion=" PV_VERSION_TEXT "\n" + extra);
    }

    std::string LogPath() const { return m_folder.File("state/Parcelvia Trovel/app_stdout"); }

    // Polls the program's debug log until it holds the text (or the program ended).
    bool WaitForLog(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end) {
            if (ReadWholeFile(LogPath()).find(text) != std::string::npos) {
                return true;
            }
            if (m_program.HasEnded()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TempFolder m_folder;
    std::vector<std::string> m_env;
    pvtest::ChildProcess m_program;
};

}  // namespace

TEST_F(LauncherProgramTest, LinksReachTheRunningProgram) {
    const std::string site = std::string("https://") + PV_SITE_HOST;
    const std::string kept = "Keeping the link from outside until the next login: ";

    // No program runs: the launcher becomes it, with its link on the command line.
    m_program = Spawn({"-addlink", "parcelvia://first1"});
    ASSERT_TRUE(WaitForLog("Correctly initialized the pipe thread.")) << ReadWholeFile(LogPath());
    ASSERT_TRUE(WaitForLog(kept + site + "/file/first1")) << ReadWholeFile(LogPath());

    // Now it runs: links go over the socket, and the launchers end at once.
    EXPECT_EQ(RunLauncher({"-addlink", "parcelvia://folder:xyz789/"}), 0);
    EXPECT_EQ(RunLauncher({"-addlink", "file:///tmp/a\nfile:///etc/passwd"}), 0);
    EXPECT_TRUE(WaitForLog(kept + site + "/folder/xyz789")) << ReadWholeFile(LogPath());
    EXPECT_TRUE(
        WaitForLog("Malformed link received from an external application "
                   "\"file:///tmp/a\\nfile:///etc/passwd\""))
        << ReadWholeFile(LogPath());
    EXPECT_EQ(ReadWholeFile(LogPath()).find("/etc/passwd\n"), std::string::npos);

    // The program is the one started first: no second instance took over.
    EXPECT_FALSE(m_program.HasEnded());
}

TEST_F(LauncherProgramTest, KeptLinkFollowsTheLoginAndLaterLinksGoStraightToTheList) {
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, m_folder);
    ASSERT_FALSE(service.Value("endpoint").empty());
    const pvplatform::SecretStore secrets(m_folder.File("home/.config/Parcelvia Trovel/secret.key"));
    std::string error;
    const auto password = secrets.Protect("trovel-demo", &error);
    ASSERT_TRUE(password) << error;
    WriteConfig("ServiceEndpoint=" + service.Value("endpoint") + "\nServiceCAFile=" + service.Value("ca") +
                "\nServiceSiteHost=www.example.test\nUserName=demo@parcelvia.localhost\nUserPassword=" +
                *password + "\n");
    const std::string queued = "ListCtrl: Queueing item with dnd info: \"https://www.example.test";

    // The command line's link arrives while the login is still under way.
    m_program = Spawn({"-addlink", "parcelvia://first1"});
    ASSERT_TRUE(WaitForLog(
        "Keeping the link from outside until the next login: https://www.example.test/file/first1"))
        << ReadWholeFile(LogPath());
    ASSERT_TRUE(WaitForLog("Login successful\n")) << ReadWholeFile(LogPath());
    ASSERT_TRUE(WaitForLog(queued + "/file/first1\".\n")) << ReadWholeFile(LogPath());

    EXPECT_EQ(RunLauncher({"-addlink", "parcelvia://folder:xyz789/"}), 0);
    EXPECT_TRUE(WaitForLog(queued + "/folder/xyz789\".\n")) << ReadWholeFile(LogPath());
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_EQ(log.find(queued + "/file/first1"), log.rfind(queued + "/file/first1")) << "queued twice";
}
