// The application object's side of links from outside, with a real frame.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/frame.h>

#include "GuiTestApp.h"
#include "PVTrovelLinks.h"

namespace {

class FrameUnderTest {
public:
    explicit FrameUnderTest(bool shown) : m_frame(new wxFrame(nullptr, wxID_ANY, "Parcelvia Trovel")) {
        m_frame->Show(shown);
    }
    ~FrameUnderTest() { m_frame->Destroy(); }
    wxFrame* operator->() const { return m_frame; }
    wxFrame* get() const { return m_frame; }

private:
    wxFrame* m_frame;
};

void SetStealFocus(const char* value) {
    wxConfigBase* config = wxConfigBase::Get();
    if (value == nullptr) {
        config->DeleteEntry("StealFocus");
    } else {
        config->Write("StealFocus", value);
    }
}

// Lets what the window queued for the main loop run (the attention request
// needs the program's main loop), then returns.
void RunMainLoopOnce() {
    wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    wxTheApp->MainLoop();
}

}  // namespace

TEST(StealFocusTest, OnlyAHiddenWindowWithTheSettingIsBroughtBack) {
    const struct {
        const char* setting;  // null: not set ("No" by default)
        bool shownBefore;
        bool shownAfter;
    } cases[] = {
        {"Yes", false, true},    {"Yes", true, true},
        {"No", false, false},    {"yes", false, false},  // the words are compared exactly
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        SetStealFocus(c.setting);
        FrameUnderTest frame(c.shownBefore);
        StealFocusIfAsked(frame.get());
        EXPECT_EQ(frame->IsShown(), c.shownAfter);
        RunMainLoopOnce();
    }
    SetStealFocus(nullptr);
}
