// The main window's keys pressed for real (the toolkit's input simulator) on
// a display of this program's own.

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestApp.h"
#include "MainFrameFakes.h"
#include "OwnDisplay.h"
#include "PVCommandIds.h"
#include "PVMainGUI.h"
#include "PVMessageDialog.h"
#include "PVTrovel.h"

namespace {

// Lets the toolkit take the simulated input until `done` holds (or a deadline
// passes).
template <typename Condition>
bool WaitUntil(Condition done) {
    // The condition is tested after a round of event handling, so input already waiting gets its
    // chance first. The steady clock keeps the ten seconds right even if the system time changes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Looks through everything recorded since the last Clear, so a call made before the wait began
// counts too.
bool WaitForCall(const std::string& call) {
    return WaitUntil([&] { return Record().Has(call); });
}

// The call member is the exact text the fakes record when the key's command is carried out.
struct KeyCase {
    const char* name;
    int key;
    int modifiers;
    const char* call;
};

// GoogleTest finds this overload by the argument's type and then prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

// The real frame, shown and connected, with the keyboard in its URL field.
class RealInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are wiped before the frame is made, so it cannot start with values left by
        // an earlier test.
        wxConfigBase::Get()->DeleteAll();
        wxGetApp().GetServices().account.SetRunning(true);
        Record() = FakeRecord();
        PVMainGUIParts parts = FakeParts();
        // These three dialogs are marked as built, and their show functions below only record a
        // word. A key's effect can thus be seen without a dialog opening.
        parts.built.preferences = parts.built.accountInfo = parts.built.addressBook = true;
        parts.showPreferences = [](wxWindow*, PVPreferencesHost*) {
            Record().calls.push_back("preferences");
        };
        parts.showAccountInfo = [](wxWindow*, PVMainWindowHost*) {
            Record().calls.push_back("account info");
        };
        parts.showAddressBook = [](wxWindow*, PVAddressBookHost*) {
            Record().calls.push_back("address book");
        };
        parts.chooseFiles = [](wxWindow*, wxArrayString&) {
            Record().calls.push_back("choose files");
            // Answering with cancel ends the command after the file chooser, so no upload follows.
            return static_cast<int>(wxID_CANCEL);
        };
        frame = new CPVMainGUI("Parcelvia Trovel 1.6.3", wxPoint(0, 0), wxSize(900, 600), std::move(parts));
        wxGetApp().SetCPVMainGUI(frame);
        frame->Show();
        frame->SetConnected(true);
        frame->Raise();
        // The pointer over the window gives it the keyboard (no window manager).
        wxUIActionSimulator mouse;
        mouse.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(300, 300));
        frame->GetUrlTextCtrl()->SetFocus();
        // Several rounds let showing, raising and focusing the window settle before a test sends
        // its first key.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
        }
        // Building and showing the frame may record calls too. Clearing last ensures that a test
        // sees only what its own input caused.
        Record().Clear();
    }
    void TearDown() override {
        // The application forgets the frame before it is destroyed, so nothing can reach it
        // through the application afterwards.
        wxGetApp().SetCPVMainGUI(nullptr);
        if (frame) {
            frame->Destroy();
        }
        // Destroy only marks a top-level window for deletion; the idle processing here actually
        // deletes it before the next test.
        wxTheApp->ProcessIdle();
    }
    // The toolkit owns the window. This reference turns null by itself when the window goes, which
    // is what TearDown tests for.
    wxWeakRef<CPVMainGUI> frame;
};

class RealKeys : public RealInput, public ::testing::WithParamInterface<KeyCase> {};

// The keyboard starts in the URL field, so each key has to get past a text control that could take
// it as ordinary input.
TEST_P(RealKeys, ReachTheirCommandWhicheverChildHasFocus) {
    wxUIActionSimulator keyboard;
    keyboard.Char(GetParam().key, GetParam().modifiers);
    EXPECT_TRUE(WaitForCall(GetParam().call)) << ::testing::PrintToString(Record().calls);
}

INSTANTIATE_TEST_SUITE_P(Keys, RealKeys,
                         ::testing::Values(KeyCase{"alt_f1", WXK_F1, wxMOD_ALT, "local:FocusList"},
                                           KeyCase{"alt_f2", WXK_F2, wxMOD_ALT, "remote:FocusList"},
                                           KeyCase{"alt_l", 'l', wxMOD_ALT, "local:FocusList"},
                                           KeyCase{"alt_r", 'r', wxMOD_ALT, "remote:FocusList"},
                                           KeyCase{"f10_before_the_menu_bar", WXK_F10, wxMOD_NONE,
                                                   "preferences"},
                                           KeyCase{"f11", WXK_F11, wxMOD_NONE, "address book"},
                                           KeyCase{"f12", WXK_F12, wxMOD_NONE, "account info"},
                                           KeyCase{"alt_u", 'u', wxMOD_ALT, "choose files"}));

// --- links typed or pasted into the URL field --------------------------------

