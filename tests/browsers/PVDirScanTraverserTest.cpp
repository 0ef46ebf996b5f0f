/*
 * Runs a folder scanner over real trees built in a temporary folder and checks what it counts and
 * sums, which paths it keeps, when it reports progress and how it stops. Each test writes its tree
 * first, hands the scanner a progress object or null together with starting counts, and reads the
 * totals once Scan has returned. FakeProgress closes the loop: its answer to a pulse decides
 * whether the walk goes on, and its recorded texts show how many pulses came. One scanner can
 * serve several walks, with Reset between them.
 */
#include "PVDirScanTraverser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PVMiscFunctions.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<wxString> Items(const wxArrayString& items) {
    return std::vector<wxString>(items.begin(), items.end());
}

// Stands in for the progress dialog: records each text, and answers "cancel"
// from the given pulse on (0: never).
class FakeProgress : public PVDirScanProgress {
public:
    explicit FakeProgress(size_t cancelAt = 0) : m_cancelAt(cancelAt) {}
    bool Pulse(const wxString& text) override {
        texts.push_back(text);
        return m_cancelAt == 0 || texts.size() < m_cancelAt;
    }
    std::vector<wxString> texts;

private:
    size_t m_cancelAt;
};

// Padding to three digits gives distinct names of equal length, f000 to f249 in the largest tree
// here.
std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    return name;
}

class DirScan : public ::testing::Test {
protected:
    wxString Folder(const std::string& name = "tree") const { return wxString::FromUTF8(m_temp / name); }
    // The default content is one byte long, so the total size of such a tree equals its number of
    // files.
    void Files(const std::string& folder, int count, const std::string& content = "x") {
        for (int i = 0; i < count; ++i) {
            m_temp.Write(folder + "/" + Name(i), content);
        }
    }
    pvtest::TempDir m_temp;
};

// Takes the totals as displayed, so the caller adds the scanner's starting counts first. The text
// is compared character for character, tabs and line breaks included.
wxString ProgressText(long files, long folders, uint64_t bytes) {
    return wxString::Format(
               "Getting information about the files/folders...\n\tFiles: %li\n\tFolders: %li\n\tTotal "
               "size: ",
               files, folders) +
           FormatSize(bytes);
}

}  // namespace

TEST_F(DirScan, ProgressTextEveryHundredAndFirstEntryAddsTheCountsBefore) {
    Files("tree", 250);
    FakeProgress progress;
    // The scan starts from 10 files, 2 folders and 1024 bytes. The first pulse, at entry 101,
    // shows 10 + 101 = 111 files and 1024 + 101 = 1125 bytes; the second, at entry 202, shows 212
    // and 1226. A third would need entry 303, but the tree has 250.
    PVDirScanTraverser scan(&progress, 10, 2, 1024);
    ASSERT_TRUE(scan.Scan(Folder(), false));
    EXPECT_EQ(progress.texts,
              (std::vector<wxString>{ProgressText(111, 2, 1125), ProgressText(212, 2, 1226)}));
    // The getters return this walk alone, without the starting counts.
    EXPECT_EQ(scan.GetFileCount(), 250);
    EXPECT_EQ(scan.GetFolderCount(), 0);
    EXPECT_EQ(scan.GetTotalSize(), 250u);
    EXPECT_FALSE(scan.IsCancelled());
}

TEST_F(DirScan, WalksCollectWhatTheyAreAskedFor) {
    const struct {
        const char* name;
        bool withProgress;
        bool filesOnly;
        bool keepPaths;
        long files;
        long folders;
        uint64_t size;
        size_t keptFiles;
    } cases[] = {
        {"no dialog, files and folders", false, false, false, 203, 2, 203 * 3, 0},
        {"with a dialog", true, false, false, 203, 2, 203 * 3, 0},
        {"files only does not descend", false, true, false, 150, 0, 150 * 3, 0},
        {"paths kept when asked", false, false, true, 203, 2, 203 * 3, 203},
    };
    Files("tree", 150, "abc");
    Files("tree/sub", 50, "abc");
    Files("tree/sub/deeper", 3, "abc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProgress progress;
        PVDirScanTraverser scan(c.withProgress ? &progress : nullptr, 0, 0, 0, c.keepPaths);
        ASSERT_TRUE(scan.Scan(Folder(), c.filesOnly));
        EXPECT_EQ(scan.GetFileCount(), c.files);
        EXPECT_EQ(scan.GetFolderCount(), c.folders);
        EXPECT_EQ(scan.GetTotalSize(), c.size);
        EXPECT_EQ(scan.GetFiles().size(), c.keptFiles);
        EXPECT_EQ(scan.GetFolders().size(), c.keepPaths ? static_cast<size_t>(c.folders) : 0u);
        // The 205 entries of the full walk pass the marks at 101 and 202, hence two texts.
        EXPECT_EQ(progress.texts.size(), c.withProgress ? 2u : 0u);
        EXPECT_FALSE(scan.IsCancelled());
    }
}

