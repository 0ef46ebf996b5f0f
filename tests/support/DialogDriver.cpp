/*
 * Hooks into the modal dialogs of wxWidgets: any result of Enter but wxID_NONE ends ShowModal with
 * that value before the dialog shows. Message boxes are normally answered that way, while other
 * dialogs go into m_open and get a RunNext call through the event queue, which runs inside their
 * modal loop. RunNext queues itself again after a queued step while the dialog stays open.
 */
#include "DialogDriver.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <algorithm>

#include "WxText.h"

namespace pvtest {

void DialogDriver::Press(wxDialog* dialog, int id) {
    wxWindow* button = dialog->FindWindow(id);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    dialog->GetEventHandler()->ProcessEvent(click);
}

bool DialogDriver::Saw(const std::string& part) const {
    return std::any_of(messageBoxes.begin(), messageBoxes.end(),
                       [&part](const std::string& text) { return text.find(part) != std::string::npos; });
}

int DialogDriver::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        if (m_open.count(dialog) != 0) {
            return wxID_NONE;  // shown already, on its second pass
        }
        messageBoxes.push_back(Utf8(box->GetMessage()));
        boxCaptions.push_back(Utf8(box->GetTitle()));
        if (whileBoxShows) {
            whileBoxShows();
        }
        if (showBoxes) {
            m_open.insert(dialog);
            RunLater(dialog);
            return wxID_NONE;
        }
        if (boxAnswers.empty()) {
            return laterBoxes;
        }
        const int answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    if (m_open.insert(dialog).second) {
        RunLater(dialog);
    }
    return wxID_NONE;
}

void DialogDriver::Exit(wxDialog* dialog) {
    m_open.erase(dialog);
}

void DialogDriver::RunLater(wxDialog* dialog) {
    dialog->CallAfter([this, dialog] { RunNext(dialog); });
}

void DialogDriver::RunNext(wxDialog* dialog) {
    // The dialog may have closed since this call was queued, so its pointer is looked up before it
    // is used.
    if (m_open.count(dialog) == 0) {
        return;
    }
    // A native dialog reaches its loop after its first pass through Enter.
    if (!dialog->IsModal()) {
        RunLater(dialog);
        return;
    }
    if (m_next < m_steps.size()) {
        // Copied and counted first, as the step may add steps with Then, which can move the
        // vector, or open another dialog, which takes the next step.
        const Step step = m_steps[m_next++];
        step(dialog);
        if (m_open.count(dialog) != 0 && dialog->IsModal()) {
            RunLater(dialog);
        }
        return;
    }
    if (m_everyDialog) {
        const Step step = m_everyDialog;
        step(dialog);
        return;
    }
    dialog->EndModal(wxID_CANCEL);
}

}  // namespace pvtest
