// The counts of a selection, gathered without a window.

#include "PVSelectionSummary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PVDirScanProgress.h"
#include "PVFileBrowserItem.h"
#include "TempDir.h"
#include "libparcelviaapi.h"

namespace {

using Items = std::vector<std::unique_ptr<PVFileBrowserItem>>;

// Records each progress text; answers "cancel" from the given pulse on (0: never).
class FakeProgress : public PVDirScanProgress {
public:
    explicit FakeProgress(size_t cancelAt = 0) : m_cancelAt(cancelAt) {}
    bool Pulse(const wxString& text) override {
        // The text is recorded before the comparison, so the cancelling pulse is in the list too.
        // With cancelAt 1 the first pulse already answers false; with 3 the first two answer true.
        texts.push_back(std::string(text.utf8_str()));
        return m_cancelAt == 0 || texts.size() < m_cancelAt;
    }
    std::vector<std::string> texts;

private:
    size_t m_cancelAt;
};

// Answers with totals of 2 folders, 3 files and 100 bytes per folder, and
// records what was asked ("info ID" or "shared ID").
struct FakeService {
    std::vector<std::string> asked;
    bool fail = false;
    PVRemoteFolderLookup Lookup() {
        // The callback holds a pointer to this FakeService, so the service must outlive the
        // CountSelection call it is passed to.
        return [this](const wxString& id, bool shared, libpvapi::FolderInfo& folder) {
            asked.push_back((shared ? "shared " : "info ") + std::string(id.utf8_str()));
            // A failing lookup is still recorded in asked, but leaves the folder's totals
            // untouched.
            if (fail) {
                return false;
            }
            folder.total_folders = 2;
            folder.total_files = 3;
            folder.total_size = 100;
            return true;
        };
    }
};

std::unique_ptr<PVFileBrowserItem> RemoteFolder(const char* id, bool shared, bool business) {
    auto item = std::make_unique<PVFileBrowserItemRemote>("folder");
    item->SetFolderID(id);
    item->SetShared(shared);
    item->SetBusinessShared(business);
    return item;
}

std::unique_ptr<PVFileBrowserItem> RemoteFile(int64_t size) {
    auto item = std::make_unique<PVFileBrowserItemRemote>("file");
    item->SetFileID("f1");
    item->SetSize(size);
    return item;
}

// The pointers are borrowed: the Items must stay alive and keep their elements for as long as the
// view is used.
std::vector<const PVFileBrowserItem*> View(const Items& items) {
    std::vector<const PVFileBrowserItem*> view;
    for (const auto& item : items) {
        view.push_back(item.get());
    }
    return view;
}

TEST(SelectionSummary, DefaultIsUndetermined) {
    // The arguments are folders, files, bytes, shared state and business state. A state is 0 for
    // none, 1 for all and 2 for mixed, and 2 is also what an empty summary starts with.
    EXPECT_EQ(PVSelectionSummary(0, 0, 0, 2, 2), PVSelectionSummary());
}

TEST(SelectionSummary, RemoteFoldersAddTheServicesTotalsAndTheirStates) {
    struct Case {
        const char* what;
        std::vector<std::pair<bool, bool>> flags;  // shared, business-shared per folder
        int shared;
        int business;
    };
    const std::vector<Case> cases = {
        {"all shared, none business", {{true, false}, {true, false}}, 1, 0},
        {"none shared, all business", {{false, true}, {false, true}}, 0, 1},
        {"mixed", {{true, true}, {false, false}}, 2, 2},
        {"one private", {{false, false}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        for (const auto& [shared, business] : c.flags) {
            items.push_back(RemoteFolder("d1", shared, business));
        }
        FakeService service;
        FakeProgress progress;
        const PVSelectionSummary summary = CountSelection(View(items), progress, service.Lookup());
        const uint32_t n = static_cast<uint32_t>(c.flags.size());
        // Each folder counts itself plus the 2 folders the service reports, hence 3. Two folders
        // therefore give 6 folders, 6 files and 200 bytes.
        EXPECT_EQ(PVSelectionSummary(n * 3, n * 3, n * 100, c.shared, c.business), summary);
    }
}

TEST(SelectionSummary, OwnFoldersAreAskedByInfoAndSharedOnesByTheShare) {
    Items items;
    items.push_back(RemoteFolder("d1", false, false));
    // The leading colon belongs to the item's id only; the lookup is asked for "s2" with the
    // shared flag set.
    items.push_back(RemoteFolder(":s2", true, false));
    items.push_back(RemoteFile(5));
    items.push_back(RemoteFolder("d3", false, false));
    FakeService service;
    FakeProgress progress;
    CountSelection(View(items), progress, service.Lookup());
    // Lookups follow the order of the selection, and the file between the folders causes none.
    EXPECT_EQ((std::vector<std::string>{"info d1", "shared s2", "info d3"}), service.asked);
    // One text per folder. The first already holds the totals of d1, 1 + 2 folders, 3 files and
    // 100 bytes, but not yet the file of 5 bytes that comes later in the selection.
    ASSERT_EQ(3u, progress.texts.size());
    EXPECT_EQ(
        "Getting information about the files/folders...\n\tFiles: 3\n\tFolders: 3\n\tTotal size: 100bytes",
        progress.texts[0]);
}

TEST(SelectionSummary, AFolderTheServiceDoesNotKnowCountsItselfOnly) {
    Items items;
    items.push_back(RemoteFolder("d1", true, false));
    FakeService service;
    service.fail = true;
    FakeProgress progress;
    // The shared state is still 1, because it is taken from the item's own flag and does not
    // depend on the lookup succeeding.
    EXPECT_EQ(PVSelectionSummary(1, 0, 0, 1, 0), CountSelection(View(items), progress, service.Lookup()));
}

TEST(SelectionSummary, FileSizes) {
    const struct {
        const char* what;
        std::vector<int64_t> sizes;
        uint64_t total;
    } cases[] = {
        {"known sizes add up", {10, 20, 5'000'000'000LL}, 5'000'000'030ULL},
        {"an unknown size adds nothing", {10, -1, 20}, 30},
        {"a lone file of unknown size", {-1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        for (const int64_t size : c.sizes) {
            items.push_back(RemoteFile(size));
        }
        FakeProgress progress;
        // No lookup is needed here, as the selection holds no remote folder.
        const PVSelectionSummary summary = CountSelection(View(items), progress, nullptr);
        EXPECT_EQ(c.total, summary.GetTotalSize());
        // A file of size -1 is left out of the total but still counted: sizes 10, -1 and 20 give
        // 30 bytes in 3 files.
        EXPECT_EQ(c.sizes.size(), summary.GetFileCount());
        EXPECT_EQ(0u, summary.GetFolderCount());
        // Differs from the default summary, whose state is 2: a finished count without folders
        // settles on 0.
        EXPECT_EQ(0, summary.GetSharedState()) << "no folder: nothing is shared";
    }
}

TEST(SelectionSummary, ManyFilesShowProgressAndCanBeCancelled) {
    Items items;
    for (int i = 0; i < 250; ++i) {
        items.push_back(RemoteFile(1));
    }
    FakeProgress progress;
    EXPECT_EQ(250u, CountSelection(View(items), progress, nullptr).GetFileCount());
    // The texts come at files 100 and 200; the remaining 50 do not fill another hundred and give
    // none.
    EXPECT_EQ(2u, progress.texts.size()) << "one text per hundred files";

    FakeProgress cancelling(1);
    const PVSelectionSummary summary = CountSelection(View(items), cancelling, nullptr);
    // A cancel among plain files keeps the partial count, unlike the abort inside a local folder
    // tested below.
    EXPECT_EQ(100u, summary.GetFileCount()) << "the loop stops at the first text after the cancel";
}

TEST(SelectionSummary, LocalFoldersCountThemselvesAndWhatTheScanFinds) {
    pvtest::TempDir temp;
    temp.Write("top/a.txt", "12345");
    temp.Write("top/sub/b.txt", "123");
    temp.Write("top/sub/deeper/c.txt", "");
    // The scan leaves this file out; its 10 bytes would otherwise show in the total.
    temp.Write("top/.hidden", "1234567890");
    Items items;
    auto folder = std::make_unique<PVFileBrowserItemLocal>("/" + temp.File("top"));
    folder->SetFolderID("");
    items.push_back(std::move(folder));
    auto file = std::make_unique<PVFileBrowserItemLocal>("/" + temp.File("other.bin"));
    file->SetFileID("");
    file->SetSize(7);
    items.push_back(std::move(file));

    FakeProgress progress;
    // The folders are top, sub and deeper. The files are a.txt, b.txt, the empty c.txt and
    // other.bin, with 5 + 3 + 0 + 7 = 15 bytes.
    EXPECT_EQ(PVSelectionSummary(3, 4, 15, 0, 0), CountSelection(View(items), progress, nullptr));

    FakeProgress aborting(1);
    // The selected file is missing from the result as well: nothing counted before or after the
    // abort is kept.
    EXPECT_EQ(PVSelectionSummary(0, 0, 0, 2, 2), CountSelection(View(items), aborting, nullptr))
        << "an abort on a local folder gives the default summary";
}

}  // namespace
