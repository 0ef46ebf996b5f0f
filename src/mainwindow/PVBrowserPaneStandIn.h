#pragma once

// A file-browser panel's place holder until the browsers exist: an empty
// panel with its title.

#include <wx/panel.h>

#include "PVBrowserPane.h"

class wxListCtrl;

class PVBrowserPaneStandIn : public wxPanel, public PVBrowserPane {
public:
    PVBrowserPaneStandIn(wxWindow* parent, bool local);

    wxWindow* GetWindow() override { return this; }
    void Populate(bool) override {}
    void ClearItems() override;
    void FocusList() override;
    void EnterSharedFolder(const wxString&) override {}

private:
    wxListCtrl* m_list;
};
