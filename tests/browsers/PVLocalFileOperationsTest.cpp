/*
 * Exercises listing, renaming, deleting and creating entries in a local folder, on real files in a
 * temporary one. Each operation takes the folder as a separate argument with a trailing separator,
 * plus bare entry names, and reports through its return value and an error text or a result
 * structure. The tests prepare "dir", call the operation and then look at the disk itself, so a
 * wrong report and a wrong effect both show. Tests that depend on permission bits are skipped for
 * root, and they restore the bits before the fixture goes.
 */
#include "PVLocalFileOperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "TempDir.h"

namespace fs = std::filesystem;
using namespace PVLocalFileOperations;

namespace {

std::vector<wxString> Items(const wxArrayString& items) {
    return std::vector<wxString>(items.begin(), items.end());
}

class LocalFiles : public ::testing::Test {
protected:
    wxString Folder() const { return wxString::FromUTF8(m_temp / "dir/"); }
    // The standard library and the system calls take this form; an empty name gives the folder
    // itself, with its trailing separator.
    std::string Path(const std::string& name) const { return m_temp / ("dir/" + name); }
    // Keys the entries by name, so the tests need not depend on the order of the listing. A folder
    // that fails to open is reported here and yields an empty map.
    std::map<wxString, Entry> List() const {
        std::map<wxString, Entry> entries;
        const Listing listing = ListFolder(Folder());
        EXPECT_TRUE(listing.opened);
        for (const auto& entry : listing.entries) {
            entries[entry.name] = entry;
        }
        return entries;
    }
    // Permission bits do not hold root back, so a test that locks something would see the
    // operation succeed.
    static bool IsRoot() { return geteuid() == 0; }

    pvtest::TempDir m_temp;
};

}  // namespace

TEST_F(LocalFiles, ListingShowsHiddenEntriesAndDanglingLinks) {
    m_temp.Write("dir/.hidden", "12345");
    m_temp.Write("dir/empty", "");
    m_temp.Write("dir/sub/x", "");
    fs::create_symlink("nowhere", Path("dangling"));
    fs::create_directory_symlink("sub", Path("to-sub"));
    const auto entries = List();
    // The five are .hidden, empty, sub, dangling and to-sub; "." and ".." are not among them.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.at(".hidden").size, 5);
    EXPECT_FALSE(entries.at(".hidden").isFolder);
    EXPECT_GT(entries.at(".hidden").modified, 0);
    EXPECT_EQ(entries.at("empty").size, 0);
    // A link without a target is still listed, with -1 for the size so that it differs from an
    // empty file's 0.
    EXPECT_EQ(entries.at("dangling").size, -1);
    EXPECT_EQ(entries.at("dangling").modified, 0);
    EXPECT_TRUE(entries.at("sub").isFolder);
    // The link takes the kind of its target, so it counts as a folder.
    EXPECT_TRUE(entries.at("to-sub").isFolder);

    EXPECT_FALSE(ListFolder(wxString::FromUTF8(m_temp / "missing/")).opened);
}

TEST_F(LocalFiles, ListingLeavesOutWhatCannotBeRead) {
    if (IsRoot()) {
        GTEST_SKIP() << "root reads everything";
    }
    m_temp.Write("dir/readable", "x");
    chmod(m_temp.Write("dir/locked", "x").c_str(), 0);
    const auto entries = List();
    // The locked file is dropped without a trace in the entries, while the listing as a whole
    // still counts as opened.
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.count("readable"), 1u);

    chmod(Path("").c_str(), 0);
    EXPECT_FALSE(ListFolder(Folder()).opened);
    // The folder must be accessible again before the fixture removes it.
    chmod(Path("").c_str(), 0700);
}

