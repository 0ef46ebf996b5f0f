// The remote browser in the main window (the account's root and another
// account's share), the folder-add dialog in its forms and the folder-select
// dialog, filled from a local service of their own.

#include <wx/config.h>
#include <wx/utils.h>

#include <chrono>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "ContentStore.h"
#include "LocalService.h"
#include "PVFileBrowserRemote.h"
#include "PVFolderAddDialog.h"
#include "PVFolderSelectDialog.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"
#include "Screenshots.h"
#include "ShotLogin.h"
#include "TransferModel.h"

namespace {

// Pictures the main window's remote browser and the folder dialogs against a local service that
// runs only for this group. ShotService fills the service with two accounts' folders, starts it
// and logs the program in. The ids handed out while seeding then tell the browser and the dialogs
// which folders to open. Replies come from worker threads, so the browser and select-dialog
// pictures are taken after WaitForReplies(). The main window is taken down before ShotService logs
// out and stops the service.
const char* const kAccount = "tester@parcelvia.localhost";
const char* const kPassword = "screenshot password";
const char* const kFriend = "friend@parcelvia.localhost";

// Ids the content store gave to seeded folders, kept because they are not known before AddFolder()
// returns.
struct Seeded {
    std::string documents;
    std::string projects;
    std::string share;
};

// A service with some folders and files, another account's share, and the
// program logged in to it.
class ShotService {
public:
    // The accounts exist before Seed() gives them content, and the content is in place before the
    // service starts. The login comes last because it needs the running service's endpoint and
    // certificate file.
    ShotService() {
        pvlocal::ServiceOptions options;
        options.tls_dir = m_folder.File("tls");
        m_service = std::make_unique<pvlocal::LocalService>(options);
        m_service->AddAccount(kAccount, kPassword);
        m_service->AddAccount(kFriend, "friend password");
        m_service->WithModel([this](pvlocal::ServiceModel& model) { Seed(model); });
        m_service->Start();
        wxConfigBase::Get()->Write("ServiceSiteHost", "www.localhost");
        pvshots::LogInForShots(*m_service, kAccount, kPassword);
    }
    // The body runs before the members are destroyed, so the service is stopped while its object
    // and its TLS folder still exist.
    ~ShotService() { pvshots::LogOutAfterShots(*m_service); }
    // One object stands for the program's single login, and its destructor ends that login, so
    // there must be no second copy.
    ShotService(const ShotService&) = delete;
    ShotService& operator=(const ShotService&) = delete;

    const Seeded& Ids() const { return m_ids; }

private:
    // Builds the tester's tree (Documents, Photos and Projects in the root, with Drafts, Archive
    // and Old inside Projects) and the friend's share. All times are offsets from a single reading
    // of the service's clock, so they agree with one another.
    void Seed(pvlocal::ServiceModel& model) {
        pvlocal::ContentStore& content = model.Content();
        const std::string owner = pvlocal::OwnerKey(kAccount);
        const int64_t now = model.Now();
        pvlocal::StoredFolder& documents = content.AddFolder(owner, "Documents", "0");
        documents.shared = true;
        m_ids.documents = documents.id;
        content.AddFolder(owner, "Photos", "0");
        m_ids.projects = content.AddFolder(owner, "Projects", "0").id;
        content.AddFolder(owner, "Drafts", m_ids.projects);
        content.AddFolder(owner, "Archive", m_ids.projects);
        // Adds a file of `size` filler bytes for the tester, files it under `folder` and returns
        // its details by reference, so that a caller can set counters and times on the stored
        // record itself.
        const auto file = [&](const char* name, size_t size,
                              const std::string& folder) -> pvlocal::FileDetails& {
            pvlocal::StoredFile& stored = model.Transfers().AddFile(kAccount, name, std::string(size, 'x'));
            stored.folder_id = folder;
            return content.Details(stored.id, now);
        };
        pvlocal::FileDetails& report = file("Quarterly report.pdf", 482133, "0");
        report.downloads = 5;
        // Five downloads against a limit of three give a file that is past its limit.
        report.download_limit = 3;
        report.last_download_time = now - 7200;
        file("notes.txt", 2311, "0").upload_time = now - 86400 * 3;
        pvlocal::FileDetails& trip = file("trip-video.mp4", 3145728, "0");
        // The limit ends nine days from now, so this file is still within its time. Its last
        // download was 600 seconds, or ten minutes, ago.
        trip.time_limit_end = now + 86400 * 9;
        trip.downloads = 2;
        trip.last_download_time = now - 600;
        for (const char* name : {"plan.odt", "budget.ods", "summary.txt"}) {
            file(name, 24000, m_ids.projects);
        }
        // The folder Old is made inside Projects within the call itself, so old.txt lies one level
        // below the three files added above.
        file("old.txt", 1000, content.AddFolder(owner, "Old", m_ids.projects).id);

        const std::string other = pvlocal::OwnerKey(kFriend);
        // The share is owned by the friend, so for the tester it is another account's folder and
        // has to be entered by its id.
        pvlocal::StoredFolder& share = content.AddFolder(other, "Holiday 2026", "0");
        share.shared = true;
        m_ids.share = share.id;
        content.AddFolder(other, "Day one", share.id);
        content.AddFolder(other, "Day two", share.id);
        for (const char* name : {"beach.jpg", "harbour.jpg", "sunset.jpg"}) {
            // The `file` helper is tied to the tester's account, so the friend's pictures are
            // added directly.
            pvlocal::StoredFile& stored = model.Transfers().AddFile(kFriend, name, std::string(1843200, 'j'));
            stored.folder_id = share.id;
        }
    }

