// parcelvia-trovel as a real process: a copy of it sits in a temporary program
// folder beside a stub pvgui_app that records how it was started.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/init.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "EnvironmentGuard.h"
#include "MessageSocket.h"
#include "MuteLinkSocket.h"
#include "PVAPIEvent.h"
#include "PVWinPipeThread.h"
#include "TempDir.h"
#include "pvbuildconfig.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// The defaults also describe a launcher that could not be started at all.
struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string err;
};

// What the stub recorded: its working folder, then its arguments.
struct StubRecord {
    // Stays false when there is no record file, which is how tests see that the program was not
    // started.
    bool ran = false;
    std::string cwd;
    // Begins with the program's own name, so expected lists must start with its path.
    std::vector<std::string> argv;
};

// Stands in for the program's event handler. Overriding QueueEvent records each link on the
// posting thread itself, so the tests need no event loop; the mutex guards the list between that
// thread and the test.
class LinkRecorder : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        // QueueEvent takes ownership of the event, so it must be freed here, also when something
        // below throws.
        std::unique_ptr<wxEvent> owned(event);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The cast is unchecked: the pipe thread must post nothing but CPVAPIEvent to this
        // handler.
        m_links.push_back(static_cast<CPVAPIEvent*>(event)->GetResultID());
        m_changed.notify_all();
    }
    // The launcher has exited by the time a test asks, and the thread posts
    // before it takes the next client; the limit only guards a broken build.
    std::vector<wxString> WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_links.size() >= count; });
        // Returned after a timeout too, possibly with fewer links than asked for, so callers check
        // the size before indexing.
        return m_links;
    }
    // Does not wait; it serves to show that no further link has come in.
    std::vector<wxString> Links() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_links;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<wxString> m_links;
};

// Each test gets its own program folder, home and runtime folder. m_env is handed to the launcher,
// while m_environment changes this process, where the pipe thread runs; both must name the same
// runtime folder or the two would not meet at one socket.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_temp.Path();
        m_bin = m_root + "/program folder";
        m_home = m_root + "/home";
        m_run = m_root + "/run";
        fs::create_directories(m_bin);
        fs::create_directories(m_home);
        fs::create_directories(m_run);
        // create_directories leaves the mode to the umask, so the runtime folder is made private
        // explicitly.
        chmod(m_run.c_str(), 0700);
        m_launcher = m_bin + "/parcelvia-trovel";
        fs::copy_file(PV_LAUNCHER_PATH, m_launcher);
        fs::copy_file(PV_PROGRAM_STUB_PATH, m_bin + "/pvgui_app");
        m_env = {"HOME=" + m_home, "XDG_RUNTIME_DIR=" + m_run, "PV_STUB_RECORD=" + m_root + "/record",
                 "PATH=/usr/bin:/bin"};
        // The pipe thread of a test finds its socket where the launcher looks.
        m_environment.Set("XDG_RUNTIME_DIR", m_run);
    }

    // Runs even when an ASSERT ended the test early, so a started pipe thread is stopped in that
    // case as well.
    void TearDown() override {
        StopProgram();
        m_environment.Restore();
    }

    // Returns only after the launcher has ended, so its error output is complete when it is read.
    // A failed start is reported here and gives the default Outcome.
    Outcome RunLauncher(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {m_launcher};
        argv.insert(argv.end(), args.begin(), args.end());
        pvtest::ChildOptions options;
        options.environment = m_env;
        options.stderrPath = m_root + "/stderr";
        pvtest::ChildProcess launcher;
        Outcome outcome;
        std::string error;
        if (!launcher.Start(argv, options, &error)) {
            ADD_FAILURE() << "cannot start the launcher: " << error;
            return outcome;
        }
        const int status = launcher.Wait();
        // Every negative result of Wait is folded into the one value -1.
        outcome.status = status >= 0 ? status : -1;
        outcome.err = pvtest::ReadFileBytes(options.stderrPath);
        return outcome;
    }

    // Fields end with a NUL byte, so blanks, line breaks and empty arguments come back unchanged.
    // The first field is the working folder, the rest are the arguments.
    StubRecord ReadRecord() {
        StubRecord record;
        std::ifstream in(m_root + "/record", std::ios::binary);
        if (!in) {
            return record;
        }
        record.ran = true;
        std::getline(in, record.cwd, '\0');
        for (std::string arg; std::getline(in, arg, '\0');) {
            record.argv.push_back(arg);
        }
        return record;
    }

    std::string DefaultStateFolder() const { return m_home + "/.local/state/Parcelvia Trovel"; }

    // A running program's pipe thread, as pvgui_app runs it.
    void StartProgram() {
        CPVWinPipeThread::Hooks hooks;
        hooks.target = &m_links;
        // Polled from the pipe thread, which is why m_running is atomic.
        hooks.isRunning = [this] { return m_running.load(); };
        m_pipe = std::make_unique<CPVWinPipeThread>(hooks, wxTHREAD_JOINABLE);
        ASSERT_TRUE(m_pipe->IsPipeValid());
        ASSERT_EQ(m_pipe->Run(), wxTHREAD_NO_ERROR);
    }

    // Does nothing when no program was started, so TearDown can call it after every test.
    void StopProgram() {
        if (!m_pipe) {
            return;
        }
        // Cleared before the message below: that message wakes the thread, which must then find
        // the flag false. The other way round it could go back to waiting, and Wait would not
        // return.
        m_running = false;
        std::string error;
        EXPECT_TRUE(CPVWinPipeThread::SendNoop(m_pipe->GetSocketPath(), 5000, error)) << error;
        // A joinable wxThread has to be waited for before its object is deleted.
        m_pipe->Wait();
        m_pipe.reset();
    }

    pvtest::TempDir m_temp;
    pvtest::EnvironmentGuard m_environment;
    std::string m_root, m_bin, m_home, m_run, m_launcher;
    std::vector<std::string> m_env;
    std::atomic<bool> m_running{true};
    LinkRecorder m_links;
    // Declared after m_running and m_links, which its hooks use, so that it is destroyed before
    // them.
    std::unique_ptr<CPVWinPipeThread> m_pipe;
};

