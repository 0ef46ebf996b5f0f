#pragma once

// The modal "User preferences" dialog: the list of the five pages on the
// left, the selected page's controls on the right, OK and Cancel below. OK
// asks every page to check its input and, only when all agree, saves every
// page and writes the configuration file.

#include <wx/dialog.h>

#include <array>
#include <memory>

#include "PVPreferencesPage.h"

class PVPreferencesHost;
class wxFlexGridSizer;
class wxListCtrl;
class wxListEvent;

class CPVPreferencesDlg : public wxDialog {
public:
    static constexpr int kPageCount = 5;
    static constexpr int kPageListId = 10285;

    CPVPreferencesDlg(wxWindow* parent, PVPreferencesHost& host);
    ~CPVPreferencesDlg() override;

    bool Validate() override;
    bool TransferDataFromWindow() override;

    CPVPreferencesPage* GetPage(int index) const { return m_pages.at(static_cast<size_t>(index)).get(); }
    CPVPreferencesPage* GetCurrentPage() const { return m_currentpage; }
    wxListCtrl* GetPageList() const { return m_pagelist; }

private:
    void CreateControls();
    // Each page in turn beside the list: the largest size the grid takes.
    wxSize MeasurePages(bool log);
    // The width the screen the dialog opens on leaves its grid.
    int GridRoom() const;
    // The pages' check boxes wider than that get their labels in lines.
    void WrapLongCheckBoxes(int widest);
    void OnPageSelected(wxListEvent& event);
    void AttachPage(CPVPreferencesPage* page);
    void DetachCurrentPage();

    PVPreferencesHost& m_host;
    wxFlexGridSizer* m_gridsizer = nullptr;
    wxListCtrl* m_pagelist = nullptr;
    CPVPreferencesPage* m_currentpage = nullptr;
    std::array<std::unique_ptr<CPVPreferencesPage>, kPageCount> m_pages;

    wxDECLARE_EVENT_TABLE();
};

// What the main frame's Preferences command calls: builds the dialog on
// `parent`, runs it modally and destroys it. Returns the modal result.
int ShowPreferencesDialog(wxWindow* parent, PVPreferencesHost& host);
