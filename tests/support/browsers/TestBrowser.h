/*
 * Lets window tests run the PVFileBrowser logic with no disk, service or main window behind it.
 * TestBrowser lists what a TestTree holds for the current folder and writes down, mostly as text
 * in public vectors, what the base class asks of it; RecordingHost does the same for calls meant
 * for the application. A test sets the public switches and hooks, acts on the browser and then
 * compares the records. The browser refers to the tree instead of copying it, so the tree must
 * outlive the browser.
 */
#pragma once

// A browser kind over an in-memory tree for window tests: the 27 operations
// answer as a simple local or remote kind would and record what they are
// asked. A recording host stands in for the application, the tool bar and the
// transfer list.

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OwnServices.h"
#include "PVBrowserHost.h"
#include "PVExternalLink.h"
#include "PVFileBrowser.h"
#include "PVTrovel.h"
#include "TestTree.h"

namespace browsertest {

// OwnServices stands first because bases are constructed in the order listed, and the
// PVBrowserHost constructor is handed `services`.
class RecordingHost : public OwnServices, public PVBrowserHost {
public:
    // Not logged in, with an account that may use folders, upload and
    // download; the activity log's lines are kept in `activity`.
    RecordingHost() : PVBrowserHost(services) {
        libpvapi::AuthInfo auth;
        auth.capable_folders = true;
        auth.capable_download = true;
        auth.capable_upload = true;
        account.SetAuthInfo(auth);
        // The callback holds `this`, so it must not be called once the host is gone.
        // MainWindowLogLine passes its text to the same logs object.
        logs.SetActivityLog(
            [this](const wxString& text, bool) { activity.push_back(std::string(text.utf8_str())); });
    }
    // The flag is read at each call, so a test can change it halfway through.
    bool IsReady() override { return ready; }
    bool IsMainWindowEnabled() override { return mainEnabled; }
    CPVDynamicExtensionOSDataCache* GetExtensionCache() override { return nullptr; }
    // Null, like the extension cache, the main frame and the remote pane: the code under test
    // meets an application that has none of them.
    CPVAPI* GetAPI() override { return nullptr; }
    void SetAPIErrorExitCode() override { ++apiErrors; }
    wxWindow* GetMainFrame() override { return nullptr; }
    wxWindow* GetTopWindow() override { return wxTheApp->GetTopWindow(); }
    PVBrowserPane* GetMainRemotePane() override { return nullptr; }
    void SetLastControl(PVActionTarget* target) override { lastControl = target; }
    void EnableTool(int id, bool enable) override { tools.push_back({id, enable}); }
    void MainWindowLogLine(const wxString& text) override { logs.Activity(text); }
    void AddBrowser(wxWindow* browser) override { browsers.push_back(browser); }
    // Drops every entry equal to the pointer, so one removal undoes repeated additions; an unknown
    // browser changes nothing.
    void RemoveBrowser(wxWindow* browser) override {
        browsers.erase(std::remove(browsers.begin(), browsers.end(), browser), browsers.end());
    }
    // Compares addresses only and never follows the pointer, so it can be asked about a window
    // that is already destroyed.
    bool IsBrowserAlive(wxWindow* browser) override {
        return std::find(browsers.begin(), browsers.end(), browser) != browsers.end();
    }
    // Keeps a copy of the addition and transfers nothing; StartItems and StopItems likewise only
    // count.
    void QueueItem(const Addition& addition) override { queued.push_back(addition); }
    void StartItems() override { ++starts; }
    void StopItems() override { ++stops; }
    void Assertion(const wxString& condition, const wxString&) override {
        assertions.push_back(std::string(condition.utf8_str()));
    }
    void ForceCrash() override { ++crashTests; }
    // The program's address book and send-links dialog under the test's
    // application object.
    wxString ChooseRecipients(wxWindow* parent, const wxString& recipients) override {
        return wxGetApp().GetBrowserHost().ChooseRecipients(parent, recipients);
    }
    bool AskSendLinks(wxWindow* parent, int files, int folders, wxString& recipients,
                      wxString& message) override {
        return wxGetApp().GetBrowserHost().AskSendLinks(parent, files, folders, recipients, message);
    }

    // Searches the text still pending in the debug log, and a part of a line is enough to match.
    bool HasDebug(const std::string& part) const {
        return debug.GetPendingText().find(part) != std::string::npos;
    }
    int OpenDialogs() const { return dialogs.Count(); }

