// The transfer list in the real main window under a real application object:
// texts, colours, images, menus, keys, tooltips, column widths, the tool bar
// and the internal drag.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "PVCommandIds.h"
#include "PVExternalLink.h"
#include "PVFileBrowserPanel.h"
#include "PVFileBrowserRemote.h"
#include "PVFileProperties.h"
#include "PVFileTransfer.h"
#include "PVFolderAddDialog.h"
#include "PVListCtrl.h"
#include "PVMainGUI.h"
#include "PVRateCell.h"
#include "PVToolBar.h"
#include "PVTrovel.h"
#include "PVTrovelPreferencesHost.h"
#include "RecordingWebBrowser.h"
#include "TempDir.h"
#include "TransferTestHost.h"
#include "WebBrowser.h"

namespace {

// Transfers whose list calls reach the frame's list.
class ListTransferHost : public RecordingTransferHost {
public:
    // Called by a transfer that wants to run; the request goes to the scheduler of the frame's own
    // list, so tests exercise the real scheduling rather than a recorded call.
    bool TransferFile(CPVFileTransfer& transfer) override {
        return queue->Scheduler().TransferFile(&transfer, true);
    }
    void FinishedTransfer(CPVFileTransfer& transfer) override {
        queue->Scheduler().FinishedTransfer(&transfer);
    }
    void RefreshTransfer(CPVFileTransfer& transfer) override {
        queue->Rows().RefreshTransfer(&transfer, false);
    }
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) override {
        return queue->Scheduler().GetDirectionBudget(upload);
    }
    bool AskUploadInfo(CPVFileTransfer& transfer) override {
        // An empty text means no failure, and the call goes to the recording base. Otherwise the
        // wxString itself is thrown, so only a handler for that type or a catch-all sees it. The
        // text is not cleared, so each later request throws as well.
        if (!throwOnUpload.empty()) {
            throw throwOnUpload;
        }
        return RecordingTransferHost::AskUploadInfo(transfer);
    }
    // Set by SetUp once the frame has built its list. The overrides above use it without a check,
    // so a test that replaces the frame and goes on with this host's transfers has to point it at
    // the new list's queue.
    PVTransferQueue* queue = nullptr;
    // The next upload's request cannot be made: this text is thrown.
    wxString throwOnUpload;
};

class ListWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration outlives a single test, so it is emptied before the limits are read
        // and the frame is built. Otherwise colours, limits or saved queue entries of an earlier
        // test would be picked up.
        wxConfigBase::Get()->DeleteAll();
        app().GetServices().account.SetRunning(true);
        app().ReadMaxSimultaneousTransfers();
        app().ReadRateLimits();
        LogIn(true);
        // Additions open no properties dialog unless a test asks for it.
        wxConfigBase::Get()->Write("AutoOpenPropertiesOnAdd", "No");
        frame = new CPVMainGUI("Trovel", wxPoint(0, 0), wxSize(1000, 700), Parts());
        app().SetCPVMainGUI(frame);
        frame->Show();
        list = dynamic_cast<CPVListCtrl*>(frame->GetListCtrl());
        // The cast gives null if the frame holds another kind of control. A fatal failure here
        // ends SetUp before the pointer is used, and the test body is then not run.
        ASSERT_NE(list, nullptr);
        host.queue = list->GetQueue();
        host.clock = 1000;
    }
    void TearDown() override {
        // The application must let go of the frame before it is destroyed, or it would keep a
        // pointer to a deleted window.
        app().SetCPVMainGUI(nullptr);
        frame->Destroy();
        // Destroy only schedules the frame for deletion; the idle pass carries it out, so the next
        // test starts without this one's window.
        wxTheApp->ProcessIdle();
        // The application object and its account are shared by the tests, so the login is taken
        // back here.
        LogIn(false);
    }
    static CPVTrovel& app() { return wxGetApp(); }
    PVMainGUIParts Parts() {
        PVMainGUIParts parts = app().MakeMainGUIParts();
        // Swaps in the recorder, so that pages the frame opens are noted in the test and no real
        // browser is started.
        parts.webBrowser = webBrowser;
        return parts;
    }
    static void LogIn(bool in) {
        libpvapi::AuthInfo auth;
        // Logged in and logged out differ only in the session key. The rights stay granted either
        // way, so a test that needs an account without them has to change them itself.
        auth.session_key = in ? "session" : "";
        auth.capable_upload = true;
        auth.capable_download = true;
        app().GetServices().account.SetAuthInfo(auth);
    }
    PVTransferQueue& Queue() { return *list->GetQueue(); }
    // Lists a download whose link, size and file name are already filled in. For "abc123" the file
    // is "abc123.bin", with 2048 bytes unless the test says otherwise.
    CPVFileTransfer* AddDownload(const wxString& id, uint64_t size = 2048) {
        auto transfer =
            std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                        .Url(id)
                                                        .File(id + ".bin")
                                                        .Destination(wxString::FromUTF8(temp.Path()))
                                                        .Size(size));
        transfer->ApplyDownloadInfo("https://fs1.localhost/get/" + id, size, id + ".bin");
        // The pointer is taken before the move because the rows own the transfer from then on. It
        // stays usable only until the row is deleted or cleared.
        CPVFileTransfer* added = transfer.get();
        Queue().Rows().InsertRow(std::move(transfer));
        return added;
    }
    // Writes a real file of 300 bytes first, so the upload refers to something that exists on
    // disk. As with downloads, the rows own the transfer and the returned pointer lasts as long as
    // its row.
    CPVFileTransfer* AddUpload(const std::string& name) {
        const std::string path = temp.Write(name, std::string(300, 'u'));
        auto transfer = std::make_unique<CPVFileTransfer>(
            host, CPVFileTransfer::Upload().Path(wxString::FromUTF8(path)).Destination("0"));
        CPVFileTransfer* added = transfer.get();
        Queue().Rows().InsertRow(std::move(transfer));
        return added;
    }
    // Builds a folder download with its files already known, so no listing has to be fetched. The
    // children belong to the folder, and they become rows of the list only when it is expanded.
    CPVFileTransfer* AddFolder(const wxString& id, int files) {
        auto folder =
            std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                        .Url(id)
                                                        .File(id)
                                                        .Destination(wxString::FromUTF8(temp.Path()))
                                                        .IsFile(false)
                                                        .IncludeSubfolders(true));
        for (int i = 0; i < files; ++i) {
            // A child's id is the first six characters of the folder's id and a two-digit number:
            // "fold01" with two files gives "fold0100" and "fold0101". Folder ids that share their
            // first six characters would therefore produce equal child ids.
            const wxString childId = wxString::Format("%s%02d", id.Left(6), i);
            auto child =
                std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                            .Url(childId)
                                                            .File(childId + ".bin")
                                                            .Destination(wxString::FromUTF8(temp.Path()))
                                                            .Depth(1)
                                                            .SubPath(id)
                                                            .Size(1000));
            child->ApplyDownloadInfo("https://fs1.localhost/get/" + childId, 1000, childId + ".bin");
            folder->AddChild(std::move(child));
        }
        // Marked ready only after the last child is in, and queued after that, so the folder
        // enters the list complete and waiting to start.
        folder->SetFolderReady();
        folder->SetState(CPVFileTransfer::State::Queued);
        CPVFileTransfer* added = folder.get();
        Queue().Rows().InsertRow(std::move(folder));
        return added;
    }
    // Makes the selection exactly the given rows. State 0 under the selected mask clears a row, so
    // whatever an earlier step or a move left selected is dropped first.
    void Select(std::initializer_list<long> rows) {
        for (long row = 0; row < list->GetItemCount(); ++row) {
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        }
        for (long row : rows) {
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    bool Key(int code, int modifiers, wxChar character = 0) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        // Without an explicit character, codes below 128 stand for themselves, so 'S' gives 'S',
        // while function and keypad keys give 0. A test passes the character when the list should
        // see one that differs from this.
        key.m_uniChar = character != 0 ? character : static_cast<wxChar>(code < 128 ? code : 0);
        key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        key.m_altDown = (modifiers & wxMOD_ALT) != 0;
        key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        key.SetEventObject(list);
        // The event is handled before the call returns, and true means that a handler took it.
        // False means the list let it pass on.
        return list->ProcessWindowEvent(key);
    }
    // Reads the ids from the queue's rows and not from the control, so a changed order shows up
    // even if the view was not redrawn. Each id is followed by a blank, also the last, and the
    // files of an expanded folder are included.
    wxString RowIds() {
        wxString ids;
        for (long row = 0; row < Queue().Rows().GetRowCount(); ++row) {
            ids += Queue().Rows().GetTransfer(row)->GetRemoteID() + " ";
        }
        return ids;
    }
    // Where a row is drawn, in the coordinates the list's hit test takes.
    wxPoint PointOfRow(long row) {
        wxRect rect;
        list->GetItemRect(row, rect);
        // Five pixels in from the left and half way down the row keep the point clear of the
        // borders to its neighbours.
        return rect.GetPosition() + wxPoint(5, rect.height / 2);
    }

    CPVMainGUI* frame = nullptr;
    CPVListCtrl* list = nullptr;
    std::shared_ptr<pvtest::RecordingWebBrowser> webBrowser = std::make_shared<pvtest::RecordingWebBrowser>();
    ListTransferHost host;
    pvtest::TempDir temp;
};

