/*
 * Shows the message and choice dialogs for real, presses their buttons and checks the result
 * codes, the stored answer and the count of open dialogs. ShowModal blocks, so a test queues its
 * steps with the driver first, and these run while the dialog is open. The fixture clears the
 * setting before a test and compares the dialog count and the log after it. The later tests hand a
 * count and logs of their own to the dialogs and to the drop object, and check what arrives there.
 */
#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/textctrl.h>
#include <ostream>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "PVCheckBox.h"
#include "PVChoiceDialog.h"
#include "PVDebugLog.h"
#include "PVDnDDropTarget.h"
#include "PVLogs.h"
#include "PVMessageDialog.h"
#include "PVOpenDialogs.h"
#include "PVSettingReader.h"

namespace {

// The one setting that the tests here store answers under. SetUp deletes it, so Stored() gives
// "unset" until a dialog writes it.
const char* const kKey = "DialogTestKey";

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wxConfigBase::Get()->DeleteEntry(kKey);
        dialogsBefore = wxGetApp().GetServices().dialogs.Count();
        // The log file is shared with whatever ran earlier in this process. Its present size marks
        // where this test's own text begins.
        logBefore = ReadWholeFile(LogPath()).size();
    }
    void TearDown() override {
        // The dialogs are locals of the test body and are destroyed by now, so each must have
        // taken itself off the count.
        EXPECT_EQ(wxGetApp().GetServices().dialogs.Count(), dialogsBefore);
        // Shown for real, a dialog's layout made the toolkit assert nothing.
        const std::string log = ReadWholeFile(LogPath()).substr(logBefore);
        EXPECT_EQ(log.find("*** WARNING: Assert on "), std::string::npos) << log;
    }

    static std::string LogPath() { return static_cast<GuiTestApp&>(wxGetApp()).folder.File("app_stdout"); }
    static wxString Stored() { return wxConfigBase::Get()->Read(kKey, "unset"); }
    // The cast is unchecked: it holds only in steps for a CPVMessageDialog, not for a
    // CPVChoiceDialog.
    static void Tick(wxDialog* dialog, bool ticked) {
        static_cast<CPVMessageDialog*>(dialog)->GetCheckBox()->SetValue(ticked);
    }

    int dialogsBefore = 0;
    size_t logBefore = 0;
    DialogDriver driver;
};

TEST_F(DialogsTest, RequiredBoxKeepsTheDialogOpenUntilTicked) {
    bool stayedOpen = false;
    int countWhileOpen = -1;
    // This first step presses OK with the box unticked. The dialog must refuse with a message box,
    // which the driver records, and stay open for the second step.
    driver.Then([&](wxDialog* d) {
        countWhileOpen = wxGetApp().GetServices().dialogs.Count();
        DialogDriver::Press(d, wxID_OK);
    });
    driver.Then([&](wxDialog* d) {
        stayedOpen = d->IsModal();
        Tick(d, true);
        DialogDriver::Press(d, wxID_OK);
    });
    CPVMessageDialog dialog(nullptr, "Licence", "Read this", true, "terms", true, "I accept", "Required",
                            "You must accept", kKey, false, wxGetApp().GetServices().dialogs,
                            ProgramSettings());
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(countWhileOpen, dialogsBefore + 1);
    ASSERT_EQ(driver.messageBoxes.size(), 1u);
    EXPECT_EQ(driver.messageBoxes[0], "You must accept");
    // The setting answers whether to ask again, so a ticked box is stored as "No".
    EXPECT_EQ(Stored(), "No");
}

// The stored word is the reverse of the box: unticked gives "Yes", ticked gives "No".
struct OptionalCase {
    bool ticked;
    const char* stored;
};

void PrintTo(const OptionalCase& c, std::ostream* os) {
    *os << (c.ticked ? "ticked" : "unticked");
}

class OptionalBox : public DialogsTest, public ::testing::WithParamInterface<OptionalCase> {};

