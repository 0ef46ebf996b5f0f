#pragma once

// Window tests of the remote browser and its dialogs: logged in at a fresh
// local service (which has a second account, a friend's), with the main
// frame's real remote browser.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "LoggedInWindow.h"
#include "RequestLog.h"

class PVFileBrowserRemote;
class wxDialog;

namespace remotetest {

// Runs the toolkit's loop until the condition holds; false when it did not
// within the limit (a failure, never a pause a test relies on).
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

class RemoteWindowTest : public LoggedInWindowTest {
public:
    static constexpr const char* kFriend = "friend@parcelvia.localhost";

    void SetUp() override;
    void TearDown() override;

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
    // The labels of the rows the view shows selected.
    static std::vector<std::string> SelectedLabels(const PVFileBrowserRemote& browser);
    // The "method" of each REST request since the last ClearRequests(), a
    // request tried again counted once.
    std::vector<std::string> Methods();
    std::vector<pvlocal::RecordedRequest> RequestsOf(const std::string& method);
    std::string ActivityLog() const;

protected:
    void Configure(wxConfigBase& config) override;
};

}  // namespace remotetest
