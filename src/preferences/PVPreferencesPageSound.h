#pragma once

// The "Sound Events" page: the switch for sound events and the WAV file of
// each event, with buttons to try a file and to stop it.

#include "PVPreferencesPage.h"
#include "PVSoundSettings.h"

class wxBitmapButton;
class wxCheckBox;
class wxCommandEvent;
class wxFileDirPickerEvent;
class wxFilePickerCtrl;
class wxListBox;

class CPVPreferencesPageSound : public CPVPreferencesPage {
public:
    enum { ID_EVENT_LIST = 30723, ID_PLAY = 30724, ID_STOP = 30725, ID_FILE = 30726, ID_ENABLE = 30727 };

    CPVPreferencesPageSound(wxWindow* parent, PVPreferencesHost& host);
    static std::unique_ptr<CPVPreferencesPage> Create(wxWindow* parent, PVPreferencesHost& host);

    void CreateControls() override;
    void SaveConfig() override;
    wxString GetName() const override;
    bool Validate() override;
    void ConnectEvents(wxWindow* window) override;

    void OnEventSelected(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnSoundFileChanged(wxFileDirPickerEvent& event);
    void OnEnableSounds(wxCommandEvent& event);

    const wxString& GetSoundPath(int index) const { return m_settings.paths[index]; }

    wxCheckBox* m_enable = nullptr;
    wxListBox* m_events = nullptr;
    wxFilePickerCtrl* m_file = nullptr;
    wxBitmapButton* m_play = nullptr;
    wxBitmapButton* m_stop = nullptr;

private:
    int SelectedEvent() const;
    PVSoundSettings m_settings;
};
