#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "GuiTestApp.h"
#include "PVAPIThread.h"
#include "WorkerTestHost.h"

namespace {

// Every result that reaches the application object is answered, so that its
// worker ends: while running as it is dispatched, and while closing without
// being acted on. A worker left waiting would force the emergency exit.
TEST(ResultAcknowledge, EveryWorkerIsAnsweredRunningOrClosing) {
    GuiTestApp& app = static_cast<GuiTestApp&>(wxGetApp());
    const libpvapi::ServiceAPI client("test", libpvapi::ProxyInfo(), "https://api.localhost:9/rest/");
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "closing");
        app.GetServices().account.SetRunning(running);
        auto probe = std::make_shared<CallProbe>();
        CPVAPIThread* worker = CPVAPIThread::Launch(
            app, client, std::make_unique<ProbeFunctionoid>(probe, funct_checksession, [](ProbeFunctionoid&) {
                return libpvapi::ResultInfo(200, 0, "");
            }));
        const auto control = worker->GetControl();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!control->IsAcknowledged() && std::chrono::steady_clock::now() < end) {
            app.ProcessPendingEvents();
            control->WaitForAcknowledgement(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(control->IsAcknowledged());
        EXPECT_TRUE(control->WaitUntilFinished(std::chrono::seconds(30)));
        EXPECT_TRUE(probe->WaitDestroyed());
        EXPECT_EQ(app.GetLiveThreadCount(), 0);
    }
    app.GetServices().account.SetRunning(false);
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    EXPECT_NE(log.find("Result of call 2 acknowledged while closing\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("dropped while not running"), std::string::npos) << log;
}

}  // namespace
