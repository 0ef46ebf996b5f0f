#pragma once

// The transfer list's place holder until the transfer engine has its list: an
// empty report list that writes what it is given to the debug log and
// answers drags and drops as the list does.

#include <wx/listctrl.h>

#include "PVTransferList.h"

class PVTransferListStandIn : public wxListCtrl,
                              public PVTransferList,
                              public PVActionTarget,
                              public PVDropTargetOwner {
public:
    PVTransferListStandIn(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                          const wxValidator& validator, const wxString& name);

    // PVQueueItemTarget
    void QueueItem(const CPVQueueItem& item) override;

    // PVTransferList
    wxWindow* GetWindow() override { return this; }
    PVActionTarget& GetActionTarget() override { return *this; }
    PVDropTargetOwner& GetDropTargetOwner() override { return *this; }
    void ProcessQueue() override {}
    void CheckErroredTransfers() override {}
    // Without a saved queue to restore, hands over the link kept from outside.
    void Populate() override;
    void SaveQueue() override {}
    void ClearQueue() override {}
    void UpdateToolbar() override;
    void CheckAccountAllowance(bool upload) override;
    int GetTotalUploads() const override { return 0; }
    int GetCompletedUploads() const override { return 0; }
    int GetActiveUploads() const override { return 0; }
    int GetTotalDownloads() const override { return 0; }
    int GetCompletedDownloads() const override { return 0; }
    int GetActiveDownloads() const override { return 0; }
    int GetRowCount() const override { return GetItemCount(); }

    // PVActionTarget: the list has no transfers to act on.
    void Enqueue() override {}
    void StartItems() override {}
    void StopItems() override {}
    void DeleteSelectedItems() override {}
    void ShowProperties() override {}

    // PVDropTargetOwner
    wxDragResult OnDropText(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(const wxString& text, wxCoord x, wxCoord y, wxDragResult def) override;
};
