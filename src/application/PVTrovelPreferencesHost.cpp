/*
 * Carries out what the preferences dialog asks of the running program. Settings and plain values
 * go straight to the application object, while the tray, colour and rate limit effects go through
 * a set of optional functions bound to a frame. That set is either handed in once at construction
 * or built anew for each call from the application's main frame, and an empty function in it means
 * that the effect is skipped.
 */
#include "PVTrovelPreferencesHost.h"

#include <wx/window.h>

#include "PVMainGUI.h"
#include "PVMiscFunctions.h"
#include "PVPreferencesDlg.h"
#include "PVTransferList.h"
#include "PVTransferQueue.h"
#include "PVTrovel.h"

PVTrovelPreferencesHost::PVTrovelPreferencesHost(CPVTrovel& app, FrameHooks hooks)
    : PVPreferencesHost(app.GetServices()), m_app(app), m_hooks(std::move(hooks)) {}

// m_hooks stays empty with this constructor, as Hooks() doesn't read it while the flag is set.
PVTrovelPreferencesHost::PVTrovelPreferencesHost(CPVTrovel& app)
    : PVPreferencesHost(app.GetServices()), m_app(app), m_followsmainwindow(true) {}

// Returns a copy, so callers hold it in a local while they use it. In the following mode a frame
// made after this host is still found.
PVTrovelPreferencesHost::FrameHooks PVTrovelPreferencesHost::Hooks() const {
    return m_followsmainwindow ? MakeFrameHooks(m_app.GetCPVMainGUI()) : m_hooks;
}

void PVTrovelPreferencesHost::ReadRateLimits() {
    // The application must take in the new limits first, since the hook then shares them out.
    m_app.ReadRateLimits();
    // Running transfers take the new budget on their next pacing step.
    if (const FrameHooks hooks = Hooks(); hooks.rateLimitsRead) {
        hooks.rateLimitsRead();
    }
}

void PVTrovelPreferencesHost::ReadAutoResumeSettings() {
    m_app.ReadAutoResumeSettings();
}

void PVTrovelPreferencesHost::ReadMaxSimultaneousTransfers() {
    m_app.ReadMaxSimultaneousTransfers();
}

void PVTrovelPreferencesHost::ApplyProxySettings() {
    m_app.GetAPI()->ApplyProxySettings();
}

void PVTrovelPreferencesHost::EnableTray(bool show) {
    if (const FrameHooks hooks = Hooks(); hooks.enableTray) {
        hooks.enableTray(show);
    }
}

void PVTrovelPreferencesHost::LoadColours() {
    if (const FrameHooks hooks = Hooks(); hooks.loadColours) {
        hooks.loadColours();
    }
}

int PVTrovelPreferencesHost::GetResumeErrorMinutes() const {
    return m_app.GetResumeErrorMinutes();
}

int PVTrovelPreferencesHost::GetMaxSimultaneousUploads() const {
    return m_app.GetMaxSimultaneousUploads();
}

int PVTrovelPreferencesHost::GetMaxSimultaneousDownloads() const {
    return m_app.GetMaxSimultaneousDownloads();
}

wxString PVTrovelPreferencesHost::GetExecutableFolder() const {
    return m_app.GetExecutableFolder();
}

int PVTrovelPreferencesHost::GetShellIntegrationStatus() const {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::GetShellIntegrationStatus();
}

wxString PVTrovelPreferencesHost::GetCurrentFontDescription() const {
    const wxWindow* frame = Hooks().frame;
    return frame != nullptr ? frame->GetFont().GetNativeFontInfoDesc() : wxString();
}

pvplatform::SoundPlayer& PVTrovelPreferencesHost::GetSoundPlayer() {
    return m_app.GetSoundPlayer();
}

PVTrovelPreferencesHost::FrameHooks MakeFrameHooks(wxWindow* frame) {
    PVTrovelPreferencesHost::FrameHooks hooks;
    hooks.frame = frame;
    // The cast gives null for a null frame and for a window of another class. Only the frame
    // pointer is then set, which is still enough for the font.
    if (auto* gui = dynamic_cast<CPVMainGUI*>(frame)) {
        // These functions capture the bare frame pointer, so they may only be called while that
        // frame exists. The list is looked up at call time because it may be absent.
        hooks.enableTray = [gui](bool show) { gui->EnableTray(show); };
        hooks.loadColours = [gui] {
            if (PVTransferList* list = gui->GetListCtrl()) {
                list->LoadColours();
            }
        };
        hooks.rateLimitsRead = [gui] {
            PVTransferList* list = gui->GetListCtrl();
            if (PVTransferQueue* queue = list != nullptr ? list->GetQueue() : nullptr) {
                queue->Scheduler().DistributeSpeed(true);
                queue->Scheduler().DistributeSpeed(false);
            }
        };
    }
    return hooks;
}
