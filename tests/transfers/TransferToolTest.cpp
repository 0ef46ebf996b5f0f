// pv-transfer as a process against the local service: whole files in both
// directions, a file server that ignores ranges, and a join killed at each of
// its steps and run again. No run may exit 0 with a wrong file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HiddenNames.h"
#include "LocalServiceTest.h"
#include "PatternBytes.h"
#include "ProgramOutput.h"
#include "SilentAcceptor.h"
#include "libparcelviaapi.h"

// Runs the pv-transfer program as a child process and judges it by its exit code, the key=value
// lines it prints, the files it leaves on disk and the requests the local service recorded. Files
// are put straight into the service's model, and service faults, expired sessions or a full disk
// are arranged around the run. The join tests first kill a special build at a named step and then
// let the normal program finish from the parts on disk. Runs in one test share the same two output
// files, so they go one after another.
extern char** environ;

namespace {

using pvtest::ReadFileBytes;
using pvtest::ReadTree;

// Adds to the local service what a run of the program needs: its arguments, files in the service's
// model and folders to download into. The results of a run come back in a ProgramRun, because the
// next run writes to the same out.txt and err.txt.
class TransferTool : public pvtest::LocalServiceTest {
protected:
    // The connection and account options come first, so args has to begin with the command, such
    // as "download". The password is not among them and is handed over separately.
    std::vector<std::string> Argv(const char* program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program,    "--endpoint", Endpoint(), "--cafile", CaFile(),
                                         "--domain", "localhost",  "--user",   kEmail};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    pvtest::ProgramRun Run(const std::vector<std::string>& args) {
        return pvtest::RunWithPassword(Argv(PV_TRANSFER_PROGRAM, args), kPassword, Temp().File("out.txt"),
                                       Temp().File("err.txt"));
    }
    // Puts a file into the account's root folder without an upload. The reference is used only
    // inside the callback, and what leaves it is a copy of the id.
    std::string Store(const std::string& name, const std::string& bytes) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, name, bytes);
            file.folder_id = "0";
            return file.id;
        });
    }
    std::string Stored(const std::string& id) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            const pvlocal::StoredFile* file = model.Transfers().FindFile(id);
            return file != nullptr ? file->bytes->ReadAll() : std::string("<none>");
        });
    }
    // The folder lies in the test's temporary directory. A test that loops adds a number to the
    // name so that each pass starts with an empty folder.
    std::string Folder(const std::string& name) {
        const std::string path = Temp().File(name);
        mkdir(path.c_str(), 0700);
        return path;
    }
    // Gives what follows the first "path=", five characters long, up to the end of its line. An
    // empty result means the program reported no file, which the failure tests check for. If the
    // last line has no newline, substr cuts the oversized length down to what is there.
    static std::string PathLine(const std::string& out) {
        const size_t at = out.find("path=");
        if (at == std::string::npos) {
            return std::string();
        }
        const size_t end = out.find('\n', at);
        return out.substr(at + 5, end - at - 5);
    }
    static bool Exists(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    }
};

TEST_F(TransferTool, DownloadsByIdInFourPartsAndInOne) {
    // The 77 extra bytes keep the size from dividing by four, so the parts cannot all have the
    // same length.
    const std::string data = pvtest::PatternBytes(5 * 1048576 + 77, 99);
    const std::string id = Store("big file.bin", data);
    for (const char* parts : {"4", "1"}) {
        const std::string dir = Folder(std::string("dl") + parts);
        const pvtest::ProgramRun run = Run({"download", id, "-d", dir, "--parts", parts});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(PathLine(run.out), dir + "/big file.bin");
        // Compared as a bool so that a mismatch does not print five megabytes.
        EXPECT_TRUE(ReadFileBytes(dir + "/big file.bin") == data) << parts;
        // The part files carry the service's id in their names and must be gone after a success.
        // All four numbers are tried for the single-part run too.
        for (int n = 0; n < 4; ++n) {
            EXPECT_FALSE(Exists(dir + "/big file.bin." + id + ".part" + std::to_string(n)));
        }
    }
    // Four parts ask four ranges and one part one, each naming its last byte.
    int ranged = 0;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        const std::string range = request.Header("Range");
        if (!range.empty()) {
            ++ranged;
            EXPECT_NE(range.back(), '-') << range;
        }
    }
    // The service recorded both runs: four ranges from the first and one from the second.
    EXPECT_EQ(ranged, 5);
}

