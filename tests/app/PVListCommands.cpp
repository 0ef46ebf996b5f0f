/*
 * Lets a test drive the running program through numbered files in the folder that PV_LIST_COMMANDS
 * names. A timer waits for 1.cmd, carries out its command on the list or the main window, appends
 * the row count, renames the file to 1.done and goes on to 2.cmd. A missing number holds up those
 * after it.
 */
#include "PVListCommands.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <signal.h>

#include "PVCommandIds.h"
#include "PVConfigStore.h"
#include "PVListCtrl.h"
#include "PVMainGUI.h"
#include "PVToolBar.h"
#include "PVTrovel.h"

namespace {

constexpr int kCheckMs = 20;

class CommandTimer : public wxTimer {
public:
    explicit CommandTimer(const wxString& folder) : m_folder(folder) { Start(kCheckMs); }

    void Notify() override {
        const wxString path = wxString::Format("%s/%d.cmd", m_folder, m_next);
        CPVMainGUI* frame = wxGetApp().GetCPVMainGUI();
        auto* list = frame != nullptr ? dynamic_cast<CPVListCtrl*>(frame->GetListCtrl()) : nullptr;
        // Before the window and its list exist the file is left alone, and a later tick takes it.
        if (list == nullptr || !wxFileExists(path)) {
            return;
        }
        wxString command;
        {
            wxFFile file(path, "r");
            if (!file.IsOpened() || !file.ReadAll(&command, wxConvUTF8)) {
                return;
            }
        }
        command.Trim();
        long row = 0;
        // "delete 3" leaves 3 after the seven characters of "delete ". Rows count from zero, and
        // each other row is deselected, so only that one is deleted.
        if (command.StartsWith("delete ") && command.Mid(7).ToLong(&row)) {
            for (long i = 0; i < list->GetItemCount(); ++i) {
                list->SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
            }
            list->DeleteSelectedItems();
        } else if (command == "clear-finished") {
            list->ClearFinishedTransfers();
        } else if (command == "bugreport") {
            // The Bugreport tool, as a click on it: only where the tool bar shows it.
            if (frame->GetCPVToolBar() != nullptr && frame->GetCPVToolBar()->FindById(pvcmd::kForceCrash)) {
                wxCommandEvent click(wxEVT_TOOL, pvcmd::kForceCrash);
                click.SetEventObject(frame->GetCPVToolBar());
                frame->GetEventHandler()->ProcessEvent(click);
            }
        } else if (command == "kill-in-next-save") {
            // Only arms the kill, which comes when a save reaches the Written step. SIGKILL cannot
            // be caught, so no cleanup runs.
            SetConfigSaveStepHook([](PVConfigSaveStep step) {
                if (step == PVConfigSaveStep::Written) {
                    ::raise(SIGKILL);
                }
            });
        }
        {
            wxFFile file(path, "a");
            if (file.IsOpened()) {
                file.Write(wxString::Format("\nrows=%d\n", list->GetItemCount()), wxConvUTF8);
            }
        }
        // Comes last: once the .done name is there, the row count is already in the file.
        wxRenameFile(path, wxString::Format("%s/%d.done", m_folder, m_next));
        ++m_next;
    }

private:
    wxString m_folder;
    int m_next = 1;
};

}  // namespace

void PVListCommands::InstallFromEnvironment() {
    static CommandTimer* timer = nullptr;
    wxString folder;
    if (timer != nullptr || !wxGetEnv("PV_LIST_COMMANDS", &folder) || folder.empty()) {
        return;
    }
    timer = new CommandTimer(folder);
}