enum class Entry { Typed, Pasted };
enum class Finish { EnterKey, ButtonClick };

// Exactly one of queued and box is set in each case, and a null queued selects the branch that
// waits for a message box.
struct UrlTypingCase {
    const char* name;
    Entry entry;
    const char* text;
    Finish finish;
    const char* queued;  // what reaches the list; null when a box explains instead
    const char* box;     // the start of that box
};

void PrintTo(const UrlTypingCase& c, std::ostream* os) {
    *os << c.name;
}

// Logged in with an account that may download, links of the local site.
class LinkInput : public RealInput {
protected:
    void SetUp() override {
        // The base class must run first: it deletes all settings, and would wipe the site host
        // written on the next line.
        RealInput::SetUp();
        wxConfigBase::Get()->Write("ServiceSiteHost", "www.localhost");
        libpvapi::AuthInfo auth;
        auth.session_key = "session";
        auth.capable_download = true;
        wxGetApp().GetServices().account.SetAuthInfo(auth);
    }
    void TearDown() override {
        // The account belongs to the application and outlives this fixture, so without this reset
        // later tests would run logged in.
        wxGetApp().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
        RealInput::TearDown();
    }
};

class UrlTyping : public LinkInput, public ::testing::WithParamInterface<UrlTypingCase> {};

TEST_P(UrlTyping, ReachesTheListOrGetsItsBox) {
    const UrlTypingCase& c = GetParam();
    const wxString text = wxString::FromUTF8(c.text);
    wxTextCtrl* field = frame->GetUrlTextCtrl();
    wxUIActionSimulator input;
    if (c.entry == Entry::Typed) {
        ASSERT_TRUE(input.Text(c.text));
    } else {
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
        ASSERT_TRUE(input.Char('v', wxMOD_CONTROL));
    }
    // The whole text first: the paste arrives after the toolkit asked for it.
    ASSERT_TRUE(WaitUntil([&] { return field->GetValue() == text; }))
        << "the field holds \"" << field->GetValue().utf8_string() << "\"";

    // Any other dialog is recorded as well, and closed.
    DialogDriver boxes;
    // The title goes into the same list as message boxes. An unexpected dialog therefore breaks
    // the check for an empty list, and closing it keeps its modal loop from blocking the test.
    boxes.ForEveryDialog([&boxes](wxDialog* dialog) {
        boxes.messageBoxes.push_back("dialog " + dialog->GetTitle().utf8_string());
        dialog->EndModal(wxID_OK);
    });
    if (c.finish == Finish::EnterKey) {
        ASSERT_TRUE(input.Char(WXK_RETURN));
    } else {
        wxWindow* button = frame->FindWindow(pvcmd::kUrlDownload);
        ASSERT_NE(button, nullptr);
        // Half the size added to the position is the centre of the button, in screen coordinates
        // as the simulator needs them.
        input.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        ASSERT_TRUE(input.MouseClick());
    }
    if (c.queued != nullptr) {
        EXPECT_TRUE(WaitForCall(std::string("list:QueueItem:") + c.queued))
            << ::testing::PrintToString(Record().calls);
        EXPECT_EQ(boxes.messageBoxes, std::vector<std::string>());
    } else {
        ASSERT_TRUE(WaitUntil([&] { return !boxes.messageBoxes.empty(); }))
            << "no box; the list saw " << ::testing::PrintToString(Record().calls);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the rest of the message is left open.
        EXPECT_EQ(boxes.messageBoxes[0].rfind(c.box, 0), 0u) << boxes.messageBoxes[0];
        EXPECT_EQ(field->GetValue(), text) << "the text to mend was lost";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, UrlTyping,
    ::testing::Values(
        UrlTypingCase{"typed_then_enter", Entry::Typed, "https://www.localhost/file/abcdef", Finish::EnterKey,
                      "https://www.localhost/file/abcdef", nullptr},
        UrlTypingCase{"typed_with_blanks_then_button", Entry::Typed, " localhost/pro/dl/abcd1234 ",
                      Finish::ButtonClick, "https://www.localhost/file/abcd1234", nullptr},
        UrlTypingCase{"pasted_then_enter", Entry::Pasted, "https://www.localhost/file/AbC123",
                      Finish::EnterKey, "https://www.localhost/file/AbC123", nullptr},
        UrlTypingCase{"pasted_scheme_link_then_button", Entry::Pasted, "parcelvia://abcdef",
                      Finish::ButtonClick, "https://www.localhost/file/abcdef", nullptr},
        UrlTypingCase{
            "typed_seven_characters_then_enter", Entry::Typed, "https://www.localhost/file/abcdefg",
            Finish::EnterKey, nullptr,
            "Can't download URL \"https://www.localhost/file/abcdefg\": not a parcelvia download URL!"}));

// Lets a dialog open for real and runs steps of real input from inside its
// modal loop, each once its condition holds; after a deadline the dialog is
// cancelled, so that a step that never comes cannot keep the test.
class ModalScript : public wxModalDialogHook, public wxTimer {
public:
    // The ready function is polled until it holds, then act runs once and the script moves on to
    // the next step.
    struct Step {
        std::function<bool(wxDialog*)> ready;
        std::function<void(wxDialog*)> act;
    };

    // Registering makes the hook see modal dialogs from now on, so the script must exist before
    // the input that opens the dialog.
    explicit ModalScript(std::vector<Step> steps) : m_steps(std::move(steps)) { Register(); }
    // The timer and the hook are both removed here, since either could otherwise call into a
    // destroyed object.
    ~ModalScript() override {
        Stop();
        Unregister();
    }
    bool Finished() const { return m_next == m_steps.size(); }
    bool Closed() const { return m_closed; }

protected:
    int Enter(wxDialog* dialog) override {
        m_dialog = dialog;
        m_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // ShowModal does not return until the dialog closes, so the steps cannot simply follow it.
        // The timer fires inside the modal loop instead, every 20 milliseconds.
        Start(20);
        // With wxID_NONE the dialog opens as usual; any other value would be taken as its result
        // without showing it.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        Stop();
        m_dialog = nullptr;
        m_closed = true;
    }
    void Notify() override {
        if (m_dialog == nullptr) {
            return;
        }
        if (std::chrono::steady_clock::now() >= m_end) {
            m_dialog->EndModal(wxID_CANCEL);
            return;
        }
        // At most one step runs per tick, which lets the dialog handle the input of one step
        // before the next is considered.
        if (!Finished() && m_steps[m_next].ready(m_dialog)) {
            // The index moves on before the action runs, so a tick that arrives during the action
            // cannot start the same step again.
            m_steps[m_next++].act(m_dialog);
        }
    }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    wxDialog* m_dialog = nullptr;
    bool m_closed = false;
    std::chrono::steady_clock::time_point m_end;
};

void ClickOn(wxWindow* window) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    mouse.MouseClick();
}