TEST_F(LocalFiles, RenameNeverReplacesAnotherEntry) {
    const struct {
        const char* name;
        const char* from;
        const char* to;
        bool renamed;
    } cases[] = {
        {"to a free name", "a.txt", "c.txt", true},
        {"onto another file", "a.txt", "b.txt", false},
        {"onto a folder", "a.txt", "sub", false},
        {"a case-only change", "a.txt", "A.txt", true},
        {"a separator", "a.txt", "sub/a.txt", false},
        {"a dot", "a.txt", ".", false},
        {"two dots", "a.txt", "..", false},
        {"nothing", "a.txt", "", false},
        {"a missing entry", "gone.txt", "new.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful case changes the folder, so each one starts from a rebuilt tree. On the
        // first pass there is nothing to remove, which remove_all accepts.
        fs::remove_all(m_temp / "dir");
        m_temp.Write("dir/a.txt", "A");
        m_temp.Write("dir/b.txt", "B");
        m_temp.Write("dir/sub/keep", "");
        wxString error;
        EXPECT_EQ(Rename(Folder(), c.from, wxString::FromUTF8(c.to), &error), c.renamed);
        // The error text is filled exactly when the rename is refused, so each refusal has
        // something to show.
        EXPECT_EQ(error.empty(), c.renamed) << error;
        EXPECT_EQ(pvtest::ReadFileBytes(Path("b.txt")), "B");
        EXPECT_TRUE(fs::exists(Path("sub/keep")));
        // Either the content has moved to the new name, or it is still under the old one; in no
        // case is it lost.
        EXPECT_EQ(pvtest::ReadFileBytes(Path(c.renamed ? c.to : "a.txt")), "A");
    }
}

TEST_F(LocalFiles, ACaseOnlyChangeOfTheSameFileIsAPlainRename) {
    // On a file system that ignores case both names reach one file; two links
    // to one file are the nearest thing here.
    m_temp.Write("dir/a.txt", "A");
    fs::create_hard_link(Path("a.txt"), Path("A.TXT"));
    fs::create_hard_link(Path("a.txt"), Path("other.txt"));
    wxString error;
    // The target name exists, yet the rename is allowed because both names reach the same file and
    // differ only in case. Between two links to one file POSIX rename() succeeds and leaves both,
    // so only the new name is checked.
    EXPECT_TRUE(Rename(Folder(), "a.txt", "A.TXT", &error)) << error;
    EXPECT_EQ(pvtest::ReadFileBytes(Path("A.TXT")), "A");
    // Names that differ by more than case are another entry.
    EXPECT_FALSE(Rename(Folder(), "A.TXT", "other.txt", &error));
}

TEST_F(LocalFiles, DeleteRemovesFilesAndRefusesFolders) {
    m_temp.Write("dir/one", "1");
    m_temp.Write("dir/two", "2");
    m_temp.Write("dir/sub/inside", "");
    // The list mixes good and bad entries: "sub" is given once as a folder and once wrongly as a
    // file, and "gone" does not exist. "two" comes after the refused folder and is still deleted,
    // so one failure does not end the batch.
    const DeleteResult result = DeleteFiles(
        Folder(), {{"one", false}, {"sub", true}, {"two", false}, {"sub", false}, {"gone", false}});
    EXPECT_TRUE(result.anyFailed);
    EXPECT_TRUE(result.folderRefused);
    EXPECT_EQ(Items(result.deleted), (std::vector<wxString>{"one", "two"}));
    EXPECT_FALSE(fs::exists(Path("one")));
    EXPECT_FALSE(fs::exists(Path("two")));
    EXPECT_TRUE(fs::exists(Path("sub/inside")));

    m_temp.Write("dir/three", "3");
    const DeleteResult clean = DeleteFiles(Folder(), {{"three", false}});
    EXPECT_FALSE(clean.anyFailed);
    EXPECT_FALSE(clean.folderRefused);
    EXPECT_FALSE(FolderDeleteMessage().empty());
}

TEST_F(LocalFiles, DeleteInAReadOnlyFolderFails) {
    if (IsRoot()) {
        GTEST_SKIP() << "root writes everywhere";
    }
    m_temp.Write("dir/file", "x");
    // Removing an entry needs write access to its folder, not to the file, so the folder is what
    // gets locked.
    chmod(Path("").c_str(), 0500);
    const DeleteResult result = DeleteFiles(Folder(), {{"file", false}});
    chmod(Path("").c_str(), 0700);
    EXPECT_TRUE(result.anyFailed);
    EXPECT_TRUE(fs::exists(Path("file")));
}

TEST_F(LocalFiles, NewFolder) {
    fs::create_directories(m_temp / "dir");
    // The mode of a new folder depends on the mask of the whole process. With 022 in force, 0777
    // becomes the 0755 expected below.
    const mode_t mask = umask(022);
    wxString error;
    EXPECT_TRUE(NewFolder(Folder(), "made", &error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(Path("made").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // An existing folder is an error, not a silent success.
    EXPECT_FALSE(NewFolder(Folder(), "made", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(NewFolder(Folder(), "a/b", &error));
    EXPECT_FALSE(NewFolder(Folder(), "..", &error));
    umask(mask);
}

// An empty folder is "My Computer"; no operation may fall back on the
// working folder for it, nor for a relative one.
TEST_F(LocalFiles, NothingActsOutsideAnAbsoluteFolder) {
    m_temp.Write("work/entry", "kept");
    m_temp.Write("work/sub/entry", "kept");
    // The relative folders below would resolve against "work", where "entry" exists both directly
    // and in "sub". An operation that fell back on it would therefore find something to rename or
    // delete.
    const pvtest::WorkingFolder working(m_temp / "work");
    std::map<std::string, std::string> before;
    pvtest::ReadTree(m_temp.Path(), "/work", before);
    for (const wxString& folder : {wxString(), wxString("sub/"), wxString("./")}) {
        wxString error;
        EXPECT_FALSE(IsAbsoluteFolder(folder)) << folder;
        EXPECT_FALSE(NewFolder(folder, "made", &error)) << folder;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(Rename(folder, "entry", "renamed", &error)) << folder;
        const DeleteResult deleted = DeleteFiles(folder, {{"entry", false}});
        EXPECT_TRUE(deleted.anyFailed) << folder;
        EXPECT_TRUE(deleted.deleted.empty());
        EXPECT_FALSE(ListFolder(folder).opened) << folder;
    }
    std::map<std::string, std::string> after;
    pvtest::ReadTree(m_temp.Path(), "/work", after);
    // Comparing the whole tree also catches a change that an operation made before it reported
    // failure.
    EXPECT_EQ(after, before);
}
