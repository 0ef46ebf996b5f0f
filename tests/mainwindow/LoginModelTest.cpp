// The login's checks, the account-change decision, the tick's texts and the
// account-information rows, without a window.

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "CodePage.h"
#include "EnvironmentGuard.h"
#include "PVAccountInfoRows.h"
#include "PVLoginChecks.h"
#include "PVMiscFunctions.h"
#include "PVSendLinksModel.h"
#include "PVStatusTexts.h"
#include "TempDir.h"
#include "WxText.h"

namespace {

// The parameters come in another order than the fields they fill: the password is second here,
// while PVLoginCredentials takes the last user before it. All three are wxString, so a swapped
// pair would still compile. The last user may be left out by tests that have no earlier account.
PVLoginCredentials Credentials(const wxString& user, const wxString& password,
                               const wxString& lastUser = {}) {
    return PVLoginCredentials{user, lastUser, password};
}

// A configuration file of its own in a temporary folder.
class ConfigFile {
public:
    ConfigFile()
        : m_config(wxEmptyString, wxEmptyString, wxString::FromUTF8(m_folder.File("pvgui_app.ini").c_str()),
                   wxEmptyString, wxCONFIG_USE_LOCAL_FILE, wxConvUTF8) {}
    wxFileConfig& operator*() { return m_config; }
    wxFileConfig* operator->() { return &m_config; }

private:
    // Must stay declared before m_config: members are built in this order, so the folder exists
    // when the constructor asks it for the file's path. Destruction runs the other way, so the
    // configuration can still write its file before the folder goes.
    pvtest::TempDir m_folder;
    wxFileConfig m_config;
};

}  // namespace

// Besides the limits themselves, the table pins the order of the checks. The fourth case breaks
// two rules at once, with 51 characters of e-mail and no password, and expects the length message,
// so the lengths are looked at before the empty fields.
TEST(LoginChecks, FieldsAreRefusedInOrderWithTheirMessages) {
    // Both strings sit exactly on their limits, 50 and 20, and are accepted as they are. The cases
    // append one character to step just over, to 51 and 21.
    const wxString fifty(wxUniChar('a'), 50);
    const wxString twenty(wxUniChar('p'), 20);
    const struct {
        const char* name;
        wxString user;
        wxString password;
        bool relogin;
        const char* message;  // null: accepted
        // The empty-field refusal appears with both values: false for a first login and true for a
        // re-login. The length refusals expect false even where relogin is true.
        bool popup;
    } cases[] = {
        {"50 and 20 characters", fifty, twenty, false, nullptr, false},
        {"51-character e-mail", fifty + "b", twenty, false,
         "Cannot login: the email cannot be longer than 50 characters.", false},
        {"21-character password", fifty, twenty + "q", true,
         "Cannot login: the password cannot be longer than 20 characters.", false},
        {"long e-mail before empty password", fifty + "b", "", true,
         "Cannot login: the email cannot be longer than 50 characters.", false},
        {"empty password", "a@b.c", "", false, "Cannot login: the Email or password field is empty", false},
        {"empty e-mail, re-login pops up", "", "pw", true,
         "Cannot login: the Email or password field is empty", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = CheckLoginFields(Credentials(c.user, c.password), c.relogin);
        // ASSERT ends the test on a mismatch. Past this line a refusal therefore implies a message
        // that is not null, which the comparison below needs.
        ASSERT_EQ(refusal.has_value(), c.message != nullptr);
        if (refusal) {
            EXPECT_EQ(pvtest::Utf8(refusal->text), c.message);
            EXPECT_EQ(refusal->popup, c.popup);
        }
    }
}

TEST(LoginChecks, BlanksAroundTheStoredValuesAreStrippedSoBlanksAloneAreEmpty) {
    ConfigFile config;
    config->Write("UserName", "   ");
    config->Write("LastUserName", " old@b.c ");
    const PVLoginCredentials read = ReadLoginCredentials(*config);
    EXPECT_EQ(pvtest::Utf8(read.user), "");
    EXPECT_EQ(pvtest::Utf8(read.lastUser), "old@b.c");
    ASSERT_TRUE(CheckLoginFields(read, false).has_value());
}

TEST(LoginChecks, TextsOutsideTheCodePageAreRefusedWithABox) {
    const pvplatform::CodePage latin1("ISO-8859-1");
    const pvplatform::CodePage utf8("UTF-8");
    const struct {
        const char* name;
        // Held by reference, so the two code pages above have to be declared before the table and
        // outlive it.
        const pvplatform::CodePage& codePage;
        wxString user;
        wxString password;
        bool refused;
    } cases[] = {
        {"Latin-1 text in Latin-1", latin1, wxString::FromUTF8("j\xc3\xb6rg@b.c"), "pw", false},
        {"Cyrillic e-mail in Latin-1", latin1, wxString::FromUTF8("\xd0\xb8\xd0\xbc@b.c"), "pw", true},
        {"Euro sign password in Latin-1", latin1, "a@b.c", wxString::FromUTF8("\xe2\x82\xac"), true},
        {"Cyrillic in UTF-8", utf8, wxString::FromUTF8("\xd0\xb8\xd0\xbc@b.c"), "pw", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same Cyrillic address is refused for ISO-8859-1 and accepted for UTF-8, so the
        // outcome depends on the code page passed in and not on the text being non-ASCII. The euro
        // sign case shows that the password is checked as well as the e-mail.
        const auto refusal = CheckLoginCharset(Credentials(c.user, c.password), c.codePage);
        ASSERT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_EQ(pvtest::Utf8(refusal->text),
                      "Cannot login: the Email or password field contain invalid characters.");
            EXPECT_TRUE(refusal->popup);
        }
    }
}

// The question needs two things together: an address that differs from the last one, and something
// to lose, either rows in the list or a saved queue. An empty last address counts as different, so
// the first login with 2 rows asks, and with no rows and no saved queue it does not.
TEST(AccountChange, AskedOnlyForAnotherAddressWithTransfersToLose) {
    const struct {
        const char* last;
        const char* user;
        long rows;
        bool saved;
        bool asked;
    } cases[] = {
        {"", "a@b.c", 0, false, false},  // the first login ever
        {"", "a@b.c", 2, false, true},       {"", "a@b.c", 0, true, true},
        {"a@b.c", "a@b.c", 3, true, false},  // the same account
        {"a@b.c", "A@b.c", 1, false, true},  // compared case-sensitively
        {"a@b.c", "x@b.c", 0, false, false}, {"a@b.c", "x@b.c", 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last) + " -> " + c.user);
        EXPECT_EQ(MustConfirmAccountChange(Credentials(c.user, "pw", c.last), c.rows, c.saved), c.asked);
    }
}

