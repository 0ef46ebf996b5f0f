// The real program, logged in to the local service, ended in every way it is
// ended (the session's end, the File menu's Exit, the completion action
// "Close") while each kind of dialog a user meets is open: it never aborts.
// The session's end closes what is open without acting on its answer and ends
// the program in order; Exit and the completion action wait for the dialog
// to be closed, as they do for every dialog.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "LocalServiceProcess.h"
#include "PVCommandIds.h"
#include "ProgramInPrivateHome.h"
#include "SecretStore.h"
#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

namespace {

using namespace pvprogramtest;

enum class Way { SessionEnd, Exit, CompletionClose };

// What is open when the program is asked to end.
enum class Open {
    Nothing,
    TransferErrorBox,     // a link the service does not know
    DuplicatedFileBox,    // a link added a second time
    BoxOverPreferences,   // a transfer's error box while the preferences are open
    ProtectedFilePrompt,  // the password of a protected file
    ChangedPreferences,   // an account name typed, not applied
    LoginDialog,          // no password stored
    ExistingFileQuestion  // a download whose file is there already, "Ask" chosen
};

struct QuitCase {
    Way way;
    Open open;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    static const char* const ways[] = {"SessionEnd", "Exit", "CompletionClose"};
    static const char* const opens[] = {"Nothing",
                                        "TransferErrorBox",
                                        "DuplicatedFileBox",
                                        "BoxOverPreferences",
                                        "ProtectedFilePrompt",
                                        "ChangedPreferences",
                                        "LoginDialog",
                                        "ExistingFileQuestion"};
    *os << ways[static_cast<int>(c.way)] << "_" << opens[static_cast<int>(c.open)];
}

constexpr const char* kDeadLink = "parcelvia://abc123";
constexpr const char* kTypedName = "typed-not-applied@parcelvia.localhost";
constexpr auto kSessionEndLimit = std::chrono::seconds(15);

class QuitInAnyState : public ProgramTest, public ::testing::WithParamInterface<QuitCase> {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_EQ(::mkdir(folder.File("downloads").c_str(), 0700), 0);
        WriteWholeFile(Served(), std::string(3000, 'x'));
    }

    std::string Served() const { return folder.File("served-file.txt"); }
    std::string Downloaded() const { return folder.File("downloads/served-file.txt"); }
    std::string Release() const { return folder.File("release"); }
    std::string State() const {
        return "\n--- dialogs:\n" + Dialogs() + "--- log:\n" + ReadWholeFile(LogPath());
    }

    // The dialogs the case holds open, outermost first.
    static std::vector<std::string> Held(Open open) {
        switch (open) {
            case Open::Nothing:
                return {};
            case Open::TransferErrorBox:
                return {"Trovel message"};
            case Open::DuplicatedFileBox:
                return {"Duplicated file"};
            case Open::BoxOverPreferences:
                return {"User preferences", "Trovel message"};
            case Open::ProtectedFilePrompt:
                return {"Protected file"};
            case Open::ChangedPreferences:
                return {"User preferences"};
            case Open::LoginDialog:
                return {"User Login"};
            case Open::ExistingFileQuestion:
                return {"File already exists"};
        }
        return {};
    }

    void Configure(const LocalServiceProcess& service, Open open) {
        std::string settings =
            "ServiceEndpoint=" + service.Value("endpoint") + "\nServiceCAFile=" + service.Value("ca") +
            "\nUserName=" + LocalServiceProcess::kEmail + "\nLastUserName=" + LocalServiceProcess::kEmail +
            "\nLastLocalFolder=/" + folder.File("downloads") +
            "\nAutoClearCompletedTransfers=No\nUploadCompleteAction=Close\n";
        if (open != Open::LoginDialog) {
            const pvplatform::SecretStore secrets(folder.File("home/.config/Parcelvia Trovel/secret.key"));
            std::string error;
            const auto password = secrets.Protect(LocalServiceProcess::kPassword, &error);
            ASSERT_TRUE(password) << error;
            settings += "UserPassword=" + *password + "\n";
        }
        if (open == Open::ExistingFileQuestion) {
            settings += "AutoDownloadAction=Ask\n";
            WriteWholeFile(Downloaded(), "the user's own file\n");
        }
        PresetConfig(settings);
    }

