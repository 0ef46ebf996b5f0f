// Every dialog of the program, and every page of the preferences, on a
// screen of 1180x900 (this program's own display): each fits inside the
// work area, no control is cut by the dialog's edge, and no two visible
// controls overlap. The dialogs are the real ones, logged in at the local
// service where they ask it for something.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>
#include <wx/toplevel.h>

#include <cctype>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ContentStore.h"
#include "EnvironmentGuard.h"
#include "LoggedInWindow.h"
#include "PVAccountInfoDialog.h"
#include "PVAddressBookDialog.h"
#include "PVCommandIds.h"
#include "PVContactDialog.h"
#include "PVFileBrowserItem.h"
#include "PVFileProperties.h"
#include "PVFolderAddDialog.h"
#include "PVFolderSelectDialog.h"
#include "PVLoginDialog.h"
#include "PVLoginFrame.h"
#include "PVMainGUI.h"
#include "PVMiscFunctions.h"
#include "PVPreferencesDlg.h"
#include "PVSendLinksDialog.h"
#include "PVTimeLimitDialog.h"
#include "PVTrovelPreferencesHost.h"
#include "ProgramFolder.h"
#include "ServiceModel.h"
#include "WxText.h"

namespace {

// Size first, then position: 400 by 300 at (10, 20) reads "400x300+10+20".
std::string Describe(const wxRect& rect) {
    return std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" + std::to_string(rect.x) +
           "+" + std::to_string(rect.y);
}

// Class, label and screen rectangle, so that a failure message identifies the control. Only the
// first line of the label is used, and the window's name stands in when that line is empty.
std::string Describe(const wxWindow* window) {
    std::string text =
        window->GetClassInfo()->GetClassName() ? pvtest::Utf8(window->GetClassInfo()->GetClassName()) : "";
    const wxString label = window->GetLabel().BeforeFirst('\n');
    return text + " \"" + pvtest::Utf8(label.empty() ? window->GetName() : label) + "\" " +
           Describe(window->GetScreenRect());
}

// The controls a user sees: a control is one whole (what lies inside it is
// its own business), panels and boxes only hold controls.
void CollectControls(const wxWindow* parent, std::vector<const wxWindow*>& controls) {
    for (const wxWindow* child : parent->GetChildren()) {
        // A hidden or empty child is skipped together with everything inside it. A child that is
        // top-level is a window of its own and does not have to fit in this one.
        if (child->IsTopLevel() || !child->IsShown() || child->GetSize().GetWidth() <= 0 ||
            child->GetSize().GetHeight() <= 0) {
            continue;
        }
        // A wxStaticBox is itself a wxControl, so it needs its own test: taken as a control, it
        // would overlap whatever lies inside its frame.
        if (dynamic_cast<const wxStaticBox*>(child) != nullptr ||
            dynamic_cast<const wxControl*>(child) == nullptr) {
            CollectControls(child, controls);
        } else {
            controls.push_back(child);
        }
    }
}

// What is wrong with the window's place and its controls; empty when nothing.
std::string Problems(const wxTopLevelWindow* window) {
    std::string problems;
    int display = wxDisplay::GetFromWindow(window);
    // A window that lies on no display gives wxNOT_FOUND. Display 0 then supplies the area, so the
    // check below reports the window as outside it.
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const wxRect outer = window->GetScreenRect();
    if (!area.Contains(outer)) {
        problems += "the window " + Describe(outer) + " leaves the work area " + Describe(area) + "\n";
    }
    // The client area in screen coordinates, because the controls have different parents and their
    // rectangles are comparable only on the screen.
    const wxRect client(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    std::vector<const wxWindow*> controls;
    CollectControls(window, controls);
    for (size_t i = 0; i < controls.size(); ++i) {
        const wxRect rect = controls[i]->GetScreenRect();
        if (!client.Contains(rect)) {
            problems += Describe(controls[i]) + " is cut by the window's edge " + Describe(client) + "\n";
        }
        // Starting at i + 1 compares each pair once and no control with itself. Rectangles that
        // only touch do not intersect: one at x 0 with width 100 and one at x 100 pass.
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (rect.Intersects(controls[j]->GetScreenRect())) {
                problems += Describe(controls[i]) + " overlaps " + Describe(controls[j]) + "\n";
            }
        }
    }
    return problems;
}

// On the screen, laid out and painted.
void Settle(wxTopLevelWindow* window) {
    window->Show();
    window->Raise();
    EXPECT_TRUE(
        pvtest::RunLoopUntil([window] { return window->IsShownOnScreen(); }, std::chrono::seconds(10)));
    // Update paints at once instead of at the next turn of the loop. The events queued meanwhile
    // are handled after it, before the caller measures anything.
    window->Update();
    wxTheApp->ProcessPendingEvents();
}

std::unique_ptr<PVFileBrowserItem> RemoteFile(const char* name, const char* id, int64_t size) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFileID(id);
    item->SetSize(size);
    item->SetFillTime(static_cast<int64_t>(std::time(nullptr)));
    item->SetDirectDownloadURL(wxString("https://www.localhost/get/") + id);
    return item;
}

