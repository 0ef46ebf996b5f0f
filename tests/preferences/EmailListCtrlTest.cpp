/*
 * Drives the address book list against a local service and compares its rows, requests, message
 * boxes, log text and exit code with what is expected. The usual path is to seed the service or
 * set a fault, build a ListHost, call Populate(), clear the recorded requests, act on the list and
 * compare. Four tables hold the loading, editing, checking and preselection cases, and single
 * tests cover the rest. A step for the dialog driver must be queued before the call that opens the
 * dialog, because that call returns only after the dialog has closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <functional>
#include <memory>

#include "AddressBookWindowFixture.h"
#include "ContentStore.h"
#include "FaultSwitches.h"
#include "PVeMailListCtrl.h"
#include "libparcelviaapi.h"

namespace {

using pvlocal::StoredContact;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The box is compared as a whole, so the blanks at the ends of the joined pieces matter. The box
// never carries the service's own reason; that goes to the log.
const char* const kLoadError =
    "Error retrieving the addressbook. Please retry the operation and contact Parcelvia if this problem "
    "persists "
    "after 24h.";

// Stored out of name order on purpose of the check: the expected rows are anna, Bert and then the
// name with the non-ASCII first letter. The last contact has no description, so its row text ends
// in "|".
const std::vector<StoredContact> kThree = {
    {"b@x.yy", "Bert", "second", 0},
    {"a@x.yy", "anna", "first", 0},
    {"c@x.yy", "\xc3\x96laf", "", 0},
};

// A list inside a dialog of its own, as the address book holds it.
class ListHost {
public:
    // The list is a child of the dialog, and wxWidgets deletes children along with their parent,
    // so nothing here deletes the list itself.
    explicit ListHost(bool checkable, const wxString& preselected = wxString()) {
        dialog = new wxDialog(nullptr, wxID_ANY, "host");
        list = new CPVeMailListCtrl(dialog, checkable, preselected, wxGetApp().GetAddressBookHost());
        dialog->Show();
    }
    // Destroy() rather than delete, because a top-level window may still have events pending;
    // wxWidgets frees it once they are handled.
    ~ListHost() { dialog->Destroy(); }
    // A copy would hold the same dialog and destroy it a second time.
    ListHost(const ListHost&) = delete;
    ListHost& operator=(const ListHost&) = delete;

    wxDialog* dialog = nullptr;
    CPVeMailListCtrl* list = nullptr;
};

// --- loading ---

// The client library tries a request that got no reply again: any number of
// attempts.
constexpr int kAnyCount = -1;

struct PopulateCase;
// GoogleTest finds this through the namespace of the case type and prints the case by name.
// Without it, a failure would show the raw bytes of the struct.
void PrintTo(const PopulateCase& c, std::ostream* os);
// `arrange` brings the service or the account into the wanted state before the list exists; the
// other fields tell what must hold after one Populate(true).
struct PopulateCase {
    const char* name;
    std::function<void(AddressBookWindowTest&)> arrange;
    std::vector<std::string> rows;
    std::vector<std::string> boxes;
    int lists;   // addressbook.list requests
    int logins;  // auth.login requests
    int exitcode;
    const char* logline;  // expected in the debug log ("" for none)
    bool hasdata;
};

// The window fixture already brings the test base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class PopulateTest : public AddressBookWindowTest, public ::testing::WithParamInterface<PopulateCase> {};

TEST_P(PopulateTest, ServiceStateToRows) {
    const PopulateCase& c = GetParam();
    c.arrange(*this);
    ListHost host(false);
    host.list->Populate(true);
    EXPECT_EQ(c.rows, Rows(*host.list));
    EXPECT_EQ(c.boxes, driver->messageBoxes) << NewLogText();
    // A request without a reply is repeated by the client library, so such a case asks only for at
    // least one. The other cases demand the exact number, which also catches a needless second
    // load.
    if (c.lists == kAnyCount) {
        EXPECT_GE(CountMethod("addressbook.list"), 1);
    } else {
        EXPECT_EQ(c.lists, CountMethod("addressbook.list"));
    }
    EXPECT_EQ(c.logins, CountMethod("auth.login"));
    EXPECT_EQ(c.exitcode, App().GetExitCode()) << NewLogText();
    EXPECT_EQ(c.hasdata, host.list->HasAddressBookData());
    // Holds for each case, failed loads included: the list must not stay disabled after an error.
    EXPECT_TRUE(host.list->IsEnabled());
    if (*c.logline != '\0') {
        EXPECT_THAT(NewLogText(), HasSubstr(c.logline));
    }
}

// The exit code tells the kinds of failure apart: 0 when the service answered, even with a
// refusal, -2 when not logged in and -3 when no reply came. An empty book is a successful load, so
// it has data but no rows; a missing login sends no request and shows no box.
const PopulateCase kPopulateCases[] = {
    {"NormalBook",
     [](AddressBookWindowTest& t) { t.Seed(kThree); },
     {"anna|a@x.yy|first", "Bert|b@x.yy|second", "\xc3\x96laf|c@x.yy|"},
     {},
     1,
     0,
     0,
     "",
     true},
    {"EmptyBook", [](AddressBookWindowTest&) {}, {}, {}, 1, 0, 0, "", true},
    {"ExpiredOnceLogsInAgainWithThePasswordInMemory",
     [](AddressBookWindowTest& t) {
         t.Seed(kThree);
         // A failed ASSERT leaves only this function, not the test that called it; the test goes
         // on and reports its own mismatches too.
         ASSERT_TRUE(t.Service().ExpireSession(t.session));
     },
     {"anna|a@x.yy|first", "Bert|b@x.yy|second", "\xc3\x96laf|c@x.yy|"},
     {},
     2,
     1,
     0,
     "",
     true},
    {"ExpiredTwice",
     [](AddressBookWindowTest& t) {
         t.Seed(kThree);
         pvlocal::RequestMatch match;
         // Limited to this method so that the login between the two list requests gets its normal
         // reply. Both list requests are refused, which gives two lists, one login and no third
         // attempt.
         match.rest_method = "addressbook.list";
         t.Service().Faults().AnswerNext(200, AddressBookWindowTest::FailureReply(7, "Session expired"),
                                         "text/xml", 2, match);
     },
     {},
     {kLoadError},
     2,
     1,
     0,
     "Error retrieving addressbook: Session expired",
     false},
    {"NotLoggedIn",
     [](AddressBookWindowTest&) { wxGetApp().GetServices().account.SetAuthInfo(libpvapi::AuthInfo()); },
     {},
     {},
     0,
     0,
     -2,
     "WARNING: Getting addressbook list while disconnected\n",
     false},
    {"NoReply",
     [](AddressBookWindowTest& t) {
         pvlocal::RequestMatch match;
         match.rest_method = "addressbook.list";
         // Each attempt has to fail. If the fault ended after the first one, a repeated attempt
         // could succeed and the load would look normal.
         t.Service().Faults().FailNext(500, pvlocal::kEveryRequest, match);
     },
     {},
     {kLoadError},
     kAnyCount,
     0,
     -3,
     "Error retrieving addressbook: ",
     false},
    {"ServiceRefusal",
     [](AddressBookWindowTest& t) {
         pvlocal::RequestMatch match;
         match.rest_method = "addressbook.list";
         // Unlike the expired session, this refusal leads to no login and no second request, hence
         // one list and no login.
         t.Service().Faults().AnswerNext(200, AddressBookWindowTest::FailureReply(11, "Not found"),
                                         "text/xml", 1, match);
     },
     {},
     {kLoadError},
     1,
     0,
     0,
     "Error retrieving addressbook: Not found",
     false},
};

INSTANTIATE_TEST_SUITE_P(States, PopulateTest, ::testing::ValuesIn(kPopulateCases),
                         [](const ::testing::TestParamInfo<PopulateCase>& info) { return info.param.name; });

using EmailListTest = AddressBookWindowTest;

TEST_F(EmailListTest, ReLoginUsesStoredNameAndPasswordInMemory) {
    Seed(kThree);
    ASSERT_TRUE(Service().ExpireSession(session));
    // Erased at login because "SavePassword" is "No".
    wxConfigBase::Get()->DeleteEntry("UserPassword");
    // The blanks around the stored name must be gone in the login request, which is compared with
    // the bare address below.
    wxConfigBase::Get()->Write("UserName", wxString("  ") + kEmail + " ");
    ListHost host(false);
    host.list->Populate(false);
    ASSERT_EQ(3, host.list->GetItemCount());
    const pvlocal::RecordedRequest login = LastRequest("auth.login");
    EXPECT_EQ(kEmail, login.Param("user_name"));
    EXPECT_NE(session, wxGetApp().GetSession());
    // The whole sequence is fixed: the refused list request, a token, the login with it and the
    // list request again.
    EXPECT_THAT(Methods(),
                ElementsAre("addressbook.list", "auth.createToken", "auth.login", "addressbook.list"));
}

TEST_F(EmailListTest, FailedLoadDisablesAddEditAndDelete) {
    Seed(kThree);
    pvlocal::RequestMatch match;
    match.rest_method = "addressbook.list";
    // Two refusals, so that the load still fails if the list logs in and asks once more.
    Service().Faults().AnswerNext(200, AddressBookWindowTest::FailureReply(6, "Invalid session"), "text/xml",
                                  2, match);
    ListHost host(false);
    host.list->Populate(true);
    ASSERT_EQ(0, host.list->GetItemCount());
    // Drops what the load recorded, so that any request or box found below comes from the four
    // calls on the failed list.
    Service().ClearRequests();
    driver->messageBoxes.clear();
    // No dialog may open: the driver would type into it.
    driver->Then(TypeContact("new@x.yy", "New", ""));
    host.list->AppendContact();
    // -1 stands for the first selected row and 0 for the top row; neither may open the dialog
    // while the list has no data.
    host.list->EditContact(-1);
    host.list->EditContact(0);
    host.list->DeleteContacts();
    EXPECT_THAT(Methods(), IsEmpty());
    EXPECT_THAT(driver->messageBoxes, IsEmpty());
    EXPECT_EQ(3u, ServiceBook().size());
}

TEST_F(EmailListTest, ColumnWidthsPersist) {
    wxConfigBase* config = wxConfigBase::Get();
    {
        // The inner block ends the first list before the second one is built, so the second can
        // take its widths only from the configuration.
        ListHost host(false);
        EXPECT_EQ(175, host.list->GetColumnWidth(0));
        EXPECT_EQ(160, host.list->GetColumnWidth(1));
        EXPECT_EQ(220, host.list->GetColumnWidth(2));
        host.list->SetColumnWidth(1, 99);
        host.list->SetColumnWidth(2, 111);
        host.list->SaveColumnWidths();
    }
    EXPECT_EQ(99, config->ReadLong("EmailCtrlHeaders/Column1", 0));
    // These two overwrite what was just saved. Column 0 gets the special value 0, and for column 2
    // the stored -2 is ignored, so it returns to its default of 220 and not to the saved 111.
    config->Write("EmailCtrlHeaders/Column0", 0L);
    config->Write("EmailCtrlHeaders/Column2", -2L);
    ListHost host(false);
    // 0 leaves the toolkit's width.
    EXPECT_NE(175, host.list->GetColumnWidth(0));
    EXPECT_EQ(99, host.list->GetColumnWidth(1));
    EXPECT_EQ(220, host.list->GetColumnWidth(2));
    // Saving and reading the widths must leave the configuration's current path alone, or relative
    // keys read later would be looked up in the wrong group.
    EXPECT_EQ("", std::string(config->GetPath().utf8_str()));
}

// --- adding, editing, deleting ---

struct EditCase;
void PrintTo(const EditCase& c, std::ostream* os);
// `act` gets the fixture and a list already loaded with two contacts. Both `rows` and `book` are
// checked, because the list and the service could drift apart after a change.
struct EditCase {
    const char* name;
    std::function<void(AddressBookWindowTest&, CPVeMailListCtrl&)> act;
    std::vector<std::string> requests;  // methods sent after loading (each retry counted once)
    std::vector<std::string> boxes;
    std::vector<std::string> rows;
    std::vector<std::string> book;  // the service's address book afterwards
    const char* logline;            // expected in the debug log, "" for nothing logged
    int exitcode;
};

class ContactEditTest : public AddressBookWindowTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ContactEditTest, TypedValuesAndAnswersToRequestsAndRows) {
    const EditCase& c = GetParam();
    Seed({{"b@x.yy", "Bert", "second", 0}, {"a@x.yy", "anna", "first", 0}});
    ListHost host(false);
    host.list->Populate(true);
    ASSERT_EQ(2, host.list->GetItemCount());
    // From here on only the requests of the action count, so the load doesn't appear in
    // `requests`.
    Service().ClearRequests();
    c.act(*this, *host.list);
    // Repeated attempts are folded into one, which lets the cases without a reply name their
    // requests exactly too.
    EXPECT_EQ(c.requests, DistinctMethods());
    EXPECT_EQ(c.boxes, driver->messageBoxes) << NewLogText();
    EXPECT_EQ(c.rows, Rows(*host.list));
    EXPECT_EQ(c.book, ServiceBook());
    EXPECT_EQ(c.exitcode, App().GetExitCode()) << NewLogText();
    EXPECT_TRUE(host.list->IsEnabled());
    const std::string log = NewLogText();
    // The text covers the whole test, loading included, so a case that expects no log line also
    // proves that the load logged nothing about the address book.
    if (*c.logline == '\0') {
        EXPECT_THAT(log, Not(HasSubstr("addressbook")));
    } else {
        EXPECT_THAT(log, HasSubstr(c.logline));
    }
}

void Add(AddressBookWindowTest& t, CPVeMailListCtrl& list, const char* email, const char* name,
         const char* description) {
    // Queued first, since AppendContact() runs the dialog and comes back only when the driver has
    // closed it.
    t.driver->Then(AddressBookWindowTest::TypeContact(email, name, description));
    list.AppendContact();
}

void FailNextOf(AddressBookWindowTest& t, const char* method) {
    pvlocal::RequestMatch match;
    match.rest_method = method;
    // Applies to every attempt, so the client library's retries can't get past the fault. Requests
    // of other methods are still answered.
    t.Service().Faults().FailNext(500, pvlocal::kEveryRequest, match);
}

// The same two contacts in two orders: the list sorts by name without regard to case, while the
// service keeps the order in which they were stored.
const std::vector<std::string> kRowsBefore = {"anna|a@x.yy|first", "Bert|b@x.yy|second"};
const std::vector<std::string> kBookBefore = {"Bert|b@x.yy|second", "anna|a@x.yy|first"};

const EditCase kEditCases[] = {
    {"AddNew",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) { Add(t, l, "c@x.yy", " Carl ", "third"); },
     {"addressbook.add"},
     {},
     {" Carl |c@x.yy|third", "anna|a@x.yy|first", "Bert|b@x.yy|second"},
     {"Bert|b@x.yy|second", "anna|a@x.yy|first", " Carl |c@x.yy|third"},
     "",
     0},
    {"AddExisting",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) { Add(t, l, "a@x.yy", "Again", ""); },
     {"addressbook.add"},
     {"Error adding the contact to the addressbook: The contact already exists."},
     kRowsBefore,
     kBookBefore,
     "",
     0},
    {"AddWithoutDotRefusedByTheDialog",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) { Add(t, l, "x@y", "X", ""); },
     {},
     {"You must enter a valid eMail."},
     kRowsBefore,
     kBookBefore,
     "",
     0},
    {"AddWithCommaRefusedByTheDialog",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) { Add(t, l, "a,b@x.yy", "AB", ""); },
     {},
     {"You must enter a valid eMail."},
     kRowsBefore,
     kBookBefore,
     "",
     0},
    {"AddRefusedByTheService",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) { Add(t, l, ".@", "Dot", ""); },
     {"addressbook.add"},
     {"Error adding the contact to the addressbook: the email address is invalid."},
     kRowsBefore,
     kBookBefore,
     "Error adding a contact to the addressbook: Invalid e-mail address",
     0},
    {"AddFailed",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) {
         FailNextOf(t, "addressbook.add");
         Add(t, l, "c@x.yy", "Carl", "");
     },
     {"addressbook.add"},
     {"Error adding the contact to the addressbook. Please retry the operation."},
     kRowsBefore,
     kBookBefore,
     "Error adding a contact to the addressbook: ",
     -3},
    {"EditFirstSelected",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) {
         // Row 1 is Bert. Passing nullptr leaves the address as it is, and the new name Albert
         // moves the row above anna, while the service keeps the contact in its first place.
         AddressBookWindowTest::SelectRows(l, {1});
         t.driver->Then(AddressBookWindowTest::TypeContact(nullptr, "Albert", " desc "));
         l.EditContact(-1);
     },
     {"addressbook.update"},
     {},
     {"Albert|b@x.yy| desc ", "anna|a@x.yy|first"},
     {"Albert|b@x.yy| desc ", "anna|a@x.yy|first"},
     "",
     0},
    {"EditClearedDescriptionShowsWhatTheServiceKept",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) {
         // The service keeps the old description when an empty one is sent. The row must therefore
         // show "first" as stored, and not the empty text that was typed.
         t.driver->Then(AddressBookWindowTest::TypeContact(nullptr, "Anna", ""));
         l.EditContact(0);
     },
     {"addressbook.update"},
     {},
     {"Anna|a@x.yy|first", "Bert|b@x.yy|second"},
     {"Bert|b@x.yy|second", "Anna|a@x.yy|first"},
     "",
     0},
    {"EditCancelled",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) {
         t.driver->Then([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
         l.EditContact(0);
     },
     {},
     {},
     kRowsBefore,
     kBookBefore,
     "",
     0},
    {"EditFailed",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) {
         FailNextOf(t, "addressbook.update");
         // The typed values must not show in the row when the update fails; the old contact stays
         // on both sides.
         t.driver->Then(AddressBookWindowTest::TypeContact(nullptr, "Changed", "changed"));
         l.EditContact(0);
     },
     {"addressbook.update"},
     {"Error updating a contact in the addressbook. Please retry the operation."},
     kRowsBefore,
     kBookBefore,
     "Error editing a contact in the addressbook: ",
     -3},
    {"DeleteKeyWithTwoSelected",
     [](AddressBookWindowTest&, CPVeMailListCtrl& l) {
         AddressBookWindowTest::SelectRows(l, {0, 1});
         wxKeyEvent key(wxEVT_CHAR);
         key.m_keyCode = WXK_DELETE;
         // The event is handled inside ProcessEvent(), so the request has been sent and the rows
         // removed when this returns.
         key.SetEventObject(&l);
         l.GetEventHandler()->ProcessEvent(key);
     },
     {"addressbook.delete"},
     {},
     {},
     {},
     "",
     0},
    {"DeleteOneOfTwo",
     [](AddressBookWindowTest&, CPVeMailListCtrl& l) {
         AddressBookWindowTest::SelectRows(l, {1});
         l.DeleteContacts();
     },
     {"addressbook.delete"},
     {},
     {"anna|a@x.yy|first"},
     {"anna|a@x.yy|first"},
     "",
     0},
    {"DeleteWithNoneSelectedSendsNothing",
     [](AddressBookWindowTest&, CPVeMailListCtrl& l) {
         AddressBookWindowTest::SelectRows(l, {});
         l.DeleteContacts();
     },
     {},
     {},
     kRowsBefore,
     kBookBefore,
     "",
     0},
    {"DeleteFailed",
     [](AddressBookWindowTest& t, CPVeMailListCtrl& l) {
         FailNextOf(t, "addressbook.delete");
         // When the request fails both rows have to stay, so rows may go only after the service
         // has deleted the contacts.
         AddressBookWindowTest::SelectRows(l, {0, 1});
         l.DeleteContacts();
     },
     {"addressbook.delete"},
     {"Error deleting a contact from the addressbook. Please retry the operation."},
     kRowsBefore,
     kBookBefore,
     "Error deleting a contact from the addressbook: ",
     -3},
};

INSTANTIATE_TEST_SUITE_P(Actions, ContactEditTest, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST_F(EmailListTest, DeleteSendsTheSelectedAddressesInOneRequest) {
    Seed({{"b@x.yy", "Bert", "", 0}, {"a@x.yy", "anna", "", 0}, {"c@x.yy", "Carl", "", 0}});
    ListHost host(false);
    host.list->Populate(true);
    SelectRows(*host.list, {0, 1});
    Service().ClearRequests();
    host.list->DeleteContacts();
    EXPECT_EQ("a@x.yy,b@x.yy", LastRequest("addressbook.delete").Param("email"));
    EXPECT_EQ(Rows(*host.list), std::vector<std::string>{"Carl|c@x.yy|"});
}

TEST_F(EmailListTest, RefusedDelimitersNeverReachTheDeleteRequest) {
    Seed({{"b@x.yy", "Bert", "", 0}});
    ListHost host(false);
    host.list->Populate(true);
    // The dialog keeps "a,b@x.yy" from ever becoming a contact that a delete
    // of it would split into two addresses.
    driver->Then(TypeContact("a,b@x.yy", "AB", ""));
    host.list->AppendContact();
    EXPECT_EQ(1, host.list->GetItemCount());
    EXPECT_EQ(0, CountMethod("addressbook.add"));
}

TEST_F(EmailListTest, AltEnterEditsTheFocusedRowAndKeysAreSwallowedWhileUnusable) {
    Seed({{"b@x.yy", "Bert", "", 0}, {"a@x.yy", "anna", "", 0}});
    ListHost host(false);
    host.list->Populate(true);
    // Focus and selection are separate states. Only the focus is set here, so the dialog must take
    // its contact from the focused row, which is Bert.
    host.list->SetItemState(1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    Service().ClearRequests();
    wxString shown;
    // Capturing by reference works because the dialog opens and closes within ProcessEvent()
    // below, while `shown` still exists.
    driver->Then([&shown](wxDialog* d) {
        shown = static_cast<wxTextCtrl*>(wxWindow::FindWindowByName("email", d))->GetValue();
        d->EndModal(wxID_CANCEL);
    });
    wxKeyEvent altEnter(wxEVT_CHAR);
    altEnter.m_keyCode = WXK_RETURN;
    altEnter.m_altDown = true;
    host.list->GetEventHandler()->ProcessEvent(altEnter);
    EXPECT_EQ("b@x.yy", shown);

    // While the program is not running the Delete key does nothing.
    App().GetServices().account.SetRunning(false);
    // A row is selected so that the key would have something to delete if it were not swallowed.
    SelectRows(*host.list, {0});
    wxKeyEvent del(wxEVT_CHAR);
    del.m_keyCode = WXK_DELETE;
    host.list->GetEventHandler()->ProcessEvent(del);
    // Restored before the checks, so the rest of the test and the teardown find the account
    // running again.
    App().GetServices().account.SetRunning(true);
    EXPECT_EQ(0, CountMethod("addressbook.delete"));
    EXPECT_EQ(2, host.list->GetItemCount());
}

// --- sorting in the list ---

TEST_F(EmailListTest, ColumnClicksOnANewList) {
    Seed({{"b@x.yy", "Bert", "beta", 0}, {"a@x.yy", "anna", "", 0}, {"c@x.yy", "carl", "alpha", 0}});
    ListHost host(false);
    host.list->Populate(true);
    // Sends the event a header click would cause and returns the names from top to bottom, each
    // followed by a blank.
    const auto click = [&host](int column) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, host.list->GetId());
        event.m_col = column;
        event.SetEventObject(host.list);
        host.list->GetEventHandler()->ProcessEvent(event);
        std::string names;
        for (long row = 0; row < host.list->GetItemCount(); ++row) {
            names += std::string(host.list->GetItemText(row, 0).utf8_str()) + " ";
        }
        return names;
    };
    // A new list is already by name ascending: the first click descends.
    EXPECT_EQ("carl Bert anna ", click(0));
    EXPECT_EQ("anna Bert carl ", click(0));
    // A different column starts ascending again, here by address: a, b, c.
    EXPECT_EQ("anna Bert carl ", click(1));
    EXPECT_EQ("carl Bert anna ", click(1));
    // The empty description stays last both ways.
    EXPECT_EQ("carl Bert anna ", click(2));
    // Descending by description puts "beta" before "alpha", and anna, who has none, still comes
    // last.
    EXPECT_EQ("Bert carl anna ", click(2));
    EXPECT_EQ(4, host.list->GetSortOrder());
}

// --- selection of a checkable list ---

// A click on a row's check image as the mouse makes it: on the window of the
// rows inside the list, which hands it on to the list.
void ClickCheckImage(wxListCtrl& list, long row) {
    wxRect rect;
    // A failed ASSERT returns from this helper only, and the calling test continues without the
    // click.
    ASSERT_TRUE(list.GetItemRect(row, rect, wxLIST_RECT_ICON));
    // The rows' window is the list's tallest child (the other one is the
    // column header); item rectangles are in the list's own coordinates.
    wxWindow* rows = nullptr;
    for (wxWindow* child : list.GetChildren()) {
        if (rows == nullptr || child->GetSize().GetHeight() > rows->GetSize().GetHeight()) {
            rows = child;
        }
    }
    ASSERT_NE(nullptr, rows);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    // Goes four pixels into the image and changes from the list's coordinates to those of the
    // rows' window. With an image at y 30 and that window at y 24, the click lands at 30 + 4 - 24
    // = 10.
    click.SetPosition(rect.GetPosition() + wxPoint(4, 4) - rows->GetPosition());
    click.SetEventObject(rows);
    click.m_leftDown = true;
    rows->GetEventHandler()->ProcessEvent(click);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(click.GetPosition());
    release.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(release);
}

struct CheckCase;
void PrintTo(const CheckCase& c, std::ostream* os);
struct CheckCase {
    const char* name;
    const char* preselected;
    std::vector<long> clicks;  // rows whose check image is clicked (rows sorted by name)
    std::vector<int> checksbefore;
    const char* expected;
};

class CheckableListTest : public AddressBookWindowTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckableListTest, ChecksToSelectionText) {
    const CheckCase& c = GetParam();
    Seed({{"b@x.yy", "Bert", "", 0}, {"a@x.yy", "anna", "", 0}, {"c@x.yy", "carl", "", 0}});
    // The preselected text is given before the book is loaded, so Populate() has to match it to
    // the rows.
    ListHost host(true, c.preselected);
    host.list->Populate(true);
    std::vector<int> checks;
    for (long row = 0; row < host.list->GetItemCount(); ++row) {
        // 1 is a checked row and 0 an unchecked one.
        checks.push_back(host.list->GetRowCheck(row));
    }
    EXPECT_EQ(c.checksbefore, checks);
    for (const long row : c.clicks) {
        ClickCheckImage(*host.list, row);
    }
    EXPECT_EQ(c.expected, std::string(host.list->GetSelectedContactsInfo().utf8_str()));
}

const CheckCase kCheckCases[] = {
    {"NothingChanged", "a@x.yy,,zz@out.side", {}, {1, 0, 0}, "a@x.yy,zz@out.side"},
    {"CaseDifferenceIsChecked", "B@X.YY", {}, {0, 1, 0}, "B@X.YY"},
    {"UncheckOneCheckAnother", "zz@out.side,a@x.yy,b@x.yy", {0, 2}, {1, 1, 0}, "zz@out.side,b@x.yy,c@x.yy"},
    {"ClickTwiceLeavesAsItWas", "", {2, 2}, {0, 0, 0}, ""},
};

INSTANTIATE_TEST_SUITE_P(Clicks, CheckableListTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

struct KeepCase;
void PrintTo(const KeepCase& c, std::ostream* os);
struct KeepCase {
    const char* name;
    std::function<void(AddressBookWindowTest&)> arrange;
};

class PreselectionKeptTest : public AddressBookWindowTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(PreselectionKeptTest, WithoutBookDataThePreselectionComesBack) {
    GetParam().arrange(*this);
    ListHost host(true, "one@x.yy,,two@x.yy");
    host.list->Populate(true);
    // The preselection comes back with its addresses in order and only the empty piece between the
    // commas dropped, so a failed load doesn't lose what was selected.
    EXPECT_EQ("one@x.yy,two@x.yy", std::string(host.list->GetSelectedContactsInfo().utf8_str()));
    EXPECT_THAT(NewLogText(),
                HasSubstr("ERROR: Getting comma separated selection without addressbook data!"));
}

// An empty book is treated like a failed load here, although HasAddressBookData() is true after
// loading one.
const KeepCase kKeepCases[] = {
    {"FailedLoad", [](AddressBookWindowTest& t) { FailNextOf(t, "addressbook.list"); }},
    {"EmptyBook", [](AddressBookWindowTest&) {}},
};

INSTANTIATE_TEST_SUITE_P(Books, PreselectionKeptTest, ::testing::ValuesIn(kKeepCases),
                         [](const ::testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

TEST_F(EmailListTest, PlainListHasNoImagesAndNoSelectionText) {
    Seed(kThree);
    ListHost host(false, "a@x.yy");
    host.list->Populate(true);
    EXPECT_EQ(nullptr, host.list->GetImageList(wxIMAGE_LIST_SMALL));
    EXPECT_EQ(-1, host.list->GetRowCheck(0));
    EXPECT_EQ("", host.list->GetSelectedContactsInfo());
    // A successful load leaves 0, so the -2 comes from the calls made after it on a list without
    // checks.
    EXPECT_EQ(-2, App().GetExitCode());
}

TEST_F(EmailListTest, CheckImagesAreTwoOfSixteenPixels) {
    ListHost host(true);
    wxImageList* images = host.list->GetImageList(wxIMAGE_LIST_SMALL);
    // Must stop the test here, since the pointer is used in the next lines.
    ASSERT_NE(nullptr, images);
    EXPECT_EQ(2, images->GetImageCount());
    int width = 0;
    int height = 0;
    images->GetSize(0, width, height);
    EXPECT_EQ(16, width);
    EXPECT_EQ(16, height);
    const wxImage unchecked = CPVeMailListCtrl::MakeCheckImage(false).ConvertToImage();
    const wxImage checked = CPVeMailListCtrl::MakeCheckImage(true).ConvertToImage();
    // The tick is green; the empty box has none.
    const auto greens = [](const wxImage& image) {
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                // Adds 1 for each visible pixel with much green and little red. Green 150 with red
                // 30 counts, white doesn't because its red is 255, and transparent pixels are left
                // out whatever color they store.
                count += image.GetAlpha(x, y) != 0 && image.GetGreen(x, y) > 100 && image.GetRed(x, y) < 50;
            }
        }
        return count;
    };
    EXPECT_EQ(0, greens(unchecked));
    EXPECT_GT(greens(checked), 10);
}

void PrintTo(const PopulateCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const KeepCase& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace
