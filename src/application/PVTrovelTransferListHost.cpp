#include "PVTrovelTransferListHost.h"

#include "PVMainGUI.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "PVTrovelLinks.h"

bool PVTrovelTransferListHost::IsRunning() {
    return m_app.IsRunning();
}

bool PVTrovelTransferListHost::IsLoggedIn() {
    return m_app.IsLoggedIn();
}

bool PVTrovelTransferListHost::IsClosePending() {
    return m_app.IsClosePending();
}

bool PVTrovelTransferListHost::CanUpload() {
    return m_app.CanUpload();
}

bool PVTrovelTransferListHost::CanDownload() {
    return m_app.CanDownload();
}

wxString PVTrovelTransferListHost::GetAccountType() {
    return wxString::FromUTF8(m_app.GetAuthInfo().membership_type.c_str());
}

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

void PVTrovelTransferListHost::DebugVPrintf(const char* format, va_list args) {
    m_app.GetDebugLog().VPrintf(format, args);
}

void PVTrovelTransferListHost::ShowMessage(const wxString& text, bool popup) {
    m_app.ShowMessage(text, popup);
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

void PVTrovelTransferListHost::QueuePendingLink() {
    ::QueuePendingLink();
}
