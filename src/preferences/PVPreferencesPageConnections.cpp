/*
 * Edits the speed limits and the proxy settings. The constructor loads the settings, creates the
 * controls and sets which are enabled; after that the check box handlers keep the enabled state in
 * step with the ticks. On OK, Validate gathers the controls through FromControls into m_checked
 * and checks it, and SaveConfig writes that copy. SaveConfig therefore needs a preceding Validate,
 * and edits made between the two would not be saved.
 */
#include "PVPreferencesPageConnections.h"

#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PVPreferencesHost.h"
#include "PVPreferencesIcons.h"

namespace {

// A limit row, indented 15 pixels: "label", the field, "KBps".
wxSizer* LimitRow(wxWindow* parent, const wxString& label, wxSpinCtrl* field) {
    auto* row = new wxFlexGridSizer(1, 3, 0, 0);
    // The label column takes the spare width, which lines the fields and units up at the right
    // edge.
    row->AddGrowableCol(0);
    row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 15);
    row->Add(field, 0, wxALL, 2);
    row->Add(new wxStaticText(parent, wxID_ANY, _("KBps")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    return row;
}

wxSpinCtrl* LimitField(wxWindow* parent, const wxString& name, const wxString& value, bool enabled) {
    auto* field =
        new wxSpinCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxDefaultSize,
                       wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, PVConnectionsSettings::kMaxRateLimit, 0, name);
    // The constructor got both this text and the initial number 0; setting the text again makes
    // the stored limit the one shown.
    field->SetValue(value);
    field->Enable(enabled);
    return field;
}

wxTextCtrl* Field(wxWindow* parent, const wxString& value, const wxString& name, long style = 0) {
    return new wxTextCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, style,
                          wxDefaultValidator, name);
}

}  // namespace

CPVPreferencesPageConnections::CPVPreferencesPageConnections(wxWindow* parent, PVPreferencesHost& host)
    : CPVPreferencesPage(parent, host) {
    CreateControls();
}

std::unique_ptr<CPVPreferencesPage> CPVPreferencesPageConnections::Create(wxWindow* parent,
                                                                          PVPreferencesHost& host) {
    return std::make_unique<CPVPreferencesPageConnections>(parent, host);
}

wxString CPVPreferencesPageConnections::GetName() const {
    return _("Connections");
}

void CPVPreferencesPageConnections::CreateControls() {
    m_icon = std::make_unique<wxBitmap>(DrawPreferencesIcon(PVPreferencesIcon::Connections));
    const PVConnectionsSettings s = PVConnectionsSettings::Load(*m_host.Services().settings.Store());

    // The order of creation is the order in which Tab visits the controls; the Add calls below
    // decide only where they appear.
    m_limitupload = MakeCheckBox(ID_LIMIT_UPLOAD, _("Limit my upload speed"), s.limitUpload);
    m_uploadlimit = LimitField(m_parent, _("Please enter upload speed limit"), s.uploadLimit, s.limitUpload);
    m_limitdownload = MakeCheckBox(ID_LIMIT_DOWNLOAD, _("Limit my download speed"), s.limitDownload);
    m_downloadlimit =
        LimitField(m_parent, _("Please enter download speed limit"), s.downloadLimit, s.limitDownload);

    m_proxyhost = Field(m_parent, s.proxyHost, _("Proxy host"));
    m_proxyport = Field(m_parent, s.proxyPort, _("Proxy port"));
    // The position in this list is what proxyType holds: 0 for HTTP, 1 for SOCKS 4, 2 for SOCKS 5.
    // Reordering the entries would change what settings already saved mean.
    const wxString types[] = {_("HTTP"), _("SOCKS 4"), _("SOCKS 5")};
    m_proxytype = new wxRadioBox(m_parent, wxID_ANY, _("Proxy type"), wxDefaultPosition, wxDefaultSize, 3,
                                 types, 1, wxRA_SPECIFY_ROWS, wxDefaultValidator, _("Proxy type"));
    m_proxytype->SetSelection(s.proxyType);
    m_useproxy = MakeCheckBox(ID_USE_PROXY, _("Use proxy"), s.proxyEnabled);
    m_useauth = MakeCheckBox(ID_USE_AUTH, _("Use authentication"), s.proxyAuth);
    m_proxyuser = Field(m_parent, s.proxyUser, _("Proxy username"));
    m_proxypassword = Field(m_parent, s.proxyPassword, _("Proxy password"), wxTE_PASSWORD);

    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    const auto addRow = [this, grid](wxWindow* left, wxWindow* right) {
        grid->Add(left, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        grid->Add(right, 0, wxEXPAND | wxALL, 2);
    };
    addRow(new wxStaticText(m_parent, wxID_ANY, _("   Host: ")), m_proxyhost);
    addRow(new wxStaticText(m_parent, wxID_ANY, _("   Port: ")), m_proxyport);
    // The empty text fills the second column; without it the User label would move up into this
    // row and the later pairs would be split.
    addRow(m_useauth, new wxStaticText(m_parent, wxID_ANY, wxEmptyString));
    addRow(new wxStaticText(m_parent, wxID_ANY, _("   User: ")), m_proxyuser);
    addRow(new wxStaticText(m_parent, wxID_ANY, _("   Password: ")), m_proxypassword);

    Add(m_limitupload, 0, wxEXPAND | wxALL, 2);
    Add(LimitRow(m_parent, _("Max upload speed (0 = unlimited):"), m_uploadlimit), 0, wxEXPAND);
    Add(m_limitdownload, 0, wxEXPAND | wxALL, 2);
    Add(LimitRow(m_parent, _("Max download speed (0 = unlimited): "), m_downloadlimit), 0, wxEXPAND);
    Add(new wxStaticLine(m_parent), 0, wxEXPAND | wxALL, 5);
    Add(m_useproxy, 0, wxEXPAND | wxALL, 2);
    Add(m_proxytype, 0, wxEXPAND | wxALL, 2);
    Add(grid, 0, wxEXPAND);
    // The proxy controls were all created enabled, unlike the limit fields, so their state is set
    // here from the two boxes.
    UpdateProxyControls();
}

// The proxy box governs type, host, port and the authentication box, while user and password need
// both boxes ticked. With the proxy off and authentication ticked, both fields are disabled but
// the tick stays, so turning the proxy on enables them again.
void CPVPreferencesPageConnections::UpdateProxyControls() {
    const bool on = m_useproxy->GetValue();
    m_proxytype->Enable(on);
    m_proxyhost->Enable(on);
    m_proxyport->Enable(on);
    m_useauth->Enable(on);
    const bool auth = on && m_useauth->GetValue();
    m_proxyuser->Enable(auth);
    m_proxypassword->Enable(auth);
}

void CPVPreferencesPageConnections::ConnectEvents(wxWindow* window) {
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageConnections::OnUseProxy, this, ID_USE_PROXY);
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageConnections::OnUseAuthentication, this, ID_USE_AUTH);
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageConnections::OnLimitUpload, this, ID_LIMIT_UPLOAD);
    window->Bind(wxEVT_CHECKBOX, &CPVPreferencesPageConnections::OnLimitDownload, this, ID_LIMIT_DOWNLOAD);
}

