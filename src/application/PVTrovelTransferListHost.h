#pragma once

// The running program as the transfer list's host: the application object's
// limits, and the main frame's tool bar and web page while there is a frame.

#include "PVTransferListHost.h"

class CPVTrovel;
class CPVToolBar;

class PVTrovelTransferListHost : public PVTransferListHost {
public:
    explicit PVTrovelTransferListHost(CPVTrovel& app);

    int GetMaxSimultaneous(bool upload) override;
    int GetSpeedBudget(bool upload) override;
    void SetCurrentSpeed(bool upload, float speed) override;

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
