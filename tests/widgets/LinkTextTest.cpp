// Links in typed, pasted and dropped text, without a window.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>

#include <map>
#include <string>
#include <vector>

#include "PVDnD.h"
#include "WxText.h"

namespace {

// Handed to the functions as an argument, so the tests that use it don't depend on the configured
// host; only the last test reads that.
const wxString kHost = "www.localhost";

// --- prefix tests -----------------------------------------------------------

struct PrefixCase {
    const char* text;
    bool file;
    bool folder;
    const char* rest;  // what follows the prefix when one matched
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show the bytes of the struct.
void PrintTo(const PrefixCase& c, std::ostream* os) {
    *os << c.text;
}

class LinkPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(LinkPrefix, TestsTheSitePrefixAndHandsBackTheRest) {
    const PrefixCase& c = GetParam();
    // A marker that no case expects as a rest, so a function that writes to it without a match is
    // noticed.
    wxString rest = "untouched";
    EXPECT_EQ(IsFileLinkOn(kHost, c.text, &rest), c.file);
    if (!c.file) {
        EXPECT_EQ(pvtest::Utf8(rest), "untouched");
    } else {
        EXPECT_EQ(pvtest::Utf8(rest), c.rest);
    }
    // Set again because the file test may have replaced it: after ".../file/abcdef" it holds
    // "abcdef", which would fail the check for the folder test.
    rest = "untouched";
    EXPECT_EQ(IsFolderLinkOn(kHost, c.text, &rest), c.folder);
    EXPECT_EQ(pvtest::Utf8(rest), c.folder ? c.rest : "untouched");
}

// Just the prefix is tested, not the ID: "anything at all|" comes back as it is, and an empty rest
// still counts as a match. Both http and https are accepted, but the scheme must be in lower case
// and the host must match in full, so plain "localhost" fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkPrefix,
    ::testing::Values(PrefixCase{"https://www.localhost/file/abcdef", true, false, "abcdef"},
                      PrefixCase{"http://www.localhost/file/anything at all|", true, false,
                                 "anything at all|"},
                      PrefixCase{"https://www.localhost/folder/ABCDEFGH", false, true, "ABCDEFGH"},
                      PrefixCase{"http://www.localhost/folder/", false, true, ""},
                      PrefixCase{"https://localhost/file/abcdef", false, false, ""},
                      PrefixCase{"HTTPS://www.localhost/file/abcdef", false, false, ""},
                      PrefixCase{"ftp://www.localhost/file/abcdef", false, false, ""},
                      PrefixCase{"", false, false, ""}));

// --- single links -------------------------------------------------------

struct SingleCase {
    const char* text;
    PVFoundLink::Kind kind;
    // Empty when no link is expected, as the ID is compared in that case too.
    const char* id;
};

void PrintTo(const SingleCase& c, std::ostream* os) {
    *os << c.text;
}

class SingleLink : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleLink, FileLinksWholeFolderLinksAtTheEnd) {
    const PVFoundLink found = FindSingleLink(GetParam().text, kHost);
    EXPECT_EQ(found.kind, GetParam().kind);
    EXPECT_EQ(pvtest::Utf8(found.id), GetParam().id);
}

using K = PVFoundLink::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleLink,
    ::testing::Values(SingleCase{"https://www.localhost/file/abcdef", K::File, "abcdef"},
                      SingleCase{"http://www.localhost/pro/abcdefgh", K::File, "abcdefgh"},
                      SingleCase{"localhost/pro/dl/abcd1234", K::File, "abcd1234"},
                      SingleCase{"www.localhost/file/abc123", K::File, "abc123"},
                      SingleCase{"https://www.localhost/file/abcdefg", K::None, ""},
                      SingleCase{"HTTPS://www.localhost/file/abcdef", K::None, ""},
                      SingleCase{"see https://www.localhost/file/abcdef", K::None, ""},
                      SingleCase{"https://www.localhost/file/abcdef more", K::None, ""},
                      SingleCase{"https://wwwXlocalhost/file/abcdef", K::None, ""},
                      SingleCase{"https://www.otherhost/file/abcdef", K::None, ""},
                      SingleCase{"please take localhost/folder/qwerty", K::Folder, "qwerty"},
                      SingleCase{"https://www.localhost/folder/QWERTY12", K::Folder, "QWERTY12"},
                      SingleCase{"https://www.localhost/folder/qwert", K::None, ""},
                      SingleCase{"parcelvia://abcdef", K::None, ""}, SingleCase{"", K::None, ""}));

