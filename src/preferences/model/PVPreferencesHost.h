#pragma once

// What the preferences dialog needs of the running program: the settings it
// applies at once after OK, the values the application last read, the shell
// integration and the sound player, besides the shared services (account,
// open dialogs, logs, settings) it is handed with it. The program implements
// it with the application object and the main frame
// (PVTrovelPreferencesHost); tests use a recorder.

#include <wx/string.h>
#include "PVServices.h"

namespace pvplatform {
class SoundPlayer;
}

class PVPreferencesHost {
public:
    explicit PVPreferencesHost(const PVServices& services) : m_services(services) {}
    virtual ~PVPreferencesHost() = default;

    // The account's state, the open-dialog count, the logs and the settings
    // the application object made once for every window.
    const PVServices& Services() const { return m_services; }

    // Re-readers of the application's settings.
    virtual void ReadRateLimits() = 0;
    virtual void ReadAutoResumeSettings() = 0;
    virtual void ReadMaxSimultaneousTransfers() = 0;
    // The client object takes the proxy keys; calls already running keep theirs.
    virtual void ApplyProxySettings() = 0;
    // The main frame shows (true) or removes (false) its tray icon.
    virtual void EnableTray(bool show) = 0;
    // The transfer list re-reads its six colours and repaints.
    virtual void LoadColours() = 0;

    // The values the application read last.
    virtual int GetResumeErrorMinutes() const = 0;
    virtual int GetMaxSimultaneousUploads() const = 0;
    virtual int GetMaxSimultaneousDownloads() const = 0;

    // The program's folder with a trailing "/", where keywright and the
    // default sounds lie.
    virtual wxString GetExecutableFolder() const = 0;
    // Bits 1/4 (link scheme) and 2/8 (context-menu entry), 0 when unknown.
    virtual int GetShellIntegrationStatus() const = 0;
    // The main frame's current font as its native description.
    virtual wxString GetCurrentFontDescription() const = 0;
    // The process's one sound player.
    virtual pvplatform::SoundPlayer& GetSoundPlayer() = 0;

private:
    PVServices m_services;
};
