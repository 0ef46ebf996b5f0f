#pragma once

// The running program as the transfer list's host: the application object's
// state, limits and logs, and the main frame's tool bar and web page while
// there is a frame.

#include "PVTransferListHost.h"

class CPVTrovel;
class CPVToolBar;

class PVTrovelTransferListHost : public PVTransferListHost {
public:
    explicit PVTrovelTransferListHost(CPVTrovel& app) : m_app(app) {}

    bool IsRunning() override;
    bool IsLoggedIn() override;
    bool IsClosePending() override;
    bool CanUpload() override;
    bool CanDownload() override;
    wxString GetAccountType() override;

    int GetMaxSimultaneous(bool upload) override;
    int GetSpeedBudget(bool upload) override;
    void SetCurrentSpeed(bool upload, float speed) override;

    void DebugVPrintf(const char* format, va_list args) override;
    void ShowMessage(const wxString& text, bool popup) override;

    wxWindow* GetFrame() override;
    void EnableTool(int id, bool enable) override;
    void SetLastControl(PVActionTarget* target) override;
    void AddBugreportTool() override;
    void OpenWebPage(const wxString& address) override;

    void QueuePendingLink() override;

private:
    // The frame's tool bar; null without a frame.
    CPVToolBar* ToolBar();

    CPVTrovel& m_app;
};
