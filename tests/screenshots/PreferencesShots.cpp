// The preferences dialog, one picture per page, and a message of its check.

#include <wx/config.h>
#include <wx/listctrl.h>

#include <utility>

#include "CaptureDialogs.h"
#include "OwnServices.h"
#include "PVDebugLog.h"
#include "PVPreferencesDlg.h"
#include "PVPreferencesHost.h"
#include "Screenshots.h"
#include "SoundPlayer.h"

namespace {

class SilentPlayer : public pvplatform::SoundPlayer {
public:
    bool PlayAsync(const std::string&) override { return false; }
    void Stop() override {}
};

// A program that applies nothing and has neither entry of the shell integration.
class ShotHost : public OwnServices, public PVPreferencesHost {
public:
    ShotHost() : PVPreferencesHost(services) {}
    void ReadRateLimits() override {}
    void ReadAutoResumeSettings() override {}
    void ReadMaxSimultaneousTransfers() override {}
    void ApplyProxySettings() override {}
    void EnableTray(bool) override {}
    void LoadColours() override {}
    int GetResumeErrorMinutes() const override { return 5; }
    int GetMaxSimultaneousUploads() const override { return 1; }
    int GetMaxSimultaneousDownloads() const override { return 2; }
    wxString GetExecutableFolder() const override { return "/opt/parcelvia-trovel/"; }
    int GetShellIntegrationStatus() const override { return 1 | 2; }
    wxString GetCurrentFontDescription() const override { return wxString(); }
    pvplatform::SoundPlayer& GetSoundPlayer() override { return m_player; }

private:
    SilentPlayer m_player;
};

}  // namespace

PV_SCREENSHOTS(Preferences) {
    // The settings the pages show; taken out again afterwards, since the
    // store is shared with the groups pictured later (a proxy left on would
    // send their requests to a proxy that is not there).
    const std::pair<const char*, const char*> shown[] = {
        {"/RateLimitUpload", "256"}, {"/ProxyEnabled", "Yes"},
        {"/ProxyType", "SOCKS5"},    {"/ProxyHost", "proxy.localhost"},
        {"/ProxyPort", "1080"},      {"/UserName", "someone@parcelvia.localhost"},
        {"/UseSoundEvents", "Yes"},
    };
    wxConfigBase* config = wxConfigBase::Get();
    for (const auto& [key, value] : shown) {
        config->Write(key, value);
    }
    // The dialogs are destroyed at a later idle time, after this function has
    // returned: their host must outlive them.
    static ShotHost host;
    auto* dialog = new CPVPreferencesDlg(nullptr, host);
    const char* const names[] = {"preferences-connections", "preferences-account", "preferences-transfers",
                                 "preferences-sound", "preferences-interface"};
    for (int i = 0; i < CPVPreferencesDlg::kPageCount; ++i) {
        wxListCtrl* list = dialog->GetPageList();
        list->SetItemState(i, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        wxListEvent event(wxEVT_LIST_ITEM_SELECTED, list->GetId());
        event.SetEventObject(list);
        event.m_itemIndex = i;
        list->GetEventHandler()->ProcessEvent(event);
        shooter.Capture(dialog, names[i]);
    }
    dialog->Destroy();

    // OK with a proxy host that cannot be one: the check's message.
    config->Write("/ProxyHost", "proxy host/with blanks");
    dialog = new CPVPreferencesDlg(nullptr, host);
    dialog->Show();
    {
        pvshots::CaptureDialogs capture(shooter, "preferences-invalid-proxy-host");
        dialog->Validate();
    }
    dialog->Destroy();
    for (const auto& [key, value] : shown) {
        config->DeleteEntry(key);
    }
}
