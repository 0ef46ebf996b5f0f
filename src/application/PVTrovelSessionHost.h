#pragma once

// The running program as the session's host: the main window's login window,
// connected state and close, the program's boxes and password prompt, the
// web browser, the frame's transfer list and the remote browsers. Without a
// main window (not made yet, or gone) its calls change nothing.

#include <memory>

#include "PVSessionHost.h"

class CPVTrovel;
class PVQueueRows;

class PVTrovelSessionHost : public PVSessionHost {
public:
    explicit PVTrovelSessionHost(CPVTrovel& app);
    ~PVTrovelSessionHost() override;

    bool HasMainWindow() override;
    bool OnLoginResult(bool success, bool showError) override;
    bool DoAutomaticLogin(const wxString& user, const wxString& password) override;
    void SetConnected(bool connected) override;
    void DeleteLoginDialog() override;
    void CloseMainWindow() override;
    void RequestClose() override;

    int ShowBox(const wxString& text, const wxString& caption, long style, BoxParent parent) override;
    std::optional<wxString> AskPassword(const wxString& text, const wxString& caption) override;
    void OpenWebAddress(const wxString& address) override;

    PVTransferRows* GetTransferRows() override;
    std::optional<int> GetActiveTransfers(bool upload) override;
    void SaveQueue() override;

    bool ApplyBrowserResult(const CPVAPIEvent& event) override;
    void ApplyFolderRecord(const CPVAPIEvent& event, const libpvapi::FolderInfo& record) override;
    void ShowErrorList(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                       const wxString& kind) override;
    void EndRemoteListing() override;
    void ResetRemoteListing() override;

    void ComputerAction(int action) override;

private:
    CPVTrovel& m_app;
    // The list's rows as the session sees them (over its queue).
    std::unique_ptr<PVQueueRows> m_queuerows;
};
