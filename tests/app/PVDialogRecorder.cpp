/*
 * Steps in before each modal dialog: Enter() logs it and returns either an answer, so that it is
 * not shown, or wxID_NONE, which lets it run. For a held dialog Enter() starts a HoldTimer, whose
 * ticks look for the release file and end the modal loop, and Exit() then drops the timer. The
 * settings are read from the environment once, at installation.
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
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kHoldCheckMs = 20;
constexpr std::chrono::seconds kHoldLimit{60};

}  // namespace

// Ends the held dialog's modal loop once the release file exists, or when the
// hold has lasted too long.
class PVDialogRecorder::HoldTimer : public wxTimer {
public:
    HoldTimer(wxDialog* dialog, const wxString& release)
        : m_dialog(dialog), m_release(release), m_end(std::chrono::steady_clock::now() + kHoldLimit) {
        Start(kHoldCheckMs);
    }

    void Notify() override {
        if (wxFileExists(m_release)) {
            wxString answer;
            wxFFile file(m_release, "r");
            if (file.IsOpened()) {
                file.ReadAll(&answer, wxConvUTF8);
            }
            // Trim drops the final line break, so "ok\n" counts as "ok". An empty or unreadable
            // file gives an empty answer, which cancels.
            Finish(AnswerId(answer.Trim()));
        } else if (std::chrono::steady_clock::now() >= m_end) {
            std::fprintf(stderr, "pvgui_app (test build): a held dialog was never released; cancelled\n");
            Finish(wxID_CANCEL);
        }
    }

    bool Holds(const wxDialog* dialog) const { return dialog == m_dialog; }

private:
    void Finish(int answer) {
        // Stopped first, so that no later tick ends the same modal loop again.
        Stop();
        m_dialog->EndModal(answer);
    }

    wxDialog* m_dialog;
    wxString m_release;
    std::chrono::steady_clock::time_point m_end;
};

PVDialogRecorder::PVDialogRecorder(const wxString& path, const wxString& answer, const wxString& hold,
                                   const wxString& textFile)
    : m_path(path), m_answer(answer), m_hold(hold), m_textFile(textFile) {}

void PVDialogRecorder::InstallFromEnvironment() {
    static PVDialogRecorder* recorder = nullptr;
    wxString path;
    // The static pointer makes later calls do nothing. A variable set to an empty text counts as
    // unset.
    if (recorder != nullptr || !wxGetEnv("PV_DIALOG_LOG", &path) || path.empty()) {
        return;
    }
    wxString answer;
    wxGetEnv("PV_DIALOG_ANSWER", &answer);
    wxString hold;
    wxGetEnv("PV_DIALOG_HOLD", &hold);
    wxString textFile;
    wxGetEnv("PV_DIALOG_TEXT_FILE", &textFile);
    recorder = new PVDialogRecorder(path, answer.empty() ? wxString("cancel") : answer, hold, textFile);
    recorder->Register();
}

int PVDialogRecorder::AnswerId(const wxString& answer) {
    if (answer == "ok") {
        return wxID_OK;
    }
    if (answer == "yes") {
        return wxID_YES;
    }
    // Unknown texts end here as well, so a mistyped answer confirms nothing.
    return wxID_CANCEL;
}

void PVDialogRecorder::Record(wxDialog* dialog, const wxString& message) const {
    wxString shown = message;
    shown.Replace("\n", "\\n");
    // Closed at once: a test reads the line while the dialog may still be held.
    wxFFile file(m_path, "a");
    if (file.IsOpened()) {
        file.Write(dialog->GetTitle() + "\t" + shown + "\n", wxConvUTF8);
    }
}

int PVDialogRecorder::Enter(wxDialog* dialog) {
    // Message boxes return before the code below, so they never use up the hold.
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        Record(dialog, box->GetMessage());
        return wxID_OK;
    }
    Record(dialog, wxString());
    // Filled in before the hold is decided, so a held dialog already contains the text when it is
    // released.
    if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog); entry != nullptr && !m_textFile.empty()) {
        wxString text;
        wxFFile file(m_textFile, "r");
        if (file.IsOpened() && file.ReadAll(&text, wxConvUTF8)) {
            entry->SetValue(text.Trim());
        }
    }
    if (!m_hold.empty() && !m_holding) {
        m_holding = std::make_unique<HoldTimer>(dialog, m_hold);
        // Makes the hold happen once: dialogs that follow get the fixed answer.
        m_hold.clear();
        return wxID_NONE;  // shown for real, in its own modal loop
    }
    return AnswerId(m_answer);
}

void PVDialogRecorder::Exit(wxDialog* dialog) {
    // The timer keeps a plain pointer to the dialog, so it must be gone once that dialog's loop
    // has ended.
    if (m_holding && m_holding->Holds(dialog)) {
        m_holding.reset();
    }
}

void InstallHeadlessHooks() {
    PVDialogRecorder::InstallFromEnvironment();
    PVListCommands::InstallFromEnvironment();
    PVStepStops::InstallFromEnvironment();
    PVForgetfulLinks::InstallFromEnvironment();
}