    bool ready = true;
    bool mainEnabled = true;
    PVActionTarget* lastControl = nullptr;
    // One pair per EnableTool call, repeats included, so the last pair with an id tells that
    // tool's present state.
    std::vector<std::pair<int, bool>> tools;
    std::vector<Addition> queued;
    int starts = 0;
    int stops = 0;
    int crashTests = 0;
    int apiErrors = 0;
    std::vector<wxWindow*> browsers;
    std::vector<std::string> assertions;
    std::vector<std::string> activity;
};

// One class plays both kinds: the tree's IsRemote() picks the item class, transfer key, links and
// labels at each call.
class TestBrowser : public PVFileBrowser {
public:
    TestBrowser(wxWindow* parent, TestTree& tree, RecordingHost& host, uint32_t allowed, bool report,
                CPVDynamicExtensionOSDataCache* cache, const wxString& prefix = wxEmptyString)
        : PVFileBrowser(parent, allowed, report, prefix, cache, host), tree(tree) {}

    // Items are added under the number PopulateStart gave, and PopulateEnd closes that same
    // number. With holdListing the listing stays open, so that a test can add items or end it
    // later using `population`, as a slow listing would.
    void Populate(bool addHistory) override {
        calls.push_back("Populate");
        population = PopulateStart(addHistory);
        if (holdListing) {
            return;
        }
        // The folder must match the tree's key exactly, as an unknown one just lists nothing.
        // Local paths are folder plus name: "/docs/" and "a.txt" give "/docs/a.txt", so the key
        // needs its final slash.
        for (const Entry& entry : tree.Entries(GetCurrentFolder())) {
            AddItem(tree.MakeItem(GetCurrentFolder(), entry), population);
        }
        PopulateEnd(population);
    }
    wxString GetDefaultTransferSource() override { return defaultSource; }
    wxString GetBrowserType() override { return tree.IsRemote() ? "Remote" : "Local"; }
    void GoDesktop() override { calls.push_back("GoDesktop"); }
    void GoDocuments() override { calls.push_back("GoDocuments"); }
    // Unlike GoDesktop and GoDocuments this really moves, so `calls` gains "GoHome" and then
    // "Populate".
    void GoHome() override {
        calls.push_back("GoHome");
        SetCurrentFolder("/");
        Populate(true);
    }
    void BrowseForFolder() override { calls.push_back("BrowseForFolder"); }
    wxString GetPathDisplayName(const wxString& path) override { return path; }
    bool IsSharedRemote() override { return sharedRemote; }
    PVFileBrowserItem* AddItemCopy(const PVFileBrowserItem& item) override {
        std::unique_ptr<PVFileBrowserItem> copy;
        if (tree.IsRemote()) {
            copy = std::make_unique<PVFileBrowserItemRemote>(item);
        } else {
            copy = std::make_unique<PVFileBrowserItemLocal>(item);
        }
        // The plain pointer is taken before the move empties `copy`. It is returned only when
        // AddItem accepts the item, because a refused one may no longer exist.
        PVFileBrowserItem* raw = copy.get();
        return AddItem(std::move(copy)) ? raw : nullptr;
    }
    bool HandleTransferKey(wxKeyEvent& event) override {
        // The same keys as in GetTransferMenuLabel: F7 for a remote tree, F8 for a local one.
        // Other keys return false and leave no record.
        if (event.GetKeyCode() == (tree.IsRemote() ? WXK_F7 : WXK_F8)) {
            calls.push_back("TransferKey");
            return true;
        }
        return false;
    }
    wxString GetDotsLabel() override { return ".."; }
    bool Vetoed(uint32_t maskedBit) override {
        // Zero is vetoed for both kinds. On a shared remote only a value equal to ALLOW_FILES or
        // to ALLOW_FOLDERS passes.
        return maskedBit == 0 || (sharedRemote && maskedBit != ALLOW_FILES && maskedBit != ALLOW_FOLDERS);
    }
    bool DoRename(PVFileBrowserItem* item, const wxString& name) override {
        // Recorded before the hook runs, as "a.txt>b.txt"; the item itself keeps its name.
        // renameResult is read after the hook, so the hook may change it but must not destroy the
        // browser.
        renames.push_back(std::string((item->GetName() + ">" + name).utf8_str()));
        if (duringRename) {
            duringRename();
        }
        return renameResult;
    }
    bool DoDelete(const std::vector<PVFileBrowserItem*>& items) override {
        for (PVFileBrowserItem* item : items) {
            // The name has to be recorded before a local item loses it below. Remote items keep
            // theirs, and the result is false for both kinds.
            deletes.push_back(std::string(item->GetName().utf8_str()));
            if (!tree.IsRemote()) {
                item->SetName(wxEmptyString);  // deleted at once, as on a disk
            }
        }
        return false;
    }
    bool DoNewFolder(const wxString& name) override {
        newFolders.push_back(std::string(name.utf8_str()));
        return true;
    }
    bool DoInternalMove(PVFileBrowserItem* target, const wxString& fileids,
                        const wxString& folderids) override {
        // Written as target, file ids and folder ids; a null target becomes "-", so moving file 7
        // there gives "-|7|".
        moves.push_back(std::string(
            ((target != nullptr ? target->GetName() : wxString("-")) + "|" + fileids + "|" + folderids)
                .utf8_str()));
        return true;
    }
    void DoSendMail(int filecount, const wxString& fileids, int foldercount,
                    const wxString& folderids) override {
        // Two files "7,8" and no folders are recorded as "2:7,8 0:".
        mails.push_back(std::string(
            wxString::Format("%d:%s %d:%s", filecount, fileids, foldercount, folderids).utf8_str()));
    }
    bool AskForEnablingShared(PVFileBrowserItem* item, const wxString& purpose) override {
        calls.push_back("AskShared " + std::string(purpose.utf8_str()));
        // The hook runs while the question is open, so a test can change things under the caller;
        // shareAnswer is read only afterwards.
        if (duringShareQuestion) {
            duringShareQuestion();
        }
        (void)item;
        return shareAnswer;
    }
    wxString GetPathSeparator() override { return "/"; }
    wxString GetItemURL(const PVFileBrowserItem& item) override {
        if (tree.IsRemote()) {
            return PublicSiteAddress() + (item.IsFolder() ? "/folder/" : "/file/") + item.GetItemID(false) +
                   "|";
        }
        return (item.IsFolder() ? "folder://" : "file://") + item.GetPath();
    }
    wxString GetTransferMenuLabel(bool folder) override {
        // The text after the tab is the menu's shortcut, so a remote file gives "&Download file"
        // with F7.
        return tree.IsRemote() ? wxString("&Download") + (folder ? " folder" : " file") + "\tF7"
                               : wxString("&Upload") + (folder ? " folder" : " file") + "\tF8";
    }
    bool CanAcceptDrop(const wxString& text) override {
        // Only the start of the dropped text decides; what follows is not checked.
        return tree.IsRemote() ? text.StartsWith(PublicSiteAddress() + "/") : text.StartsWith("file://");
    }
    void FillItemColumns(long row, const PVFileBrowserItem& item) override {
        // Only a remote report view has this cell filled, with the description in column 3.
        if (IsReportView() && tree.IsRemote()) {
            SetCellText(row, 3, item.GetDescription());
        }
    }
    int GetColumnSortOrder(int, int) override { return 1; }
    wxString GetStorageName() override { return tree.IsRemote() ? "parcelvia account" : "computer"; }
    std::unique_ptr<PVFileBrowserItem> CreateItemCopyAt(long row) override {
        const PVFileBrowserItem* item = GetRowItem(row);
        // A row without an item gives null. Otherwise the caller owns the copy, and the list keeps
        // its own item.
        if (item == nullptr) {
            return nullptr;
        }
        return std::make_unique<PVFileBrowserItemRemote>(*item);
    }
    void UpdateToolbar() override { ++toolbarUpdates; }

