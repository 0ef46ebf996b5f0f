#include "PowerControl.h"

#include <gtest/gtest.h>

#include "ArgvRecorder.h"

using pvplatform::CreateSystemPowerControl;
using pvplatform::PowerAction;
using pvplatform::PowerCommand;

TEST(PowerControlTest, AsksSystemdWithoutQuestions) {
    const struct {
        PowerAction action;
        std::vector<std::string> arguments;
    } cases[] = {
        {PowerAction::Reboot, {"--no-ask-password", "reboot"}},
        {PowerAction::PowerOff, {"--no-ask-password", "poweroff"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = c.arguments;
        // PowerCommand includes the program name as its first element, whereas the recorder lists
        // only what follows it.
        expected.insert(expected.begin(), "systemctl");
        EXPECT_EQ(PowerCommand(c.action), expected);
        // The recorder stands in for systemctl: it gets exactly these
        // arguments, and its non-zero exit is a refusal.
        pvtest::ArgvRecord record;
        EXPECT_FALSE(CreateSystemPowerControl(pvtest::ArgvRecord::Recorder())->Request(c.action));
        EXPECT_EQ(record.Arguments(), c.arguments);
    }
}

TEST(PowerControlTest, AcceptedOnlyWhenTheCommandSucceeds) {
    EXPECT_TRUE(CreateSystemPowerControl("/bin/true")->Request(PowerAction::Reboot));
    EXPECT_FALSE(CreateSystemPowerControl("/bin/false")->Request(PowerAction::PowerOff));
    // A program that cannot be started is reported like one that refuses.
    EXPECT_FALSE(CreateSystemPowerControl("/nonexistent/systemctl")->Request(PowerAction::PowerOff));
}
