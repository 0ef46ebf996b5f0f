// The file browsers over an in-memory test kind: report and list view with
// icons, cut (grey) rows and the red message rows, and the two panels side by
// side with a search that finds nothing; then the local browser on a real
// folder, alone and in the main window.

#include <wx/config.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <sys/time.h>
#include <wx/filename.h>

#include <fstream>

#include "PVDynamicExtensionOSDataCache.h"
#include "PVFileBrowserLocal.h"
#include "PVFileBrowserPanel.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"
#include "Screenshots.h"
#include "TempDir.h"
#include "TestBrowser.h"

namespace {

using browsertest::Entry;
using browsertest::RecordingHost;
using browsertest::TestBrowser;
using browsertest::TestTree;

// Fills in-memory trees and a temporary folder with fixed entries, shows them in browser panels
// and pictures the result. The group first works on a Scene, whose panels are built by MakePanel,
// filled by List and greyed in part by CutRows; it then hands over to LocalBrowserShots for the
// real folder and the main window. Views and start folders are passed through the configuration,
// so they are written before the panel that should use them is made. Panels refer to trees, hosts
// and caches they do not own, so each test frame is deleted before these go.
void FillTree(TestTree& tree, const wxString& folder) {
    // Sizes run from 2048 bytes (2 KB) to 1503238553 (about 1.4 x 2^30, so 1.4 GB), which gives
    // the size column small and large values; README has no extension and a size of -1.
    const Entry entries[] = {
        {"Holiday photos", true, "ph0t0s", 0},
        {"Projects", true, "pr0j3c", 0},
        {"report.pdf", false, "aaa111", 482113},
        {"song.flac", false, "bbb222", 31457280},
        {"movie.mkv", false, "ccc333", 1503238553},
        {"notes.txt", false, "ddd444", 2048},
        {"backup.tar", false, "eee555", 73400320},
        {"disc.iso", false, "fff666", 734003200},
        {"picture.png", false, "ggg777", 1048576},
        {"setup.exe", false, "hhh888", 5242880},
        {"README", false, "iii999", -1},
    };
    for (const Entry& entry : entries) {
        tree.Add(folder, entry);
    }
}

// What the test browsers work on. They get references to the trees and the host and a pointer to
// the cache, so a Scene must outlive every panel made from it.
struct Scene {
    TestTree local{false};
    TestTree remote{true};
    RecordingHost host;
    CPVDynamicExtensionOSDataCache cache;
};

// The panel gets a factory rather than a browser. The factory takes the scene by reference but the
// flag by value, since the flag is a parameter that is gone once this function returns.
PVFileBrowserPanel* MakePanel(Scene& scene, wxWindow* parent, bool local) {
    return new PVFileBrowserPanel(
        parent, local, wxEmptyString, local ? 0x3D0F : 0x3DFF,
        [&scene, local](wxWindow* p, uint32_t bits, bool report, const wxString& prefix) {
            return new TestBrowser(p, local ? scene.local : scene.remote, scene.host, bits, report,
                                   &scene.cache, prefix);
        },
        scene.host);
}

// The cast is unchecked: it holds for panels from MakePanel, whose factory builds a TestBrowser,
// and not for those of LocalBrowserShots, which hold a PVFileBrowserLocal.
TestBrowser* Browser(PVFileBrowserPanel* panel) {
    return static_cast<TestBrowser*>(panel->GetBrowser());
}

// The folder is set first, so that Populate lists it and not the one before.
void List(PVFileBrowserPanel* panel, const wxString& folder) {
    TestBrowser* browser = Browser(panel);
    browser->SetCurrentFolder(folder);
    browser->Populate(true);
}

// Cutting works on the selection, so the rows are selected first; the selection is cleared
// afterwards so that its highlight does not cover the grey of the cut rows.
void CutRows(TestBrowser* browser, const std::vector<long>& rows) {
    browser->Select(rows);
    wxCommandEvent cut;
    browser->OnCut(cut);
    browser->Select({});
}

// Declared ahead because the group below calls it; the unnamed namespace reopened further down is
// the same one, so this is the function defined there.
void LocalBrowserShots(pvshots::Shooter& shooter);

}  // namespace

PV_SCREENSHOTS(Browsers) {
    Scene scene;
    FillTree(scene.remote, "/");
    FillTree(scene.local, "/home/user/");
    for (const char* view : {"report", "icon"}) {
        wxConfigBase::Get()->Write("LastRemoteView", view);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Remote browser", wxDefaultPosition, wxSize(720, 420));
        PVFileBrowserPanel* panel = MakePanel(scene, frame, false);
        List(panel, "/");
        CutRows(Browser(panel), {3, 4});
        frame->Show();
        // The setting "icon" gives the picture name browser-list-view. The view is wrapped in a
        // wxString so that the text is compared and not the pointers.
        shooter.Capture(frame,
                        std::string("browser-") + (wxString(view) == "report" ? "report" : "list") + "-view");
        // A listing under way: the red message row.
        Browser(panel)->holdListing = true;
        // With the listing held it does not finish, so the message row is still there when the
        // picture is taken.
        Browser(panel)->Populate(false);
        shooter.Capture(frame, std::string("browser-") + (wxString(view) == "report" ? "report" : "list") +
                                   "-view-loading");
        delete frame;
    }
    // The loop ends with "icon" in the setting; the panels below are to open in report view.
    wxConfigBase::Get()->Write("LastRemoteView", "report");

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Browsers", wxDefaultPosition, wxSize(1200, 440));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    PVFileBrowserPanel* local = MakePanel(scene, frame, true);
    PVFileBrowserPanel* remote = MakePanel(scene, frame, false);
    sizer->Add(local, 1, wxEXPAND);
    sizer->Add(remote, 1, wxEXPAND);
    frame->SetSizer(sizer);
    List(local, "/home/user/");
    List(remote, "/");
    CutRows(Browser(remote), {4});
    // ChangeValue sends no text event, so nothing starts the search by itself. The timer's handler
    // is called directly with an event of its own, which also saves waiting for the delay.
    remote->GetSearchField()->ChangeValue("nothing like this");
    wxTimerEvent tick(remote->GetSearchTimer());
    remote->OnSearchTimer(tick);
    frame->Show();
    frame->Layout();
    shooter.Capture(frame, "browser-panels-search");
    // Gone before the scene it shows: a deferred destruction would paint it
    // after its items and cache are freed.
    delete frame;
    LocalBrowserShots(shooter);
}

