#pragma once

// The transfer list of the main window: a virtual report list over the
// window-free transfer queue. It asks the queue for each row's texts and its
// row look for each row's image and colour, turns menus, keys, mouse and
// drags into queue operations, and is what the tool bar's transfer tools act
// on while the user works in it.

#include <wx/colour.h>
#include <wx/listctrl.h>

#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "PVQueueItem.h"

#include "PVActionTarget.h"
#include "PVAddSteps.h"
#include "PVDropTargetOwner.h"
#include "PVModalDialogWatch.h"
#include "PVTransferList.h"
#include "PVTransferListHost.h"
#include "PVTransferQueue.h"
#include "PVTransferRowLook.h"

class PVSettings;
class wxImageList;
class wxMenu;

// Menu ids of the list's own commands.
namespace pvlistcmd {
constexpr int kClearFinished = 5053;
constexpr int kExpand = 14663;
constexpr int kMoveUp = 14671;
constexpr int kMoveDown = 14672;
constexpr int kMoveToTop = 14673;
constexpr int kMoveToBottom = 14674;
}  // namespace pvlistcmd

class CPVListCtrl : public wxListCtrl,
                    public PVTransferList,
                    public PVActionTarget,
                    public PVDropTargetOwner,
                    private PVTransferQueueHost,
                    private PVAddPrompts {
public:
    CPVListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxValidator& validator, const wxString& name, PVTransferListHost& host);
    ~CPVListCtrl() override;

    // PVQueueItemTarget
    void QueueItem(const CPVQueueItem& item) override;

    // PVTransferList
    wxWindow* GetWindow() override { return this; }
    PVActionTarget& GetActionTarget() override { return *this; }
    PVDropTargetOwner& GetDropTargetOwner() override { return *this; }
    void SetBrowsers(PVListBrowsers browsers) override { m_browsers = std::move(browsers); }
    PVTransferQueue* GetQueue() override { return &m_model; }
    void ProcessQueue() override;
    void SetTransferHost(PVTransferHost* host) override { m_transfer_host = host; }
    void CheckErroredTransfers() override;
    void Populate() override;
    void SaveQueue() override;
    void ClearQueue() override;
    void CheckAccountAllowance(bool upload) override;
    void UpdateToolbar() override;
    void LoadColours() override;
    int GetTotalUploads() const override { return m_model.Rows().GetTotalUploads(); }
    int GetCompletedUploads() const override { return m_model.Rows().GetCompletedUploads(); }
    int GetActiveUploads() const override { return m_model.Scheduler().GetActiveUploads(); }
    int GetTotalDownloads() const override { return m_model.Rows().GetTotalDownloads(); }
    int GetCompletedDownloads() const override { return m_model.Rows().GetCompletedDownloads(); }
    int GetActiveDownloads() const override { return m_model.Scheduler().GetActiveDownloads(); }
    int GetRowCount() const override { return static_cast<int>(m_model.Rows().GetRowCount()); }

    // PVActionTarget: start and pause act on every row, delete on the
    // selected ones; the list enqueues nothing and has no properties.
    void Enqueue() override {}
    void StartItems() override;
    void StopItems() override;
    void DeleteSelectedItems() override;
    void ShowProperties() override {}

    // PVDropTargetOwner
    wxDragResult OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) override;

    // Turns one pending addition into rows.
    void AddDnDFile(const CPVQueueItem& item);
    size_t GetPendingCount() const { return m_queue.size(); }
    bool IsProcessingQueue() const { return m_processing_queue; }

    // The queue's operations under the list's names.
    bool TransferFile(CPVFileTransfer* transfer, bool quiet);
    void StartSelectedItems();
    void StopSelectedItems();
    void MoveSelectedUp();
    void MoveSelectedDown();
    void MoveSelectedToTop();
    void MoveSelectedToBottom();
    void ClearFinishedTransfers();
    void OnExpand();
    wxColour GetTransferColour(const CPVFileTransfer& transfer) const;
    const wxColour& GetColour(PVRowColour kind) const { return m_colours[static_cast<size_t>(kind)]; }
    const PVTransferRowLook& GetRowLook() const { return m_look; }

    // The context menu of a row (null for a row without a transfer).
    std::unique_ptr<wxMenu> MakeContextMenu(long row);
    // What a drag of the selection carries; empty when nothing goes.
    wxString MakeDragText();
    // The window of the rows, below the header (the list itself when the
    // toolkit has no such window).
    wxWindow* GetRowsWindow() const { return m_rows_window; }
    // The tooltip over a point of the rows window.
    wxString TooltipAt(const wxPoint& point);
    // Pulls the selection the user made into the queue.
    void TakeSelectionFromView();

