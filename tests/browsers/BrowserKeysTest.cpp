// Keys typed into a browser through the toolkit's input simulator: the
// characters travel the real path (display server, list window, browser).
// This program sends real input, so its tests hold the display's input lock.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>

#include "GuiTestApp.h"
#include "PVDynamicExtensionOSDataCache.h"
#include "TestBrowser.h"

using browsertest::Entry;
using browsertest::RecordingHost;
using browsertest::TestBrowser;
using browsertest::TestTree;

namespace {

// Lets the toolkit deliver events until the condition holds (or a generous
// limit passes, which fails the test).
template <typename Condition>
bool Until(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        wxTheApp->Yield(true);
    }
    return true;
}

class BrowserKeys : public ::testing::Test {
protected:
    void SetUp() override {
        wxConfigBase::Get()->DeleteAll();
        tree.Add("/", Entry{"Docs", true, "ddd444", 0});
        tree.Add("/ddd444/", Entry{"a.txt", false, "aaa111", 1});
        tree.Add("/ddd444/", Entry{"b.txt", false, "bbb222", 1});
        frame = new wxFrame(nullptr, wxID_ANY, "keys", wxPoint(0, 0), wxSize(500, 300));
        browser = new TestBrowser(frame, tree, host, 0x3DFF, true, &cache);
        browser->CreateColumns(false);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(browser, 1, wxEXPAND);
        frame->Show();
        frame->Layout();
        frame->Raise();
        browser->SetCurrentFolder("/ddd444/");
        browser->SetDisplayPath("/Docs/");
        browser->Populate(true);
        browser->GetRowsWindow()->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
            released.push_back(event.GetKeyCode());
            event.Skip();
        });
        browser->SetFocus();
        ASSERT_TRUE(Until([this] { return browser->GetRowsWindow()->HasFocus(); }))
            << "the browser has no focus";
    }
    void TearDown() override { delete frame; }

    // Types a key and waits until it was released: its character event
    // comes before the release, so by then the browser has handled it.
    void Type(int key, int modifiers = wxMOD_NONE) {
        const size_t before = released.size();
        simulator.Char(key, modifiers);
        ASSERT_TRUE(Until([&] {
            return std::find(released.begin() + static_cast<long>(before), released.end(), key) !=
                   released.end();
        })) << "the key did not arrive";
    }
    size_t Populations() const {
        return static_cast<size_t>(std::count(browser->calls.begin(), browser->calls.end(), "Populate"));
    }

    TestTree tree{true};
    RecordingHost host;
    CPVDynamicExtensionOSDataCache cache;
    std::vector<int> released;
    wxFrame* frame = nullptr;
    TestBrowser* browser = nullptr;
    wxUIActionSimulator simulator;
};

TEST_F(BrowserKeys, CtrlASelectsAllButTheDots) {
    Type('A', wxMOD_CONTROL);
    EXPECT_EQ(browser->GetSelectedRows(), (std::vector<long>{1, 2}));
    EXPECT_EQ(host.lastControl, browser);
}

TEST_F(BrowserKeys, CtrlF11RunsTheCrashTest) {
    Type(WXK_F11, wxMOD_CONTROL);
    EXPECT_EQ(host.crashTests, 1);
}

TEST_F(BrowserKeys, F2OnTheDotsRowAndDeleteWithCancel) {
    DialogDriver boxes(wxID_CANCEL);
    int dialogs = 0;
    boxes.ForEveryDialog([&dialogs](wxDialog* dialog) {
        ++dialogs;
        dialog->EndModal(wxID_CANCEL);
    });
    browser->Select({0});
    Type(WXK_F2);
    EXPECT_EQ(dialogs, 0) << "no rename of the dots row";
    browser->Select({1});
    Type(WXK_DELETE);
    EXPECT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_TRUE(browser->deletes.empty());
}

// A row clicked, then a file arriving above it (a reply's update): the Delete
// key deletes the clicked file, not the one now on its row number.
TEST_F(BrowserKeys, DeleteAfterAnUpdateAboveDeletesTheClickedFile) {
    wxRect rect;
    ASSERT_TRUE(browser->GetRowRect(2, rect));
    ASSERT_EQ(browser->Labels()[2], "b.txt");
    simulator.MouseMove(browser->GetRowsWindow()->ClientToScreen(rect.GetPosition() + wxPoint(20, 3)));
    simulator.MouseClick();
    ASSERT_TRUE(Until([this] { return browser->GetSelectedRows() == std::vector<long>{2}; }))
        << "the click selected no row";
    PVFileBrowserItemRemote arrived("0.txt");
    arrived.SetFileID("zzz000");
    browser->UpdateItem(arrived);
    ASSERT_EQ(browser->Labels(), (std::vector<std::string>{"..", "0.txt", "a.txt", "b.txt"}));
    DialogDriver boxes(wxID_OK);
    Type(WXK_DELETE);
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(browser->deletes, std::vector<std::string>{"b.txt"});
}

TEST_F(BrowserKeys, BackspaceGoesUpButNotWhileTheMainWindowIsDisabled) {
    host.mainEnabled = false;
    Type(WXK_BACK);
    EXPECT_EQ(browser->GetCurrentFolder(), "/ddd444/");
    host.mainEnabled = true;
    const size_t populations = Populations();
    Type(WXK_BACK);
    EXPECT_EQ(browser->GetCurrentFolder(), "/");
    EXPECT_EQ(Populations(), populations + 1);
}

}  // namespace
