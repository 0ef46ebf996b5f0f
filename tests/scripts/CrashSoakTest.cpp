// bench/crash-soak.sh counts against what the user handed over: a link the
// launcher was told was taken counts, whatever the program does with it then.
// Its test build forgets the first link it is handed (PV_FORGET_ONE_LINK),
// after the launcher's success and before the addition is saved, once across
// all its runs: handing the link over again in a later run would hide the loss.
#include <gtest/gtest.h>

#include <string>

#include "ProgramOutput.h"
#include "TempDir.h"

namespace {

TEST(CrashSoak, ALinkTheProgramForgetsAfterTheLauncherReportedSuccessIsLost) {
    pvtest::TempDir temp;
    const pvtest::ProgramRun run = pvtest::RunWithPassword(
        {"/usr/bin/env", "PV_FORGET_ONE_LINK=" + temp.File("forgotten"), "PV_SOAK_KEEP=0",
         "PV_BUILD_DIR=" PV_BUILD_FOLDER, "bash", PV_CRASH_SOAK_SCRIPT, "1"},
        "", temp.File("out"), temp.File("err"));
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.exit_code, 1) << said;
    EXPECT_NE(pvtest::ReadFileBytes(temp.File("forgotten")).find("parcelvia://"), std::string::npos);
    // The first link handed over is the first download's.
    EXPECT_NE(said.find("crash-soak: lost: d-00.bin, handed over in run 1,"), std::string::npos) << said;
    EXPECT_NE(said.find("kills=1 lost=1 "), std::string::npos) << said;
}

}  // namespace
