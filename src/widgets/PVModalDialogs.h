#pragma once

// The program's modal dialogs as they are shown, innermost last, whatever
// shows them: its own dialogs and the toolkit's message boxes and file and
// folder choosers alike.
//
// The toolkit's message boxes and choosers count as open dialogs while they
// are shown (the program's own dialogs count themselves, from construction to
// destruction): a close asked for meanwhile waits for them, and the main
// window is never destroyed under the modal loop of one.
//
// Once the session ends (PVOpenDialogs::BeginSessionEnd), the dialogs shown
// are ended innermost first, each as its close box would (Cancel), and a
// dialog that would open afterwards is answered Cancel without being shown.
// Once the last has ended, `allEnded` runs (still inside that dialog's
// ShowModal, whose caller has yet to go on).

#include <wx/modalhook.h>

#include <functional>
#include <vector>

#include "PVOpenDialogs.h"

class PVModalDialogs : public wxModalDialogHook {
public:
    // Watches from now on. Hooks registered later see a dialog first: one
    // that answers it without showing it keeps it from being counted here.
    PVModalDialogs(PVOpenDialogs& dialogs, std::function<void()> allEnded);
    ~PVModalDialogs() override;
    PVModalDialogs(const PVModalDialogs&) = delete;
    PVModalDialogs& operator=(const PVModalDialogs&) = delete;

    // Ends the innermost dialog shown; false when none is shown. The others
    // follow, one at a time, as each one's loop has ended.
    bool EndInnermost();
    bool IsAnyShown() const { return !m_shown.empty(); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    struct Shown {
        wxDialog* dialog;
        int entered;   // a dialog passes Enter (and Exit) once or twice on its way
        bool counted;  // one of the toolkit's boxes or choosers, counted here
        bool ending;   // asked to end already
    };

    PVOpenDialogs& m_dialogs;
    std::function<void()> m_allEnded;
    std::vector<Shown> m_shown;
};