// --- several links ------------------------------------------------------

struct MultiCase {
    // Printed on failure in place of the text, whose line breaks would split the message.
    const char* name;
    const char* text;
    // In the order of the lines. The whole vector is compared, so a missing, extra or swapped link
    // fails the case.
    std::vector<PVFoundLink> links;
};

void PrintTo(const MultiCase& c, std::ostream* os) {
    *os << c.name;
}

class LinksInLines : public ::testing::TestWithParam<MultiCase> {};

TEST_P(LinksInLines, TakesTheLinkEndingEachLineTopToBottom) {
    EXPECT_EQ(FindLinksInLines(GetParam().text), GetParam().links);
}

PVFoundLink File(const char* id) {
    return {K::File, id};
}
PVFoundLink Folder(const char* id) {
    return {K::Folder, id};
}

// Lines may end in LF, CRLF or a lone CR. Only a link that ends its line counts, so two on one
// line yield the second, "bbbbbb", and a line ending in " please" yields nothing. The kind may be
// in capitals, and files and folders stay in the order of the text. An ID of 7 characters is
// refused here as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinksInLines,
    ::testing::Values(
        MultiCase{
            "unix", "https://x/file/aaaaaa\nhttps://x/file/bbbbbbbb\n", {File("aaaaaa"), File("bbbbbbbb")}},
        MultiCase{"windows",
                  "https://x/file/aaaaaa\r\nhttps://x/file/bbbbbb\r\n",
                  {File("aaaaaa"), File("bbbbbb")}},
        MultiCase{
            "old_mac", "https://x/file/aaaaaa\rhttps://x/file/bbbbbb", {File("aaaaaa"), File("bbbbbb")}},
        MultiCase{"kind_in_capitals",
                  "https://x/FILE/aaaaaa\nhttps://x/Pro/dl/cccccc",
                  {File("aaaaaa"), File("cccccc")}},
        MultiCase{
            "text_after_the_id", "https://x/file/aaaaaa please\nhttps://x/file/bbbbbb", {File("bbbbbb")}},
        MultiCase{"two_on_one_line", "https://x/file/aaaaaa https://x/file/bbbbbb", {File("bbbbbb")}},
        MultiCase{"folders_in_order",
                  "https://x/folder/ffffff\nhttps://x/file/aaaaaa\nhttps://x/folder/gggggggg",
                  {Folder("ffffff"), File("aaaaaa"), Folder("gggggggg")}},
        MultiCase{"seven_characters", "https://x/file/aaaaaaa", {}}, MultiCase{"empty", "", {}}));

// --- the folder-link procedure ------------------------------------------

struct FolderCase {
    const char* name;
    const char* action;  // "SharedFolderAddAction"
    PVFolderChoice answer;
    // Outcome:
    const char* queued;  // "" when nothing; else "sub" or "plain"
    // Compared only when something is queued, so the 0 in the other rows has no effect.
    int64_t size;
    bool browsed;
    bool asked;
    const char* written;  // null: key not written
    bool unknownLine;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

// The defaults describe an answer with no subfolders, no size and nothing to remember, so a row
// names only what it changes.
PVFolderChoice Answer(int result, bool sub = false, int64_t size = 0, bool remember = false) {
    PVFolderChoice choice;
    choice.result = result;
    choice.includeSubfolders = sub;
    choice.totalSize = size;
    choice.remember = remember;
    return choice;
}

class FolderLinkProcedure : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderLinkProcedure, QueuesBrowsesOrDropsTheFolder) {
    const FolderCase& c = GetParam();
    std::vector<CPVQueueItem> queued;
    std::vector<std::string> browsed;
    std::vector<std::string> log;
    // Stays null until writeAction runs, which keeps a key that was never written apart from one
    // written with an empty value.
    const char* written = nullptr;
    std::string writtenValue;
    bool asked = false;
    // The real configuration, dialog, browser, queue and log are replaced by lambdas that record
    // each call. They capture the locals by reference, so the procedure has to run while this body
    // is still active.
    PVFolderLinkServices services;
    services.readAction = [&] { return wxString(c.action); };
    services.writeAction = [&](const wxString& value) {
        writtenValue = pvtest::Utf8(value);
        written = writtenValue.c_str();
    };
    services.choose = [&](const wxString& id) {
        // Recorded apart from the answer, because a row that expects no question still carries
        // one. "other" holds kAdd, for instance, and would queue a folder if the answer were used.
        asked = true;
        EXPECT_EQ(pvtest::Utf8(id), "qwerty");
        return c.answer;
    };
    services.browse = [&](const wxString& id) { browsed.push_back(pvtest::Utf8(id)); };
    services.queue = [&](const CPVQueueItem& item) { queued.push_back(item); };
    services.debugLog = [&](const wxString& line) { log.push_back(pvtest::Utf8(line)); };
    RunFolderLinkProcedure("qwerty", kHost, services);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(!browsed.empty(), c.browsed);
    // Ends the test on a wrong count, so the checks on queued[0] below look at the one expected
    // item.
    ASSERT_EQ(queued.size(), std::string(c.queued).empty() ? 0u : 1u);
    if (!queued.empty()) {
        // The procedure was given only the ID, so the full link must have been rebuilt from the ID
        // and the host.
        EXPECT_EQ(pvtest::Utf8(queued[0].text), "https://www.localhost/folder/qwerty");
        EXPECT_TRUE(queued[0].shared);
        EXPECT_FALSE(queued[0].usecurrentfolder);
        EXPECT_FALSE(queued[0].quiet);
        EXPECT_EQ(queued[0].includesubfolders, std::string(c.queued) == "sub");
        EXPECT_EQ(queued[0].size, c.size);
    }
    // A missing write is turned into "(none)" on both sides, because a std::string can't be built
    // from a null pointer.
    EXPECT_EQ(written == nullptr ? std::string("(none)") : writtenValue,
              c.written == nullptr ? std::string("(none)") : std::string(c.written));
    EXPECT_EQ(!log.empty(), c.unknownLine);
    if (c.unknownLine) {
        // The line carries the unexpected result number and its own line feed.
        EXPECT_EQ(log[0], "ERROR: Unknown dialog button ID result on folder add on main GUI: 4242\n");
    }
}

