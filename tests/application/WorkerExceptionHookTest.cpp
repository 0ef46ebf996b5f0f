#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "APIFunctionoid.h"
#include "GuiTestApp.h"
#include "PVAPIThread.h"

namespace {

// A call that succeeds but whose clean-up throws outside the call itself, so
// the exception leaves the worker's body and reaches the application's hook.
class ThrowingCleanUp : public CAPIFunctionoid {
public:
    explicit ThrowingCleanUp(bool& deleted) : m_deleted(deleted) {}
    ~ThrowingCleanUp() override { m_deleted = true; }
    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI&) override { return libpvapi::ResultInfo(); }
    int GetFunct() const override { return funct_foldersetinfo; }
    void ReleaseFile() override { throw std::runtime_error("closing the part file failed"); }

private:
    bool& m_deleted;
};

// An exception that escapes a worker still answers its call once, with the
// internal-error result, and records the other-thread exit code.
TEST(WorkerExceptionHook, EscapedExceptionStillAnswersTheCallOnce) {
    GuiTestApp& app = static_cast<GuiTestApp&>(wxGetApp());
    app.GetServices().account.SetRunning(true);
    const libpvapi::ServiceAPI client("test", libpvapi::ProxyInfo(), "https://api.localhost:9/rest/");
    bool deleted = false;
    CPVAPIThread* worker = CPVAPIThread::Launch(app, client, std::make_unique<ThrowingCleanUp>(deleted));
    const auto control = worker->GetControl();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!control->IsFinished() && std::chrono::steady_clock::now() < deadline) {
        app.ProcessPendingEvents();
        wxMilliSleep(1);
    }
    app.GetServices().account.SetRunning(false);
    ASSERT_TRUE(control->IsFinished());
    EXPECT_TRUE(deleted);
    EXPECT_EQ(app.GetExitCode(), -7);
    EXPECT_EQ(app.GetLiveThreadCount(), 0);
    const std::string log = ReadWholeFile(app.folder.File("app_stdout"));
    EXPECT_NE(log.find("Thread is not main on exception\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ok, attempting graceful kill\n"), std::string::npos) << log;
    const std::string result = "result of call " + std::to_string(funct_foldersetinfo) + ": code 409";
    EXPECT_NE(log.find(result), std::string::npos) << log;
    EXPECT_EQ(log.find("result of call " + std::to_string(funct_foldersetinfo) + ": code 0"),
              std::string::npos);
}

}  // namespace
