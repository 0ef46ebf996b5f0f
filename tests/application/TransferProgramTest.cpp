// The real program against the local service as a process, used as a user
// would: a link handed to the launcher is downloaded whole and shown
// finished, a file handed to it is uploaded, and both are listed again after
// the program is closed and started again; a large upload cut by a kill or a
// close (and a restart of the service) goes on and is stored once, whole.

#include <dirent.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "LocalServiceProcess.h"
#include "PVNamedSteps.h"
#include "ProgramInPrivateHome.h"
#include "RequestLog.h"
#include "SecretStore.h"

namespace {

using namespace pvprogramtest;

// The statuses of the rows as the last save of the queue in the log found
// them (one "Saving ..." line per row).
std::vector<std::string> LastSavedStatuses(const std::string& log, size_t rows) {
    std::vector<std::string> statuses;
    const std::string marker = "\" and status \"";
    for (const std::string& line : SplitLines(log)) {
        const auto at = line.find(marker);
        if (line.find("Saving file transfer with id") != std::string::npos && at != std::string::npos) {
            statuses.push_back(line.substr(at + marker.size(), line.size() - at - marker.size() - 1));
        }
    }
    if (statuses.size() > rows) {
        statuses.erase(statuses.begin(), statuses.end() - static_cast<long>(rows));
    }
    return statuses;
}

// The fields of a line split at each `separator`, empty ones included.
std::vector<std::string> Fields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1) {
        fields.push_back(line.substr(start, at - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// One request of the service's request log: "SERIAL METHOD HOST TARGET STATUS
// [bytes FIRST-LAST/TOTAL]".
struct LoggedRequest {
    std::string method;
    std::string target;
    long long first = -1;  // of the piece's Content-Range; -1 without one
};

std::vector<LoggedRequest> ParseRequestLog(const std::string& text) {
    std::vector<LoggedRequest> requests;
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> words = Fields(line, ' ');
        if (words.size() < 5) {
            continue;
        }
        LoggedRequest request{words[1], words[3]};
        if (words.size() >= 7 && words[5] == "bytes") {
            request.first = std::stoll(words[6].substr(0, words[6].find('-')));
        }
        requests.push_back(request);
    }
    return requests;
}

// The bodies (files of the service's data folder) of the files named `name`
// that the service's state file lists.
std::vector<std::string> StoredBodiesNamed(const std::string& state, const std::string& name) {
    std::vector<std::string> bodies;
    for (const std::string& line : SplitLines(state)) {
        const std::vector<std::string> fields = Fields(line, '\t');
        if (fields.size() == 8 && fields[0] == "file" && fields[3] == name) {
            bodies.push_back(fields[7]);
        }
    }
    return bodies;
}

long long FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The last line of a join's account: the first part renamed to the target.
std::string JoinedInto(const std::string& target) {
    return "\" to \"" + target + "\".\n";
}

// Bytes no two parts share, so that a part written at the wrong place or
// twice shows.
std::string ServedBytes(size_t size) {
    std::mt19937 random(20261217);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

class TransfersThroughTheLauncher : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_EQ(::mkdir(folder.File("downloads").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(folder.File("served").c_str(), 0700), 0);
        // Above 1 MiB: four parts joined at the end; an odd size, so the last
        // part is short.
        WriteWholeFile(Served(), ServedBytes(5 * 1024 * 1024 + 4321));
        WriteWholeFile(Upload(), "A file handed to the launcher to upload.\n");
    }
    std::string Served() const { return folder.File("served/trovel-demo.bin"); }
    std::string Upload() const { return folder.File("home/upload-me.txt"); }
    std::string Downloaded() const { return folder.File("downloads/trovel-demo.bin"); }

    // Logged in with the stored account; new downloads go to "downloads", the
    // local browser's folder; finished rows stay listed; an upload is added
    // without its properties dialog.
    void PresetAccount(const LocalServiceProcess& service, const std::string& extra = "") {
        const pvplatform::SecretStore secrets(folder.File("home/.config/Parcelvia Trovel/secret.key"));
        std::string error;
        const auto password = secrets.Protect(LocalServiceProcess::kPassword, &error);
        ASSERT_TRUE(password) << error;
        PresetConfig("ServiceEndpoint=" + service.Value("endpoint") +
                     "\nServiceCAFile=" + service.Value("ca") + "\nUserName=" + LocalServiceProcess::kEmail +
                     "\nUserPassword=" + *password + "\nLastLocalFolder=/" + folder.File("downloads") +
                     "\nAutoClearCompletedTransfers=No\nAutoOpenPropertiesOnAdd=No\n" + extra);
    }
    std::string State() const {
        return "\n--- dialogs:\n" + Dialogs() + "--- log:\n" + ReadWholeFile(LogPath());
    }
};

TEST_F(TransfersThroughTheLauncher, AreTransferredWholeAndListedAgainAfterARestart) {
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder, {"--demo-file", Served()});
    const std::string id = service.Value("demo_file");
    ASSERT_EQ(id.size(), 8u) << ReadWholeFile(folder.File("service.out"));
    PresetAccount(service);

    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        HandOver("parcelvia://" + id);
        HandOver("file://" + Upload());
        ASSERT_TRUE(run.WaitForLog("Finished downloading file: " + Downloaded() + "\n")) << State();
        ASSERT_TRUE(run.WaitForLog("Finished uploading file: " + Upload() + "\n")) << State();
        ASSERT_TRUE(run.WaitForLog(JoinedInto(Downloaded()))) << State();
        EXPECT_TRUE(ReadWholeFile(Downloaded()) == ReadWholeFile(Served()))
            << "the downloaded file is not whole";
        // The link gave the id alone: the line written at its addition names
        // the file where the remote browser listed it by then, else no file,
        // and never a file named after the id.
        const std::string log = ReadWholeFile(LogPath());
        const std::string added =
            "New download added, id: " + id + ", destination file: " + folder.File("downloads/");
        EXPECT_TRUE(log.find(added + "\n") != std::string::npos ||
                    log.find(added + "trovel-demo.bin\n") != std::string::npos)
            << State();
        EXPECT_EQ(log.find(added + id), std::string::npos) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
        // The list showed both rows finished when it saved them at the close.
        EXPECT_EQ(LastSavedStatuses(ReadWholeFile(LogPath()), 2),
                  (std::vector<std::string>{"Finished", "Finished"}));
    }
    const auto saved = SavedQueue(ReadWholeFile(ConfigPath()));
    ASSERT_EQ(saved.size(), 2u) << ReadWholeFile(ConfigPath());
    for (const auto& entry : saved) {
        ASSERT_EQ(entry.size(), 18u);
        EXPECT_EQ(entry[11], "1") << "not saved as finished: " << entry[2];
    }
    const std::vector<std::vector<std::string>> restored = {
        {"D", id, folder.File("downloads") + "/", "1", "5247201"},
        {"U", Upload(), "0", "1", "41"},
    };
    EXPECT_EQ(RestoredForms(saved), restored);
    EXPECT_EQ(Dialogs(), "");

    // Started again: both rows come back, finished, without a transfer; the
    // close saves them as they were.
    ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        ASSERT_TRUE(run.WaitForLog("File0001 -> ")) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_EQ(LastSavedStatuses(log, 2), (std::vector<std::string>{"Finished", "Finished"}));
    EXPECT_EQ(log.find("Finished downloading file: "), std::string::npos) << "downloaded again:\n" << log;
    EXPECT_EQ(log.find("not added to queue"), std::string::npos) << log;
    EXPECT_EQ(RestoredForms(SavedQueue(ReadWholeFile(ConfigPath()))), restored);
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == ReadWholeFile(Served()));
    EXPECT_EQ(Dialogs(), "");
}

