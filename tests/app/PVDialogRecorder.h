#pragma once

// The test build of the program, run headless (PV_DIALOG_LOG set to a file):
// every modal dialog is written to that file as one line "caption<TAB>message"
// and answered at once instead of waiting for a person. Message boxes are
// confirmed; the program's own dialogs get PV_DIALOG_ANSWER ("ok", "cancel" or
// "yes"; "cancel" when unset). The shipped program has none of this.

#include <wx/modalhook.h>
#include <wx/string.h>

class PVDialogRecorder : public wxModalDialogHook {
public:
    // Installs a recorder when the environment asks for one.
    static void InstallFromEnvironment();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    PVDialogRecorder(const wxString& path, const wxString& answer) : m_path(path), m_answer(answer) {}

    wxString m_path;
    wxString m_answer;
};
