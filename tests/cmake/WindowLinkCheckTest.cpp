// The link and sibling checks, each on a tiny project of its own placed by a
// table of its own, configured (and for the link check built) once per case
// with the real checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

struct CheckCase {
    const char* name;
    bool passes;
    const char* reported;  // a part of what the refusal says, when it refuses
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<CheckCase>& info) {
    return info.param.name;
}

// Runs CMake with `arguments`, its output into `output`; its exit status.
int RunCMake(std::vector<std::string> arguments, const std::string& output) {
    pvtest::ChildOptions options;
    options.stdoutPath = output;
    options.stderrPath = output;
    pvtest::ChildProcess cmake;
    std::string error;
    arguments.insert(arguments.begin(), PV_CMAKE_COMMAND);
    EXPECT_TRUE(cmake.Start(arguments, options, &error)) << error;
    return cmake.Wait(std::chrono::minutes(2));
}

// Configures the tiny project in tests/cmake/`project` for the case, then
// builds it when `build` is set; the first failing status, with what CMake
// said.
int ConfigureCase(const pvtest::TempDir& folder, const char* project, const CheckCase& c, bool build,
                  std::string& said) {
    const std::string output = folder / "cmake.txt";
    int status = RunCMake({"-S", PV_SOURCE_DIR "/tests/cmake/" + std::string(project), "-B", folder / "build",
                           "-DPV_SOURCE_DIR=" PV_SOURCE_DIR, "-DCMAKE_CXX_COMPILER=" PV_CXX_COMPILER,
                           std::string("-DPV_CASE=") + c.name},
                          output);
    said = pvtest::ReadFileBytes(output);
    if (status == 0 && build) {
        status = RunCMake({"--build", folder / "build"}, output);
        said += pvtest::ReadFileBytes(output);
    }
    return status;
}

void ExpectVerdict(const CheckCase& c, int status, const std::string& said, const char* quietWord) {
    if (c.passes) {
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said.find(quietWord), std::string::npos) << said;
    } else {
        EXPECT_NE(status, 0) << said;
        EXPECT_NE(said.find(c.reported), std::string::npos) << said;
    }
}

class SiblingLinks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SiblingLinks, ConfigureOnlyWhileNoSiblingLinksAnother) {
    const CheckCase& c = GetParam();
    pvtest::TempDir folder;
    std::string said;
    const int status = ConfigureCase(folder, "siblings", c, false, said);
    ExpectVerdict(c, status, said, "sibling");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiblingLinks,
    ::testing::Values(CheckCase{"none", true, ""}, CheckCase{"above", true, ""},
                      CheckCase{"ranked", true, ""},
                      CheckCase{"direct", false, "list links its sibling browsers"},
                      CheckCase{"private", false, "browsers links its sibling preferences"},
                      CheckCase{"through", false, "list links its sibling preferences"},
                      CheckCase{"alias", false, "preferences links its sibling browsers"},
                      CheckCase{"later", false, "list links its sibling preferences"},
                      CheckCase{"bad_row", false, "not a layer"}),
    CaseName);

class TargetLinks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TargetLinks, BuildOnlyWhileNoTargetReachesAbove) {
    const CheckCase& c = GetParam();
    pvtest::TempDir folder;
    std::string said;
    const int status = ConfigureCase(folder, "linkcheck", c, true, said);
    ExpectVerdict(c, status, said, "undefined reference");
}

INSTANTIATE_TEST_SUITE_P(Table, TargetLinks,
                         ::testing::Values(CheckCase{"none", true, ""},
                                           CheckCase{"reaches_up", false,
                                                     "undefined reference to `WindowPiece()'"}),
                         CaseName);

}  // namespace
