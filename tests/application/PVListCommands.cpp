#include "PVListCommands.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <signal.h>

#include <cstdlib>

#include "PVCommandIds.h"
#include "PVConfigStore.h"
#include "PVFileTransfer.h"
#include "PVListCtrl.h"
#include "PVMainGUI.h"
#include "PVToolBar.h"
#include "PVTransferQueue.h"
#include "PVTrovel.h"

namespace {

constexpr int kCheckMs = 20;

// One line a listed row: "row=N<TAB>D|U<TAB>STATUS<TAB>LOCAL PATH".
wxString RowsText(CPVListCtrl& list) {
    wxString text;
    PVTransferQueue* queue = list.GetQueue();
    for (long i = 0; queue != nullptr && i < list.GetItemCount(); ++i) {
        if (const CPVFileTransfer* transfer = queue->Rows().GetTransfer(i)) {
            text += wxString::Format("\nrow=%ld\t%s\t%s\t%s", i, transfer->IsUpload() ? "U" : "D",
                                     transfer->GetStatus(), transfer->GetLocalPath());
        }
    }
    return text;
}

void AppendToCommand(const wxString& path, const wxString& text) {
    wxFFile file(path, "a");
    if (file.IsOpened()) {
        file.Write(text, wxConvUTF8);
    }
}

// Selects the first download that is downloading, alone, and deletes it as
// the Delete key does. Its file is named in the command's file
// ("deleted=PATH") before the delete starts, so that a stop at a step inside
// the delete still leaves it named; nothing is named when no download is
// downloading.
void DeleteFirstDownloading(CPVListCtrl& list, const wxString& commandPath) {
    PVTransferQueue* queue = list.GetQueue();
    for (long i = 0; queue != nullptr && i < list.GetItemCount(); ++i) {
        const CPVFileTransfer* transfer = queue->Rows().GetTransfer(i);
        if (transfer != nullptr && !transfer->IsUpload() && transfer->IsDownloading()) {
            AppendToCommand(commandPath, "\ndeleted=" + transfer->GetLocalPath());
            for (long j = 0; j < list.GetItemCount(); ++j) {
                list.SetItemState(j, j == i ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
            }
            list.DeleteSelectedItems();
            return;
        }
    }
}

class CommandTimer : public wxTimer {
public:
    explicit CommandTimer(const wxString& folder) : m_folder(folder) { Start(kCheckMs); }

    void Notify() override {
        const wxString path = wxString::Format("%s/%d.cmd", m_folder, m_next);
        // The frame is looked at only for a command: once closed, it goes
        // before the program ends, and the ticks go on until then.
        if (!wxFileExists(path)) {
            return;
        }
        CPVMainGUI* frame = wxGetApp().GetCPVMainGUI();
        auto* list = frame != nullptr ? dynamic_cast<CPVListCtrl*>(frame->GetListCtrl()) : nullptr;
        if (list == nullptr) {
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
        wxString answer;
        long row = 0;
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
        } else if (command == "rows") {
            answer = RowsText(*list);
        } else if (command == "delete-downloading") {
            DeleteFirstDownloading(*list, path);
        } else if (command == "quit") {
            wxCommandEvent quit(wxEVT_MENU, pvcmd::kQuit);
            frame->GetEventHandler()->ProcessEvent(quit);
        } else if (command == "uploads-complete") {
            wxGetApp().Session().RunCompletionAction(PVSession::Direction::Upload);
        } else if (command.StartsWith("post-menu ") && command.Mid(10).ToLong(&row)) {
            // Posted: a dialog it opens runs its loop after this command is done.
            wxPostEvent(frame->GetEventHandler(), wxCommandEvent(wxEVT_MENU, static_cast<int>(row)));
        } else if (command == "abort") {
            std::abort();
        } else if (command == "kill-in-next-save") {
            SetConfigSaveStepHook([](PVConfigSaveStep step) {
                if (step == PVConfigSaveStep::Written) {
                    ::raise(SIGKILL);
                }
            });
        }
        AppendToCommand(path, answer + wxString::Format("\nrows=%d\n", list->GetItemCount()));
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
