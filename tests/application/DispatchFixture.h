#pragma once

// The result handling of the application on the real main frame, with a
// transfer list and browsers that record what they are asked, a recording
// web browser and power control, and the local service in-process.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/listctrl.h>
#include "APIFunctionoid.h"
#include "EnvironmentGuard.h"
#include "GuiTestApp.h"
#include "LocalServiceTest.h"
#include "PVAPIEvent.h"
#include "PVBrowserPane.h"
#include "PVDispatchTargets.h"
#include "PVFileTransfer.h"
#include "PVMainGUI.h"
#include "PVProtectedPassword.h"

#include "PVTransferList.h"
#include "PowerControl.h"
#include "RecordingWebBrowser.h"
#include "WebBrowser.h"

namespace dispatchtest {

// Every call of the fakes, in order.
std::vector<std::string>& Calls();
bool Called(const std::string& call);
int CountCalls(const std::string& call);

bool Contains(const std::string& text, const std::string& part);

class RowsList : public wxListCtrl,
                 public PVTransferList,
                 public PVTransferRows,
                 public PVActionTarget,
                 public PVDropTargetOwner {
public:
    RowsList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
             const wxValidator& validator, const wxString& name)
        : wxListCtrl(parent, id, pos, size, style, validator, name) {}

    // What the frame asks of any list; nothing here.
    void QueueItem(const CPVQueueItem&) override {}
    wxWindow* GetWindow() override { return this; }
    PVActionTarget& GetActionTarget() override { return *this; }
    PVDropTargetOwner& GetDropTargetOwner() override { return *this; }
    void ProcessQueue() override {}
    void CheckErroredTransfers() override {}
    void ClearQueue() override {}
    void CheckAccountAllowance(bool) override {}
    void UpdateToolbar() override {}
    int GetTotalUploads() const override { return 0; }
    int GetCompletedUploads() const override { return 0; }
    int GetTotalDownloads() const override { return 0; }
    int GetCompletedDownloads() const override { return 0; }
    void Enqueue() override {}
    void StartItems() override {}
    void StopItems() override {}
    void DeleteSelectedItems() override {}
    void ShowProperties() override {}
    wxDragResult OnDropText(const wxString&, wxCoord, wxCoord, wxDragResult def) override { return def; }
    wxDragResult OnDragOver(const wxString&, wxCoord, wxCoord, wxDragResult def) override { return def; }

    // The test may keep the transfer beyond the list (which goes with the frame).
    std::shared_ptr<CPVFileTransfer> Add(std::unique_ptr<CPVFileTransfer> transfer);

    CPVFileTransfer* FindRowTransfer(const CPVFileTransfer* transfer) override;
    bool IsOnDeleteList(const CPVFileTransfer* transfer) override;
    void DeleteMarkedTransfer(CPVFileTransfer* transfer, const void* worker) override;
    void FinishedTransfer(CPVFileTransfer& transfer) override;
    void StartNextTransfer(bool upload) override;
    bool TransferFile(CPVFileTransfer& transfer, bool quiet) override;
    void RefreshTransfer(CPVFileTransfer& transfer, bool full) override;
    void RefreshContainingRow(CPVFileTransfer& transfer) override;
    void RefreshProgress(CPVFileTransfer& transfer) override;
    // Recorded with its name or code; the link and a password (2) are handed
    // to the transfer, whose download or new request the tests see.
    void UpdateDownloadInfo(CPVFileTransfer& transfer, const wxString& name, const wxString& urlOrText,
                            int64_t sizeOrCode) override;
    void JoinFinished(CPVFileTransfer&) override { Calls().push_back("list:JoinFinished"); }
    void SaveQueue() override;
    int GetActiveUploads() const override;
    int GetActiveDownloads() const override;
    int GetRowCount() const override { return static_cast<int>(rows.size()); }
    void Populate() override { Calls().push_back("list:Populate"); }

    std::vector<std::shared_ptr<CPVFileTransfer>> rows;
    std::vector<std::shared_ptr<CPVFileTransfer>> deleted;
    // Counts of active transfers the list claims beside its rows.
    int extraUploads = 0;
    int extraDownloads = 0;
    // Written by SaveQueue when set: the saved queue on disk.
    std::string queueFile;
};

// The remote pane: a plain panel (the remote browser's own replies are the
// remote browser's tests' business).
class RemoteBrowser : public wxPanel, public PVBrowserPane {
public:
    explicit RemoteBrowser(wxWindow* parent) : wxPanel(parent) {}

    wxWindow* GetWindow() override { return this; }
    void Populate(bool) override {}
    void ClearItems() override {}
    void FocusList() override {}
    void EnterSharedFolder(const wxString&) override {}
};

