/*
 * Declares the page class; its controls carry the settings while the page is open, and two private
 * fields remember the state of the font.
 */
#pragma once

// The "Interface" page: the main window's behaviour, the tray icon, the
// program's font and the transfer list's colours.

#include "PVInterfaceSettings.h"
#include "PVPreferencesPage.h"

class wxCheckBox;
class wxColourPickerCtrl;
class wxCommandEvent;
class wxFontPickerCtrl;
class wxFontPickerEvent;

class CPVPreferencesPageInterface : public CPVPreferencesPage {
public:
    enum { ID_SHOW_TRAY = 5052, ID_MINIMIZE_TO_TRAY = 5053 };

    CPVPreferencesPageInterface(wxWindow* parent, PVPreferencesHost& host);
    static std::unique_ptr<CPVPreferencesPage> Create(wxWindow* parent, PVPreferencesHost& host);

    void CreateControls() override;
    void SaveConfig() override;
    wxString GetName() const override;
    bool Validate() override;
    void ConnectEvents(wxWindow* window) override;

    void OnShowTray(wxCommandEvent& event);
    void OnFontChanged(wxFontPickerEvent& event);

    wxCheckBox* m_showtray = nullptr;
    wxCheckBox* m_minimizetotray = nullptr;
    wxCheckBox* m_minimizeonclose = nullptr;
    wxCheckBox* m_stealfocus = nullptr;
    wxCheckBox* m_hidelocalbrowser = nullptr;
    // Shares its index with PVInterfaceSettings::kColours: picker i edits the colour that row i
    // describes.
    wxColourPickerCtrl* m_colours[PVInterfaceSettings::kColourCount] = {};
    wxFontPickerCtrl* m_font = nullptr;

private:
    // The description as it was loaded, possibly empty; SaveConfig writes it back unless a valid
    // new font was picked.
    wxString m_loadedfont;
    // Set by OnFontChanged and not reset afterwards.
    bool m_fontchanged = false;
};
