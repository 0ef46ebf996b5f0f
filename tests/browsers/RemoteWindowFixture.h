#pragma once

// Window tests of the remote browser and its dialogs: the program's
// application object pointed at a fresh local service and logged in with the
// test account, a main frame with its real remote browser, and every modal
// box answered from a list of answers and recorded.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "LocalServiceTest.h"
#include "RequestLog.h"

class CPVMainGUI;
class PVFileBrowserRemote;
class wxDialog;

namespace remotetest {

// Runs the toolkit's loop until the condition holds; false when it did not
// within the limit (a failure, never a pause a test relies on).
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

std::string Utf8(const wxString& text);

class RemoteWindowTest : public pvtest::LocalServiceTest {
public:
    static constexpr const char* kFriend = "friend@parcelvia.localhost";

    void SetUp() override;
    void TearDown() override;

    GuiTestApp& App();
    PVFileBrowserRemote& Browser();
    // A folder of the account (or of `owner`) at the service; its id.
    std::string Folder(const std::string& name, const std::string& parent = "0",
                       const std::string& owner = kEmail, bool shared = false);
    std::string File(const std::string& name, const std::string& bytes, const std::string& folder = "0",
                     const std::string& owner = kEmail);
    // Lists the browser's folder, waits for the rows and forgets the requests.
    void ListAndWait(PVFileBrowserRemote& browser, bool history = false);
    void WaitIdle();
    static std::vector<std::string> Labels(const PVFileBrowserRemote& browser);
    static long RowOf(const PVFileBrowserRemote& browser, const std::string& label);
    static void Select(PVFileBrowserRemote& browser, const std::vector<std::string>& labels);
    // The "method" of each REST request since the last ClearRequests(), a
    // request tried again counted once.
    std::vector<std::string> Methods();
    std::vector<pvlocal::RecordedRequest> RequestsOf(const std::string& method);
    std::string ActivityLog() const;
    std::string NewLogText() const;
    static std::string FailureReply(int code, const std::string& text);

    CPVMainGUI* frame = nullptr;
    std::unique_ptr<DialogDriver> boxes;
    std::string session;

private:
    size_t m_logstart = 0;
};

}  // namespace remotetest