// The cases below pass an id that Folder() got from the local service, while the ids given to
// RemoteFile are made up. Only a shared folder gets a public URL.
std::unique_ptr<PVFileBrowserItem> RemoteFolder(const char* name, const std::string& id, bool shared) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFolderID(wxString::FromUTF8(id.c_str()));
    item->SetShared(shared);
    item->SetParentFolderID("0");
    if (shared) {
        item->SetPublicURL(wxString("https://www.localhost/folder/") + wxString::FromUTF8(id.c_str()));
    }
    return item;
}

class DialogsFitTest : public LoggedInWindowTest {
public:
    void Configure(wxConfigBase& config) override {
        config.Write("ServiceSiteHost", "www.localhost");
        // Settings that the pages show with more controls enabled.
        config.Write("ProxyEnabled", "Yes");
        config.Write("ProxyHost", "proxy.localhost");
        config.Write("UseSoundEvents", "Yes");
    }
    // Makes the folder directly in the service's model, under parent "0", and returns the id that
    // the model gave it. It has to run before the dialog that is to show the folder.
    std::string Folder(const std::string& name) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            return model.Content().AddFolder(pvlocal::OwnerKey(kEmail), name, "0").id;
        });
    }
    void AddContacts() {
        Service().WithModel([](pvlocal::ServiceModel& model) {
            // Assigning replaces the account's whole contact list, so the result is these two
            // contacts whatever was there before.
            model.Content().Contacts(pvlocal::OwnerKey(kEmail)) = {
                {"anna@example.localhost", "Anna Andersson", "Project lead", 0},
                {"bert.brown@example.localhost", "Bert Brown", "Design team", 0},
            };
        });
    }
};

// A dialog made and shown here, or one that a command of the program opens
// modally (it is checked in its own loop and closed).
struct DialogCase {
    // A row sets either make or command and leaves the other null; the test picks its path by
    // make. The window that make returns is destroyed by the test, while a command must open its
    // dialog modally, since the check runs inside that modal loop.
    const char* name;
    std::function<wxTopLevelWindow*(DialogsFitTest&)> make;
    std::function<void(DialogsFitTest&)> command;
};

