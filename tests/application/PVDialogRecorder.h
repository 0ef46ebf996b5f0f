#pragma once

// The test build of the program, run headless (PV_DIALOG_LOG set to a file):
// every modal dialog is written to that file as one line "caption<TAB>message"
// and answered at once instead of waiting for a person. Message boxes are
// confirmed; the program's own dialogs get PV_DIALOG_ANSWER ("ok", "cancel" or
// "yes"; "cancel" when unset). A dialog that asks for a text (a password, say)
// is given the text of the file PV_DIALOG_TEXT_FILE names, so that the text
// stands neither on a command line nor in the environment.
//
// With PV_DIALOG_HOLD set to a path, the first of the program's own dialogs
// stays on screen in its own modal loop until that file exists, and is then
// answered with the file's text; after a minute it is cancelled, so that a test
// that never releases it cannot keep the program. With PV_DIALOG_HOLD_TITLES
// set as well ("Title|Other title"), every dialog with one of those titles is
// held instead, message boxes included; of several held at once, the
// innermost is the one the file releases, and the file is removed then, so
// that the next one waits for the file to appear again. PV_DIALOG_HOLD_EDIT
// ("Control name=text") types the text into that text field of each held
// dialog that has it, as a user would before the answer. The shipped program
// has none of this.

#include <wx/arrstr.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class PVDialogRecorder : public wxModalDialogHook {
public:
    // Installs a recorder when the environment asks for one.
    static void InstallFromEnvironment();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    class HoldTimer;

    struct Settings {
        wxString path;
        wxString answer;
        wxString hold;  // the release file
        wxArrayString holdTitles;
        wxString holdEdit;
        wxString textFile;
    };

    explicit PVDialogRecorder(Settings settings);
    void Record(wxDialog* dialog, const wxString& message) const;
    // Whether to hold `dialog` (a message box when `box`).
    bool Holds(wxDialog* dialog, bool box) const;
    void Hold(wxDialog* dialog);
    static int AnswerId(const wxString& answer);

    Settings m_settings;
    bool m_heldOne = false;
    // The dialogs held, innermost last.
    std::vector<std::unique_ptr<HoldTimer>> m_holding;
};
