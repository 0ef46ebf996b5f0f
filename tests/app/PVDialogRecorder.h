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
// that never releases it cannot keep the program. The shipped program has none
// of this.

#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <memory>

class PVDialogRecorder : public wxModalDialogHook {
public:
    // Installs a recorder when the environment asks for one.
    static void InstallFromEnvironment();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    class HoldTimer;

    PVDialogRecorder(const wxString& path, const wxString& answer, const wxString& hold,
                     const wxString& textFile);
    void Record(wxDialog* dialog, const wxString& message) const;
    static int AnswerId(const wxString& answer);

    wxString m_path;
    wxString m_answer;
    wxString m_hold;  // the release file; empty once used
    wxString m_textFile;
    std::unique_ptr<HoldTimer> m_holding;
};
