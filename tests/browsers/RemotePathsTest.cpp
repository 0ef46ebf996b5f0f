// The remote browser's window-free answers: path forms, links, refusals, the
// detail columns and their sort codes.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/datetime.h>

#include <string>

#include "PVFileBrowserItem.h"
#include "PVFileBrowserModel.h"
#include "PVMiscFunctions.h"
#include "PVRemotePaths.h"
#include "WxText.h"
#include "libparcelviaapi.h"

namespace {

// Has no closing slash: the links expected below go straight on with "/folder/" or "/file/".
const wxString kSite = "https://www.localhost";

// One folder path and what is read from it. `plain` is the id as it stands in the path, `stripped`
// the id when the caller asks for its first character to be dropped.
struct FolderIdCase {
    const char* folder;
    const char* plain;
    const char* stripped;
    bool shared;
    bool shareRoot;
};

TEST(RemotePaths, CurrentFolderIdAndShareState) {
    // The id is the last segment, and only a closing slash ends one, so "abc" and ":s" give no id
    // and ":s" does not count as shared. The top folder "/" has the id "0". A share root is a path
    // with one ":" segment and nothing before it: ":s/" is one, "/:x/" and ":s/:t/" are not.
    const FolderIdCase cases[] = {
        {"/", "0", "0", false, false},      {"/a/", "a", "", false, false},
        {"/a/b/", "b", "", false, false},   {":s/", ":s", "s", true, true},
        {":s/:t/", ":t", "t", true, false}, {":s/:t/:u/", ":u", "u", true, false},
        {"/:x/", ":x", "x", true, false},   {"", "", "", false, false},
        {"abc", "", "", false, false},      {":s", "", "", false, false},
    };
    for (const FolderIdCase& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(pvtest::Utf8(pvremote::CurrentFolderID(c.folder, false)), c.plain);
        // Rows outside a share with an empty `stripped` skip this call. The "/" row does run, and
        // shows that "0" survives a request to strip.
        if (c.stripped[0] != '\0' || c.shared) {
            EXPECT_EQ(pvtest::Utf8(pvremote::CurrentFolderID(c.folder, true)), c.stripped);
        }
        EXPECT_EQ(pvremote::IsShared(c.folder), c.shared);
        EXPECT_EQ(pvremote::IsAtShareRoot(c.folder), c.shareRoot);
    }
}

// The result "bc123" has five characters, a length that IsServiceID refuses, so stripping outside
// a share turns a good id into an unusable one.
TEST(RemotePaths, StrippingDropsTheFirstCharacterWhateverItIs) {
    // Only share ids carry the ":": callers strip only in shares.
    EXPECT_EQ(pvtest::Utf8(pvremote::CurrentFolderID("/abc123/", true)), "bc123");
}

// `folder` holds ids and `display` the names for the same levels, so the two paths have to be
// equally deep.
struct SourceCase {
    const char* folder;
    const char* display;
    const char* expected;
};

TEST(RemotePaths, DefaultTransferSource) {
    // The result is the folder link, a bar and the name. Inside a share both lose their ":", so
    // ":abc123/:def456/" links to def456 and ":Holiday/" shows as Holiday. The top folder has an
    // empty last name and gets "Unknown name" instead. Bars within a name stay; only the control
    // characters go.
    const SourceCase cases[] = {
        {"/", "/", "https://www.localhost/folder/0|Unknown name"},
        {"/a1b2c3/", "/Docs/", "https://www.localhost/folder/a1b2c3|Docs"},
        {"/a1b2c3/d4e5f6/", "/Docs/Sub/", "https://www.localhost/folder/d4e5f6|Sub"},
        {":abc123/", ":Holiday/", "https://www.localhost/folder/abc123|Holiday"},
        {":abc123/", ":Shared/", "https://www.localhost/folder/abc123|Shared"},
        {":abc123/:def456/", ":Holiday/Day one/", "https://www.localhost/folder/def456|Day one"},
        // A service name cannot add a line to a queued text.
        {"/a1b2c3/", "/Evil\r\nhttps:||x|file|zzzzzz|/",
         "https://www.localhost/folder/a1b2c3|Evilhttps:||x|file|zzzzzz|"},
        {"/a1b2c3/", "/Tab\there\x7f/", "https://www.localhost/folder/a1b2c3|Tabhere"},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.folder);
        const wxString name = pvremote::LastName(wxString::FromUTF8(c.display));
        EXPECT_EQ(pvtest::Utf8(pvremote::DefaultTransferSource(wxString::FromUTF8(c.folder), name, kSite)),
                  c.expected);
    }
}

