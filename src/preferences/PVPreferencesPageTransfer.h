/*
 * Declares the page class and the two ways its input takes effect. Ordinary settings go from the
 * controls through FromControls into m_checked and are stored on saving, while the shell buttons
 * go through ToggleShellEntry and act on the click.
 */
#pragma once

// The "Transfers" page: folders, how the transfer list runs transfers, what
// follows their completion, and the two shell-integration buttons, which act
// at once through keywright.

#include "PVPreferencesPage.h"
#include "PVTransferSettings.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxDirPickerCtrl;
class wxSpinCtrl;

class CPVPreferencesPageTransfer : public CPVPreferencesPage {
public:
    enum {
        // Carried by both the upload and the download box, so a handler bound to it cannot tell
        // from the id which one was clicked.
        ID_USE_CURRENT_FOLDER = 30000,
        ID_LINK_ASSOCIATION = 30001,
        ID_EXPLORER_MENU = 30002,
        ID_AUTO_RESUME = 30003
    };

    CPVPreferencesPageTransfer(wxWindow* parent, PVPreferencesHost& host);
    static std::unique_ptr<CPVPreferencesPage> Create(wxWindow* parent, PVPreferencesHost& host);

    void CreateControls() override;
    void SaveConfig() override;
    wxString GetName() const override;
    bool Validate() override;
    void ConnectEvents(wxWindow* window) override;

    void UpdateShellButtons();
    void OnUseCurrentFolder(wxCommandEvent& event);
    void OnAutoResume(wxCommandEvent& event);
    void OnToggleLinkAssociation(wxCommandEvent& event);
    void OnToggleExplorerMenu(wxCommandEvent& event);

    wxCheckBox* m_uploadfolder = nullptr;
    wxCheckBox* m_downloadfolder = nullptr;
    wxDirPickerCtrl* m_incoming = nullptr;
    wxCheckBox* m_autostart = nullptr;
    wxCheckBox* m_resumeerrored = nullptr;
    wxSpinCtrl* m_resumeminutes = nullptr;
    wxCheckBox* m_resumenext = nullptr;
    wxCheckBox* m_autoclear = nullptr;
    wxChoice* m_existingfile = nullptr;
    wxChoice* m_uploadscomplete = nullptr;
    wxChoice* m_downloadscomplete = nullptr;
    wxSpinCtrl* m_maxuploads = nullptr;
    wxSpinCtrl* m_maxdownloads = nullptr;
    wxCheckBox* m_extendedoptions = nullptr;
    wxCheckBox* m_askregistry = nullptr;
    wxCheckBox* m_sharedfolder = nullptr;
    wxButton* m_linkassociation = nullptr;
    wxButton* m_explorermenu = nullptr;

private:
    // Defined in the source file; a declaration is enough here because ToggleShellEntry takes it
    // by reference.
    struct ShellToggle;
    void ToggleShellEntry(const ShellToggle& toggle);
    PVTransferSettings FromControls() const;
    // Filled by Validate and written by SaveConfig, which makes the order of these two calls
    // matter.
    PVTransferSettings m_checked;
};
