#pragma once

// Shared pieces of the preference tests: a private home for the process (the
// configuration, the key file, the key store and the desktop folders all
// inside it), a recording host and a fake sound player.

#include <wx/confbase.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "EnvironmentGuard.h"
#include "OwnServices.h"
#include "PVDebugLog.h"
#include "PVPreferencesHost.h"
#include "SoundPlayer.h"

// HOME and the XDG folders point into a fresh folder for the life of the
// object; the previous values come back afterwards.
class PrivateHome {
public:
    PrivateHome() {
        m_environment.Set("HOME", m_folder.Path());
        m_environment.Set("XDG_CONFIG_HOME", m_folder.Path() + "/.config");
        m_environment.Set("XDG_DATA_HOME", m_folder.Path() + "/.local/share");
        m_environment.Set("PV_REGISTRY_ROOT", m_folder.Path() + "/registry");
    }
    const TempFolder& Folder() const { return m_folder; }
    std::string ConfigFolder() const { return m_folder.Path() + "/.config/Parcelvia Trovel"; }
    std::string ConfigFile() const { return ConfigFolder() + "/pvgui_app.ini"; }
    std::string KeyFile() const { return ConfigFolder() + "/secret.key"; }

private:
    TempFolder m_folder;
    pvtest::EnvironmentGuard m_environment;
};

// Records what it is asked to play or stop; a file whose name does not end in
// ".wav" cannot be loaded.
class FakeSoundPlayer : public pvplatform::SoundPlayer {
public:
    bool PlayAsync(const std::string& path) override {
        const bool loads = path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0;
        calls.push_back((loads ? "play " : "refused ") + path);
        return loads;
    }
    void Stop() override { calls.push_back("stop"); }
    std::vector<std::string> calls;
};

// Records each call with the configuration value that the call would read,
// so that tests see both the order and that the keys were written first.
class RecordingPreferencesHost : public OwnServices, public PVPreferencesHost {
public:
    RecordingPreferencesHost() : PVPreferencesHost(services) {}
    void ReadRateLimits() override { Record("ReadRateLimits", "RateLimitUpload"); }
    void ReadAutoResumeSettings() override { Record("ReadAutoResumeSettings", "ResumeErrorMinutes"); }
    void ReadMaxSimultaneousTransfers() override {
        Record("ReadMaxSimultaneousTransfers", "MaxSimultaneousUploads");
    }
    void ApplyProxySettings() override { Record("ApplyProxySettings", "ProxyHost"); }
    void EnableTray(bool show) override {
        calls.push_back(show ? "EnableTray(true)" : "EnableTray(false)");
        trayShown = show;
    }
    void LoadColours() override { Record("LoadColours", "ListColourError"); }

    int GetResumeErrorMinutes() const override { return minutes; }
    int GetMaxSimultaneousUploads() const override { return uploads; }
    int GetMaxSimultaneousDownloads() const override { return downloads; }
    wxString GetExecutableFolder() const override { return programFolder; }
    int GetShellIntegrationStatus() const override { return shellStatus; }
    wxString GetCurrentFontDescription() const override { return currentFont; }
    pvplatform::SoundPlayer& GetSoundPlayer() override { return player; }

    std::vector<std::string> calls;
    bool trayShown = true;
    int minutes = 5;
    int uploads = 1;
    int downloads = 2;
    wxString programFolder = "/opt/trovel/";
    int shellStatus = 1 | 2;
    wxString currentFont;
    FakeSoundPlayer player;

private:
    void Record(const char* name, const char* key) {
        wxString value;
        if (wxConfigBase* config = wxConfigBase::Get(false)) {
            config->Read(wxString("/") + key, &value, "<unset>");
        }
        calls.push_back(std::string(name) + " " + key + "=" + std::string(value.utf8_str()));
    }
};