TEST(RemotePaths, ControlCharactersLeaveNamesAndNothingElseDoes) {
    // The literal is cut into pieces because a hex escape takes in every hex digit after it:
    // "\x01d" would be read as one character. The two longer byte groups are U+0085 and U+2028,
    // line breaks outside ASCII that have to go as well.
    EXPECT_EQ(pvtest::Utf8(pvremote::WithoutControlCharacters(wxString::FromUTF8("a\rb\nc\x01"
                                                                                 "d\xc2\x85"
                                                                                 "e\xe2\x80\xa8"
                                                                                 "f"))),
              "abcdef");
    // The counterpart: accented letters, a double space, a bar and a slash all come through
    // unchanged.
    EXPECT_EQ(pvtest::Utf8(pvremote::WithoutControlCharacters(wxString::FromUTF8("Über  ä|b/c"))),
              "Über  ä|b/c");
}

TEST(RemotePaths, ServiceIds) {
    // An id is six or eight ASCII letters or digits; five, seven and nine are refused. "../../",
    // "abc/12", "abc 12" and "ab:c12" have the right length, so it is their characters that rule
    // them out.
    const std::pair<const char*, bool> cases[] = {
        {"abc123", true},  {"ABCdef12", true}, {"abc12", false},  {"abc1234", false}, {"abc12345x", false},
        {"abc/12", false}, {"../../", false},  {"abc 12", false}, {"", false},        {"ab:c12", false},
    };
    for (const auto& [id, valid] : cases) {
        EXPECT_EQ(pvremote::IsServiceID(id), valid) << id;
    }
    // Decoded as UTF-8 this is six characters long, so it fails on the é alone. A letter test that
    // follows the locale could let it through.
    EXPECT_FALSE(pvremote::IsServiceID(wxString::FromUTF8("abcdé1")));
}

// `targetFolder` is filled only for a drop on a folder row. An empty `expected` means that there
// is nowhere to move to.
struct MoveCase {
    const char* name;
    const char* folder;
    pvremote::DropTarget target;
    const char* targetFolder;
    bool listedHere;
    const char* expected;
};

TEST(RemotePaths, MoveDestination) {
    using T = pvremote::DropTarget;
    // A drop on the dots goes to the parent: "/a1/b2/c3/" gives b2, and "/a1/" gives the top
    // folder "0". Empty space and file rows both stand for the folder on show, which is a
    // destination only for items that are not listed there already.
    const MoveCase cases[] = {
        {"dots one level down", "/a1/", T::Dots, "", true, "0"},
        {"dots two levels down", "/a1/b2/", T::Dots, "", true, "a1"},
        {"dots three levels down", "/a1/b2/c3/", T::Dots, "", false, "b2"},
        {"folder row", "/a1/", T::Folder, "f00001", true, "f00001"},
        {"empty space, listed here", "/a1/", T::None, "", true, ""},
        {"file row, listed here", "/a1/", T::File, "", true, ""},
        {"empty space, from elsewhere", "/a1/", T::None, "", false, "a1"},
        {"file row, from elsewhere", "/", T::File, "", false, "0"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pvtest::Utf8(pvremote::MoveDestination(c.folder, c.target, c.targetFolder, c.listedHere)),
                  c.expected);
    }
}

TEST(RemotePaths, LastNameOfADisplayPath) {
    // This empty name is what DefaultTransferSource replaces with "Unknown name".
    EXPECT_EQ(pvtest::Utf8(pvremote::LastName("/")), "");
    EXPECT_EQ(pvtest::Utf8(pvremote::LastName("/Docs/")), "Docs");
    EXPECT_EQ(pvtest::Utf8(pvremote::LastName("/Docs/Sub/")), "Sub");
    // The ":" of a share stays in the name here, and DefaultTransferSource takes it off later.
    EXPECT_EQ(pvtest::Utf8(pvremote::LastName(":Holiday/")), ":Holiday");
}

// In the three results true means refused.
struct VetoCase {
    uint32_t bit;
    bool own;       // outside a share, may upload
    bool share;     // inside a share, may upload
    bool noUpload;  // outside a share, may not upload
};