TEST_F(ListWindowTest, ColumnsTextsAndImages) {
    ASSERT_EQ(list->GetColumnCount(), 8);
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(7, heading);
    EXPECT_EQ(heading.GetText(), "Estimated Time Left");
    EXPECT_TRUE(list->HasFlag(wxLC_VIRTUAL));
    CPVFileTransfer* download = AddDownload("abc123");
    CPVFileTransfer* errored = AddDownload("abc124");
    errored->SetError("The link has expired");
    // Setting the error changes the transfer only; the refresh is what tells the list to take up
    // the new state.
    Queue().Rows().RefreshTransfer(errored, false);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), download->GetDisplayName(true, true));
    EXPECT_EQ(list->GetItemText(0, 1), "Queued");
    EXPECT_EQ(list->GetItemText(0, 2), download->GetSizeText());
    EXPECT_EQ(list->GetItemText(1, 1), "Error (The link has expired)");
    EXPECT_EQ(list->GetRowLook().ImageOf(0), kMarkOther);
    EXPECT_EQ(list->GetRowLook().ImageOf(1), kMarkError);
    CPVFileTransfer* folder = AddFolder("fold01", 2);
    EXPECT_EQ(list->GetRowLook().ImageOf(2), 5);
    // The folder showed image 5 while queued. Once it is downloading, the expectation below is the
    // downloading mark plus the same 5, so a folder stays recognisable as one in either state.
    folder->SetState(CPVFileTransfer::State::Downloading);
    folder->MarkDirty();
    host.clock += 2;
    Queue().Rows().RefreshTransfer(folder, false);
    EXPECT_EQ(list->GetRowLook().ImageOf(2), kMarkDownloading + 5);
}

TEST_F(ListWindowTest, ColoursByStateAndFromThePreferences) {
    CPVFileTransfer* download = AddDownload("abc123");
    CPVFileTransfer* upload = AddUpload("u.txt");
    CPVFileTransfer* folder = AddFolder("fold01", 1);
    // The child is reached through its folder, which was never expanded. The colour is thus worked
    // out from the transfer itself and needs no row.
    CPVFileTransfer* child = folder->GetChildren()[0].get();
    EXPECT_EQ(list->GetTransferColour(*download), wxColour(0, 0, 255));
    EXPECT_EQ(list->GetTransferColour(*upload), wxColour(0, 0, 0));
    EXPECT_EQ(list->GetTransferColour(*child), wxColour(0, 255, 255));
    // Finishing outranks being a file in a folder: the child turns from cyan to green. In the same
    // way the error below outranks the blue of a download.
    child->FinishTransfer(false);
    EXPECT_EQ(list->GetTransferColour(*child), wxColour(0, 255, 0));
    download->SetError("x");
    EXPECT_EQ(list->GetTransferColour(*download), wxColour(255, 0, 0));
    wxConfigBase::Get()->Write("ListColourUpload", "rgb(10, 20, 30)");
    // The list keeps the colours it has read, so a changed setting shows only after they are
    // loaded again.
    list->LoadColours();
    EXPECT_EQ(list->GetTransferColour(*upload), wxColour(10, 20, 30));
}

TEST_F(ListWindowTest, ContextMenus) {
    CPVFileTransfer* queued = AddDownload("abc123");
    CPVFileTransfer* folder = AddFolder("fold01", 1);
    static_cast<void>(queued);
    static_cast<void>(folder);
    // Builds the menu for a row without popping it up, so its entries can be read with no menu
    // loop running.
    auto top = list->MakeContextMenu(0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->GetTitle(), "");
    EXPECT_EQ(top->GetLabelText(pvcmd::kStartTransfer), "Start transfer");
    EXPECT_TRUE(top->IsEnabled(pvcmd::kStartTransfer));
    EXPECT_FALSE(top->IsEnabled(pvcmd::kStopTransfer));
    // Row 0 is already at the top, so both upward moves are greyed, while the folder below it
    // leaves room to move down.
    EXPECT_FALSE(top->IsEnabled(pvlistcmd::kMoveUp));
    EXPECT_FALSE(top->IsEnabled(pvlistcmd::kMoveToTop));
    EXPECT_TRUE(top->IsEnabled(pvlistcmd::kMoveDown));
    EXPECT_EQ(top->FindItem(pvlistcmd::kExpand), nullptr);
    auto folderMenu = list->MakeContextMenu(1);
    EXPECT_NE(folderMenu->FindItem(pvlistcmd::kExpand), nullptr);
    // The folder is the second of two rows and so the last; there is nothing to move it below.
    EXPECT_FALSE(folderMenu->IsEnabled(pvlistcmd::kMoveDown));
    // Expanding acts on the selected row. It adds the folder's only file as row 2, the row whose
    // menu is asked for next.
    Select({1});
    list->OnExpand();
    auto childMenu = list->MakeContextMenu(2);
    EXPECT_EQ(childMenu->GetTitle(), "Cannot perform any operation on files inside a folder");
    EXPECT_NE(childMenu->FindItem(pvlistcmd::kClearFinished), nullptr);
    // The entries must be missing altogether, not just greyed, since a file inside a folder cannot
    // be handled apart from it. Clearing finished transfers concerns the whole list and is still
    // offered.
    for (const int id : {pvcmd::kStartTransfer, pvcmd::kStopTransfer, pvcmd::kDelete, pvlistcmd::kMoveUp,
                         pvlistcmd::kExpand}) {
        EXPECT_EQ(childMenu->FindItem(id), nullptr) << id;
    }
}

