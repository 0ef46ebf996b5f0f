#include "PVDialogRecorder.h"

#include "PVHeadlessHooks.h"

#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

void PVDialogRecorder::InstallFromEnvironment() {
    static PVDialogRecorder* recorder = nullptr;
    wxString path;
    if (recorder != nullptr || !wxGetEnv("PV_DIALOG_LOG", &path) || path.empty()) {
        return;
    }
    wxString answer;
    wxGetEnv("PV_DIALOG_ANSWER", &answer);
    recorder = new PVDialogRecorder(path, answer.empty() ? wxString("cancel") : answer);
    recorder->Register();
}

int PVDialogRecorder::Enter(wxDialog* dialog) {
    wxString message;
    int answer = wxID_CANCEL;
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        message = box->GetMessage();
        answer = wxID_OK;
    } else if (m_answer == "ok") {
        answer = wxID_OK;
    } else if (m_answer == "yes") {
        answer = wxID_YES;
    }
    message.Replace("\n", "\\n");
    wxFFile file(m_path, "a");
    if (file.IsOpened()) {
        file.Write(dialog->GetTitle() + "\t" + message + "\n", wxConvUTF8);
    }
    return answer;
}

void PVDialogRecorder::Exit(wxDialog*) {}

void InstallHeadlessHooks() {
    PVDialogRecorder::InstallFromEnvironment();
}
