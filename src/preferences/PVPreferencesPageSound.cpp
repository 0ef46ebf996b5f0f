/*
 * Edits a working copy of the sound settings, m_settings, and stores it when the page is saved.
 * The selected row of the event list decides which path the file picker shows and changes, so the
 * handlers go through SelectedEvent before they index the paths. A changed path enters the copy at
 * once, whereas the enable switch is read from its box in SaveConfig. Playing and stopping go
 * straight to the host's sound player and leave the settings alone.
 */
#include "PVPreferencesPageSound.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/filepicker.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "PVPreferencesHost.h"
#include "PVPreferencesIcons.h"
#include "SoundPlayer.h"

namespace {

// Makes a button that shows a bitmap alone, so the text is also set as name, tooltip, help and
// label to say what the button does.
wxBitmapButton* ImageButton(wxWindow* parent, wxWindowID id, PVPreferencesIcon icon, const wxString& text) {
    auto* button = new wxBitmapButton(parent, id, DrawPreferencesIcon(icon), wxDefaultPosition,
                                      wxSize(24, 24), wxBU_AUTODRAW, wxDefaultValidator, text);
    // Replaces the minimum taken from the 24 by 24 size above, so a sizer gives the button at
    // least 36 by 36.
    button->SetMinSize(wxSize(36, 36));
    button->SetToolTip(text);
    button->SetHelpText(text);
    button->SetLabel(text);
    return button;
}

}  // namespace

CPVPreferencesPageSound::CPVPreferencesPageSound(wxWindow* parent, PVPreferencesHost& host)
    : CPVPreferencesPage(parent, host) {
    CreateControls();
}

std::unique_ptr<CPVPreferencesPage> CPVPreferencesPageSound::Create(wxWindow* parent,
                                                                    PVPreferencesHost& host) {
    return std::make_unique<CPVPreferencesPageSound>(parent, host);
}

wxString CPVPreferencesPageSound::GetName() const {
    return _("Sound Events");
}

void CPVPreferencesPageSound::CreateControls() {
    m_icon = std::make_unique<wxBitmap>(DrawPreferencesIcon(PVPreferencesIcon::Sound));
    m_settings = PVSoundSettings::Load(*m_host.Services().settings.Store(), m_host.GetExecutableFolder());

    m_enable = MakeCheckBox(ID_ENABLE, _("Enable sounds"), m_settings.enabled);
    Add(m_enable, 0, wxEXPAND | wxALL, 2);
    Add(new wxStaticText(m_parent, wxID_ANY, _("Select an event to change its associated sound:")), 0,
        wxEXPAND | wxALL, 5);

    wxArrayString texts;
    // Filled in the order of kEvents, which makes the row number of the list the index into
    // m_settings.paths. Sorting the list would break that link.
    for (const PVSoundSettings::Event& event : PVSoundSettings::kEvents) {
        texts.Add(wxString::FromUTF8(event.listText));
    }
    m_events = new wxListBox(m_parent, ID_EVENT_LIST, wxDefaultPosition, wxDefaultSize, texts, wxLB_SINGLE,
                             wxDefaultValidator, _("Select an event to change its asociated sound"));
    // Tall enough to show the three events without scrolling.
    m_events->SetMinSize(wxSize(-1, PVSoundSettings::kEventCount * (m_events->GetCharHeight() + 10) + 6));
    Add(m_events, 0, wxEXPAND | wxALL, 5);

    auto* row = new wxFlexGridSizer(1, 4, 0, 0);
    row->AddGrowableCol(2);
    m_play = ImageButton(m_parent, ID_PLAY, PVPreferencesIcon::Play,
                         _("Play the associated sound for the selected event"));
    m_stop = ImageButton(m_parent, ID_STOP, PVPreferencesIcon::Stop, _("Stop any sound playing"));
    m_file = new wxFilePickerCtrl(m_parent, ID_FILE, wxEmptyString, _("Select a sound file for this event"),
                                  "*.wav;*.WAV", wxDefaultPosition, wxDefaultSize,
                                  wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL, wxDefaultValidator,
                                  _("Browse your computer for a sound file"));
    // The name goes to the browse button inside the composite control, which may not have one.
    if (m_file->GetPickerCtrl() != nullptr) {
        m_file->GetPickerCtrl()->SetName(_("Browse your computer for a sound file"));
    }
    row->Add(m_play, 0, wxALL, 5);
    row->Add(m_stop, 0, wxALL, 5);
    row->Add(m_file, 0, wxEXPAND | wxALL, 5);
    Add(row, 0, wxEXPAND);

    // No event is selected yet, so there is no path to edit or play. OnEventSelected enables the
    // picker and the play button, and OnPlay the stop button.
    m_events->Enable(m_settings.enabled);
    m_file->Enable(false);
    m_play->Enable(false);
    m_stop->Enable(false);
}

void CPVPreferencesPageSound::ConnectEvents(wxWindow* window) {
    window->Bind(wxEVT_LISTBOX, &CPVPreferencesPageSound::OnEventSelected, this, ID_EVENT_LIST);
    window->Bind(wxEVT_BUTTON, &CPVPreferencesPageSound::OnPlay, this, ID_PLAY);
    window->Bind(wxEVT_BUTTON, &CPVPreferencesPageSound::OnStop, this, ID_STOP);
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageSound::OnEnableSounds, this, ID_ENABLE);
    window->Bind(wxEVT_FILEPICKER_CHANGED, &CPVPreferencesPageSound::OnSoundFileChanged, this, ID_FILE);
}

// Returns a row that is valid as an index into the paths, or wxNOT_FOUND when nothing is selected
// or the row is out of range.
int CPVPreferencesPageSound::SelectedEvent() const {
    const int selection = m_events->GetSelection();
    return selection >= 0 && selection < PVSoundSettings::kEventCount ? selection : wxNOT_FOUND;
}

void CPVPreferencesPageSound::OnEventSelected(wxCommandEvent&) {
    const int selection = SelectedEvent();
    if (selection == wxNOT_FOUND) {
        return;
    }
    m_file->SetPath(m_settings.paths[selection]);
    m_file->Enable(true);
    m_play->Enable(true);
}

void CPVPreferencesPageSound::OnPlay(wxCommandEvent&) {
    pvplatform::SoundPlayer& player = m_host.GetSoundPlayer();
    // Whatever is still playing is stopped before the next sound starts.
    player.Stop();
    // Plays the path shown in the picker, passed as UTF-8, so a file can be tried before it is
    // saved. The stop button is enabled when the player reports success.
    if (player.PlayAsync(std::string(m_file->GetPath().utf8_str()))) {
        m_stop->Enable(true);
    }
}

void CPVPreferencesPageSound::OnStop(wxCommandEvent&) {
    m_host.GetSoundPlayer().Stop();
}

void CPVPreferencesPageSound::OnSoundFileChanged(wxFileDirPickerEvent& event) {
    const int selection = SelectedEvent();
    // Without a selected event the new path belongs to no entry and is dropped.
    if (selection != wxNOT_FOUND) {
        m_settings.paths[selection] = event.GetPath();
    }
}

void CPVPreferencesPageSound::OnEnableSounds(wxCommandEvent&) {
    m_events->Enable(m_enable->GetValue());
}

bool CPVPreferencesPageSound::Validate() {
    return true;
}

void CPVPreferencesPageSound::SaveConfig() {
    LogSaving();
    m_settings.enabled = m_enable->GetValue();
    m_settings.Save(*m_host.Services().settings.Store());
}