TEST_F(ListWindowTest, WithOneRowNoMoveIsOffered) {
    AddDownload("abc123");
    auto menu = list->MakeContextMenu(0);
    // A lone row is both first and last, so each of the four moves has nowhere to go.
    for (const int id :
         {pvlistcmd::kMoveUp, pvlistcmd::kMoveDown, pvlistcmd::kMoveToTop, pvlistcmd::kMoveToBottom}) {
        EXPECT_FALSE(menu->IsEnabled(id)) << id;
    }
}

TEST_F(ListWindowTest, Keys) {
    for (const char* id : {"abc120", "abc121", "abc122", "abc123"}) {
        AddDownload(id);
    }
    // Row 2 is abc122; Alt and Up swap it with abc121. It is then row 1, which is why the next
    // step selects 1 to move it back down.
    Select({2});
    EXPECT_TRUE(Key(WXK_UP, wxMOD_ALT));
    EXPECT_EQ(RowIds(), "abc120 abc122 abc121 abc123 ");
    Select({1});
    EXPECT_TRUE(Key(WXK_DOWN, wxMOD_ALT));
    EXPECT_EQ(RowIds(), "abc120 abc121 abc122 abc123 ");
    Select({3});
    // Moves the last row to the top, pushing the other three down by one. The selection has to
    // follow the moved transfer to row 0 and not stay on position 3.
    EXPECT_TRUE(Key(WXK_HOME, wxMOD_CONTROL));
    EXPECT_EQ(RowIds(), "abc123 abc120 abc121 abc122 ");
    EXPECT_EQ(list->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    Select({0});
    EXPECT_TRUE(Key(WXK_END, wxMOD_CONTROL));
    EXPECT_EQ(RowIds(), "abc120 abc121 abc122 abc123 ");
    Select({0});
    // Control with S starts the selected transfer and Control with P pauses it. The second key
    // relies on the first having made row 0 active.
    EXPECT_TRUE(Key('S', wxMOD_CONTROL));
    EXPECT_TRUE(Queue().Rows().GetTransfer(0)->IsActive());
    EXPECT_TRUE(Key('P', wxMOD_CONTROL));
    EXPECT_TRUE(Queue().Rows().GetTransfer(0)->IsPaused());
    // Finishes abc121, so that F5 has one row to clear. The list closes up, and row 2, selected
    // next for deletion, is abc123.
    Queue().Rows().GetTransfer(1)->FinishTransfer(false);
    EXPECT_TRUE(Key(WXK_F5, wxMOD_NONE));
    EXPECT_EQ(RowIds(), "abc120 abc122 abc123 ");
    Select({2});
    EXPECT_TRUE(Key(WXK_DELETE, wxMOD_NONE));
    EXPECT_EQ(RowIds(), "abc120 abc122 ");
    // The tool must be absent beforehand, or finding it after the key would prove nothing.
    EXPECT_FALSE(frame->GetCPVToolBar()->FindById(pvcmd::kForceCrash));
    EXPECT_TRUE(Key(WXK_F9, wxMOD_CONTROL));
    EXPECT_TRUE(frame->GetCPVToolBar()->FindById(pvcmd::kForceCrash));
    // Handling a key also makes the list the tool bar's current target, so that later tool clicks
    // are sent to it.
    EXPECT_EQ(frame->GetCPVToolBar()->GetLastControl(), static_cast<PVActionTarget*>(list));
    // Other keys go on to the control.
    EXPECT_FALSE(Key('x', wxMOD_NONE));
}

TEST_F(ListWindowTest, PlusAndMinusExpandAndCollapse) {
    AddFolder("fold01", 3);
    Select({0});
    // The plus arrives as a character typed with Shift. The folder's row is joined by its three
    // files, which makes four rows.
    EXPECT_TRUE(Key('+', wxMOD_SHIFT, '+'));
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_TRUE(list->GetItemText(1, 0).Contains(" | "));
    // The keypad key carries no character here, so the list has to recognise it by its key code
    // alone.
    EXPECT_TRUE(Key(WXK_NUMPAD_SUBTRACT, wxMOD_NONE, 0));
    EXPECT_EQ(list->GetItemCount(), 1);
}

TEST_F(ListWindowTest, KeysDoNothingWhileTheFrameIsDisabled) {
    AddDownload("abc120");
    AddDownload("abc121");
    Select({1});
    frame->Disable();
    // The event is handed directly to the list, so the blocking of input that comes with a
    // disabled window plays no part. The list itself has to refuse the key, and the unchanged
    // order shows that it did.
    Key(WXK_HOME, wxMOD_CONTROL);
    frame->Enable();
    EXPECT_EQ(RowIds(), "abc120 abc121 ");
}

TEST_F(ListWindowTest, DeleteAsksForActiveRowsAndCancelKeepsThem) {
    DialogDriver driver;
    CPVFileTransfer* running = AddDownload("abc120");
    AddDownload("abc121");
    // Only an active transfer brings up the question, so one of the two rows is started and
    // checked before the delete.
    list->TransferFile(running, true);
    ASSERT_TRUE(running->IsActive());
    Select({0, 1});
    // One answer is set, for the first box. Cancelling must keep both rows, including abc121,
    // which was not running.
    driver.boxAnswers = {wxID_CANCEL};
    list->DeleteSelectedItems();
    ASSERT_EQ(driver.messageBoxes.size(), 1U);
    EXPECT_EQ(driver.messageBoxes[0], "You are about to cancel one or more active transfers. Are you sure?");
    EXPECT_EQ(list->GetItemCount(), 2);
    // The rows are still selected after the cancelled attempt, so the same call asks again. No
    // answer is set this time, and the driver's own one lets the delete go ahead.
    list->DeleteSelectedItems();
    EXPECT_EQ(driver.messageBoxes.size(), 2U);
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(ListWindowTest, ABulkDeleteLeavesTheViewShowingTheRowsAndTheirSelection) {
    for (int i = 0; i < 30; ++i) {
        AddDownload(wxString::Format("abc%03d", i));
    }
    // Selected too, but still setting up: it stays, and stays selected.
    CPVFileTransfer* settingUp = AddFolder("fold02", 1);
    settingUp->SetState(CPVFileTransfer::State::WaitingForSubfolders, 50);
    // Of the 31 rows, 0, 3 and so on up to 27 are ten downloads that can go; row 30 is the folder
    // that cannot. That leaves 21 rows, with the folder moved up to position 20.
    for (long row = 0; row < list->GetItemCount(); ++row) {
        list->SetItemState(row, row % 3 == 0 || row == 30 ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    list->DeleteSelectedItems();
    ASSERT_EQ(Queue().Rows().GetRowCount(), 21);
    EXPECT_EQ(list->GetItemCount(), 21);
    // If the view kept its selection by position, rows that moved up would appear selected. Only
    // the folder may be, at its new place.
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_NE(list->GetItemState(20, wxLIST_STATE_SELECTED), 0);
    EXPECT_EQ(Queue().Rows().GetTransfer(20), settingUp);
    EXPECT_EQ(Queue().Rows().GetTransfer(0)->GetRemoteID(), "abc001");
    // The downloads between the deleted ones keep their order: abc000 is gone, so abc001 leads,
    // and abc029 ends up just before the folder.
    EXPECT_EQ(Queue().Rows().GetTransfer(19)->GetRemoteID(), "abc029");
}

TEST_F(ListWindowTest, TheToolBarFollowsEveryRow) {
    CPVToolBar* toolbar = frame->GetCPVToolBar();
    // The tools are brought up to date by this call, so it is repeated after each change before
    // they are looked at.
    list->UpdateToolbar();
    EXPECT_FALSE(toolbar->GetToolEnabled(pvcmd::kDelete));
    CPVFileTransfer* running = AddDownload("abc120");
    AddDownload("abc121");
    list->UpdateToolbar();
    EXPECT_TRUE(toolbar->GetToolEnabled(pvcmd::kDelete));
    EXPECT_TRUE(toolbar->GetToolEnabled(pvcmd::kStartTransfer));
    // Two queued transfers can be started or deleted, but nothing is running that could be stopped
    // and nothing is left to enqueue.
    EXPECT_FALSE(toolbar->GetToolEnabled(pvcmd::kStopTransfer));
    EXPECT_FALSE(toolbar->GetToolEnabled(pvcmd::kEnqueue));
    list->TransferFile(running, true);
    list->UpdateToolbar();
    EXPECT_TRUE(toolbar->GetToolEnabled(pvcmd::kStopTransfer));
    // The tools act on every row, whatever is selected.
    toolbar->SetLastControl(list);
    // Stands for a click on the tool. The tool bar passes it to its last control, which is why the
    // list was made that control first.
    wxCommandEvent pause(wxEVT_TOOL, pvcmd::kStopTransfer);
    toolbar->ProcessWindowEvent(pause);
    EXPECT_TRUE(running->IsPaused());
    // Without a login both starting and stopping are greyed, although the paused and the queued
    // row are still listed.
    LogIn(false);
    list->UpdateToolbar();
    EXPECT_FALSE(toolbar->GetToolEnabled(pvcmd::kStartTransfer));
    EXPECT_FALSE(toolbar->GetToolEnabled(pvcmd::kStopTransfer));
}

TEST_F(ListWindowTest, Tooltips) {
    EXPECT_EQ(list->TooltipAt(wxPoint(20, 20)), "Drag files here to have them queued for transfer");
    CPVFileTransfer* errored = AddDownload("abc120");
    errored->SetError("gone");
    // Lets pending painting happen first, so that the row's rectangle asked for below is up to
    // date.
    list->Update();
    // Row rectangles are in the list's coordinates, while the tooltip is asked for in those of the
    // window that shows the rows. Subtracting that window's position converts one into the other.
    const wxPoint rows = list->GetRowsWindow()->GetPosition();
    const wxString over = list->TooltipAt(PointOfRow(0) - rows);
    EXPECT_EQ(over, "abc120.bin - Status: Error (gone)");
    wxRect rect;
    list->GetItemRect(0, rect);
    // Forty pixels below the only row there is no transfer, so the tip falls back to the text an
    // empty list shows.
    EXPECT_EQ(list->TooltipAt(wxPoint(10, rect.GetBottom() + 40) - rows),
              "Drag files here to have them queued for transfer");
}

// The tip under a resting mouse follows the row's status, and only the rows'
// window carries it.
TEST_F(ListWindowTest, TheTooltipFollowsTheRowUnderTheMouse) {
    CPVFileTransfer* download = AddDownload("abc120");
    list->Update();
    wxWindow* rows = list->GetRowsWindow();
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(PointOfRow(0) - rows->GetPosition());
    // The motion is sent to the rows' window, as that is the one under a real mouse.
    rows->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(rows->GetToolTipText(), "abc120.bin - Status: Queued");
    download->SetError("gone");
    // No further motion is sent: the refresh of the row alone has to renew the tip while the mouse
    // rests on it.
    Queue().Rows().RefreshTransfer(download, false);
    EXPECT_EQ(rows->GetToolTipText(), "abc120.bin - Status: Error (gone)");
    // Depending on the platform the rows are drawn in a child window or in the list itself. Only
    // with a separate window can the list's own tip be expected to stay empty.
    if (rows != list) {
        EXPECT_EQ(list->GetToolTipText(), "");
    }
    // Once the mouse has left, a change leaves the tip alone.
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    rows->GetEventHandler()->ProcessEvent(leave);
    download->SetError("other");
    Queue().Rows().RefreshTransfer(download, false);
    EXPECT_EQ(rows->GetToolTipText(), "abc120.bin - Status: Error (gone)");
}

// A row's tip does not cover the context menu, nor a dialog: it goes when
// either opens, a change of the row while it is open does not bring it
// back, and only the next move of the mouse does.
TEST_F(ListWindowTest, TheTooltipStaysAwayWhileAMenuOrADialogIsOpen) {
    CPVFileTransfer* download = AddDownload("abc120");
    list->Update();
    wxWindow* rows = list->GetRowsWindow();
    const auto tip = [rows] { return std::string(rows->GetToolTipText().utf8_str()); };
    const auto moveOverRow = [&] {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(PointOfRow(0) - rows->GetPosition());
        rows->GetEventHandler()->ProcessEvent(move);
    };
    // While it is open, the row's status changes and its tip is read.
    const auto whileOpen = [&](std::vector<std::string>& seen, CPVFileTransfer::State state) {
        seen.push_back(tip());
        download->SetState(state);
        Queue().Rows().RefreshTransfer(download, false);
        seen.push_back(tip());
    };

    moveOverRow();
    ASSERT_EQ(tip(), "abc120.bin - Status: Queued");
    std::vector<std::string> seenInMenu;
    list->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        wxMenu* menu = event.GetMenu();
        // The menu event comes before the menu is shown. Deferring the work lets it run from the
        // menu's own event loop, when the menu is really open.
        list->CallAfter([&, menu] {
            whileOpen(seenInMenu, CPVFileTransfer::State::Paused);
            using PopdownFn = void (*)(void*);
            // Looks the GTK function up at run time, so the test needs no GTK header. Closing the
            // menu from here ends its loop, and the right click sent below can return.
            if (auto popdown = reinterpret_cast<PopdownFn>(::dlsym(RTLD_DEFAULT, "gtk_menu_popdown"))) {
                popdown(menu->m_menu);
            }
        });
    });
    Select({0});
    // A made-up right click on row 0 opens the menu through the list's own handler. The call comes
    // back only when the menu has closed, so both readings are in by the next check.
    wxListEvent click(wxEVT_LIST_ITEM_RIGHT_CLICK, list->GetId());
    click.m_itemIndex = 0;
    click.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(seenInMenu, (std::vector<std::string>{"", ""}));
    // Closing the menu must not bring the tip back either; only the motion sent next does.
    EXPECT_EQ(tip(), "");

    moveOverRow();
    ASSERT_EQ(tip(), "abc120.bin - Status: Paused");
    std::vector<std::string> seenInDialog;
    DialogDriver driver;
    // Registered before the dialog opens, since showing it modally blocks until something ends it,
    // which is what this step does last.
    driver.Then([&](wxDialog* dialog) {
        // The menu part left the row paused, so going back to queued is again a real change of
        // status that could have renewed the tip.
        whileOpen(seenInDialog, CPVFileTransfer::State::Queued);
        dialog->EndModal(wxID_CANCEL);
    });
    wxTextEntryDialog(frame, "Enter a new folder name").ShowModal();
    EXPECT_EQ(seenInDialog, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(tip(), "");

    moveOverRow();
    EXPECT_EQ(tip(), "abc120.bin - Status: Queued");
}

TEST_F(ListWindowTest, AnInternalDragMovesTheDraggedRows) {
    for (const char* id : {"abc120", "abc121", "abc122", "abc123"}) {
        AddDownload(id);
    }
    AddFolder("fold01", 2);
    Select({4});
    list->OnExpand();
    // The expanded folder is row 4 and its files are rows 5 and 6. Row 5 is selected as well but
    // is missing from the drag text, because a file cannot be moved out of its folder.
    Select({2, 3, 5});
    const wxString text = list->MakeDragText();
    EXPECT_EQ(text, "InternalDrop\n\n2\n\n3\n\n");
    frame->Update();
    // Dropping on row 0 puts abc122 and abc123 in front of it in their own order. The folder and
    // its two files move along together behind the rest.
    EXPECT_EQ(list->OnDropText(text, PointOfRow(0).x, PointOfRow(0).y, wxDragCopy), wxDragCopy);
    EXPECT_EQ(RowIds(), "abc122 abc123 abc120 abc121 fold01 fold0100 fold0101 ");
    // A drop below every row moves nothing.
    EXPECT_EQ(list->OnDropText("InternalDrop\n\n0\n\n", 5, 600, wxDragCopy), wxDragCopy);
    EXPECT_EQ(RowIds(), "abc122 abc123 abc120 abc121 fold01 fold0100 fold0101 ");
}

// What the preferences apply reaches the list at once: new colours, and a
// new upload limit that a running upload pays on its very next step.
TEST_F(ListWindowTest, PreferencesReachTheRunningList) {
    CPVFileTransfer* upload = AddUpload("big.bin");
    list->TransferFile(upload, true);
    ASSERT_TRUE(upload->IsActive());
    const std::shared_ptr<PVRateCell> budget = Queue().Scheduler().GetDirectionBudget(true);
    // The running upload's rate cell hangs below the budget for its direction. A changed limit
    // therefore reaches it through the parent, with no need to restart the transfer.
    ASSERT_EQ(upload->GetRateCell()->GetParent(), budget);
    EXPECT_EQ(budget->GetBytesPerSecond(), 0U);
    EXPECT_EQ(budget->Take(10 * 1024 * 1024).count(), 0) << "no limit: nothing to wait";

    // This local host hides the fixture's member of the same name. It passes calls of the
    // preferences on to the application and to the frame under test.
    PVTrovelPreferencesHost host(app(), MakeFrameHooks(frame));
    wxConfigBase::Get()->Write("RateLimitUpload", "100");
    wxConfigBase::Get()->Write("ListColourUpload", "rgb(1, 2, 3)");
    host.ReadRateLimits();
    host.LoadColours();
    // The setting is in KiB per second: 100 becomes 102400 bytes. The budget object fetched before
    // the change shows it, so it was updated in place and not replaced.
    EXPECT_EQ(budget->GetBytesPerSecond(), 100U * 1024U);
    // 1 MiB more at 100 KiB/s: the worker's next step waits about ten seconds.
    const auto wait = upload->GetRateCell()->Take(1024 * 1024);
    // 1048576 bytes at 102400 a second take 10.24 seconds; the bound of nine leaves room for time
    // already credited.
    EXPECT_GT(wait, std::chrono::seconds(9));
    EXPECT_EQ(list->GetTransferColour(*upload), wxColour(1, 2, 3));
}

// Runs one step of the frame's periodic work at once. The timer is never started and only lends
// the event its id, so a test decides exactly when a tick happens.
void Tick(CPVMainGUI* frame) {
    wxTimer timer(frame, pvcmd::kGuiTimer);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
}

int SavedEntries() {
    int entries = 0;
    // Counts from File0000 up to the first number that is missing. An entry left behind a gap,
    // such as File0009 after two saved rows, is not counted and has to be looked for by name.
    while (wxConfigBase::Get()->HasEntry(wxString::Format("/QueuedFiles/File%.4i", entries))) {
        ++entries;
    }
    return entries;
}

TEST_F(ListWindowTest, DroppedFilesBecomeOneAdditionOnTheNextTick) {
    list->SetTransferHost(&host);
    list->Populate();  // logged in: the (empty) saved queue is restored
    // Keeps the added uploads waiting, so the test sees them listed without their being started.
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    wxString text;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        text += wxString::FromUTF8(temp.Write(name, "abc").c_str()) + "\n";
    }
    // Three paths in one drop make a single pending addition. Nothing is listed until the tick, so
    // the drop itself returns without doing the work.
    EXPECT_EQ(list->OnDropText(text, 20, 20, wxDragCopy), wxDragCopy);
    EXPECT_EQ(list->GetPendingCount(), 1U);
    EXPECT_EQ(list->GetItemCount(), 0);
    Tick(frame);
    EXPECT_EQ(list->GetPendingCount(), 0U);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_TRUE(Queue().Rows().GetTransfer(2)->IsUpload());
    // Processing the addition also saves the queue, one entry for each new row.
    EXPECT_EQ(SavedEntries(), 3);
}

TEST_F(ListWindowTest, FiveHundredRowsAreTheMost) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    // Leaves exactly one free place: a.txt becomes row 500, and b.txt and c.txt find the list
    // full. One message has to do for both.
    for (int i = 0; i < 499; ++i) {
        AddDownload(wxString::Format("r%05d", i));
    }
    CPVQueueItem item;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        item.text += wxString::FromUTF8(temp.Write(name, "abc").c_str()) + "\n";
    }
    list->QueueItem(item);
    list->ProcessQueue();
    EXPECT_EQ(list->GetItemCount(), 500);
    ASSERT_EQ(driver.messageBoxes.size(), 1U);
    EXPECT_EQ(
        driver.messageBoxes[0],
        "There are 500 files already queued.  Some transfers have to completed before adding more files to "
        "the queue.");
}