TEST_F(TransferTool, DownloadsAnAddressWithoutLoggingIn) {
    const std::string data = pvtest::PatternBytes(3000, 5);
    const std::string id = Store("small.txt", data);
    libpvapi::DownloadInfo info;
    std::string url;
    {
        // The library asks for the link with the test's own session, so the program under test
        // needs no account. The braces end this connection before the program runs.
        libpvapi::ServiceAPI api("test", libpvapi::ProxyInfo(), Endpoint());
        api.SetCAFile(CaFile());
        api.SetServiceDomain("localhost");
        ASSERT_EQ(api.DownloadGetInfo(LoginSessionKey(), id, &info, "").GetResult(), 0);
        url = info.url;
    }
    const std::string dir = Folder("byurl");
    // The run gets no endpoint, no user and an empty password. The size is passed along because
    // the run has no file id with which to ask the service for it.
    const pvtest::ProgramRun run =
        pvtest::RunWithPassword({PV_TRANSFER_PROGRAM, "--cafile", CaFile(), "--domain", "localhost",
                                 "download", "--url", url, "--size", std::to_string(data.size()), "-d", dir},
                                "", Temp().File("out.txt"), Temp().File("err.txt"));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(ReadFileBytes(PathLine(run.out)) == data);
}

// An address given on the command line is fetched only over https (the
// endpoint here is https), whatever the letter case of its scheme; any
// other is refused before a connection.
TEST_F(TransferTool, OnlyAnHttpsAddressIsFetched) {
    const std::string data = pvtest::PatternBytes(3000, 6);
    const std::string id = Store("small.txt", data);
    std::string link;
    {
        libpvapi::ServiceAPI api("test", libpvapi::ProxyInfo(), Endpoint());
        api.SetCAFile(CaFile());
        api.SetServiceDomain("localhost");
        libpvapi::DownloadInfo info;
        ASSERT_EQ(api.DownloadGetInfo(LoginSessionKey(), id, &info, "").GetResult(), 0);
        link = info.url;
    }
    // Listens on a plain port, so that a connection made in spite of the refusal would be noticed
    // below.
    const pvtest::SilentAcceptor plain;
    const std::string plainPort = std::to_string(plain.Port());
    // The file really exists, so the refusal in that case cannot come from a missing file.
    const std::string secret = Temp().Write("secret.txt", "a local file");
    struct Case {
        const char* what;
        std::string url;
        bool fetched;
    };
    // The last address replaces the first five letters of the real link, "https", by capitals and
    // leaves the rest as it was. The blank in front of the otherwise good link must be refused and
    // not trimmed.
    const Case cases[] = {
        {"plain http", "http://fs1.localhost:" + plainPort + "/dl/t0k3n/small.txt", false},
        {"ftp", "ftp://127.0.0.1:" + plainPort + "/dl/t0k3n/small.txt", false},
        {"a local file", "file://" + secret, false},
        {"a blank before https", " " + link, false},
        {"upper-case https", "HTTPS" + link.substr(5), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = Folder("address" + std::to_string(n++));
        const pvtest::ProgramRun run = pvtest::RunWithPassword(
            {PV_TRANSFER_PROGRAM, "--cafile", CaFile(), "--domain", "localhost", "download", "--url", c.url,
             "--size", std::to_string(data.size()), "-d", dir},
            "", Temp().File("out.txt"), Temp().File("err.txt"));
        if (c.fetched) {
            ASSERT_EQ(run.exit_code, 0) << run.err;
            EXPECT_TRUE(ReadFileBytes(dir + "/small.txt") == data);
            continue;
        }
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find("error: Download address refused: the file comes only from an https address"),
                  std::string::npos)
            << run.err;
        // The made-up addresses carry this token, and the refusal must not repeat it in its
        // message.
        EXPECT_EQ(run.err.find("t0k3n"), std::string::npos) << run.err;
        std::map<std::string, std::string> made;
        ReadTree(dir, "", made);
        // Not even an empty part file may be left by a refused address.
        EXPECT_TRUE(made.empty());
        // A waiting connection makes a listening socket readable. The program has already ended,
        // so a timeout of zero is enough: a connection it had made would be in the queue by now.
        pollfd waiting{plain.Fd(), POLLIN, 0};
        EXPECT_EQ(poll(&waiting, 1, 0), 0) << "something connected to the plain port";
    }
}

