#include "PVBrowserHost.h"

#include "PVMainGUI.h"
#include "PVTrovel.h"

namespace {

CPVTrovel* App() {
    return dynamic_cast<CPVTrovel*>(wxTheApp);
}

// Until the main window offers its tool bar and transfer list, the browser's
// requests for them end in the debug log.
class ApplicationHost : public PVBrowserHost {
public:
    bool IsReady() override {
        CPVTrovel* app = App();
        return app != nullptr && app->IsRunning() && app->GetCPVMainGUI() != nullptr &&
               !app->IsClosePending();
    }
    bool IsMainWindowEnabled() override {
        CPVTrovel* app = App();
        return app != nullptr && app->GetCPVMainGUI() != nullptr && app->GetCPVMainGUI()->IsEnabled();
    }
    bool CanUseFolders() override { return App() != nullptr && App()->CanUseFolders(); }
    bool CanDownload() override { return App() != nullptr && App()->CanDownload(); }
    void SetLastControl(PVActionTarget*) override {}
    void EnableTool(int, bool) override {}
    void QueueItem(const Addition& addition) override {
        DebugLine("Browser transfer not queued (no transfer list): " + addition.text + "\n");
    }
    void StartItems() override {}
    void StopItems() override {}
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
    void DebugLine(const wxString& text) override {
        if (App() != nullptr) {
            App()->DebugPrintf("%s", static_cast<const char*>(text.utf8_str()));
        }
    }
};

}  // namespace

PVBrowserHost& PVBrowserHost::Application() {
    static ApplicationHost host;
    return host;
}
