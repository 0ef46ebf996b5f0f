/*
 * Puts folders and files straight into the local service's model, lets the main frame's browser
 * list them, and reads back rows, selection and recorded requests. A test usually calls Folder or
 * File first, then ListAndWait, then acts on the browser, waits with WaitIdle and asks Methods or
 * RequestsOf. Waiting means running the event loop until the application's live thread count is
 * zero.
 */
#include "RemoteWindowFixture.h"

#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>

#include "ContentStore.h"
#include "PVFileBrowserRemote.h"
#include "PVMainGUI.h"
#include "WxText.h"

namespace remotetest {

bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    return pvtest::RunLoopUntil(done, limit);
}

void RemoteWindowTest::Configure(wxConfigBase& config) {
    config.Write("ServiceSiteHost", "www.localhost");
}

void RemoteWindowTest::SetUp() {
    LoggedInWindowTest::SetUp();
    Service().AddAccount(kFriend, "friend-pw");
}

// Waits while the base fixture is still up, since WaitIdle needs App(). A timeout is recorded as a
// failure, yet the base tear-down still runs.
void RemoteWindowTest::TearDown() {
    WaitIdle();
    LoggedInWindowTest::TearDown();
}

PVFileBrowserRemote& RemoteWindowTest::Browser() {
    PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain(App().GetBrowserHost());
    EXPECT_NE(browser, nullptr);
    return *browser;
}

std::string RemoteWindowTest::Folder(const std::string& name, const std::string& parent,
                                     const std::string& owner, bool shared) {
    return Service().WithModel([&](pvlocal::ServiceModel& model) {
        pvlocal::StoredFolder& folder = model.Content().AddFolder(pvlocal::OwnerKey(owner), name, parent);
        folder.shared = shared;
        // The lambda returns a copy of the id, so the reference to the stored folder stays inside
        // the callback.
        return folder.id;
    });
}

std::string RemoteWindowTest::File(const std::string& name, const std::string& bytes,
                                   const std::string& folder, const std::string& owner) {
    return Service().WithModel([&](pvlocal::ServiceModel& model) {
        pvlocal::StoredFile& file = model.Transfers().AddFile(owner, name, bytes);
        file.folder_id = folder;
        return file.id;
    });
}

void RemoteWindowTest::WaitIdle() {
    EXPECT_TRUE(RunUntil([this] { return App().GetLiveThreadCount() == 0; }));
}

void RemoteWindowTest::ListAndWait(PVFileBrowserRemote& browser, bool history) {
    browser.Populate(history);
    WaitIdle();
    // Checked apart from the thread count: no live threads and a browser that is no longer busy
    // are two conditions.
    EXPECT_FALSE(browser.IsBusy());
    Service().ClearRequests();
}

std::vector<std::string> RemoteWindowTest::Labels(const PVFileBrowserRemote& browser) {
    std::vector<std::string> labels;
    for (long row = 0; row < browser.GetItemCount(); ++row) {
        labels.push_back(pvtest::Utf8(browser.GetModel().GetCellText(row, 0)));
    }
    return labels;
}

long RemoteWindowTest::RowOf(const PVFileBrowserRemote& browser, const std::string& label) {
    const std::vector<std::string> labels = Labels(browser);
    const auto found = std::find(labels.begin(), labels.end(), label);
    // Labels holds one entry per row in row order, so the offset is the row number. With duplicate
    // labels the first row wins; -1 means no such row.
    return found == labels.end() ? -1 : static_cast<long>(found - labels.begin());
}

void RemoteWindowTest::Select(PVFileBrowserRemote& browser, const std::vector<std::string>& labels) {
    for (long row = 0; row < browser.GetItemCount(); ++row) {
        // State 0 under the selected mask clears the selection and leaves the row's other states
        // alone.
        browser.SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    for (const std::string& label : labels) {
        const long row = RowOf(browser, label);
        // A missing label ends only this function, not the calling test; labels before it stay
        // selected.
        ASSERT_GE(row, 0) << label;
        browser.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
}

std::vector<std::string> RemoteWindowTest::SelectedLabels(const PVFileBrowserRemote& browser) {
    std::vector<std::string> labels;
    for (const long row : browser.GetSelectedRows()) {
        labels.push_back(pvtest::Utf8(browser.GetModel().GetCellText(row, 0)));
    }
    return labels;
}

std::vector<std::string> RemoteWindowTest::Methods() {
    std::vector<std::string> methods;
    std::string lastTarget;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        // Only neighbours are compared: targets A, A, B, A give three entries. Requests without a
        // method are passed over and leave lastTarget as it was.
        if (!request.HasParam("method") || request.target == lastTarget) {
            continue;
        }
        lastTarget = request.target;
        methods.push_back(request.Param("method"));
    }
    return methods;
}

std::vector<pvlocal::RecordedRequest> RemoteWindowTest::RequestsOf(const std::string& method) {
    std::vector<pvlocal::RecordedRequest> found;
    std::string lastTarget;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.Param("method") == method && request.target != lastTarget) {
            found.push_back(request);
        }
        // Updated for every request, whatever its method, so an unrelated request between two
        // equal targets makes both count.
        lastTarget = request.target;
    }
    return found;
}

std::string RemoteWindowTest::ActivityLog() const {
    return frame != nullptr && frame->GetActivityLog() != nullptr
               ? pvtest::Utf8(frame->GetActivityLog()->GetValue())
               : std::string();
}

}  // namespace remotetest