TEST_P(OptionalBox, ClosesOnOkAndStoresTheAnswer) {
    // The function captures nothing; GetParam is static and can be called from the step.
    driver.Then([](wxDialog* d) {
        Tick(d, GetParam().ticked);
        DialogDriver::Press(d, wxID_OK);
    });
    CPVMessageDialog dialog(nullptr, "Question", "Ask again?", false, wxEmptyString, false,
                            "Do not ask me again.", wxEmptyString, wxEmptyString, kKey, false,
                            wxGetApp().GetServices().dialogs, ProgramSettings());
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(driver.messageBoxes.empty());
    EXPECT_EQ(Stored(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(States, OptionalBox,
                         ::testing::Values(OptionalCase{false, "Yes"}, OptionalCase{true, "No"}));

TEST_F(DialogsTest, NoStoresNothingUntilTheCallerAsks) {
    driver.Then([](wxDialog* d) {
        Tick(d, true);
        DialogDriver::Press(d, wxID_NO);
    });
    CPVMessageDialog dialog(nullptr, "Associate", "Associate links?", false, wxEmptyString, false,
                            "Do not ask me again.", wxEmptyString, wxEmptyString, kKey, true,
                            wxGetApp().GetServices().dialogs, ProgramSettings());
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // Pressing No counts as cancelling, and the dialog leaves the setting alone even though the
    // box is ticked. SaveCheckBox then stores the answer at the caller's request.
    EXPECT_EQ(Stored(), "unset");
    EXPECT_TRUE(dialog.SaveCheckBox());
    EXPECT_EQ(Stored(), "No");
}

TEST_F(DialogsTest, YesConfirmsLikeOk) {
    driver.Then([](wxDialog* d) { DialogDriver::Press(d, wxID_YES); });
    CPVMessageDialog dialog(nullptr, "Associate", "Associate links?", false, wxEmptyString, false,
                            "Do not ask me again.", wxEmptyString, wxEmptyString, kKey, true,
                            wxGetApp().GetServices().dialogs, ProgramSettings());
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // The box was left unticked, so confirming stores "Yes".
    EXPECT_EQ(Stored(), "Yes");
}

TEST_F(DialogsTest, ReadOnlyNoticeHasOneButton) {
    // Both flags start at the value that fails the test, so a step that never ran cannot pass for
    // a right answer.
    bool hasOk = false;
    bool hasCancel = true;
    driver.Then([&](wxDialog* d) {
        hasOk = d->FindWindow(wxID_OK) != nullptr;
        hasCancel = d->FindWindow(wxID_CANCEL) != nullptr;
        DialogDriver::Press(d, wxID_OK);
    });
    CPVMessageDialog dialog(nullptr, "Changes", wxEmptyString, true, "news", true, wxEmptyString,
                            wxEmptyString, wxEmptyString, wxEmptyString, false,
                            wxGetApp().GetServices().dialogs, ProgramSettings());
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(hasOk);
    EXPECT_FALSE(hasCancel);
    // The text "news" was shown read-only, and GetText does not give it back even after OK.
    EXPECT_EQ(dialog.GetText(), "");
}

// A button to press, with the result and the text expected from it.
struct TextCase {
    int button;
    int result;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << "button " << c.button;
}

class EditableText : public DialogsTest, public ::testing::WithParamInterface<TextCase> {};

// The step edits the field before pressing either button. Cancelling must give an empty text,
// neither the edited one nor the "start" that the field opened with.
TEST_P(EditableText, EditedTextOnlyAfterConfirming) {
    driver.Then([](wxDialog* d) {
        static_cast<CPVMessageDialog*>(d)->GetTextField()->SetValue("edited links");
        DialogDriver::Press(d, GetParam().button);
    });
    CPVMessageDialog dialog(nullptr, "Links", "Paste links", true, "start", false, wxEmptyString,
                            wxEmptyString, wxEmptyString, wxEmptyString, false,
                            wxGetApp().GetServices().dialogs, ProgramSettings());
    EXPECT_EQ(dialog.ShowModal(), GetParam().result);
    EXPECT_EQ(dialog.GetText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Buttons, EditableText,
                         ::testing::Values(TextCase{wxID_OK, wxID_OK, "edited links"},
                                           TextCase{wxID_CANCEL, wxID_CANCEL, ""}));

class ChoiceButtons : public DialogsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ChoiceButtons, ReturnsThePressedButton) {
    driver.Then([](wxDialog* d) { DialogDriver::Press(d, GetParam()); });
    CPVChoiceDialog dialog(nullptr, "File exists", "The file exists.", "Overwrite", "Resume", "Skip",
                           wxGetApp().GetServices().dialogs);
    EXPECT_EQ(dialog.ShowModal(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ids, ChoiceButtons, ::testing::Values(wxID_YES, wxID_NO, wxID_CANCEL));

TEST_F(DialogsTest, ClosingTheChoiceDialogCancels) {
    // Closes the window without pressing a button; the result must be the same as for the Cancel
    // button.
    driver.Then([](wxDialog* d) { d->Close(); });
    CPVChoiceDialog dialog(nullptr, "File exists", "The file exists.", "Overwrite", "Resume", "Skip",
                           wxGetApp().GetServices().dialogs);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
}

// --- the services the shared controls are handed ----------------------------

// The open-dialog count, logs and settings a test hands to the shared
// controls, recording what they are told.
struct RecordingWidgetServices {
    RecordingWidgetServices() {
        logs.SetActivityLog([this](const wxString& text, bool popup) {
            messages.push_back(std::string(text.utf8_str()) + (popup ? " (popup)" : ""));
        });
    }

    PVOpenDialogs dialogs;
    std::vector<std::string> messages;
    PVDebugLog log;  // never opened: the text stays in memory
    // Built from the log above it, so it has to be declared after it.
    PVLogs logs{log};
};

TEST(WidgetsServices, TheApplicationObjectCountsTheDialogsHandedItsCount) {
    const int appBefore = wxGetApp().GetServices().dialogs.Count();
    {
        CPVChoiceDialog choice(nullptr, "File exists", "The file exists.", "Overwrite", "Resume", "Skip",
                               wxGetApp().GetServices().dialogs);
        // The dialog is never shown here: making it raises the count and destroying it lowers the
        // count again.
        EXPECT_EQ(wxGetApp().GetServices().dialogs.Count(), appBefore + 1);
    }
    EXPECT_EQ(wxGetApp().GetServices().dialogs.Count(), appBefore);
}

TEST(WidgetsServices, SharedDialogsCountThemselvesInTheCountTheyAreHanded) {
    const int appBefore = wxGetApp().GetServices().dialogs.Count();
    RecordingWidgetServices host;
    {
        CPVMessageDialog message(nullptr, "Question", "Ask again?", false, wxEmptyString, false,
                                 wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, true,
                                 host.dialogs, ProgramSettings());
        EXPECT_EQ(host.dialogs.Count(), 1);
        {
            CPVChoiceDialog choice(nullptr, "File exists", "The file exists.", "Overwrite", "Resume", "Skip",
                                   host.dialogs);
            // Both dialogs exist at this point, so the count is 2. It falls back to 1 when the
            // inner block ends and to 0 after the outer one.
            EXPECT_EQ(host.dialogs.Count(), 2);
        }
        EXPECT_EQ(host.dialogs.Count(), 1);
    }
    EXPECT_EQ(host.dialogs.Count(), 0);
    EXPECT_EQ(wxGetApp().GetServices().dialogs.Count(), appBefore)
        << "the application's own count is not touched";
}

TEST(WidgetsServices, ADropTellsTheLogsWhatItRefusesAndWhatItCannotRead) {
    RecordingWidgetServices host;
    PVDnDDataObject files(true, true, host.logs);
    // %0A is an encoded line break. The result puts a line break after each path, so a name
    // holding one would read as two paths; that file is refused and the other one kept.
    const std::string uris = "file:///tmp/line%0Abreak\r\nfile:///tmp/kept\r\n";
    ASSERT_TRUE(files.SetData(wxDataFormat("text/uri-list"), uris.size(), uris.data()));
    EXPECT_EQ(files.OnDropData(), "/tmp/kept\n");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("cannot be taken: its name holds a line break."), std::string::npos)
        << host.messages[0];
    EXPECT_EQ(host.messages[0].find("(popup)"), std::string::npos);
    // The refusal is told in the activity log, without a popup, and is not mistaken for an
    // unreadable format.
    EXPECT_EQ(host.log.GetPendingText().find("unsupported format"), std::string::npos);

    // With both flags false there is no format to read. The result is empty and the reason goes to
    // the debug log.
    PVDnDDataObject nothing(false, false, host.logs);
    EXPECT_EQ(nothing.OnDropData(), wxString());
    EXPECT_NE(host.log.GetPendingText().find("OnDropData: unsupported format\n"), std::string::npos);
}

TEST(CheckBoxLabel, TrailingColonIsDropped) {
    EXPECT_EQ(CPVCheckBox::StripTrailingColon("Share:"), "Share");
    EXPECT_EQ(CPVCheckBox::StripTrailingColon("Share"), "Share");
    // Only the colon at the end goes; the one inside the label stays.
    EXPECT_EQ(CPVCheckBox::StripTrailingColon("a:b:"), "a:b");
    EXPECT_EQ(CPVCheckBox::StripTrailingColon(""), "");
}

}  // namespace
