// A browser's Properties command opens the properties dialog over copies of
// the selected rows.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "PVFileProperties.h"
#include "TestBrowser.h"

namespace {

using browsertest::RecordingHost;
using browsertest::TestBrowser;
using browsertest::TestTree;

// Shows a browser over a small remote tree in a real window. The browser is given the tree and the
// host, which are members and so outlive it: TearDown deletes the frame, and with it its child,
// before they go.
class PropertiesFromBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings left by an earlier test could change the columns or the sorting.
        wxConfigBase::Get()->DeleteAll();
        remote.Add("/", browsertest::Entry{"beta.txt", false, "bbb222", 2048});
        remote.Add("/", browsertest::Entry{"Docs", true, "ddd444", 0});
        frame = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(600, 400));
        browser = new TestBrowser(frame, remote, host, 0x3DFF, true, nullptr);
        browser->CreateColumns(false);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(browser, 1, wxEXPAND);
        frame->Show();
        frame->Layout();
        browser->SetCurrentFolder("/");
        browser->Populate(true);
    }
    void TearDown() override { delete frame; }

    // Looks the row up by name, since its number depends on the sorting. Gives -1 when no row has
    // the name, and passes over rows without an item.
    long RowOf(const std::string& name) {
        for (long row = 0; row < browser->GetItemCount(); ++row) {
            const PVFileBrowserItem* item = browser->GetRowItem(row);
            if (item != nullptr && std::string(item->GetName().utf8_str()) == name) {
                return row;
            }
        }
        return -1;
    }

    TestTree remote{true};
    RecordingHost host;
    wxFrame* frame = nullptr;
    TestBrowser* browser = nullptr;
};

TEST_F(PropertiesFromBrowserTest, PropertiesOpensTheDialogForTheSelection) {
    const long row = RowOf("beta.txt");
    ASSERT_GE(row, 0);
    browser->Select({row});
    DialogDriver driver;
    std::string title;
    std::string name;
    // Set up before the command, because the dialog is modal and ShowProperties returns only after
    // it closes. A missing field leaves the name empty, which fails the check below, but the
    // dialog is still cancelled and the test cannot hang on it.
    driver.Then([&](wxDialog* d) {
        title = std::string(d->GetTitle().utf8_str());
        if (auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("Name", d))) {
            name = std::string(field->GetValue().utf8_str());
            // The edit gives Cancel something to discard; without it an unchanged row would prove
            // nothing.
            field->ChangeValue("changed.txt");
        }
        DialogDriver::Press(d, wxID_CANCEL);
    });
    browser->ShowProperties();
    EXPECT_EQ("Properties", title);
    EXPECT_EQ("beta.txt", name);
    EXPECT_EQ(row, RowOf("beta.txt")) << "a cancelled edit leaves the row alone";
    // The dialog has to be off the application's list once it has closed.
    EXPECT_EQ(0, wxGetApp().GetServices().dialogs.Count());
}

}  // namespace