TEST(AccountChange, SavedQueueIsAnEntryOfItsGroupAndThePathIsKept) {
    ConfigFile config;
    EXPECT_FALSE(HasSavedQueue(*config));
    EXPECT_FALSE(config->HasGroup("/QueuedFiles")) << "looking must not make the group";
    // A path other than the root makes a lookup that moves the current path and forgets to put it
    // back visible at the end of the test. Keys without a leading slash are resolved against that
    // path, so a leftover change would redirect later reads and writes.
    config->SetPath("/Elsewhere");
    config->Write("/QueuedFiles/0", "file:///tmp/a");
    EXPECT_TRUE(HasSavedQueue(*config));
    EXPECT_EQ(pvtest::Utf8(config->GetPath()), "/Elsewhere");
}

TEST(AccountChange, AnswersChangeTheConfigurationAsTheyShould) {
    ConfigFile config;
    config->Write("UserName", "new@b.c");
    config->Write("UserPassword", "protected-form");
    config->Write("/SavedEMailMessagesForold@b.c/0", "hello");
    config->Write("/SavedEMailMessagesFornew@b.c/0", "kept");

    KeepPreviousAccount(*config, "old@b.c");
    EXPECT_EQ(pvtest::Utf8(config->Read("UserName")), "old@b.c");
    // Read gives back \"unset\" only when the key is absent. Getting an empty string therefore
    // shows that the entry is still there and has been emptied rather than deleted.
    EXPECT_EQ(pvtest::Utf8(config->Read("UserPassword", "unset")), "");
    EXPECT_TRUE(config->HasGroup("/SavedEMailMessagesForold@b.c")) << "Cancel keeps the messages";

    ForgetPreviousAccountMessages(*config, "old@b.c");
    EXPECT_FALSE(config->HasGroup("/SavedEMailMessagesForold@b.c"));
    EXPECT_TRUE(config->HasGroup("/SavedEMailMessagesFornew@b.c"));
}

