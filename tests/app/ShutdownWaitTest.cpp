#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "GuiTestApp.h"
#include "LoginFunctionoid.h"
#include "PVAPIThread.h"

namespace {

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
    app.WaitForWorkerThreads();
    EXPECT_FALSE(app.IsAPIThread(worker));
    EXPECT_TRUE(control->IsFailed());
    EXPECT_EQ(app.GetLiveThreadCount(), 0);
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    char expected[96];
    std::snprintf(expected, sizeof expected, "Thread left running (timeout / give up): %p\n",
                  static_cast<void*>(worker));
    EXPECT_NE(log.find("There are 1 threads left, waiting\n"), std::string::npos) << log;
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("Finished waiting for API threads (1 left)\n"), std::string::npos);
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
