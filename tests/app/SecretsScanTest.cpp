// A whole session of the real program against the local service, with every secret a user gives it in
// play: the account's password, a proxy login and an upload password, and a listing that shows the
// protected file. Afterwards no file the program could have written (its home, state, configuration,
// saved queue, debug log), nor its arguments and environment, may hold any of them in clear.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "LocalServiceProcess.h"
#include "PeerProcess.h"
#include "ProgramInPrivateHome.h"
#include "SecretStore.h"

namespace {

using namespace pvprogramtest;

constexpr const char* kProxyUser = "trovel";
constexpr const char* kProxyPassword = "proxy-S3cret-pw";
constexpr const char* kUploadPassword = "upload-S3cret-pw";

class SecretsScan : public ProgramTest {
protected:
    std::string Upload() const { return folder.File("home/for-the-secret-scan.txt"); }

    std::string Protected(const std::string& secret) const {
        const pvplatform::SecretStore secrets(folder.File("home/.config/Parcelvia Trovel/secret.key"));
        std::string error;
        const auto stored = secrets.Protect(secret, &error);
        EXPECT_TRUE(stored) << error;
        return stored.value_or(std::string());
    }

    // Which secret each file below the folder holds in clear ("" when none does).
    std::map<std::string, std::string> FilesHolding(const std::vector<std::string>& secrets) const {
        std::map<std::string, std::string> found;
        for (const char* part : {"home", "work", "runtime", "registry", "dialogs.txt"}) {
            const std::filesystem::path root = folder.File(part);
            std::error_code error;
            if (!std::filesystem::exists(root, error)) {
                continue;
            }
            std::vector<std::filesystem::path> files{root};
            if (std::filesystem::is_directory(root, error)) {
                files.clear();
                for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
                    if (entry.is_regular_file(error)) {
                        files.push_back(entry.path());
                    }
                }
            }
            for (const auto& file : files) {
                const std::string bytes = ReadWholeFile(file.string());
                for (const std::string& secret : secrets) {
                    if (bytes.find(secret) != std::string::npos) {
                        found[file.string()] += secret + " ";
                    }
                }
            }
        }
        return found;
    }

    std::string State() const {
        return "\n--- dialogs:\n" + Dialogs() + "--- log:\n" + ReadWholeFile(LogPath()) +
               "--- standard error:\n" + ReadWholeFile(folder.File("stderr.txt"));
    }
};

TEST_F(SecretsScan, NoSecretOfASessionStandsInClearInAnyFileItsArgumentsOrItsEnvironment) {
    const int proxyPort = pvpeer::FreePort();
    pvpeer::Process proxy;
    const std::string microsocks = pvpeer::FindProgram("microsocks");
    if (microsocks.empty()) {
        GTEST_SKIP() << "microsocks is not installed";
    }
    ASSERT_TRUE(proxy.Start({microsocks, "-i", "127.0.0.1", "-p", std::to_string(proxyPort), "-u", kProxyUser,
                             "-P", kProxyPassword},
                            folder.File("proxy.out")));
    ASSERT_TRUE(proxy.WaitUntilListening(proxyPort));
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder);
    const std::string uploaded = "Bytes uploaded under a password.\n";
    WriteWholeFile(Upload(), uploaded);

    // The account and the proxy login as the preferences store them, and an upload with a password as
    // the queue saved it at the end of an earlier session.
    PresetConfig(
        "ServiceEndpoint=" + service.Value("endpoint") + "\nServiceCAFile=" + service.Value("ca") +
        "\nUserName=" + LocalServiceProcess::kEmail + "\nLastUserName=" + LocalServiceProcess::kEmail +
        "\nUserPassword=" + Protected(LocalServiceProcess::kPassword) +
        "\nProxyEnabled=Yes\nProxyType=SOCKS5\nProxyHost=127.0.0.1\nProxyPort=" + std::to_string(proxyPort) +
        "\nProxyAuthEnabled=Yes\nProxyUser=" + kProxyUser + "\nProxyPasswd=" + Protected(kProxyPassword) +
        "\nAutoClearCompletedTransfers=No\nAutoOpenPropertiesOnAdd=No\n[QueuedFiles]\nFile0001=U|" +
        Upload() + "|" + Upload() + "|0||||0|A protected upload|" + Protected(kUploadPassword) + "||0|0|||" +
        std::to_string(uploaded.size()) + "|0|0\n");
    const std::vector<std::string> secrets = {LocalServiceProcess::kPassword, kProxyPassword,
                                              kUploadPassword};

    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        for (const char* what : {"/cmdline", "/environ"}) {
            const std::string text = ReadWholeFile("/proc/" + std::to_string(run.Pid()) + what);
            for (const std::string& secret : secrets) {
                EXPECT_EQ(text.find(secret), std::string::npos) << what;
            }
        }
        ASSERT_TRUE(run.WaitForLog("Finished uploading file: " + Upload() + "\n")) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    // The next session lists the account's root folder, where the upload now stands protected.
    ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        ASSERT_TRUE(run.WaitForLog("password=\"********\"")) << "no listing of the protected file" << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }

    EXPECT_EQ(FilesHolding(secrets), (std::map<std::string, std::string>{}));
    EXPECT_NE(ReadWholeFile(ConfigPath()).find("[QueuedFiles]"), std::string::npos)
        << "the queue was not saved";
}

}  // namespace
