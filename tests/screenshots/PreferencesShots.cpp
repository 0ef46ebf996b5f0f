// The preferences dialog, one picture per page.

#include <wx/config.h>
#include <wx/listctrl.h>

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
class ShotHost : public PVPreferencesHost {
public:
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
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/RateLimitUpload", 256L);
    config->Write("/ProxyEnabled", "Yes");
    config->Write("/ProxyType", "SOCKS5");
    config->Write("/ProxyHost", "proxy.localhost");
    config->Write("/ProxyPort", "1080");
    config->Write("/UserName", "someone@parcelvia.localhost");
    config->Write("/UseSoundEvents", "Yes");
    ShotHost host;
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
}
