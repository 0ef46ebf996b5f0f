/*
 * Runs the window tests inside a live GuiTestApp and answers the dialogs they open. Enter sees
 * each modal dialog first: message boxes are answered on the spot, others are driven by RunNext,
 * one queued step per turn of their event loop.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/msgdlg.h>

#include "GuiTestApp.h"

void DialogDriver::Press(wxDialog* dialog, int id) {
    wxWindow* button = dialog->FindWindow(id);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    dialog->GetEventHandler()->ProcessEvent(click);
}

int DialogDriver::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        messageBoxes.push_back(std::string(box->GetMessage().utf8_str()));
        const int answer = answerNextBox;
        answerNextBox = wxID_OK;
        return answer;
    }
    // The modal loop has not started yet, so the step is queued for it; wxID_NONE lets the dialog
    // open normally.
    dialog->CallAfter([this, dialog] { RunNext(dialog); });
    return wxID_NONE;
}

void DialogDriver::RunNext(wxDialog* dialog) {
    if (m_next >= m_steps.size()) {
        // Nothing more to do: leave as the close box would.
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    // The index moves on first, so a dialog opened by this step gets the next one. The copy stays
    // valid if the step calls Then and the vector reallocates.
    const Step step = m_steps[m_next++];
    step(dialog);
    if (dialog->IsModal()) {
        dialog->CallAfter([this, dialog] { RunNext(dialog); });
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    // Set hands back the current store, which is deleted while the application and its folder
    // still exist.
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return result;
}
