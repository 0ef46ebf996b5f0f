#pragma once

// Recording stand-ins for the parts the main window is given: the transfer
// list, the browser panels and the web browser. Every call lands in one list
// of lines, in order.

#include <wx/listctrl.h>
#include <wx/panel.h>

#include <memory>
#include <string>
#include <vector>

#include "PVBrowserPane.h"
#include "PVMainGUI.h"
#include "PVTransferList.h"
#include "WebBrowser.h"

struct FakeRecord {
    std::vector<std::string> calls;
    std::vector<std::string> opened;  // web pages
    int rows = 0;                     // rows the fake list claims to hold
    std::string saveMarker;           // a file the list's SaveQueue writes when set

    bool Has(const std::string& call) const;
    void Clear() { calls.clear(); }
};

FakeRecord& Record();

class FakeList : public wxListCtrl, public PVTransferList, public PVActionTarget, public PVDropTargetOwner {
public:
    FakeList(wxWindow* parent, wxWindowID id, long style, const wxString& name);

    void QueueItem(const CPVQueueItem& item) override;
    std::vector<CPVQueueItem> items;
    wxWindow* GetWindow() override { return this; }
    PVActionTarget& GetActionTarget() override { return *this; }
    PVDropTargetOwner& GetDropTargetOwner() override { return *this; }
    void ProcessQueue() override { Record().calls.push_back("list:ProcessQueue"); }
    void CheckErroredTransfers() override { Record().calls.push_back("list:CheckErroredTransfers"); }
    void Populate() override { Record().calls.push_back("list:Populate"); }
    void SaveQueue() override;
    void ClearQueue() override { Record().calls.push_back("list:ClearQueue"); }
    void UpdateToolbar() override { Record().calls.push_back("list:UpdateToolbar"); }
    void CheckAccountAllowance(bool upload) override {
        Record().calls.push_back(upload ? "list:CheckAccountAllowance(upload)"
                                        : "list:CheckAccountAllowance(download)");
    }
    int GetTotalUploads() const override { return 3; }
    int GetCompletedUploads() const override { return 1; }
    int GetActiveUploads() const override { return 2; }
    int GetTotalDownloads() const override { return 5; }
    int GetCompletedDownloads() const override { return 4; }
    int GetActiveDownloads() const override { return 1; }
    int GetRowCount() const override { return Record().rows; }
    void Enqueue() override { Record().calls.push_back("list:Enqueue"); }
    void StartItems() override { Record().calls.push_back("list:StartItems"); }
    void StopItems() override { Record().calls.push_back("list:StopItems"); }
    void DeleteSelectedItems() override { Record().calls.push_back("list:DeleteSelectedItems"); }
    void ShowProperties() override { Record().calls.push_back("list:ShowProperties"); }
    wxDragResult OnDropText(const wxString& text, wxCoord, wxCoord, wxDragResult def) override;
    wxDragResult OnDragOver(const wxString&, wxCoord, wxCoord, wxDragResult def) override { return def; }
};

class FakeBrowser : public wxPanel, public PVBrowserPane {
public:
    FakeBrowser(wxWindow* parent, bool local, long actions);

    wxWindow* GetWindow() override { return this; }
    void Populate(bool history) override;
    void ClearItems() override { Record().calls.push_back(m_name + ":ClearItems"); }
    void FocusList() override;
    void EnterSharedFolder(const wxString& id) override;

    const std::string& Name() const { return m_name; }
    long Actions() const { return m_actions; }

private:
    std::string m_name;
    long m_actions;
};

class RecordingWebBrowser : public pvplatform::WebBrowser {
public:
    bool Open(const std::string& address) override {
        Record().opened.push_back(address);
        return true;
    }
};

// Parts made of the fakes, with the program's host for the frame; no windows
// for the preferences and the other dialogs, no crash.
PVMainGUIParts FakeParts();
