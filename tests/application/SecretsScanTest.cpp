// A whole session of the real program against the local service, with every secret a user gives it in
// play: the account's password, a proxy login and an upload password, a listing that shows the
// protected file, and a download of that file by its link with its password. Afterwards no file the
// program could have written (its home, state, configuration, saved queue, debug log), nor its arguments
// and environment, may hold any of them in clear, nor an upload identifier or a download link's token
// that the service handed out.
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

    // The upload identifiers and download link tokens the service handed out, from what it keeps of
    // them in its data folder.
    std::vector<std::string> HandedOut() const {
        std::vector<std::string> found;
        for (const std::string& line : SplitLines(ReadWholeFile(folder.File("service-data/state")))) {
            for (const char* kind : {"link\t", "upload\t"}) {
                const std::string prefix = kind;
                if (line.rfind(prefix, 0) == 0) {
                    const std::string value =
                        line.substr(prefix.size(), line.find('\t', prefix.size()) - prefix.size());
                    if (!value.empty()) {
                        found.push_back(value);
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
    ASSERT_EQ(::mkdir(folder.File("service-data").c_str(), 0700), 0);
    LocalServiceProcess service(
        PV_LOCALSERVICE_PATH, folder,
        {"--request-log", folder.File("service-requests.log"), "--data-dir", folder.File("service-data")});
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

    // The next session downloads the protected file by its link, with its password, typed into the
    // prompt (the test build reads it from a file no scan looks at).
    const std::string first = ReadWholeFile(LogPath() + ".first");
    const std::size_t idAt = first.find("file_id=");
    ASSERT_NE(idAt, std::string::npos) << first;
    const std::string id = first.substr(idAt + 8, 8);
    WriteWholeFile(folder.File("typed-password.txt"), kUploadPassword);
    ::rename(LogPath().c_str(), (LogPath() + ".second").c_str());
    {
        ProgramRun run(folder);
        run.Set("PV_DIALOG_ANSWER", "ok");
        run.Set("PV_DIALOG_TEXT_FILE", folder.File("typed-password.txt"));
        run.Start({"-pipeline", kToken, "-addlink", "parcelvia://" + id});
        ASSERT_TRUE(run.WaitForDialog("Protected file\t")) << State();
        const std::string finished = "Finished downloading file: ";
        ASSERT_TRUE(run.WaitForLog(finished)) << State();
        ASSERT_TRUE(run.WaitForLog("Renamed \"")) << "not joined" << State();
        const std::string log = ReadWholeFile(LogPath());
        const std::size_t at = log.find(finished) + finished.size();
        EXPECT_EQ(ReadWholeFile(log.substr(at, log.find('\n', at) - at)), uploaded);
        EXPECT_EQ(run.Terminate(), 0) << State();
    }

    std::vector<std::string> handedOut = HandedOut();
    EXPECT_FALSE(handedOut.empty()) << "the service handed out no upload address or link";
    std::vector<std::string> everything = secrets;
    everything.insert(everything.end(), handedOut.begin(), handedOut.end());
    EXPECT_EQ(FilesHolding(everything), (std::map<std::string, std::string>{}))
        << ReadWholeFile(LogPath() + ".second");
    // Nor does the service's request log, which only its owner may read.
    const std::string requests = ReadWholeFile(folder.File("service-requests.log"));
    EXPECT_FALSE(requests.empty());
    for (const std::string& secret : everything) {
        EXPECT_EQ(requests.find(secret), std::string::npos) << secret << " in\n" << requests;
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.File("service-requests.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(ReadWholeFile(ConfigPath()).find("[QueuedFiles]"), std::string::npos)
        << "the queue was not saved";
}

}  // namespace
