/*
 * Builds the page from the stored PVInterfaceSettings and writes a new value back when the page is
 * saved. The constructor creates the controls, so they exist before ConnectEvents binds handlers
 * to them. While the page is open the controls hold the user's choices; for the font, the stored
 * description and a changed flag are kept as well. SaveConfig gathers all this, stores it and
 * tells the user when the font needs a restart.
 */
#include "PVPreferencesPageInterface.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/confbase.h>
#include <wx/fontpicker.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "PVPreferenceKeys.h"
#include "PVPreferencesHost.h"
#include "PVPreferencesIcons.h"

namespace {

// Turns a stored native font description into a font. An empty description, or one that
// SetNativeFontInfo rejects, gives wxNullFont and leaves the starting font to the picker.
wxFont FontFromDescription(const wxString& description) {
    wxFont font;
    if (!description.empty() && font.SetNativeFontInfo(description)) {
        return font;
    }
    return wxNullFont;
}

// Replaces an empty description by that of the system's default GUI font, so that two descriptions
// compare equal when one names the default and the other is empty.
wxString DescriptionOr(const wxString& description) {
    return description.empty() ? wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetNativeFontInfoDesc()
                               : description;
}

}  // namespace

CPVPreferencesPageInterface::CPVPreferencesPageInterface(wxWindow* parent, PVPreferencesHost& host)
    : CPVPreferencesPage(parent, host) {
    // A virtual call inside a constructor runs this class's own CreateControls; an override in a
    // derived class would not be reached.
    CreateControls();
}

std::unique_ptr<CPVPreferencesPage> CPVPreferencesPageInterface::Create(wxWindow* parent,
                                                                        PVPreferencesHost& host) {
    return std::make_unique<CPVPreferencesPageInterface>(parent, host);
}

wxString CPVPreferencesPageInterface::GetName() const {
    return _("Interface");
}

void CPVPreferencesPageInterface::CreateControls() {
    m_icon = std::make_unique<wxBitmap>(DrawPreferencesIcon(PVPreferencesIcon::Interface));
    const PVInterfaceSettings s = PVInterfaceSettings::Load(*m_host.Services().settings.Store());
    // Kept exactly as stored, because the picker shows some font even for an empty description and
    // could not give the empty value back.
    m_loadedfont = s.font;

    m_hidelocalbrowser = MakeCheckBox(
        wxID_ANY, _("Hide local browser (add files by Drag&&Drop to the remote browser or transfers list)"),
        s.hideLocalBrowser);
    m_minimizeonclose = MakeCheckBox(wxID_ANY, _("Minimize the application when clicking the close button"),
                                     s.minimizeOnClose);
    m_showtray = MakeCheckBox(ID_SHOW_TRAY, _("Show Trovel icon in the system tray"), s.showTray);
    m_minimizetotray =
        MakeCheckBox(ID_MINIMIZE_TO_TRAY, _("Minimize the application to system tray"), s.minimizeToTray);
    m_stealfocus = MakeCheckBox(
        wxID_ANY, _("Allow the application to steal focus from the operating system when adding files"),
        s.stealFocus);
    Add(m_hidelocalbrowser, 0, wxEXPAND | wxALL, 2);
    Add(m_minimizeonclose, 0, wxEXPAND | wxALL, 2);
    Add(m_showtray, 0, wxEXPAND | wxALL, 2);
    Add(m_minimizetotray, 0, wxEXPAND | wxLEFT, 20);
    Add(m_stealfocus, 0, wxEXPAND | wxALL, 2);

    const wxString fontLabel = _("Choose the font for the application:");
    m_font = new wxFontPickerCtrl(m_parent, wxID_ANY, FontFromDescription(s.font), wxDefaultPosition,
                                  wxDefaultSize, wxFNTP_FONTDESC_AS_LABEL | wxFNTP_USEFONT_FOR_LABEL,
                                  wxDefaultValidator, fontLabel);
    m_font->SetToolTip(fontLabel);
    m_font->SetLabel(fontLabel);
    auto* fontRow = new wxFlexGridSizer(1, 2, 0, 0);
    fontRow->AddGrowableCol(0);
    fontRow->AddGrowableCol(1);
    fontRow->Add(new wxStaticText(m_parent, wxID_ANY, fontLabel), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    fontRow->Add(m_font, 0, wxEXPAND | wxALL, 2);
    Add(fontRow, 0, wxEXPAND | wxTOP, 5);

    Add(new wxStaticText(m_parent, wxID_ANY, _("Choose the colours for the transfer list items:")), 0,
        wxEXPAND | wxALL, 2);
    auto* colours = new wxFlexGridSizer(PVInterfaceSettings::kColourCount, 2, 0, 0);
    colours->AddGrowableCol(0);
    colours->AddGrowableCol(1);
    for (int i = 0; i < PVInterfaceSettings::kColourCount; ++i) {
        const PVInterfaceSettings::ColourRow& row = PVInterfaceSettings::kColours[i];
        // A stored text that wxColour cannot parse is replaced by the default of the same key, so
        // one bad entry does not affect the other rows.
        wxColour colour(s.colours[i]);
        if (!colour.IsOk()) {
            colour = wxColour(PreferenceDefault(row.key));
        }
        const wxString name = wxGetTranslation(row.name);
        m_colours[i] = new wxColourPickerCtrl(m_parent, wxID_ANY, colour, wxDefaultPosition, wxDefaultSize,
                                              wxCLRP_DEFAULT_STYLE, wxDefaultValidator, name);
        m_colours[i]->SetToolTip(wxGetTranslation(row.tooltip));
        m_colours[i]->SetLabel(name);
        colours->Add(new wxStaticText(m_parent, wxID_ANY, wxGetTranslation(row.label)), 0,
                     wxALIGN_CENTER_VERTICAL | wxLEFT, row.indent);
        colours->Add(m_colours[i], 0, wxALL, 2);
    }
    Add(colours, 0, wxEXPAND);

    m_minimizetotray->Enable(s.showTray);
}

void CPVPreferencesPageInterface::ConnectEvents(wxWindow* window) {
    // The box's command event travels up to the window, where the id picks it out. The font picker
    // has no fixed id, so its handler is bound to the control itself.
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageInterface::OnShowTray, this, ID_SHOW_TRAY);
    m_font->Bind(wxEVT_FONTPICKER_CHANGED, &CPVPreferencesPageInterface::OnFontChanged, this);
}

