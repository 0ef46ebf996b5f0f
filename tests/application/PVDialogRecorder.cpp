/*
 * Answers modal dialogs without a person, through the wxWidgets hook that is called around each
 * modal loop. Enter logs the dialog and returns either an answer, which ends it at once, or
 * wxID_NONE, which lets it run. A dialog to be held gets a HoldTimer, which polls for the release
 * file from within that dialog's own loop and ends it with the answer read there. Exit then drops
 * the timer. The list of timers is shared by these steps and tells which dialog is innermost.
 */
#include "PVDialogRecorder.h"

#include "PVForgetfulLinks.h"
#include "PVHeadlessHooks.h"
#include "PVListCommands.h"
#include "PVStepStops.h"

#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int kHoldCheckMs = 20;
constexpr std::chrono::seconds kHoldLimit{60};

}  // namespace

// Ends the held dialog's modal loop once the release file exists, or when the
// hold has lasted too long. Only the innermost held dialog watches the file.
class PVDialogRecorder::HoldTimer : public wxTimer {
public:
    HoldTimer(wxDialog* dialog, const wxString& release)
        : m_dialog(dialog), m_release(release), m_end(std::chrono::steady_clock::now() + kHoldLimit) {
        // The first tick needs a running event loop, so it comes after Hold has set `innermost`.
        Start(kHoldCheckMs);
    }

    // Whether this hold may end now (the innermost one).
    std::function<bool()> innermost;

    void Notify() override {
        // An outer hold skips its time limit too. Its 60 seconds still count from its creation, so
        // it may be cancelled soon after the inner dialog closes.
        if (!innermost()) {
            return;
        }
        if (wxFileExists(m_release)) {
            wxString answer;
            {
                // The inner scope closes the file before it is removed.
                wxFFile file(m_release, "r");
                if (file.IsOpened()) {
                    file.ReadAll(&answer, wxConvUTF8);
                }
            }
            wxRemoveFile(m_release);
            // Trim takes off a trailing newline, so "ok\n" counts as "ok". An empty or unreadable
            // file gives cancel.
            Finish(AnswerId(answer.Trim()));
        } else if (std::chrono::steady_clock::now() >= m_end) {
            std::fprintf(stderr, "pvgui_app (test build): a held dialog was never released; cancelled\n");
            Finish(wxID_CANCEL);
        }
    }

    bool Holds(const wxDialog* dialog) const { return dialog == m_dialog; }

private:
    void Finish(int answer) {
        Stop();
        if (m_dialog->IsModal()) {
            m_dialog->EndModal(answer);
        }
    }

    wxDialog* m_dialog;
    wxString m_release;
    std::chrono::steady_clock::time_point m_end;
};

PVDialogRecorder::PVDialogRecorder(Settings settings) : m_settings(std::move(settings)) {}

void PVDialogRecorder::InstallFromEnvironment() {
    // The recorder is never deleted, so its hook stays registered until the process ends, and a
    // second call changes nothing.
    static PVDialogRecorder* recorder = nullptr;
    Settings settings;
    if (recorder != nullptr || !wxGetEnv("PV_DIALOG_LOG", &settings.path) || settings.path.empty()) {
        return;
    }
    wxGetEnv("PV_DIALOG_ANSWER", &settings.answer);
    if (settings.answer.empty()) {
        settings.answer = "cancel";
    }
    wxGetEnv("PV_DIALOG_HOLD", &settings.hold);
    wxString titles;
    if (wxGetEnv("PV_DIALOG_HOLD_TITLES", &titles) && !titles.empty()) {
        // The '\0' turns off wxSplit's escape character, so a backslash in a title stays as it is.
        settings.holdTitles = wxSplit(titles, '|', '\0');
    }
    wxGetEnv("PV_DIALOG_HOLD_EDIT", &settings.holdEdit);
    wxGetEnv("PV_DIALOG_TEXT_FILE", &settings.textFile);
    recorder = new PVDialogRecorder(std::move(settings));
    recorder->Register();
}

int PVDialogRecorder::AnswerId(const wxString& answer) {
    if (answer == "ok") {
        return wxID_OK;
    }
    if (answer == "yes") {
        return wxID_YES;
    }
    return wxID_CANCEL;
}

void PVDialogRecorder::Record(wxDialog* dialog, const wxString& message) const {
    wxString shown = message;
    // A message of several lines must stay one line of the log.
    shown.Replace("\n", "\\n");
    // Closed at once: a test reads the line while the dialog may still be held.
    wxFFile file(m_settings.path, "a");
    if (file.IsOpened()) {
        file.Write(dialog->GetTitle() + "\t" + shown + "\n", wxConvUTF8);
    }
}

bool PVDialogRecorder::Holds(wxDialog* dialog, bool box) const {
    if (m_settings.hold.empty()) {
        return false;
    }
    if (m_settings.holdTitles.empty()) {
        return !box && !m_heldOne;
    }
    return m_settings.holdTitles.Index(dialog->GetTitle()) != wxNOT_FOUND;
}

void PVDialogRecorder::Hold(wxDialog* dialog) {
    m_heldOne = true;
    // Split at the first '=', so the text may hold more of them: "Link=a=b" types "a=b" into
    // "Link".
    const wxString control = m_settings.holdEdit.BeforeFirst('=');
    if (auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(control, dialog));
        field != nullptr && !control.empty()) {
        field->SetValue(m_settings.holdEdit.AfterFirst('='));
    }
    m_holding.push_back(std::make_unique<HoldTimer>(dialog, m_settings.hold));
    HoldTimer* timer = m_holding.back().get();
    // Asks the list afresh at each tick, since a later dialog may have been put on top or taken
    // away.
    timer->innermost = [this, timer] { return !m_holding.empty() && m_holding.back().get() == timer; };
}

int PVDialogRecorder::Enter(wxDialog* dialog) {
    // A dialog passes here twice on its way to its loop: it is held once.
    for (const auto& held : m_holding) {
        if (held->Holds(dialog)) {
            return wxID_NONE;
        }
    }
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    Record(dialog, box != nullptr ? box->GetMessage() : wxString());
    if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
        entry != nullptr && !m_settings.textFile.empty()) {
        wxString text;
        wxFFile file(m_settings.textFile, "r");
        if (file.IsOpened() && file.ReadAll(&text, wxConvUTF8)) {
            // The newline that usually ends a text file must not become part of a password.
            entry->SetValue(text.Trim());
        }
    }
    if (Holds(dialog, box != nullptr)) {
        Hold(dialog);
        return wxID_NONE;  // shown for real, in its own modal loop
    }
    // A message box gets wxID_OK whatever PV_DIALOG_ANSWER says.
    return box != nullptr ? wxID_OK : AnswerId(m_settings.answer);
}

void PVDialogRecorder::Exit(wxDialog* dialog) {
    // Destroying the timer also stops it, so it cannot tick for a dialog that has left its loop. A
    // dialog that was not held matches nothing here.
    m_holding.erase(
        std::remove_if(m_holding.begin(), m_holding.end(),
                       [dialog](const std::unique_ptr<HoldTimer>& held) { return held->Holds(dialog); }),
        m_holding.end());
}

void InstallHeadlessHooks() {
    PVDialogRecorder::InstallFromEnvironment();
    PVListCommands::InstallFromEnvironment();
    PVStepStops::InstallFromEnvironment();
    PVForgetfulLinks::InstallFromEnvironment();
}
