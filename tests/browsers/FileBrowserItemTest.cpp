// Browser item data: names, ids, records, time limits, type texts and icons.

#include <gtest/gtest.h>

#include "PVFileBrowserItem.h"
#include "PVFileTypeSource.h"
#include "libparcelviaapi.h"

#include <vector>

namespace {

// Where the name begins depends on the class: the base item cuts at "|", the local item at "/",
// and the remote item keeps the whole text. A path without its separator is its own name.
TEST(FileBrowserItem, BaseNameFollowsTheKindsSeparator) {
    const struct {
        std::unique_ptr<PVFileBrowserItem> item;
        const char* path;
        const char* name;
    } cases[] = {
        {std::make_unique<PVFileBrowserItem>("a|b"), "a|b", "b"},
        {std::make_unique<PVFileBrowserItemLocal>("/data/x.txt"), "/data/x.txt", "x.txt"},
        {std::make_unique<PVFileBrowserItemLocal>("x.txt"), "x.txt", "x.txt"},
        // A service's name is data: a "/" in it splits nothing off.
        {std::make_unique<PVFileBrowserItemRemote>("a/b"), "a/b", "a/b"},
        {std::make_unique<PVFileBrowserItemRemote>("x.txt"), "x.txt", "x.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item->GetPath(), c.path);
        EXPECT_EQ(c.item->GetName(), c.name) << c.path;
        EXPECT_EQ(c.item->GetDisplayName(), c.name) << c.path;
    }
}

TEST(FileBrowserItem, IdsCarryTheOtherKindsMarker) {
    // Setting one id marks the other: SetFolderID puts "Not A File" into the file id, SetFileID
    // puts "Not A Folder" into the folder id, and IsFolder follows the setter called last.
    PVFileBrowserItemRemote item("x");
    EXPECT_FALSE(item.IsFolder()) << "a new item counts as a file";
    EXPECT_EQ(item.GetFileID(), "");
    item.SetFolderID(":abc123");
    EXPECT_TRUE(item.IsFolder());
    EXPECT_EQ(item.GetFileID(), "Not A File");
    EXPECT_EQ(item.GetItemID(false), ":abc123");
    EXPECT_EQ(item.GetItemID(true), "abc123");
    EXPECT_EQ(item.GetNavKey(), ":abc123");
    item.SetFileID("file01");
    EXPECT_FALSE(item.IsFolder());
    EXPECT_EQ(item.GetFolderID(), "Not A Folder");
    EXPECT_EQ(item.GetItemID(true), "file01");
    EXPECT_EQ(item.GetNavKey(), "x") << "a file is found by its path";

    PVFileBrowserItemLocal local("/data/sub");
    // An empty folder id still makes the item a folder, but leaves no id to navigate by, so the
    // key falls back to the path.
    local.SetFolderID(wxEmptyString);
    EXPECT_EQ(local.GetNavKey(), "/data/sub");
}

TEST(FileBrowserItem, TopLevelIsAParentOfZero) {
    PVFileBrowserItemRemote item("x");
    EXPECT_FALSE(item.IsTopLevel());
    item.SetParentFolderID("0");
    EXPECT_TRUE(item.IsTopLevel());
}

TEST(FileBrowserItem, FilledFromAFileRecord) {
    libpvapi::FileInfo record;
    record.id = "f1f1f1";
    record.name = "r\xc3\xa9sum\xc3\xa9.pdf";
    record.description = "cv";
    // This size does not fit in 32 bits: cut down to them it would be 705032704, so a narrowing
    // copy on the way to GetSize shows here.
    record.file_size = 5000000000LL;
    record.downloads = 3;
    record.time_limit = 3600;
    record.not_owned = true;
    PVFileBrowserItemRemote item("");
    item.SetFromFileRecord(record, 1000);
    EXPECT_EQ(item.GetFileID(), "f1f1f1");
    EXPECT_EQ(item.GetName(), wxString::FromUTF8("r\xc3\xa9sum\xc3\xa9.pdf"));
    EXPECT_EQ(item.GetSize(), 5000000000LL);
    EXPECT_EQ(item.GetDownloads(), 3);
    EXPECT_FALSE(item.IsOwned());
    EXPECT_EQ(item.GetFillTime(), 1000);
    EXPECT_EQ(item.GetIconIndex(), ftPDF);
}

TEST(FileBrowserItem, FolderRecordOfTheSharedListingGetsTheColon) {
    libpvapi::FolderInfo record;
    record.id = "abcd1234";
    record.name = "Team";
    record.parent_folder_id = "0";
    for (const bool fromShared : {false, true}) {
        PVFileBrowserItemRemote item("");
        item.SetFromFolderRecord(record, fromShared, 0);
        EXPECT_EQ(item.GetFolderID(), fromShared ? ":abcd1234" : "abcd1234");
        EXPECT_EQ(item.IsShared(), fromShared);
        // Passing true takes off a folder id's first character whatever it is: ":abcd1234" gives
        // back "abcd1234", while the id without the colon loses its "a".
        EXPECT_EQ(item.GetItemID(true), fromShared ? "abcd1234" : "bcd1234");
        EXPECT_TRUE(item.IsTopLevel());
        EXPECT_EQ(item.GetIconIndex(), fromShared ? ftFolderShared : ftFolder);
    }
}

TEST(FileBrowserItem, TimeLimitRemainingOnAFixedClock) {
    // The clock is passed in, so the results do not depend on when the test runs. The remaining
    // time is the limit minus the age: 3600 - 600 = 3000. An age equal to the limit already counts
    // as expired and gives -1, not 0, which is what an item with a limit of 0 returns. 5000 *
    // 604800 is 3024000000, above the signed 32-bit maximum of 2147483647.
    const int64_t now = 1'700'000'000;
    const struct {
        int64_t limit;
        int64_t filled;
        int64_t remaining;
    } cases[] = {
        {3600, now - 600, 3000}, {3600, now - 7200, -1},
        {3600, now - 3600, -1},  {0, now, 0},
        {-5, now, -5},           {int64_t{5000} * 604800, now, int64_t{5000} * 604800},
    };
    for (const auto& c : cases) {
        PVFileBrowserItemRemote item("x");
        item.SetTimeLimit(c.limit);
        item.SetFillTime(c.filled);
        EXPECT_EQ(item.GetTimeLimitRemaining(now), c.remaining) << c.limit << " " << (now - c.filled);
    }
}

TEST(FileBrowserItem, TypeAndIconWithoutSystemIcons) {
    // The type text is the extension in upper case plus " File"; a name without a dot, like
    // README, serves as its own extension. An extension without an icon of its own, such as qqq,
    // gets ftAny.
    const struct {
        const char* name;
        bool folder;
        const char* type;
        int icon;
    } cases[] = {
        {"README", false, "README File", ftAny},
        {"archive.TAR", false, "TAR File", ftArchive},
        {"song.flac", false, "FLAC File", ftAudio},
        {"movie.mkv", false, "MKV File", ftVideo},
        {"disc.iso", false, "ISO File", ftDiscImage},
        {"x.qqq", false, "QQQ File", ftAny},
        {"notes.txt", false, "TXT File", ftText},
        {"plain", true, "Folder", ftFolder},
        // Names are data: a folder called ".." or "D:" is an ordinary folder.
        {"..", true, "Folder", ftFolder},
        {"Loading...", true, "Folder", ftFolder},
        {"D:", true, "Folder", ftFolder},
    };
    for (const auto& c : cases) {
        PVFileBrowserItemRemote item(c.name);
        if (c.folder) {
            item.SetFolderID("abc123");
        }
        EXPECT_EQ(item.GetTypeText(), c.type) << c.name;
        EXPECT_EQ(item.GetIconIndex(), c.icon) << c.name;
        EXPECT_FALSE(item.IsDots(true)) << c.name;
    }
}

TEST(FileBrowserItem, FolderIconsFollowFlagsAndKind) {
    PVFileBrowserItemLocal item("/x");
    item.SetFolderID(wxEmptyString);
    EXPECT_EQ(item.GetIconIndex(), ftFolder);
    item.SetShared(true);
    EXPECT_EQ(item.GetIconIndex(), ftFolderShared);
    item.SetBusinessShared(true);
    EXPECT_EQ(item.GetIconIndex(), ftFolderBusinessShared);
    item.SetShared(false);
    EXPECT_EQ(item.GetIconIndex(), ftFolderBusiness);
    // Drive kinds 1 to 4 map to consecutive icons, kind 3 to ftDriveFixed + 2, so those four
    // constants must stay adjacent and in order. The drive icon wins over the business flag, which
    // is still set.
    for (int kind = 1; kind <= 4; ++kind) {
        item.SetDriveKind(kind);
        EXPECT_EQ(item.GetIconIndex(), ftDriveFixed + kind - 1);
    }
    item.SetDots(true);
    EXPECT_EQ(item.GetIconIndex(), ftFolderUp);
    EXPECT_TRUE(item.IsDots());
    EXPECT_EQ(item.GetTypeText(), "Folder");
}

TEST(FileBrowserItem, IconIndexIsNeverMinusOne) {
    PVFileBrowserItem item("");
    EXPECT_GE(item.GetIconIndex(), 0);
    EXPECT_EQ(item.GetTypeText(), "File");
}

// Records every extension it is asked about.
class AskedTypes : public PVFileTypeSource {
public:
    const PVExtensionOSData& GetDescriptionAndIcon(const wxString& extension) override {
        asked.push_back(extension);
        return plain.GetDescriptionAndIcon(extension);
    }
    std::vector<wxString> asked;
    PVPlainFileTypes plain;
};

// An item is named before its ids say whether it is a file or a folder: a
// folder's whole name is never looked up as an extension, and a file's
// extension is looked up once, when its type or icon is first needed.
TEST(FileBrowserItem, TypeIsLookedUpOnceWhenFirstNeeded) {
    AskedTypes types;
    // The source is set for the class, not for one item, and points to a local. The checks below
    // are EXPECT, not ASSERT: a fatal check would return before the reset at the end and leave the
    // pointer dangling.
    PVFileBrowserItem::SetTypeSource(&types);
    PVFileBrowserItemRemote folder("Holidays");
    folder.SetFolderID("d1");
    folder.SetSize(10);
    EXPECT_EQ(folder.GetTypeText(), "Folder");
    EXPECT_EQ(folder.GetIconIndex(), ftFolder);
    EXPECT_TRUE(types.asked.empty());

    PVFileBrowserItemRemote file("Notes.TXT");
    file.SetFileID("f1");
    file.SetSize(10);
    EXPECT_TRUE(types.asked.empty());
    // This first question triggers the lookup, with the extension in lower case. The answer
    // supplies both the icon and the type text, so the next call adds nothing to the log.
    EXPECT_EQ(file.GetIconIndex(), ftText);
    EXPECT_EQ(file.GetTypeText(), "TXT File");
    EXPECT_EQ(types.asked, std::vector<wxString>{"txt"});

    // A type text set by hand replaces the text and leaves the icon alone. A new display name
    // discards it together with the earlier lookup, so "mkv" is asked for next.
    file.SetTypeText("Text");
    EXPECT_EQ(file.GetTypeText(), "Text");
    EXPECT_EQ(file.GetIconIndex(), ftText);
    file.SetDisplayName("Notes.mkv");
    EXPECT_EQ(file.GetTypeText(), "MKV File");
    EXPECT_EQ(file.GetIconIndex(), ftVideo);
    EXPECT_EQ(types.asked, (std::vector<wxString>{"txt", "mkv"}));
    PVFileBrowserItem::SetTypeSource(nullptr);
}

TEST(FileBrowserItem, CopiesKeepTheTargetsKind) {
    PVFileBrowserItemLocal local("/data/a.txt");
    PVFileBrowserItemRemote remote(local);
    EXPECT_TRUE(remote.IsRemote());
    // A remote item does not split "/data/a.txt" at "/", so the name "a.txt" shows that it was
    // copied from the source, not worked out again from the path.
    EXPECT_EQ(remote.GetName(), "a.txt");
    PVFileBrowserItemLocal target("/other");
    // The cast selects the base class's assignment, which copies the data but not the kind.
    static_cast<PVFileBrowserItem&>(target) = remote;
    EXPECT_FALSE(target.IsRemote());
    EXPECT_EQ(target.GetPath(), "/data/a.txt");
}

}  // namespace