// A run that never logs in (the service unreachable) keeps the saved queue as
// it was, whether it is closed or ended by the Bugreport tool's deliberate
// crash; the next login lists the three rows again.
TEST_F(TransfersThroughTheLauncher, ThreeSavedRowsSurviveRunsThatNeverLogIn) {
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder);
    ASSERT_FALSE(service.Value("endpoint").empty());
    PresetAccount(service);
    const std::string account = ReadWholeFile(ConfigPath());
    // The rows were saved by this account's last login.
    std::string queue = "AutoStartTransfers=No\nLastUserName=" + std::string(LocalServiceProcess::kEmail) +
                        "\n[QueuedFiles]\n";
    for (int n = 0; n < 3; ++n) {
        const std::string path = folder.File("home/saved-" + std::to_string(n) + ".txt");
        WriteWholeFile(path, "saved row " + std::to_string(n) + "\n");
        queue += "File000" + std::to_string(n) + "=U|" + path + "|saved-" + std::to_string(n) +
                 ".txt|0||||0||||0|0|||12|0|0\n";
    }
    const auto saved = RestoredForms(SavedQueue(queue));
    ASSERT_EQ(saved.size(), 3u);
    // Nothing listens on port 1 of the loopback address.
    const std::string endpoint = "ServiceEndpoint=" + service.Value("endpoint");
    std::string unreachable = account;
    unreachable.replace(unreachable.find(endpoint), endpoint.size(),
                        "ServiceEndpoint=https://api.localhost:1/rest/");
    ASSERT_NE(unreachable, account);

    WriteWholeFile(ConfigPath(), unreachable + queue);
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForDialog("\t")) << State();
        run.Terminate();
    }
    EXPECT_EQ(RestoredForms(SavedQueue(ReadWholeFile(ConfigPath()))), saved)
        << "a close before the login:\n"
        << ReadWholeFile(ConfigPath()) << State();

    WriteWholeFile(ConfigPath(), "ShowCrashButton=Yes\n" + ReadWholeFile(ConfigPath()));
    ASSERT_EQ(::mkdir(folder.File("commands").c_str(), 0700), 0);
    ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
    {
        ProgramRun run(folder);
        run.Set("PV_LIST_COMMANDS", folder.File("commands"));
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForDialog("\t")) << State();
        WriteWholeFile(folder.File("commands/1.tmp"), "bugreport\n");
        ASSERT_EQ(::rename(folder.File("commands/1.tmp").c_str(), folder.File("commands/1.cmd").c_str()), 0);
        // The deliberate crash of the Bugreport tool, after its save.
        EXPECT_EQ(run.Wait(), 252) << State();
    }
    EXPECT_NE(ReadWholeFile(LogPath()).find("The application was forced to crash"), std::string::npos)
        << State();
    EXPECT_EQ(RestoredForms(SavedQueue(ReadWholeFile(ConfigPath()))), saved)
        << "the Bugreport tool before the login:\n"
        << ReadWholeFile(ConfigPath());

    // The service reachable again: the login lists the three rows, and the
    // close saves them.
    std::string reachable = ReadWholeFile(ConfigPath());
    const std::string refused = "ServiceEndpoint=https://api.localhost:1/rest/";
    const size_t at = reachable.find(refused);
    ASSERT_NE(at, std::string::npos) << reachable;
    WriteWholeFile(ConfigPath(), reachable.replace(at, refused.size(), endpoint));
    ::rename(LogPath().c_str(), (LogPath() + ".second").c_str());
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        ASSERT_TRUE(run.WaitForLog("File0002 -> ")) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    EXPECT_EQ(LastSavedStatuses(ReadWholeFile(LogPath()), 3).size(), 3u) << State();
    EXPECT_EQ(RestoredForms(SavedQueue(ReadWholeFile(ConfigPath()))), saved) << ReadWholeFile(ConfigPath());
}