TEST_F(TransferTool, UploadArrivesWhole) {
    const std::string data = pvtest::PatternBytes(2 * 1048576 + 5, 7);
    const std::string source = Temp().Write("up.bin", data);
    const pvtest::ProgramRun run = Run({"upload", source});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    bool found = false;
    // Name and content have to match in the same file of the root folder. The answer travels
    // through found; the returned 0 only gives WithModel a result.
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        for (const pvlocal::StoredFile* file : model.Transfers().FilesIn(kEmail, "0")) {
            found = found || (file->name == "up.bin" && file->bytes->ReadAll() == data);
        }
        return 0;
    });
    EXPECT_TRUE(found);
}

// Works like PathLine for a key of choice. For "files=200" followed by a newline the match is at 0
// and the newline at 9, so 9 - 0 - 5 - 1 = 3 characters are taken: "200". The first place where
// the key and its equals sign stand together counts, even in the middle of a line.
std::string Line(const std::string& out, const std::string& key) {
    const size_t at = out.find(key + "=");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t end = out.find('\n', at);
    return out.substr(at + key.size() + 1, end - at - key.size() - 1);
}

TEST_F(TransferTool, AFolderTreeGoesUpAndComesBackTheSame) {
    // 200 files in a tree three levels deep, an empty folder among them.
    const std::string source = Temp().File("tree");
    mkdir(source.c_str(), 0700);
    int files = 0;
    for (int f = 0; f < 8; ++f) {
        const std::string folder = source + "/folder " + std::to_string(f);
        mkdir(folder.c_str(), 0700);
        for (int n = 0; n < 20; ++n, ++files) {
            // The remainder is taken before the 1 is added, so sizes run from 1 to 9000 and none
            // of these files is empty. The running number is also the seed, which gives
            // neighbouring files different content.
            pvtest::WriteFileBytes(folder + "/file-" + std::to_string(n) + ".dat",
                                   pvtest::PatternBytes(1 + static_cast<size_t>(files) * 97 % 9000,
                                                        static_cast<uint32_t>(files)));
        }
        const std::string deeper = folder + "/deeper";
        mkdir(deeper.c_str(), 0700);
        for (int n = 0; n < 4; ++n, ++files) {
            pvtest::WriteFileBytes(
                deeper + "/d" + std::to_string(n),
                pvtest::PatternBytes(10 + static_cast<size_t>(n), static_cast<uint32_t>(files)));
        }
    }
    mkdir((source + "/empty").c_str(), 0700);
    // The folders hold 8 * (20 + 4) = 192 files, so eight more at the top make the 200 that both
    // runs must report.
    for (; files < 200; ++files) {
        pvtest::WriteFileBytes(source + "/top-" + std::to_string(files) + ".txt",
                               "top " + std::to_string(files));
    }
    pvtest::WriteFileBytes(source + "/nothing", "");  // empty: reported and left out
    const pvtest::ProgramRun up = Run({"upload", source, "--subfolders", "--jobs", "4"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(Line(up.out, "files"), "200");
    const std::string id = Line(up.out, "folder");
    // Fatal because the download below cannot ask for a folder without its id.
    ASSERT_FALSE(id.empty()) << up.out;

    const std::string target = Folder("back");
    const pvtest::ProgramRun down =
        Run({"download", "--folder", id, "-d", target, "--subfolders", "--jobs", "4"});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    // The downloaded folder appears under its own name inside the target and does not spill its
    // content there.
    EXPECT_EQ(Line(down.out, "path"), target + "/tree");
    EXPECT_EQ(Line(down.out, "files"), "200");
    std::map<std::string, std::string> sent;
    std::map<std::string, std::string> received;
    ReadTree(source, "", sent);
    ReadTree(target + "/tree", "", received);
    // The empty file was left out of the upload, so it cannot come back and is taken out of the
    // expected tree.
    sent.erase("/nothing");
    // The sizes are compared first because they give a readable number, while the comparison of
    // the trees only says true or false.
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

// The folder a download goes to is often the home folder, where a hidden
// file or folder named by whoever uploaded it would be run or read at the
// next login (".bash_login", ".config/autostart"): the top-level item a
// download makes is never hidden, and never merges into the user's own.
TEST_F(TransferTool, NoServiceNameMakesAHiddenItemAtTheTopOfTheChosenFolder) {
    int n = 0;
    for (const pvtest::HiddenNameCase& c : pvtest::kHiddenNameCases) {
        SCOPED_TRACE(c.name);
        const std::string home = Folder("home" + std::to_string(n++));
        // The expected tree begins with what the home folder held before the run. Anything the
        // download merges into or overwrites there shows up as a difference at the end.
        std::map<std::string, std::string> expected = pvtest::MakeHomeWithConfig(home);
        const std::string bytes = std::string("from the service: ") + c.name;
        pvtest::ProgramRun run;
        if (c.folder) {
            // The awkward name goes on the top folder, with "autostart" and a .desktop file
            // beneath it, so merging into a .config folder of the user's would place a file that
            // is run at login.
            const std::string id = Service().WithModel([&](pvlocal::ServiceModel& model) {
                const std::string top = model.Content().AddFolder(pvlocal::OwnerKey(kEmail), c.name, "0").id;
                const std::string inner =
                    model.Content().AddFolder(pvlocal::OwnerKey(kEmail), "autostart", top).id;
                model.Transfers().AddFile(kEmail, "x.desktop", bytes).folder_id = inner;
                return top;
            });
            run = Run({"download", "--folder", id, "-d", home, "--subfolders"});
        } else {
            run = Run({"download", Store(c.name, bytes), "-d", home});
        }
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // The program has to report the local name it chose, not the one the service gave.
        EXPECT_EQ(PathLine(run.out), home + "/" + c.local);
        std::map<std::string, std::string> tree;
        ReadTree(home, "", tree);
        pvtest::AddDownloaded(c, bytes, expected);
        // The whole tree is compared, so an extra file, a lost one and a changed one all fail
        // here.
        EXPECT_EQ(tree, expected);
    }
}

TEST_F(TransferTool, AFileServerIgnoringRangesErrorsTheTransferWithItsPartsKept) {
    const std::string data = pvtest::PatternBytes(4 * 1048576, 3);
    const std::string id = Store("ranged.bin", data);
    pvlocal::RequestMatch files;
    files.http_method = "GET";
    // The fault is set for a hundred GET requests, so that retries meet the same server behaviour
    // as the first attempts.
    Service().Faults().IgnoreRangeNext(100, files);
    const std::string dir = Folder("norange");
    const pvtest::ProgramRun run = Run({"download", id, "-d", dir});
    EXPECT_NE(run.exit_code, 0);
    // A server that ignores the range sends the whole file for each part. Joining such answers
    // would give a wrong file, so none may appear under the final name.
    EXPECT_FALSE(Exists(dir + "/ranged.bin"));
    EXPECT_EQ(PathLine(run.out), "");
}

TEST_F(TransferTool, ASessionThatExpiresIsRenewedWithTheSameAccountAndTheTransferGoesOn) {
    const std::string data = pvtest::PatternBytes(3 * 1048576 + 1, 4);
    const std::string id = Store("renewed.bin", data);
    const std::string dir = Folder("renew");
    // The first two logins are answered only after every session has
    // expired: the key each of them hands out is dead on arrival.
    pvlocal::RequestMatch logins;
    logins.rest_method = "auth.login";
    Service().Faults().HoldNext("login1", 1, logins);
    Service().Faults().HoldNext("login2", 1, logins);
    pvtest::ProgramRun run;
    // Run returns only when the program has ended, while the held logins must be released in the
    // meantime. The program therefore runs on a thread of its own.
    std::thread tool([&] { run = Run({"download", id, "-d", dir}); });
    for (const char* tag : {"login1", "login2"}) {
        // Not a fatal check: returning from here would destroy a thread that is still joinable,
        // which ends the whole test process.
        EXPECT_TRUE(Service().Faults().WaitForHeld(tag, 1, std::chrono::seconds(60))) << tag;
        // The order matters. Expiring waits until the login is held, and the release comes last,
        // so that the answer carries a key that is already useless.
        Service().ExpireAllSessions();
        Service().Faults().ReleaseHeld(tag);
    }
    // Only after the join may run be read, since the thread writes it.
    tool.join();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(ReadFileBytes(dir + "/renewed.bin") == data);
    int logins_seen = 0;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.Param("method") == "auth.login") {
            ++logins_seen;
            EXPECT_EQ(request.Param("user_name"), kEmail);
        }
    }
    // Two logins gave dead keys and the third one carried the transfer to its end. More would mean
    // that the program renewed a session that still worked.
    EXPECT_EQ(logins_seen, 3);
}

// The program run with `dir` on a small disk of its own: a tmpfs of `kib`
// KiB mounted over it in a mount namespace of the run's own, so that nothing
// is mounted for anyone else and nothing stays mounted after it.
std::vector<std::string> OnSmallDisk(const std::string& dir, int kib, const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped = {"/usr/bin/unshare"};
    // An ordinary user may mount only inside a user namespace in which it appears as root; real
    // root needs no such mapping.
    if (geteuid() != 0) {
        wrapped.push_back("--map-root-user");
    }
    // After -c and the script, the shell takes dir as "$0" and the program with its arguments as
    // "$@", so paths with blanks need no quoting of their own. The exec puts the program in the
    // shell's place, and its exit code becomes that of the run. If the mount fails, the program is
    // not started at all.
    for (const std::string& arg :
         {std::string("--mount"), std::string("--propagation"), std::string("private"),
          std::string("/bin/sh"), std::string("-c"),
          "mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs \"$0\" && exec \"$@\"", dir}) {
        wrapped.push_back(arg);
    }
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// A download onto a disk that fills up ends with the system's reason and the
// part file that could not be written, not with a connection failure: with
// four parts (the disk fills while they arrive) and with one part small
// enough that the disk fills only when its last bytes are written out.
TEST_F(TransferTool, ADownloadOntoAFullDiskSaysSoAndNamesItsPartFile) {
    const std::string probeDir = Folder("probe");
    // Tries the same wrapping with a program that does nothing, so that a machine which forbids
    // such mounts skips the test and does not fail it.
    const pvtest::ProgramRun probe = pvtest::RunWithPassword(OnSmallDisk(probeDir, 64, {"/bin/true"}), "",
                                                             Temp().File("out.txt"), Temp().File("err.txt"));
    if (probe.exit_code != 0) {
        GTEST_SKIP() << "no small disk of its own can be mounted here: " << probe.err;
    }
    struct Case {
        const char* what;
        size_t size;
    };
    // Both sizes are well above the 256 KiB disk, which holds 262144 bytes.
    const Case cases[] = {
        {"four parts", 4 * 1048576 + 5},
        {"one part", 700000},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round has its own file name. The error expected below stops at ".part" without a
        // number, since any of the four parts may be the first to find the disk full.
        const std::string name = "full" + std::to_string(++round) + ".bin";
        const std::string id = Store(name, pvtest::PatternBytes(c.size, 11));
        const std::string dir = Folder("disk" + std::to_string(round));
        // The mount disappears with the run and takes the part files along, so only the exit code
        // and the output can be checked. The output files lie outside the small disk and can still
        // be written.
        const pvtest::ProgramRun run = pvtest::RunWithPassword(
            OnSmallDisk(dir, 256, Argv(PV_TRANSFER_PROGRAM, {"download", id, "-d", dir})), kPassword,
            Temp().File("out.txt"), Temp().File("err.txt"));
        EXPECT_EQ(run.exit_code, 1) << run.err;
        // The error line, after the message the transfer showed.
        EXPECT_NE(
            run.err.find("\nerror: Can't write the downloaded file " + dir + "/" + name + "." + id + ".part"),
            std::string::npos)
            << run.err;
        // This is the system's text for ENOSPC. It has to come through to the user, because a
        // message about the connection would send them looking in the wrong place.
        EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("connection"), std::string::npos) << run.err;
        EXPECT_EQ(PathLine(run.out), "");
    }
}

// The parameter is the name of the step at which the first run is stopped.
class TransferToolJoinSteps : public TransferTool, public ::testing::WithParamInterface<const char*> {};

// Starts the test build stopped at a step, waits until it says it is there,
// kills it, and answers whether it got there.
bool KillAtStep(const std::vector<std::string>& argv, const char* step, const std::string& outPath) {
    // posix_spawn takes arrays of plain char pointers. These point into argv's strings, which
    // outlive the call, and a null pointer has to close the array.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back(std::string("PV_TRANSFER_STOP_AT=") + step);
    env.push_back(std::string("PV_PASSWORD=") + pvtest::LocalServiceTest::kPassword);
    // Filled only once env is complete, because a later push_back could move the strings and leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's standard output becomes the write end of the pipe. The read end is closed in
    // the child, as only the test reads.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The test has to give up its own write end. Otherwise read would never report the end of the
    // output, and a program that ends without reaching the step would hang the test.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    // Reading blocks until the program prints its step line or ends.
    std::string out;
    char buffer[256];
    ssize_t got = 0;
    // Output may come in pieces, so it is gathered until a step line shows up. A result of 0 or
    // below means that the program closed its output or that reading failed.
    while (out.find("step=") == std::string::npos && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<size_t>(got));
    }
    const bool reached = out.find(std::string("step=") + step) != std::string::npos;
    // SIGKILL cannot be caught, so the program gets no chance to tidy up. If it has already ended,
    // the signal does no harm: its process id stays reserved until waitpid collects it.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(pipeFds[0]);
    // The output is kept only for looking at after a failure; the answer does not depend on
    // whether this file can be written.
    FILE* file = std::fopen(outPath.c_str(), "w");
    if (file != nullptr) {
        std::fputs(out.c_str(), file);
        std::fclose(file);
    }
    return reached;
}

