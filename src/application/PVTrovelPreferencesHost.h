#pragma once

// The running program as the preferences dialog's host: the application
// object's settings, client object, program folder and sound player, and the
// main frame's tray icon, transfer list colours and font, which the frame
// hands in as functions.

#include <functional>

#include "PVPreferencesHost.h"

class CPVTrovel;
class wxWindow;

class PVTrovelPreferencesHost : public PVPreferencesHost {
public:
    struct FrameHooks {
        std::function<void(bool show)> enableTray;  // CPVMainGUI::EnableTray
        std::function<void()> loadColours;          // the transfer list's LoadColours
        std::function<void()> rateLimitsRead;       // the transfer list shares the new budgets
        wxWindow* frame = nullptr;                  // whose font is the program's current one
    };

    PVTrovelPreferencesHost(CPVTrovel& app, FrameHooks hooks);
    // The application's own host: the frame is the application's main frame
    // at the time of each call.
    explicit PVTrovelPreferencesHost(CPVTrovel& app);

    void ReadRateLimits() override;
    void ReadAutoResumeSettings() override;
    void ReadMaxSimultaneousTransfers() override;
    void ApplyProxySettings() override;
    void EnableTray(bool show) override;
    void LoadColours() override;
    int GetResumeErrorMinutes() const override;
    int GetMaxSimultaneousUploads() const override;
    int GetMaxSimultaneousDownloads() const override;
    wxString GetExecutableFolder() const override;
    int GetShellIntegrationStatus() const override;
    wxString GetCurrentFontDescription() const override;
    pvplatform::SoundPlayer& GetSoundPlayer() override;

private:
    FrameHooks Hooks() const;

    CPVTrovel& m_app;
    FrameHooks m_hooks;
    bool m_followsmainwindow = false;
};

// What the preferences change at once in the main frame and its list.
PVTrovelPreferencesHost::FrameHooks MakeFrameHooks(wxWindow* frame);
