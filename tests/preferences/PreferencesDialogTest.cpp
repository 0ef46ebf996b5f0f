// The real preferences dialog under the program's application object, driven
// through its handlers: pages, enable rules, refusals, saving and what is
// applied at once. Keywright runs for real against a private key store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/fileconf.h>
#include <wx/filepicker.h>
#include <wx/fontpicker.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "KeyStore.h"
#include "PVConfigStore.h"
#include "PVMainGUI.h"
#include "PVMiscFunctions.h"
#include "PVPreferencesDlg.h"
#include "PVPreferencesPageAccount.h"
#include "PVPreferencesPageConnections.h"
#include "PVPreferencesPageInterface.h"
#include "PVPreferencesPageSound.h"
#include "PVPreferencesPageTransfer.h"
#include "PVProtectedPassword.h"
#include "PVTrovelPreferencesHost.h"
#include "PreferencesTestSupport.h"
#include "WxText.h"

namespace {

// The cast is unchecked and relies on the test program running a GuiTestApp as its application
// object.
GuiTestApp& App() {
    return static_cast<GuiTestApp&>(wxGetApp());
}

// The application's own host, with the frame's hooks, the client object and
// the program folder replaced by recorders and a private folder.
class TestHost : public PVTrovelPreferencesHost {
public:
    // The base class is built before m_calls is bound, so the hooks capture the constructor's
    // parameter instead of the member. Both refer to the caller's vector, which has to outlive
    // this host.
    explicit TestHost(std::vector<std::string>& calls)
        : PVTrovelPreferencesHost(
              App(), FrameHooks{[&calls](bool show) {
                                    calls.push_back(show ? "EnableTray(true)" : "EnableTray(false)");
                                },
                                [&calls] { calls.push_back("LoadColours"); }, nullptr}),
          m_calls(calls) {}

    // Records the call without passing it on to the base class. The calls that are not overridden
    // here still reach the application, which is how tests can read new limits from App() after an
    // OK.
    void ApplyProxySettings() override { m_calls.push_back("ApplyProxySettings"); }
    wxString GetExecutableFolder() const override { return programFolder; }
    int GetShellIntegrationStatus() const override {
        // A new store object for each query, so the answer reflects what Keywright has changed
        // since the last button press. The leading :: below is needed because the member function
        // hides the free function of the same name.
        const pvplatform::KeyStore store(pvplatform::KeyStore::DefaultRoot());
        return ::GetShellIntegrationStatus(programFolder + "pvgui_app", store);
    }
    pvplatform::SoundPlayer& GetSoundPlayer() override { return player; }