    // Selects exactly the given rows.
    void Select(const std::vector<long>& rows) {
        for (long row = 0; row < GetItemCount(); ++row) {
            // State 0 with the selected mask clears only the selection and leaves the focus alone.
            // Without this pass, rows selected earlier would stay selected.
            SetItemState(row, 0, wxLIST_STATE_SELECTED);
        }
        for (const long row : rows) {
            SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (long row = 0; row < GetItemCount(); ++row) {
            // Reads the first column from the model, not from the control.
            labels.push_back(std::string(GetModel().GetCellText(row, 0).utf8_str()));
        }
        return labels;
    }

    TestTree& tree;
    bool holdListing = false;
    // The number of the latest listing, needed to finish one that holdListing left open.
    int population = 0;
    bool sharedRemote = false;
    bool renameResult = true;
    bool shareAnswer = false;
    wxString defaultSource;
    // Both hooks are empty by default and run inside the operation, before it returns its result.
    std::function<void()> duringRename;
    std::function<void()> duringShareQuestion;
    int toolbarUpdates = 0;
    std::vector<std::string> calls;
    std::vector<std::string> renames;
    std::vector<std::string> deletes;
    std::vector<std::string> newFolders;
    std::vector<std::string> moves;
    std::vector<std::string> mails;
};

}  // namespace browsertest