// A download cut by the close of the program (slowed down by its speed limit,
// so that the close comes in the middle) is listed unfinished after the next
// start, goes on from its parts and ends whole.
// Sound events on a computer without a sound device: nothing of the sound
// system reaches the terminal, and the debug log tells once that the device
// cannot be opened.
TEST_F(TransfersThroughTheLauncher, SoundsWithoutADeviceStayOffTheTerminal) {
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder, {"--demo-file", Served()});
    const std::string id = service.Value("demo_file");
    PresetAccount(service, "UseSoundEvents=Yes\n");
    // A sound configuration without any device.
    WriteWholeFile(folder.File("asound.conf"), "");
    const std::string told = "Sound: the sound device cannot be opened";
    ProgramRun run(folder);
    run.Set("ALSA_CONFIG_PATH", folder.File("asound.conf"));
    run.Start({"-pipeline", kToken});
    ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
    // Each transfer sounds when it is added and when it is finished.
    HandOver("file://" + Upload());
    ASSERT_TRUE(run.WaitForLog("Finished uploading file: " + Upload() + "\n")) << State();
    HandOver("parcelvia://" + id);
    ASSERT_TRUE(run.WaitForLog(JoinedInto(Downloaded()))) << State();
    EXPECT_TRUE(run.WaitForLog(told)) << State();
    EXPECT_EQ(run.Terminate(), 0) << State();
    EXPECT_EQ(Stderr().find("ALSA"), std::string::npos) << Stderr();
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_EQ(log.find(told), log.rfind(told)) << log;
}

TEST_F(TransfersThroughTheLauncher, UnfinishedDownloadGoesOnAfterARestart) {
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder, {"--demo-file", Served()});
    const std::string id = service.Value("demo_file");
    ASSERT_EQ(id.size(), 8u) << ReadWholeFile(folder.File("service.out"));
    PresetAccount(service);
    const std::string config = ReadWholeFile(ConfigPath());
    WriteWholeFile(ConfigPath(), config + "RateLimitDownload=64\n");
    const std::string firstPart = Downloaded() + "." + id + ".part0";
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        HandOver("parcelvia://" + id);
        // All four parts under way (their bytes reach the disk in large blocks).
        ASSERT_TRUE(WaitUntil([&] { return FileSize(Downloaded() + "." + id + ".part3") >= 0; })) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    EXPECT_EQ(ReadWholeFile(LogPath()).find("Finished downloading file: "), std::string::npos)
        << "the download ended before the close; the limit did not slow it down";
    const auto saved = SavedQueue(ReadWholeFile(ConfigPath()));
    ASSERT_EQ(saved.size(), 1u) << ReadWholeFile(ConfigPath());
    EXPECT_EQ(RestoredForm(saved[0]),
              (std::vector<std::string>{"D", id, folder.File("downloads") + "/", "0", "5247201"}));
    EXPECT_FALSE(FileExists(Downloaded()));

    // Without the limit the next start finishes it.
    std::string limited = ReadWholeFile(ConfigPath());
    const auto limit = limited.find("\nRateLimitDownload=64\n");
    ASSERT_NE(limit, std::string::npos) << limited;
    WriteWholeFile(ConfigPath(), limited.replace(limit, 22, "\nRateLimitDownload=0\n"));
    ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        // Closed as soon as the last part has ended (the account figures
        // are asked for then): the join may still run, and the close must
        // wait for it.
        ASSERT_TRUE(run.WaitForLog("method=auth.checkSession")) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    EXPECT_NE(ReadWholeFile(LogPath()).find("Finished downloading file: " + Downloaded() + "\n"),
              std::string::npos)
        << State();
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == ReadWholeFile(Served())) << "the downloaded file is not whole";
    EXPECT_FALSE(FileExists(firstPart));
    const auto after = SavedQueue(ReadWholeFile(ConfigPath()));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][11], "1") << "a whole file saved as unfinished" << State();
    EXPECT_EQ(Dialogs(), "");
}

}  // namespace