TEST_F(ListWindowTest, ATextThrownWhileAddingErrorsThatTransferOnly) {
    list->SetTransferHost(&host);
    // Automatic starting is deliberately not switched off here: the throw comes from the request
    // made when the added upload starts.
    host.throwOnUpload = "No worker could be started";
    CPVQueueItem item;
    item.text = wxString::FromUTF8(temp.Write("a.txt", "abc").c_str()) + "\n" +
                wxString::FromUTF8(temp.Write("b.txt", "abc").c_str());
    list->QueueItem(item);
    list->ProcessQueue();
    // The flag has to be cleared even when adding threw, or the list would take itself to be busy
    // and later additions would wait for good.
    EXPECT_FALSE(list->IsProcessingQueue());
    // The second line is still added after the first one failed, so the text was caught for each
    // transfer and did not end the addition.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(Queue().Rows().GetTransfer(0)->IsError());
    EXPECT_EQ(Queue().Rows().GetTransfer(0)->GetErrorText(), "No worker could be started");
}

TEST_F(ListWindowTest, TheSavedQueueComesBackAfterTheNextLogin) {
    list->SetTransferHost(&host);
    list->Populate();
    AddDownload("abc120");
    AddUpload("u.txt");
    list->SaveQueue();
    ASSERT_EQ(SavedEntries(), 2);
    app().SetCPVMainGUI(nullptr);
    frame->Destroy();
    wxTheApp->ProcessIdle();
    // Closing the window must leave the saved entries in place, although its list is taken apart
    // with it.
    EXPECT_EQ(SavedEntries(), 2);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    frame = new CPVMainGUI("Trovel", wxPoint(0, 0), wxSize(1000, 700), Parts());
    app().SetCPVMainGUI(frame);
    list = dynamic_cast<CPVListCtrl*>(frame->GetListCtrl());
    // The old queue went with the first frame, so the transfers' host is pointed at the new one.
    // The list also needs its transfer host again before anything can be restored.
    host.queue = list->GetQueue();
    list->SetTransferHost(&host);
    list->Populate();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(Queue().Rows().GetTransfer(0)->GetRemoteID(), "abc120");
    // A second restore adds nothing.
    list->Populate();
    EXPECT_EQ(list->GetItemCount(), 2);
}

