#pragma once

// The running program as the main window's host: the application object's
// state, login, session, links and close.

#include "PVMainWindowHost.h"

class CPVTrovel;

class PVTrovelMainWindowHost : public PVMainWindowHost {
public:
    explicit PVTrovelMainWindowHost(CPVTrovel& app) : m_app(app) {}

    bool IsRunning() const override;
    bool IsClosePending() const override;
    bool HasMainLoop() const override;
    CPVMainGUI* GetMainWindow() const override;
    void MainWindowGone(CPVMainGUI* frame) override;
    wxString GetExecutableFolder() const override;
    float GetDownloadSpeed() const override;
    float GetUploadSpeed() const override;
    void ReadSpeedDialSettings() override;

    void AddOpenDialog() override;
    void RemoveOpenDialog() override;
    int GetOpenDialogCount() const override;

    void DebugVPrintf(const char* format, va_list args) override;
    void ShowMessage(const wxString& text, bool popup) override;

    const libpvapi::AuthInfo& GetAuthInfo() const override;
    bool CanDownload() const override;
    bool HasLoginThread() const override;
    CPVAPIThread* StartLoginCall(const wxString& user, const wxString& password) override;
    void RecordLogin(CPVAPIThread* worker, const wxString& user, const wxString& password) override;
    void CancelLoginThread() override;
    int GetFailedLoginCount() const override;
    bool HasQueuedCalls() const override;
    void Logout() override;

    bool AddNewIDLink(const wxString& link) override;
    void QueuePendingLink() override;

    bool RequestClose(bool force) override;
    void PrepareShutdown() override;
    void WaitForPartJoins() override;
    void SetCrashTestExitCode() override;

private:
    CPVTrovel& m_app;
};
