#include "PVPreferencesDlg.h"

#include <wx/confbase.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>

#include "PVDebugLog.h"
#include "PVPreferencesHost.h"
#include "PVPreferencesPageAccount.h"
#include "PVPreferencesPageConnections.h"
#include "PVPreferencesPageInterface.h"
#include "PVPreferencesPageSound.h"
#include "PVPreferencesPageTransfer.h"

namespace {

// The pages in display order; the image of each page has its index.
const PVPreferencesPageFactory kPageFactories[CPVPreferencesDlg::kPageCount] = {
    &CPVPreferencesPageConnections::Create, &CPVPreferencesPageAccount::Create,
    &CPVPreferencesPageTransfer::Create,    &CPVPreferencesPageSound::Create,
    &CPVPreferencesPageInterface::Create,
};

void ShowItems(CPVPreferencesPage* page, bool show) {
    page->ShowItems(show);
}

}  // namespace

wxBEGIN_EVENT_TABLE(CPVPreferencesDlg, wxDialog)
    EVT_LIST_ITEM_SELECTED(CPVPreferencesDlg::kPageListId, CPVPreferencesDlg::OnPageSelected)
        wxEND_EVENT_TABLE()

            CPVPreferencesDlg::CPVPreferencesDlg(wxWindow* parent, PVPreferencesHost& host)
    : wxDialog(parent, wxID_ANY, _("User preferences"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    m_host.AddOpenDialog();
    CreateControls();
    Centre(wxBOTH);
}

CPVPreferencesDlg::~CPVPreferencesDlg() {
    m_host.RemoveOpenDialog();
    // The grid sizer would free the page's sizer a second time.
    DetachCurrentPage();
    for (auto& page : m_pages) {
        page.reset();
    }
}

void CPVPreferencesDlg::CreateControls() {
    auto* topsizer = new wxBoxSizer(wxVERTICAL);
    m_gridsizer = new wxFlexGridSizer(1, 2, 0, 0);
    m_gridsizer->AddGrowableCol(1);
    m_gridsizer->AddGrowableRow(0);

    m_pagelist = new wxListCtrl(this, kPageListId, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxSUNKEN_BORDER,
                                wxDefaultValidator, "listCtrl");
    m_pagelist->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, m_pagelist->GetSize().GetWidth() - 5);
    m_gridsizer->Add(m_pagelist, 0, wxEXPAND | wxALL, 5);

    topsizer->Add(m_gridsizer, 1, wxEXPAND | wxALL, 10);
    wxSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
    wxASSERT_MSG(buttons != nullptr, "buttonSizer");
    if (buttons != nullptr) {
        topsizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    }
    SetSizer(topsizer);
    topsizer->SetSizeHints(this);

    auto* images = new wxImageList(24, 24, true);
    for (int i = 0; i < kPageCount; ++i) {
        m_pages[static_cast<size_t>(i)] = kPageFactories[i](this, m_host);
        m_pages[static_cast<size_t>(i)]->ConnectEvents(this);
        images->Add(m_pages[static_cast<size_t>(i)]->GetBitmap());
    }
    m_pagelist->AssignImageList(images, wxIMAGE_LIST_SMALL);

    int maxWidth = 0;
    int maxHeight = 0;
    for (int i = 0; i < kPageCount; ++i) {
        CPVPreferencesPage* page = m_pages[static_cast<size_t>(i)].get();
        m_host.GetDebugLog().Printf("Adding page %i\n", i);
        m_pagelist->InsertItem(i, page->GetName(), i);
        m_gridsizer->Add(page, 0, wxEXPAND | wxALL, 5);
        Fit();
        Layout();
        const wxSize size = m_gridsizer->GetSize();
        maxWidth = std::max(maxWidth, size.GetWidth());
        maxHeight = std::max(maxHeight, size.GetHeight());
        m_host.GetDebugLog().Printf("New max size %i,%i\n", maxWidth, maxHeight);
        m_gridsizer->Detach(page);
        ShowItems(page, false);
    }

    m_pagelist->SetColumnWidth(0, wxLIST_AUTOSIZE);
    const int listWidth = m_pagelist->GetColumnWidth(0) + 30;
    m_pagelist->SetMinSize(wxSize(listWidth, -1));
    m_pagelist->SetMaxSize(wxSize(listWidth, -1));

    AttachPage(m_pages[0].get());
    m_pagelist->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);

    m_gridsizer->SetMinSize(wxSize(maxWidth + 100, maxHeight));
    Fit();
    SetMinSize(GetSize());
}

void CPVPreferencesDlg::AttachPage(CPVPreferencesPage* page) {
    m_currentpage = page;
    m_gridsizer->Add(page, 0, wxEXPAND | wxALL, 5);
    ShowItems(page, true);
}

void CPVPreferencesDlg::DetachCurrentPage() {
    if (m_currentpage != nullptr && m_gridsizer != nullptr) {
        ShowItems(m_currentpage, false);
        m_gridsizer->Detach(m_currentpage);
    }
    m_currentpage = nullptr;
}

void CPVPreferencesDlg::OnPageSelected(wxListEvent& event) {
    const long index = event.GetIndex();
    if (index >= 0 && index < kPageCount && m_pages[static_cast<size_t>(index)].get() != m_currentpage) {
        DetachCurrentPage();
        AttachPage(m_pages[static_cast<size_t>(index)].get());
        Refresh();
        Layout();
        Update();
    }
    event.Skip();
}

bool CPVPreferencesDlg::Validate() {
    m_host.GetDebugLog().Printf("Preferences: validating data\n");
    bool valid = true;
    // Every page is asked, so that each failing page says why.
    for (int i = 0; i < kPageCount; ++i) {
        m_host.GetDebugLog().Printf("Validating page %i\n", i);
        valid = m_pages[static_cast<size_t>(i)]->Validate() && valid;
    }
    return valid;
}

bool CPVPreferencesDlg::TransferDataFromWindow() {
    m_host.GetDebugLog().Printf("Preferences: saving settings\n");
    for (int i = 0; i < kPageCount; ++i) {
        m_host.GetDebugLog().Printf("Saving config from page %i\n", i);
        m_pages[static_cast<size_t>(i)]->SaveConfig();
    }
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->Flush();
    }
    return true;
}

int ShowPreferencesDialog(wxWindow* parent, PVPreferencesHost& host) {
    CPVPreferencesDlg dialog(parent, host);
    return dialog.ShowModal();
}