// Every change of the list worth keeping reaches the saved queue at once: an
// entry left from before (File0009) is gone and the entries are those of the
// rows listed after the change.
TEST_F(ListWindowTest, EachChangeIsSavedAtOnce) {
    // Each case names a change, makes it on a list of one download and one upload, and gives the
    // number of rows that must be listed and saved afterwards.
    struct Case {
        const char* name;
        std::function<void(CPVFileTransfer* first)> change;
        int rowsAfter;
    };
    // A finished download stays listed while its parts are joined.
    const Case cases[] = {
        {"a transfer finished",
         [this](CPVFileTransfer* first) { Queue().Scheduler().FinishedTransfer(first); }, 2},
        {"a join finished", [this](CPVFileTransfer* first) { Queue().Scheduler().JoinFinished(first); }, 2},
        {"rows deleted",
         [this](CPVFileTransfer*) {
             // Row 1 is the upload, so the download is the one row that remains.
             Select({1});
             list->DeleteSelectedItems();
         },
         1},
        {"finished rows cleared",
         [this](CPVFileTransfer* first) {
             // Marks the download as finished first, since clearing removes finished rows only;
             // the upload stays.
             first->FinishTransfer(false);
             list->ClearFinishedTransfers();
         },
         1},
        {"the queue cleared", [this](CPVFileTransfer*) { list->ClearQueue(); }, 0},
        {"an addition processed",
         [this](CPVFileTransfer*) {
             CPVQueueItem item;
             item.text = wxString::FromUTF8(temp.Write("added.txt", "abc").c_str());
             list->QueueItem(item);
             list->ProcessQueue();
         },
         3},
    };
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty list. Clearing saves the queue too, so the stray entry
        // must be written after this, just before the change being tested, or its absence would
        // prove nothing.
        list->ClearQueue();
        CPVFileTransfer* first = AddDownload("abc120");
        AddUpload("u.txt");
        wxConfigBase::Get()->Write("/QueuedFiles/File0009", "D|left|from|before|0|abc999|x");
        c.change(first);
        EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/QueuedFiles/File0009")) << "not saved";
        EXPECT_EQ(list->GetItemCount(), c.rowsAfter);
        // Counting shows that the new entries run without a gap from File0000. The stray one lies
        // beyond them, so the check by name above is needed as well.
        EXPECT_EQ(SavedEntries(), c.rowsAfter);
    }
}

