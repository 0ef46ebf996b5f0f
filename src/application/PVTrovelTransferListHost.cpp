/*
 * Answers the transfer list's questions about limits from the application object and passes its
 * requests on to the main frame. The frame and its tool bar are looked up anew at each call and
 * not kept, so a frame made or closed between two calls is noticed. Without them the tool and web
 * page calls do nothing, while limits and speeds still work.
 */
#include "PVTrovelTransferListHost.h"

#include "PVMainGUI.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"

// Only a reference is kept, so the application object must outlive this host.
PVTrovelTransferListHost::PVTrovelTransferListHost(CPVTrovel& app)
    : PVTransferListHost(app.GetServices()), m_app(app) {}

int PVTrovelTransferListHost::GetMaxSimultaneous(bool upload) {
    return upload ? m_app.GetMaxSimultaneousUploads() : m_app.GetMaxSimultaneousDownloads();
}

int PVTrovelTransferListHost::GetSpeedBudget(bool upload) {
    return upload ? m_app.GetUploadSpeedLimit() : m_app.GetDownloadSpeedLimit();
}

void PVTrovelTransferListHost::SetCurrentSpeed(bool upload, float speed) {
    if (upload) {
        m_app.SetUploadSpeed(speed);
    } else {
        m_app.SetDownloadSpeed(speed);
    }
}

wxWindow* PVTrovelTransferListHost::GetFrame() {
    return m_app.GetCPVMainGUI();
}

CPVToolBar* PVTrovelTransferListHost::ToolBar() {
    CPVMainGUI* frame = m_app.GetCPVMainGUI();
    return frame != nullptr ? frame->GetCPVToolBar() : nullptr;
}

void PVTrovelTransferListHost::EnableTool(int id, bool enable) {
    if (CPVToolBar* toolbar = ToolBar()) {
        toolbar->SetToolEnabled(id, enable);
    }
}

void PVTrovelTransferListHost::SetLastControl(PVActionTarget* target) {
    if (CPVToolBar* toolbar = ToolBar()) {
        toolbar->SetLastControl(target);
    }
}

void PVTrovelTransferListHost::AddBugreportTool() {
    if (CPVToolBar* toolbar = ToolBar()) {
        toolbar->AddBugreportTool();
    }
}

void PVTrovelTransferListHost::OpenWebPage(const wxString& address) {
    if (CPVMainGUI* frame = m_app.GetCPVMainGUI()) {
        frame->OpenWebPage(address);
    }
}

// The leading "::" picks the free function; without it the method would call itself without end.
void PVTrovelTransferListHost::QueuePendingLink() {
    ::QueuePendingLink();
}