// Opens the preferences with the given page, counted from 0, in front. After selecting the row it
// sends the selection event itself, so the page change does not depend on the list sending one.
// ProcessEvent runs the handlers before it returns, so the page has been chosen when the caller
// gets the dialog.
CPVPreferencesDlg* PreferencesAt(int page, PVPreferencesHost& host) {
    auto* dialog = new CPVPreferencesDlg(nullptr, host);
    wxListCtrl* list = dialog->GetPageList();
    list->SetItemState(page, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxListEvent event(wxEVT_LIST_ITEM_SELECTED, list->GetId());
    event.SetEventObject(list);
    event.m_itemIndex = page;
    list->GetEventHandler()->ProcessEvent(event);
    return dialog;
}

CPVFileProperties* Properties(std::function<void(CPVFileProperties::ItemList&)> fill, bool upload,
                              bool isfile) {
    // The dialog keeps a reference to its items: they live as long as the test.
    static std::vector<std::unique_ptr<CPVFileProperties::ItemList>> kept;
    // The vector holds pointers, so when it grows the lists stay where they are and the references
    // in earlier dialogs remain valid.
    kept.push_back(std::make_unique<CPVFileProperties::ItemList>());
    fill(*kept.back());
    PVFilePropertiesHooks hooks;
    hooks.summarypause = std::chrono::milliseconds(0);
    return new CPVFileProperties(*kept.back(), true, upload, isfile, false, wxGetApp().GetBrowserHost(),
                                 std::move(hooks));
}

PVTrovelPreferencesHost& PreferencesHost() {
    // Made at the first call, when a test runs and the application object exists. A plain global
    // would be built before main. The single host also outlives the dialogs that refer to it.
    static PVTrovelPreferencesHost host(wxGetApp());
    return host;
}

// The table is built before main, so nothing in it may touch the application, the service or the
// fixture. That work sits inside the functions, which run only within a test and get the fixture
// as their argument.
const DialogCase kDialogs[] = {
    {"preferences, Connections", [](DialogsFitTest&) { return PreferencesAt(0, PreferencesHost()); },
     nullptr},
    {"preferences, Account", [](DialogsFitTest&) { return PreferencesAt(1, PreferencesHost()); }, nullptr},
    {"preferences, Transfers", [](DialogsFitTest&) { return PreferencesAt(2, PreferencesHost()); }, nullptr},
    {"preferences, Sound Events", [](DialogsFitTest&) { return PreferencesAt(3, PreferencesHost()); },
     nullptr},
    {"preferences, Interface", [](DialogsFitTest&) { return PreferencesAt(4, PreferencesHost()); }, nullptr},
    {"login",
     [](DialogsFitTest& t) { return new CPVLoginDialog(t.frame, *wxGetApp().MakeMainGUIParts().mainHost); },
     nullptr},
    {"login progress",
     [](DialogsFitTest& t) {
         return new CPVLoginFrame(t.frame, "demo@parcelvia.localhost",
                                  *wxGetApp().MakeMainGUIParts().mainHost);
     },
     nullptr},
    {"account information, logged out",
     [](DialogsFitTest& t) {
         // An empty AuthInfo is the state without a login. The next case passes the one that the
         // account service holds after the login.
         return new CPVAccountInfoDialog(libpvapi::AuthInfo(), *wxGetApp().MakeMainGUIParts().mainHost,
                                         t.frame);
     },
     nullptr},
    {"account information",
     [](DialogsFitTest& t) {
         return new CPVAccountInfoDialog(wxGetApp().GetServices().account.GetAuthInfo(),
                                         *wxGetApp().MakeMainGUIParts().mainHost, t.frame);
     },
     nullptr},
    {"licence agreement", nullptr, [](DialogsFitTest&) { LoggedInWindowTest::App().ShowLicenceAgreement(); }},
    {"associating the links", nullptr,
     [](DialogsFitTest& t) {
         // A key store of its own, which has no association yet.
         const pvtest::EnvironmentGuard store("PV_REGISTRY_ROOT", t.Temp().File("registry"));
         // The guard is a local of this function and so stays in force for as long as the modal
         // dialog is open.
         LoggedInWindowTest::App().OfferShellIntegration();
     }},
    {"change log", nullptr,
     [](DialogsFitTest& t) {
         wxGetApp().SetExecutableFolder(wxString::FromUTF8(pvtest::ProgramFolder()));
         t.frame->ShowChangelog();
     }},
    {"several links", nullptr,
     [](DialogsFitTest& t) {
         t.frame->SetConnected(true);
         wxCommandEvent several(wxEVT_BUTTON, pvcmd::kMultiDownload);
         // ProcessWindowEvent handles the command before it returns, so the modal dialog opens and
         // closes within this call, as the test expects of a command.
         t.frame->ProcessWindowEvent(several);
     }},
    {"a downloaded file exists", nullptr,
     [](DialogsFitTest&) {
         // Long names on purpose: a dialog that grows with its text must still stay within the
         // work area.
         wxGetApp().AskExistingTarget("Quarterly report 2026 with the figures of the board.pdf",
                                      "Quarterly report 2026 with the figures of the board(1).pdf");
     }},
    {"properties of a file with limits",
     [](DialogsFitTest&) {
         return Properties(
             [](CPVFileProperties::ItemList& items) {
                 auto file = RemoteFile("Quarterly report 2026.pdf", "k3Jd8sPq", 4'718'592);
                 file->SetDescription("Figures for the board meeting");
                 file->SetDownloadLimit(10);
                 // 259200 + 14400 = 273600 seconds, which is three days and four hours.
                 file->SetTimeLimit(3 * 86400 + 4 * 3600);
                 file->SetLimitAction(3);
                 file->SetLimitActionFolder("0");
                 items.push_back(std::move(file));
             },
             false, true);
     },
     nullptr},
    {"properties of several items",
     [](DialogsFitTest& t) {
         // The folder is made first because the item below carries its id. The inner function
         // keeps its own copy of that id.
         const std::string videos = t.Folder("Videos");
         return Properties(
             [videos](CPVFileProperties::ItemList& items) {
                 // Two files and a folder in one list, so that the dialog has to lay itself out
                 // for a mixed selection.
                 items.push_back(RemoteFile("holiday-01.jpg", "aB3dE5fG", 2'400'000));
                 items.push_back(RemoteFile("holiday-02.jpg", "hJ7kL9mN", 2'650'000));
                 items.push_back(RemoteFolder("Videos", videos, false));
             },
             false, true);
     },
     nullptr},
    {"properties of a shared folder",
     [](DialogsFitTest& t) {
         const std::string atlas = t.Folder("Project Atlas");
         return Properties(
             [atlas](CPVFileProperties::ItemList& items) {
                 items.push_back(RemoteFolder("Project Atlas", atlas, true));
             },
             false, true);
     },
     nullptr},
    {"properties of an upload",
     [](DialogsFitTest&) {
         return Properties(
             [](CPVFileProperties::ItemList& items) {
                 // An upload is described by the base item class with a local path, not by a
                 // remote item with an id. The flags after the list say upload and not a file.
                 items.push_back(std::make_unique<PVFileBrowserItem>("/home/anna/Pictures/Trip to Lisbon"));
             },
             true, false);
     },
     nullptr},
    {"time limit",
     [](DialogsFitTest& t) { return new CPVTimeLimitDialog(t.frame, 90061, wxGetApp().GetBrowserHost()); },
     nullptr},
    {"adding a remote folder",
     [](DialogsFitTest& t) {
         return new CPVFolderAddDialog(wxString::FromUTF8(t.Folder("Holiday").c_str()), true, wxString(),
                                       false, false, wxGetApp().GetBrowserHost());
     },
     nullptr},
    {"adding a shared folder",
     [](DialogsFitTest& t) {
         return new CPVFolderAddDialog(wxString::FromUTF8(t.Folder("Shared holiday").c_str()), true,
                                       wxString(), true, true, wxGetApp().GetBrowserHost());
     },
     nullptr},
    {"choosing a folder",
     [](DialogsFitTest& t) {
         // Added before the dialog is made, so that the service already has a folder to offer when
         // the dialog asks.
         t.Folder("Documents");
         return new CPVFolderSelectDialog(t.frame, "0", wxGetApp().GetBrowserHost());
     },
     nullptr},
    {"address book",
     [](DialogsFitTest& t) {
         t.AddContacts();
         return new CPVAddressBookDialog(t.frame, wxEmptyString, false, wxGetApp().GetAddressBookHost());
     },
     nullptr},
    {"choosing recipients",
     [](DialogsFitTest& t) {
         t.AddContacts();
         // The first recipient is one of the contacts just added and the second is not, so the
         // dialog starts with both kinds.
         return new CPVAddressBookDialog(t.frame, "anna@example.localhost,someone@else.localhost", true,
                                         wxGetApp().GetAddressBookHost());
     },
     nullptr},
    {"contact",
     [](DialogsFitTest& t) {
         return new CPVContactDialog(t.frame, "anna@example.localhost", "Anna Andersson", "Project lead",
                                     wxGetApp().GetAddressBookHost());
     },
     nullptr},
    {"sending links",
     [](DialogsFitTest& t) {
         t.AddContacts();
         return new CPVSendLinksDialog(t.frame, 2, 1, wxGetApp().GetAddressBookHost());
     },
     nullptr},
};

// googletest finds this function by its name and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture with the table: each row runs as a test of its own, with its own fixture
// object.
class EveryDialog : public DialogsFitTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(EveryDialog, FitsTheWorkAreaWithoutOverlappingControls) {
    const DialogCase& c = GetParam();
    // The limits mean something only on the small display. On a wider screen a dialog that is too
    // large could pass, so the test stops here instead.
    const wxRect area = wxDisplay(0u).GetClientArea();
    ASSERT_LE(area.width, 1180) << "not on a screen of 1180x900";
    if (c.make) {
        wxTopLevelWindow* window = c.make(*this);
        ASSERT_NE(window, nullptr);
        Settle(window);
        EXPECT_EQ(Problems(window), "");
        window->Destroy();
        // Destroy on a top-level window only marks it for deletion, which happens in idle time.
        // Running the idle step here removes it before the fixture is taken down.
        wxTheApp->ProcessIdle();
        return;
    }
    bool opened = false;
    // The command does not return while its dialog is open, so the check has to be queued before
    // the command runs. The driver calls it with the open dialog.
    driver->Then([&opened](wxDialog* dialog) {
        opened = true;
        Settle(dialog);
        EXPECT_EQ(Problems(dialog), "");
        // Ends the modal loop; without it the command would never return.
        dialog->EndModal(wxID_CANCEL);
    });
    c.command(*this);
    // The checks sit in the queued step, so a command that opened nothing would otherwise pass
    // without having checked anything.
    EXPECT_TRUE(opened) << "no dialog opened";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EveryDialog, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             // googletest does not accept spaces or commas in test names, so only
                             // letters and digits are kept: "preferences, Sound Events" becomes
                             // "preferencesSoundEvents". Two rows whose names differ only in the
                             // dropped characters would clash, as the names must be unique.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // may have; hence the cast.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

}  // namespace
