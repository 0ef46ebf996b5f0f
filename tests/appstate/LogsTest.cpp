/*
 * Checks where log lines end up by reading back the debug log's pending text: activity lines go
 * there until a callback is set, after which the callback gets them instead, while debug lines go
 * there directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PVLogs.h"

namespace {

// Never opened: what is written stays in memory.
struct MemoryLogs {
    // Must stay above logs, whose initializer takes it: members are built in this order and
    // destroyed in reverse.
    PVDebugLog debug;
    PVLogs logs{debug};
};

TEST(LogsTest, ActivityLinesGoToTheDebugLogUntilAnActivityLogIsSet) {
    MemoryLogs memory;
    memory.logs.Activity("first line", true);
    EXPECT_NE(memory.debug.GetPendingText().find("first line\n"), std::string::npos);

    // Captured by reference below, so it has to outlive the last Activity call.
    std::vector<std::string> shown;
    memory.logs.SetActivityLog([&shown](const wxString& text, bool popup) {
        shown.push_back(std::string(text.utf8_str()) + (popup ? " (popup)" : ""));
    });
    memory.logs.Activity("second line", false);
    memory.logs.Activity("third line", true);
    EXPECT_EQ(shown, (std::vector<std::string>{"second line", "third line (popup)"}));
    EXPECT_EQ(memory.debug.GetPendingText().find("second line"), std::string::npos);
}

TEST(LogsTest, DebugLinesAreFormattedIntoTheDebugLog) {
    MemoryLogs memory;
    memory.logs.DebugPrintf("%s=%d\n", "count", 3);
    EXPECT_NE(memory.debug.GetPendingText().find("count=3\n"), std::string::npos);
    memory.logs.DebugLine("a line as it is\n");
    EXPECT_NE(memory.debug.GetPendingText().find("a line as it is\n"), std::string::npos);
    EXPECT_EQ(&memory.logs.Debug(), &memory.debug);
}

}  // namespace
