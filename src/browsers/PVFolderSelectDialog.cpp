/*
 * Shows a remote browser panel limited to folders and returns the id and name of the folder
 * selected when the user presses OK. The constructor creates the panel and populates its browser,
 * and TransferDataFromWindow() reads the selection before the dialog closes. The browser is looked
 * up through the panel at each use, because a stored pointer would go stale when the panel makes a
 * new one.
 */
#include "PVFolderSelectDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "PVBrowserHost.h"
#include "PVFileBrowserPanel.h"
#include "PVFileBrowserRemote.h"

CPVFolderSelectDialog::CPVFolderSelectDialog(wxWindow* parent, const wxString& folderid, PVBrowserHost& host)
    : wxDialog(parent, wxID_ANY, wxGetTranslation("Select a folder"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host),
      m_folderid(folderid) {
    m_host.Services().dialogs.Add();
    auto* grid = new wxFlexGridSizer(2, 1, 0, 0);
    grid->AddGrowableRow(0);
    grid->AddGrowableCol(0);
    m_panel = CreateRemoteBrowserPanel(this, "FromLimits", ALLOW_FOLDERS | ALLOW_NEWFOLDER, m_host);
    grid->Add(m_panel, 1, wxEXPAND | wxALL, 5);
    grid->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(grid);
    grid->SetSizeHints(this);
    Layout();
    if (PVFileBrowserRemote* browser = GetBrowser()) {
        browser->Populate(false);
    }
    // The list's natural width (all its columns) must not keep the dialog
    // wider than asked.
    SetMinSize(wxSize(400, 250));
    SetSize(600, 400);
    Centre();
}

CPVFolderSelectDialog::~CPVFolderSelectDialog() {
    m_host.Services().dialogs.Remove();
}

// Null when the panel's browser is not a remote one, so callers test the result.
PVFileBrowserRemote* CPVFolderSelectDialog::GetBrowser() const {
    return m_panel != nullptr ? dynamic_cast<PVFileBrowserRemote*>(m_panel->GetBrowser()) : nullptr;
}

// wxDialog calls this for OK but not for Cancel, so a cancelled dialog keeps the id it was given.
bool CPVFolderSelectDialog::TransferDataFromWindow() {
    if (PVFileBrowserRemote* browser = GetBrowser()) {
        m_folderid = browser->GetSelectedFolderID();
        m_foldername = browser->GetSelectedFolderName();
    }
    return true;
}