    // Gives the service's file a download password, as its owner would.
    static void Protect(const LocalServiceProcess& service, const std::string& id) {
        libpvapi::ServiceAPI api("Trovel test", {}, service.Value("endpoint"));
        api.SetCAFile(service.Value("ca"));
        libpvapi::AuthInfo auth;
        ASSERT_EQ(api.AuthLogin(PV_API_KEY, LocalServiceProcess::kEmail, LocalServiceProcess::kPassword,
                                "1.6.3", &auth)
                      .GetResult(),
                  libpvapi::LIBPVAPI_OK);
        ASSERT_EQ(
            api.FilesSetInfo(auth.session_key, id, "", "", "file-password", "", 0, 0, 0, "", false, nullptr)
                .GetResult(),
            libpvapi::LIBPVAPI_OK);
    }

    // Brings the running program to the case's state.
    void Reach(ProgramRun& run, Open open, const std::string& link) {
        switch (open) {
            case Open::Nothing:
            case Open::LoginDialog:
                return;
            case Open::TransferErrorBox:
                HandOver(kDeadLink);
                ASSERT_TRUE(run.WaitForDialog("Trovel message\tTransfer of file")) << State();
                return;
            case Open::DuplicatedFileBox:
                HandOver(link);
                ASSERT_TRUE(run.WaitForLog("New download added, id: ")) << State();
                HandOver(link);
                ASSERT_TRUE(run.WaitForDialog("Duplicated file\t")) << State();
                return;
            case Open::BoxOverPreferences:
                ASSERT_TRUE(run.Command("post-menu " + std::to_string(pvcmd::kPreferences)));
                ASSERT_TRUE(run.WaitForDialog("User preferences\t")) << State();
                HandOver(kDeadLink);
                ASSERT_TRUE(run.WaitForDialog("Trovel message\tTransfer of file")) << State();
                return;
            case Open::ProtectedFilePrompt:
                HandOver(link);
                ASSERT_TRUE(run.WaitForDialog("Protected file\t")) << State();
                return;
            case Open::ChangedPreferences:
                ASSERT_TRUE(run.Command("post-menu " + std::to_string(pvcmd::kPreferences)));
                ASSERT_TRUE(run.WaitForDialog("User preferences\t")) << State();
                return;
            case Open::ExistingFileQuestion:
                HandOver(link);
                ASSERT_TRUE(run.WaitForDialog("File already exists\t")) << State();
                return;
        }
    }

    // Closes the held dialogs as a user would, innermost first, each with
    // Cancel (OK where that is the only button).
    void CloseHeld(ProgramRun& run, size_t count) {
        for (size_t i = 0; i < count && !run.HasEnded(); ++i) {
            WriteWholeFile(Release() + ".part", "cancel");
            ASSERT_EQ(::rename((Release() + ".part").c_str(), Release().c_str()), 0);
            ASSERT_TRUE(WaitUntil([&] { return !FileExists(Release()) || run.HasEnded(); })) << State();
        }
    }
};

