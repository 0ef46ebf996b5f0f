#pragma once

// The framed pane that hosts one file browser: a labelled box (the label shows
// the browser's path) around a row of navigation buttons and a search field,
// with the browser below. It delays the search while the user types, shows
// the history in menus and switches between report and list view by making
// the browser anew.

#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "PVBrowserPane.h"

class PVFileBrowser;
class PVBrowserHost;
class wxFlexGridSizer;
class wxSizer;
class wxMenu;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

enum {
    ID_PANEL_FORWARD_HISTORY = 14680,
    ID_PANEL_BACK_HISTORY = 14681,
    ID_PANEL_CHOOSE = 14683,
    ID_PANEL_VIEW = 14684,
    ID_PANEL_NEWFOLDER = 14685,
    ID_PANEL_DOCUMENTS = 14675,
    ID_PANEL_DESKTOP = 14676,
    ID_PANEL_SEARCH = 14710,
    ID_PANEL_SEARCHTIMER = 14711,
    ID_PANEL_HISTORY_FIRST = 16000,
    ID_PANEL_HISTORY_LAST = 16009,
};

class PVFileBrowserPanel : public wxPanel, public PVBrowserPane {
public:
    // Makes the browser kind: parent, allowed bits, report view, key prefix.
    using BrowserMaker = std::function<PVFileBrowser*(wxWindow*, uint32_t, bool, const wxString&)>;

    PVFileBrowserPanel(wxWindow* parent, bool local, const wxString& keyprefix, uint32_t allowed,
                       BrowserMaker maker, PVBrowserHost& host);
    ~PVFileBrowserPanel() override;

    PVFileBrowser* GetBrowser() const { return m_browser; }

    // PVBrowserPane: what the main window uses of a panel.
    wxWindow* GetWindow() override { return this; }
    void Populate(bool history) override;
    void ClearItems() override;
    void FocusList() override;
    // Entering a share is the remote kind's; a local panel refuses it.
    void EnterSharedFolder(const wxString& folderId) override;
    void EnableControls(bool enable = true);
    void DisableControls() { EnableControls(false); }
    void UpdateHistoryButtons();
    wxTextCtrl* GetSearchField() const { return m_searchtext; }
    wxTimer& GetSearchTimer() { return m_searchtimer; }
    const std::vector<wxString>& GetHistoryMenuEntries() const { return m_historyentries; }
    // The history menu as the history buttons would pop it up.
    std::unique_ptr<wxMenu> BuildHistoryMenu(bool back);

    // Handlers, public so that tests can drive them as the toolkit would.
    void OnButton(wxCommandEvent& event);
    void OnHistoryJump(wxCommandEvent& event);
    void OnSearchChanged(wxCommandEvent& event);
    void OnSearchTimer(wxTimerEvent& event);
    void SwitchView();

private:
    void BuildToolRow();
    void AddButton(int id, int picture, const wxString& tip, bool gap);
    void CreateBrowser(bool report);
    bool ReportViewWanted() const;

    wxSizer* m_toolrowsizer = nullptr;
    wxStaticBoxSizer* m_boxsizer = nullptr;
    PVFileBrowser* m_browser = nullptr;
    wxFlexGridSizer* m_gridsizer = nullptr;
    wxTextCtrl* m_searchtext = nullptr;
    wxStaticText* m_searchlabel = nullptr;
    std::vector<wxString> m_historyentries;
    bool m_local;
    uint32_t m_allowedbits;
    wxString m_keyprefix;
    wxTimer m_searchtimer;
    BrowserMaker m_maker;
    PVBrowserHost* m_host;

    wxDECLARE_EVENT_TABLE();
};
