#pragma once

// The list view of both file browsers, over a window-free model. In report
// view it is a virtual list (the rows live in the model, so long folders list
// and sort fast); list view, which the toolkit cannot show virtually, is
// filled from the model. What differs between the local disk and the
// account's folders is asked of the browser kinds through the pure virtual
// operations below.

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "PVActionTarget.h"
#include "PVDropTargetOwner.h"
#include "PVFileBrowserModel.h"
#include "PVModalDialogWatch.h"

class CPVDynamicExtensionOSDataCache;
class PVBrowserHost;
class PVFileBrowserPanel;
class wxSizer;
class wxStaticBoxSizer;

// Menu and timer ids of the browser.
enum {
    ID_BROWSER_RENAME = 14668,
    ID_BROWSER_SENDLINK = 14682,
    ID_BROWSER_NEWFOLDER = 14685,
    ID_BROWSER_COPYLINK = 14686,
    ID_BROWSER_DRAGTIMER = 14704,
};

class PVFileBrowser : public wxListCtrl,
                      public PVActionTarget,
                      public PVDropTargetOwner,
                      protected PVFileBrowserModel::Kind {
public:
    // `cache` defaults to the host's extension cache.
    PVFileBrowser(wxWindow* parent, uint32_t allowed, bool report, const wxString& keyprefix,
                  CPVDynamicExtensionOSDataCache* cache, PVBrowserHost& host);
    ~PVFileBrowser() override;

    // --- what the kinds supply ---
    void Populate(bool addHistory) override = 0;
    virtual wxString GetDefaultTransferSource() = 0;
    wxString GetBrowserType() override = 0;
    virtual void GoDesktop() = 0;
    virtual void GoDocuments() = 0;
    virtual void GoHome() = 0;
    virtual void BrowseForFolder() = 0;
    virtual wxString GetPathDisplayName(const wxString& path) = 0;
    virtual bool IsSharedRemote() = 0;
    PVFileBrowserItem* AddItemCopy(const PVFileBrowserItem& item) override = 0;
    virtual bool HandleTransferKey(wxKeyEvent& event) = 0;
    wxString GetDotsLabel() override = 0;
    bool Vetoed(uint32_t maskedBit) override = 0;
    virtual bool DoRename(PVFileBrowserItem* item, const wxString& name) = 0;
    virtual bool DoDelete(const std::vector<PVFileBrowserItem*>& items) = 0;
    virtual bool DoNewFolder(const wxString& name) = 0;
    virtual bool DoInternalMove(PVFileBrowserItem* target, const wxString& fileids,
                                const wxString& folderids) = 0;
    virtual void DoSendMail(int filecount, const wxString& fileids, int foldercount,
                            const wxString& folderids) = 0;
    virtual bool AskForEnablingShared(PVFileBrowserItem* item, const wxString& purpose) = 0;
    wxString GetPathSeparator() override = 0;
    virtual wxString GetItemURL(const PVFileBrowserItem& item) = 0;
    virtual wxString GetTransferMenuLabel(bool folder) = 0;
    virtual bool CanAcceptDrop(const wxString& text) = 0;
    void FillItemColumns(long row, const PVFileBrowserItem& item) override = 0;
    int GetColumnSortOrder(int column, int code) override = 0;
    virtual wxString GetStorageName() = 0;
    virtual std::unique_ptr<PVFileBrowserItem> CreateItemCopyAt(long row) = 0;

    // --- PVActionTarget (UpdateToolbar is the kinds') ---
    void Enqueue() override;
    void StartItems() override;
    void StopItems() override;
    void DeleteSelectedItems() override;
    void ShowProperties() override;

    // --- PVDropTargetOwner ---
    wxDragResult OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) override;

    // --- data and columns ---
    PVFileBrowserModel& GetModel() { return m_model; }
    const PVFileBrowserModel& GetModel() const { return m_model; }
    void ClearItems(bool keepRows);
    PVFileBrowserItemList TakeItems();
    void AppendItems(PVFileBrowserItemList items);
    int GetSelectionFlags(long* firstSelected = nullptr) const;
    std::vector<long> GetSelectedRows() const;
    bool IsReportView() const { return m_model.IsReportView(); }
    const wxString& GetKeyPrefix() const { return m_model.GetKeyPrefix(); }
    void SetPathLabelSizer(wxStaticBoxSizer* sizer) { m_pathsizer = sizer; }
    void CreateColumns(bool showRows);
    void LoadColumns();
    void SaveColumns();
    void SetRowText(long row, const PVFileBrowserItem& item, bool keepLabel);
    // For the kinds' detail columns.
    void SetCellText(long row, int column, const wxString& text);
    long FindRowByName(const wxString& text) const { return m_model.FindRowByName(text); }
    void DoSort();
    static bool IsValidSortOrder(int code) { return PVFileBrowserModel::IsValidSortOrder(code); }
    PVFileBrowserItem* GetRowItem(long row) const { return m_model.GetRowItem(row); }

    // --- navigation and population ---
    void SetCurrentFolder(const wxString& path) { m_model.SetCurrentFolder(path); }
    const wxString& GetCurrentFolder() const { return m_model.GetCurrentFolder(); }
    void SetDisplayPath(const wxString& text, std::vector<wxString> enteredNames = {}) {
        m_model.SetDisplayPath(text, std::move(enteredNames));
    }
    const wxString& GetDisplayPath() const { return m_model.GetDisplayPath(); }
    bool IsRoot() { return m_model.IsRoot(); }
    bool IsBusy() const { return m_model.IsBusy(); }
    // The number of the population opened.
    int PopulateStart(bool addHistory);
    bool AddItem(std::unique_ptr<PVFileBrowserItem> item);
    bool AddItem(std::unique_ptr<PVFileBrowserItem> item, int population);
    virtual void PopulateEnd();
    void PopulateEnd(int population);
    void ApplyFilter();
    void SetSearchFilter(const wxString& text) { m_model.SetSearchFilter(text); }
    void UpdatePathLabel();
    void GoParent() { m_model.GoParent(); }
    void HistoryBack() { m_model.HistoryBack(); }
    void HistoryForward() { m_model.HistoryForward(); }
    void HistoryJump(const wxString& text) { m_model.HistoryJump(text); }
    std::vector<wxString> GetHistoryEntries(bool back) const { return m_model.GetHistoryEntries(back); }
    void OnItemAction(long row);
    void UpdateItem(const PVFileBrowserItem& changed);

    // --- editing ---
    PVFileBrowserItem* GetSingleSelectedItem(const wxString& operation);
    void CopyLinksToClipboard();
    void OpenPropertiesDialog(std::vector<std::unique_ptr<PVFileBrowserItem>>& items);
    void ShowContextMenu(bool atSelection);
    // The context menu as ShowContextMenu would pop it up.
    std::unique_ptr<wxMenu> BuildContextMenu();
    void SelectAll();
    wxString GetSelectedDnDText(bool markAsCut);
    const wxString& GetCutBuffer() const { return m_cutbuffer; }
    void AutoScrollOnDrag(wxCoord x, wxCoord y, bool fromDragOver);
    wxTimer& GetDragTimer() { return m_dragtimer; }
    // The tool tip of a row's item.
    static wxString ToolTipText(const PVFileBrowserItem& item, int64_t now);
    // Refuses names that would leave the current folder or break a listing.
    static bool IsAcceptableName(const wxString& name, const wxString& separator);

    PVBrowserHost& GetHost() const { return *m_host; }
    // A row label is being edited, or a dialog of this browser is open: the
    // rows must not be rebuilt underneath.
    bool IsInModalStep() const { return m_editing || m_modalsteps > 0; }
    // The inner window that shows the rows (below the header): mouse events,
    // drop points and hit tests are in its client coordinates.
    wxWindow* GetRowsWindow();
    // A row's rectangle in those coordinates.
    bool GetRowRect(long row, wxRect& rect, int code = wxLIST_RECT_BOUNDS);

    // Handlers, public so that tests can drive them as the toolkit would.
    void OnItemActivated(wxListEvent& event);
    void OnItemRightClick(wxListEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnBeginLabelEdit(wxListEvent& event);
    void OnEndLabelEdit(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnDeleteItem(wxListEvent& event);
    void OnNewFolder(wxCommandEvent& event);
    void OnEnqueue(wxCommandEvent& event);
    void OnCopyLink(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnSendLink(wxCommandEvent& event);
    void OnGoParent(wxCommandEvent& event);
    void OnGoHome(wxCommandEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    // Every command first ends a label edit under way, and keeps one that a
    // click may still start from starting.
    void EndLabelEditForCommand();
    void OnRightButtonDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    // The tip of the row at that point of the rows' window; false over a
    // row without item.
    bool ShowToolTipAt(const wxPoint& point);
    void FollowToolTip();
    // A menu or a modal dialog opens: the tip goes, and comes back with the
    // next move of the mouse over the rows.
    void PutToolTipAway();
    void OnColumnEndDrag(wxListEvent& event);
    void OnDragTimer(wxTimerEvent& event);

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    int OnGetItemColumnImage(long item, long column) const override;
    wxListItemAttr* OnGetItemAttr(long item) const override;
    void DebugLine(const wxString& text) override;
    const PVSettingReader& Settings() override;
    void Assertion(const wxString& condition) override;

    bool IsReady();
    void BecomeLastControl(bool updateToolbar);
    // The browser's hosting panel, when it is one.
    PVFileBrowserPanel* GetPanel() const;
    // Renames the item known by `identity` (taken before a modal step) when it
    // is still listed.
    void RenameByIdentity(const PVFileBrowserItem& identity, const wxString& name);
    PVFileBrowserItem* FindItemLike(const PVFileBrowserItem& identity);
    void ShowRenameError(const PVFileBrowserItem& item, const wxString& name);
    long HitTestRow(const wxPoint& point);

    // A change of the model's rows for its lifetime. The view keeps the
    // user's selection by row number, so it goes into the model first, where
    // it follows the items; at the end the rows and that selection are shown.
    // A change made inside another one is part of it.
    class RowsChange {
    public:
        explicit RowsChange(PVFileBrowser& browser);
        ~RowsChange();
        RowsChange(const RowsChange&) = delete;
        RowsChange& operator=(const RowsChange&) = delete;

    private:
        PVFileBrowser& m_browser;
    };

    // Marks a dialog of this browser as open for its lifetime.
    class ModalStep {
    public:
        explicit ModalStep(PVFileBrowser& browser) : m_browser(browser) { ++m_browser.m_modalsteps; }
        ~ModalStep() { --m_browser.m_modalsteps; }
        ModalStep(const ModalStep&) = delete;
        ModalStep& operator=(const ModalStep&) = delete;

    private:
        PVFileBrowser& m_browser;
    };

private:
    // Shows the model's rows and the selection they carry.
    void RefreshRows();
    void ShowSelectionFromModel();

    wxString m_cutbuffer;
    wxStaticBoxSizer* m_pathsizer = nullptr;
    wxTimer m_dragtimer;
    PVFileBrowserModel m_model;
    CPVDynamicExtensionOSDataCache* m_cache;
    PVBrowserHost* m_host;
    std::unique_ptr<wxListItemAttr> m_redattr;
    std::unique_ptr<wxListItemAttr> m_cutattr;
    PVModalDialogWatch m_dialogwatch{[this] { PutToolTipAway(); }};
    bool m_editing = false;
    int m_modalsteps = 0;
    int m_rowschanges = 0;
    // The model's selection is being shown: the selection events that
    // follow are none of the user's.
    bool m_showingselection = false;
    // A command ran since the last left click: the list's slow-click rename
    // that click may still start is not wanted any more.
    bool m_commandsinceclick = false;
    // Where the mouse last moved over the rows, while it is over them.
    wxPoint m_tippoint;
    bool m_mouseoverrows = false;
    // The item whose label is being edited, by identity.
    PVFileBrowserModel::Identity m_editidentity;

    wxDECLARE_EVENT_TABLE();
};
