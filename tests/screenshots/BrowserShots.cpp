// The file browsers over an in-memory test kind: report and list view with
// icons, cut (grey) rows and the red message rows, and the two panels side by
// side with a search that finds nothing.

#include <wx/config.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "../browsers/TestBrowser.h"
#include "PVDynamicExtensionOSDataCache.h"
#include "PVFileBrowserPanel.h"
#include "Screenshots.h"

namespace {

using browsertest::Entry;
using browsertest::RecordingHost;
using browsertest::TestBrowser;
using browsertest::TestTree;

void FillTree(TestTree& tree, const wxString& folder) {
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

struct Scene {
    TestTree local{false};
    TestTree remote{true};
    RecordingHost host;
    CPVDynamicExtensionOSDataCache cache;
};

PVFileBrowserPanel* MakePanel(Scene& scene, wxWindow* parent, bool local) {
    return new PVFileBrowserPanel(
        parent, local, wxEmptyString, local ? 0x3D0F : 0x3DFF,
        [&scene, local](wxWindow* p, uint32_t bits, bool report, const wxString& prefix) {
            return new TestBrowser(p, local ? scene.local : scene.remote, scene.host, bits, report,
                                   &scene.cache, prefix);
        },
        &scene.host);
}

TestBrowser* Browser(PVFileBrowserPanel* panel) {
    return static_cast<TestBrowser*>(panel->GetBrowser());
}

void List(PVFileBrowserPanel* panel, const wxString& folder) {
    TestBrowser* browser = Browser(panel);
    browser->SetCurrentFolder(folder);
    browser->Populate(true);
}

void CutRows(TestBrowser* browser, const std::vector<long>& rows) {
    browser->Select(rows);
    wxCommandEvent cut;
    browser->OnCut(cut);
    browser->Select({});
}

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
        shooter.Capture(frame,
                        std::string("browser-") + (wxString(view) == "report" ? "report" : "list") + "-view");
        // A listing under way: the red message row.
        Browser(panel)->holdListing = true;
        Browser(panel)->Populate(false);
        shooter.Capture(frame, std::string("browser-") + (wxString(view) == "report" ? "report" : "list") +
                                   "-view-loading");
        delete frame;
    }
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
    remote->GetSearchField()->ChangeValue("nothing like this");
    wxTimerEvent tick(remote->GetSearchTimer());
    remote->OnSearchTimer(tick);
    frame->Show();
    frame->Layout();
    shooter.Capture(frame, "browser-panels-search");
    // Gone before the scene it shows: a deferred destruction would paint it
    // after its items and cache are freed.
    delete frame;
}