TEST_P(QuitInAnyState, EndsInOrder) {
    const QuitCase& c = GetParam();
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder, {"--demo-file", Served()});
    const std::string id = service.Value("demo_file");
    ASSERT_EQ(id.size(), 8u) << ReadWholeFile(folder.File("service.out"));
    if (c.open == Open::ProtectedFilePrompt) {
        Protect(service, id);
    }
    Configure(service, c.open);
    const std::vector<std::string> held = Held(c.open);
    std::string titles;
    for (const std::string& title : held) {
        titles += (titles.empty() ? "" : "|") + title;
    }

    ProgramRun run(folder);
    run.UseCommands();
    if (!held.empty()) {
        run.Set("PV_DIALOG_HOLD", Release());
        run.Set("PV_DIALOG_HOLD_TITLES", titles);
        run.Set("PV_DIALOG_HOLD_EDIT", std::string("Email=") + kTypedName);
    }
    run.Start({"-pipeline", kToken});
    if (c.open == Open::LoginDialog) {
        ASSERT_TRUE(run.WaitForDialog("User Login\t")) << State();
    } else {
        ASSERT_TRUE(run.WaitForLog("Login successful\n")) << State();
    }
    Reach(run, c.open, "parcelvia://" + id);
    if (HasFatalFailure()) {
        return;
    }

    // Whatever is open, the session's end ends the program in order, at once;
    // Exit and the completion action wait until it is closed (the login dialog
    // alone is closed by Exit itself).
    int status = -1;
    if (c.way == Way::SessionEnd) {
        status = run.Terminate(kSessionEndLimit);
    } else {
        ASSERT_TRUE(run.Command(c.way == Way::Exit ? "quit" : "uploads-complete")) << State();
        const bool waits = !held.empty() && !(c.way == Way::Exit && c.open == Open::LoginDialog);
        if (waits) {
            EXPECT_FALSE(run.HasEnded()) << "ended under an open dialog" << State();
            if (c.way == Way::Exit) {
                EXPECT_NE(ReadWholeFile(LogPath()).find(
                              "MAINGUI - OnQuit: Ineffectual close: the application has open dialogs.\n"),
                          std::string::npos)
                    << State();
            }
            CloseHeld(run, held.size());
        }
        status = run.Wait();
    }
    EXPECT_EQ(status, 0) << State();
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_NE(log.find("MAINGUI: Shutting down.\n"), std::string::npos) << State();
    EXPECT_NE(log.find("Ending through the normal exit\n"), std::string::npos) << State();

    // The queue was saved as a close saves it: a row whose dialog the
    // session's end closed is saved unfinished, as it was.
    const std::string config = ReadWholeFile(ConfigPath());
    const auto rows = RestoredForms(SavedQueue(config));
    const std::string downloads = folder.File("downloads") + "/";
    switch (c.open) {
        case Open::TransferErrorBox:
        case Open::BoxOverPreferences:
            EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"D", "abc123", downloads, "0", "0"}}))
                << config;
            break;
        case Open::DuplicatedFileBox:
            ASSERT_EQ(rows.size(), 1u) << config;
            EXPECT_EQ(rows[0][1], id);
            break;
        case Open::ProtectedFilePrompt:
        case Open::ExistingFileQuestion:
            if (c.way == Way::SessionEnd) {
                ASSERT_EQ(rows.size(), 1u) << config;
                EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 4),
                          (std::vector<std::string>{"D", id, downloads, "0"}))
                    << config;
            }
            break;
        case Open::Nothing:
        case Open::ChangedPreferences:
        case Open::LoginDialog:
            EXPECT_TRUE(rows.empty()) << config;
            break;
    }
    // Nothing a closed dialog was answered with took effect.
    EXPECT_EQ(config.find(kTypedName), std::string::npos) << config;
    if (c.open == Open::ExistingFileQuestion && c.way == Way::SessionEnd) {
        EXPECT_EQ(ReadWholeFile(Downloaded()), "the user's own file\n");
        EXPECT_EQ(log.find(" not downloaded - the user refused"), std::string::npos) << State();
    }
    if (c.open == Open::ProtectedFilePrompt && c.way == Way::SessionEnd) {
        // The row asks for the password again at the next start.
        ::rename(LogPath().c_str(), (LogPath() + ".first").c_str());
        ::unlink(folder.File("dialogs.txt").c_str());
        ProgramRun again(folder);
        again.Start({"-pipeline", kToken});
        EXPECT_TRUE(again.WaitForDialog("Protected file\t")) << State();
        EXPECT_EQ(again.Terminate(), 0) << State();
    }
}

std::vector<QuitCase> AllCases() {
    std::vector<QuitCase> cases;
    for (const Way way : {Way::SessionEnd, Way::Exit, Way::CompletionClose}) {
        for (const Open open : {Open::Nothing, Open::TransferErrorBox, Open::DuplicatedFileBox,
                                Open::BoxOverPreferences, Open::ProtectedFilePrompt, Open::ChangedPreferences,
                                Open::LoginDialog, Open::ExistingFileQuestion}) {
            cases.push_back({way, open});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WaysAndDialogs, QuitInAnyState, ::testing::ValuesIn(AllCases()));

}  // namespace
