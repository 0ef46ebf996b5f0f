// pv_screenshots: renders every registered window into a folder as PNG files.
// Usage: pv_screenshots OUTPUT_DIR [GROUP...]

#include <wx/app.h>
#include <wx/config.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "GuiTestApp.h"
#include "PVTrovel.h"
#include "Screenshots.h"

namespace pvshots {

std::vector<ShotEntry>& Registry() {
    static std::vector<ShotEntry> entries;
    return entries;
}

wxRect Shooter::FrameRect(int width, int height) {
    const wxRect area = wxGetClientDisplayRect();
    const int margin = 20;
    return wxRect(area.x + margin, area.y + margin, std::min(width, area.width - 2 * margin),
                  std::min(height, area.height - 4 * margin));
}

void Shooter::Settle() {
    // Not a test: a picture only needs the toolkit to have finished its size
    // allocation and painting, which takes a few turns of the loop.
    for (int i = 0; i < 15; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
}

bool Shooter::Capture(wxWindow* window, const std::string& name, bool raise) {
    if (!window->IsShown()) {
        window->Show();
    }
    if (raise) {
        window->Raise();
    }
    window->Update();
    Settle();
    return CaptureScreen(window->GetScreenRect(), name);
}

bool Shooter::CaptureScreen(const wxRect& rect, const std::string& name) {
    const std::string path = m_outputDir + "/" + name + ".png";
    char crop[64];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
    const char* const argv[] = {"import", "-silent", "-window",    "root", "-crop",
                                crop,     "+repage", path.c_str(), nullptr};
    if (wxExecute(argv, wxEXEC_SYNC | wxEXEC_HIDE_CONSOLE) != 0) {
        std::fprintf(stderr, "pv_screenshots: could not capture %s\n", name.c_str());
        return false;
    }
    m_written.push_back(path);
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace pvshots

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pv_screenshots OUTPUT_DIR [GROUP...]\n");
        return 2;
    }
    const std::string outputDir = argv[1];
    std::set<std::string> groups(argv + 2, argv + argc);
    int toolkitArgc = 1;
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        return 2;
    }
    pvshots::Shooter shooter(outputDir);
    for (const auto& entry : pvshots::Registry()) {
        if (groups.empty() || groups.count(entry.group)) {
            entry.run(shooter);
        }
    }
    delete wxConfigBase::Set(nullptr);
    const bool wroteAll = !shooter.Written().empty();
    // The toolkit's clean-up is of no use to a picture run, and windows left by
    // a group must not hold it up.
    std::fflush(stdout);
    _Exit(wroteAll ? 0 : 1);
}
