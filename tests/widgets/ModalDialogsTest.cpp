// The modal dialogs shown, under a real application object and its loops:
// the toolkit's boxes and choosers count while shown, the program's own
// dialogs are not counted twice, and the session's end closes every kind,
// innermost first, and shows nothing more.

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "PVChoiceDialog.h"
#include "PVMessageBox.h"
#include "PVModalDialogs.h"
#include "PVOpenDialogs.h"

namespace {

// Runs `step` once, inside the loop of the dialog `dialogs` shows innermost,
// as soon as that loop runs.
class InsideTheDialog : public wxTimer {
public:
    InsideTheDialog(const PVModalDialogs& dialogs, std::function<void()> step)
        : m_dialogs(dialogs), m_step(std::move(step)) {
        Start(5);
    }
    void Notify() override {
        if (m_dialogs.IsAnyShown()) {
            Stop();
            m_step();
        }
    }

private:
    const PVModalDialogs& m_dialogs;
    std::function<void()> m_step;
};

struct Shows {
    const char* name;
    // Shows the dialog over `parent` and returns its answer.
    std::function<int(wxWindow* parent, PVOpenDialogs& dialogs)> show;
    int countedWhileShown;
};

void PrintTo(const Shows& c, std::ostream* os) {
    *os << c.name;
}

const Shows kKinds[] = {
    {"program_message_box",
     [](wxWindow* parent, PVOpenDialogs&) {
         return PVMessageBox("A transfer failed", "Trovel message", wxOK, parent) == wxOK ? wxID_OK
                                                                                          : wxID_CANCEL;
     },
     1},
    {"desktop_message_box",
     [](wxWindow* parent, PVOpenDialogs&) {
         wxMessageDialog box(parent, "Unable to rename", "Error", wxOK | wxCANCEL);
         return box.ShowModal();
     },
     1},
    {"file_chooser",
     [](wxWindow* parent, PVOpenDialogs&) {
         wxFileDialog chooser(parent, "Choose a file or files to upload");
         return chooser.ShowModal();
     },
     1},
    {"folder_chooser",
     [](wxWindow* parent, PVOpenDialogs&) {
         wxDirDialog chooser(parent, "Choose a folder");
         return chooser.ShowModal();
     },
     1},
    // The program's own dialogs and text prompts are counted by themselves
    // and by their callers, not a second time.
    {"own_dialog",
     [](wxWindow* parent, PVOpenDialogs& dialogs) {
         CPVChoiceDialog choice(parent, "File already exists", "Overwrite it?", "Overwrite", "Rename",
                                "Don't download", dialogs);
         return choice.ShowModal();
     },
     1},
    {"text_prompt",
     [](wxWindow* parent, PVOpenDialogs&) {
         wxPasswordEntryDialog prompt(parent, "Enter the password", "Protected file");
         return prompt.ShowModal();
     },
     0},
};

class ModalDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { frame->Show(); }
    void TearDown() override { frame->Destroy(); }

    PVOpenDialogs dialogs;
    int allEnded = 0;
    PVModalDialogs modal{dialogs, [this] { ++allEnded; }};
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Parcelvia Trovel 1.6.3");
};

class EveryKind : public ModalDialogsTest, public ::testing::WithParamInterface<Shows> {};

TEST_P(EveryKind, CountsWhileShownAndEndsAtTheSessionsEnd) {
    int countedInside = -1;
    InsideTheDialog inside(modal, [&] {
        countedInside = dialogs.Count();
        dialogs.BeginSessionEnd();
        EXPECT_TRUE(modal.EndInnermost());
    });
    EXPECT_EQ(GetParam().show(frame, dialogs), wxID_CANCEL);
    EXPECT_EQ(countedInside, GetParam().countedWhileShown);
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_FALSE(modal.IsAnyShown());
    EXPECT_EQ(allEnded, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kKinds));

// A box over a dialog (an error over the preferences): the session's end
// closes the box, then the dialog beneath it; what would open meanwhile is
// not shown.
TEST_F(ModalDialogsTest, TheSessionsEndClosesNestedDialogsInnermostFirst) {
    std::vector<std::string> ended;
    bool shownAfterTheEnd = false;
    InsideTheDialog inOuter(modal, [&] {
        InsideTheDialog inBox(modal, [&] {
            EXPECT_EQ(dialogs.Count(), 2);
            dialogs.BeginSessionEnd();
            modal.EndInnermost();
            modal.EndInnermost();  // a second end of the same one changes nothing
        });
        PVMessageBox("A transfer failed", "Trovel message", wxOK, frame);
        ended.push_back("box");
        EXPECT_EQ(allEnded, 0) << "the dialog beneath is still shown";
        InsideTheDialog never(modal, [&] { shownAfterTheEnd = true; });
        EXPECT_EQ(PVMessageBox("Another failure", "Trovel message", wxOK, frame), wxCANCEL);
    });
    CPVChoiceDialog outer(frame, "User preferences", "Preferences", "OK", "Apply", "Cancel", dialogs);
    EXPECT_EQ(outer.ShowModal(), wxID_CANCEL);
    ended.push_back("dialog");
    EXPECT_EQ(ended, (std::vector<std::string>{"box", "dialog"}));
    EXPECT_FALSE(shownAfterTheEnd);
    EXPECT_EQ(allEnded, 1);
}

// A box answered by another watcher of modal dialogs without being shown
// (as the test build's recorder answers) is not counted.
TEST_F(ModalDialogsTest, ABoxAnsweredWithoutBeingShownIsNotCounted) {
    DialogDriver driver;
    EXPECT_EQ(PVMessageBox("A transfer failed", "Trovel message", wxOK, frame), wxOK);
    EXPECT_EQ(driver.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_FALSE(modal.IsAnyShown());
}

}  // namespace