TEST_F(DirScan, ACancelStopsAtOnceAndStays) {
    Files("tree", 250);
    // The first text brings the count to 1, and 1 < 1 is false, so the first pulse already
    // cancels. The file that caused it has been counted and kept by then, hence 101 below.
    FakeProgress progress(1);
    PVDirScanTraverser scan(&progress, 0, 0, 0, true);
    // Being cancelled is no failure: Scan still returns true, and only IsCancelled tells the two
    // endings apart.
    EXPECT_TRUE(scan.Scan(Folder(), false));
    EXPECT_TRUE(scan.IsCancelled());
    EXPECT_EQ(scan.GetFileCount(), 101);
    EXPECT_EQ(scan.GetFiles().size(), 101u);

    // A cancelled scan stays cancelled: a later walk stops at its first entry.
    scan.Reset();
    EXPECT_TRUE(scan.Scan(Folder(), false));
    EXPECT_EQ(scan.GetFileCount(), 0);
    EXPECT_EQ(progress.texts.size(), 1u);
    EXPECT_TRUE(scan.IsCancelled());
}

TEST_F(DirScan, LinksAreNeverFollowedOutOfTheTree) {
    Files("outside", 5, "0123456789");
    m_temp.Write("tree/a.txt", "hello");
    m_temp.Write("tree/sub/b.txt", "hi");
    // This link points back at the tree itself, so a walk that followed it would go round in
    // circles.
    fs::create_directory_symlink("..", m_temp / "tree/sub/loop");
    // The five files behind this link hold 50 bytes, which would show up in the total.
    fs::create_directory_symlink(m_temp / "outside", m_temp / "tree/out");
    fs::create_symlink("../a.txt", m_temp / "tree/sub/to-file");
    fs::create_symlink("nowhere", m_temp / "tree/dangling");
    m_temp.Write("tree/.hidden", "secret");
    m_temp.Write("tree/.hidden-folder/inside", "secret");

    PVDirScanTraverser scan(nullptr, 0, 0, 0, true);
    ASSERT_TRUE(scan.Scan(Folder(), false));
    wxArrayString files = scan.GetFiles();
    // A folder yields its entries in no fixed order, so both lists are sorted before they are
    // compared.
    files.Sort();
    wxArrayString folders = scan.GetFolders();
    folders.Sort();
    const wxString root = Folder();
    EXPECT_EQ(Items(files), (std::vector<wxString>{root + "/a.txt", root + "/dangling", root + "/sub/b.txt",
                                                   root + "/sub/to-file"}));
    EXPECT_EQ(Items(folders), (std::vector<wxString>{root + "/out", root + "/sub", root + "/sub/loop"}));
    EXPECT_EQ(scan.GetTotalSize(), 5u + 2u + 5u);  // the link to a file counts its target
    EXPECT_TRUE(scan.GetSkippedFolders().empty());

    // The toolkit's own walk without following links counts the same.
    PVDirScanTraverser traverser(nullptr, 0, 0, 0, true);
    wxDir dir(root);
    ASSERT_TRUE(dir.IsOpened());
    // Without wxDIR_HIDDEN the toolkit passes over the hidden entries, as Scan did above.
    dir.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_NO_FOLLOW);
    wxArrayString walkedFiles = traverser.GetFiles();
    walkedFiles.Sort();
    wxArrayString walkedFolders = traverser.GetFolders();
    walkedFolders.Sort();
    EXPECT_EQ(Items(walkedFiles), Items(files));
    EXPECT_EQ(Items(walkedFolders), Items(folders));
    EXPECT_EQ(traverser.GetTotalSize(), scan.GetTotalSize());
}

TEST_F(DirScan, FoldersThatCannotBeOpenedAreSkipped) {
    PVDirScanTraverser scan(nullptr, 0, 0, 0);
    // A top folder that cannot be opened fails the scan and is also listed as skipped.
    EXPECT_FALSE(scan.Scan(Folder("missing"), false));
    EXPECT_EQ(scan.GetSkippedFolders().size(), 1u);

    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    Files("tree", 2);
    Files("tree/locked", 3);
    chmod((m_temp / "tree/locked").c_str(), 0);
    scan.Reset();
    // A locked folder further down is only noted as skipped; the scan succeeds and counts the two
    // files beside it.
    EXPECT_TRUE(scan.Scan(Folder(), false));
    // Access is given back before the checks, so the tree can be removed whatever they find.
    chmod((m_temp / "tree/locked").c_str(), 0700);
    EXPECT_EQ(scan.GetFileCount(), 2);
    EXPECT_EQ(Items(scan.GetSkippedFolders()), (std::vector<wxString>{Folder() + "/locked"}));
}
