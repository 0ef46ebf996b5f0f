/*
 * Runs the program through a shell and checks what it prints: a line of text that the user's key
 * turns back into the secret read from standard input, or nothing and a failing exit code when the
 * secret is missing or stands on the command line. Run points the configuration folder into the
 * temporary one and collects output and exit code. Store then opens the key file in that same
 * folder, so a secret is revealed after a run, with the key that run used.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SecretStore.h"
#include "TempDir.h"

namespace {

// An exit code of -1 stands for a program that could not be started or did not end normally.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Single quotes keep the shell from touching anything inside. A quote in the text closes them,
// adds an escaped one and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The tool's configuration folder is the test's temporary folder, never the user's.
class PvProtectTest : public ::testing::Test {
protected:
    // The arguments go into the command unquoted, so the shell splits them and callers may pass
    // only plain words. The input travels through a file, which keeps its bytes exact.
    RunResult Run(const std::string& input, const std::string& arguments = "") const {
        const std::string inputFile = m_temp.Write("input", input);
        const std::string command =
            "env HOME=" + Quoted(m_temp.Path()) + " XDG_CONFIG_HOME=" + Quoted(m_temp.File("config")) +
            " " PVPROTECT_PROGRAM " " + arguments + " <" + Quoted(inputFile) + " 2>/dev/null";
        RunResult result;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return result;
        }
        char buffer[512];
        size_t read = 0;
        while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            result.out.append(buffer, read);
        }
        const int status = pclose(pipe);
        // pclose returns a wait status, not an exit code, so it has to be unpacked.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    pvplatform::SecretStore Store() const {
        // Has to name the same file the program uses below XDG_CONFIG_HOME; with another key the
        // text can't be revealed.
        return pvplatform::SecretStore(m_temp.File("config") + "/Parcelvia Trovel/secret.key");
    }

    pvtest::TempDir m_temp;
};

TEST_F(PvProtectTest, PrintedTextRevealsTheSecretWithTheUsersKey) {
    struct Case {
        const char* input;
        const char* secret;
    };
    // Just one line end is taken off, "\n" or "\r\n". Blanks before it and line breaks inside
    // belong to the secret, so "two\nlines\n" gives "two\nlines".
    const Case cases[] = {
        {"trovel-demo", "trovel-demo"},
        {"trovel-demo\n", "trovel-demo"},
        {"with spaces \r\n", "with spaces "},
        {"two\nlines\n", "two\nlines"},
        {"p\xc3\xa4ss|$word", "p\xc3\xa4ss|$word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult result = Run(c.input);
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_FALSE(result.out.empty());
        ASSERT_EQ(result.out.back(), '\n');
        // The closing line break is not part of the protected text and is cut before revealing.
        const std::string stored = result.out.substr(0, result.out.size() - 1);
        EXPECT_EQ(stored.find(c.secret), std::string::npos);
        std::string error;
        const auto revealed = Store().Unprotect(stored, &error);
        ASSERT_TRUE(revealed.has_value()) << error;
        EXPECT_EQ(*revealed, c.secret);
    }
}

TEST_F(PvProtectTest, RefusesNoSecretAndSecretsOnTheCommandLine) {
    struct Case {
        const char* input;
        const char* arguments;
    };
    // A lone line break counts as no secret. The last row shows that a secret in the arguments is
    // refused even when standard input brings a good one.
    const Case cases[] = {
        {"", ""},
        {"\n", ""},
        {"", "trovel-demo"},
        {"trovel-demo", "trovel-demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " / " + c.arguments);
        const RunResult result = Run(c.input, c.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
