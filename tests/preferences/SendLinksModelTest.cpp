/*
 * Checks the helpers behind sending links: the title and summary chosen by the counts, the
 * cleaning and checking of recipients, the messages remembered for a user, and the shortening of a
 * message to a pixel width. The text tests call the functions directly. The storage tests share a
 * fixture that owns a temporary folder and a config over a file in it, where a message passes
 * through load, put first and store. The UserName entry picks the group that is read and written,
 * so these tests set it before remembering anything.
 */
#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "PVSendLinksModel.h"
#include "WxText.h"

namespace {

struct CountCase {
    int files;
    int folders;
    const char* title;
    const char* summary;
};

// The title "Send links" and the note about two emails belong to the mixed case, where both counts
// are above zero. With one kind selected, the title names that kind and only the summary follows
// singular and plural.
TEST(SendLinksTextTest, TitleAndSummaryFollowTheCounts) {
    // The prompt starts with the full stop that ends the summary, so the rows below leave theirs
    // out.
    const char* const prompt = ".\n\nRecipient email addresses (comma separated): ";
    const CountCase cases[] = {
        {1, 0, "Send file link(s)", "You have selected to send 1 file link"},
        {2, 0, "Send file link(s)", "You have selected to send 2 file links"},
        {2, 1, "Send links",
         "You have selected to send 2 file links and 1 folder link.\nPlease keep in mind that folder links "
         "and "
         "file links are sent in two separate emails"},
        {0, 3, "Send folder link(s)", "You have selected to send 3 folder links"},
        {0, 1, "Send folder link(s)", "You have selected to send 1 folder link"},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(c.title, pvtest::Utf8(SendLinksTitle(c.files, c.folders))) << c.files << "/" << c.folders;
        EXPECT_EQ(std::string(c.summary) + prompt, pvtest::Utf8(SendLinksSummary(c.files, c.folders)))
            << c.files << "/" << c.folders;
    }
}

TEST(SendLinksRecipientsTest, BlanksGoAndEachAddressIsChecked) {
    // Blanks and tabs go from around and between the addresses, while the comma stays as the
    // separator.
    EXPECT_EQ("a@x.yy,b@x.yy", pvtest::Utf8(RemoveBlanks(" a@x.yy, \tb@x.yy ")));
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"a@x.yy, b@x.yy", ""},
        {"a@x.yy,,b@x.yy,", ""},
        {"", "You must enter at least one email address."},
        {"   ", "You must enter at least one email address."},
        {",,", "You must enter at least one email address."},
        {" , ,", "You must enter at least one email address."},
        {"a@x", "\"a@x\" is not a valid email address."},
        {"a@x.yy, b@y, c@z", "\"b@y\" is not a valid email address."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.problem, pvtest::Utf8(CheckRecipients(c.text))) << "\"" << c.text << "\"";
    }
}

// --- remembered messages ---

class SavedMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { Reopen(); }

    // A fresh store object over the same file, as the next start would read it.
    void Reopen() {
        // The old object must go before the new one is built. wxFileConfig writes its unsaved
        // changes when destroyed and reads the file when constructed, so a plain assignment would
        // read the file too early and miss them.
        config.reset();
        config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString,
                                                wxString::FromUTF8(folder.File("pvgui_app.ini")),
                                                wxEmptyString, wxCONFIG_USE_LOCAL_FILE, wxConvUTF8);
    }
    void SetUser(const wxString& name) { config->Write("UserName", name); }
    // Goes through the stored list each time instead of keeping one in memory, so order and limit
    // are checked on what the config really holds.
    void Remember(const wxString& message) {
        StoreSavedMessages(*config, PutMessageFirst(LoadSavedMessages(*config), message));
    }
    // Joins the stored messages in their order with "|", so one comparison covers content, order
    // and number.
    std::string Saved() {
        std::string all;
        for (const wxString& message : LoadSavedMessages(*config)) {
            all += (all.empty() ? "" : "|") + pvtest::Utf8(message);
        }
        return all;
    }

    TempFolder folder;
    std::unique_ptr<wxFileConfig> config;
};

TEST_F(SavedMessagesTest, TenKeptNewestFirstAndAResentOneMovesToTheFront) {
    SetUser("tester@parcelvia.localhost");
    // Ten messages fill the list exactly; the eleventh, m10, then pushes out the oldest, m0.
    for (int i = 0; i < 10; ++i) {
        Remember(wxString::Format("m%d", i));
    }
    EXPECT_EQ("m9|m8|m7|m6|m5|m4|m3|m2|m1|m0", Saved());
    Remember("m10");
    EXPECT_EQ("m10|m9|m8|m7|m6|m5|m4|m3|m2|m1", Saved());
    // m8 stands third here. It moves to the front without leaving a second copy, so the list stays
    // at ten and m1 is not pushed out.
    Remember("m8");
    EXPECT_EQ("m8|m10|m9|m7|m6|m5|m4|m3|m2|m1", Saved());
    Reopen();
    EXPECT_EQ("m8|m10|m9|m7|m6|m5|m4|m3|m2|m1", Saved());
    // Pins the group and entry names, which files already written depend on.
    EXPECT_TRUE(config->Exists("SavedEMailMessagesFortester@parcelvia.localhost/MailMessage9"));
}

