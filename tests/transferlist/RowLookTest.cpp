// How the transfer list shows its rows, without a window: each row's picture
// and text colour as its transfer's state changes, and the transfer tools the
// rows enable.

#include <gtest/gtest.h>
#include <wx/intl.h>

#include "PVFileTransfer.h"
#include "PVTransferQueue.h"
#include "PVTransferRowLook.h"
#include "QueueTestHost.h"

namespace {

// Each test gets a fresh fixture, so row numbers start from an empty queue. Tests add transfers
// through the host, change their state directly or through the scheduler, then ask the look what a
// row should show.
class RowLookTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in declaration order, and both the
    // reference and the look below are built from host.queue.
    QueueTestHost host;
    PVTransferQueue& queue = host.queue;
    PVTransferRowLook look{host.queue};
};

TEST_F(RowLookTest, PicturesAndColoursFollowTheTransfersState) {
    CPVFileTransfer* queued = host.AddDownload("aaaaa0");
    CPVFileTransfer* errored = host.AddDownload("aaaaa1");
    errored->SetError("gone");
    CPVFileTransfer* running = host.AddDownload("aaaaa2");
    running->SetState(CPVFileTransfer::State::Downloading);
    CPVFileTransfer* upload = host.AddUpload("a.txt");
    CPVFileTransfer* uploading = host.AddUpload("c.txt");
    uploading->SetState(CPVFileTransfer::State::Uploading);
    CPVFileTransfer* finished = host.AddUpload("b.txt");
    finished->FinishTransfer(false);
    // One file in the folder is enough for the table to read GetChildren()[0]. The folder stays
    // closed, so that child has no row of its own here.
    CPVFileTransfer* folder = host.AddDownloadFolder("fold01", 1);
    // Setup order fixes the row numbers used after the loop: queued is row 0, errored row 1, and
    // so on to finished at row 5 and folder at row 6.
    const struct {
        const char* what;
        const CPVFileTransfer* transfer;
        int image;
        PVRowColour colour;
    } cases[] = {
        {"a queued download", queued, kMarkOther, PVRowColour::Download},
        {"an errored download", errored, kMarkError, PVRowColour::Error},
        {"a running download", running, kMarkDownloading, PVRowColour::Download},
        {"a queued upload", upload, kMarkOther, PVRowColour::Upload},
        {"a running upload", uploading, kMarkUploading, PVRowColour::Upload},
        {"a finished upload", finished, kMarkFinished, PVRowColour::Complete},
        {"a closed folder", folder, kMarkOther + 5, PVRowColour::Download},
        {"a file in a folder", folder->GetChildren()[0].get(), kMarkOther, PVRowColour::SubDownload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The static functions judge a transfer by itself; the look's own methods further down
        // start from a row number.
        EXPECT_EQ(PVTransferRowLook::ImageIndexFor(*c.transfer), c.image);
        EXPECT_EQ(PVTransferRowLook::ColourFor(*c.transfer), c.colour);
    }
    EXPECT_EQ(look.ImageOf(1), kMarkError);
    EXPECT_EQ(look.ColourOf(5), PVRowColour::Complete);
    // Indexes outside the seven rows, above or below, must give the defaults, picture 0 and the
    // Download colour, rather than fail.
    EXPECT_EQ(look.ImageOf(99), 0) << "a row that is not there";
    EXPECT_EQ(look.ColourOf(-1), PVRowColour::Download);
}

TEST_F(RowLookTest, AnExpandedFolderShowsItsOpenPicture) {
    host.AddDownloadFolder("fold01", 3);
    host.AddDownload("aaaaa1");
    queue.Rows().Select(0, true);
    // OnExpand takes no row, so the folder has to be selected first.
    queue.Rows().OnExpand();
    // The folder, its three files and the single download make 1 + 3 + 1 = 5 rows.
    ASSERT_EQ(queue.Rows().GetRowCount(), 5);
    // An open folder adds 10 to the base mark and a closed one adds 5, so this row goes from 10
    // back to 5 once folded.
    EXPECT_EQ(look.ImageOf(0), 0 + 5 * 2);
    // Row 1 is now the folder's first file; the single download has moved down to row 4.
    EXPECT_EQ(look.ColourOf(1), PVRowColour::SubDownload);
    // A second call folds the same row again, leaving the folder and the single download.
    queue.Rows().OnExpand();
    ASSERT_EQ(queue.Rows().GetRowCount(), 2);
    EXPECT_EQ(look.ImageOf(0), 0 + 5 * 1);
}

TEST_F(RowLookTest, AFailedJoinPaintsItsRowAsAnError) {
    CPVFileTransfer* joining = host.AddDownload("aaaaa0");
    queue.Scheduler().TransferFile(joining, true);
    queue.Scheduler().FinishedTransfer(joining);
    // The transfer is given the join's result before the scheduler is told the join is over.
    joining->OnJoinFinished(3, wxString(), "part 2 short\n");
    queue.Scheduler().JoinFinished(joining);
    // The failed transfer must keep its row. Asserting this first stops the test before row 0 is
    // read from an empty list.
    ASSERT_EQ(queue.Rows().GetRowCount(), 1);
    EXPECT_EQ(look.ColourOf(0), PVRowColour::Error);
}

TEST_F(RowLookTest, AKeptFinishedRowIsPaintedComplete) {
    // With auto-clear off the finished upload stays listed, so there is still a row to paint.
    host.autoClear = false;
    CPVFileTransfer* upload = host.AddUpload("a.txt");
    queue.Scheduler().TransferFile(upload, true);
    queue.Scheduler().FinishedTransfer(upload);
    ASSERT_EQ(queue.Rows().GetRowCount(), 1);
    EXPECT_EQ(look.ColourOf(0), PVRowColour::Complete);
    EXPECT_EQ(look.ImageOf(0), kMarkFinished);
}

TEST_F(RowLookTest, ToolStatesOfTheRows) {
    // Enqueue is expected to be off in every case, so it is checked here and not passed in.
    const auto expectTools = [this](bool loggedIn, bool start, bool pause, bool del) {
        const PVToolStates tools = look.ToolStates(loggedIn);
        EXPECT_FALSE(tools.enqueue);
        EXPECT_EQ(tools.start, start);
        EXPECT_EQ(tools.pause, pause);
        EXPECT_EQ(tools.del, del);
    };
    {
        SCOPED_TRACE("no rows");
        expectTools(true, false, false, false);
    }
    CPVFileTransfer* running = host.AddDownload("aaaaa0");
    {
        SCOPED_TRACE("a queued row");
        expectTools(true, true, false, true);
    }
    queue.Scheduler().TransferFile(running, true);
    {
        SCOPED_TRACE("a running row");
        expectTools(true, false, true, true);
    }
    CPVFileTransfer* errored = host.AddDownload("aaaaa1");
    errored->SetError("gone");
    {
        SCOPED_TRACE("a running and an errored row");
        // Start and pause can both be on: the errored row allows a start, the running one a pause.
        expectTools(true, true, true, true);
    }
    {
        SCOPED_TRACE("logged out: nothing starts or pauses");
        // The same two rows as above; only delete does not depend on being logged in.
        expectTools(false, false, false, true);
    }
}

TEST_F(RowLookTest, NothingStartsWhileLoggedOut) {
    host.loggedIn = false;
    CPVFileTransfer* errored = host.AddDownload("aaaaa0");
    CPVFileTransfer* queued = host.AddDownload("aaaaa1");
    errored->SetError("gone");
    queue.Scheduler().StartItems();
    // The call is expected to return true even while logged out.
    EXPECT_TRUE(queue.Scheduler().TransferFile(queued, false));
    const PVToolStates tools = look.ToolStates(host.IsLoggedIn());
    EXPECT_FALSE(tools.start);
    EXPECT_FALSE(tools.pause);
    EXPECT_TRUE(tools.del);
}

}  // namespace
