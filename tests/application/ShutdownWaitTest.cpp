#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "GuiTestApp.h"
#include "LoginFunctionoid.h"
#include "PVAPIThread.h"

namespace {

// A clock whose pauses move its time on at once; each pause may also do a
// step of the test.
class SteppingClock : public PVWaitClock {
public:
    explicit SteppingClock(std::function<void()> onPause = {}) : m_onpause(std::move(onPause)) {}
    TimePoint Now() override { return m_now; }
    void Pause(std::chrono::milliseconds span) override {
        m_now += span;
        ++pauses;
        if (m_onpause) {
            m_onpause();
        }
    }
    int pauses = 0;

private:
    TimePoint m_now{};
    std::function<void()> m_onpause;
};

// A worker whose result never arrives: the wait gives up on it after its
// rounds, drops it from the list and says so.
TEST(ShutdownWait, StalledWorkerIsLeftBehind) {
    GuiTestApp& app = static_cast<GuiTestApp&>(wxGetApp());
    const libpvapi::ServiceAPI client("test", libpvapi::ProxyInfo(), "https://api.localhost:9/rest/");
    // A worker that is registered but never gets a thread: its result never comes.
    CPVAPIThread::StartSteps never;
    never.create = [](wxThread&) { return wxTHREAD_NO_ERROR; };
    never.run = [](wxThread&) { return wxTHREAD_NO_ERROR; };
    CPVAPIThread* worker =
        CPVAPIThread::Launch(app, client, std::make_unique<CLoginFunctionoid>("user", "secret"), never);
    ASSERT_TRUE(app.IsAPIThread(worker));
    const auto control = worker->GetControl();
    auto clock = std::make_unique<SteppingClock>();
    SteppingClock& ticks = *clock;
    app.SetWaitClock(std::move(clock));
    app.WaitForWorkerThreads();
    app.SetWaitClock(std::make_unique<PVWaitClock>());
    // Ten seconds of the clock in its slices, not one pause more.
    EXPECT_EQ(ticks.pauses, 200);
    EXPECT_FALSE(app.IsAPIThread(worker));
    EXPECT_TRUE(control->IsFailed());
    EXPECT_EQ(app.GetLiveThreadCount(), 0);
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    char expected[96];
    std::snprintf(expected, sizeof expected, "Thread left running (timeout / give up): %p\n",
                  static_cast<void*>(worker));
    EXPECT_NE(log.find("There are 1 threads left, waiting\n"), std::string::npos) << log;
    // Once per second of waiting.
    size_t lines = 0;
    for (size_t at = log.find("There are 1 threads left"); at != std::string::npos;
         at = log.find("There are 1 threads left", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 10u);
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("Finished waiting for API threads (1 left)\n"), std::string::npos);
}

// Joins have no time limit: the wait ends only when the last one reports.
TEST(ShutdownWait, PartJoinsAreWaitedForToTheLast) {
    GuiTestApp& app = static_cast<GuiTestApp&>(wxGetApp());
    app.AddCompletionThreadCount();
    app.AddCompletionThreadCount();
    int pauses = 0;
    auto clock = std::make_unique<SteppingClock>([&app, &pauses] {
        // One join ends after a minute of waiting, the other after two.
        if (++pauses % 1200 == 0) {
            app.SubCompletionThreadCount();
        }
    });
    SteppingClock& ticks = *clock;
    app.SetWaitClock(std::move(clock));
    app.WaitForWorkerThreads();
    app.SetWaitClock(std::make_unique<PVWaitClock>());
    EXPECT_EQ(app.GetCompletionThreadCount(), 0);
    EXPECT_EQ(ticks.pauses, 2400);
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    EXPECT_NE(log.find("There are 2 completion threads left, waiting\n"), std::string::npos) << log;
    EXPECT_NE(log.find("There are 1 completion threads left, waiting\n"), std::string::npos) << log;
}

TEST(ShutdownWait, RemovingAnUnknownWorkerIsReported) {
    GuiTestApp& app = static_cast<GuiTestApp&>(wxGetApp());
    int unknown = 0;
    app.RemoveThread(reinterpret_cast<CPVAPIThread*>(&unknown));
    app.RemoveThread(nullptr);
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    EXPECT_NE(log.find("did not exist and finished (TIME PARADOX)"), std::string::npos);
}

}  // namespace