class LocalBrowser : public wxPanel, public PVBrowserPane, public PVLocalFolderView {
public:
    explicit LocalBrowser(wxWindow* parent) : wxPanel(parent) {}

    wxWindow* GetWindow() override { return this; }
    void Populate(bool) override { Calls().push_back("local:Populate"); }
    void ClearItems() override {}
    void FocusList() override {}
    void EnterSharedFolder(const wxString&) override {}
    wxString GetCurrentLocalPath() override { return path; }

    wxString path;
};

class RecordingPowerControl : public pvplatform::PowerControl {
public:
    explicit RecordingPowerControl(std::function<void(pvplatform::PowerAction)> onRequest)
        : m_onRequest(std::move(onRequest)) {}
    bool Request(pvplatform::PowerAction action) override {
        m_onRequest(action);
        return true;
    }

private:
    std::function<void(pvplatform::PowerAction)> m_onRequest;
};

// A call whose reply records the test fills in.
class FakeCall : public CAPIFunctionoid {
public:
    explicit FakeCall(int id, std::string session = std::string())
        : CAPIFunctionoid(std::move(session)), m_id(id) {}
    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI&) override { return libpvapi::ResultInfo(); }
    int GetFunct() const override { return m_id; }
    const libpvapi::FileInfo* GetFileInfo() const override { return file.get(); }
    const libpvapi::FolderInfo* GetFolderInfo() const override { return folder.get(); }
    const libpvapi::FolderContents* GetFolderContents() const override { return contents.get(); }
    const libpvapi::SharedFolderInfo* GetSharedFolder() const override { return shared.get(); }
    const PVItemResults* GetItemResults() const override { return items.get(); }
    const libpvapi::UploadInfo* GetUploadInfo() const override { return upload.get(); }
    const libpvapi::SessionInfo* GetSessionInfo() const override { return session.get(); }

    std::unique_ptr<libpvapi::FileInfo> file;
    std::unique_ptr<libpvapi::FolderInfo> folder;
    std::unique_ptr<libpvapi::FolderContents> contents;
    std::unique_ptr<libpvapi::SharedFolderInfo> shared;
    std::unique_ptr<PVItemResults> items;
    std::unique_ptr<libpvapi::UploadInfo> upload;
    std::unique_ptr<libpvapi::SessionInfo> session;

private:
    int m_id;
};

// Runs the toolkit's loop until the condition holds; false when it did not
// within the limit (a failure, never a pause the test relies on).
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));

class DispatchTest : public pvtest::LocalServiceTest {
public:
    void SetUp() override;
    void TearDown() override;

    static GuiTestApp& App() { return static_cast<GuiTestApp&>(wxGetApp()); }
    void MakeFrame();
    void StoreAccount(const std::string& email, const std::string& password);
    // Logs in through the frame as the user would (the stored account).
    void LogIn(const std::string& email = kEmail, const std::string& password = kPassword);

    // A result event of the call as a worker would post it.
    static CPVAPIEvent ResultEvent(CAPIFunctionoid& call, int code, const std::string& message,
                                   int http = 200, CPVFileTransfer* transfer = nullptr);
    // Hands the event to the application as its loop would; true when the
    // call was parked (the application's queue took the functionoid).
    bool Dispatch(CPVAPIEvent& event, std::unique_ptr<FakeCall>& call);
    // Waits until no worker of the application runs and its results are handled.
    bool Settle();

    std::unique_ptr<CPVFileTransfer> Download(const std::string& id, const std::string& name, uint64_t size);
    std::unique_ptr<CPVFileTransfer> Upload(const std::string& path);

    std::string LogText() const;
    std::string NewLog() const;
    std::string ActivityLog() const;
    bool BoxShown(const std::string& part) const;
    int CountMethod(const std::string& method, int session = -1);

    // The program's own list and local browser in place of the recording
    // ones: set in a fixture's constructor, before the frame is made.
    bool useRealList = false;
    bool useRealLocalBrowser = false;
    bool useRealRemoteBrowser = false;

    RowsList* list = nullptr;
    RemoteBrowser* remote = nullptr;
    LocalBrowser* local = nullptr;
    wxWeakRef<CPVMainGUI> frame;
    std::shared_ptr<pvtest::RecordingWebBrowser> browser = std::make_shared<pvtest::RecordingWebBrowser>();
    std::vector<std::string> powerRequests;
    std::unique_ptr<DialogDriver> driver;
    pvtest::EnvironmentGuard configHome;
    size_t logStart = 0;
    std::string dir;
};

}  // namespace dispatchtest