namespace {

// A folder of a few entries with fixed times, so that pictures compare.
void FillLocalFolder(const pvtest::TempDir& dir) {
    const char* const folders[] = {"Holiday photos", "Projects"};
    const std::pair<const char*, size_t> files[] = {
        {"report.pdf", 482113}, {"song.flac", 3145728},  {"notes.txt", 2048},
        {"backup.tar", 734003}, {"picture.png", 104857}, {"README", 0},
    };
    // For utimes the first value is the access time and the second the modification time; only the
    // second is moved on below.
    struct timeval times[2] = {{1760000000, 0}, {1760000000, 0}};
    for (const char* folder : folders) {
        wxFileName::Mkdir(wxString::FromUTF8(dir.File(folder).c_str()));
        utimes(dir.File(folder).c_str(), times);
    }
    for (const auto& file : files) {
        // The stream is a temporary, closed at the end of this statement. Were it still open at
        // utimes, the later flush would set the modification time to now.
        std::ofstream(dir.File(file.first)) << std::string(file.second, 'x');
        // Each step is 3 days, 1 hour, 1 minute and 11 seconds (262871 s), taken before the time
        // is set: report.pdf gets 1760262871, README, the sixth, 1761577226, and no file shares
        // the folders' time.
        times[1].tv_sec += 86400 * 3 + 3671;
        utimes(dir.File(file.first).c_str(), times);
    }
}

// The local browser alone (in a folder, at "My Computer") and in the main
// window.
void LocalBrowserShots(pvshots::Shooter& shooter) {
    // Declared first and so removed last, after the host and the cache that the browsers on it
    // use.
    pvtest::TempDir dir;
    FillLocalFolder(dir);
    RecordingHost host;
    CPVDynamicExtensionOSDataCache cache;
    const auto make = [&](wxWindow* parent) {
        return new PVFileBrowserPanel(
            parent, true, wxEmptyString, 0x3D0F,
            [&](wxWindow* p, uint32_t bits, bool report, const wxString& prefix) {
                return new PVFileBrowserLocal(p, prefix, bits, report, &cache, host);
            },
            host);
    };
    // The browser's "/" is "My Computer", as the second picture shows, so the real path is put
    // below it with a slash of its own in front and one at the end.
    wxConfigBase::Get()->Write("LastLocalFolder", wxString::FromUTF8(("/" + dir.Path() + "/").c_str()));
    wxConfigBase::Get()->Write("LastLocalView", "report");
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Local browser", wxDefaultPosition, wxSize(760, 420));
        PVFileBrowserPanel* panel = make(frame);
        panel->Populate(true);
        frame->Show();
        shooter.Capture(frame, "local-browser-folder");
        PVFileBrowser* browser = panel->GetBrowser();
        browser->SetCurrentFolder("/");
        browser->Populate(true);
        shooter.Capture(frame, "local-browser-my-computer");
        delete frame;
    }

    // In the main window, on the left, connected so that it is enabled.
    wxConfigBase::Get()->Write("LastLocalFolder", wxString::FromUTF8(("/" + dir.Path() + "/").c_str()));
    CPVTrovel& app = wxGetApp();
    app.GetServices().account.SetRunning(true);
    wxConfigBase::Get()->Write("UserName", "demo@parcelvia.localhost");
    const wxRect place = pvshots::Shooter::FrameRect(1180, 700);
    auto* main =
        new CPVMainGUI("Parcelvia Trovel", place.GetPosition(), place.GetSize(), app.MakeMainGUIParts());
    // The size given to the constructor includes the title bar and borders; this applies it to the
    // inside of the window.
    main->SetClientSize(place.GetSize());
    app.SetCPVMainGUI(main);
    main->Show();
    // The sashes are placed only after the window is shown and has settled, when the panes have
    // their real size.
    pvshots::Shooter::Settle();
    main->RestoreSashPositions();
    main->SetConnected(true);
    shooter.Capture(main, "local-browser-main-window");
    // The program must not hand out a window that is on its way out, so its pointer is cleared
    // first. Destroy only queues the deletion; the Settle after it gives that a chance to happen
    // before the folder is removed.
    app.SetCPVMainGUI(nullptr);
    main->SetConnected(false);
    main->Destroy();
    pvshots::Shooter::Settle();
    app.GetServices().account.SetRunning(false);
}

}  // namespace