void CPVPreferencesPageConnections::OnUseProxy(wxCommandEvent&) {
    UpdateProxyControls();
}

void CPVPreferencesPageConnections::OnUseAuthentication(wxCommandEvent&) {
    // The authentication box can be clicked only while the proxy is on, so its own tick decides
    // here.
    const bool auth = m_useauth->GetValue();
    m_proxyuser->Enable(auth);
    m_proxypassword->Enable(auth);
}

void CPVPreferencesPageConnections::OnLimitUpload(wxCommandEvent&) {
    m_uploadlimit->Enable(m_limitupload->GetValue());
    if (!m_limitupload->GetValue()) {
        // The labels give 0 as unlimited. The earlier number is not kept: a limit of 50, unticked
        // and ticked again, shows 0.
        m_uploadlimit->SetValue(0);
    }
}

void CPVPreferencesPageConnections::OnLimitDownload(wxCommandEvent&) {
    m_downloadlimit->Enable(m_limitdownload->GetValue());
    if (!m_limitdownload->GetValue()) {
        m_downloadlimit->SetValue(0);
    }
}

// Reads disabled controls too, so a proxy host is still handed on while the proxy is off. The
// limits are taken as text, as the fields show them, and left for Check to judge.
PVConnectionsSettings CPVPreferencesPageConnections::FromControls() const {
    PVConnectionsSettings s;
    s.limitUpload = m_limitupload->GetValue();
    s.uploadLimit = m_uploadlimit->GetTextValue();
    s.limitDownload = m_limitdownload->GetValue();
    s.downloadLimit = m_downloadlimit->GetTextValue();
    s.proxyEnabled = m_useproxy->GetValue();
    s.proxyType = m_proxytype->GetSelection();
    s.proxyHost = m_proxyhost->GetValue();
    s.proxyPort = m_proxyport->GetValue();
    s.proxyAuth = m_useauth->GetValue();
    s.proxyUser = m_proxyuser->GetValue();
    s.proxyPassword = m_proxypassword->GetValue();
    return s;
}

bool CPVPreferencesPageConnections::Validate() {
    // Replaced even when the check refuses; the dialog then does not save, and the next OK reads
    // the controls afresh.
    m_checked = FromControls();
    return ShowCheckResult(m_checked.Check());
}

void CPVPreferencesPageConnections::SaveConfig() {
    LogSaving();
    m_checked.Save(*m_host.Services().settings.Store(), m_host);
}