namespace {

using namespace pvprogramtest;

// The program killed with SIGKILL at a chosen moment and started again: the
// rows it lists afterwards are those listed at the kill (for a kill in the
// middle of a save, those of the save before), nothing finished is fetched or
// sent again, and what finished is whole.
struct KillMoment {
    const char* name;
    const char* settings;  // added to the stored account's
    // What the user does before the kill, then the saved queue (in restored
    // form) that the file on disk must hold at the kill.
    std::function<void(class QueueKillTest& test, ProgramRun& run)> act;
    std::function<std::vector<std::vector<std::string>>(class QueueKillTest& test)> listed;
    bool killedBySave;
    // The named step at which the program stops itself for the kill (null:
    // none), and the dialogs the first run shows before it.
    const char* stopAt = nullptr;
    const char* dialogs = "";
    // The saved queue after the restart, when it differs from `listed`.
    std::function<std::vector<std::vector<std::string>>(class QueueKillTest& test)> relisted = nullptr;
    // An upload was under way at the kill, its address saved with it: the
    // restart goes on there (or takes the final reply again) and finishes it,
    // without a new address; the file goes from byte 0 once in all, and the
    // service holds it once.
    bool uploadGoesOn = false;
};

void PrintTo(const KillMoment& moment, std::ostream* out) {
    *out << moment.name;
}

class QueueKillTest : public TransfersThroughTheLauncher, public ::testing::WithParamInterface<KillMoment> {
public:
    using TransfersThroughTheLauncher::Downloaded;
    using TransfersThroughTheLauncher::folder;
    using TransfersThroughTheLauncher::HandOver;
    using TransfersThroughTheLauncher::Served;
    using TransfersThroughTheLauncher::State;
    using TransfersThroughTheLauncher::Upload;