// Restoring lists the saved entries without writing them back.
TEST_F(ListWindowTest, RestoringSavesNothingByItself) {
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    const wxString folder = wxString::FromUTF8(temp.Path()) + "/";
    // One entry ends after seven fields and the other carries more, from which it comes back as
    // finished. Both lengths have to be readable.
    const wxString entries[] = {"D|u|one.bin|" + folder + "|0|abc123|x",
                                "D|u|two.bin|" + folder + "|0|abc124|x|0||||1|0|0||2048|0|0"};
    for (size_t i = 0; i < 2; ++i) {
        wxConfigBase::Get()->Write(wxString::Format("/QueuedFiles/File%.4i", static_cast<int>(i)),
                                   entries[i]);
    }
    list->Populate();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(Queue().Rows().GetTransfer(1)->IsFinished(false));
    // A save would write the entries in the form the list uses now. Finding the short one exactly
    // as it was shows that none took place.
    EXPECT_EQ(wxConfigBase::Get()->Read("/QueuedFiles/File0000", ""), entries[0]);
    EXPECT_EQ(wxConfigBase::Get()->Read("/QueuedFiles/File0001", ""), entries[1]);
}

// Without a transfer host nothing can be restored, so the saved queue is
// kept rather than replaced by the empty list.
TEST_F(ListWindowTest, WithoutATransferHostTheSavedQueueIsLeftAlone) {
    wxConfigBase::Get()->Write("/QueuedFiles/File0000", "D|u|name.bin|/tmp|0|abc123|x");
    list->Populate();
    list->SaveQueue();
    EXPECT_EQ(SavedEntries(), 1);
}

// The properties dialog's fields and boxes, as the user fills them.
template <typename T>
T* Named(wxWindow* dialog, const wxString& name) {
    // The search covers this dialog only and falls back to the label when no window has that name,
    // which is how boxes are found by their caption. A control that is missing or of another type
    // gives null, which most callers use unchecked.
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, dialog));
}

// This text and the two below serve to find controls, so they have to match the dialog's wording
// to the letter.
const char* const kApplyToAll =
    "Apply this description and password to all the transfers added in this group";
const char* const kDontShow = "Don't show this dialog again (can be re-enabled in preferences)";
const char* const kRecipients =
    "Please enter the email address, or comma-separated email addresses, of anyone you want to be sent the "
    "download link.";

// Adds one pending addition of these lines at once.
void AddNow(CPVListCtrl* list, const wxString& text) {
    // Works through the addition before returning, without waiting for a timer tick. Dialogs it
    // opens run inside this call, so a test has to set up its driver beforehand.
    CPVQueueItem item;
    item.text = text;
    list->QueueItem(item);
    list->ProcessQueue();
}

TEST_F(ListWindowTest, ApplyToAllOnTheFirstOfFourOpensNoOtherDialog) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    wxConfigBase::Get()->Write("AutoOpenPropertiesOnAdd", "Yes");
    wxString text;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        text += wxString::FromUTF8(temp.Write(name, "abc").c_str()) + "\n";
    }
    int dialogs = 0;
    wxString firstPath;
    // Only one step is set up, for the one dialog expected. It fills in the values for a.txt, and
    // the ticked box carries them over to the three other lines.
    driver.Then([&](wxDialog* dialog) {
        ++dialogs;
        // A failed assertion inside this step leaves the step only, not the whole test.
        ASSERT_NE(dynamic_cast<CPVFileProperties*>(dialog), nullptr);
        Named<wxTextCtrl>(dialog, "Description")->ChangeValue("holiday");
        Named<wxTextCtrl>(dialog, "Password")->ChangeValue("s3cret");
        Named<wxCheckBox>(dialog, kApplyToAll)->SetValue(true);
        DialogDriver::Press(dialog, wxID_OK);
    });
    AddNow(list, text);
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(list->GetItemCount(), 4) << "a second dialog would have been cancelled, dropping its line";
    for (long row = 0; row < 4; ++row) {
        const CPVTransferInfo& info = Queue().Rows().GetTransfer(row)->GetInfo();
        EXPECT_EQ(info.GetDescription(), "holiday");
        EXPECT_EQ(info.GetPassword(), "s3cret");
    }
    // Applying to all holds for this addition alone: the setting that opens the dialog is not
    // switched off by it.
    EXPECT_EQ(wxConfigBase::Get()->Read("AutoOpenPropertiesOnAdd"), "Yes");
}