// 5368709120 bytes, more than 32 bits can hold: cut to 32 bits it would become 1 GiB, and the
// comparison of sizes would show it.
constexpr int64_t kFiveGiB = 5LL * 1024 * 1024 * 1024;
constexpr int kCancel = PVFolderChoice::kCancel;
constexpr int kAdd = PVFolderChoice::kAdd;
constexpr int kBrowse = PVFolderChoice::kBrowse;

// An empty action asks. The choice is then stored only if it is to be remembered and was Add or
// Browse, so a remembered Cancel or unknown result writes nothing. A stored action skips the
// question, and a folder it queues gets size 1, as no dialog has supplied a total. Action names
// are matched by case: "addplain", like "Sometimes", neither asks, queues, browses nor logs.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLinkProcedure,
    ::testing::Values(
        FolderCase{"ask_cancel", "", Answer(kCancel), "", 0, false, true, nullptr, false},
        FolderCase{"ask_cancel_remember", "", Answer(kCancel, false, 0, true), "", 0, false, true, nullptr,
                   false},
        FolderCase{"ask_add_sub", "", Answer(kAdd, true, kFiveGiB), "sub", kFiveGiB, false, true, nullptr,
                   false},
        FolderCase{"ask_add_plain_remember", "", Answer(kAdd, false, 4LL << 30, true), "plain", 4LL << 30,
                   false, true, "AddPlain", false},
        FolderCase{"ask_add_sub_remember", "", Answer(kAdd, true, 10, true), "sub", 10, false, true,
                   "AddRecursive", false},
        FolderCase{"ask_browse", "", Answer(kBrowse), "", 0, true, true, nullptr, false},
        FolderCase{"ask_browse_remember", "", Answer(kBrowse, false, 0, true), "", 0, true, true, "Browse",
                   false},
        FolderCase{"ask_unknown", "", Answer(4242, false, 0, true), "", 0, false, true, nullptr, true},
        FolderCase{"recursive", "AddRecursive", Answer(kCancel), "sub", 1, false, false, nullptr, false},
        FolderCase{"plain", "AddPlain", Answer(kCancel), "plain", 1, false, false, nullptr, false},
        FolderCase{"browse", "Browse", Answer(kCancel), "", 0, true, false, nullptr, false},
        FolderCase{"other_case", "addplain", Answer(kAdd), "", 0, false, false, nullptr, false},
        FolderCase{"other", "Sometimes", Answer(kAdd), "", 0, false, false, nullptr, false}));