TEST(RemotePaths, VetoesPerCapability) {
    // Asking for no capability at all is refused everywhere. A share refuses whatever would change
    // it or pass it on, yet still allows properties, transfer and selection. The upload right
    // makes a difference for ALLOW_DROP alone.
    const VetoCase cases[] = {
        {0, true, true, true},
        {ALLOW_RENAME, false, true, false},
        {ALLOW_DELETE, false, true, false},
        {ALLOW_NEWFOLDER, false, true, false},
        {ALLOW_COPYLINK, false, true, false},
        {ALLOW_SENDLINK, false, true, false},
        {ALLOW_CUT, false, true, false},
        {ALLOW_PASTE, false, true, false},
        {ALLOW_DROP, false, true, true},
        {ALLOW_PROPERTIES, false, false, false},
        {ALLOW_FILES, false, false, false},
        {ALLOW_FOLDERS, false, false, false},
        {ALLOW_TRANSFER, false, false, false},
        {ALLOW_MULTISELECT, false, false, false},
        {ALLOW_EDITLABELS, false, false, false},
    };
    for (const VetoCase& c : cases) {
        SCOPED_TRACE(c.bit);
        EXPECT_EQ(pvremote::Vetoed(c.bit, false, true), c.own);
        EXPECT_EQ(pvremote::Vetoed(c.bit, true, true), c.share);
        EXPECT_EQ(pvremote::Vetoed(c.bit, false, false), c.noUpload);
    }
}

TEST(RemotePaths, SortCodesOfTheDetailColumns) {
    // Ascending codes for columns 3 to 9, in column order. They are all odd, and the descending
    // code is one less: column 3 uses 9 and 8, column 5 uses 7 and 6.
    const int ascending[] = {9, 13, 7, 11, 15, 17, 19};
    for (int column = 3; column <= 9; ++column) {
        const int odd = ascending[column - 3];
        SCOPED_TRACE(column);
        // Coming from another column's order, a column starts ascending; after that each call
        // flips it, for column 3 from 9 to 8 and back to 9.
        EXPECT_EQ(pvremote::ColumnSortOrder(column, 1), odd);
        EXPECT_EQ(pvremote::ColumnSortOrder(column, odd), odd - 1);
        EXPECT_EQ(pvremote::ColumnSortOrder(column, odd - 1), odd);
    }
    // Columns outside 3 to 9 give 1, whatever order was in force.
    EXPECT_EQ(pvremote::ColumnSortOrder(10, 9), 1);
    EXPECT_EQ(pvremote::ColumnSortOrder(2, 9), 1);
}

TEST(RemotePaths, ItemLinks) {
    PVFileBrowserItemRemote file("a.txt");
    file.SetFileID("f12345");
    PVFileBrowserItemRemote folder("Docs");
    folder.SetFolderID(":d12345");
    PVFileBrowserItemRemote none("x");  // a name, but no id
    // The link ends in a bar with no name after it, although the item has one.
    EXPECT_EQ(pvtest::Utf8(pvremote::ItemURL(file, kSite)), "https://www.localhost/file/f12345|");
    // Unlike DefaultTransferSource, ItemURL leaves the ":" in the id.
    EXPECT_EQ(pvtest::Utf8(pvremote::ItemURL(folder, kSite)), "https://www.localhost/folder/:d12345|");
    EXPECT_EQ(pvtest::Utf8(pvremote::ItemURL(none, kSite)), "");
}

// --- detail columns ---

constexpr int64_t kNow = 1800000000;

// Formats with the locale and time zone of the machine, so the expected texts hold wherever the
// tests run.
wxString DateAndTime(int64_t seconds) {
    const wxDateTime moment(static_cast<time_t>(seconds));
    return moment.Format("%x") + " " + moment.Format("%X");
}

// `filledAt` is the moment from which `timelimit` counts its seconds, so a test can place the
// expiry before or after kNow. A limit of 0 means no limit.
PVFileBrowserItemRemote File(int downloads, int limit, int64_t timelimit, int64_t filledAt = kNow) {
    libpvapi::FileInfo record;
    record.id = "f12345";
    record.name = "a.txt";
    record.description = "notes";
    record.upload_time = kNow - 3600;
    record.downloads = downloads;
    // Set even when `downloads` is 0, so the "Never" expected below has to come from the count and
    // not from a missing time.
    record.last_download_time = kNow - 60;
    record.download_limit = limit;
    record.time_limit = timelimit;
    PVFileBrowserItemRemote item(wxEmptyString);
    item.SetFromFileRecord(record, filledAt);
    return item;
}

TEST(RemoteColumns, FileWithoutLimits) {
    // The texts run: downloads, upload time, shared, description, last download, time limit,
    // download limit.
    const pvremote::DetailColumns columns = pvremote::ColumnTexts(File(5, 0, 0), kNow);
    EXPECT_EQ(pvtest::Utf8(columns.texts[0]), "5");
    EXPECT_EQ(columns.texts[1], DateAndTime(kNow - 3600));
    EXPECT_EQ(pvtest::Utf8(columns.texts[2]), "Yes");
    EXPECT_EQ(pvtest::Utf8(columns.texts[3]), "notes");
    EXPECT_EQ(columns.texts[4], DateAndTime(kNow - 60));
    EXPECT_EQ(pvtest::Utf8(columns.texts[5]), "None");
    EXPECT_EQ(pvtest::Utf8(columns.texts[6]), "None");
    EXPECT_FALSE(columns.red);
}