    // Must end with a slash, because file names are appended to it directly.
    wxString programFolder;
    FakeSoundPlayer player;

private:
    std::vector<std::string>& m_calls;
};

// Each test has its own home, configuration and host, but the application object is shared by all
// of them. Tests pass steps to Run, which execute inside the dialog's modal loop; values needed
// afterwards are captured by reference and compared once the dialog has closed.
class PreferencesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_home.ConfigFolder());
        chmod(m_home.ConfigFolder().c_str(), 0700);
        m_config = CreateConfigObject(wxString::FromUTF8(m_home.ConfigFile().c_str()));
        // Keeps the configuration that was installed before, so that TearDown can put it back for
        // whatever uses the shared application next.
        m_previous = wxConfigBase::Set(m_config.get());
        m_programFolder = m_home.Folder().File("program");
        std::filesystem::create_directories(m_programFolder);
        m_host.programFolder = wxString::FromUTF8((m_programFolder + "/").c_str());
        // The application outlives each test and may still hold limits from an earlier one. These
        // calls reload them from this test's empty file and must come after the configuration has
        // been made global.
        App().ReadRateLimits();
        App().ReadMaxSimultaneousTransfers();
        App().ReadAutoResumeSettings();
        m_dialogs = App().GetServices().dialogs.Count();
    }
    // The count of open dialogs must be back where SetUp found it, so a dialog left registered
    // fails the test that caused it. The previous configuration is restored before m_config is
    // destroyed.
    void TearDown() override {
        EXPECT_EQ(App().GetServices().dialogs.Count(), m_dialogs);
        wxConfigBase::Set(m_previous);
    }

    // Runs the dialog with the steps inside its modal loop; the driver
    // cancels it when the steps are done and it is still open.
    int Run(std::vector<DialogDriver::Step> steps) {
        // The steps have to be queued before the dialog is shown, because ShowPreferencesDialog
        // does not return until its modal loop ends.
        DialogDriver driver;
        for (auto& step : steps) {
            driver.Then(std::move(step));
        }
        const int result = ShowPreferencesDialog(nullptr, m_host);
        // Copies the recorded message boxes out before the driver goes away. Each Run replaces the
        // list, so it holds only the latest dialog's messages.
        messages = driver.messageBoxes;
        return result;
    }

    // Writes the file as it stands and returns its bytes.
    std::string FileNow() {
        // Flushing first means that a comparison of two results also reveals a key that was
        // changed only in memory.
        m_config->Flush();
        return ReadWholeFile(m_home.ConfigFile());
    }
    // Reads the same object the dialog saves into; "<missing>" tells an absent key from an empty
    // one.
    std::string Stored(const char* key) {
        return pvtest::Utf8(m_config->Read(wxString("/") + key, "<missing>"));
    }

    static CPVPreferencesDlg* Dlg(wxDialog* dialog) { return static_cast<CPVPreferencesDlg*>(dialog); }
    template <class Page>
    static Page* PageOf(wxDialog* dialog, int index) {
        // The cast is unchecked, so the type and the index must agree: 0 connections, 1 account, 2
        // transfers, 3 sound, 4 interface.
        return static_cast<Page*>(Dlg(dialog)->GetPage(index));
    }
    static void SelectPage(wxDialog* dialog, int index) {
        wxListCtrl* list = Dlg(dialog)->GetPageList();
        list->SetItemState(index, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // The event is also sent by hand with its row index, so the dialog's handler runs before
        // this function returns, whatever the control sends by itself.
        wxListEvent event(wxEVT_LIST_ITEM_SELECTED, list->GetId());
        event.SetEventObject(list);
        event.m_itemIndex = index;
        list->GetEventHandler()->ProcessEvent(event);
    }
    // Sets a check box as a click would, its event included.
    static void Click(wxCheckBox* box, bool value) {
        // SetValue changes the box without sending an event. The event below is what makes the
        // page apply its enable rules, and its integer carries the new state for handlers that
        // read it from there.
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(value ? 1 : 0);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // The event goes straight to the button and is handled before this returns. It is delivered
    // even when the button is disabled, so tests check IsEnabled separately.
    static void PressButton(wxWindow* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    static void PressOk(wxDialog* dialog) { DialogDriver::Press(dialog, wxID_OK); }

    // The order of these members matters. The home is destroyed last because the configuration
    // object may still write into it, and m_calls must come before m_host, which holds a reference
    // to it.
    PrivateHome m_home;
    std::unique_ptr<wxFileConfig> m_config;
    wxConfigBase* m_previous = nullptr;
    std::string m_programFolder;
    std::vector<std::string> m_calls;
    TestHost m_host{m_calls};
    std::vector<std::string> messages;
    int m_dialogs = 0;
};

TEST_F(PreferencesDialogTest, OpensOnConnectionsWithRowZeroSelected) {
    std::vector<std::string> names;
    bool firstShown = false;
    long selected = -1;
    Run({[&](wxDialog* dialog) {
        wxListCtrl* list = Dlg(dialog)->GetPageList();
        for (int i = 0; i < list->GetItemCount(); ++i) {
            names.push_back(pvtest::Utf8(list->GetItemText(i)));
        }
        selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        // IsShown reports a window's own flag and ignores its parents, so this holds only if the
        // controls of the hidden page are themselves hidden.
        firstShown = Dlg(dialog)->GetCurrentPage() == Dlg(dialog)->GetPage(0) &&
                     PageOf<CPVPreferencesPageConnections>(dialog, 0)->m_useproxy->IsShown() &&
                     !PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_email->IsShown();
        EXPECT_EQ(dialog->GetTitle(), "User preferences");
        EXPECT_GE(dialog->GetMinSize().GetWidth(), 100);
    }});
    EXPECT_EQ(names,
              (std::vector<std::string>{"Connections", "Account", "Transfers", "Sound Events", "Interface"}));
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(firstShown);

    // Whatever page was shown when it closed, the next opening shows the first.
    CPVPreferencesPage* shownAtClose = nullptr;
    // No step closes this dialog, so the driver cancels it while page 3 is showing.
    Run({[&](wxDialog* dialog) {
        SelectPage(dialog, 3);
        shownAtClose = Dlg(dialog)->GetCurrentPage();
        EXPECT_EQ(shownAtClose, Dlg(dialog)->GetPage(3));
    }});
    bool reopenedOnFirst = false;
    Run({[&](wxDialog* dialog) {
        reopenedOnFirst = Dlg(dialog)->GetCurrentPage() == Dlg(dialog)->GetPage(0);
    }});
    EXPECT_TRUE(reopenedOnFirst);
}

TEST_F(PreferencesDialogTest, ValuesOnTwoPagesSurviveSwitchingAndAreSavedOnce) {
    wxString limitAfterSwitch;
    const int result =
        Run({[&](wxDialog* dialog) {
                 // Sets values on two pages and wanders through others before OK, which shows that
                 // a page keeps its input while hidden and that saving covers pages not on
                 // display.
                 auto* connections = PageOf<CPVPreferencesPageConnections>(dialog, 0);
                 Click(connections->m_limitupload, true);
                 connections->m_uploadlimit->SetValue("77");
                 SelectPage(dialog, 1);
                 EXPECT_EQ(Dlg(dialog)->GetCurrentPage(), Dlg(dialog)->GetPage(1));
                 EXPECT_FALSE(connections->m_uploadlimit->IsShown());
                 PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_email->SetValue("me@x.localhost");
                 SelectPage(dialog, 4);
                 SelectPage(dialog, 0);
                 // Takes the text of the spin control, not its number, since the text is what the
                 // settings check.
                 limitAfterSwitch = connections->m_uploadlimit->GetTextValue();
             },
             PressOk});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(limitAfterSwitch, "77");
    EXPECT_EQ(Stored("RateLimitUpload"), "77");
    EXPECT_EQ(Stored("UserName"), "me@x.localhost");
    // Saving the connections page triggers this call, so a count of one shows that the page was
    // saved once in spite of the switching.
    EXPECT_EQ(std::count(m_calls.begin(), m_calls.end(), "ApplyProxySettings"), 1);
    // Applied without a restart.
    EXPECT_EQ(App().GetUploadSpeedLimit(), 77);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PreferencesDialogTest, AnInvalidPortKeepsTheDialogAndEveryInputThenOneOkSavesAll) {
    // The file as it was before the first OK. The snapshot taken after the refusal must match it
    // byte for byte.
    const std::string before = FileNow();
    std::string afterRefusal;
    int stillOpen = -1;
    const int result = Run(
        {[&](wxDialog* dialog) {
             auto* connections = PageOf<CPVPreferencesPageConnections>(dialog, 0);
             // Only the port is wrong: 0 lies below the valid range. The changes on the account
             // and interface pages are good, and they must be neither saved nor lost when OK is
             // refused.
             Click(connections->m_useproxy, true);
             connections->m_proxyhost->SetValue("127.0.0.1");
             connections->m_proxyport->SetValue("0");
             PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_email->SetValue("kept@x.localhost");
             Click(PageOf<CPVPreferencesPageInterface>(dialog, 4)->m_showtray, false);
             PressOk(dialog);
         },
         [&](wxDialog* dialog) {
             // This step runs in the same dialog after the refused OK, so it sees whether the
             // dialog stayed open and kept its input.
             stillOpen = dialog->IsModal() ? 1 : 0;
             afterRefusal = FileNow();
             EXPECT_EQ(PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_email->GetValue(), "kept@x.localhost");
             EXPECT_FALSE(PageOf<CPVPreferencesPageInterface>(dialog, 4)->m_showtray->GetValue());
             // Correcting the port is enough for one OK to save all pages. The spaces are trimmed,
             // so " 8080 " is stored as "8080".
             PageOf<CPVPreferencesPageConnections>(dialog, 0)->m_proxyport->SetValue(" 8080 ");
             PressOk(dialog);
         }});
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(afterRefusal, before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The proxy port is not a valid value.\n\nPlease specify a valid port number.");
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(Stored("ProxyPort"), "8080");
    EXPECT_EQ(Stored("UserName"), "kept@x.localhost");
    EXPECT_EQ(Stored("ShowSystemTray"), "No");
    // The tray follows the saved settings only, once.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"ApplyProxySettings", "EnableTray(false)", "LoadColours"}));
}

TEST_F(PreferencesDialogTest, CancelLeavesTheFileAndTheTrayUntouched) {
    // Stores the tray setting explicitly before the snapshot, so that an unwanted save of the
    // unticked box would change the file.
    m_config->Write("/ShowSystemTray", "Yes");
    const std::string before = FileNow();
    const int result = Run({[&](wxDialog* dialog) {
        // Unticking the box must not touch the tray by itself. The empty call list at the end
        // shows that nothing is applied before OK.
        Click(PageOf<CPVPreferencesPageInterface>(dialog, 4)->m_showtray, false);
        PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_email->SetValue("not@saved.localhost");
        DialogDriver::Press(dialog, wxID_CANCEL);
    }});
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(FileNow(), before);
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(PreferencesDialogTest, EachPageEnablesItsControlsByItsBoxes) {
    // A stored limit other than zero opens with its box ticked and its field enabled.
    m_config->Write("/RateLimitUpload", 40L);
    Run({[&](wxDialog* dialog) {
        auto* c = PageOf<CPVPreferencesPageConnections>(dialog, 0);
        EXPECT_TRUE(c->m_limitupload->GetValue());
        EXPECT_TRUE(c->m_uploadlimit->IsEnabled());
        // Unticking the limit disables the field and resets it to 0. Ticking it again enables the
        // field but does not bring back the 40.
        Click(c->m_limitupload, false);
        EXPECT_FALSE(c->m_uploadlimit->IsEnabled());
        EXPECT_EQ(c->m_uploadlimit->GetValue(), 0);
        Click(c->m_limitupload, true);
        EXPECT_TRUE(c->m_uploadlimit->IsEnabled());
        EXPECT_EQ(c->m_uploadlimit->GetValue(), 0);
        EXPECT_FALSE(c->m_downloadlimit->IsEnabled());

        EXPECT_FALSE(c->m_proxyhost->IsEnabled() || c->m_proxyport->IsEnabled() ||
                     c->m_proxytype->IsEnabled());
        EXPECT_FALSE(c->m_useauth->IsEnabled());
        Click(c->m_useproxy, true);
        EXPECT_TRUE(c->m_proxyhost->IsEnabled() && c->m_proxyport->IsEnabled() &&
                    c->m_proxytype->IsEnabled());
        EXPECT_TRUE(c->m_useauth->IsEnabled());
        EXPECT_FALSE(c->m_proxyuser->IsEnabled() || c->m_proxypassword->IsEnabled());
        // User and password need both boxes: authentication enables them here, and switching off
        // the proxy below disables them again although the authentication box is still ticked.
        Click(c->m_useauth, true);
        EXPECT_TRUE(c->m_proxyuser->IsEnabled() && c->m_proxypassword->IsEnabled());
        Click(c->m_useproxy, false);
        EXPECT_FALSE(c->m_proxyuser->IsEnabled() || c->m_proxypassword->IsEnabled() ||
                     c->m_useauth->IsEnabled());
        // This style makes the control hide what is typed, and it is checked for both password
        // fields.
        EXPECT_NE(c->m_proxypassword->GetWindowStyle() & wxTE_PASSWORD, 0);

        auto* a = PageOf<CPVPreferencesPageAccount>(dialog, 1);
        EXPECT_TRUE(a->m_password->IsEnabled());
        Click(a->m_rememberpassword, false);
        EXPECT_FALSE(a->m_password->IsEnabled());
        Click(a->m_rememberpassword, true);
        EXPECT_TRUE(a->m_password->IsEnabled());
        EXPECT_NE(a->m_password->GetWindowStyle() & wxTE_PASSWORD, 0);

        auto* t = PageOf<CPVPreferencesPageTransfer>(dialog, 2);
        // The incoming folder follows only the download box, because downloads into the current
        // folder do not use it. Changing the upload box in between must make no difference.
        EXPECT_FALSE(t->m_incoming->IsEnabled());
        Click(t->m_downloadfolder, false);
        EXPECT_TRUE(t->m_incoming->IsEnabled());
        Click(t->m_uploadfolder, false);
        EXPECT_TRUE(t->m_incoming->IsEnabled());
        Click(t->m_downloadfolder, true);
        EXPECT_FALSE(t->m_incoming->IsEnabled());
        EXPECT_TRUE(t->m_resumeminutes->IsEnabled());
        Click(t->m_resumeerrored, false);
        EXPECT_FALSE(t->m_resumeminutes->IsEnabled());

        auto* s = PageOf<CPVPreferencesPageSound>(dialog, 3);
        EXPECT_FALSE(s->m_events->IsEnabled());
        EXPECT_FALSE(s->m_play->IsEnabled() || s->m_stop->IsEnabled() || s->m_file->IsEnabled());
        Click(s->m_enable, true);
        EXPECT_TRUE(s->m_events->IsEnabled());
        // SetSelection sends no event, so the list event is sent by hand to make the page load the
        // selected sound.
        s->m_events->SetSelection(0);
        wxCommandEvent select(wxEVT_LISTBOX, s->m_events->GetId());
        select.SetEventObject(s->m_events);
        s->m_events->GetEventHandler()->ProcessEvent(select);
        Click(s->m_enable, false);
        EXPECT_FALSE(s->m_events->IsEnabled());
        // Switching sounds off disables the list but leaves the file and play controls usable for
        // the event already selected.
        EXPECT_TRUE(s->m_play->IsEnabled() && s->m_file->IsEnabled());

        auto* i = PageOf<CPVPreferencesPageInterface>(dialog, 4);
        EXPECT_TRUE(i->m_showtray->GetValue());
        EXPECT_TRUE(i->m_minimizetotray->IsEnabled());
        // Hiding the tray disables this box but keeps its tick.
        Click(i->m_minimizetotray, true);
        Click(i->m_showtray, false);
        EXPECT_FALSE(i->m_minimizetotray->IsEnabled());
        EXPECT_TRUE(i->m_minimizetotray->GetValue());
    }});
}

TEST_F(PreferencesDialogTest, SoundPlayAndStopGoThroughThePlayer) {
    const std::string wav = m_home.Folder().File("ding.wav");
    const std::string text = m_home.Folder().File("notes.txt");
    WriteWholeFile(wav, "RIFF");
    WriteWholeFile(text, "text");
    // Both flags start with the opposite of the expected result, so a step that never ran would
    // fail the test too.
    bool stopAfterRefused = true;
    bool stopAfterPlay = false;
    wxString shownAgain;
    Run({[&](wxDialog* dialog) {
             auto* s = PageOf<CPVPreferencesPageSound>(dialog, 3);
             Click(s->m_enable, true);
             s->m_events->SetSelection(1);
             wxCommandEvent select(wxEVT_LISTBOX, s->m_events->GetId());
             select.SetEventObject(s->m_events);
             select.SetInt(1);
             s->m_events->GetEventHandler()->ProcessEvent(select);
             // Nothing is stored yet, so the page shows the default path in the program folder.
             // The path is shown although the test puts no such file there.
             EXPECT_EQ(s->m_file->GetPath(), m_host.programFolder + "transfer_error.wav");
             EXPECT_TRUE(s->m_play->IsEnabled() && s->m_file->IsEnabled());

             // SetPath sends no event. Play takes the path straight from the picker, so the text
             // file reaches the player, is refused, and leaves Stop disabled.
             s->m_file->SetPath(wxString::FromUTF8(text.c_str()));
             PressButton(s->m_play);
             stopAfterRefused = s->m_stop->IsEnabled();
             s->m_file->SetPath(wxString::FromUTF8(wav.c_str()));
             // The change event makes the page remember this path for the selected event. Going to
             // event 0 and back to event 1 below must show it again.
             wxFileDirPickerEvent changed(wxEVT_FILEPICKER_CHANGED, s->m_file, s->m_file->GetId(),
                                          wxString::FromUTF8(wav.c_str()));
             s->m_file->GetEventHandler()->ProcessEvent(changed);
             PressButton(s->m_play);
             stopAfterPlay = s->m_stop->IsEnabled();
             PressButton(s->m_stop);

             s->m_events->SetSelection(0);
             select.SetInt(0);
             s->m_events->GetEventHandler()->ProcessEvent(select);
             s->m_events->SetSelection(1);
             select.SetInt(1);
             s->m_events->GetEventHandler()->ProcessEvent(select);
             shownAgain = s->m_file->GetPath();
         },
         PressOk});
    EXPECT_FALSE(stopAfterRefused);
    EXPECT_TRUE(stopAfterPlay);
    // Play stops the current sound before it tries the new one, which gives a "stop" ahead of both
    // the refused file and the played one. The last "stop" comes from the Stop button.
    EXPECT_EQ(m_host.player.calls,
              (std::vector<std::string>{"stop", "refused " + text, "stop", "play " + wav, "stop"}));
    EXPECT_EQ(pvtest::Utf8(shownAgain), wav);
    EXPECT_EQ(Stored("SoundTransferErrored"), wav);
    EXPECT_EQ(Stored("UseSoundEvents"), "Yes");
}

// Keywright copied into the program folder, with or without the launcher.
class ShellButtonsTest : public PreferencesDialogTest {
protected:
    // Copies the built Keywright beside the program, where the host's program folder points. The
    // launcher is a small stub script with mode 0755, and leaving it out gives the failing setup
    // of the last shell test.
    void Install(bool withLauncher) {
        std::filesystem::copy_file(PV_KEYWRIGHT, m_programFolder + "/keywright",
                                   std::filesystem::copy_options::overwrite_existing);
        if (withLauncher) {
            WriteWholeFile(m_programFolder + "/parcelvia-trovel", "#!/bin/sh\n");
            chmod((m_programFolder + "/parcelvia-trovel").c_str(), 0755);
        }
    }
};

TEST_F(ShellButtonsTest, AddAndRemoveBothEntriesThroughKeywright) {
    Install(true);
    std::vector<std::string> labels;
    // Records both button texts at one moment, so four uses give eight labels. It also checks that
    // the link button's accessible name and the menu button's tooltip change together with their
    // labels.
    const auto label = [&labels](wxDialog* dialog) {
        auto* t = PageOf<CPVPreferencesPageTransfer>(dialog, 2);
        labels.push_back(pvtest::Utf8(t->m_linkassociation->GetLabel()));
        labels.push_back(pvtest::Utf8(t->m_explorermenu->GetLabel()));
        EXPECT_EQ(t->m_linkassociation->GetName(), t->m_linkassociation->GetLabel());
        EXPECT_EQ(t->m_explorermenu->GetToolTipText(), t->m_explorermenu->GetLabel());
    };
    // Builds a step for one of the two buttons. The flag is captured by value because the step
    // runs long after press has returned. The cast gives both branches of the conditional a common
    // type.
    const auto press = [](bool link) {
        return [link](wxDialog* dialog) {
            auto* t = PageOf<CPVPreferencesPageTransfer>(dialog, 2);
            PressButton(link ? static_cast<wxWindow*>(t->m_linkassociation) : t->m_explorermenu);
        };
    };
    // Adds the link, adds the menu entry, then removes both, reading the labels before, between
    // and after. In the second reading only the link label has changed, which shows that the two
    // entries are independent.
    Run({label, press(true), label, press(false), label, press(true), press(false), label,
         DialogDriver::Step(PressOk)});
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Associate parcelvia:// links to the trovel",
                          "Show \"Upload to Parcelvia\" in explorer right-click",
                          "Remove parcelvia:// links association",
                          "Show \"Upload to Parcelvia\" in explorer right-click",
                          "Remove parcelvia:// links association",
                          "Remove explorer's \"Upload to Parcelvia\" right-click option",
                          "Associate parcelvia:// links to the trovel",
                          "Show \"Upload to Parcelvia\" in explorer right-click",
                      }));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "parcelvia:// links are now associated with the Parcelvia Trovel.",
                            "\"Upload to Parcelvia\" option is now in explorer's right-click menu.",
                            "parcelvia:// links are no longer associated with the Parcelvia Trovel.",
                            "\"Upload to Parcelvia\" option is no longer in explorer's right-click menu.",
                        }));
    // Both entries have been removed by the time OK is pressed, and the keys then hold "1".
    EXPECT_EQ(Stored("ParcelviaLinksAssociated"), "1");
    EXPECT_EQ(Stored("ExplorerContextAssociated"), "1");
}

