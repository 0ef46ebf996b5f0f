// The window link check refuses a window target that links a sibling window
// target, directly or through what it links: a tiny project is configured
// with the real check, once per way of linking.

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

struct LinkCase {
    const char* name;
    bool configures;
    const char* reported;  // the line the refusal names, when it refuses
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SiblingLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SiblingLinks, ConfigureOnlyWhileNoSiblingLinksAnother) {
    const LinkCase& c = GetParam();
    pvtest::TempDir folder;
    const std::string output = folder / "configure.txt";
    pvtest::ChildOptions options;
    options.stdoutPath = output;
    options.stderrPath = output;
    pvtest::ChildProcess cmake;
    std::string error;
    ASSERT_TRUE(
        cmake.Start({PV_CMAKE_COMMAND, "-S", PV_SOURCE_DIR "/tests/cmake/siblings", "-B", folder / "build",
                     "-DPV_SOURCE_DIR=" PV_SOURCE_DIR, std::string("-DPV_CASE=") + c.name},
                    options, &error))
        << error;
    const int status = cmake.Wait(std::chrono::minutes(2));
    const std::string said = pvtest::ReadFileBytes(output);
    if (c.configures) {
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said.find("sibling"), std::string::npos) << said;
    } else {
        EXPECT_NE(status, 0) << said;
        EXPECT_NE(said.find(c.reported), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiblingLinks,
    ::testing::Values(LinkCase{"none", true, ""}, LinkCase{"above", true, ""},
                      LinkCase{"direct", false, "list links its sibling browsers"},
                      LinkCase{"private", false, "browsers links its sibling preferences"},
                      LinkCase{"through", false, "list links its sibling preferences"},
                      LinkCase{"alias", false, "preferences links its sibling browsers"},
                      LinkCase{"later", false, "list links its sibling preferences"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