struct LimitCase {
    const char* name;
    int downloads;
    int limit;
    int64_t timelimit;
    int64_t filledAt;
    const char* downloadsText;
    const char* limitText;
    bool red;
};

TEST(RemoteColumns, DownloadAndTimeLimits) {
    // What remains stops at zero: five downloads of three give 0, not -2. Any limit turns the row
    // red, even with two downloads left. The last row ran out one second before kNow (-601 + 600);
    // its time limit reads "None" again, but the row stays red.
    const LimitCase cases[] = {
        {"five of three", 5, 3, 0, kNow, "5 (0 remaining)", "3", true},
        {"one of three", 1, 3, 0, kNow, "1 (2 remaining)", "3", true},
        {"no downloads yet", 0, 0, 0, kNow, "0", "None", false},
        {"expired time limit", 0, 0, 600, kNow - 601, "0", "None", true},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const pvremote::DetailColumns columns =
            pvremote::ColumnTexts(File(c.downloads, c.limit, c.timelimit, c.filledAt), kNow);
        EXPECT_EQ(pvtest::Utf8(columns.texts[0]), c.downloadsText);
        EXPECT_EQ(pvtest::Utf8(columns.texts[6]), c.limitText);
        EXPECT_EQ(columns.red, c.red);
        if (c.downloads == 0) {
            EXPECT_EQ(pvtest::Utf8(columns.texts[4]), "Never");
        }
        // A limit that ends exactly at kNow counts as expired.
        if (c.timelimit > 0 && c.filledAt + c.timelimit <= kNow) {
            EXPECT_EQ(pvtest::Utf8(columns.texts[5]), "None");
        }
    }
}

TEST(RemoteColumns, RunningTimeLimitsShowTheirEndAndWhatIsLeft) {
    // Comes to 3,024,000,000 seconds, more than a signed 32-bit integer holds, so the first factor
    // is widened before the multiplication. The end time lies beyond 32 bits too.
    const int64_t weeks5000 = int64_t{5000} * 7 * 24 * 3600;
    for (const int64_t limit : {int64_t{3600}, weeks5000}) {
        SCOPED_TRACE(limit);
        const pvremote::DetailColumns columns = pvremote::ColumnTexts(File(0, 0, limit, kNow - 100), kNow);
        // The record is 100 seconds old, so a limit of 3600 has 3500 left and ends at kNow + 3500.
        const int64_t left = limit - 100;
        EXPECT_EQ(columns.texts[5], DateAndTime(kNow + left) + " (" + FormatDuration(left) + " remaining)");
        EXPECT_TRUE(columns.red);
    }
}

TEST(RemoteColumns, FoldersShowOnlySharedAndDescription) {
    libpvapi::FolderInfo record;
    record.id = "d12345";
    record.name = "Docs";
    record.shared = true;
    PVFileBrowserItemRemote shared(wxEmptyString);
    shared.SetFromFolderRecord(record, false, kNow);
    shared.SetDescription("d");
    // The record is used twice, so the first item has to be filled before this flag changes.
    record.shared = false;
    PVFileBrowserItemRemote own(wxEmptyString);
    own.SetFromFolderRecord(record, false, kNow);
    const pvremote::DetailColumns a = pvremote::ColumnTexts(shared, kNow);
    const pvremote::DetailColumns b = pvremote::ColumnTexts(own, kNow);
    EXPECT_EQ(pvtest::Utf8(a.texts[2]), "Yes");
    EXPECT_EQ(pvtest::Utf8(b.texts[2]), "No");
    EXPECT_EQ(pvtest::Utf8(a.texts[3]), "d");
    // Every column but shared and description stays empty for a folder.
    for (const size_t i : {0u, 1u, 4u, 5u, 6u}) {
        EXPECT_TRUE(a.texts[i].empty()) << i;
    }
    // The dots row leaves even the shared column empty, where an unshared folder says "No".
    PVFileBrowserItemRemote dots("..");
    dots.SetFolderID(wxEmptyString);
    dots.SetDots(true);
    EXPECT_TRUE(pvremote::ColumnTexts(dots, kNow).texts[2].empty());
}

}  // namespace