TEST_F(ShellButtonsTest, WithoutTheLauncherBothButtonsEndInTheirErrors) {
    Install(false);
    std::vector<std::string> labels;
    // With no launcher in the program folder both buttons offer removal from the start, although
    // this test has added nothing. Pressing them ends in the error boxes compared below.
    Run({[&](wxDialog* dialog) {
        auto* t = PageOf<CPVPreferencesPageTransfer>(dialog, 2);
        labels.push_back(pvtest::Utf8(t->m_linkassociation->GetLabel()));
        labels.push_back(pvtest::Utf8(t->m_explorermenu->GetLabel()));
        PressButton(t->m_linkassociation);
        PressButton(t->m_explorermenu);
    }});
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Remove parcelvia:// links association",
                                        "Remove explorer's \"Upload to Parcelvia\" right-click option"}));
    EXPECT_EQ(
        messages,
        (std::vector<std::string>{
            "Error removing parcelvia:// links association with the Parcelvia Trovel. Please verify that "
            "your user has enough priviledges to modify the windows registry.",
            "Error removing \"Upload to Parcelvia\" right-click menu option in explorer. Please verify that "
            "your user has enough priviledges to modify the windows registry.",
        }));
}

TEST_F(PreferencesDialogTest, OkAppliesTheTransferSettingsAtOnceAndLogsNoPassword) {
    const int result =
        Run({[&](wxDialog* dialog) {
                 // The values are spread over three pages and checked in the application
                 // afterwards, which shows that OK hands them to the running program and does not
                 // only store them.
                 auto* c = PageOf<CPVPreferencesPageConnections>(dialog, 0);
                 Click(c->m_limitdownload, true);
                 c->m_downloadlimit->SetValue("300");
                 c->m_proxypassword->SetValue("proxy-secret-pw");
                 PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_password->SetValue("account-secret-pw");
                 auto* t = PageOf<CPVPreferencesPageTransfer>(dialog, 2);
                 t->m_resumeminutes->SetValue("17");
                 // Raises the limits from their defaults of 1 and 2. Both are raised, yet only one
                 // warning is expected.
                 t->m_maxuploads->SetValue("3");
                 t->m_maxdownloads->SetValue("4");
             },
             PressOk});
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(App().GetDownloadSpeedLimit(), 300);
    EXPECT_EQ(App().GetResumeErrorMinutes(), 17);
    EXPECT_EQ(App().GetMaxSimultaneousUploads(), 3);
    EXPECT_EQ(App().GetMaxSimultaneousDownloads(), 4);
    // The raised limits were worth a warning, which did not stop the save.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("not recommended"), std::string::npos);
    EXPECT_EQ(ReadProtectedPassword(*m_config, "ProxyPasswd"), "proxy-secret-pw");
    EXPECT_EQ(ReadProtectedPassword(*m_config, "UserPassword"), "account-secret-pw");
    const std::string file = FileNow();
    const std::string log = ReadWholeFile(App().folder.File("app_stdout"));
    // Both passwords end in "secret-pw", so one search of the file and one of the log would catch
    // either of them.
    for (const std::string& text : {file, log}) {
        EXPECT_EQ(text.find("secret-pw"), std::string::npos);
    }
    // Proves that the log was really being written; an empty log would pass the search above
    // without showing anything.
    EXPECT_NE(log.find("Preferences: saving settings for page Connections"), std::string::npos);
}

