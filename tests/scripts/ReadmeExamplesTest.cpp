// The README's console examples, pasted into bash as they stand, against a
// local service whose CA file lies where the run command keeps it: under
// "Parcelvia Trovel", a folder name with a blank.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "LocalServiceTest.h"
#include "ProgramFolder.h"
#include "ProgramOutput.h"
#include "TempDir.h"

namespace {

constexpr const char* kStateFolder = "home/.local/state/Parcelvia Trovel/localservice";

// The README's indented lines, a command each; a line ending in "\" goes on
// in the next.
std::vector<std::string> ReadmeCommands() {
    std::istringstream in(pvtest::ReadFileBytes(PV_README));
    std::vector<std::string> commands;
    std::string line;
    std::string command;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) != 0) {
            continue;
        }
        command += line.substr(4);
        if (!command.empty() && command.back() == '\\') {
            command.pop_back();
            continue;
        }
        commands.push_back(command);
        command.clear();
    }
    return commands;
}

// The first of the README's commands that begins with `start`; empty when none does.
std::string Example(const std::string& start) {
    for (const std::string& command : ReadmeCommands()) {
        if (command.rfind(start, 0) == 0) {
            return command;
        }
    }
    return {};
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

class ReadmeExamples : public pvtest::LocalServiceTest {
protected:
    void AdjustOptions(pvlocal::ServiceOptions& options) override {
        Temp().Write(std::string(kStateFolder) + "/accounts", "");
        options.tls_dir = Temp().File(std::string(kStateFolder) + "/tls");
    }
    void SetUp() override {
        LocalServiceTest::SetUp();
        Service().AddAccount("demo@parcelvia.localhost", "trovel-demo");
    }
    // The lines pasted into bash by a user whose home is the test's, with the
    // service's port and this build's programs.
    pvtest::ProgramRun Paste(std::string lines) {
        ReplaceAll(lines, "api.localhost:47443", "api.localhost:" + std::to_string(Port()));
        ReplaceAll(lines, "build/bin/", pvtest::ProgramFolder());
        return pvtest::RunWithPassword(
            {"/usr/bin/env", "-u", "XDG_STATE_HOME", "HOME=" + Temp().File("home"), "bash", "-c", lines}, "",
            Temp().File("out"), Temp().File("err"));
    }
};

TEST_F(ReadmeExamples, RunAsPastedWithTheCaFileUnderAFolderWithABlank) {
    const std::string setCa = Example("CA=");
    ASSERT_FALSE(setCa.empty()) << "the README sets no CA variable";
    ASSERT_EQ(Service().CaFile(), Temp().File(std::string(kStateFolder) + "/tls/ca.pem"));
    const struct {
        const char* what;
        const char* start;  // how the example begins
        const char* says;   // what its output holds
    } cases[] = {
        {"the service's answer through curl", "curl ", "<token>"},
        {"pvcli's listing of the root folder", "PV_PASSWORD='trovel-demo' build/bin/pvcli ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string example = Example(c.start);
        ASSERT_FALSE(example.empty()) << "the README has no example beginning " << c.start;
        const pvtest::ProgramRun run = Paste(setCa + "\n" + example);
        EXPECT_EQ(run.exit_code, 0) << example << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

}  // namespace