protected:
    // The virtual list's questions.
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemColumnImage(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    // PVTransferQueueHost
    bool IsRunning() override;
    bool IsLoggedIn() override;
    int GetMaxSimultaneous(bool upload) override;
    int GetSpeedBudget(bool upload) override;
    void SetCurrentSpeed(bool upload, float speed) override;
    bool ReadFlag(const wxString& key, bool fallback) override;
    void DebugLog(const wxString& text) override;
    void DebugLogUtf8(const std::string& text) override;
    void GatherDebugLog(bool gather) override;
    void ShowMessage(const wxString& text) override;
    bool ConfirmCancelActive() override;
    void Assert(const wxString& message) override;
    void RowsChanged() override;
    void RowChanged(long row) override;
    void ToolsChanged() override;
    void BeginBulk() override;
    void EndBulk() override;
    void QueueChanged() override;
    bool ReleaseLater() override;
    // One slice of the deleted rows' release; asks for the next while some wait.
    void ReleaseSlice();

    // PVAddPrompts: the folder-add dialog and the folder chooser.
    bool ConfirmFolder(const wxString& subject, bool download, bool shared, uint64_t& size,
                       bool& includeSubfolders) override;
    wxString DefaultDownloadFolder() override;
    bool ChooseFolder(const wxString& message, const wxString& defaultFolder, wxString& chosen) override;

    // Where downloads go: the local browser's folder when it is shown and
    // the settings (or `useCurrent`) say so, else "LocalIncoming"; one
    // trailing "/".
    wxString DownloadFolder(bool useCurrent);
    // The properties dialog of one upload; false when it did not end with OK.
    bool AskUploadProperties(const wxString& path, bool isFile, PVUploadProperties& chosen);

    // The settings the list reads and writes (its columns, colours, queue).
    const PVSettings& Settings() const;

    void MakeLastControl();
    void ReadColumnWidths();
    void WriteColumnWidths();
    void ShowSelectionFromModel();

    void OnMenuStart(wxCommandEvent& event);
    void OnMenuStop(wxCommandEvent& event);
    void OnMenuDelete(wxCommandEvent& event);
    void OnMenuClearFinished(wxCommandEvent& event);
    void OnMenuMoveUp(wxCommandEvent& event);
    void OnMenuMoveDown(wxCommandEvent& event);
    void OnMenuMoveToTop(wxCommandEvent& event);
    void OnMenuMoveToBottom(wxCommandEvent& event);
    void OnMenuExpand(wxCommandEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemRightClick(wxListEvent& event);
    void OnDeleteItem(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void ShowTooltipAt(const wxPoint& point);
    // Shows the tip of what is now under the mouse, when it is over the rows.
    void FollowTooltip();
    // A menu or a modal dialog opens: the tip goes, and comes back with the
    // next move of the mouse over the rows.
    void PutTooltipAway();
    void OnBeginLabelEdit(wxListEvent& event);

    // Adds one line of an addition; false ends the addition.
    bool AddLine(const wxString& text, const CPVQueueItem& item, struct PVAddState& state);

    PVTransferListHost& m_host;
    PVListBrowsers m_browsers;
    PVTransferQueue m_model;
    PVTransferRowLook m_look{m_model};
    PVTransferHost* m_transfer_host = nullptr;
    std::deque<CPVQueueItem> m_queue;
    bool m_processing_queue = false;
    std::unique_ptr<wxImageList> m_images;
    std::array<wxColour, 6> m_colours;
    mutable std::array<wxItemAttr, 6> m_attrs;
    wxWindow* m_rows_window = nullptr;
    // Where the mouse last moved over the rows, while it is over them.
    wxPoint m_tippoint;
    bool m_mouseoverrows = false;
    PVModalDialogWatch m_dialogwatch{[this] { PutTooltipAway(); }};
    int m_bulk = 0;
    bool m_rows_changed = false;
    bool m_release_asked = false;

    wxDECLARE_EVENT_TABLE();
};

// The 15 row pictures: three bases (file, folder, open folder) with five
// state marks each, 24 × 24 with a mask, in image-index order.
std::unique_ptr<wxImageList> MakeTransferListImages();
