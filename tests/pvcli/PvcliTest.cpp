// pvcli as a process against the local service: output formats, exit codes, errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LocalServiceTest.h"
#include "ProgramOutput.h"

namespace {

using CliRun = pvtest::ProgramRun;

// Each call of Cli starts a new process, so nothing carries over between calls except what the
// service holds. Tests prepare or inspect that state through Service().WithModel.
class Pvcli : public pvtest::LocalServiceTest {
protected:
    // Runs pvcli with the service's endpoint, CA and domain, the given user and password
    // (an empty password: PV_PASSWORD is not set at all).
    CliRun Cli(const std::vector<std::string>& args, const std::string& user = kEmail,
               const std::string& password = kPassword) {
        std::vector<std::string> argv = {PVCLI_PROGRAM, "--endpoint", Endpoint(), "--cafile",
                                         CaFile(),      "--domain",   "localhost"};
        // An empty user leaves the option out altogether, which is how the "no user" case is made.
        if (!user.empty()) {
            argv.insert(argv.end(), {"--user", user});
        }
        argv.insert(argv.end(), args.begin(), args.end());
        return pvtest::RunWithPassword(std::move(argv), password, Temp().File("out.txt"),
                                       Temp().File("err.txt"));
    }

    // The value after "name=" in pvcli's output.
    static std::string Value(const std::string& out, const std::string& name) {
        // The first match anywhere in the output counts, so the name has to be given in full. A
        // missing name gives an empty string, which callers check before using the value.
        const std::size_t at = out.find(name + "=");
        if (at == std::string::npos) {
            return std::string();
        }
        const std::size_t start = at + name.size() + 1;
        // For "folder_id=7\n" the value starts at 10 and the newline is at 11, which leaves "7".
        // Without a newline the count is huge and substr stops at the end of the text.
        return out.substr(start, out.find('\n', start) - start);
    }
};

TEST_F(Pvcli, LoginPrintsTheFigures) {
    Service().WithModel([](pvlocal::ServiceModel& model) {
        // More than 32 bits can hold, so a figure cut to that size on its way to the output would
        // show.
        model.FindAccount(kEmail)->diskspace_used = 6000000000LL;
        return 0;
    });
    const CliRun run = Cli({"login"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The two figures left are 100 GiB and 50 GiB in bytes. The whole output is compared, so the
    // order of the lines is fixed as well.
    EXPECT_EQ(run.out,
              "bandwidth_left=107374182400\ndiskspace_left=53687091200\ndiskspace_used=6000000000\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Pvcli, FoldersFilesAndContacts) {
    const CliRun made = Cli({"mkdir", "Photos 2026"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // The id is asserted because the later steps pass it on; an empty one would make their
    // failures misleading.
    const std::string folder = Value(made.out, "folder_id");
    ASSERT_FALSE(folder.empty());
    const CliRun inner = Cli({"mkdir", "Inner", "--parent", folder});
    ASSERT_EQ(inner.exit_code, 0) << inner.err;
    const std::string inner_id = Value(inner.out, "folder_id");

    const std::string file_id = Service().WithModel([&](pvlocal::ServiceModel& model) {
        // The name carries a tab, the character ls puts between its fields, and the ten bytes of
        // content give the 10 in the size column.
        pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, "notes\tv2.txt", "0123456789");
        return file.id;
    });
    CliRun listed = Cli({"ls"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    // Folder lines hold id and name, file lines also the size. Inner is absent because only the
    // top level is listed.
    EXPECT_EQ(listed.out, "D\t" + folder + "\tPhotos 2026\nF\t" + file_id + "\t10\tnotes v2.txt\n")
        << "a tab inside a name must not break the line format";
    listed = Cli({"ls", folder});
    EXPECT_EQ(listed.out, "D\t" + inner_id + "\tInner\n");

    // The folder still holds Inner, so it is refused; the two removals that follow succeed because
    // they go from the inside out.
    const CliRun not_empty = Cli({"rmdir", folder});
    EXPECT_EQ(not_empty.exit_code, 1);
    EXPECT_EQ(not_empty.err, "error 14: Folder is not empty (" + folder + ")\n");
    EXPECT_EQ(Cli({"rmdir", inner_id}).exit_code, 0);
    EXPECT_EQ(Cli({"rmdir", folder}).exit_code, 0);

    // One bad id does not hold back the good one: the exit code is 1, yet the listing afterwards
    // is empty, so the real file was removed.
    const CliRun removed = Cli({"rm", file_id, "zzzzzzzz"});
    EXPECT_EQ(removed.exit_code, 1) << "one of the files did not exist";
    EXPECT_EQ(removed.err, "error 11: File not found (zzzzzzzz)\n");
    EXPECT_EQ(Cli({"ls"}).out, "");

    Service().WithModel([](pvlocal::ServiceModel& model) {
        model.Content().Contacts(pvlocal::OwnerKey(kEmail)).push_back({"ann@example.org", "Ann", "", 0});
        return 0;
    });
    const CliRun contacts = Cli({"contacts"});
    EXPECT_EQ(contacts.exit_code, 0) << contacts.err;
    EXPECT_EQ(contacts.out, "ann@example.org\tAnn\n");
}

TEST_F(Pvcli, FailuresGiveAnErrorLineAndExitOne) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string user;
        std::string password;
        // Only the start of the error output has to match. Rows that end in a line break pin the
        // whole first line, the others leave the rest of the wording free.
        std::string err_prefix;
    };
    const std::vector<Case> cases = {
        {"wrong password", {"login"}, kEmail, "wrong", "error 5: Invalid user name or password\n"},
        {"no password in the environment",
         {"login"},
         kEmail,
         "",
         "error 402: the environment variable PV_PASSWORD"},
        {"no user", {"ls"}, "", kPassword, "error 402: --user EMAIL is needed"},
        {"unknown folder", {"ls", "999"}, kEmail, kPassword, "error 10: Folder not found\n"},
        {"unknown command", {"frobnicate"}, kEmail, kPassword, "error 402: unknown command frobnicate\n"},
        {"mkdir without a name", {"mkdir"}, kEmail, kPassword, "error 402: mkdir needs a folder name\n"},
        {"rmdir with two ids",
         {"rmdir", "1", "2"},
         kEmail,
         kPassword,
         "error 402: rmdir needs one folder id\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = Cli(c.args, c.user, c.password);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match only at the very start, which makes it a test for a
        // prefix.
        EXPECT_EQ(run.err.rfind(c.err_prefix, 0), 0u) << run.err;
    }
    // The password was never put on a command line, and the service never saw it.
    for (const auto& request : Service().Requests()) {
        EXPECT_EQ(request.target.find("pa55"), std::string::npos);
    }
}

}  // namespace