TEST(NotALink, MessageCarriesTheHint) {
    // Empty input gets a request to enter a link, other input is quoted back in the message. Both
    // name the host that was passed in.
    EXPECT_EQ(pvtest::Utf8(NotALinkMessage("", kHost)),
              "Please enter a Parcelvia URL (must start with http(s)://www.localhost/ and contain a 6 or 8 "
              "character link)");
    EXPECT_EQ(pvtest::Utf8(NotALinkMessage("abc", kHost)),
              "Can't download URL \"abc\": not a parcelvia download URL! (must start with "
              "http(s)://www.localhost/ and contain a 6 or 8 character link)");
}

// --- dropped data -------------------------------------------------------

struct DropCase {
    const char* name;
    const char* uriList;
    const char* text;
    // The number of entries left out of the text, not the number of characters.
    size_t refused;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DroppedUriList : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedUriList, LocalFilesBecomePathsOtherAddressesStayText) {
    const PVDroppedText dropped = UriListToText(GetParam().uriList);
    EXPECT_EQ(pvtest::Utf8(dropped.text), GetParam().text);
    EXPECT_EQ(dropped.refused.size(), GetParam().refused);
    for (const wxString& line : dropped.refused) {
        // Refused entries must come back as single lines, even where the name itself holds a line
        // feed.
        EXPECT_EQ(pvtest::Utf8(line).find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedUriList,
    ::testing::Values(
        DropCase{"three_files", "file:///home/u/a.txt\r\nfile:///home/u/b.txt\r\nfile:///home/u/c\r\n",
                 "/home/u/a.txt\n/home/u/b.txt\n/home/u/c\n", 0},
        DropCase{"encoded_blank_and_umlaut", "file:///home/u/my%20file%C3%BC.pdf\r\n",
                 "/home/u/my fileü.pdf\n", 0},
        DropCase{"localhost_form_and_comment", "# from the desktop\r\nfile://localhost/tmp/x\r\n", "/tmp/x\n",
                 0},
        DropCase{"name_with_line_feed", "file:///tmp/bad%0Aname\r\nfile:///tmp/good\r\n", "/tmp/good\n", 1},
        DropCase{"web_address", "https://www.localhost/file/abcdef\r\n",
                 "https://www.localhost/file/abcdef\n", 0},
        DropCase{"mixed_stays_text", "file:///tmp/a\r\nhttps://example.invalid/x\r\n",
                 "file:///tmp/a\nhttps://example.invalid/x\n", 0},
        DropCase{"empty", "", "", 0}));

TEST(DroppedFileNames, EachNameFollowedByALineFeed) {
    // These are plain names, not addresses, so nothing is decoded. The third is a single name
    // holding a line feed, which would look like two entries in a text with one name per line.
    const PVDroppedText dropped = FileNamesToText(
        {pvtest::FromUtf8("/tmp/a b"), pvtest::FromUtf8("/tmp/ü"), pvtest::FromUtf8("/tmp/x\ny")});
    EXPECT_EQ(pvtest::Utf8(dropped.text), "/tmp/a b\n/tmp/ü\n");
    ASSERT_EQ(dropped.refused.size(), 1u);
    // The line feed is shown as a backslash and an 'n', so the user can tell which name was
    // refused.
    EXPECT_NE(pvtest::Utf8(dropped.refused[0]).find("/tmp/x\\ny"), std::string::npos);
}

TEST(ConfiguredSite, LinkTestsUseTheConfiguredHost) {
    // Kept as a raw pointer because the configuration is used again after Set has made it the
    // global one.
    auto* config =
        new wxFileConfig(wxEmptyString, wxEmptyString, "/dev/null", wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    config->Write("ServiceSiteHost", "www.example.localhost");
    // Set returns the previous global configuration, which the caller must delete. From here on
    // the functions called without a host use the new one.
    delete wxConfigBase::Set(config);
    EXPECT_EQ(pvtest::Utf8(WebSiteHost()), "www.example.localhost");
    wxString rest;
    EXPECT_TRUE(IsServiceLink("http://www.example.localhost/folder/abcdef", &rest));
    EXPECT_EQ(pvtest::Utf8(rest), "abcdef");
    // The rest may be left out, and the single "x" is enough, because this too tests only the
    // prefix.
    EXPECT_TRUE(IsFileLink("https://www.example.localhost/file/x"));
    // The host that the other tests use no longer matches, so the configured one replaces it and
    // isn't added to it.
    EXPECT_FALSE(IsFileLink("https://www.localhost/file/x"));
    config->DeleteAll();
    // Set now returns the configuration made above, so it is deleted once and its host can't reach
    // a test that runs later.
    delete wxConfigBase::Set(nullptr);
}

}  // namespace
