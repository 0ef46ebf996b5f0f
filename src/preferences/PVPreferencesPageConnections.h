/*
 * Declares the page class whose controls are read back as one PVConnectionsSettings value by
 * FromControls. It plugs into the preferences window by overriding the virtual methods of
 * CPVPreferencesPage, and Create hands out a page through a pointer to that base.
 */
#pragma once

// The "Connections" page: the two speed limits and the proxy.

#include "PVConnectionsSettings.h"
#include "PVPreferencesPage.h"

class wxCheckBox;
class wxCommandEvent;
class wxRadioBox;
class wxSpinCtrl;
class wxTextCtrl;

class CPVPreferencesPageConnections : public CPVPreferencesPage {
public:
    enum { ID_USE_PROXY = 5058, ID_USE_AUTH = 5051, ID_LIMIT_UPLOAD = 30303, ID_LIMIT_DOWNLOAD = 30304 };

    CPVPreferencesPageConnections(wxWindow* parent, PVPreferencesHost& host);
    static std::unique_ptr<CPVPreferencesPage> Create(wxWindow* parent, PVPreferencesHost& host);

    void CreateControls() override;
    void SaveConfig() override;
    wxString GetName() const override;
    bool Validate() override;
    void ConnectEvents(wxWindow* window) override;

    // The values as the controls show them.
    PVConnectionsSettings FromControls() const;

    void OnUseProxy(wxCommandEvent& event);
    void OnUseAuthentication(wxCommandEvent& event);
    void OnLimitUpload(wxCommandEvent& event);
    void OnLimitDownload(wxCommandEvent& event);

    // Null until the controls are created. In wxWidgets a child window is destroyed by its parent,
    // so these plain pointers carry no ownership and must not be deleted here.
    wxTextCtrl* m_proxyhost = nullptr;
    wxTextCtrl* m_proxyport = nullptr;
    wxRadioBox* m_proxytype = nullptr;
    wxCheckBox* m_useproxy = nullptr;
    wxCheckBox* m_useauth = nullptr;
    wxTextCtrl* m_proxyuser = nullptr;
    wxTextCtrl* m_proxypassword = nullptr;
    wxCheckBox* m_limitupload = nullptr;
    wxCheckBox* m_limitdownload = nullptr;
    wxSpinCtrl* m_uploadlimit = nullptr;
    wxSpinCtrl* m_downloadlimit = nullptr;

private:
    void UpdateProxyControls();
    PVConnectionsSettings m_checked;
};