TEST_F(ListWindowTest, ACancelledPropertiesDialogDropsItsLineAndDontShowAgainHoldsAtOnce) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    wxConfigBase::Get()->Write("AutoOpenPropertiesOnAdd", "Yes");
    const wxString a = wxString::FromUTF8(temp.Write("a.txt", "abc").c_str());
    const wxString b = wxString::FromUTF8(temp.Write("b.txt", "abc").c_str());
    const wxString c = wxString::FromUTF8(temp.Write("c.txt", "abc").c_str());
    int dialogs = 0;
    // The steps are used up in order: the first cancels the dialog for a.txt, the second answers
    // the one for b.txt. No dialog is expected for c.txt.
    driver.Then([&](wxDialog* dialog) {
        ++dialogs;
        DialogDriver::Press(dialog, wxID_CANCEL);
    });
    driver.Then([&](wxDialog* dialog) {
        ++dialogs;
        Named<wxTextCtrl>(dialog, "Description")->ChangeValue("only b");
        Named<wxCheckBox>(dialog, kDontShow)->SetValue(true);
        DialogDriver::Press(dialog, wxID_OK);
    });
    AddNow(list, a + "\n" + b + "\n" + c);
    EXPECT_EQ(dialogs, 2);
    // Cancelling drops only a.txt; the lines after it are still worked through, so b.txt is row 0
    // and c.txt row 1.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(Queue().Rows().GetTransfer(0)->GetInfo().GetUrl(), b);
    EXPECT_EQ(Queue().Rows().GetTransfer(0)->GetInfo().GetDescription(), "only b");
    // Without a dialog the line takes the addition's last values.
    EXPECT_EQ(Queue().Rows().GetTransfer(1)->GetInfo().GetUrl(), c);
    EXPECT_EQ(Queue().Rows().GetTransfer(1)->GetInfo().GetDescription(), "only b");
    // The ticked box is written to the settings, so it also holds for additions made later.
    EXPECT_EQ(wxConfigBase::Get()->Read("AutoOpenPropertiesOnAdd"), "No");
}

TEST_F(ListWindowTest, TopFolderRecipientsGoToTheFolderAlone) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    wxConfigBase::Get()->Write("AutoOpenPropertiesOnAdd", "Yes");
    temp.Write("team/a.txt", "abc");
    temp.Write("team/b.txt", "abcdef");
    const wxString folder = wxString::FromUTF8(temp.File("team").c_str());
    // Two dialogs follow each other for a top folder: the properties first, then the question
    // about adding the folder. Each step checks that it got the dialog it is meant for.
    driver.Then([](wxDialog* dialog) {
        ASSERT_NE(dynamic_cast<CPVFileProperties*>(dialog), nullptr);
        Named<wxTextCtrl>(dialog, kRecipients)->ChangeValue("a@x.yy,b@x.yy");
        auto* oneEmail = dynamic_cast<wxCheckBox*>(dialog->FindWindow(kPropertiesOneEmailId));
        ASSERT_NE(oneEmail, nullptr);
        oneEmail->SetValue(true);
        DialogDriver::Press(dialog, wxID_OK);
    });
    driver.Then([](wxDialog* dialog) {
        ASSERT_NE(dynamic_cast<CPVFolderAddDialog*>(dialog), nullptr);
        DialogDriver::Press(dialog, wxID_OK);
    });
    AddNow(list, "folder://" + folder);
    ASSERT_EQ(list->GetItemCount(), 1);
    CPVFileTransfer* added = Queue().Rows().GetTransfer(0);
    EXPECT_TRUE(added->IsFolder());
    // Asking for one email makes the folder itself shared, so a single link to the folder can be
    // sent and not one for each file.
    EXPECT_TRUE(added->IsCreateShared());
    EXPECT_EQ(added->GetInfo().GetRecipients(), "a@x.yy,b@x.yy");
    for (const auto& child : added->GetChildren()) {
        EXPECT_EQ(child->GetInfo().GetRecipients(), "") << "no file mails its own link";
    }
    // The folder's size is the sum of its files: 3 bytes for a.txt and 6 for b.txt.
    EXPECT_EQ(added->GetSize(), 9U);
    // The folder counts as one addition, so the sound is asked for once, however many files it
    // holds.
    EXPECT_EQ(host.sounds, std::vector<wxString>{"SoundTransferAdded"});
}

TEST_F(ListWindowTest, ACancelledFolderAddDialogAndAnEmptyFolderAddNothing) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    temp.Write("full/a.txt", "abc");
    const wxString full = wxString::FromUTF8(temp.File("full").c_str());
    const wxString empty = wxString::FromUTF8(temp.File("empty").c_str());
    // An empty folder has to be made explicitly; writing a file, as for the other folder, would
    // make it non-empty.
    ASSERT_TRUE(wxFileName::Mkdir(empty));
    int dialogs = 0;
    driver.Then([&](wxDialog* dialog) {
        ++dialogs;
        ASSERT_NE(dynamic_cast<CPVFolderAddDialog*>(dialog), nullptr);
        DialogDriver::Press(dialog, wxID_CANCEL);
    });
    // This dialog is accepted, so nothing but the lack of files keeps the second folder out of the
    // list.
    driver.Then([&](wxDialog* dialog) {
        ++dialogs;
        DialogDriver::Press(dialog, wxID_OK);
    });
    AddNow(list, full + "\n" + empty);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_EQ(SavedEntries(), 0);
}

TEST_F(ListWindowTest, ARestoredDownloadWhoseFolderIsGoneAsksAndCancelDropsIt) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    const wxString gone = wxString::FromUTF8(temp.File("gone").c_str());
    const wxString other = wxString::FromUTF8(temp.Path().c_str());
    // Both entries look alike except that the first names a folder that was never created. Only
    // that one may lead to a question.
    wxConfigBase::Get()->Write("/QueuedFiles/File0000", "D|u|one.bin|" + gone + "/|0|abc123|x");
    wxConfigBase::Get()->Write("/QueuedFiles/File0001", "D|u|two.bin|" + other + "/|0|abc124|x");
    std::vector<wxString> messages;
    // The chooser is cancelled; the download whose folder is there asks nothing.
    driver.Then([&](wxDialog* dialog) {
        auto* chooser = dynamic_cast<wxDirDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        messages.push_back(chooser->GetMessage());
        dialog->EndModal(wxID_CANCEL);
    });
    list->Populate();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0],
              "Error adding a download with id \"abc123\" name \"one.bin\":\nDestination folder \"" + gone +
                  "/\" doesn't exist.  Please select a new folder or click Cancel to remove this "
                  "file from the queue.");
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(Queue().Rows().GetTransfer(0)->GetRemoteID(), "abc124");
    EXPECT_EQ(Queue().Rows().GetTransfer(0)->GetDestination(), other + "/");
    EXPECT_TRUE(host.sounds.empty()) << "a restored transfer makes no sound";
}

// The restore's debug lines made before it asks for a folder are in the log
// while the folder chooser is open, and so is an entry made meanwhile.
TEST_F(ListWindowTest, TheRestoresLinesAreInTheLogWhileItsFolderChooserIsOpen) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    const wxString gone = wxString::FromUTF8(temp.File("gone").c_str());
    wxConfigBase::Get()->Write("/QueuedFiles/File0000", "D|u|one.bin|" + gone + "/|0|abc123|x|0");
    std::string whileOpen;
    driver.Then([&](wxDialog* dialog) {
        app().DebugPrintf("while the chooser is open\n");
        // Reads the log file itself, from inside the step, while the restore is still waiting for
        // an answer. Lines held back until the restore ends would be missing from it.
        whileOpen = ReadWholeFile(static_cast<GuiTestApp&>(app()).folder.File("app_stdout"));
        dialog->EndModal(wxID_CANCEL);
    });
    list->Populate();
    EXPECT_NE(whileOpen.find("File0000 -> D|u|one.bin|"), std::string::npos) << whileOpen;
    EXPECT_NE(whileOpen.find("ID: abc123\n"), std::string::npos) << whileOpen;
    EXPECT_NE(whileOpen.find("while the chooser is open\n"), std::string::npos) << whileOpen;
}

