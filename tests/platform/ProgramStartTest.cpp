/*
 * Covers splitting a command line into arguments, quoting an argument so that splitting restores
 * it, and starting a program with a list of arguments. Quoting is checked through splitting, so
 * the splitting rules come first. The start tests use a recorder program that notes its arguments
 * and exits with their number.
 */
#include "ProgramStart.h"

#include "ArgvRecorder.h"

#include <gtest/gtest.h>

#include <cerrno>

using pvplatform::QuoteArgument;
using pvplatform::SplitArguments;
using pvplatform::StartProgram;
using Args = std::vector<std::string>;

TEST(SplitArgumentsTest, FollowsTheWindowsRules) {
    const struct {
        std::string text;
        Args expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"3", {"3"}},
        {"a  b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"/tmp/my\" \"dir/x y", {"/tmp/my dir/x", "y"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\\b\\\\c", {"a\\b\\\\c"}},  // backslashes before other characters are literal
        {"a\\\"b", {"a\"b"}},          // odd count: literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},  // even count: half of them, quote toggles
        {"a\\\\\\\"b", {"a\\\"b"}},    // three: one backslash and a literal quote
        {"\"unterminated quote", {"unterminated quote"}},
        {"end\\", {"end\\"}},
    };
    // In the case with my\" \"dir, the first quote opens, the blank inside is kept, and the second
    // quote closes, so the text runs on as one argument up to the blank before y.
    for (const auto& c : cases) {
        EXPECT_EQ(SplitArguments(c.text), c.expected) << c.text;
    }
}

TEST(QuoteArgumentTest, EveryArgumentSplitsBackWhole) {
    const std::string arguments[] = {
        "plain",
        "/tmp/Parcelvia Trovel update",
        "two  spaces and\ttab",
        "quote\"inside",
        "\"quoted\"",
        "back\\slash\\",
        "back\\ space",
        "back\\\"quote",
        "trailing\\\\",
        "",
        " ",
        "ünïcödé pâth",
    };
    // Pairs are used because a badly quoted first argument, such as one ending in a backslash or a
    // quote, could swallow the separator and merge with the second. Twelve arguments give 144
    // pairs.
    for (const auto& first : arguments) {
        for (const auto& second : arguments) {
            const std::string text = QuoteArgument(first) + " " + QuoteArgument(second);
            EXPECT_EQ(SplitArguments(text), (Args{first, second})) << text;
        }
    }
    // Blanks take the quote-blank-quote form.
    EXPECT_EQ(QuoteArgument("a b"), "a\" \"b");
}

TEST(StartProgramTest, ArgumentsArriveOneByOneAndTheExitStatusComesBack) {
    pvtest::ArgvRecord record;
    // Blanks, quotes, an empty argument and shell characters must arrive as they are, which shows
    // that no shell or word splitting comes in between.
    const Args arguments = {"/path with spaces/file", "quote\"d", "", "*", "$HOME", "; rm -rf /"};
    const auto result = StartProgram(pvtest::ArgvRecord::Recorder(), arguments, true);
    ASSERT_TRUE(result.started);
    // Six arguments, so the recorder exits with 6.
    EXPECT_EQ(result.exitStatus, static_cast<int>(arguments.size()));
    EXPECT_EQ(record.Arguments(), arguments);
}

TEST(StartProgramTest, ProgramsThatCannotStartReportWhy) {
    pvtest::TempDir temp;
    const std::string notExecutable = temp.Write("data.txt", "not a program");
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {temp / "missing", ENOENT},
        {notExecutable, EACCES},
        {"relative/program", EINVAL},
        {"", EINVAL},
    };
    for (const auto& c : cases) {
        // A relative or empty path is turned down with EINVAL, while the other errors are those of
        // trying to run the file.
        const auto result = StartProgram(c.path, {}, true);
        EXPECT_FALSE(result.started) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
    }
}

TEST(StartProgramTest, WithoutWaitingItOnlyReportsTheStart) {
    pvtest::ArgvRecord record;
    const auto result = StartProgram(pvtest::ArgvRecord::Recorder(), {"x"}, false);
    EXPECT_TRUE(result.started);
    // Without waiting there is no exit status to report, and -1 marks that.
    EXPECT_EQ(result.exitStatus, -1);
}
