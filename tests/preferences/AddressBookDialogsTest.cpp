/*
 * Drives the contact, address-book and send-links dialogs as a user would and checks what they
 * return, send and save. A test queues steps with the driver's Then before a modal dialog opens; a
 * step fills fields by name, presses a button or ends the dialog. Outcomes are read from the
 * dialog's getters, the message boxes the driver recorded, the local service's contact book and
 * mails, and the saved configuration. Contacts and faults have to be set up before an address book
 * is built, because it loads its list while being constructed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AddressBookWindowFixture.h"
#include "ContentStore.h"
#include "PVAddressBookDialog.h"
#include "PVContactDialog.h"
#include "PVMainGUI.h"
#include "PVSendLinksDialog.h"
#include "PVTrovelAddressBookHost.h"
#include "PVeMailListCtrl.h"
#include "ServiceModel.h"
#include "TransferModel.h"
#include "WxText.h"
#include "libparcelviaapi.h"

namespace {

// The address-book windows get the program's host under the test's application.
PVAddressBookHost& ProgramHost() {
    return wxGetApp().GetAddressBookHost();
}

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Finds a text field by its window name, so the strings passed here must match the names the
// dialogs give their fields. The result is null when the name is unknown or belongs to another
// kind of window.
wxTextCtrl* Field(wxWindow* dialog, const char* name) {
    return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(wxString::FromUTF8(name), dialog));
}

// The texts of the dialog's static labels, in creation order.
std::vector<std::string> Labels(wxWindow* dialog) {
    std::vector<std::string> labels;
    // Looks at direct children only; a label nested inside a panel would not be listed.
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            labels.push_back(pvtest::Utf8(label->GetLabel()));
        }
    }
    return labels;
}

// --- contact dialog ---

class ContactDialogTest : public ::testing::Test {
protected:
    DialogDriver driver;
};

struct ValidationCase {
    const char* typed;
    bool accepted;
};

TEST_F(ContactDialogTest, ValidationTable) {
    // An address needs an at sign and a dot, in either order, which is why ".@" passes while "x@y"
    // and "x.y" fail. Commas, spaces and tabs are refused anywhere, and a trailing blank is not
    // trimmed away first.
    const ValidationCase cases[] = {
        {"a@x.yy", true},    {".@", true},        {"", false},        {"x@y", false},      {"x.y", false},
        {"a,b@x.yy", false}, {"a b@x.yy", false}, {"a@x.yy ", false}, {"a@x.yy\t", false},
    };
    for (const ValidationCase& c : cases) {
        // One driver serves the whole table, so messages from the case before have to go.
        driver.messageBoxes.clear();
        std::string afterRefusal;
        CPVContactDialog dialog(nullptr, wxEmptyString, wxEmptyString, wxEmptyString, ProgramHost());
        driver.Then([&c](wxDialog* d) {
            Field(d, "email")->ChangeValue(wxString::FromUTF8(c.typed));
            Field(d, "Name")->ChangeValue("kept");
            DialogDriver::Press(d, wxID_OK);
        });
        // Only a refused case needs a second step: its dialog is still open and must be read and
        // then ended, whereas an accepted one has closed already.
        if (!c.accepted) {
            // Still open, nothing changed.
            driver.Then([&afterRefusal](wxDialog* d) {
                afterRefusal =
                    pvtest::Utf8(Field(d, "email")->GetValue() + "|" + Field(d, "Name")->GetValue());
                d->EndModal(wxID_CANCEL);
            });
        }
        const int result = dialog.ShowModal();
        if (c.accepted) {
            EXPECT_EQ(wxID_OK, result) << c.typed;
            EXPECT_THAT(driver.messageBoxes, IsEmpty()) << c.typed;
            EXPECT_EQ(c.typed, pvtest::Utf8(dialog.GetEmail()));
        } else {
            EXPECT_EQ(wxID_CANCEL, result) << c.typed;
            EXPECT_THAT(driver.messageBoxes, ElementsAre("You must enter a valid eMail.")) << c.typed;
            EXPECT_EQ(std::string(c.typed) + "|kept", afterRefusal);
            // The getter returns what was stored by an accepted OK, not the field's current text,
            // so it is empty although the field still holds the typed address.
            EXPECT_EQ("", pvtest::Utf8(dialog.GetEmail()));
        }
    }
}

TEST_F(ContactDialogTest, AddressEditableOnlyForANewContact) {
    // The address argument decides the mode: empty means a new contact, anything else an existing
    // one whose address is fixed.
    CPVContactDialog fresh(nullptr, wxEmptyString, wxEmptyString, wxEmptyString, ProgramHost());
    EXPECT_TRUE(Field(&fresh, "email")->IsEditable());
    CPVContactDialog existing(nullptr, "a@x.yy", "Anna", "first", ProgramHost());
    EXPECT_FALSE(Field(&existing, "email")->IsEditable());
    EXPECT_EQ("a@x.yy", pvtest::Utf8(Field(&existing, "email")->GetValue()));
    EXPECT_EQ("Anna", pvtest::Utf8(Field(&existing, "Name")->GetValue()));
    EXPECT_EQ("first", pvtest::Utf8(Field(&existing, "Description")->GetValue()));
    EXPECT_EQ("Contact Properties", pvtest::Utf8(existing.GetTitle()));
    EXPECT_THAT(Labels(&existing), ElementsAre("E-Mail: ", "Name: ", "Description: "));
}

TEST_F(ContactDialogTest, ExistingAddressWithoutDotCannotBeConfirmed) {
    // The check on OK also covers an address the user cannot edit, so this contact can only be
    // left by cancelling. No second step is queued, and the test relies on the dialog then ending
    // with wxID_CANCEL.
    CPVContactDialog dialog(nullptr, "x@y", "X", "", ProgramHost());
    driver.Then([](wxDialog* d) { DialogDriver::Press(d, wxID_OK); });
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_THAT(driver.messageBoxes, ElementsAre("You must enter a valid eMail."));
}

TEST_F(ContactDialogTest, BlanksAroundNameAndDescriptionAreKept) {
    CPVContactDialog dialog(nullptr, "a@x.yy", "Anna", "first", ProgramHost());
    driver.Then([](wxDialog* d) {
        // Unlike the address, these two fields are neither trimmed nor refused for blanks, so the
        // exact text must come back.
        Field(d, "Name")->ChangeValue("  Anna B ");
        Field(d, "Description")->ChangeValue(" \tnotes  ");
        DialogDriver::Press(d, wxID_OK);
    });
    ASSERT_EQ(wxID_OK, dialog.ShowModal());
    EXPECT_EQ("a@x.yy", pvtest::Utf8(dialog.GetEmail()));
    EXPECT_EQ("  Anna B ", pvtest::Utf8(dialog.GetContactName()));
    EXPECT_EQ(" \tnotes  ", pvtest::Utf8(dialog.GetDescription()));
}

TEST_F(ContactDialogTest, CancelStoresNothingAndTheDialogCountsAsOpen) {
    // The count is compared with its starting value, so dialogs that are already open do not
    // matter.
    const int before = wxGetApp().GetServices().dialogs.Count();
    {
        // The inner block ends the dialog's life before the last check, since it is destruction,
        // not ShowModal returning, that is expected to lower the count again.
        CPVContactDialog dialog(nullptr, wxEmptyString, wxEmptyString, wxEmptyString, ProgramHost());
        EXPECT_EQ(before + 1, wxGetApp().GetServices().dialogs.Count());
        driver.Then([](wxDialog* d) {
            Field(d, "email")->ChangeValue("a@x.yy");
            d->EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
        EXPECT_EQ("", pvtest::Utf8(dialog.GetEmail()));
    }
    EXPECT_EQ(before, wxGetApp().GetServices().dialogs.Count());
}

// --- address-book dialog ---

using AddressBookDialogTest = AddressBookWindowTest;

// The service keeps this order, Bert first, while the list shows anna in row 0. Expectations on
// ServiceBook follow the stored order, and row numbers follow the displayed one.
const std::vector<pvlocal::StoredContact> kBook = {
    {"b@x.yy", "Bert", "second", 0},
    {"a@x.yy", "anna", "first", 0},
};

bool Enabled(wxWindow* dialog, int id) {
    return dialog->FindWindow(id)->IsEnabled();
}

void Select(wxListCtrl& list, long row) {
    // The third argument is the mask, so only the selected bit changes and rows selected earlier
    // stay selected.
    list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

struct ModeCase {
    bool selectmode;
    const char* label;
};

TEST_F(AddressBookDialogTest, EachModeHasItsLabelAndImages) {
    Seed(kBook);
    const ModeCase cases[] = {
        {false, "Add/Edit/Remove contacts:"},
        {true, "Select the contact(s) you wish to use: "},
    };
    for (const ModeCase& c : cases) {
        // The address given here belongs to anna, who is shown in row 0. In select mode that row
        // therefore starts out checked, giving 1; in manage mode rows have no check box and
        // GetRowCheck gives -1.
        CPVAddressBookDialog dialog(nullptr, "a@x.yy", c.selectmode, ProgramHost());
        CPVeMailListCtrl* list = dialog.GetListCtrl();
        EXPECT_EQ("Addressbook", pvtest::Utf8(dialog.GetTitle()));
        EXPECT_THAT(Labels(&dialog), ElementsAre(c.label));
        EXPECT_EQ(c.selectmode, list->IsCheckable());
        EXPECT_EQ(c.selectmode, list->GetImageList(wxIMAGE_LIST_SMALL) != nullptr);
        EXPECT_EQ(c.selectmode ? 1 : -1, list->GetRowCheck(0));
        EXPECT_EQ(2, list->GetItemCount());
        // The lookups further down use the found window directly, so a missing button has to stop
        // the test here.
        for (const int id :
             {kAddressBookRefreshId, kAddressBookAddId, kAddressBookEditId, kAddressBookRemoveId}) {
            ASSERT_NE(nullptr, dialog.FindWindow(id)) << id;
        }
        EXPECT_EQ("Refresh list", pvtest::Utf8(dialog.FindWindow(kAddressBookRefreshId)->GetLabel()));
        EXPECT_EQ("Add Contact", pvtest::Utf8(dialog.FindWindow(kAddressBookAddId)->GetName()));
        EXPECT_TRUE(Enabled(&dialog, kAddressBookRefreshId));
        EXPECT_TRUE(Enabled(&dialog, kAddressBookAddId));
        // A checked row is not a selected row: even in select mode, with anna checked, nothing is
        // selected yet and these two buttons stay off.
        EXPECT_FALSE(Enabled(&dialog, kAddressBookEditId));
        EXPECT_FALSE(Enabled(&dialog, kAddressBookRemoveId));
    }
}

TEST_F(AddressBookDialogTest, SelectionEnablesEditAndRemoveAndRefreshDisablesThemAgain) {
    Seed(kBook);
    CPVAddressBookDialog dialog(nullptr, wxEmptyString, false, ProgramHost());
    // Shown without a modal loop, so the test can select rows and press buttons itself instead of
    // queuing steps.
    dialog.Show();
    CPVeMailListCtrl* list = dialog.GetListCtrl();
    Select(*list, 1);
    EXPECT_TRUE(Enabled(&dialog, kAddressBookEditId));
    EXPECT_TRUE(Enabled(&dialog, kAddressBookRemoveId));
    // Changes the book behind the open dialog's back; the list can only learn of Carl by asking
    // the service again.
    Seed({{"c@x.yy", "Carl", "", 0}});
    // Opening the dialog already fetched the list once. Forgetting that request makes the count
    // below cover the refresh alone.
    Service().ClearRequests();
    DialogDriver::Press(&dialog, kAddressBookRefreshId);
    EXPECT_EQ(1, CountMethod("addressbook.list"));
    EXPECT_EQ(Rows(*list), std::vector<std::string>{"Carl|c@x.yy|"});
    EXPECT_TRUE(list->IsEnabled());
    EXPECT_FALSE(Enabled(&dialog, kAddressBookEditId));
    EXPECT_FALSE(Enabled(&dialog, kAddressBookRemoveId));
}

TEST_F(AddressBookDialogTest, ButtonsAddEditAndRemoveAtTheService) {
    Seed(kBook);
    CPVAddressBookDialog dialog(nullptr, wxEmptyString, false, ProgramHost());
    dialog.Show();
    CPVeMailListCtrl* list = dialog.GetListCtrl();

    // Pressing Add opens the contact dialog modally and comes back only after it has closed, so
    // the typing must be queued beforehand.
    driver->Then(TypeContact("c@x.yy", "Carl", "third"));
    DialogDriver::Press(&dialog, kAddressBookAddId);
    EXPECT_THAT(ServiceBook(), ElementsAre("Bert|b@x.yy|second", "anna|a@x.yy|first", "Carl|c@x.yy|third"));

    Select(*list, 0);  // anna
    // No address is passed, because the field is read-only for an existing contact. The service
    // must find the contact by that address and keep its place in the book.
    driver->Then(TypeContact(nullptr, "Anna", "changed"));
    DialogDriver::Press(&dialog, kAddressBookEditId);
    EXPECT_THAT(ServiceBook(), ElementsAre("Bert|b@x.yy|second", "Anna|a@x.yy|changed", "Carl|c@x.yy|third"));

    // Removing asks for no confirmation.
    for (long row = 0; row < list->GetItemCount(); ++row) {
        // State 0 under the selected mask clears that bit. Without this, anna could still be
        // selected from the edit and would be removed along with the other two.
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    // Rows 1 and 2 are Bert and Carl, so one press has to remove several contacts and leave only
    // Anna.
    Select(*list, 1);
    Select(*list, 2);
    DialogDriver::Press(&dialog, kAddressBookRemoveId);
    EXPECT_THAT(ServiceBook(), ElementsAre("Anna|a@x.yy|changed"));
    EXPECT_EQ(Rows(*list), std::vector<std::string>{"Anna|a@x.yy|changed"});
    EXPECT_THAT(driver->messageBoxes, IsEmpty());
    // Whether a row is selected after the reload is left open; the test only asks that the button
    // agrees with the list.
    EXPECT_EQ(list->HasSelection(), Enabled(&dialog, kAddressBookRemoveId));
}

TEST_F(AddressBookDialogTest, SelectModeReturnsCheckedAndUnknownAddresses) {
    Seed(kBook);
    // The first address is not in the book and so has no row to check. It has to be carried along
    // unseen, or opening the book would lose a recipient typed by hand.
    CPVAddressBookDialog dialog(nullptr, "zz@out.side,b@x.yy", true, ProgramHost());
    CPVeMailListCtrl* list = dialog.GetListCtrl();
    EXPECT_EQ(0, list->GetRowCheck(0));  // anna
    EXPECT_EQ(1, list->GetRowCheck(1));  // Bert
    EXPECT_EQ("zz@out.side,b@x.yy", pvtest::Utf8(dialog.GetSelectedContacts()));
    list->ToggleCheck(0);
    // Addresses passed in keep their order at the front, and a newly checked contact is added at
    // the end, even though anna's row comes before Bert's.
    EXPECT_EQ("zz@out.side,b@x.yy,a@x.yy", pvtest::Utf8(dialog.GetSelectedContacts()));
}

TEST_F(AddressBookDialogTest, OpensWithAnEmptyListWhenTheFirstLoadFails) {
    Seed(kBook);
    pvlocal::RequestMatch match;
    match.rest_method = "addressbook.list";
    // The reply has HTTP status 200 and reports the failure in its body, so the dialog must look
    // at the content. It is queued before the dialog exists because the constructor makes the
    // request.
    Service().Faults().AnswerNext(200, FailureReply(11, "Not found"), "text/xml", 1, match);
    CPVAddressBookDialog dialog(nullptr, "typed@x.yy", true, ProgramHost());
    EXPECT_EQ(0, dialog.GetListCtrl()->GetItemCount());
    EXPECT_EQ(1u, driver->messageBoxes.size());
    // With no rows loaded, the address counts as unknown and is handed back untouched.
    EXPECT_EQ("typed@x.yy", pvtest::Utf8(dialog.GetSelectedContacts()));
}

TEST_F(AddressBookDialogTest, OpenAddressBookShowsManageModeOverTheFrame) {
    Seed(kBook);
    // Starts at an impossible count, so the test also fails if no dialog opens and the step below
    // never runs.
    int rows = -1;
    std::string label;
    driver->Then([&](wxDialog* d) {
        auto* dialog = dynamic_cast<CPVAddressBookDialog*>(d);
        ASSERT_NE(nullptr, dialog);
        rows = dialog->GetListCtrl()->GetItemCount();
        label = Labels(d).at(0);
        EXPECT_EQ(frame, d->GetParent());
        d->EndModal(wxID_OK);
    });
    OpenAddressBook(frame, ProgramHost());
    EXPECT_EQ(2, rows);
    EXPECT_EQ("Add/Edit/Remove contacts:", label);
}

// The frame's address-book command (14691, F11) with this hook as its part.
TEST_F(AddressBookDialogTest, FrameCommandOpensTheAddressBookThroughTheHook) {
    Seed(kBook);
    PVMainGUIParts parts = wxGetApp().MakeMainGUIParts();
    parts.built.addressBook = true;
    // The hook receives the host as a pointer but OpenAddressBook wants a reference, so the frame
    // must pass a host that is not null.
    parts.showAddressBook = [](wxWindow* parent, PVAddressBookHost* host) { OpenAddressBook(parent, *host); };
    auto* own = new CPVMainGUI("Trovel", wxDefaultPosition, wxSize(600, 400), parts);
    // The new frame stands in for the fixture's one during the test, so the application has to
    // know it before the command is sent.
    wxGetApp().SetCPVMainGUI(own);
    std::vector<std::string> rows;
    driver->Then([&rows, own](wxDialog* d) {
        auto* dialog = dynamic_cast<CPVAddressBookDialog*>(d);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(own, d->GetParent());
        rows = Rows(*dialog->GetListCtrl());
        d->EndModal(wxID_CANCEL);
    });
    wxCommandEvent command(wxEVT_MENU, 14691);
    command.SetEventObject(own);
    // The event goes straight to the frame's handler, which tests the command itself without
    // relying on a menu or key press.
    own->GetEventHandler()->ProcessEvent(command);
    EXPECT_THAT(rows, ElementsAre("anna|a@x.yy|first", "Bert|b@x.yy|second"));
    EXPECT_EQ(1, CountMethod("addressbook.list"));
    // The fixture's frame is put back before the other is destroyed, so the application never
    // refers to a window on its way out.
    wxGetApp().SetCPVMainGUI(frame);
    own->Destroy();
}

TEST_F(AddressBookDialogTest, OpenAddressBookWithoutASessionOpensNothing) {
    // Empty login data stands for having no session.
    wxGetApp().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    bool opened = false;
    // The step is there for the failing case: a dialog opened by mistake is recorded and closed at
    // once instead of waiting for input.
    driver->Then([&opened](wxDialog* d) {
        opened = true;
        d->EndModal(wxID_OK);
    });
    OpenAddressBook(frame, ProgramHost());
    EXPECT_FALSE(opened);
    // The refusal has to come before any request is made, and it leaves its trace in the log
    // rather than in the exit code.
    EXPECT_THAT(Methods(), IsEmpty());
    EXPECT_EQ(0, App().GetExitCode());
    EXPECT_NE(std::string::npos, NewLogText().find("Addressbook: not opened without a session\n"));
}

// --- send-links dialog ---

using SendLinksDialogTest = AddressBookWindowTest;

struct TitleCase {
    int files;
    int folders;
    const char* title;
};

TEST_F(SendLinksDialogTest, TitleAndSummaryFromTheCounts) {
    // Which kinds are present picks the title, not how many: files alone, folders alone, or the
    // general wording as soon as both counts are above zero.
    const TitleCase cases[] = {
        {1, 0, "Send file link(s)"},
        {2, 0, "Send file link(s)"},
        {2, 1, "Send links"},
        {0, 3, "Send folder link(s)"},
    };
    for (const TitleCase& c : cases) {
        CPVSendLinksDialog dialog(frame, c.files, c.folders, ProgramHost());
        EXPECT_EQ(c.title, pvtest::Utf8(dialog.GetTitle()));
        const std::vector<std::string> labels = Labels(&dialog);
        ASSERT_EQ(2u, labels.size());
        // A find result of 0 means the summary starts with these words; the part with the counts
        // is not pinned down.
        EXPECT_EQ(0u, labels[0].find("You have selected to send ")) << labels[0];
        EXPECT_EQ("Message (optional): ", labels[1]);
        EXPECT_NE(nullptr, dialog.FindWindow(kSendLinksAddressBookId));
    }
}

struct RecipientsCase {
    const char* typed;
    const char* box;  // "" when accepted
    const char* recipients;
};

TEST_F(SendLinksDialogTest, RecipientsAreCheckedAndComeBackWithoutBlanks) {
    const RecipientsCase cases[] = {
        {"a@x.yy, b@x.yy", "", "a@x.yy,b@x.yy"},
        {" a@x.yy ,,b@x.yy ", "", "a@x.yy,,b@x.yy"},
        {"", "You must enter at least one email address.", ""},
        {"   ", "You must enter at least one email address.", ""},
        {",,", "You must enter at least one email address.", ""},
        {"a@x", "\"a@x\" is not a valid email address.", ""},
        {"a@x.yy, b@x", "\"b@x\" is not a valid email address.", ""},
    };
    for (const RecipientsCase& c : cases) {
        driver->messageBoxes.clear();
        CPVSendLinksDialog dialog(frame, 1, 0, ProgramHost());
        std::string kept;
        driver->Then([&c](wxDialog* d) {
            Field(d, "Recipient email addresses (comma separated): ")->ChangeValue(c.typed);
            DialogDriver::Press(d, wxID_OK);
        });
        if (*c.box != '\0') {
            driver->Then([&kept](wxDialog* d) {
                kept = pvtest::Utf8(Field(d, "Recipient email addresses (comma separated): ")->GetValue());
                d->EndModal(wxID_CANCEL);
            });
        }
        const int result = dialog.ShowModal();
        if (*c.box == '\0') {
            EXPECT_EQ(wxID_OK, result) << c.typed;
            EXPECT_THAT(driver->messageBoxes, IsEmpty());
        } else {
            EXPECT_EQ(wxID_CANCEL, result) << c.typed;
            EXPECT_THAT(driver->messageBoxes, ElementsAre(c.box));
            // A refusal leaves the field as typed, blanks included; the tidied list exists only
            // after an accepted OK.
            EXPECT_EQ(c.typed, kept);
        }
        EXPECT_EQ(c.recipients, pvtest::Utf8(dialog.GetRecipients())) << c.typed;
    }
}

// Opens the dialog, types a message and ends it with `button`; the dialog
// remembers on its way out.
void SendMessage(DialogDriver& driver, wxWindow* parent, const wxString& message, int button) {
    CPVSendLinksDialog dialog(parent, 1, 1, ProgramHost());
    driver.Then([message, button](wxDialog* d) {
        Field(d, "Recipient email addresses (comma separated): ")->ChangeValue("a@x.yy");
        Field(d, "Message (optional): ")->ChangeValue(message);
        // OK goes through the real button so that the dialog's own checks run. Other codes simply
        // end the dialog.
        if (button == wxID_OK) {
            DialogDriver::Press(d, wxID_OK);
        } else {
            d->EndModal(button);
        }
    });
    dialog.ShowModal();
}

std::vector<std::string> StoredMessages() {
    wxConfigBase* config = wxConfigBase::Get();
    std::vector<std::string> stored;
    // Looks two slots past the ten that are expected, so a list that grew too long would show up.
    // Unused slots are skipped rather than reported as empty messages.
    for (int i = 0; i < 12; ++i) {
        const wxString key =
            wxString::Format("SavedEMailMessagesFor%s/MailMessage%i", pvtest::LocalServiceTest::kEmail, i);
        if (config->HasEntry(key)) {
            stored.push_back(pvtest::Utf8(config->Read(key)));
        }
    }
    return stored;
}

TEST_F(SendLinksDialogTest, MessagesRememberedOnlyAfterOkWithAText) {
    // Cancelled and empty messages leave no entry. After "second\nline" the list holds that and
    // then "first"; sending "first" again moves it to the front instead of storing it twice.
    SendMessage(*driver, frame, "first", wxID_OK);
    SendMessage(*driver, frame, "cancelled", wxID_CANCEL);
    SendMessage(*driver, frame, "", wxID_OK);
    SendMessage(*driver, frame, "second\nline", wxID_OK);
    SendMessage(*driver, frame, "first", wxID_OK);
    EXPECT_THAT(StoredMessages(), ElementsAre("first", "second\nline"));
    // Ten new messages fill the list, newest first, and push out both older ones.
    for (int i = 0; i < 10; ++i) {
        SendMessage(*driver, frame, wxString::Format("m%d", i), wxID_OK);
    }
    EXPECT_THAT(StoredMessages(), ElementsAre("m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2", "m1", "m0"));
}

TEST_F(SendLinksDialogTest, ChoiceOffersSavedMessagesAndRestoresThemExactly) {
    const wxString messages[] = {
        "0123456789",       "two\nlines, $HOME and %s",       "   leading blanks",
        wxString('x', 400), wxString(wxUniChar(0x4e00), 300),
    };
    // Saved oldest first, so the last message, the 300 wide characters, appears at index 1 and the
    // first one at index 5.
    for (const wxString& message : messages) {
        SendMessage(*driver, frame, message, wxID_OK);
    }
    CPVSendLinksDialog dialog(frame, 0, 1, ProgramHost());
    auto* choice = dynamic_cast<wxChoice*>(dialog.FindWindow(kSendLinksSavedMessagesId));
    ASSERT_NE(nullptr, choice);
    // Five messages plus the prompt in front make six.
    ASSERT_EQ(6u, choice->GetCount());
    EXPECT_EQ(0, choice->GetSelection());
    EXPECT_EQ("- Select a previously used message -", pvtest::Utf8(choice->GetString(0)));
    // Newest first.
    EXPECT_TRUE(choice->GetString(1).EndsWith(" (...)"));
    // The label has to be shorter than its message, ending included: below 300 characters here and
    // below 400 for the next.
    EXPECT_LT(choice->GetString(1).length(), 300u);
    EXPECT_TRUE(choice->GetString(2).EndsWith(" (...)"));
    EXPECT_LT(choice->GetString(2).length(), 400u);
    EXPECT_EQ("   leading blanks", pvtest::Utf8(choice->GetString(3)));
    // A line break is shown as a blank, because an entry has one line. The stored text keeps the
    // break, which choosing the entry brings back below.
    EXPECT_EQ("two lines, $HOME and %s", pvtest::Utf8(choice->GetString(4)));
    EXPECT_EQ("0123456789", pvtest::Utf8(choice->GetString(5)));

    wxTextCtrl* field = Field(&dialog, "Message (optional): ");
    // SetSelection alone sends no event, so the one a user's choice would cause is built and
    // delivered by hand.
    const auto choose = [&](int index) {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, kSendLinksSavedMessagesId);
        event.SetInt(index);
        event.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(event);
        return field->GetValue();
    };
    EXPECT_EQ("two\nlines, $HOME and %s", pvtest::Utf8(choose(4)));
    EXPECT_EQ("   leading blanks", pvtest::Utf8(choose(3)));
    // The first item changes nothing.
    EXPECT_EQ("   leading blanks", pvtest::Utf8(choose(0)));
}

TEST_F(SendLinksDialogTest, UserNameWithSlashLeavesTheSavedQueueAlone) {
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("QueuedFiles/File0000", "a queued transfer");
    // wxConfig reads slashes as group separators and two dots as the parent group. Put unchanged
    // into a key, this name would lead out of the saved messages and into the QueuedFiles group
    // written above.
    config->Write("UserName", "a/../../QueuedFiles");
    SendMessage(*driver, frame, "hello", wxID_OK);
    EXPECT_EQ("a queued transfer", pvtest::Utf8(config->Read("QueuedFiles/File0000", "")));
    CPVSendLinksDialog dialog(frame, 1, 0, ProgramHost());
    auto* choice = dynamic_cast<wxChoice*>(dialog.FindWindow(kSendLinksSavedMessagesId));
    // The prompt and one message: the text was still saved, and a second dialog finds it under the
    // same user name.
    ASSERT_EQ(2u, choice->GetCount());
    EXPECT_EQ("hello", pvtest::Utf8(choice->GetString(1)));
}

TEST_F(SendLinksDialogTest, AddressBookButtonHandsBackChecksEvenOnCancel) {
    Seed(kBook);
    CPVSendLinksDialog dialog(frame, 1, 0, ProgramHost());
    wxTextCtrl* recipients = Field(&dialog, "Recipient email addresses (comma separated): ");
    // The stray blanks and capitals are deliberate: Bert must be recognised whatever the case,
    // while the spelling typed here is what comes back.
    recipients->ChangeValue(" zz@out.side , B@X.YY");
    std::string preselected;
    driver->Then([&preselected](wxDialog* d) {
        auto* book = dynamic_cast<CPVAddressBookDialog*>(d);
        ASSERT_NE(nullptr, book);
        CPVeMailListCtrl* list = book->GetListCtrl();
        EXPECT_TRUE(list->IsCheckable());
        EXPECT_EQ(1, list->GetRowCheck(1));  // Bert, checked in another case
        list->ToggleCheck(0);                // anna
        d->EndModal(wxID_CANCEL);
    });
    DialogDriver::Press(&dialog, kSendLinksAddressBookId);
    EXPECT_EQ("zz@out.side,B@X.YY,a@x.yy", pvtest::Utf8(recipients->GetValue()));
}

TEST_F(SendLinksDialogTest, AddressBookThatFailsToLoadKeepsTheTypedRecipients) {
    // The fault waits for the next list request, which is made when the button opens the book, not
    // when the send-links dialog is built.
    pvlocal::RequestMatch match;
    match.rest_method = "addressbook.list";
    Service().Faults().AnswerNext(200, FailureReply(11, "Not found"), "text/xml", 1, match);
    CPVSendLinksDialog dialog(frame, 1, 0, ProgramHost());
    wxTextCtrl* recipients = Field(&dialog, "Recipient email addresses (comma separated): ");
    recipients->ChangeValue("a@x.yy, b@x.yy");
    driver->Then([](wxDialog* d) { d->EndModal(wxID_OK); });
    DialogDriver::Press(&dialog, kSendLinksAddressBookId);
    // The failed load leaves a book without rows, so both addresses pass through as unknown ones
    // and only lose the blank between them.
    EXPECT_EQ("a@x.yy,b@x.yy", pvtest::Utf8(recipients->GetValue()));
}

// The remote browser's send action: the dialog, then one mail with the file
// links and one with the folder links through the program's client object.
TEST_F(SendLinksDialogTest, AfterOkTheTwoMailsReachTheService) {
    std::string fileid;
    std::string folderid;
    // The file and folder are created in the service first, so the mails refer to ids it knows.
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        fileid = model.Transfers().AddFile(kEmail, "report.pdf", "bytes").id;
        folderid = model.Content().AddFolder(pvlocal::OwnerKey(kEmail), "Photos", "0").id;
    });
    wxString recipients;
    wxString message;
    {
        CPVSendLinksDialog dialog(frame, 1, 1, ProgramHost());
        driver->Then([](wxDialog* d) {
            Field(d, "Recipient email addresses (comma separated): ")->ChangeValue("a@x.yy, b@x.yy");
            Field(d, "Message (optional): ")->ChangeValue("Look:\n$HOME 100%");
            DialogDriver::Press(d, wxID_OK);
        });
        ASSERT_EQ(wxID_OK, dialog.ShowModal());
        // Copied out before the block ends, because the dialog is gone by the time the mails are
        // sent.
        recipients = dialog.GetRecipients();
        message = dialog.GetMessage();
    }
    Service().ClearRequests();
    CPVTrovel& app = wxGetApp();
    app.GetAPI()->FilesSendMail(app.GetSession(), wxString::FromUTF8(fileid), recipients, message);
    app.GetAPI()->FoldersSendMail(app.GetSession(), wxString::FromUTF8(folderid), recipients, message);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The mails are sent on other threads, so the test waits until none is left. No event loop is
    // running here, so pending events are processed by hand, and the 60 second limit turns a hang
    // into a failure.
    while (app.GetLiveThreadCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        app.ProcessPendingEvents();
        wxMilliSleep(1);
    }
    ASSERT_EQ(0, app.GetLiveThreadCount());
    const std::vector<pvlocal::SentMail> mails =
        Service().WithModel([](pvlocal::ServiceModel& model) { return model.Content().Mails(); });
    ASSERT_EQ(2u, mails.size());
    std::vector<std::string> seen;
    for (const pvlocal::SentMail& mail : mails) {
        seen.push_back(mail.kind + "|" + mail.id + "|" + mail.emails + "|" + mail.message);
    }
    // The two mails may arrive in either order. Sorting makes it fixed, with "file" before
    // "folder".
    std::sort(seen.begin(), seen.end());
    EXPECT_THAT(seen, ElementsAre("file|" + fileid + "|a@x.yy,b@x.yy|Look:\n$HOME 100%",
                                  "folder|" + folderid + "|a@x.yy,b@x.yy|Look:\n$HOME 100%"));
}

}  // namespace
