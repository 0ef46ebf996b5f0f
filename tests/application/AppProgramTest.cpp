/*
 * Runs the built program as a child process in a private home and judges it from outside: by exit
 * status, by its log and settings file, and by a record of the dialogs it raised. A test prepares
 * files in the home, sets the child's environment, starts it, waits for a log line or dialog that
 * proves how far it got, ends it and then reads what it left. Waiting before ending matters,
 * because a close sent too early would exercise a different shutdown. The later tests add a local
 * service for logins, a second process that hands over a link, and signed update files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ostream>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "CloseBox.h"
#include "LocalServiceProcess.h"
#include "MessageSocket.h"
#include "MuteLinkSocket.h"
#include "ProgramInPrivateHome.h"
#include "SecretStore.h"
#include "SilentAcceptor.h"
#include "pvbuildconfig.h"

namespace {

using namespace pvprogramtest;

struct RefusedCase {
    std::vector<std::string> args;
    const char* dialog;  // nullptr: nothing is shown
};

// Found by GoogleTest through the namespace of the argument, so a failing case is named by its
// command line, for example args_-pipeline_wrongtoken12, instead of by a dump of bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << "args";
    for (const auto& arg : c.args) {
        *os << "_" << arg;
    }
}

class RefusedStart : public ProgramTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused start also exits with 0, so the status alone can't tell it from a normal run. The
// dialog record and the two missing files carry the proof.
TEST_P(RefusedStart, EndsWithZeroBeforeTouchingAnything) {
    ProgramRun run(folder);
    EXPECT_EQ(run.Run(GetParam().args), 0);
    // The null case must be split off first, since appending a null pointer to a std::string is
    // undefined. The other branch compares the whole record, title, tab, text and newline, so a
    // second dialog would fail it too.
    if (GetParam().dialog == nullptr) {
        EXPECT_EQ(Dialogs(), "");
    } else {
        EXPECT_EQ(Dialogs(), std::string("Message\t") + GetParam().dialog + "\n");
    }
    EXPECT_FALSE(FileExists(LogPath()));
    EXPECT_FALSE(FileExists(ConfigPath()));
}

// The first three cases lack a good token and get the message. The last two, a good token followed
// by an unknown option and a -pipeline without its value, end silently.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusedStart,
    ::testing::Values(RefusedCase{{}, "Please start the trovel using the main executable file."},
                      RefusedCase{{"-pipeline", "wrongtoken12"},
                                  "Please start the trovel using the main executable file."},
                      RefusedCase{{"-addlink", "parcelvia://abcdef"},
                                  "Please start the trovel using the main executable file."},
                      RefusedCase{{"-pipeline", kToken, "-bogus", "x"}, nullptr},
                      RefusedCase{{"-pipeline"}, nullptr}));

// Nothing in the shipped program's environment can answer its dialogs or copy
// their texts: the hooks that do are in the test build only.
TEST(ShippedProgram, HoldsNoDialogHooks) {
    const std::string shipped = ReadWholeFile(PVGUI_APP_PATH);
    const std::string testBuild = ReadWholeFile(PVGUI_APP_TESTKEY_PATH);
    // An empty read would let the search below pass without having looked at anything.
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(shipped.find("PV_DIALOG_"), std::string::npos);
    // The counter-check: the same kind of search does find a hook name in a binary that has the
    // hooks, so its absence from the shipped one means something.
    EXPECT_NE(testBuild.find("PV_DIALOG_LOG"), std::string::npos);
}

TEST_F(ProgramTest, NormalStartAndClose) {
    PresetConfig();
    ::chmod(ConfigPath().c_str(), 0644);
    ProgramRun run(folder);
    run.Start({"-pipeline", kToken});
    ASSERT_TRUE(run.WaitForLog("Correctly initialized the pipe thread.\n"));
    // Without a stored account the login question opens once the main loop runs.
    ASSERT_TRUE(run.WaitForDialog("User Login\t"));
    EXPECT_EQ(run.Terminate(), 0);
    const std::string log = ReadWholeFile(LogPath());
    // Given a log with at least one "): " in it, equal positions mean that the first such mark is
    // the one before the version block, so the versions are the first entry written.
    EXPECT_EQ(log.find("): Versions:\n\tTrovel: 1.6.3 (Build "), log.find("): ")) << log;
    for (const char* line :
         {"Default auto-login failed, raising login dialog.\n", "Preparing shutdown sequence...\n",
          "Sending a NOOP to the pipe thread.\n", "Correctly shutdown the pipe thread.\n",
          "Finished waiting for API threads (0 left)\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    // The file was loosened to 0644 before the start, so 0600 shows that the program itself
    // tightened an existing file and did not merely create new ones privately.
    EXPECT_EQ(FileMode(ConfigPath()), 0600);
    const std::string config = ReadWholeFile(ConfigPath());
    EXPECT_NE(config.find("Lastversion=1.6.3"), std::string::npos) << config;
}

TEST_F(ProgramTest, ChangeLogIsShownOnlyOnTheFirstRunOfAVersion) {
    // Written once, outside the loop: 1.6.2 is older than the running 1.6.3, so the first round
    // counts as a new version. The second round depends on the settings the first one saved, which
    // is why the order true, false can't be swapped.
    PresetConfig("", "1.6.2");
    for (const bool firstRun : {true, false}) {
        ::unlink(folder.File("dialogs.txt").c_str());
        ProgramRun run(folder);
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForDialog("User Login\t"));
        EXPECT_EQ(run.Terminate(), 0);
        // The change log shipped beside the program, before the login question.
        const std::string expected =
            std::string(firstRun ? "Changes and news in this release\t\n" : "") + "User Login\t\n";
        // Comparing the whole record checks the order as well: the first round expects the change
        // log line and then the login line, the second the login line alone.
        EXPECT_EQ(Dialogs(), expected);
        EXPECT_EQ(ReadWholeFile(LogPath()).find("MAINGUI: no change log at "), std::string::npos);
    }
}

TEST_F(ProgramTest, WithoutAutoLoginTheLoginQuestionOpens) {
    // A user name is stored, so the switched-off auto-login is what must hold the login back.
    // Neither an attempt nor a failed attempt may show in the log.
    PresetConfig("Auto-login=No\nUserName=demo@parcelvia.localhost\n");
    ProgramRun run(folder);
    run.Start({"-pipeline", kToken});
    ASSERT_TRUE(run.WaitForDialog("User Login\t"));
    EXPECT_EQ(run.Terminate(), 0);
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_EQ(log.find("login for the stored account"), std::string::npos) << log;
    EXPECT_EQ(log.find("Default auto-login failed"), std::string::npos);
}

// The log's name taken by a symbolic link: the program ends without a word
// and without writing through the link.
TEST_F(ProgramTest, DebugLogThatCannotBeOpenedEndsTheProgram) {
    // Known content behind the link: if the program followed the link to write its log, the text
    // read back at the end would no longer be "keep".
    WriteWholeFile(folder.File("elsewhere"), "keep");
    ASSERT_EQ(::symlink(folder.File("elsewhere").c_str(), LogPath().c_str()), 0);
    PresetConfig();
    ProgramRun run(folder);
    EXPECT_EQ(run.Run({"-pipeline", kToken}), 255);
    EXPECT_EQ(ReadWholeFile(folder.File("elsewhere")), "keep");
    EXPECT_EQ(Dialogs(), "");
}

TEST_F(ProgramTest, DecliningTheLicenceEnds) {
    // No settings are preset here, so the start counts as a first one and asks for the licence.
    ProgramRun run(folder);
    run.Set("PV_DIALOG_ANSWER", "cancel");
    EXPECT_EQ(run.Run({"-pipeline", kToken}), 0);
    // One line in the record means that no further question followed the declined licence.
    EXPECT_EQ(Dialogs(), "Licence agreement\t\n");
    EXPECT_NE(ReadWholeFile(LogPath()).find("Licence agreement declined"), std::string::npos);
}

TEST_F(ProgramTest, SecondInstanceLeavesTheFirstOnesLogAlone) {
    PresetConfig();
    ProgramRun first(folder);
    first.Start({"-pipeline", kToken});
    ASSERT_TRUE(first.WaitForLog("Correctly initialized the pipe thread.\n"));
    // Taken while the first instance is running, so it is a snapshot of a log that may still grow.
    const std::string before = ReadWholeFile(LogPath());
    ProgramRun second(folder);
    EXPECT_EQ(second.Run({"-pipeline", kToken, "-addlink", "parcelvia://abcdef"}), 0);
    const std::string after = ReadWholeFile(LogPath());
    // Checks that the old text is still the beginning of the new one. Lines added by the first
    // instance are fine, while a log truncated or replaced by the second start gives a non-zero
    // result.
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << after;
    EXPECT_EQ(first.Terminate(), 0);
}

// --- links handed over while the first start is still asking its questions ---

struct EarlyLinkCase {
    const char* name;
    const char* sender;  // the program that hands the link over
    std::vector<std::string> args;
    const char* licence;  // the answer to the licence, held on screen meanwhile
};

void PrintTo(const EarlyLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkDuringFirstStart : public ProgramTest, public ::testing::WithParamInterface<EarlyLinkCase> {
protected:
    // Answers the held dialog; written whole before it appears under its name.
    void Release(const std::string& answer) {
        const std::string release = folder.File("release");
        WriteWholeFile(release + ".part", answer);
        // The rename stays within one folder, so it swaps the name in one step and a reader can't
        // see half an answer. A failed ASSERT here leaves this helper but not the test that called
        // it.
        ASSERT_EQ(::rename((release + ".part").c_str(), release.c_str()), 0);
    }
    std::string State() const {
        return "\n--- dialogs:\n" + Dialogs() + "--- log:\n" + ReadWholeFile(LogPath());
    }
};

// A first start in a fresh home shows its licence while another start hands
// over a link: the sender is told that the link was taken, and the program
// keeps it through its questions and takes it once ready (here: as the link of
// the next login), or says that it was not taken when the licence is declined.
TEST_P(LinkDuringFirstStart, IsTakenOnceTheProgramIsReady) {
    const EarlyLinkCase& c = GetParam();
    ProgramRun first(folder);
    // Set before the start so that the child inherits it. The licence stays open until the named
    // file appears, which gives the sender time to run in between.
    first.Set("PV_DIALOG_HOLD", folder.File("release"));
    first.Start({"-pipeline", kToken});
    ASSERT_TRUE(first.WaitForDialog("Licence agreement\t")) << "the licence was not shown" << State();

    ProgramRun sender(folder, c.sender);
    EXPECT_EQ(sender.Run(c.args), 0) << "the sender was not told that the link was taken" << State();
    // The licence's own loop hands the link to the program, which keeps it.
    ASSERT_TRUE(first.WaitForLog("Keeping the link from outside until start-up ends: parcelvia://abc123\n"))
        << "the link did not reach the program during its licence" << State();
    Release(c.licence);

    // The log is read after the process has ended on either path, so it is complete. The checks
    // inside are EXPECT, because a fatal ASSERT returns void and would not compile in a lambda
    // that returns a string.
    const std::string log = [&] {
        if (std::string(c.licence) != "ok") {
            EXPECT_EQ(first.Wait(), 0) << "the program did not end after the declined licence" << State();
            return ReadWholeFile(LogPath());
        }
        EXPECT_TRUE(first.WaitForDialog("User Login\t")) << "the program did not become ready" << State();
        EXPECT_EQ(first.Terminate(), 0) << State();
        return ReadWholeFile(LogPath());
    }();
    const std::string pending = std::string("Keeping the link from outside until the next login: https://") +
                                PV_SITE_HOST + "/file/abc123\n";
    const std::string dropped =
        "The program ends before it is ready; the link from outside is not taken: parcelvia://abc123\n";
    if (std::string(c.licence) == "ok") {
        const auto ready = log.find("Correctly initialized the pipe thread.\n");
        ASSERT_NE(ready, std::string::npos) << log;
        ASSERT_NE(log.find(pending), std::string::npos) << "the link was lost:\n" << log;
        EXPECT_LT(ready, log.find(pending)) << "not taken once ready:\n" << log;
        // The first and the last occurrence are the same, so the line appears exactly once. The
        // ASSERT above has already ruled out that both searches found nothing.
        EXPECT_EQ(log.find(pending), log.rfind(pending)) << "taken twice:\n" << log;
        EXPECT_EQ(log.find(dropped), std::string::npos) << log;
        // The questions of a first start, the link question answered by the default.
        EXPECT_EQ(Dialogs(),
                  "Licence agreement\t\nAssociate parcelvia:// links.\t\n"
                  "Changes and news in this release\t\nUser Login\t\n");
    } else {
        EXPECT_NE(log.find(dropped), std::string::npos) << log;
        EXPECT_EQ(log.find(pending), std::string::npos) << log;
        EXPECT_EQ(Dialogs(), "Licence agreement\t\n");
    }
    // Holds for both answers. The line expected after a declined licence says "is not taken", so
    // it does not trip this search.
    EXPECT_EQ(log.find("was not taken"), std::string::npos) << log;
}

// The launcher case passes the link without a pipeline token, unlike the two second starts.
// Declining the licence is tried with a second start.
INSTANTIATE_TEST_SUITE_P(
    Senders, LinkDuringFirstStart,
    ::testing::Values(EarlyLinkCase{"second_start",
                                    PVGUI_APP_TESTKEY_PATH,
                                    {"-pipeline", kToken, "-addlink", "parcelvia://abc123"},
                                    "ok"},
                      EarlyLinkCase{"launcher", PV_LAUNCHER_PATH, {"-addlink", "parcelvia://abc123"}, "ok"},
                      EarlyLinkCase{"second_start_licence_declined",
                                    PVGUI_APP_TESTKEY_PATH,
                                    {"-pipeline", kToken, "-addlink", "parcelvia://abc123"},
                                    "cancel"}));

// A start that finds another instance which drops its link unanswered ends
// with a failure rather than claiming that the link was handed over.
TEST_F(ProgramTest, SecondStartWhoseLinkIsNotTakenFails) {
    pvtest::MuteLinkSocket mute(folder.File("runtime") + "/" + pvplatform::kMessageSocketName);
    ASSERT_TRUE(mute.IsBound());
    ProgramRun second(folder);
    EXPECT_EQ(second.Run({"-pipeline", kToken, "-addlink", "parcelvia://abc123"}), 1);
    mute.Join();
    EXPECT_EQ(Dialogs(), "");
}

// A stored password the service refuses: the login's error box, then the
// login dialog to type another one.
TEST_F(ProgramTest, WrongStoredPasswordLeadsToTheLoginDialog) {
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder);
    ASSERT_FALSE(service.Value("endpoint").empty());
    const pvplatform::SecretStore secrets(folder.File("home/.config/Parcelvia Trovel/secret.key"));
    std::string error;
    // Encrypted with the key file in the settings folder of the test's home, so the program
    // started in that home can recover it. The settings get this protected form, not the plain
    // text.
    const auto password = secrets.Protect("not-the-password", &error);
    ASSERT_TRUE(password) << error;
    PresetConfig("ServiceEndpoint=" + service.Value("endpoint") + "\nServiceCAFile=" + service.Value("ca") +
                 "\nUserName=" + LocalServiceProcess::kEmail + "\nUserPassword=" + *password + "\n");
    ProgramRun run(folder);
    run.Start({"-pipeline", kToken});
    ASSERT_TRUE(run.WaitForDialog("User Login\t")) << Dialogs();
    EXPECT_EQ(run.Terminate(), 0);
    // Both dialogs in one exact record: the error comes first, then the login dialog, and nothing
    // else is shown.
    EXPECT_EQ(Dialogs(),
              "Login error\tAuthentication failure. Please check your Email/password and try again.\nUser "
              "Login\t\n");
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_NE(log.find("Login attempt failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("not-the-password"), std::string::npos) << "the password reached the log";
}

enum class CloseBy { Signal, CloseBox };

void PrintTo(CloseBy by, std::ostream* out) {
    *out << (by == CloseBy::Signal ? "SIGTERM" : "close box");
}

class LoggedInClose : public ProgramTest, public ::testing::WithParamInterface<CloseBy> {};

// Logged in with the stored account, closed as a user or the session would:
// the logout's result is answered and the program ends through its normal
// exit, with nothing left behind.
TEST_P(LoggedInClose, EndsThroughTheNormalExit) {
    LocalServiceProcess service(PV_LOCALSERVICE_PATH, folder);
    ASSERT_FALSE(service.Value("endpoint").empty());
    const pvplatform::SecretStore secrets(folder.File("home/.config/Parcelvia Trovel/secret.key"));
    std::string error;
    const auto password = secrets.Protect(LocalServiceProcess::kPassword, &error);
    ASSERT_TRUE(password) << error;
    PresetConfig("ServiceEndpoint=" + service.Value("endpoint") + "\nServiceCAFile=" + service.Value("ca") +
                 "\nUserName=" + LocalServiceProcess::kEmail + "\nUserPassword=" + *password + "\n");
    ProgramRun run(folder);
    run.Start({"-pipeline", kToken});
    // Closing before this line would test a shutdown without a login, where there is no logout
    // whose result must be answered.
    ASSERT_TRUE(run.WaitForLog("Login successful\n")) << ReadWholeFile(LogPath());
    if (GetParam() == CloseBy::Signal) {
        EXPECT_EQ(run.Terminate(), 0);
    } else {
        // Pressing the close box gives no exit status, so Wait collects it afterwards. Terminate
        // in the other branch does both steps at once.
        ASSERT_TRUE(PressCloseBox(run.Pid(), "Parcelvia Trovel "));
        EXPECT_EQ(run.Wait(), 0);
    }
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_EQ(log.find(LocalServiceProcess::kPassword), std::string::npos) << "the password reached the log";
    for (const char* line :
         {"Result of call 3 acknowledged while closing\n", "Finished waiting for API threads (0 left)\n",
          "Ending through the normal exit\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    // Signs of an unclean end: a result thrown away, or a worker that outlived the shutdown.
    for (const char* line : {"dropped while not running", "Workers left behind", "Thread left running"}) {
        EXPECT_EQ(log.find(line), std::string::npos) << line << log;
    }
    EXPECT_EQ(Dialogs(), "");
    // The windows were laid out without the toolkit complaining.
    EXPECT_EQ(Stderr().find("-CRITICAL"), std::string::npos) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(Closes, LoggedInClose, ::testing::Values(CloseBy::Signal, CloseBy::CloseBox));

// An abort on the main thread (the C library's answer to a damaged heap) is
// reported and ends the program like any crash, not with the abort's own status.
TEST_F(ProgramTest, AnAbortLeavesADumpAndTheCrashStatus) {
    PresetConfig();
    ProgramRun run(folder);
    run.UseCommands();
    run.Start({"-pipeline", kToken});
    ASSERT_TRUE(run.WaitForDialog("User Login\t"));
    ASSERT_TRUE(run.Command("abort", false));
    // This code has to come from an exit the program makes itself, since a process killed by
    // SIGABRT ends by signal and has no exit code.
    EXPECT_EQ(run.Wait(), 251);
    // The "(nil)" is how the C library prints a null pointer with %p, so the line reports a null
    // thread object, which here stands for the main thread.
    EXPECT_NE(ReadWholeFile(LogPath()).find("MSW Top filter called from wx thread: (nil)\n"),
              std::string::npos)
        << ReadWholeFile(LogPath());
    EXPECT_NE(ReadWholeFile(folder.File("work/memory_dump.dmp")).find("signal: 6 (SIGABRT)\n"),
              std::string::npos);
}

// A login whose reply never comes: the shutdown gives up on its worker after
// its rounds and the process still ends, with the log and settings written.
TEST_F(ProgramTest, StalledWorkerIsLeftBehindAndTheProgramEnds) {
    pvtest::SilentAcceptor service;
    ASSERT_NE(service.Port(), 0);
    const pvplatform::SecretStore secrets(folder.File("home/.config/Parcelvia Trovel/secret.key"));
    std::string error;
    const auto password = secrets.Protect("trovel-demo", &error);
    ASSERT_TRUE(password) << error;
    PresetConfig("ServiceEndpoint=https://127.0.0.1:" + std::to_string(service.Port()) +
                 "/rest/\nUserName=demo@parcelvia.localhost\nUserPassword=" + *password + "\n");
    ProgramRun run(folder);
    run.Start({"-pipeline", kToken});
    ASSERT_TRUE(run.WaitForLog("Correctly initialized the pipe thread.\n"));
    // The status is 0 although a worker was left behind, so giving up on it does not count as a
    // failure.
    EXPECT_EQ(run.Terminate(), 0);
    // Closed after the program has ended. Closing it earlier would break the connection and could
    // free the worker whose stall is being tested.
    service.Close();
    const std::string log = ReadWholeFile(LogPath());
    EXPECT_NE(log.find("There are 1 threads left, waiting\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Thread left running (timeout / give up): "), std::string::npos);
    EXPECT_NE(log.find("Finished waiting for API threads (1 left)\n"), std::string::npos);
    EXPECT_NE(log.find("Workers left behind: ending at once, without the clean-up\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile(ConfigPath()).find("Lastversion=1.6.3"), std::string::npos);
}

// --- self-update ---

struct KeyPair {
    // The deleter is a plain function pointer and has to be given here, as a unique_ptr of this
    // type has no default constructor. It also makes a KeyPair movable but not copyable.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    static KeyPair Make() {
        KeyPair pair;
        pair.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        return pair;
    }
    void WritePublic(const std::string& path) const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "w"), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key.get());
    }
    // Signs in two calls: the first passes a null buffer and gets the length, 64 bytes for
    // Ed25519, and the second fills a string of that size. The digest stays null because Ed25519
    // does its own hashing and accepts none.
    std::string Sign(const std::string& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        size_t length = 0;
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size());
        std::string signature(length, '\0');
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        signature.resize(length);
        return signature;
    }
};

class SelfUpdateTest : public ProgramTest {
protected:
    // The base set-up comes first, since the files below go into its folder. No signature is
    // written, so an update is unsigned until a test calls Sign.
    void SetUp() override {
        ProgramTest::SetUp();
        PresetConfig();
        trusted.WritePublic(folder.File("update-key.pem"));
        WriteWholeFile(folder.File("work/new_windows_version.zip"), kArchive);
        WriteWholeFile(folder.File("work/update.dat"), kUpdater);
    }
    // Signs the updater and the archive.
    void Sign(const KeyPair& with) {
        WriteWholeFile(folder.File("work/update.dat.sig"), with.Sign(kUpdater));
        SignArchive(with, kArchive);
    }
    void SignArchive(const KeyPair& with, const std::string& content) {
        WriteWholeFile(folder.File("work/new_windows_version.zip.sig"), with.Sign(content));
    }
    ProgramRun TestKeyRun() {
        ProgramRun run(folder);
        // Gives the program the public half of the trusted key. A run without this setting has no
        // update key at all.
        run.Set("PV_TEST_UPDATE_PUBKEY_FILE", folder.File("update-key.pem"));
        run.Set("UPDATER_MARKER", folder.File("updater-ran"));
        return run;
    }
    // Starts, expects the refusal, and closes the program that went on.
    void ExpectRefused(ProgramRun& run) {
        run.Start({"-pipeline", kToken});
        ASSERT_TRUE(run.WaitForLog("Correctly initialized the pipe thread.\n"));
        EXPECT_EQ(run.Terminate(), 0);
        EXPECT_NE(Dialogs().find("Message\tFailed to update the Parcelvia Trovel. Please contact your system "
                                 "administrator.\n"),
                  std::string::npos)
            << Dialogs();
        EXPECT_FALSE(FileExists(folder.File("work/update.dat")));
        EXPECT_FALSE(FileExists(folder.File("updater-ran")));
        EXPECT_NE(ReadWholeFile(LogPath()).find("Self-update refused"), std::string::npos);
    }

    // Records its arguments and the archive it finds beside itself.
    static constexpr const char* kUpdater =
        "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$UPDATER_MARKER\"\n"
        "cp \"$(dirname \"$0\")/new_windows_version.zip\" \"$UPDATER_MARKER.zip\"\nexit 0\n";
    static constexpr const char* kArchive = "archive";
    // GoogleTest builds a new fixture object for each test, so each one gets a fresh key pair.
    KeyPair trusted = KeyPair::Make();
};

TEST_F(SelfUpdateTest, SignedUpdateRuns) {
    Sign(trusted);
    ProgramRun run = TestKeyRun();
    // Run waits for the program to end by itself: after a successful update it does not go on to
    // the login.
    EXPECT_EQ(run.Run({"-pipeline", kToken}), 0);
    EXPECT_EQ(Dialogs(),
              "Message\tThe Parcelvia Trovel has been updated correctly. Please restart the application.\n");
    const std::string marker = ReadWholeFile(folder.File("updater-ran"));
    // The script writes its two arguments as "$1|$2", so the part before the bar is the first one,
    // which must be the work folder.
    EXPECT_EQ(marker.substr(0, marker.find('|')), folder.File("work")) << marker;
    EXPECT_EQ(ReadWholeFile(folder.File("updater-ran.zip")), kArchive);
    // A successful update leaves the updater in place, whereas a refused one removes it.
    EXPECT_TRUE(FileExists(folder.File("work/update.dat")));
}

TEST_F(SelfUpdateTest, UpdateSignedByAnotherKeyIsRefused) {
    // Both signatures are valid in themselves, but come from a key the program was not given.
    Sign(KeyPair::Make());
    ProgramRun run = TestKeyRun();
    ExpectRefused(run);
}

// The archive is what gets installed: the updater does not run unless it too
// carries a good signature of the same key.
TEST_F(SelfUpdateTest, ArchiveWithoutAGoodSignatureIsRefused) {
    enum class Spoil { Unsigned, OtherKey, ChangedAfterSigning, UpdaterSignature };
    const struct {
        const char* name;
        Spoil spoil;
    } cases[] = {
        {"unsigned", Spoil::Unsigned},
        {"signed by another key", Spoil::OtherKey},
        {"changed after signing", Spoil::ChangedAfterSigning},
        {"the updater's signature", Spoil::UpdaterSignature},
    };
    const std::string archive = folder.File("work/new_windows_version.zip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(LogPath().c_str());
        ::unlink(folder.File("dialogs.txt").c_str());
        WriteWholeFile(folder.File("work/update.dat"), kUpdater);
        WriteWholeFile(archive, kArchive);
        // Every round starts from a fully valid update, and the switch then spoils one thing. The
        // updater has to be written again as well, because the refusal in the round before deleted
        // it.
        Sign(trusted);
        switch (c.spoil) {
            case Spoil::Unsigned:
                ::unlink((archive + ".sig").c_str());
                break;
            case Spoil::OtherKey:
                SignArchive(KeyPair::Make(), kArchive);
                break;
            case Spoil::ChangedAfterSigning:
                // Same length as the signed "archive" with only the last letter changed, so a
                // check of the size could not notice it.
                WriteWholeFile(archive, "archivf");
                break;
            case Spoil::UpdaterSignature:
                // A genuine signature by the right key, but made over the updater's bytes. It has
                // to fail because it does not match the archive's content.
                SignArchive(trusted, kUpdater);
                break;
        }
        ProgramRun run = TestKeyRun();
        ExpectRefused(run);
        // Naming the archive proves that the refusal came from its check and not from the
        // updater's, whose signature is good in each case.
        EXPECT_NE(ReadWholeFile(LogPath()).find("Self-update refused: new_windows_version.zip"),
                  std::string::npos)
            << ReadWholeFile(LogPath());
    }
}

TEST_F(SelfUpdateTest, UnsignedUpdateIsRefused) {
    // Relies on the set-up having written both files without signatures.
    ProgramRun run = TestKeyRun();
    ExpectRefused(run);
}

TEST_F(SelfUpdateTest, BuildWithoutKeyRefusesEveryUpdate) {
    // The signatures are good, so the missing key is the one reason left for the refusal.
    Sign(trusted);
    ProgramRun run(folder);  // no key file: the test build has no update key
    run.Set("UPDATER_MARKER", folder.File("updater-ran"));
    ExpectRefused(run);
}

}  // namespace
