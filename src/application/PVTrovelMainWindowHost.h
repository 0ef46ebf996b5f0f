/*
 * Declares an adapter that lets code written against PVMainWindowHost reach a CPVTrovel without
 * knowing that class. The forward declarations suffice here because the application object is only
 * held by reference.
 */
#pragma once

// The running program as the main window's host: the application object's
// start-up state, login, links and close.

#include "PVMainWindowHost.h"

class CPVTrovel;

class PVTrovelMainWindowHost : public PVMainWindowHost {
public:
    explicit PVTrovelMainWindowHost(CPVTrovel& app);

    bool HasMainLoop() const override;
    CPVMainGUI* GetMainWindow() const override;
    void MainWindowGone(CPVMainGUI* frame) override;
    wxString GetExecutableFolder() const override;
    float GetDownloadSpeed() const override;
    float GetUploadSpeed() const override;
    void ReadSpeedDialSettings() override;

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
    // Borrowed, not owned: the application object must outlive this host, and a reference can't be
    // pointed at another object later.
    CPVTrovel& m_app;
};
