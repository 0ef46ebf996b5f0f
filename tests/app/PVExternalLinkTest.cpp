/*
 * Tests how links from outside the program are parsed, queued or kept for later. LinkDesk plays
 * the application's part: it owns the list, the pending link and the reports that
 * TakeExternalLink() works on, so a test can take several links in a row and check the state they
 * leave. The first two tests look at parsing and ids alone; the others follow links while logged
 * in, while logged out and through the handover after login.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PVExternalLink.h"

// Folder sizes past 2 GiB must reach the list whole.
static_assert(sizeof(CPVQueueItem::size) == 8, "a pending addition's size is 64-bit");

namespace {

// Has no slash at the end, since the expected entries add "/file/" or "/folder/" to it.
const wxString kSite = "https://www.example.test";

class RecordingList : public PVQueueItemTarget {
public:
    // Keeps a copy, so the items can be checked after the call that queued them.
    void QueueItem(const CPVQueueItem& item) override { items.push_back(item); }
    std::vector<CPVQueueItem> items;
};

// Takes links the way the application does, recording what the user is told.
struct LinkDesk {
    RecordingList list;
    // Lives across calls to Take(), which is how a later link can replace or spare an earlier one.
    wxString pending;
    std::vector<wxString> reports;

    PVLinkOutcome Take(const wxString& link, bool loggedIn, bool withList = true) {
        // Without a list the call gets a null pointer, as it would before the application has one.
        return TakeExternalLink(link, kSite, loggedIn, withList ? &list : nullptr, pending,
                                [this](const wxString& text) { reports.push_back(text); });
    }
};

}  // namespace

TEST(ExternalLinkTest, LinkFormsBecomeTheirListEntries) {
    using Kind = PVExternalLink::Kind;
    const struct {
        const char* link;
        Kind kind;
        // Empty for a malformed link, so no part of it can be used by mistake.
        wxString entry;
    } cases[] = {
        {"parcelvia://abc123", Kind::File, kSite + "/file/abc123"},
        {"parcelvia://abc123/", Kind::File, kSite + "/file/abc123"},
        {"parcelvia://abc123/name.zip/more", Kind::File, kSite + "/file/abc123"},
        {"parcelvia://AbCd1234", Kind::File, kSite + "/file/AbCd1234"},
        {"parcelvia://folder:xyz789/", Kind::Folder, kSite + "/folder/xyz789"},
        {"parcelvia://folder:xyz789", Kind::Folder, kSite + "/folder/xyz789"},
        {"parcelvia://folder:xyz78901/sub", Kind::Folder, kSite + "/folder/xyz78901"},
        {"file:///home/user/My File.txt", Kind::Local, "file:///home/user/My File.txt"},
        {"file:///srv/folder", Kind::Local, "file:///srv/folder"},
        // Malformed: the id must be 6 or 8 ASCII letters or digits ...
        {"parcelvia://", Kind::Malformed, ""},
        {"parcelvia:///abc123", Kind::Malformed, ""},
        {"parcelvia://abc12", Kind::Malformed, ""},
        {"parcelvia://abc1234", Kind::Malformed, ""},
        {"parcelvia://abc123456", Kind::Malformed, ""},
        {"parcelvia://abc-12", Kind::Malformed, ""},
        {"parcelvia://abc12\xC3\xA9", Kind::Malformed, ""},
        {"parcelvia://folder:", Kind::Malformed, ""},
        {"parcelvia://folder:xy/z", Kind::Malformed, ""},
        {"parcelvia://abc123?x=1", Kind::Malformed, ""},
        // ... the prefixes are case-sensitive and exact ...
        {"PARCELVIA://abc123", Kind::Malformed, ""},
        {"parcelvia:abc123", Kind::Malformed, ""},
        {"FILE:///tmp/a", Kind::Malformed, ""},
        {"https://www.example.test/file/abc123", Kind::Malformed, ""},
        // ... and a link is one line without control characters.
        {"file:///tmp/a\nfile:///etc/passwd", Kind::Malformed, ""},
        {"parcelvia://abc123/\nparcelvia://def456", Kind::Malformed, ""},
        {"parcelvia://abc123\r", Kind::Malformed, ""},
        {"file:///tmp/a\tb", Kind::Malformed, ""},
        {"file:///tmp/a\x7F", Kind::Malformed, ""},
    };
    // A zero byte cannot end the link early and let the rest pass unseen.
    EXPECT_EQ(ParseExternalLink(wxString("file:///tmp/a\0/etc/passwd", 24), kSite).kind, Kind::Malformed);
    for (const auto& c : cases) {
        const wxString link = wxString::FromUTF8(c.link);
        const PVExternalLink parsed = ParseExternalLink(link, kSite);
        EXPECT_EQ(parsed.kind, c.kind) << c.link;
        EXPECT_EQ(parsed.text, c.entry) << c.link;
        // Only the site's folder links are shared. A local path is not, even one that is named
        // like a folder.
        EXPECT_EQ(parsed.shared, c.kind == Kind::Folder) << c.link;
    }
}

// The links from outside, the browsers' pasted links and the transfer list's
// added lines all take an id only when the service could have handed it out.
TEST(ExternalLinkTest, ServiceIdsAreSixOrEightAsciiLettersOrDigits) {
    const struct {
        // A wxString and not a C string, because an id may hold a zero byte: wxString("abc\0de",
        // 6) has six characters, of which a C string would show three.
        wxString id;
        bool valid;
    } cases[] = {
        {"abc123", true},
        {"ABCDEF", true},
        {"012345", true},
        {"AbCd1234", true},
        {"", false},
        {"abc12", false},
        {"abc1234", false},
        {"abc123456", false},
        {"abc-12", false},
        {"abc 12", false},
        {"abc12_", false},
        {wxString::FromUTF8("abc12\xC3\xA9"), false},  // é
        {wxString::FromUTF8("\xEF\xBC\x91\xEF\xBC\x92"
                            "abcd"),
         false},                                              // full-width digits
        {wxString::FromUTF8("abcd\xC5\xA1\xC5\xA1"), false},  // letters beyond Latin-1
        {wxString("abc\0de", 6), false},
        {wxString("abc12\n", 6), false},
    };
    for (const auto& c : cases) {
        // The message goes through a C string, so an id with a zero byte is printed only up to it.
        EXPECT_EQ(IsServiceId(c.id), c.valid) << c.id.utf8_str().data();
    }
}

TEST(ExternalLinkTest, LoggedInLinksGoToTheListWithOnlyTheSharedFlag) {
    LinkDesk desk;
    EXPECT_EQ(desk.Take("parcelvia://abc123/x", true), PVLinkOutcome::Queued);
    EXPECT_EQ(desk.Take("parcelvia://folder:xyz789/", true), PVLinkOutcome::Queued);
    EXPECT_EQ(desk.Take("file:///tmp/a", true), PVLinkOutcome::Queued);
    // Asserted and not just expected, because the loop below would read past the end of a shorter
    // list.
    ASSERT_EQ(desk.list.items.size(), 3u);
    const struct {
        wxString text;
        bool shared;
    } expected[] = {
        {kSite + "/file/abc123", false}, {kSite + "/folder/xyz789", true}, {"file:///tmp/a", false}};
    for (size_t i = 0; i < 3; ++i) {
        const CPVQueueItem& item = desk.list.items[i];
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_EQ(item.shared, expected[i].shared);
        // The target reads the whole item, so the fields a link says nothing about must hold their
        // plain values and no leftovers.
        EXPECT_FALSE(item.usecurrentfolder || item.quiet || item.includesubfolders);
        EXPECT_EQ(item.size, 0);
    }
    EXPECT_TRUE(desk.pending.empty());
    EXPECT_TRUE(desk.reports.empty());
}

TEST(ExternalLinkTest, WhileLoggedOutOnlyTheLastGoodLinkIsKept) {
    LinkDesk desk;
    EXPECT_EQ(desk.Take("parcelvia://abc123", false), PVLinkOutcome::KeptPending);
    EXPECT_EQ(desk.Take("parcelvia://folder:xyz789", false), PVLinkOutcome::KeptPending);
    // There is one place for a kept link: the folder has replaced "abc123" and is not queued
    // behind it.
    EXPECT_EQ(desk.pending, kSite + "/folder/xyz789");
    // A malformed or empty link leaves the kept one alone.
    EXPECT_EQ(desk.Take("parcelvia://bad", false), PVLinkOutcome::Malformed);
    // An empty link has an outcome of its own, so the caller can tell it from a malformed one.
    EXPECT_EQ(desk.Take("", false), PVLinkOutcome::Empty);
    EXPECT_EQ(desk.pending, kSite + "/folder/xyz789");
    // Logged in but without a list yet: kept as well.
    EXPECT_EQ(desk.Take("file:///tmp/b", true, false), PVLinkOutcome::KeptPending);
    EXPECT_EQ(desk.pending, "file:///tmp/b");
    EXPECT_TRUE(desk.list.items.empty());
}

TEST(ExternalLinkTest, MalformedLinkIsReportedOnOneLine) {
    LinkDesk desk;
    EXPECT_EQ(desk.Take("PARCELVIA://abc123", true), PVLinkOutcome::Malformed);
    EXPECT_EQ(desk.Take("file:///a\nb\x01", true), PVLinkOutcome::Malformed);
    ASSERT_EQ(desk.reports.size(), 2u);
    EXPECT_EQ(desk.reports[0], "Malformed link received from an external application \"PARCELVIA://abc123\"");
    // Control characters are written out: the line break becomes a backslash and "n", the byte 1
    // becomes "\x01". A link can therefore not add lines of its own to the report.
    EXPECT_EQ(desk.reports[1], "Malformed link received from an external application \"file:///a\\nb\\x01\"");
    EXPECT_TRUE(desk.list.items.empty());
}

TEST(ExternalLinkTest, KeptLinkIsHandedOverOnceAfterLogin) {
    LinkDesk desk;
    ASSERT_EQ(desk.Take("parcelvia://folder:xyz789", false), PVLinkOutcome::KeptPending);
    // A null list means that it is too early: the call returns false and the link stays for the
    // next try.
    EXPECT_FALSE(HandOverPendingLink(desk.pending, kSite, nullptr));
    EXPECT_EQ(desk.pending, kSite + "/folder/xyz789");

    EXPECT_TRUE(HandOverPendingLink(desk.pending, kSite, &desk.list));
    EXPECT_TRUE(desk.pending.empty());
    // The handover has emptied the pending link, so a second call finds nothing and cannot queue
    // it twice.
    EXPECT_FALSE(HandOverPendingLink(desk.pending, kSite, &desk.list));

    ASSERT_EQ(desk.Take("parcelvia://abc123", false), PVLinkOutcome::KeptPending);
    // What is kept is the list entry and not the link as it came, so the shared flag has to be
    // found again from the text: the site followed by "/folder/" is shared, the site followed by
    // "/file/" is not.
    EXPECT_TRUE(HandOverPendingLink(desk.pending, kSite, &desk.list));
    // Contains "/folder/" as well, but does not start with the site, so it must not come out as
    // shared.
    ASSERT_EQ(desk.Take("file:///srv/folder/x", false), PVLinkOutcome::KeptPending);
    EXPECT_TRUE(HandOverPendingLink(desk.pending, kSite, &desk.list));

    // Each goes to the list as it would have gone when logged in.
    const struct {
        wxString text;
        bool shared;
    } expected[] = {
        {kSite + "/folder/xyz789", true}, {kSite + "/file/abc123", false}, {"file:///srv/folder/x", false}};
    ASSERT_EQ(desk.list.items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CPVQueueItem& item = desk.list.items[i];
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_EQ(item.shared, expected[i].shared) << item.text;
        EXPECT_FALSE(item.usecurrentfolder || item.quiet || item.includesubfolders);
        EXPECT_EQ(item.size, 0);
    }
}