// lstat looks at the path itself and does not follow a symbolic link. Only the permission bits are
// returned; the file type is masked off.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

}  // namespace

// Checks the exact command line the program receives: the handshake comes first, then the link if
// there is one. The spelling "--addlink" is accepted but passed on as "-addlink".
TEST_F(LauncherTest, StartsTheProgramInTheStateFolderWhenNoneRuns) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> passed;
    } cases[] = {
        {{}, {"-pipeline", PV_HANDSHAKE_TOKEN}},
        {{"-addlink", "parcelvia://abc123"},
         {"-pipeline", PV_HANDSHAKE_TOKEN, "-addlink", "parcelvia://abc123"}},
        {{"--addlink", "file:///tmp/a b\xC3\xA9"},
         {"-pipeline", PV_HANDSHAKE_TOKEN, "-addlink", "file:///tmp/a b\xC3\xA9"}},
        // The upload entry started without a file names no file.
        {{"-addlink", "file://"}, {"-pipeline", PV_HANDSHAKE_TOKEN}},
    };
    for (const auto& c : cases) {
        // A record from the previous case would make a launcher that started nothing look
        // successful.
        fs::remove(m_root + "/record");
        const Outcome outcome = RunLauncher(c.args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // The launcher's process becomes the program, so the status above is the stub's own and
        // the record is finished by now.
        const StubRecord record = ReadRecord();
        ASSERT_TRUE(record.ran) << outcome.err;
        EXPECT_EQ(record.cwd, DefaultStateFolder());
        std::vector<std::string> expected = {m_bin + "/pvgui_app"};
        expected.insert(expected.end(), c.passed.begin(), c.passed.end());
        EXPECT_EQ(record.argv, expected);
    }
    EXPECT_EQ(ModeOf(DefaultStateFolder()), 0700u);
}