    void SetUp() override {
        TransfersThroughTheLauncher::SetUp();
        ASSERT_EQ(::mkdir(folder.File("commands").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(folder.File("data").c_str(), 0700), 0);
    }
    std::string Requests() const { return ReadWholeFile(folder.File("requests.log")); }
    // The copies of the upload the service holds.
    size_t UploadsHeld() const {
        return StoredBodiesNamed(ReadWholeFile(folder.File("data/state")), "upload-me.txt").size();
    }
    // Direction, what, destination and finished flag of each saved entry (a
    // download's size is saved once its information is in, at a later save).
    std::vector<std::vector<std::string>> SavedOnDisk() const {
        std::vector<std::vector<std::string>> forms = RestoredForms(SavedQueue(ReadWholeFile(ConfigPath())));
        for (auto& form : forms) {
            form.resize(std::min<size_t>(form.size(), 4));
        }
        return forms;
    }
    // Waits until the saved queue on disk holds `forms`.
    bool WaitForSaved(const std::vector<std::vector<std::string>>& forms) {
        return WaitUntil([&] { return SavedOnDisk() == forms; });
    }
    // Has the test build carry out one list command and, unless told not
    // to, waits until it did.
    void Command(ProgramRun& run, const std::string& text, bool wait = true) {
        const std::string base = folder.File("commands/" + std::to_string(++m_commands));
        WriteWholeFile(base + ".tmp", text + "\n");
        ASSERT_EQ(::rename((base + ".tmp").c_str(), (base + ".cmd").c_str()), 0);
        if (wait) {
            ASSERT_TRUE(run.WaitForText("commands/" + std::to_string(m_commands) + ".done", "rows="))
                << State();
        }
    }
    std::vector<std::string> Download(const std::string& id) {
        return {"D", id, folder.File("downloads") + "/", "0"};
    }
    std::vector<std::string> UploadRow() { return {"U", Upload(), "0", "0"}; }
    // Waits until the program says it stopped at the step.
    void WaitForStop(ProgramRun& run, const char* step) {
        ASSERT_TRUE(run.WaitForText("stderr.txt", std::string("step=") + step + "\n")) << State();
    }
    // Part files (and their size records) left in the downloads folder.
    std::vector<std::string> PartFilesLeft() const {
        std::vector<std::string> left;
        if (DIR* dir = ::opendir(folder.File("downloads").c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.find(".part") != std::string::npos || name.find(".size") != std::string::npos) {
                    left.push_back(name);
                }
            }
            ::closedir(dir);
        }
        return left;
    }
    std::string id;

private:
    int m_commands = 0;
};

TEST_P(QueueKillTest, RestartListsWhatWasListedAtTheKill) {
    const KillMoment& moment = GetParam();
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder,
                                {"--demo-file", Served(), "--request-log", folder.File("requests.log"),
                                 "--data-dir", folder.File("data")});
    id = service.Value("demo_file");
    ASSERT_EQ(id.size(), 8u) << ReadWholeFile(folder.File("service.out"));
    PresetAccount(service);
    // The moment's settings replace the preset ones of the same names.
    std::string config;
    for (const std::string& line : SplitLines(ReadWholeFile(ConfigPath()))) {
        const std::string key = line.substr(0, line.find('=') + 1);
        if (key.empty() || ("\n" + std::string(moment.settings)).find("\n" + key) == std::string::npos) {
            config += line + "\n";
        }
    }
    WriteWholeFile(ConfigPath(), config + moment.settings);
    std::vector<std::vector<std::string>> listed;
    {
        ProgramRun run(folder);
        run.Set("PV_LIST_COMMANDS", folder.File("commands"));
        if (moment.stopAt != nullptr) {
            run.Set("PV_STOP_AT", moment.stopAt);
        }
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        moment.act(*this, run);
        if (HasFatalFailure()) {
            return;
        }
        listed = moment.listed(*this);
        if (moment.killedBySave) {
            EXPECT_EQ(run.Wait(), -1000 - SIGKILL) << "it did not die in the save" << State();
        } else {
            ASSERT_TRUE(WaitForSaved(listed)) << "not saved at once:\n"
                                              << ReadWholeFile(ConfigPath()) << State();
            ASSERT_EQ(::kill(run.Pid(), SIGKILL), 0);
            run.Wait();
        }
    }
    EXPECT_EQ(SavedOnDisk(), listed) << ReadWholeFile(ConfigPath());
    const std::string firstDialogs = Dialogs();
    const bool downloaded = FileExists(Downloaded());
    ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        if (moment.uploadGoesOn) {
            EXPECT_TRUE(run.WaitForLog("Finished uploading file: " + Upload() + "\n")) << State();
        }
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    // Saved at the close: the rows the restart listed.
    EXPECT_EQ(SavedOnDisk(), moment.relisted ? moment.relisted(*this) : listed)
        << ReadWholeFile(ConfigPath());
    EXPECT_EQ(PartFilesLeft(), std::vector<std::string>{}) << "left behind";
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_EQ(log.find("Finished downloading file: "), std::string::npos) << "downloaded again:\n" << log;
    const std::string uploaded = "Finished uploading file: ";
    if (moment.uploadGoesOn) {
        EXPECT_EQ(log.find(uploaded), log.rfind(uploaded)) << "finished twice:\n" << log;
    } else {
        EXPECT_EQ(log.find(uploaded), std::string::npos) << "uploaded again:\n" << log;
    }
    // The restart's requests run from its login to its logout. The service writes its log a
    // moment after the requests, so what the first run asked for may still come in after the
    // kill: the restart's own login, not the log's length at the kill, is where "later" begins.
    std::string later;
    ASSERT_TRUE(WaitUntil([&] {
        const std::string all = Requests();
        const size_t login = all.rfind("method=auth.createToken");
        if (login == std::string::npos) {
            return false;
        }
        const size_t lineEnd = all.rfind('\n', login);
        later = all.substr(lineEnd == std::string::npos ? 0 : lineEnd + 1);
        return later.find("method=auth.logout") != std::string::npos;
    })) << "the restart's logout never reached the request log:\n"
        << Requests();
    EXPECT_EQ(later.find(id + " "), std::string::npos) << "fetched again:\n" << later;
    if (moment.uploadGoesOn) {
        for (const LoggedRequest& request : ParseRequestLog(later)) {
            EXPECT_EQ(request.target.find("method=upload.getInfo"), std::string::npos) << later;
        }
        // Every piece went to one address, and one of them (or the whole
        // body, without a range) began at byte 0.
        std::vector<std::string> addresses;
        int fromTheStart = 0;
        for (const LoggedRequest& request : ParseRequestLog(Requests())) {
            if (request.method == "PUT") {
                addresses.push_back(request.target.substr(0, request.target.find('&')));
                fromTheStart += request.first <= 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(fromTheStart, 1) << Requests();
        ASSERT_FALSE(addresses.empty());
        EXPECT_EQ(std::count(addresses.begin(), addresses.end(), addresses[0]),
                  static_cast<long>(addresses.size()))
            << Requests();
        EXPECT_EQ(UploadsHeld(), 1u) << ReadWholeFile(folder.File("data/state"));
    } else {
        EXPECT_EQ(later.find("upload"), std::string::npos) << "sent again:\n" << later;
    }
    if (downloaded) {
        EXPECT_TRUE(ReadWholeFile(Downloaded()) == ReadWholeFile(Served()))
            << "the downloaded file is not whole";
    }
    EXPECT_FALSE(FileExists(folder.File("downloads/trovel-demo(1).bin")));
    EXPECT_EQ(firstDialogs, moment.dialogs);
    EXPECT_EQ(Dialogs(), moment.dialogs);
}

const KillMoment kKillMoments[] = {
    {"DownloadFinishedAndCleared", "AutoClearCompletedTransfers=Yes\n",
     [](QueueKillTest& t, ProgramRun& run) {
         t.HandOver("parcelvia://" + t.id);
         ASSERT_TRUE(run.WaitForLog(JoinedInto(t.Downloaded()))) << t.State();
     },
     [](QueueKillTest&) { return std::vector<std::vector<std::string>>{}; }, false},
    {"RowDeleted", "AutoStartTransfers=No\n",
     [](QueueKillTest& t, ProgramRun& run) {
         t.HandOver("parcelvia://" + t.id);
         t.HandOver("file://" + t.Upload());
         ASSERT_TRUE(t.WaitForSaved({t.Download(t.id), t.UploadRow()})) << t.State();
         t.Command(run, "delete 0");
     },
     [](QueueKillTest& t) { return std::vector<std::vector<std::string>>{t.UploadRow()}; }, false},
    {"FinishedRowsCleared", "",
     [](QueueKillTest& t, ProgramRun& run) {
         t.HandOver("file://" + t.Upload());
         ASSERT_TRUE(run.WaitForLog("Finished uploading file: " + t.Upload() + "\n")) << t.State();
         t.Command(run, "clear-finished");
     },
     [](QueueKillTest&) { return std::vector<std::vector<std::string>>{}; }, false},
    {"AdditionProcessed", "AutoStartTransfers=No\n",
     [](QueueKillTest& t, ProgramRun&) { t.HandOver("file://" + t.Upload()); },
     [](QueueKillTest& t) { return std::vector<std::vector<std::string>>{t.UploadRow()}; }, false},
    {"InTheMiddleOfASave", "AutoStartTransfers=No\n",
     [](QueueKillTest& t, ProgramRun& run) {
         t.HandOver("parcelvia://" + t.id);
         t.HandOver("file://" + t.Upload());
         ASSERT_TRUE(t.WaitForSaved({t.Download(t.id), t.UploadRow()})) << t.State();
         t.Command(run, "kill-in-next-save", false);
         t.Command(run, "delete 0", false);
     },
     [](QueueKillTest& t) {
         return std::vector<std::vector<std::string>>{t.Download(t.id), t.UploadRow()};
     },
     true},
    // Killed between the join's rename and the save that records the
    // finish: the restart finds the joined file and fetches nothing again.
    {"BetweenTheJoinsRenameAndTheSave", "",
     [](QueueKillTest& t, ProgramRun& run) {
         t.HandOver("parcelvia://" + t.id);
         t.WaitForStop(run, pvsteps::kJoinRenamed);
         EXPECT_TRUE(ReadWholeFile(t.Downloaded()) == ReadWholeFile(t.Served())) << "not whole at the kill";
     },
     [](QueueKillTest& t) { return std::vector<std::vector<std::string>>{t.Download(t.id)}; }, false,
     pvsteps::kJoinRenamed, "",
     [](QueueKillTest& t) {
         return std::vector<std::vector<std::string>>{{"D", t.id, t.folder.File("downloads") + "/", "1"}};
     }},
    // Killed right after a running download was deleted: its part files
    // are gone already, and nothing of it comes back.
    {"AfterARunningDownloadIsDeleted", "RateLimitDownload=64\n",
     [](QueueKillTest& t, ProgramRun& run) {
         t.HandOver("parcelvia://" + t.id);
         ASSERT_TRUE(WaitUntil([&] { return FileSize(t.Downloaded() + "." + t.id + ".part3") >= 0; }))
             << t.State();
         t.Command(run, "delete 0", false);
         t.WaitForStop(run, pvsteps::kRunningDownloadDeleted);
         EXPECT_EQ(t.PartFilesLeft(), std::vector<std::string>{}) << "left at the delete";
     },
     [](QueueKillTest&) { return std::vector<std::vector<std::string>>{}; }, false,
     pvsteps::kRunningDownloadDeleted,
     "Confirm action\tYou are about to cancel one or more active transfers. Are you sure?\n"},
    // Killed right after the service's final reply of an upload, before the
    // finish is saved: the restart asks the service's count at the saved
    // address, takes the final reply and makes no second copy.
    {"AfterTheUploadsFinalReply", "",
     [](QueueKillTest& t, ProgramRun& run) {
         // Longer than the last bytes sent again for the final reply.
         WriteWholeFile(t.Upload(), ServedBytes(256 * 1024 + 3));
         t.HandOver("file://" + t.Upload());
         t.WaitForStop(run, pvsteps::kUploadFinalReply);
         EXPECT_EQ(t.UploadsHeld(), 1u) << "not held at the kill";
     },
     [](QueueKillTest& t) { return std::vector<std::vector<std::string>>{t.UploadRow()}; }, false,
     pvsteps::kUploadFinalReply, "",
     [](QueueKillTest& t) {
         return std::vector<std::vector<std::string>>{{"U", t.Upload(), "0", "1"}};
     },
     true},
    // Killed right after the upload's address was saved, before a byte went
    // there: the restart asks the service's count there (none) and sends the
    // file once, at that address.
    {"AfterTheUploadsAddressIsSaved", "",
     [](QueueKillTest& t, ProgramRun& run) {
         t.HandOver("file://" + t.Upload());
         t.WaitForStop(run, pvsteps::kUploadAddressSaved);
     },
     [](QueueKillTest& t) { return std::vector<std::vector<std::string>>{t.UploadRow()}; }, false,
     pvsteps::kUploadAddressSaved, "",
     [](QueueKillTest& t) {
         return std::vector<std::vector<std::string>>{{"U", t.Upload(), "0", "1"}};
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Moments, QueueKillTest, ::testing::ValuesIn(kKillMoments),
                         [](const ::testing::TestParamInfo<KillMoment>& info) { return info.param.name; });

}  // namespace

namespace {

using namespace pvprogramtest;

constexpr uint64_t kMiB = 1048576;

std::string Hex(const unsigned char* bytes, unsigned int size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xF];
    }
    return hex;
}

// The sha256 of a file, read in slices; empty when it cannot be read.
std::string FileSha256(const std::string& path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return "";
    }
    std::vector<char> slice(4 * kMiB);
    size_t read = 0;
    while ((read = std::fread(slice.data(), 1, slice.size(), file.get())) > 0) {
        EVP_DigestUpdate(context.get(), slice.data(), read);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (std::ferror(file.get()) != 0 || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return "";
    }
    return Hex(digest, length);
}

// A large upload cut by the end of the program (a kill, or a close) and the
// program started again, against a service that keeps its data. The
// program's speed limit keeps the upload under way until the service's
// request log shows a piece from half the file on.
class UploadCutByARestart : public TransfersThroughTheLauncher {
protected:
    void SetUp() override {
        TransfersThroughTheLauncher::SetUp();
        ASSERT_EQ(::mkdir(folder.File("data").c_str(), 0700), 0);
    }
    std::string Big() const { return folder.File("home/big.bin"); }
    void MakeBig(uint64_t size) {
        WriteWholeFile(Big(), ServedBytes(static_cast<size_t>(size)));
        m_size = size;
        m_sha256 = FileSha256(Big());
    }
    std::unique_ptr<LocalServiceProcess> StartService(const std::string& port = "0") {
        auto service = std::make_unique<LocalServiceProcess>(
            PV_LOCALSERVICE_PATH, folder,
            std::vector<std::string>{"--data-dir", folder.File("data"), "--request-log",
                                     folder.File("requests.log"), "--port", port});
        EXPECT_FALSE(service->Value("endpoint").empty()) << ReadWholeFile(folder.File("service.out"));
        return service;
    }
    void SetUploadLimit(const std::string& kilobytes) {
        std::string config;
        for (const std::string& line : SplitLines(ReadWholeFile(ConfigPath()))) {
            if (line.rfind("RateLimitUpload=", 0) != 0) {
                config += line + "\n";
            }
        }
        WriteWholeFile(ConfigPath(), config + "RateLimitUpload=" + kilobytes + "\n");
    }
    std::vector<LoggedRequest> Requests() const {
        return ParseRequestLog(ReadWholeFile(folder.File("requests.log")));
    }
    // The requests of the last run of the program: from its login on (each
    // run logs in once).
    std::vector<LoggedRequest> LastRunRequests() const {
        std::vector<LoggedRequest> all = Requests();
        auto login = std::find_if(all.rbegin(), all.rend(), [](const LoggedRequest& request) {
            return request.target.find("method=auth.createToken") != std::string::npos;
        });
        return std::vector<LoggedRequest>(login == all.rend() ? all.begin() : login.base() - 1, all.end());
    }
    // Waits until the service has received a piece that begins at `from` or later.
    bool WaitForPieceFrom(uint64_t from) {
        return WaitUntil([&] {
            for (const LoggedRequest& request : Requests()) {
                if (request.method == "PUT" && request.first >= static_cast<long long>(from)) {
                    return true;
                }
            }
            return false;
        });
    }
    // The sha256 of each file named "big.bin" the service holds (read from its
    // data folder once it has stopped).
    std::vector<std::string> StoredCopies() const {
        std::vector<std::string> copies;
        for (const std::string& body :
             StoredBodiesNamed(ReadWholeFile(folder.File("data/state")), "big.bin")) {
            copies.push_back(FileSha256(folder.File("data/" + body)));
        }
        return copies;
    }
    // Waits for the upload to finish, for longer than the other waits: a
    // refused address is tried again after the library's pauses first.
    bool WaitForFinished(ProgramRun& run) {
        for (int round = 0; round < 3; ++round) {
            if (run.WaitForLog("Finished uploading file: " + Big() + "\n")) {
                return true;
            }
        }
        return false;
    }

    uint64_t m_size = 0;
    std::string m_sha256;
};

// An upload killed half-way goes on after the restart at the same address
// from the service's count: the restart asks for the count first and sends
// only the rest, and the service holds the file once, whole.
TEST_F(UploadCutByARestart, AKilledUploadSendsOnlyTheRestAfterTheRestart) {
    MakeBig(100 * kMiB);
    std::unique_ptr<LocalServiceProcess> service = StartService();
    PresetAccount(*service);
    SetUploadLimit("20000");
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        HandOver("file://" + Big());
        ASSERT_TRUE(WaitForPieceFrom(m_size / 2)) << State();
        ASSERT_EQ(::kill(run.Pid(), SIGKILL), 0);
        run.Wait();
    }
    EXPECT_EQ(ReadWholeFile(LogPath()).find("Finished uploading file: "), std::string::npos)
        << "the upload ended before the kill; the limit did not slow it down";
    const auto saved = SavedQueue(ReadWholeFile(ConfigPath()));
    ASSERT_EQ(saved.size(), 1u) << ReadWholeFile(ConfigPath());
    EXPECT_EQ(saved[0][1].rfind("https://fs1.localhost:", 0), 0u) << "the address was not saved";

    SetUploadLimit("0");
    ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(WaitForFinished(run)) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    std::vector<LoggedRequest> upload;
    for (const LoggedRequest& request : LastRunRequests()) {
        EXPECT_EQ(request.target.find("method=upload.getInfo"), std::string::npos)
            << "a new address was asked";
        if (request.target.rfind("/upload?", 0) == 0) {
            upload.push_back(request);
        }
    }
    ASSERT_GE(upload.size(), 2u);
    EXPECT_EQ(upload[0].method, "GET");
    EXPECT_NE(upload[0].target.find("&filesize=" + std::to_string(m_size)), std::string::npos);
    for (size_t i = 1; i < upload.size(); ++i) {
        EXPECT_EQ(upload[i].method, "PUT");
        EXPECT_GE(upload[i].first, static_cast<long long>(m_size / 2))
            << "sent again from " << upload[i].first;
    }
    service.reset();
    EXPECT_EQ(StoredCopies(), std::vector<std::string>{m_sha256});
}

// An upload cut by the close of the program while the service, too, is
// stopped and started again: the service kept the upload and the program goes
// on there; or the service no longer has it, and the program asks for a new
// address once, sends the file from byte 0 and finishes.
class UploadAcrossAServiceRestart : public UploadCutByARestart, public ::testing::WithParamInterface<bool> {};

TEST_P(UploadAcrossAServiceRestart, FinishesWhole) {
    const bool removed = GetParam();
    MakeBig(200 * kMiB);
    std::unique_ptr<LocalServiceProcess> service = StartService();
    const std::string port = service->Value("port");
    PresetAccount(*service);
    SetUploadLimit("20000");
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
        HandOver("file://" + Big());
        ASSERT_TRUE(WaitForPieceFrom(m_size / 2)) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    const auto saved = SavedQueue(ReadWholeFile(ConfigPath()));
    ASSERT_EQ(saved.size(), 1u) << ReadWholeFile(ConfigPath());
    ASSERT_EQ(saved[0].size(), 18u);
    const std::string address = saved[0][1];
    EXPECT_NE(saved[0][7], "0") << "closed without the bytes sent";
    EXPECT_EQ(saved[0][11], "0");

    service.reset();
    if (removed) {
        std::string state;
        for (const std::string& line : SplitLines(ReadWholeFile(folder.File("data/state")))) {
            if (line.rfind("upload\t", 0) != 0) {
                state += line + "\n";
            }
        }
        WriteWholeFile(folder.File("data/state"), state);
    }
    service = StartService(port);
    ASSERT_EQ(service->Value("port"), port);
    SetUploadLimit("0");
    ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
    {
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(WaitForFinished(run)) << State();
        EXPECT_EQ(run.Terminate(), 0) << State();
    }
    const std::string log = ReadWholeFile(LogPath());
    const std::string refused = "The service no longer takes the upload address of " + Big() + " (";
    std::vector<LoggedRequest> pieces;
    int newAddresses = 0;
    for (const LoggedRequest& request : LastRunRequests()) {
        newAddresses += request.target.find("method=upload.getInfo") != std::string::npos ? 1 : 0;
        if (request.method == "PUT") {
            pieces.push_back(request);
        }
    }
    ASSERT_FALSE(pieces.empty());
    if (removed) {
        EXPECT_NE(log.find(refused), std::string::npos) << log;
        EXPECT_EQ(log.find(refused), log.rfind(refused)) << "asked for a new address more than once";
        EXPECT_EQ(newAddresses, 1);
        EXPECT_EQ(pieces.front().first, 0) << "the new address did not start from byte 0";
    } else {
        EXPECT_EQ(log.find(refused), std::string::npos) << log;
        EXPECT_EQ(newAddresses, 0);
        // The request log gives the address's token as its fingerprint.
        const std::string path = pvlocal::LoggedTarget(address.substr(address.find("/upload?")));
        EXPECT_EQ(pieces.front().target.rfind(path.substr(0, path.find('&')), 0), 0u)
            << pieces.front().target;
        for (const LoggedRequest& piece : pieces) {
            EXPECT_GE(piece.first, static_cast<long long>(m_size / 2)) << "sent again from " << piece.first;
        }
    }
    service.reset();
    EXPECT_EQ(StoredCopies(), std::vector<std::string>{m_sha256});
}

INSTANTIATE_TEST_SUITE_P(Service, UploadAcrossAServiceRestart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UploadRemovedFromTheService" : "UploadKeptByTheService";
                         });

}  // namespace
