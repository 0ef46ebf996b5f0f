// The main window with transfers in its list: uploads and downloads running,
// queued, paused, errored and finished, and an expanded folder.

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/timer.h>
#include <wx/tooltip.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PVCommandIds.h"
#include "PVFileTransfer.h"
#include "PVListCtrl.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"
#include "Screenshots.h"
#include "ThreadlessTransferHost.h"

// Builds the main window over a queue filled by hand and pictures it with transfers in many states
// at once. Settings and the account come first, because the window and the transfer limits are set
// up after them. Each transfer is made with a ThreadlessTransferHost, which reports progress and
// keeps a clock as this code tells it, so no network or worker thread is needed. The rows are then
// refreshed, one GUI timer tick is delivered by hand and the window is captured. At the end the
// window is removed before the account is reset.
PV_SCREENSHOTS(TransferList) {
    CPVTrovel& app = wxGetApp();
    wxConfigBase* config = wxConfigBase::Get();
    app.GetServices().account.SetRunning(true);
    // Finished transfers belong in the picture, so they must not be cleared from the list.
    config->Write("AutoClearCompletedTransfers", "No");
    config->Write("MaxSimultaneousDownloads", 4L);
    config->Write("UserName", "demo@parcelvia.localhost");
    // Widths a user would drag the columns to, so that the texts show whole.
    const long widths[] = {320, 220, 80, 100, 90, 90, 100, 140};
    // Written before the window is built. The eight widths add up to 1140, which fits the 1180
    // asked for the frame.
    for (int column = 0; column < 8; ++column) {
        config->Write(wxString::Format("/ListHeaders/Column%i", column), widths[column]);
    }
    app.ReadMaxSimultaneousTransfers();
    libpvapi::AuthInfo auth;
    auth.session_key = "session";
    app.GetServices().account.SetAuthInfo(auth);

    TempFolder folder;
    // Writing a file is what creates the Photos folder, the destination of the folder download's
    // children.
    folder.Write("Photos/.keep", "");
    const wxString downloads = wxString::FromUTF8(folder.Path().c_str());
    const wxRect place = pvshots::Shooter::FrameRect(1180, 700);
    auto* frame = new CPVMainGUI(wxString("Parcelvia Trovel ") + kTrovelVersion, place.GetPosition(),
                                 place.GetSize(), app.MakeMainGUIParts());
    frame->SetClientSize(place.GetSize());
    app.SetCPVMainGUI(frame);
    frame->Show();
    pvshots::Shooter::Settle();
    frame->RestoreSashPositions();
    // Set after the saved positions are restored, so that this splitter does not depend on what an
    // earlier run saved.
    frame->GetMainSplitter()->SetSashPosition(230);
    auto* list = dynamic_cast<CPVListCtrl*>(frame->GetListCtrl());
    PVTransferQueue& queue = *list->GetQueue();
    // The transfers are built with this host, so it has to stay in scope until the frame and its
    // list are gone at the end of the function.
    ThreadlessTransferHost host;
    host.queue = &queue;

    // Writes a real file of the given size for the upload to point at. The plain pointer is taken
    // before the move, since the queue owns the transfer afterwards and the unique_ptr is empty.
    const auto upload = [&](const std::string& name, size_t bytes) {
        const std::string path = folder.Write(name, std::string(bytes, 'x'));
        auto transfer = std::make_unique<CPVFileTransfer>(
            host, CPVFileTransfer::Upload().Path(wxString::FromUTF8(path.c_str())).Destination("0"));
        CPVFileTransfer* added = transfer.get();
        queue.Rows().InsertRow(std::move(transfer));
        return added;
    };
    // Nothing is fetched: ApplyDownloadInfo() supplies the link, size and name that a service's
    // answer would bring.
    const auto download = [&](const wxString& id, const wxString& name, uint64_t size) {
        auto transfer = std::make_unique<CPVFileTransfer>(
            host, CPVFileTransfer::Download().Url(id).File(name).Destination(downloads).Size(size));
        transfer->ApplyDownloadInfo("https://fs1.localhost/get/" + id, size, name);
        CPVFileTransfer* added = transfer.get();
        queue.Rows().InsertRow(std::move(transfer));
        return added;
    };

    CPVFileTransfer* report = upload("quarterly-report.pdf", 3 * 1024 * 1024);
    queue.Scheduler().TransferFile(report, true);
    report->ApplyUploadInfo("https://fs2.localhost/upload", 0, "u8k2p1", "");
    // The fraction done rises in two steps, from 0.30 to 0.35 of 3145728 bytes, which is about
    // 157000 bytes between the reports.
    host.Progress(*report, 0.30, 10);
    host.Progress(*report, 0.35, 2);

    CPVFileTransfer* video = download("v1d30a", "holiday-video.mp4", 734003200);
    queue.Scheduler().TransferFile(video, true);
    host.Progress(*video, 0.60, 93);
    host.Progress(*video, 0.62, 20);

    // 2 GiB plus 1 MiB is more than a signed 32-bit number can hold, and the ULL suffix keeps the
    // sum in 64 bits.
    CPVFileTransfer* paused = download("p4u5ed", "installer.iso", 2147483648ULL + 1048576);
    queue.Scheduler().TransferFile(paused, true);
    host.Progress(*paused, 0.18, 40);
    // Paused only after some progress, so the row stands at 18 percent and not at nothing.
    paused->Pause();

    // The folder is put together with its children, name, size and state before it enters the
    // queue. Its name starts out as the bare id and is replaced by "Photos" below.
    auto photos = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                              .Url("phot05")
                                                              .File("phot05")
                                                              .Destination(downloads)
                                                              .IsFile(false)
                                                              .IncludeSubfolders(true));
    const char* names[] = {"beach.jpg", "harbour.jpg", "lighthouse.jpg"};
    for (int i = 0; i < 3; ++i) {
        // Gives the children the ids phot10, phot11 and phot12.
        const wxString childId = wxString::Format("phot%02d", 10 + i);
        auto child = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                                 .Url(childId)
                                                                 .File(names[i])
                                                                 .Destination(downloads + "/Photos")
                                                                 .Depth(1)
                                                                 .Size(2400000));
        child->ApplyDownloadInfo("https://fs3.localhost/get/" + childId, 2400000, names[i]);
        photos->AddChild(std::move(child));
    }
    photos->SetLocalFileName("Photos");
    // The folder's size is the sum of its children: 3 * 2400000 = 7200000 bytes.
    photos->SetSizeIfUnknown(3 * 2400000);
    photos->SetFolderReady();
    photos->SetState(CPVFileTransfer::State::Queued);
    CPVFileTransfer* photoFolder = photos.get();
    queue.Rows().InsertRow(std::move(photos));
    // The children end up in different states: beach.jpg is finished, harbour.jpg is started and
    // given progress below, and lighthouse.jpg is never started here.
    photoFolder->GetChildren()[0]->FinishTransfer(false);
    queue.Scheduler().TransferFile(photoFolder, true);
    CPVFileTransfer* running = photoFolder->GetChildren()[1].get();
    queue.Scheduler().TransferFile(running, true);
    host.Progress(*running, 0.3, 3);
    host.Progress(*running, 0.4, 2);

    CPVFileTransfer* expired = download("e8p1r3", "slides.pptx", 5242880);
    expired->SetError(_("The download link has expired"));
    // The host's clock moves only by hand, so it is put one step past the error before the
    // auto-resume check.
    host.clock += 1;
    expired->CheckAutoResume();

    CPVFileTransfer* done = upload("notes.txt", 20480);
    done->FinishTransfer(false);
    // Never handed to the scheduler by this code, so it is the row that still waits its turn.
    download("q5e6u7", "dataset.csv", 48234496);

    // OnExpand() works on the selected row, so the folder is selected alone first. Selecting -1
    // afterwards leaves no row highlighted in the picture.
    queue.Rows().SelectOnly(queue.Rows().FindItem(photoFolder, &CompareItemByPointer));
    list->OnExpand();
    queue.Rows().SelectOnly(-1);
    host.clock += 2;
    // The row count is read after the expansion, so the children's rows are refreshed as well.
    // Each transfer is marked dirty first, so that its refresh redraws it even if its data has not
    // changed since.
    for (long row = 0; row < queue.Rows().GetRowCount(); ++row) {
        queue.Rows().GetTransfer(row)->MarkDirty();
        queue.Rows().RefreshTransferData(row, false);
    }
    queue.Scheduler().DistributeSpeed(true);
    queue.Scheduler().DistributeSpeed(false);
    // The timer is never started. It only lends its id to an event that runs the frame's GUI timer
    // handler once, at a known moment.
    wxTimer timer(frame, pvcmd::kGuiTimer);
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
    list->UpdateToolbar();
    frame->GetNotebook()->SetSelection(0);
    // The pointer may rest over the list: no tooltip in the picture.
    wxToolTip::Enable(false);
    list->UnsetToolTip();
    list->GetRowsWindow()->UnsetToolTip();
    shooter.Capture(frame, "transfer-list");
    // The tooltip switch is global to the toolkit, so it is turned back on for groups that run
    // later.
    wxToolTip::Enable(true);

    app.SetCPVMainGUI(nullptr);
    // Deletion of a top-level window is deferred, and Settle() gives it the turns of the loop it
    // needs while `host` still exists.
    frame->Destroy();
    pvshots::Shooter::Settle();
    app.GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
}
