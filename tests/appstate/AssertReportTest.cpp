/*
 * Checks how a failed assertion becomes one log line and an exit code. The first two tests call
 * the formatter and the reporter directly with made-up places and texts; the last goes through the
 * handler installed in the toolkit, from several threads at once, and then reads the log file
 * back.
 */
#include <gtest/gtest.h>
#include <wx/debug.h>

#include <regex>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "PVAssertReport.h"
#include "PVDebugLog.h"
#include "PVExitCode.h"

namespace {

TEST(AssertReport, LineNamesPlaceConditionAndMessage) {
    EXPECT_EQ(FormatAssertLine("a.cpp", 12, "Func", "x > 0", "bad x"),
              "*** WARNING: Assert on a.cpp:12 (Func): Condition x > 0 failed with message \"bad x\"\n");
    // An empty message is replaced by a fixed text.
    EXPECT_EQ(FormatAssertLine("a.cpp", 1, "F", "p", wxString()),
              "*** WARNING: Assert on a.cpp:1 (F): Condition p failed with message \"No message\"\n");
}

// A code of 0 becomes -2, while the -8 of an earlier transfer error stays.
TEST(AssertReport, ExitCodeBecomesMinusTwoOnlyFromZero) {
    TempFolder folder;
    PVDebugLog log;
    PVExitCode fresh;
    ReportAssertFailure(log, fresh, "f", 1, "g", "c", "m");
    EXPECT_EQ(fresh.Get(), -2);
    PVExitCode transfer;
    transfer.SetTransferError();
    ReportAssertFailure(log, transfer, "f", 1, "g", "c", "m");
    EXPECT_EQ(transfer.Get(), -8);
}

// The toolkit's own handler traps when a second thread asserts while one is
// reporting; ours reports every one of them.
TEST(AssertReport, ManyThreadsAssertingAtOnce) {
    TempFolder folder;
    PVDebugLog log;
    PVExitCode exitCode;
    ASSERT_TRUE(log.Open(folder.File("app_stdout")));
    InstallAssertHandler(log, exitCode);
    constexpr int kThreads = 8;
    constexpr int kAsserts = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kAsserts; ++i) {
                wxFAIL_MSG("concurrent failure");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The handler was given this function's log and exit code, so it is taken out before they are
    // destroyed.
    wxSetAssertHandler(nullptr);
    log.Close();
    const auto lines = SplitLines(ReadWholeFile(folder.File("app_stdout")));
    // 8 threads times 200 asserts give 1600 lines; a lost line changes the count, and two mixed
    // into one fail the pattern.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kAsserts));
    const std::regex line(
        R"(.*: \*\*\* WARNING: Assert on .*AssertReportTest\.cpp:\d+ \(.*\): Condition .* failed with message "concurrent failure")");
    for (const auto& text : lines) {
        ASSERT_TRUE(std::regex_match(text, line)) << text;
    }
    EXPECT_EQ(exitCode.Get(), -2);
}

}  // namespace
