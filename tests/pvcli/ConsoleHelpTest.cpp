// --help of every console program prints its usage and ends with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramOutput.h"
#include "TempDir.h"

namespace {

// The rows also ask for help after other options and after a subcommand, where it must still win
// over the normal run.
TEST(ConsoleHelp, PrintsTheUsageAndExitsZero) {
    const struct {
        std::vector<std::string> argv;
        const char* usage;
    } cases[] = {
        {{PVCLI_PROGRAM, "--help"}, "usage: pvcli"},
        {{PVCLI_PROGRAM, "-h"}, "usage: pvcli"},
        {{PVCLI_PROGRAM, "--endpoint", "https://api.localhost/rest/", "--help"}, "usage: pvcli"},
        {{PV_TRANSFER_PROGRAM, "--help"}, "usage: pv-transfer"},
        {{PV_TRANSFER_PROGRAM, "-h"}, "usage: pv-transfer"},
        {{PV_TRANSFER_PROGRAM, "downloads", "--help"}, "usage: pv-transfer downloads"},
        {{PV_LOCALSERVICE_PROGRAM, "--help"}, "usage: pv-localservice"},
        {{PV_LAUNCHER_PROGRAM, "--help"}, "usage: parcelvia-trovel"},
        {{PV_PROTECT_PROGRAM, "--help"}, "usage: pv-protect"},
        {{PV_PROTECT_PROGRAM, "-h"}, "usage: pv-protect"},
    };
    pvtest::TempDir temp;
    for (const auto& c : cases) {
        // Names the program and its last argument on a failure; back() needs at least one element,
        // which every row has.
        SCOPED_TRACE(c.argv[0] + " " + c.argv.back());
        // The password is empty, so help has to work without one.
        const pvtest::ProgramRun run =
            pvtest::RunWithPassword(c.argv, "", temp.File("out"), temp.File("err"));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // Both streams are joined for the search, so the usage may go to either of them.
        EXPECT_NE((run.out + run.err).find(c.usage), std::string::npos) << run.out << run.err;
        // Status 0 alone is not enough: a help text printed along with an error message fails
        // here.
        EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    }
}

}  // namespace