void CPVPreferencesPageInterface::OnShowTray(wxCommandEvent&) {
    m_minimizetotray->Enable(m_showtray->GetValue());
}

void CPVPreferencesPageInterface::OnFontChanged(wxFontPickerEvent& event) {
    m_fontchanged = true;
    event.Skip();
}

bool CPVPreferencesPageInterface::Validate() {
    // The tray is applied with the saved settings only: a refused OK or a
    // Cancel leaves the running program as the configuration says.
    return true;
}

void CPVPreferencesPageInterface::SaveConfig() {
    LogSaving();
    // Starts from a new value, not from the loaded one, so a setting without a line below would
    // lose what the user had stored.
    PVInterfaceSettings s;
    s.hideLocalBrowser = m_hidelocalbrowser->GetValue();
    s.showTray = m_showtray->GetValue();
    // Read even while the box is greyed out, so the choice survives switching the tray icon off
    // and on again.
    s.minimizeToTray = m_minimizetotray->GetValue();
    s.minimizeOnClose = m_minimizeonclose->GetValue();
    s.stealFocus = m_stealfocus->GetValue();
    for (int i = 0; i < PVInterfaceSettings::kColourCount; ++i) {
        // Opaque red, for example, is stored as "rgb(255, 0, 0)", a form that the wxColour
        // constructor in CreateControls parses again.
        s.colours[i] = m_colours[i]->GetColour().GetAsString(wxC2S_CSS_SYNTAX);
    }
    const wxFont picked = m_font->GetSelectedFont();
    // An untouched picker keeps what was stored, the empty default included.
    s.font = m_fontchanged && picked.IsOk() ? picked.GetNativeFontInfoDesc() : m_loadedfont;
    s.Save(*m_host.Services().settings.Store(), m_host);
    // Both sides pass through DescriptionOr, so going from an empty description to the explicit
    // system default brings up no message.
    if (DescriptionOr(s.font) != DescriptionOr(m_host.GetCurrentFontDescription())) {
        wxMessageBox(_("Changing the font will only take effect after restarting the trovel"),
                     _("Font change"), wxOK | wxICON_INFORMATION, m_parent);
    }
}
