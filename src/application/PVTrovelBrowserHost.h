#pragma once

// The running program as the browsers' host: the application object's
// client object and registered browsers, and the main window's frame, tool bar, remote browser and transfer
// list. Without a main window (not made yet, or gone) its requests end in
// the debug log.

#include "PVBrowserHost.h"

class CPVTrovel;

class PVTrovelBrowserHost : public PVBrowserHost {
public:
    explicit PVTrovelBrowserHost(CPVTrovel& app);

    bool IsReady() override;
    bool IsMainWindowEnabled() override;
    CPVDynamicExtensionOSDataCache* GetExtensionCache() override;

    CPVAPI* GetAPI() override;
    void SetAPIErrorExitCode() override;

    wxWindow* GetMainFrame() override;
    wxWindow* GetTopWindow() override;
    PVBrowserPane* GetMainRemotePane() override;
    void SetLastControl(PVActionTarget* target) override;
    void EnableTool(int id, bool enable) override;
    void MainWindowLogLine(const wxString& text) override;
    void ForceCrash() override;
    wxString ChooseRecipients(wxWindow* parent, const wxString& recipients) override;
    bool AskSendLinks(wxWindow* parent, int files, int folders, wxString& recipients,
                      wxString& message) override;

    void AddBrowser(wxWindow* browser) override;
    void RemoveBrowser(wxWindow* browser) override;
    bool IsBrowserAlive(wxWindow* browser) override;

    void QueueItem(const Addition& addition) override;
    void StartItems() override;
    void StopItems() override;

    void Assertion(const wxString& condition, const wxString& message) override;

private:
    CPVTrovel& m_app;
};