TEST_F(LauncherTest, StateFolderFollowsXdgStateHomeAndIsMadePrivate) {
    const std::string state = m_root + "/state";
    fs::create_directories(state + "/Parcelvia Trovel");
    // The folder exists beforehand with a looser mode, so the test shows that the mode is
    // corrected and not just set on creation.
    chmod((state + "/Parcelvia Trovel").c_str(), 0755);
    m_env.push_back("XDG_STATE_HOME=" + state);
    ASSERT_EQ(RunLauncher({}).status, 0);
    EXPECT_EQ(ReadRecord().cwd, state + "/Parcelvia Trovel");
    EXPECT_EQ(ModeOf(state + "/Parcelvia Trovel"), 0700u);

    // A relative value is not a place; the default is used.
    m_env.back() = "XDG_STATE_HOME=relative/state";
    ASSERT_EQ(RunLauncher({}).status, 0);
    EXPECT_EQ(ReadRecord().cwd, DefaultStateFolder());
}

// The link leads to an existing folder the test itself made, so being a link is the only reason
// left for the refusal.
TEST_F(LauncherTest, StateFolderThatIsALinkIsRefused) {
    const std::string elsewhere = m_root + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(m_home + "/.local/state");
    fs::create_symlink(elsewhere, DefaultStateFolder());
    const Outcome outcome = RunLauncher({"-addlink", "parcelvia://abc123"});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("Parcelvia Trovel"), std::string::npos) << outcome.err;
    EXPECT_FALSE(ReadRecord().ran);
}

TEST_F(LauncherTest, HandsTheLinkToTheRunningProgram) {
    StartProgram();
    const std::string links[] = {"parcelvia://abc123", "file:///home/u/\xC3\xA9t\xC3\xA9.txt"};
    for (const auto& link : links) {
        const Outcome outcome = RunLauncher({"-addlink", link});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
    }
    // The launchers ran one after the other, so the links arrive in the order they were sent.
    const auto received = m_links.WaitFor(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "parcelvia://abc123");
    EXPECT_EQ(received[1], wxString::FromUTF8(links[1]));

    // Without a link there is nothing to hand over; the program is not started twice.
    const Outcome bare = RunLauncher({});
    EXPECT_EQ(bare.status, 0);
    EXPECT_NE(bare.err.find("already running"), std::string::npos) << bare.err;
    EXPECT_FALSE(ReadRecord().ran);
    EXPECT_EQ(m_links.Links().size(), 2u);
}

TEST_F(LauncherTest, BadArgumentsAreRefusedWithAReason) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-addlink"}, "needs a link"},
        {{"-bogus"}, "unknown argument"},
        {{"-addlink", "a", "-addlink", "b"}, "only one link"},
        {{"-addlink", ""}, "empty"},
        {{"-addlink", "-pipeline"}, "cannot begin"},
        {{"-addlink", "file:///" + std::string(pvplatform::kMaxAddLinkBytes, 'x')}, "longer than"},
        {{"-addlink", "file:///tmp/caf\xE9"}, "not valid UTF-8"},
        {{"-addlink", "parcelvia://abc\xC3"}, "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunLauncher(c.args);
        EXPECT_EQ(outcome.status, 2) << c.says;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    }
    // The record is not removed between the cases, so this one check covers all of them.
    EXPECT_FALSE(ReadRecord().ran);
}

TEST_F(LauncherTest, ProgramThatDoesNotAnswerIsAnError) {
    // Something owns the socket but closes each connection without a reply.
    pvtest::MuteLinkSocket mute(m_run + "/" + pvplatform::kMessageSocketName);
    ASSERT_TRUE(mute.IsBound());
    const Outcome outcome = RunLauncher({"-addlink", "parcelvia://abc123"});
    mute.Join();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("did not answer"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("the link was not handed over"), std::string::npos) << outcome.err;
    // An owned socket counts as a running program even when it stays silent, so no second one is
    // started.
    EXPECT_FALSE(ReadRecord().ran);
}

// No socket exists, so the launcher tries to start the program and must report the failure.
TEST_F(LauncherTest, MissingProgramIsAnError) {
    fs::remove(m_bin + "/pvgui_app");
    const Outcome outcome = RunLauncher({"-addlink", "parcelvia://abc123"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("cannot start"), std::string::npos) << outcome.err;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // wxWidgets has to be initialised before the pipe threads run and stay so until the last test
    // has ended, hence a main of its own.
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
