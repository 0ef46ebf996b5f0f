#pragma once

// Headless pictures of the program's windows. Each subsystem adds a file
// "<Something>Shots.cpp" to this folder (it is picked up without any build
// edit) with one or more PV_SCREENSHOTS blocks; `scripts/screenshots.sh`
// builds `pv_screenshots` and runs it on a virtual display.

#include <functional>
#include <string>
#include <vector>

class wxWindow;
class wxRect;

namespace pvshots {

class Shooter {
public:
    explicit Shooter(std::string outputDir) : m_outputDir(std::move(outputDir)) {}

    // Shows the window (if hidden), lets it lay out and paint, then writes
    // what the screen shows of it as "<name>.png". Popup windows above it
    // (an open menu, a tooltip) are in the picture too; `raise` false leaves
    // the window where it is in the stack, below an open menu. True when written.
    bool Capture(wxWindow* window, const std::string& name, bool raise = true);
    // Writes what the screen shows in the rectangle (windows of other
    // programs too, such as a notification area) as "<name>.png".
    bool CaptureScreen(const wxRect& rect, const std::string& name);
    // Lets pending events, sizing and painting run for a moment.
    static void Settle();
    // Where a main window of `width` x `height` is placed: at a margin where
    // the screen's work area has room for it, else made as large as the
    // area allows beside that margin, so that no picture is cut.
    static wxRect FrameRect(int width, int height);

    const std::string& OutputDir() const { return m_outputDir; }
    const std::vector<std::string>& Written() const { return m_written; }

private:
    std::string m_outputDir;
    std::vector<std::string> m_written;
};

using ShotFunction = std::function<void(Shooter&)>;

struct ShotEntry {
    std::string group;
    ShotFunction run;
};

std::vector<ShotEntry>& Registry();

struct Registrar {
    Registrar(const char* group, ShotFunction run) { Registry().push_back({group, std::move(run)}); }
};

}  // namespace pvshots

// PV_SCREENSHOTS(MainWindow) { ...build windows...; shooter.Capture(frame, "main-window"); }
#define PV_SCREENSHOTS(group)                                                          \
    static void PvShots_##group(pvshots::Shooter& shooter);                            \
    static const pvshots::Registrar pvShotsRegistrar_##group(#group, PvShots_##group); \
    static void PvShots_##group(pvshots::Shooter& shooter)