TEST_F(PreferencesDialogTest, AKeyFileThatCannotBeUsedRefusesAndSavesNothing) {
    std::filesystem::create_directories(m_home.ConfigFolder());
    WriteWholeFile(m_home.KeyFile(), std::string(32, 'k'));
    // Readable by group and others, the key file is refused, so the new password cannot be stored.
    chmod(m_home.KeyFile().c_str(), 0644);
    // The user name would be valid by itself. Seeing the old one still in the file shows that a
    // refusal on one field holds back the whole save.
    m_config->Write("/UserName", "old@x.localhost");
    const std::string before = FileNow();
    const int result = Run({[&](wxDialog* dialog) {
        PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_password->SetValue("new-pw");
        PageOf<CPVPreferencesPageAccount>(dialog, 1)->m_email->SetValue("new@x.localhost");
        PressOk(dialog);
    }});
    // The refused OK leaves the dialog open and no steps remain, so the driver cancels it and the
    // result is wxID_CANCEL.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(FileNow(), before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot be stored safely"), std::string::npos);
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(PreferencesDialogTest, FontColoursAndAKeptPasswordAreSavedAsShown) {
    // With SavePassword off the password field opens disabled but still filled. OK must write the
    // stored password back unchanged and not clear it because its field is disabled.
    m_config->Write("/SavePassword", "No");
    ASSERT_TRUE(WriteProtectedPassword(*m_config, "UserPassword", "kept-pw"));
    bool passwordEnabled = true;
    wxString passwordShown;
    wxString fontChosen;
    Run({[&](wxDialog* dialog) {
             auto* a = PageOf<CPVPreferencesPageAccount>(dialog, 1);
             passwordEnabled = a->m_password->IsEnabled();
             passwordShown = a->m_password->GetValue();
             EXPECT_EQ(a->m_password->GetName(), "Password");

             auto* i = PageOf<CPVPreferencesPageInterface>(dialog, 4);
             EXPECT_EQ(i->m_colours[0]->GetColour(), wxColour(0, 0, 255));
             i->m_colours[5]->SetColour(wxColour(12, 34, 56));
             wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
             // A larger size and bold weight make the font differ from the default one, so the
             // saved description cannot match by chance.
             font.SetPointSize(font.GetPointSize() + 7);
             font.SetWeight(wxFONTWEIGHT_BOLD);
             i->m_font->SetSelectedFont(font);
             fontChosen = font.GetNativeFontInfoDesc();
             // Setting the font in the picker sends no event. This one stands for the user's
             // choice and leads to the message about restarting.
             wxFontPickerEvent changed(i->m_font, i->m_font->GetId(), font);
             i->m_font->GetEventHandler()->ProcessEvent(changed);
         },
         PressOk});
    EXPECT_FALSE(passwordEnabled);
    EXPECT_EQ(passwordShown, "kept-pw");
    EXPECT_EQ(ReadProtectedPassword(*m_config, "UserPassword"), "kept-pw");
    EXPECT_EQ(Stored("SavePassword"), "No");
    EXPECT_EQ(Stored("ListColourError"), "rgb(12, 34, 56)");
    EXPECT_EQ(Stored("ListColourDownload"), "rgb(0, 0, 255)");
    EXPECT_EQ(pvtest::Utf8(m_config->Read("/DefaultFont", wxString())), pvtest::Utf8(fontChosen));
    EXPECT_EQ(
        messages,
        (std::vector<std::string>{"Changing the font will only take effect after restarting the trovel"}));
    // OK applies the proxy, tray and colours even though only the colours were changed here, in
    // the order in which the pages are saved.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"ApplyProxySettings", "EnableTray(true)", "LoadColours"}));
}

TEST_F(PreferencesDialogTest, TheFramesCommandOpensTheDialogOnTheFrame) {
    // The frame is created on the heap because wxWidgets deletes top-level windows itself after
    // Destroy.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    wxWindow* parent = nullptr;
    wxString title;
    DialogDriver driver;
    // Queued before the command runs, since showPreferences blocks until the dialog closes. The
    // step cancels the dialog, so nothing is saved.
    driver.Then([&](wxDialog* dialog) {
        parent = dialog->GetParent();
        title = dialog->GetTitle();
        // The dialog must be counted by the application while it is open; TearDown checks that the
        // count has dropped again.
        EXPECT_EQ(App().GetServices().dialogs.Count(), m_dialogs + 1);
        DialogDriver::Press(dialog, wxID_CANCEL);
    });
    // Uses the parts and the host that the application itself hands to the main frame, not the
    // fixture's recording host, so the real wiring of the menu command is covered.
    const PVMainGUIParts parts = App().MakeMainGUIParts();
    parts.showPreferences(frame, parts.preferencesHost);
    EXPECT_EQ(parent, frame);
    EXPECT_EQ(title, "User preferences");
    frame->Destroy();
}

}  // namespace