TEST_F(SavedMessagesTest, TextsComeBackExactly) {
    SetUser("tester@parcelvia.localhost");
    // These texts would suffer from variable expansion, backslash escapes, format signs, or blanks
    // and quotes trimmed on reading. The last literal is split because the "e" after \x9f would
    // otherwise be read as one more hex digit.
    const wxString texts[] = {
        "two\nlines\n",
        "   leading blanks",
        "trailing blanks  ",
        "$HOME and ${HOME} and %HOME%",
        "back\\slash \\$HOME",
        "%s %d %n",
        "\"quoted\"",
        wxString::FromUTF8("gr\xc3\xbc\xc3\x9f"
                           "e \xe2\x9c\x93"),
    };
    for (const wxString& text : texts) {
        Remember(text);
        // Reopening sends the text through the file's own escaping; without it the value could
        // come from memory.
        Reopen();
        const wxArrayString saved = LoadSavedMessages(*config);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(pvtest::Utf8(text), pvtest::Utf8(saved[0]));
    }
    // Expansion is on by default in wxWidgets configs. The $HOME texts came back unexpanded, yet
    // the setting must be found as it was, since other readers of this config share it.
    EXPECT_TRUE(config->IsExpandingEnvVars());
}

TEST_F(SavedMessagesTest, EachUserHasOwnMessagesAndNoNameReachesAnotherGroup) {
    // Neighbouring entries that a user name with slashes and ".." could reach if it were used in
    // the path as it stands.
    config->Write("QueuedFiles/File0000", "keep me");
    config->Write("Other/Key", "keep me too");
    SetUser("a/../../QueuedFiles");
    Remember("for the odd name");
    // Looks as if it were encoded already. Decoding it would lead to Other, so it has to be
    // treated as plain text.
    SetUser("b%2F..%2FOther");
    Remember("for the encoded name");
    SetUser("");
    Remember("for nobody");
    Reopen();
    EXPECT_EQ("keep me", pvtest::Utf8(config->Read("QueuedFiles/File0000", "")));
    EXPECT_EQ("keep me too", pvtest::Utf8(config->Read("Other/Key", "")));
    EXPECT_EQ("for nobody", Saved());
    SetUser("a/../../QueuedFiles");
    EXPECT_EQ("for the odd name", Saved());
    SetUser("b%2F..%2FOther");
    EXPECT_EQ("for the encoded name", Saved());
    // Each slash turns into %2F and the dots stay, which makes the whole name a single path
    // component with nothing left to climb with.
    EXPECT_EQ("SavedEMailMessagesFora%2F..%2F..%2FQueuedFiles",
              pvtest::Utf8(SavedMessagesGroup("a/../../QueuedFiles")));
    EXPECT_EQ("SavedEMailMessagesFor", pvtest::Utf8(SavedMessagesGroup("")));
}

TEST_F(SavedMessagesTest, StoringKeepsTheCurrentPath) {
    // The name is written while the path is still the root, because a relative key goes under the
    // current path.
    SetUser("u@x.yy");
    config->SetPath("/Somewhere");
    Remember("hello");
    EXPECT_EQ("/Somewhere", pvtest::Utf8(config->GetPath()));
    LoadSavedMessages(*config);
    EXPECT_EQ("/Somewhere", pvtest::Utf8(config->GetPath()));
}

// --- the saved-messages choice ---

// Every character ten pixels wide.
int TenPixelsEach(const wxString& text) {
    return static_cast<int>(text.length()) * 10;
}

TEST(MessageChoiceTextTest, ShortTextsWholeLongOnesShortened) {
    EXPECT_EQ("0123456789", pvtest::Utf8(MessageChoiceText("0123456789", TenPixelsEach)));
    // Line breaks become blanks, the last one included, so the choice stays on one line.
    EXPECT_EQ("two lines ", pvtest::Utf8(MessageChoiceText("two\nlines\n", TenPixelsEach)));
    // 52 characters fit in 520 pixels.
    const wxString fits(wxString('a', 52));
    EXPECT_EQ(pvtest::Utf8(fits), pvtest::Utf8(MessageChoiceText(fits, TenPixelsEach)));
    const wxString item = MessageChoiceText(wxString('b', 200), TenPixelsEach);
    EXPECT_TRUE(item.EndsWith(" (...)")) << pvtest::Utf8(item);
    EXPECT_LE(item.length(), 200u);
    // The ending " (...)" takes six characters, so more than six of the message itself must
    // remain.
    EXPECT_GT(item.length(), 6u + 6u);
}

TEST(MessageChoiceTextTest, VeryWideCharactersEndTheSearch) {
    int measured = 0;
    // Reports the same width for every text, so no shortening can ever make it fit and the search
    // has to stop for another reason.
    const auto huge = [&measured](const wxString&) {
        ++measured;
        return 10000;
    };
    const wxString item = MessageChoiceText(wxString('W', 1000), huge);
    // 1000, 500, ... 7, then 3: too narrow to search on.
    EXPECT_EQ("WWW (...)", pvtest::Utf8(item));
    // 1000, 500, 250, 125, 62, 31, 15 and 7 are eight lengths; a search dropping one character at
    // a time would measure hundreds.
    EXPECT_LT(measured, 20);
}

}  // namespace
