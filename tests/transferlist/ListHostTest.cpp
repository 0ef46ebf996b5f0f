// The transfer list reaches the program only through the host it is given:
// a recording host in a bare frame stands for the application, its frame
// and tool bar.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/frame.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "OwnServices.h"
#include "PVCommandIds.h"
#include "PVListCtrl.h"
#include "PVTransferListHost.h"

namespace {

// Checks what a transfer list asks of its host, using a recording host and a bare frame instead of
// the application. The host builds its own services, logs an account into them and hands them to
// its second base, so the tests read account state and debug text from the objects the list works
// with. The fixture builds the list with the host and only then gives the host its frame, which
// decides whether keys and drops are taken. Tests send events or drops straight to the list and
// compare what was recorded.
class RecordingListHost : public OwnServices, public PVTransferListHost {
public:
    // Running and logged in with a free account that may upload and download.
    RecordingListHost() : PVTransferListHost(services) {
        account.SetRunning(true);
        libpvapi::AuthInfo auth;
        auth.session_key = "session";
        auth.capable_upload = true;
        auth.capable_download = true;
        auth.membership_type = "free";
        account.SetAuthInfo(auth);
        logs.SetActivityLog(
            [this](const wxString& text, bool) { messages.push_back(std::string(text.utf8_str())); });
    }
    int GetMaxSimultaneous(bool) override { return 2; }
    int GetSpeedBudget(bool) override { return 0; }
    void SetCurrentSpeed(bool, float) override {}
    wxWindow* GetFrame() override { return frame; }
    void EnableTool(int id, bool enable) override { tools.emplace_back(id, enable); }
    void SetLastControl(PVActionTarget* target) override { lastControl = target; }
    void AddBugreportTool() override { ++bugreportTools; }
    void OpenWebPage(const wxString& address) override { pages.push_back(std::string(address.utf8_str())); }
    void QueuePendingLink() override { ++pendingLinks; }

    wxWindow* frame = nullptr;
    // Empties the session key alone; the upload and download rights stay, so a refusal after this
    // comes from the missing login.
    void LogOut() { account.EditAuthInfo().session_key.clear(); }
    std::string DebugText() const { return debug.GetPendingText(); }
    std::vector<std::string> messages;
    std::vector<std::pair<int, bool>> tools;
    PVActionTarget* lastControl = nullptr;
    int bugreportTools = 0;
    std::vector<std::string> pages;
    int pendingLinks = 0;
};

class ListHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the list is built, so no setting left by an earlier test reaches its
        // constructor.
        wxConfigBase::Get()->DeleteAll();
        frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(0, 0), wxSize(800, 400));
        list = new CPVListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT,
                               wxDefaultValidator, "list", host);
        frame->Show();
        host.frame = frame;
    }
    void TearDown() override {
        // Destroying a frame only schedules it for deletion. The idle pass on the next line
        // deletes it, and the list with it, while the host the list refers to still exists.
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    bool Key(int code, int modifiers) {
        // The event goes straight to the list, with no keyboard or focus involved, and the result
        // tells whether a handler took it. Of the modifiers only Control is passed on.
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        key.SetEventObject(list);
        return list->ProcessWindowEvent(key);
    }

    RecordingListHost host;
    wxFrame* frame = nullptr;
    CPVListCtrl* list = nullptr;
};

TEST_F(ListHostTest, ToolsLastControlAndBugreportToolGoToTheHost) {
    list->UpdateToolbar();
    const std::vector<int> ids = {pvcmd::kEnqueue, pvcmd::kStartTransfer, pvcmd::kStopTransfer,
                                  pvcmd::kDelete};
    ASSERT_EQ(host.tools.size(), ids.size());
    // The tools must be reported in exactly this order. The size is asserted first, so the
    // indexing stays inside both vectors.
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(host.tools[i].first, ids[i]);
    }
    Key(WXK_F5, wxMOD_NONE);
    EXPECT_EQ(host.lastControl, static_cast<PVActionTarget*>(list));
    Key(WXK_F9, wxMOD_CONTROL);
    EXPECT_EQ(host.bugreportTools, 1);
}

// Without the host's frame the list takes no keys and no drops.
TEST_F(ListHostTest, WithoutTheHostsFrameKeysAndDropsAreRefused) {
    struct Case {
        bool withFrame;
        wxDragResult drop;
        size_t pending;
    };
    // The pending count adds up over both passes: the refused drop must leave 0 behind for the
    // accepted one to give 1.
    for (const Case& c : {Case{false, wxDragNone, 0}, Case{true, wxDragCopy, 1}}) {
        SCOPED_TRACE(c.withFrame);
        host.frame = c.withFrame ? frame : nullptr;
        host.lastControl = nullptr;
        Key(WXK_F5, wxMOD_NONE);
        EXPECT_EQ(host.lastControl != nullptr, c.withFrame);
        EXPECT_EQ(list->OnDropText("https://www.localhost/file/abcdef", 5, 5, wxDragCopy), c.drop);
        EXPECT_EQ(list->GetPendingCount(), c.pending);
        if (c.withFrame) {
            EXPECT_NE(host.DebugText().find("Dropped text: https://www.localhost/file/abcdef\n"),
                      std::string::npos)
                << host.DebugText();
        }
    }
}

TEST_F(ListHostTest, PendingAdditionsWaitWhileTheHostIsLoggedOut) {
    host.LogOut();
    CPVQueueItem item;
    item.text = "https://www.localhost/file/abcdef";
    list->QueueItem(item);
    // Processing must neither list nor lose the item: it is still counted as pending afterwards,
    // ready for a later login.
    list->ProcessQueue();
    EXPECT_EQ(list->GetPendingCount(), 1u);
    EXPECT_NE(host.DebugText().find(
                  "ListCtrl: Queueing item with dnd info: \"https://www.localhost/file/abcdef\".\n"),
              std::string::npos)
        << host.DebugText();
    EXPECT_NE(host.DebugText().find(
                  "GUI_TIMER: Queue process refused: There are items but the user is not logged in.\n"),
              std::string::npos)
        << host.DebugText();
}

}  // namespace