    // Declared before the service because members are destroyed in reverse order: the folder with
    // the service's TLS files outlives the service.
    TempFolder m_folder;
    std::unique_ptr<pvlocal::LocalService> m_service;
    Seeded m_ids;
};

// Not a test: lets the workers' replies arrive before a picture is taken.
void WaitForReplies() {
    // Runs the event loop until no worker thread is alive, so that replies can be handled on this
    // thread. After ten seconds it goes on without an error, and the picture then shows whatever
    // has arrived.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wxGetApp().GetLiveThreadCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    pvshots::Shooter::Settle();
}

}  // namespace

PV_SCREENSHOTS(RemoteBrowser) {
    // Declared first so that it is destroyed last, after the windows that talk to the service.
    const ShotService service;
    CPVTrovel& app = wxGetApp();
    const wxRect place = pvshots::Shooter::FrameRect(1180, 760);
    auto* frame =
        new CPVMainGUI("Parcelvia Trovel", place.GetPosition(), place.GetSize(), app.MakeMainGUIParts());
    app.SetCPVMainGUI(frame);
    frame->Show();
    frame->SetConnected(true);
    WaitForReplies();
    shooter.Capture(frame, "remote-browser-root");

    // Without a main remote browser the share picture is skipped and the dialogs are still taken.
    if (PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain(app.GetBrowserHost())) {
        browser->EnterSharedFolder(wxString::FromUTF8(service.Ids().share.c_str()));
        WaitForReplies();
        shooter.Capture(frame, "remote-browser-share");
        browser->GoRoot();
        WaitForReplies();
    }

    auto* own = new CPVFolderAddDialog(wxString::FromUTF8(service.Ids().projects.c_str()), true, wxString(),
                                       false, false, wxGetApp().GetBrowserHost());
    shooter.Capture(own, "folder-add-dialog");
    own->Destroy();

    auto* shared = new CPVFolderAddDialog(wxString::FromUTF8(service.Ids().share.c_str()), true, wxString(),
                                          true, true, wxGetApp().GetBrowserHost());
    shooter.Capture(shared, "folder-add-dialog-shared");
    shared->Destroy();

    // This id is made up and not taken from the seeded ids, which brings up the dialog's form for
    // a folder that cannot be had.
    auto* unknown =
        new CPVFolderAddDialog("zzzzzz", true, wxString(), true, true, wxGetApp().GetBrowserHost());
    shooter.Capture(unknown, "folder-add-dialog-unavailable");
    unknown->Destroy();

    // The frame is this dialog's parent, so the dialog is destroyed and the loop run before the
    // frame is taken down.
    auto* select = new CPVFolderSelectDialog(frame, "0", wxGetApp().GetBrowserHost());
    WaitForReplies();
    shooter.Capture(select, "folder-select-dialog");
    select->Destroy();
    pvshots::Shooter::Settle();

    // The application's pointer is cleared before the frame goes, so nothing reaches a dying
    // window through it. Destroy() only queues the deletion, and the turns of the loop in Settle()
    // let it happen while the service is still up.
    app.SetCPVMainGUI(nullptr);
    frame->SetConnected(false);
    frame->Destroy();
    pvshots::Shooter::Settle();
}
