// Keys typed into the main window's remote browser through the toolkit's
// input simulator, logged in at the local service: the keys travel the real
// path (display server, focused window, browser). This program sends real
// input, so its tests hold the display's input lock.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "PVFileBrowserRemote.h"
#include "PVMainGUI.h"
#include "RemoteWindowFixture.h"
#include "WxText.h"

namespace remotetest {
namespace {

class RemoteBrowserKeys : public RemoteWindowTest {
protected:
    // The main window on the screen, connected, with the root listed and the
    // row clicked, as the user leaves it before typing.
    void ShowAndClick(const std::string& label) {
        frame->SetConnected(true);
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(RunUntil([this] { return frame->IsShownOnScreen(); }));
        PVFileBrowserRemote& browser = Browser();
        browser.GoRoot();
        WaitIdle();
        ASSERT_GE(RowOf(browser, label), 0);
        wxRect row;
        browser.GetItemRect(RowOf(browser, label), row);
        simulator.MouseMove(
            browser.GetRowsWindow()->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
        simulator.MouseClick();
        ASSERT_TRUE(RunUntil([&browser] { return browser.GetRowsWindow()->HasFocus(); }));
        Select(browser, {label});
    }

    wxUIActionSimulator simulator;
};

// A folder's properties show a progress window while its contents are
// summed; the browser keeps the keyboard, so each press opens them again.
TEST_F(RemoteBrowserKeys, AltEnterOpensThePropertiesAtEveryPress) {
    const std::string docs = Folder("Docs");
    File("inner.txt", "abc", docs);
    ShowAndClick("Docs");
    int opened = 0;
    driver->ForEveryDialog([&opened](wxDialog* dialog) {
        ++opened;
        dialog->EndModal(wxID_CANCEL);
    });
    for (int press = 1; press <= 3; ++press) {
        simulator.Char(WXK_RETURN, wxMOD_ALT);
        EXPECT_TRUE(RunUntil([&] { return opened == press && App().GetServices().dialogs.Count() == 0; },
                             std::chrono::seconds(10)))
            << "press " << press;
        WaitIdle();
    }
    EXPECT_EQ(opened, 3);
}

}  // namespace
}  // namespace remotetest