TEST_F(ListWindowTest, AnAccountThatMayNotUploadAddsNothing) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    // Starts from a copy of the present login, so the session stays valid and only the right to
    // upload is taken away.
    libpvapi::AuthInfo auth = app().GetServices().account.GetAuthInfo();
    auth.capable_upload = false;
    auth.membership_type = "free";
    app().GetServices().account.SetAuthInfo(auth);
    const wxString a = wxString::FromUTF8(temp.Write("a.txt", "abc").c_str());
    const wxString b = wxString::FromUTF8(temp.Write("b.txt", "abc").c_str());
    // The recorded pages are never cleared, so these counts add up over the passes. Cancel comes
    // first and must leave 0, so that the 1 after OK is the page opened by that answer.
    const struct {
        int answer;
        size_t pagesOpened;
    } cases[] = {{wxID_CANCEL, 0}, {wxID_OK, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == wxID_OK ? "OK" : "Cancel");
        // The boxes are emptied for each pass, so exactly one is expected every time, even though
        // two files are added.
        driver.messageBoxes.clear();
        driver.boxAnswers = {c.answer};
        AddNow(list, a + "\n" + b);
        ASSERT_EQ(driver.messageBoxes.size(), 1U) << "the addition ends after its message";
        EXPECT_EQ(
            driver.messageBoxes[0],
            "Your user account type (free) doesn't allow you to upload files.\nTo go to the payment page "
            "and upgrade your account, press OK, or press cancel to close this message box.");
        EXPECT_EQ(list->GetItemCount(), 0);
        ASSERT_EQ(webBrowser->opened.size(), c.pagesOpened);
    }
    EXPECT_NE(webBrowser->opened[0].find("premium_services.html"), std::string::npos);
}

// Gives null when the remote pane is missing or is another kind of window, so callers assert on
// the result before using it.
PVFileBrowserRemote* RemoteBrowserOf(CPVMainGUI* frame) {
    auto* panel = dynamic_cast<PVFileBrowserPanel*>(frame->GetFileBrowserRemote());
    return panel != nullptr ? dynamic_cast<PVFileBrowserRemote*>(panel->GetBrowser()) : nullptr;
}

wxString FileLink(const wxString& id) {
    // Builds the link from the program's own site address, so the list recognises it as one of its
    // downloads whatever that address is.
    return PublicSiteAddress() + "/file/" + id;
}

// A refusal is told once per addition and every line it concerns is left out.
TEST_F(ListWindowTest, RefusalsAreToldOncePerAddition) {
    list->SetTransferHost(&host);
    PVFileBrowserRemote* remote = RemoteBrowserOf(frame);
    ASSERT_NE(remote, nullptr);
    wxString files;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        files += wxString::FromUTF8(temp.Write(name, "abc").c_str()) + "\n";
    }
    const struct {
        const char* what;
        wxString remoteFolder;
        wxString incoming;
        wxString text;
        const char* message;
    } cases[] = {
        {"five files into another user's shared folder", "/:sh1234/", "", files,
         "You cannot upload a file to another user's shared folder.\nPlease use the remote browser to choose "
         "a "
         "destination folder in your account."},
        {"three downloads without a download location", "/", "",
         FileLink("abc123") + "\n" + FileLink("abc124") + "\n" + FileLink("abc125"),
         "You cannot download a file before selecting a download location.\nPlease select a drive and folder "
         "and retry."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new driver for each case starts with no recorded boxes, so the count below belongs to
        // this addition alone.
        DialogDriver driver;
        // The first case relies on uploads going to the folder open in the remote browser, which
        // is what happens while the setting for it is unset.
        remote->SetCurrentFolder(c.remoteFolder);
        wxConfigBase::Get()->Write("UseCurrentFolderDown", "No");
        // With the current folder switched off for downloads, this setting is the only location
        // left. Empty, it gives the second case nowhere to save to.
        wxConfigBase::Get()->Write("LocalIncoming", c.incoming);
        AddNow(list, c.text);
        // Five lines or three, the user sees one box, and none of the lines is listed.
        ASSERT_EQ(driver.messageBoxes.size(), 1U);
        EXPECT_EQ(driver.messageBoxes[0], c.message);
        EXPECT_EQ(list->GetItemCount(), 0);
    }
}

TEST_F(ListWindowTest, DuplicatesOfAFileAndAnIdAreRefused) {
    DialogDriver driver;
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    wxConfigBase::Get()->Write("UseCurrentFolderDown", "No");
    // Gives downloads a valid place to go, so the only ground left for refusing the link is the id
    // that is already listed.
    wxConfigBase::Get()->Write("LocalIncoming", wxString::FromUTF8(temp.Path().c_str()));
    CPVFileTransfer* upload = AddUpload("u.txt");
    CPVFileTransfer* download = AddDownload("abc123");
    AddNow(list, upload->GetInfo().GetUrl() + "\n" + FileLink("abc123"));
    EXPECT_EQ(list->GetItemCount(), 2);
    // The upload is recognised by its path and the download by its id. Each duplicate gets its own
    // box, as each message names a different transfer.
    ASSERT_EQ(driver.messageBoxes.size(), 2U);
    EXPECT_EQ(driver.messageBoxes[0],
              "The file could not be added because it already exists with the name \"" +
                  upload->GetDisplayName(true, true) + "\"");
    EXPECT_EQ(driver.messageBoxes[1],
              "The file could not be added because it already exists with the name \"" +
                  download->GetDisplayName(true, true) + "\"");
}

TEST_F(ListWindowTest, UploadsGoToTheRemoteBrowsersFolderWhenSet) {
    list->SetTransferHost(&host);
    wxConfigBase::Get()->Write("AutoStartTransfers", "No");
    PVFileBrowserRemote* remote = RemoteBrowserOf(frame);
    ASSERT_NE(remote, nullptr);
    // Two levels deep, so that the expected destination "fold02" shows that the innermost folder
    // is used and not the whole path.
    remote->SetCurrentFolder("/fold01/fold02/");
    const struct {
        const char* setting;
        const char* destination;
    } cases[] = {{"Yes", "fold02"}, {"No", "0"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The setting is changed between the passes on the same list, so it has to be read anew
        // for each addition.
        wxConfigBase::Get()->Write("UseCurrentFolderUp", c.setting);
        // The name comes from the counter, since adding the same path a second time would be
        // refused as a duplicate.
        AddNow(list, wxString::FromUTF8(temp.Write(std::to_string(n) + ".txt", "abc").c_str()));
        ASSERT_EQ(list->GetItemCount(), n + 1);
        EXPECT_EQ(Queue().Rows().GetTransfer(n)->GetDestination(), c.destination);
        ++n;
    }
}

TEST_F(ListWindowTest, ColumnWidthsAreKept) {
    // Takes the first frame down completely, because the widths are looked for in the
    // configuration once its list is gone.
    app().SetCPVMainGUI(nullptr);
    frame->Destroy();
    wxTheApp->ProcessIdle();
    wxConfigBase* config = wxConfigBase::Get();
    // The default passed here is 0, so 400 can only come from a stored value.
    EXPECT_EQ(config->Read("/ListHeaders/Column0", 0L), 400);
    config->Write("/ListHeaders/Column0", 250L);
    // A stored width of zero would make the column invisible; the last check shows that the new
    // list does not take it over.
    config->Write("/ListHeaders/Column1", 0L);
    // The widths are taken up while the list is being built, so the values had to be written
    // before this.
    frame = new CPVMainGUI("Trovel", wxPoint(0, 0), wxSize(1000, 700), Parts());
    app().SetCPVMainGUI(frame);
    list = dynamic_cast<CPVListCtrl*>(frame->GetListCtrl());
    EXPECT_EQ(list->GetColumnWidth(0), 250);
    EXPECT_GT(list->GetColumnWidth(1), 0);
}

}  // namespace
