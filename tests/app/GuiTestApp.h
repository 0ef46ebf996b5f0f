#pragma once

// The application object of window tests: the program's own, without its
// start-up and shutdown, with a configuration store in a private folder.

#include <wx/modalhook.h>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PVTrovel.h"

class GuiTestApp : public CPVTrovel {
public:
    bool OnInit() override;
    int OnExit() override { return 0; }

    TempFolder folder;
};

// Answers message boxes at once (recording them) and lets every other dialog
// run, queueing the given steps into its modal loop.
class DialogDriver : public wxModalDialogHook {
public:
    using Step = std::function<void(wxDialog*)>;

    DialogDriver() { Register(); }
    ~DialogDriver() override { Unregister(); }

    void Then(Step step) { m_steps.push_back(std::move(step)); }
    std::vector<std::string> messageBoxes;
    // The answer to the next message box (then OK again): wxID_CANCEL, say.
    int answerNextBox = wxID_OK;

    // Presses a button of the dialog as a click would.
    static void Press(wxDialog* dialog, int id);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    void RunNext(wxDialog* dialog);
    std::vector<Step> m_steps;
    size_t m_next = 0;
};
