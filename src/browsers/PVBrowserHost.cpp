/*
 * Passes requests from browser windows on to the running application, its main window, tool bar
 * and transfer list. The lookups form a chain that runs afresh for a request: application, then
 * main window, then tool bar or list, with null handed down from the first missing link. A queue
 * request without a list leaves a line in the debug log, while tool bar, start and stop requests
 * then do nothing.
 */
#include "PVBrowserHost.h"

#include "PVActionTarget.h"
#include "PVCommandIds.h"
#include "PVMainGUI.h"
#include "PVQueueItem.h"
#include "PVToolBar.h"
#include "PVTransferList.h"
#include "PVTrovel.h"

namespace {

CPVTrovel* App() {
    // The cast yields null when there is no application object or it is of another class, so
    // callers test the result before use.
    return dynamic_cast<CPVTrovel*>(wxTheApp);
}

CPVMainGUI* MainGUI() {
    CPVTrovel* app = App();
    return app != nullptr ? app->GetCPVMainGUI() : nullptr;
}

CPVToolBar* ToolBar() {
    CPVMainGUI* main = MainGUI();
    return main != nullptr ? main->GetCPVToolBar() : nullptr;
}

PVTransferList* TransferList() {
    CPVMainGUI* main = MainGUI();
    return main != nullptr ? main->GetListCtrl() : nullptr;
}

// The main window's tool bar and transfer list; without them (no main
// window yet) the requests end in the debug log.
class ApplicationHost : public PVBrowserHost {
public:
    bool IsReady() override {
        CPVTrovel* app = App();
        // The null test comes first because the later terms call through app.
        return app != nullptr && app->IsRunning() && app->GetCPVMainGUI() != nullptr &&
               !app->IsClosePending();
    }
    bool IsMainWindowEnabled() override {
        CPVTrovel* app = App();
        return app != nullptr && app->GetCPVMainGUI() != nullptr && app->GetCPVMainGUI()->IsEnabled();
    }
    bool CanUseFolders() override { return App() != nullptr && App()->CanUseFolders(); }
    bool CanDownload() override { return App() != nullptr && App()->CanDownload(); }
    void SetLastControl(PVActionTarget* target) override {
        if (CPVToolBar* toolbar = ToolBar()) {
            toolbar->SetLastControl(target);
        }
    }
    void EnableTool(int id, bool enable) override {
        if (CPVToolBar* toolbar = ToolBar()) {
            toolbar->EnableTool(id, enable);
        }
    }
    void QueueItem(const Addition& addition) override {
        PVTransferList* list = TransferList();
        if (list == nullptr) {
            // The addition is dropped here, not kept for later; its text survives only in the log
            // line.
            DebugLine("Browser transfer not queued (no transfer list): " + addition.text + "\n");
            return;
        }
        CPVQueueItem item;
        item.text = addition.text;
        item.usecurrentfolder = addition.usecurrentfolder;
        item.shared = addition.shared;
        item.quiet = addition.quiet;
        item.includesubfolders = addition.includesubfolders;
        item.size = addition.size;
        list->QueueItem(item);
    }
    void StartItems() override {
        if (PVTransferList* list = TransferList()) {
            // Goes through the list's action target, the same interface the tool bar commands act
            // on.
            list->GetActionTarget().StartItems();
        }
    }
    void StopItems() override {
        if (PVTransferList* list = TransferList()) {
            list->GetActionTarget().StopItems();
        }
    }
    void AddOpenDialog() override {
        if (App() != nullptr) {
            App()->AddOpenDialog();
        }
    }
    void RemoveOpenDialog() override {
        if (App() != nullptr) {
            App()->RemoveOpenDialog();
        }
    }
    void ActivityLine(const wxString& text) override {
        if (App() != nullptr) {
            App()->ShowMessage(text, false);
        }
    }
    void DebugLine(const wxString& text) override {
        if (App() != nullptr) {
            // Passing the text as an argument to "%s" keeps a percent sign in it, as in a file
            // name, from being read as a format.
            App()->DebugPrintf("%s", static_cast<const char*>(text.utf8_str()));
        }
    }
    void Assertion(const wxString& condition) override {
        if (App() != nullptr) {
            // File, line and function name this method, not the place that failed, so the
            // condition text is what identifies the failure.
            App()->OnAssertFailure(__TFILE__, __LINE__, wxString(__WXFUNCTION__).wc_str(), condition.wc_str(),
                                   nullptr);
        }
    }
    void ForceCrash() override {
        if (CPVMainGUI* main = MainGUI()) {
            // ProcessEvent handles the command before it returns, as if the menu item had been
            // picked.
            wxCommandEvent crash(wxEVT_MENU, pvcmd::kForceCrash);
            main->GetEventHandler()->ProcessEvent(crash);
        }
    }
    PVAddressBookHost& GetAddressBookHost() override { return wxGetApp().GetAddressBookHost(); }
};

}  // namespace

PVBrowserHost& PVBrowserHost::Application() {
    // Built on the first call and then shared, so callers get the same object and must not delete
    // it.
    static ApplicationHost host;
    return host;
}
