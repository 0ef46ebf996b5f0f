// Answers the modal dialogs a window test opens: message boxes at once
// (recorded), every other dialog from inside its own modal loop.
#pragma once

#include <wx/modalhook.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

class wxDialog;

namespace pvtest {

// Message boxes are recorded and answered without being shown. Every other
// dialog runs for real, and the queued steps are carried out in its modal
// loop, in order: a dialog still open after a step gets the next one. With no
// queued step left, the step for every dialog runs once in it, or else the
// dialog is left as its close box would leave it (wxID_CANCEL).
class DialogDriver : public wxModalDialogHook {
public:
    using Step = std::function<void(wxDialog*)>;

    // `laterBoxes`: the answer to every message box once `boxAnswers` is used up.
    explicit DialogDriver(int laterBoxes = wxID_OK) : laterBoxes(laterBoxes) { Register(); }
    ~DialogDriver() override { Unregister(); }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    void Then(Step step) { m_steps.push_back(std::move(step)); }
    // Replaces the step for every dialog that finds no queued step left.
    void ForEveryDialog(Step step) { m_everyDialog = std::move(step); }

    // Presses a button of the dialog as a click would.
    static void Press(wxDialog* dialog, int id);

    // True when the text of a message box so far holds `part`.
    bool Saw(const std::string& part) const;

    // The texts and captions of the message boxes, in order.
    std::vector<std::string> messageBoxes;
    std::vector<std::string> boxCaptions;
    // The answers to the next message boxes, in order (wxID_CANCEL, say).
    std::deque<int> boxAnswers;
    int laterBoxes;
    // Runs while a message box is up, before it is answered.
    std::function<void()> whileBoxShows;
    // Message boxes are shown for real too, the queued steps carried out in
    // their loops, as for every other dialog (still recorded).
    bool showBoxes = false;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void RunNext(wxDialog* dialog);
    void RunLater(wxDialog* dialog);

    std::vector<Step> m_steps;
    size_t m_next = 0;
    Step m_everyDialog;
    // The dialogs between Enter and Exit: a native dialog passes Enter twice.
    std::set<wxDialog*> m_open;
};

}  // namespace pvtest
