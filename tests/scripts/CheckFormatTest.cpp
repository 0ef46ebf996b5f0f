// scripts/check-format.sh checks only the C and C++ files between a base and
// HEAD, each against the repository's .clang-format, in a repository of the
// test's own (a copy of the script and of .clang-format, and git).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramOutput.h"
#include "TempDir.h"

namespace {

const std::string kFormatted = "int Answer() {\n    return 42;\n}\n";
const std::string kUnformatted = "int Answer(){return 42;}\n";

// A repository with the script and the style in its first commit.
class CheckFormat : public ::testing::Test {
protected:
    void SetUp() override {
        temp.Write("repo/scripts/check-format.sh", pvtest::ReadFileBytes(PV_CHECK_FORMAT_SCRIPT));
        temp.Write("repo/.clang-format", pvtest::ReadFileBytes(PV_CLANG_FORMAT_STYLE));
        Git("init -q");
        Commit("the script");
    }

    pvtest::ProgramRun Shell(const std::string& command, const std::vector<std::string>& env = {}) {
        // The base a caller's run was given is not this repository's.
        std::vector<std::string> argv{"/usr/bin/env", "-u", "PV_FORMAT_BASE"};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(), {"sh", "-c", "cd '" + temp.File("repo") + "' && " + command});
        return pvtest::RunWithPassword(argv, "", temp.File("out"), temp.File("err"));
    }
    void Git(const std::string& arguments) {
        const pvtest::ProgramRun run = Shell("git -c user.name=t -c user.email=t@localhost " + arguments);
        ASSERT_EQ(run.exit_code, 0) << arguments << run.err;
    }
    void Commit(const std::string& message) {
        Git("add -A");
        Git("commit -q --allow-empty -m '" + message + "'");
    }
    pvtest::ProgramRun Check(const std::vector<std::string>& env = {}) {
        return Shell("bash scripts/check-format.sh", env);
    }

    pvtest::TempDir temp;
};

TEST_F(CheckFormat, ASingleCommitChecksNothingAndSaysSo) {
    temp.Write("repo/bad.cpp", kUnformatted);
    Commit("bad");
    Git("checkout -q --orphan alone");
    Commit("one commit");
    const pvtest::ProgramRun run = Check();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("nothing checked"), std::string::npos) << run.out;
}

TEST_F(CheckFormat, OnlyTheFilesOfTheChangeAreChecked) {
    const struct {
        const char* name;
        const char* path;
        const std::string* bytes;
        int exitCode;
        const char* says;
    } cases[] = {
        {"formatted source", "src/a.cpp", &kFormatted, 0, "1 changed files formatted"},
        {"unformatted header", "src/b.h", &kUnformatted, 1, "src/b.h"},
        {"unformatted text that is no source", "notes.txt", &kUnformatted, 0, "no C or C++ file changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp.Write(std::string("repo/") + c.path, *c.bytes);
        Commit(c.name);
        const pvtest::ProgramRun run = Check();
        EXPECT_EQ(run.exit_code, c.exitCode) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
    }
    // An unformatted file from before the change is left alone; one deleted by it too.
    Git("rm -q src/b.h");
    Commit("delete");
    EXPECT_EQ(Check().exit_code, 0);
}

TEST_F(CheckFormat, TheBaseCanBeGiven) {
    temp.Write("repo/old.cpp", kUnformatted);
    Commit("old");
    Git("tag before-old HEAD~1");
    temp.Write("repo/new.cpp", kFormatted);
    Commit("new");
    EXPECT_EQ(Check().exit_code, 0);
    const pvtest::ProgramRun run = Check({"PV_FORMAT_BASE=before-old"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("old.cpp"), std::string::npos) << run.err;
}

}  // namespace