TEST_P(TransferToolJoinSteps, AKilledJoinEndsWholeWhenRunAgain) {
    const std::string data = pvtest::PatternBytes(3 * 1048576 + 11, 21);
    const std::string id = Store("joined.bin", data);
    const std::string dir = Folder("join");
    ASSERT_TRUE(KillAtStep(Argv(PV_TRANSFER_TESTSTEPS_PROGRAM, {"download", id, "-d", dir}), GetParam(),
                           Temp().File("killed.txt")));
    // At each of the four steps, "renaming" included, the final name must still be free. A file
    // under that name would pass for a finished download.
    EXPECT_FALSE(Exists(dir + "/joined.bin"));
    // The join alone finishes it: nothing is fetched again.
    Service().ClearRequests();
    // The join gets only the target path, the id and the expected size, with no endpoint and no
    // account, so it has to work from the parts on disk.
    const pvtest::ProgramRun run = pvtest::RunWithPassword(
        {PV_TRANSFER_PROGRAM, "join", dir + "/joined.bin", id, std::to_string(data.size())}, "",
        Temp().File("out.txt"), Temp().File("err.txt"));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(PathLine(run.out), dir + "/joined.bin");
    EXPECT_TRUE(ReadFileBytes(dir + "/joined.bin") == data);
    // The requests were cleared after the kill, so a single one here would come from the join.
    EXPECT_TRUE(Service().Requests().empty());
    for (int n = 0; n < 4; ++n) {
        EXPECT_FALSE(Exists(dir + "/joined.bin." + id + ".part" + std::to_string(n)));
    }
}

// Each name becomes a test of its own. It is passed on in PV_TRANSFER_STOP_AT and must come back
// after "step=", so the strings have to match those the test build knows.
INSTANTIATE_TEST_SUITE_P(Steps, TransferToolJoinSteps,
                         ::testing::Values("appended", "synced", "deleted", "renaming"));

}  // namespace