// Links copied from a page with Windows line ends, pasted into the multi-link
// dialog opened with its button; OK clicked.
TEST_F(LinkInput, SeveralLinksPastedIntoTheMultiLinkDialog) {
    // The middle line is no link, and each line ends in a carriage return and line feed, so the
    // dialog's reader has to cope with both.
    const wxString pasted =
        "https://www.localhost/file/aaaaaa\r\nnot a link\r\nhttps://www.localhost/pro/cccccccc\r\n";
    auto field = [](wxDialog* dialog) { return static_cast<CPVMessageDialog*>(dialog)->GetTextField(); };
    ModalScript script({
        {[](wxDialog* dialog) { return dialog->IsShownOnScreen(); },
         [&](wxDialog* dialog) {
             ClickOn(field(dialog));
             ASSERT_TRUE(wxTheClipboard->Open());
             wxTheClipboard->SetData(new wxTextDataObject(pasted));
             wxTheClipboard->Close();
             wxUIActionSimulator().Char('v', wxMOD_CONTROL);
         }},
        {[&](wxDialog* dialog) { return field(dialog)->GetValue().Contains("cccccccc"); },
         [](wxDialog* dialog) { ClickOn(dialog->FindWindow(wxID_OK)); }},
    });
    ClickOn(frame->FindWindow(pvcmd::kMultiDownload));
    ASSERT_TRUE(WaitUntil([&] { return script.Closed(); }))
        << "the multi-link dialog did not open and close; the list saw "
        << ::testing::PrintToString(Record().calls);
    // A dialog cancelled at the deadline also counts as closed; only this check tells that apart
    // from a completed script.
    EXPECT_TRUE(script.Finished()) << "the dialog was cancelled before the links were pasted and confirmed";
    // The frame's timer may call on the list meanwhile: only what was queued counts.
    std::vector<std::string> queued;
    for (const std::string& call : Record().calls) {
        if (call.rfind("list:QueueItem:", 0) == 0) {
            queued.push_back(call);
        }
    }
    // The line that is no link is dropped, the order is kept, and the /pro/ address is queued in
    // its /file/ form.
    EXPECT_EQ(queued, (std::vector<std::string>{"list:QueueItem:https://www.localhost/file/aaaaaa",
                                                "list:QueueItem:https://www.localhost/file/cccccccc"}));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs neither a display nor the toolkit, so it works even where no display
    // can be started.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    pid_t server = StartOwnDisplay();
    if (server < 0) {
        return 2;
    }
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    // The value 2 remains if the toolkit fails to start, so a run without any tests is never
    // reported as a success.
    int result = 2;
    if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) {
        result = RUN_ALL_TESTS();
    }
    // Set returns the previous configuration object, which is deleted here because _Exit below
    // runs no destructors that could still write its settings.
    delete wxConfigBase::Set(nullptr);
    // _Exit does not flush the standard streams either, so without this line buffered test output
    // could be lost.
    std::fflush(nullptr);
    // The display server is stopped only after the tests are done with it, and before _Exit, which
    // would leave it running.
    StopProgram(server);
    _Exit(result);
}
