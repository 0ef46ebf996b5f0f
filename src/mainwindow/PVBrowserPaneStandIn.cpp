/*
 * Builds a panel with a title above an empty list of three columns, worded for local or remote
 * files by one flag. The constructor adds no rows; clearing and focusing are passed straight to
 * the list, which the panel owns as its child window.
 */
#include "PVBrowserPaneStandIn.h"

#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "PVControlNames.h"

PVBrowserPaneStandIn::PVBrowserPaneStandIn(wxWindow* parent, bool local)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
    const wxString title = local ? _("Local files") : _("Remote files");
    NameControl(this, title);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(this, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    sizer->Add(label, 0, wxALL, 4);
    // Report mode is what gives the list its columns, so the AppendColumn calls below depend on
    // it.
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_SIMPLE,
                            wxDefaultValidator, "listctrl");
    NameControl(m_list, title);
    m_list->AppendColumn(_("Name"), wxLIST_FORMAT_LEFT, 200);
    m_list->AppendColumn(_("Size"), wxLIST_FORMAT_RIGHT, 80);
    m_list->AppendColumn(_("Type"), wxLIST_FORMAT_LEFT, 100);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
}

void PVBrowserPaneStandIn::ClearItems() {
    m_list->DeleteAllItems();
}

void PVBrowserPaneStandIn::FocusList() {
    m_list->SetFocus();
}