// The messages go under the group the send-links dialog stored them in,
// whatever the address holds.
TEST(AccountChange, TheOldAccountsMessagesGoWhateverItsAddressHolds) {
    for (const char* user : {"old@b.c", "a/b@c.d", "50%off@x.y", "%2F@x.y"}) {
        SCOPED_TRACE(user);
        ConfigFile config;
        // The store and load calls get no address of their own, only the configuration, so the
        // user name has to be written before them.
        config->Write("UserName", wxString::FromUTF8(user));
        StoreSavedMessages(*config, wxArrayString(1, "hello"));
        config->Write("/SavedEMailMessagesFornew@b.c/0", "kept");
        // Makes sure the message was really stored and found. Without this the empty result after
        // forgetting would also pass if nothing had ever been written.
        ASSERT_EQ(LoadSavedMessages(*config).size(), 1u);
        ForgetPreviousAccountMessages(*config, wxString::FromUTF8(user));
        EXPECT_TRUE(LoadSavedMessages(*config).empty());
        EXPECT_TRUE(config->HasGroup("/SavedEMailMessagesFornew@b.c"));
    }
}

TEST(AccountChange, OnlySavePasswordNoErasesThePassword) {
    // The cast gives all four entries the type const char*, which the braced list needs. Only the
    // exact text \"No\" erases the password; \"no\" in lower case and a missing key both leave it
    // in place.
    for (const char* save : {"No", "Yes", "no", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(save != nullptr ? save : "(unset)");
        ConfigFile config;
        config->Write("UserPassword", "protected-form");
        if (save != nullptr) {
            config->Write("SavePassword", save);
        }
        ForgetPasswordUnlessSaved(*config);
        EXPECT_EQ(config->Read("UserPassword").empty(), save != nullptr && std::string(save) == "No");
    }
}

TEST(TickTexts, TitleAndStatusFieldsFromCountsSpeedsAndFigures) {
    // 5 times 1048576 is 5242880 bytes, which the disk space field shows as 5.00MB.
    const int64_t size = 5 * 1048576;
    const struct {
        const char* name;
        // The summaries are filled in the order total, completed, active and speed: {3, 1, 2,
        // 12.5f} reads as 3 uploads, 1 completed, 2 active at 12.50kB/s. The two byte figures have
        // special values: 0 shows as a dash and -1 as Unlimited.
        PVTransferSummary up;
        PVTransferSummary down;
        int64_t bandwidth;
        int64_t diskspace;
        const char* title;
        const char* fields[4];
    } cases[] = {
        {"empty list, no figures yet",
         {},
         {},
         0,
         0,
         "Trovel | Uploads: 0 (0 completed, 0 active at 0.00kB/s) | Downloads: 0 (0 completed, 0 active at "
         "0.00kB/s)",
         {"Uploads: 0 (0 completed, 0 active at 0.00kB/s)",
          "Downloads: 0 (0 completed, 0 active at 0.00kB/s)", "Bandwidth Left: -", "Diskspace Left: -"}},
        {"busy, unlimited and sized",
         {3, 1, 2, 12.5f},
         {7, 4, 1, 0.0f},
         -1,
         size,
         "Trovel | Uploads: 3 (1 completed, 2 active at 12.50kB/s) | Downloads: 7 (4 completed, 1 active at "
         "0.00kB/s)",
         {"Uploads: 3 (1 completed, 2 active at 12.50kB/s)",
          "Downloads: 7 (4 completed, 1 active at 0.00kB/s)", "Bandwidth Left: Unlimited",
          "Diskspace Left: 5.00MB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PVTickTexts texts = MakeTickTexts("Trovel", c.up, c.down, c.bandwidth, c.diskspace);
        EXPECT_EQ(pvtest::Utf8(texts.title), c.title);
        for (int field = 0; field < 4; ++field) {
            EXPECT_EQ(pvtest::Utf8(texts.fields[field]), c.fields[field]) << "field " << field + 1;
        }
    }
}

class AccountRows : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected dates are written in UTC, so the zone is fixed for each test. The C library
        // takes up a changed TZ when tzset runs, which is why the call follows both this change
        // and the restoring one in TearDown.
        m_tz.Set("TZ", "UTC");
        ::tzset();
    }
    void TearDown() override {
        m_tz.Restore();
        ::tzset();
    }
    // The record that the cases start from. Its figures give one of each form: 2048 becomes 2kB,
    // 1048576 becomes 1.00MB, -1 becomes Unlimited, and the end time 1700000000 becomes 11/14/23
    // 22:13:20 in UTC.
    static libpvapi::AuthInfo LoggedIn() {
        libpvapi::AuthInfo auth;
        auth.session_key = "KEY";
        auth.email = "j\xc3\xb6rg@parcelvia.localhost";
        auth.membership_type = "Pro";
        auth.membership_ends = 1700000000;
        auth.session_info.bandwidth_left = 2048;
        auth.session_info.diskspace_used = 1048576;
        auth.session_info.diskspace_left = -1;
        auth.session_info.points = 42;
        return auth;
    }
    // Turns the rows into one text with a \"label|value\" line for each, so a single comparison
    // covers their order, labels, values and any row too many or missing.
    static std::string Joined(const std::vector<PVAccountInfoRow>& rows) {
        std::string text;
        for (const PVAccountInfoRow& row : rows) {
            text += pvtest::Utf8(row.label) + "|" + pvtest::Utf8(row.value) + "\n";
        }
        return text;
    }

private:
    pvtest::EnvironmentGuard m_tz;
};

TEST_F(AccountRows, NotLoggedInHasNoRows) {
    libpvapi::AuthInfo auth = LoggedIn();
    // The rest of the record stays filled in, so the empty session key alone decides that there
    // are no rows.
    auth.session_key.clear();
    EXPECT_TRUE(AccountInfoRows(auth).empty());
}

TEST_F(AccountRows, RowsFollowTheRecord) {
    // Applies the change to a fresh copy of the logged-in record, so a case names only what
    // differs and cannot affect the others.
    const auto modify = [](auto change) {
        libpvapi::AuthInfo auth = LoggedIn();
        change(auth);
        return auth;
    };
    const struct {
        const char* name;
        libpvapi::AuthInfo auth;
        const char* rows;
    } cases[] = {
        {"all rows", LoggedIn(),
         "Email: |j\xc3\xb6rg@parcelvia.localhost\nAccount Type: |Pro\nAccount valid until: |11/14/23 "
         "22:13:20\nBandwidth left: |2kB\nDiskspace used: |1.00MB\nDiskspace left: |Unlimited\nMax points: "
         "|42\n"},
        {"no end date, no points", modify([](libpvapi::AuthInfo& a) {
             // An end date of 0 and points of -1 each remove their row. The same -1 in the
             // bandwidth keeps the row and shows Unlimited.
             a.membership_ends = 0;
             a.session_info.points = -1;
             a.session_info.bandwidth_left = -1;
         }),
         "Email: |j\xc3\xb6rg@parcelvia.localhost\nAccount Type: |Pro\nBandwidth left: |Unlimited\nDiskspace "
         "used: "
         "|1.00MB\nDiskspace left: |Unlimited\n"},
        {"an end date after 2037 shows its whole date", modify([](libpvapi::AuthInfo& a) {
             // Larger than 2147483647, the highest signed 32-bit value, so the time must be
             // carried in a wider type all the way to the text. The year has two digits and shows
             // as 00.
             a.membership_ends = 4102444800;  // 2100-01-01 00:00:00 UTC
             a.session_info.points = -1;
         }),
         "Email: |j\xc3\xb6rg@parcelvia.localhost\nAccount Type: |Pro\nAccount valid until: |01/01/00 "
         "00:00:00\nBandwidth left: |2kB\nDiskspace used: |1.00MB\nDiskspace left: |Unlimited\n"},
        {"end date -1 shows an empty value", modify([](libpvapi::AuthInfo& a) {
             // Unlike 0, which drops the row, -1 keeps the label with nothing behind it. Points of
             // 0 are a real figure too and keep their row.
             a.membership_ends = -1;
             a.session_info.points = 0;
         }),
         "Email: |j\xc3\xb6rg@parcelvia.localhost\nAccount Type: |Pro\nAccount valid until: |\nBandwidth "
         "left: "
         "|2kB\nDiskspace used: |1.00MB\nDiskspace left: |Unlimited\nMax points: |0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Joined(AccountInfoRows(c.auth)), c.rows);
    }
}

TEST(Bandwidth, UnlimitedOrASize) {
    EXPECT_EQ(pvtest::Utf8(FormatBandwidth(-1)), "Unlimited");
    EXPECT_EQ(pvtest::Utf8(FormatBandwidth(0)), "0bytes");
    // The 64-bit operand matters: 3 shifted by 30 is 3221225472, which does not fit into a signed
    // 32-bit int.
    EXPECT_EQ(pvtest::Utf8(FormatBandwidth(int64_t{3} << 30)), "3.00GB");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Has to live across the whole run, since the tests use toolkit classes. It shuts the toolkit
    // down when main returns, after the last test.
    wxInitializer toolkit;
    return RUN_ALL_TESTS();
}
