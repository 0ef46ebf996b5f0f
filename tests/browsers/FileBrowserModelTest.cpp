// The browser's window-free list model: sorting, selection flags, columns,
// ownership, populations, the search filter, the history and changed items.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <algorithm>
#include <functional>
#include <random>

#include "PVFileTypeSource.h"
#include "TestModelKind.h"

using browsertest::Entry;
using browsertest::TestModelKind;
using browsertest::TestTree;

namespace {

// A configuration store in memory, made the global one for the test.
class MemoryConfig {
public:
    // wxConfigBase::Set installs the new store and returns the previous global one, kept in m_old
    // so that the destructor can put it back. That second Set returns the in-memory store, which
    // is then deleted. Code that asks for the global configuration in between starts from an empty
    // store, away from the user's settings.
    MemoryConfig() : m_old(wxConfigBase::Set(new wxFileConfig(m_empty))) {}
    ~MemoryConfig() { delete wxConfigBase::Set(m_old); }
    wxConfigBase& operator*() { return *wxConfigBase::Get(false); }
    wxConfigBase* operator->() { return wxConfigBase::Get(false); }

private:
    // Must stay above m_old: members are initialised in declaration order, and m_old's initialiser
    // reads this stream.
    wxStringInputStream m_empty{wxString()};
    wxConfigBase* m_old;
};

// The id is the name behind an "f", and Folder puts a "d" in front, so a file and a folder of the
// same name have different ids. Tests rely on the pattern: Folder("..") appears in a path as
// "d..". Two files with the same name share an id.
std::unique_ptr<PVFileBrowserItem> File(const wxString& name, int64_t size = 0) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFileID("f" + name);
    item->SetSize(size);
    return item;
}

std::unique_ptr<PVFileBrowserItem> Folder(const wxString& name) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFolderID("d" + name);
    return item;
}

// The flag set last is what makes this the parent row; neither the name ".." nor the empty folder
// id would do that.
std::unique_ptr<PVFileBrowserItem> Dots() {
    auto item = std::make_unique<PVFileBrowserItem>("..");
    item->SetFolderID(wxEmptyString);
    item->SetDots(true);
    return item;
}

int Cmp(const std::unique_ptr<PVFileBrowserItem>& a, const std::unique_ptr<PVFileBrowserItem>& b, int code,
        bool foldersFirst = true) {
    return PVFileBrowserModel::CompareItems(a.get(), b.get(), code, foldersFirst);
}

// ---------------------------------------------------------------------------
// Comparator

TEST(CompareItems, NullsSpecialRowsAndFoldersFirst) {
    const auto dots = Dots();
    const auto folder = Folder("zeta");
    const auto file = File("alpha");
    // A sort code is twice the column plus 1 for ascending, so 0 to 19 covers ten columns in both
    // directions. Nulls go last and the dots row goes first under each code: a descending code
    // reverses the column's key, not these ranks.
    for (int code = 0; code < 20; ++code) {
        EXPECT_EQ(PVFileBrowserModel::CompareItems(nullptr, nullptr, code, true), 0);
        EXPECT_EQ(PVFileBrowserModel::CompareItems(nullptr, file.get(), code, true), 1);
        EXPECT_EQ(PVFileBrowserModel::CompareItems(file.get(), nullptr, code, true), -1);
        EXPECT_EQ(Cmp(dots, folder, code), -1) << code;
        EXPECT_EQ(Cmp(folder, dots, code), 1) << code;
        EXPECT_EQ(Cmp(dots, file, code, false), -1) << code;
        EXPECT_EQ(Cmp(dots, dots, code), 0) << code;
        EXPECT_EQ(Cmp(folder, file, code, true), -1) << code;
        EXPECT_EQ(Cmp(file, folder, code, true), 1) << code;
    }
    // Without folders first, names decide: alpha before zeta ascending.
    EXPECT_EQ(Cmp(folder, file, 1, false), 1);
    EXPECT_EQ(Cmp(folder, file, 0, false), -1);
}

TEST(CompareItems, KeysPerCodePairWithTies) {
    auto a = File("Apple", 10);
    auto b = File("banana", 20);
    auto unknown = File("cherry", -1);
    auto sameSize = File("aardvark", 10);
    a->SetDownloads(5);
    b->SetDownloads(2);
    a->SetTime(200);
    b->SetTime(100);
    a->SetDescription("Zed");
    b->SetDescription("alpha");
    a->SetLastDownloadTime(1);
    b->SetLastDownloadTime(2);
    // Cut to 32 bits, two to the 40th would be 0 and sort below 5, reversing the result expected
    // for code 17.
    a->SetTimeLimit(int64_t{1} << 40);
    b->SetTimeLimit(5);
    a->SetDownloadLimit(1);
    b->SetDownloadLimit(-3);
    const struct {
        int code;
        const std::unique_ptr<PVFileBrowserItem>& x;
        const std::unique_ptr<PVFileBrowserItem>& y;
        int expected;
    } cases[] = {
        {1, a, b, -1},                        // names without regard to case
        {0, a, b, 1},                         // descending
        {3, a, b, -1},                        // size ascending
        {3, b, unknown, -1},                  // -1 counts as the largest
        {2, unknown, b, -1},                  // ... and first when descending
        {3, a, sameSize, -1},                 // a size tie under an odd code: names descending
        {2, a, sameSize, 1},                  // ... under an even code: names ascending
        {9, a, b, 1},                         // downloads
        {8, a, b, -1},        {11, a, b, 1},  // description, case ignored
        {13, a, b, 1},                        // time
        {15, a, b, -1},                       // last download
        {17, a, b, 1},                        // 64-bit time limit
        {19, a, b, 1},                        // signed download limit
    };
    for (const auto& c : cases) {
        // In the size ties Apple and aardvark both hold 10, so the name decides. Code 3 expects
        // Apple first, the reverse of what code 1 gives, because the tie-break runs against the
        // direction of the code.
        EXPECT_EQ(PVFileBrowserModel::CompareItems(c.x.get(), c.y.get(), c.code, true), c.expected) << c.code;
    }
    auto shared = Folder("s");
    auto plain = Folder("p");
    shared->SetShared(true);
    EXPECT_EQ(Cmp(shared, plain, 7), 1);
    EXPECT_EQ(Cmp(shared, plain, 6), -1);
    // Type texts compare with case.
    auto upper = File("x");
    auto lower = File("y");
    upper->SetTypeText("Zip");
    lower->SetTypeText("apple");
    // By character code "Z" (90) is below "a" (97), so Zip precedes apple. The description column
    // ignores case and puts Zed after alpha.
    EXPECT_EQ(Cmp(upper, lower, 5), -1);
    EXPECT_EQ(Cmp(upper, lower, 4), 1);
}

// Every code orders a generated set strictly and weakly: antisymmetric,
// transitive, and equivalence is transitive.
TEST(CompareItems, EveryCodeIsAStrictWeakOrdering) {
    // A fixed seed, and % in place of a standard distribution, whose algorithm varies between
    // libraries, give the same set on each run, so a failure can be reproduced from the printed
    // indices.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<PVFileBrowserItem>> items;
    items.push_back(Dots());
    // Few names, some differing just by case, and the small value ranges below make ties frequent;
    // without ties the checks on equal items would hardly run. The 8 in random() % 8 must match
    // this array's length.
    const char* names[] = {"a", "A", "b", "B.txt", "b.TXT", "c.mp3", "..", "Loading..."};
    for (int i = 0; i < 40; ++i) {
        const wxString name = names[random() % 8];
        // The cast comes before the - 1: in the generator's unsigned type 0 - 1 would wrap around
        // to a huge number instead of giving -1, the unknown size.
        auto item = random() % 4 == 0 ? Folder(name) : File(name, static_cast<int64_t>(random() % 4) - 1);
        item->SetShared(random() % 2 == 0);
        item->SetDownloads(static_cast<int32_t>(random() % 3));
        item->SetDescription(random() % 2 == 0 ? "x" : "X");
        item->SetTime(static_cast<int64_t>(random() % 3));
        item->SetLastDownloadTime(static_cast<int64_t>(random() % 3));
        item->SetTimeLimit(static_cast<int64_t>(random() % 3) - 1);
        item->SetDownloadLimit(static_cast<int32_t>(random() % 3) - 1);
        items.push_back(std::move(item));
    }
    for (const bool foldersFirst : {true, false}) {
        for (int code = 0; code < 20; ++code) {
            const auto cmp = [&](size_t i, size_t j) {
                return PVFileBrowserModel::CompareItems(items[i].get(), items[j].get(), code, foldersFirst);
            };
            const size_t n = items.size();
            // With the dots row there are 41 items, so 41 x 41 x 41 = 68921 triples for each of
            // the 40 settings. ASSERT ends the test at the first violation, where EXPECT could
            // report thousands. The rules matter because a standard sort has undefined behaviour
            // when its comparator breaks them.
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(cmp(i, i), 0);
                for (size_t j = 0; j < n; ++j) {
                    ASSERT_EQ(cmp(i, j), -cmp(j, i)) << code << " " << i << " " << j;
                    for (size_t k = 0; k < n; ++k) {
                        if (cmp(i, j) < 0 && cmp(j, k) < 0) {
                            ASSERT_LT(cmp(i, k), 0) << code;
                        }
                        if (cmp(i, j) == 0 && cmp(j, k) == 0) {
                            ASSERT_EQ(cmp(i, k), 0) << code;
                        }
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Rows, sorting, selection, ownership

class ModelTest : public ::testing::Test {
protected:
    TestTree tree{true};
    TestModelKind kind{tree};
    PVFileBrowserModel& model = kind.model;
    MemoryConfig config;

    // Lists the root with items out of order; PopulateEnd then turns them into sorted rows.
    // PopulateStart returns the number of this listing, and AddItem and PopulateEnd pass it back
    // to show that they belong to the latest one. The second argument is true for the root, which
    // gets no ".." row.
    void Fill() {
        model.SetCurrentFolder("/");
        const int n = model.PopulateStart(false, true);
        model.AddItem(File("b.txt", 5), n);
        model.AddItem(Folder("Zoo"), n);
        model.AddItem(File("A.txt", 7), n);
        model.AddItem(Folder("alpha"), n);
        model.PopulateEnd(n);
    }
};

TEST_F(ModelTest, SortsFoldersFirstAndKeepsTagsEqualToRows) {
    Fill();
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"alpha", "Zoo", "A.txt", "b.txt"}));
    for (size_t row = 0; row < model.GetRowCount(); ++row) {
        EXPECT_EQ(model.GetRowItem(static_cast<long>(row))->GetTag(), static_cast<int>(row));
    }
    config->Write("SortFoldersFirst", 0L);
    // Called without an argument, DoSort takes the grouping from the SortFoldersFirst setting.
    // With it off the four names mix without regard to case, and "A.txt" precedes "alpha" because
    // "." sorts below "l".
    model.DoSort();
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"A.txt", "alpha", "b.txt", "Zoo"}));
}

// DoSort orders the rows as CompareItems does, for every code.
TEST_F(ModelTest, DoSortAgreesWithTheComparator) {
    std::mt19937 random(11);
    model.SetCurrentFolder("/x/");
    const int n = model.PopulateStart(false, false);
    const char* names[] = {"a", "B", "b", "c.TXT", "C.txt", "d.mp3"};
    for (int i = 0; i < 60; ++i) {
        const wxString name = names[random() % 6];
        auto item = random() % 4 == 0 ? Folder(name) : File(name, static_cast<int64_t>(random() % 4) - 1);
        item->SetShared(random() % 2 == 0);
        item->SetDownloads(static_cast<int32_t>(random() % 3) - 1);
        item->SetDescription(random() % 2 == 0 ? "x" : "X");
        item->SetTime(static_cast<int64_t>(random() % 3) - 1);
        item->SetLastDownloadTime(static_cast<int64_t>(random() % 3));
        item->SetTimeLimit(static_cast<int64_t>(random() % 3) - 1);
        item->SetDownloadLimit(static_cast<int32_t>(random() % 3) - 1);
        model.AddItem(std::move(item), n);
    }
    model.PopulateEnd(n);
    for (const bool foldersFirst : {true, false}) {
        for (int code = 0; code < 20; ++code) {
            model.SetSortOrder(code);
            model.DoSort(foldersFirst);
            ASSERT_TRUE(model.GetRowItem(0)->IsDots());
            // Neighbours are enough: CompareItems is transitive, so ordered pairs mean an ordered
            // list. Equal neighbours may stand either way, hence LE. Writing row + 1 < count
            // avoids the unsigned wrap of count - 1 on an empty list.
            for (size_t row = 0; row + 1 < model.GetRowCount(); ++row) {
                ASSERT_LE(PVFileBrowserModel::CompareItems(model.GetRowItem(static_cast<long>(row)),
                                                           model.GetRowItem(static_cast<long>(row + 1)), code,
                                                           foldersFirst),
                          0)
                    << code << " row " << row;
            }
        }
    }
}

TEST_F(ModelTest, HiddenItemsHaveNoTag) {
    Fill();
    model.SetSearchFilter("TXT");
    model.ApplyFilter();
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"A.txt", "b.txt"}));
    // GetItems still holds the four items, since the filter takes away rows, not items. Zoo and
    // alpha must lose the tag from the earlier sort, or it would point at another item's row.
    for (const auto& item : model.GetItems()) {
        EXPECT_EQ(item->GetTag(), item->GetName().EndsWith(".txt") ? model.FindRowOfItem(item.get()) : -1);
    }
}

TEST_F(ModelTest, SortingWithOnlyAMessageRowRaisesNothing) {
    model.SetCurrentFolder("/");
    // The listing is not ended, so it consists of one message row, which has no item. The sort
    // must cope with that and raise no debug message.
    model.PopulateStart(false, true);
    model.DoSort();
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"Loading..."}));
    EXPECT_TRUE(kind.debug.empty());
}

TEST_F(ModelTest, SelectionFlags) {
    model.SetCurrentFolder("/sub/");
    const int n = model.PopulateStart(false, false);
    model.AddItem(File("f1"), n);
    model.AddItem(File("f2"), n);
    auto business = Folder("biz");
    business->SetBusinessShared(true);
    model.AddItem(std::move(business), n);
    auto foreign = File("foreign");
    foreign->SetOwned(false);
    model.AddItem(std::move(foreign), n);
    model.PopulateEnd(n);
    ASSERT_EQ(kind.Labels(), (std::vector<std::string>{"..", "biz", "f1", "f2", "foreign"}));
    // Rows are 0 "..", 1 biz, 2 f1, 3 f2, 4 foreign. The dots row gives SEL_SPECIAL when selected
    // alone and adds no flag beside others: {0, 2} counts one file without SEL_MULTIPLE, {0, 1, 2}
    // counts two items. It is still reported as the first row. A row out of range, 99, is skipped
    // and leaves first at -1.
    const struct {
        std::vector<long> rows;
        int flags;
        long first;
    } cases[] = {
        {{}, 0, -1},
        {{0}, SEL_SPECIAL, 0},
        {{2}, SEL_FILES, 2},
        {{1}, SEL_FOLDERS | SEL_BUSINESS, 1},
        {{2, 3}, SEL_FILES | SEL_MULTIPLE, 2},
        {{0, 2}, SEL_FILES, 0},
        {{0, 1, 2}, SEL_FOLDERS | SEL_BUSINESS | SEL_FILES | SEL_MULTIPLE, 0},
        {{4}, SEL_FILES | SEL_NOTOWNED, 4},
        {{99}, 0, -1},
    };
    for (const auto& c : cases) {
        long first = -1;
        EXPECT_EQ(model.GetSelectionFlags(c.rows, &first), c.flags) << c.rows.size();
        EXPECT_EQ(first, c.first);
    }
}

// The selection and the focus belong to the items: a sort or an item's
// update (of another item or of a selected one) moves them with their
// items; a listing or a filter rebuilds the rows without them.
TEST(ModelSelection, StaysWithItsItemsUntilTheRowsAreRebuilt) {
    MemoryConfig config;
    using Step = std::function<void(PVFileBrowserModel&, TestModelKind&)>;
    // Builds a step that sends UpdateItem an item with the given id. The id picks the target, and
    // an empty name means that it was deleted. The inner lambda copies the pointers, which stay
    // valid because the arguments are string literals.
    const auto update = [](const char* id, bool folder, const char* name) {
        return [=](PVFileBrowserModel& model, TestModelKind&) {
            PVFileBrowserItemRemote changed(wxString::FromUTF8(name));
            if (folder) {
                changed.SetFolderID(id);
            } else {
                changed.SetFileID(id);
            }
            model.UpdateItem(changed);
        };
    };
    const struct {
        const char* name;
        Step step;
        std::vector<std::string> rowsAfter;
        std::vector<std::string> selectedAfter;
        const char* focusedAfter;
    } cases[] = {
        {"sort",
         [](PVFileBrowserModel& model, TestModelKind&) {
             // The model starts at code 1, so a click on column 0 gives code 0, names descending.
             // The click sets the code; DoSort then moves the rows.
             model.OnColumnClick(0);
             model.DoSort();
         },
         {"Zoo", "alpha", "c.txt", "b.txt", "A.txt"},
         {"Zoo", "A.txt"},
         "A.txt"},
        {"a folder added above",
         update("dAardvark", true, "Aardvark"),
         {"Aardvark", "alpha", "Zoo", "A.txt", "b.txt", "c.txt"},
         {"Zoo", "A.txt"},
         "A.txt"},
        {"a row removed above",
         update("dalpha", true, ""),
         {"Zoo", "A.txt", "b.txt", "c.txt"},
         {"Zoo", "A.txt"},
         "A.txt"},
        {"another item renamed above",
         update("fc", false, "0.txt"),
         {"alpha", "Zoo", "0.txt", "A.txt", "b.txt"},
         {"Zoo", "A.txt"},
         "A.txt"},
        {"the selected item renamed below",
         update("fA", false, "z.txt"),
         {"alpha", "Zoo", "b.txt", "c.txt", "z.txt"},
         {"Zoo", "z.txt"},
         "z.txt"},
        {"F5",
         [](PVFileBrowserModel&, TestModelKind& kind) { kind.Populate(false); },
         {"alpha", "Zoo", "A.txt", "b.txt", "c.txt"},
         {},
         ""},
        {"filter",
         [](PVFileBrowserModel& model, TestModelKind&) {
             model.SetSearchFilter("t");
             model.ApplyFilter();
         },
         {"A.txt", "b.txt", "c.txt"},
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestTree tree{true};
        tree.Add("/", Entry{"Zoo", true, "dZoo"});
        tree.Add("/", Entry{"b.txt", false, "fb", 5});
        tree.Add("/", Entry{"alpha", true, "dalpha"});
        tree.Add("/", Entry{"A.txt", false, "fA", 7});
        tree.Add("/", Entry{"c.txt", false, "fc", 6});
        TestModelKind kind(tree);
        PVFileBrowserModel& model = kind.model;
        model.SetCurrentFolder("/");
        kind.Populate(false);
        ASSERT_EQ(kind.Labels(), (std::vector<std::string>{"alpha", "Zoo", "A.txt", "b.txt", "c.txt"}));
        // Selects Zoo and A.txt and focuses A.txt. The steps that keep the selection change its
        // row numbers: the added folder moves the pair from 1 and 2 to 2 and 3, the removed one to
        // 0 and 1, the sort to 0 and 4. The checks below therefore compare labels, not numbers.
        model.SetSelection({1, 2}, 2);
        c.step(model, kind);
        ASSERT_EQ(kind.Labels(), c.rowsAfter);
        std::vector<std::string> selected;
        for (const long row : model.GetSelectedRows()) {
            selected.push_back(std::string(model.GetCellText(row, 0).utf8_str()));
        }
        EXPECT_EQ(selected, c.selectedAfter);
        const long focused = model.GetFocusedRow();
        EXPECT_EQ(focused < 0 ? std::string() : std::string(model.GetCellText(focused, 0).utf8_str()),
                  c.focusedAfter);
    }
}

// Items that count their lives, to see each freed exactly once.
struct CountedItem : PVFileBrowserItemRemote {
    // The counter is held by reference and must outlive the items. An implicit copy would count
    // down at its end without having counted up, so the balance holds just for items handed on by
    // pointer.
    explicit CountedItem(int& live) : PVFileBrowserItemRemote("x"), live(live) { ++live; }
    ~CountedItem() override { --live; }
    int& live;
};

TEST_F(ModelTest, TakenAndAppendedItemsAreFreedOnce) {
    // The fixture's model outlives this local counter, so no CountedItem may remain in it when the
    // test body ends.
    int live = 0;
    {
        TestTree other(true);
        TestModelKind second(other);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(model.AddItem(std::make_unique<CountedItem>(live)));
        }
        model.ApplyFilter();
        // Ownership of the three items goes to the returned list. The rows built by ApplyFilter
        // must go as well, since they would refer to items the model no longer owns.
        PVFileBrowserItemList taken = model.TakeItems();
        EXPECT_EQ(model.GetItems().size(), 0u);
        EXPECT_EQ(model.GetRowCount(), 0u);
        EXPECT_EQ(live, 3);
        second.model.AppendItems(std::move(taken));
        EXPECT_EQ(second.model.GetItems().size(), 3u);
        second.model.ClearItems(false);
        EXPECT_EQ(live, 0);
        // This item stays in the second model, whose destructor has to free it: the count goes
        // from 1 to 0 at the end of the block.
        ASSERT_TRUE(second.model.AddItem(std::make_unique<CountedItem>(live)));
    }
    EXPECT_EQ(live, 0);
}

TEST_F(ModelTest, KindsRefuseWhatTheyDoNotList) {
    TestModelKind foldersOnly(tree, 0x808);
    EXPECT_FALSE(foldersOnly.model.AddItem(File("f")));
    EXPECT_TRUE(foldersOnly.model.AddItem(Folder("d")));
    EXPECT_FALSE(foldersOnly.model.AddItem(nullptr));
}

// ---------------------------------------------------------------------------
// Columns

TEST_F(ModelTest, AFreshStoreGivesDefaultWidths) {
    // The count passed in decides the length of the result: the first two columns default to 300
    // and 100, the others here to -2. The sort order falls back to 1, names ascending.
    EXPECT_EQ(model.LoadColumns(*config, 4), (std::vector<int>{300, 100, -2, -2}));
    EXPECT_EQ(model.GetSortOrder(), 1);
}

TEST_F(ModelTest, SavedWidthsAndCodesAreCheckedOnLoad) {
    config->Write("RemoteNewBrowserHeaders/Column0", 0L);
    config->Write("RemoteNewBrowserHeaders/Column1", 55L);
    config->Write("RemoteNewBrowserHeaders/CurrentSortOrder", 25L);
    // A saved width of 0 is a real value and is kept, whereas column 2, with no entry, gets its
    // default. The code 25 lies outside 0 to 19.
    EXPECT_EQ(model.LoadColumns(*config, 3), (std::vector<int>{0, 55, -2}));
    EXPECT_EQ(model.GetSortOrder(), 1) << "a code of 25 is ignored";
    config->Write("RemoteNewBrowserHeaders/CurrentSortOrder", 13L);
    model.LoadColumns(*config, 3);
    EXPECT_EQ(model.GetSortOrder(), 13);
}

TEST_F(ModelTest, SavingReplacesTheOlderGroupAndSharesItAcrossPrefixes) {
    config->Write("RemoteBrowserHeaders/Column0", 1L);
    config->Write("RemoteNewBrowserHeaders/Column7", 1L);
    model.SetSortOrder(8);
    // Saving writes the group afresh: Column7, beyond the three widths given, disappears, and so
    // does the older group. The path check below matters because a store left inside the group
    // would resolve later relative keys there.
    model.SaveColumns(*config, {120, 80, 60});
    EXPECT_FALSE(config->HasGroup("RemoteBrowserHeaders"));
    EXPECT_FALSE(config->HasEntry("RemoteNewBrowserHeaders/Column7"));
    EXPECT_EQ(config->ReadLong("RemoteNewBrowserHeaders/Column1", 0), 80);
    EXPECT_EQ(config->ReadLong("RemoteNewBrowserHeaders/CurrentSortOrder", 0), 8);
    EXPECT_EQ(config->GetPath(), "");
    // The folder-select dialog's browser reads the same group.
    TestModelKind limits(tree, 0x808);
    limits.model.SetKeyPrefix("FromLimits");
    EXPECT_EQ(limits.model.LoadColumns(*config, 3), (std::vector<int>{120, 80, 60}));
    EXPECT_EQ(limits.model.GetSortOrder(), 8);
}

TEST_F(ModelTest, ListViewTouchesNoColumnSettings) {
    // With false as the last argument the browser has no columns to remember: loading gives an
    // empty list and saving leaves the store as it was.
    TestModelKind list(tree, 0x3DFF, false);
    EXPECT_TRUE(list.model.LoadColumns(*config, 3).empty());
    list.model.SaveColumns(*config, {1, 2, 3});
    EXPECT_FALSE(config->HasGroup("RemoteNewBrowserHeaders"));
}

TEST_F(ModelTest, ColumnClicksSwitchDirection) {
    const struct {
        int column;
        std::vector<int> codes;
    } cases[] = {
        {0, {0, 1, 0}}, {1, {3, 2, 3}}, {2, {5, 4, 5}}, {8, {17, 16, 17}}, {9, {19, 18}},
    };
    for (const auto& c : cases) {
        // Reset for each case, because a click depends on the current code. Another column starts
        // ascending at 2 x column + 1, so column 8 gives 17; clicking it again switches between 16
        // and 17. Column 0 is already ascending at code 1, so its first click gives 0.
        model.SetSortOrder(1);
        for (const int code : c.codes) {
            EXPECT_EQ(model.OnColumnClick(c.column), code) << c.column;
        }
    }
}

// ---------------------------------------------------------------------------
// Populations and the filter

TEST_F(ModelTest, StalePopulationsAreRefused) {
    model.SetCurrentFolder("/");
    const int first = model.PopulateStart(false, true);
    // The second start makes the first number stale. Late results carrying it are refused, and its
    // PopulateEnd neither ends the running listing nor clears the busy state. Once its listing has
    // ended, a number is spent, and items sent with it are refused too.
    const int second = model.PopulateStart(false, true);
    EXPECT_FALSE(model.AddItem(File("late"), first));
    EXPECT_TRUE(model.AddItem(File("now"), second));
    EXPECT_FALSE(model.PopulateEnd(first));
    EXPECT_TRUE(model.IsBusy());
    EXPECT_TRUE(model.PopulateEnd(second));
    EXPECT_FALSE(model.PopulateEnd(second)) << "a second end changes nothing";
    EXPECT_FALSE(model.AddItem(File("after"), second));
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"now"}));
}

TEST_F(ModelTest, TheLoadingRowIsRedWithoutItemOrIcon) {
    model.SetCurrentFolder("/a/");
    model.PopulateStart(false, false);
    // Even below the root the ".." row is absent while loading. With no item behind the message
    // row, activating it must do nothing and start no listing.
    ASSERT_EQ(kind.Labels(), (std::vector<std::string>{"Loading..."}));
    const auto& row = model.GetRow(0);
    EXPECT_TRUE(row.red);
    EXPECT_EQ(row.item, nullptr);
    EXPECT_EQ(row.icon, -1);
    EXPECT_EQ(model.OnItemAction(0), PVFileBrowserModel::Action::None);
    EXPECT_TRUE(kind.populations.empty());
}

TEST_F(ModelTest, FilterMatchesAnyCaseAnywhereAndKeepsTheDots) {
    const struct {
        const char* folder;
        const char* filter;
        std::vector<std::string> rows;
    } cases[] = {
        {"/", "", {"Zoo", "Report.TXT", "sub-report.doc"}},
        {"/", "REPORT", {"Report.TXT", "sub-report.doc"}},
        {"/", "nothing", {"No results for this search"}},
        {"/x/", "nothing", {"..", "No results for this search"}},
        {"/x/", "zoo", {"..", "Zoo"}},
    };
    for (const auto& c : cases) {
        model.SetCurrentFolder(c.folder);
        const int n = model.PopulateStart(false, model.IsRoot());
        model.AddItem(Folder("Zoo"), n);
        model.AddItem(File("Report.TXT"), n);
        model.AddItem(File("sub-report.doc"), n);
        // The filter stays in the model between cases, so each sets its own, the empty one
        // included. Set before PopulateEnd, it takes effect when the rows are built there. A
        // filter without matches adds a red message row, below ".." where there is one.
        model.SetSearchFilter(c.filter);
        model.PopulateEnd(n);
        EXPECT_EQ(kind.Labels(), c.rows) << c.folder << " " << c.filter;
        for (size_t i = 0; i < model.GetRowCount(); ++i) {
            EXPECT_EQ(model.GetRow(static_cast<long>(i)).red,
                      model.GetRowItem(static_cast<long>(i)) == nullptr);
        }
    }
}

TEST_F(ModelTest, AFolderNamedLikeASpecialRowIsOrdinary) {
    model.SetCurrentFolder("/x/");
    const int n = model.PopulateStart(false, false);
    model.AddItem(Folder(".."), n);
    model.AddItem(Folder("Loading..."), n);
    model.AddItem(Folder("a"), n);
    model.SetSearchFilter("a");
    model.PopulateEnd(n);
    // Only the real ".." survives the filter; the service's ".." is filtered
    // like any name and sorts among the folders.
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"..", "a", "Loading..."}));
    model.SetSearchFilter("");
    model.ApplyFilter();
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"..", "..", "a", "Loading..."}));
    EXPECT_TRUE(model.GetRowItem(0)->IsDots());
    EXPECT_FALSE(model.GetRowItem(1)->IsDots());
    // It opens like any folder.
    EXPECT_EQ(model.OnItemAction(1), PVFileBrowserModel::Action::Entered);
    // The current folder is built from ids, "d.." here, and the display path from names, so the
    // ".." in the latter is a level of its own, not a step up.
    EXPECT_EQ(model.GetCurrentFolder(), "/x/d../");
    EXPECT_EQ(model.GetDisplayPath(), "/x/../");
}

// ---------------------------------------------------------------------------
// Navigation and history

class NavigationTest : public ::testing::Test {
protected:
    MemoryConfig config;
};

TEST_F(NavigationTest, EnteringAndGoingUpPerPathForm) {
    TestTree remote(true);
    remote.Add("/", Entry{"one", true, "id1", 0});
    remote.Add("/id1/", Entry{"two", true, "id2", 0});
    TestModelKind kind(remote);
    auto& model = kind.model;
    model.SetCurrentFolder("/");
    kind.Populate(true);
    ASSERT_EQ(model.OnItemAction(0), PVFileBrowserModel::Action::Entered);
    EXPECT_EQ(model.GetCurrentFolder(), "/id1/");
    EXPECT_EQ(model.GetDisplayPath(), "/one/");
    // The previous action has already listed /id1/, where row 0 is the ".." row, so "two" is at
    // row 1. At the root, without that row, "one" was at row 0.
    ASSERT_EQ(model.OnItemAction(1), PVFileBrowserModel::Action::Entered);
    EXPECT_EQ(model.GetCurrentFolder(), "/id1/id2/");
    EXPECT_EQ(model.GetDisplayPath(), "/one/two/");
    EXPECT_EQ(model.OnItemAction(0), PVFileBrowserModel::Action::WentParent) << "the dots row";
    EXPECT_EQ(model.GetCurrentFolder(), "/id1/");
    model.GoParent();
    EXPECT_EQ(model.GetCurrentFolder(), "/");
    EXPECT_EQ(model.GetDisplayPath(), "/");
    model.GoParent();
    EXPECT_EQ(model.GetCurrentFolder(), "/") << "at the root it lists the root again";
    // Going up is a visit too: it appends to the history instead of stepping back in it. The
    // visits were /, /one/, /one/two/, /one/ and /, and the last one is current and so left out.
    // The second GoParent repeats the root and adds nothing.
    EXPECT_EQ(model.GetHistoryEntries(true), (std::vector<wxString>{"/", "/one/", "/one/two/", "/one/"}));

    TestTree local(false);
    local.Add("/data/", Entry{"sub", true, "", 0});
    local.Add("/data/", Entry{"x.txt", false, "", 0});
    TestModelKind localKind(local);
    localKind.model.SetCurrentFolder("/data/");
    localKind.Populate(true);
    ASSERT_EQ(localKind.Labels(), (std::vector<std::string>{"..", "sub", "x.txt"}));
    // Local paths are made of names, so the folder and its display path are the same text.
    // Activating a file answers Enqueue and leaves the rows as they were, which is why row 1 is
    // still "sub" for the next call.
    EXPECT_EQ(localKind.model.OnItemAction(2), PVFileBrowserModel::Action::Enqueue);
    EXPECT_EQ(localKind.model.OnItemAction(1), PVFileBrowserModel::Action::Entered);
    EXPECT_EQ(localKind.model.GetCurrentFolder(), "/data/sub/");
    EXPECT_EQ(localKind.model.GetDisplayPath(), "/data/sub/");
    localKind.model.GoParent();
    EXPECT_EQ(localKind.model.GetCurrentFolder(), "/data/");
}

TEST_F(NavigationTest, RemoteNamesHoldingTheSeparatorStayWholeLevels) {
    TestTree remote(true);
    remote.Add("/", Entry{"a/b", true, "id1", 0});
    remote.Add("/id1/", Entry{"c/", true, "id2", 0});
    TestModelKind kind(remote);
    auto& model = kind.model;
    model.SetCurrentFolder("/");
    kind.Populate(true);
    ASSERT_EQ(model.OnItemAction(0), PVFileBrowserModel::Action::Entered);
    ASSERT_EQ(model.OnItemAction(1), PVFileBrowserModel::Action::Entered);
    // The names "a/b" and "c/" each get a "/" behind them, which gives /a/b/c//. Cutting this text
    // at its separators would find other levels, so GoParent has to know where each level begins:
    // it drops "c/" whole, then "a/b".
    EXPECT_EQ(model.GetDisplayPath(), "/a/b/c//");
    model.GoParent();
    EXPECT_EQ(model.GetCurrentFolder(), "/id1/");
    EXPECT_EQ(model.GetDisplayPath(), "/a/b/");
    model.GoParent();
    EXPECT_EQ(model.GetCurrentFolder(), "/");
    EXPECT_EQ(model.GetDisplayPath(), "/");
    EXPECT_EQ(model.GetHistoryEntries(true), (std::vector<wxString>{"/", "/a/b/", "/a/b/c//", "/a/b/"}));
    // An entry reached through the history still knows its levels.
    model.HistoryBack();
    // Two steps back from the final "/" pass /a/b/ and reach /a/b/c//. The levels must have been
    // kept with the entry, since the text cannot yield them.
    model.HistoryBack();
    ASSERT_EQ(model.GetDisplayPath(), "/a/b/c//");
    model.GoParent();
    EXPECT_EQ(model.GetDisplayPath(), "/a/b/");
    model.HistoryJump("/a/b/");
    model.GoParent();
    EXPECT_EQ(model.GetCurrentFolder(), "/");
    EXPECT_EQ(model.GetDisplayPath(), "/");
}

TEST_F(NavigationTest, HistoryDropsTheForwardEntriesOnANewVisit) {
    TestTree tree(false);
    TestModelKind kind(tree);
    auto& model = kind.model;
    const auto visit = [&](const wxString& path) {
        model.SetCurrentFolder(path);
        kind.Populate(true);
    };
    visit("/one/");
    visit("/two/");
    visit("/three/");
    EXPECT_EQ(model.GetHistoryEntries(true), (std::vector<wxString>{"/one/", "/two/"}));
    EXPECT_TRUE(model.GetHistoryEntries(false).empty());
    model.HistoryBack();
    model.HistoryBack();
    EXPECT_EQ(model.GetCurrentFolder(), "/one/");
    EXPECT_EQ(model.GetHistoryEntries(false), (std::vector<wxString>{"/three/", "/two/"}))
        << "farthest first";
    EXPECT_FALSE(model.CanGoBack());
    model.HistoryBack();
    EXPECT_EQ(model.GetCurrentFolder(), "/one/");
    // A visit from the middle of the history cuts off /two/ and /three/ and puts /four/ after
    // /one/. Stepping back at the oldest entry or forward at the newest leaves the folder
    // unchanged.
    visit("/four/");
    EXPECT_EQ(model.GetHistoryEntries(true), (std::vector<wxString>{"/one/"}));
    EXPECT_TRUE(model.GetHistoryEntries(false).empty());
    visit("/four/");
    EXPECT_EQ(model.GetHistoryEntries(true), (std::vector<wxString>{"/one/"}))
        << "a repeated visit is one entry";
    model.HistoryForward();
    EXPECT_EQ(model.GetCurrentFolder(), "/four/");
}

TEST_F(NavigationTest, AJumpGoesToTheFirstOccurrence) {
    TestTree tree(false);
    TestModelKind kind(tree);
    auto& model = kind.model;
    for (const char* path : {"/a/", "/b/", "/a/", "/c/"}) {
        model.SetCurrentFolder(path);
        kind.Populate(true);
    }
    kind.populations.clear();
    // The entries are /a/, /b/, /a/, /c/ with the last one current. The jump lands on index 0, not
    // on the nearer index 2, and removes nothing: the other three become the forward list. The
    // populations were cleared above, so the single one at the end shows that the unknown path
    // started no listing.
    model.HistoryJump("/a/");
    EXPECT_EQ(model.GetCurrentFolder(), "/a/");
    EXPECT_TRUE(model.GetHistoryEntries(true).empty());
    EXPECT_EQ(model.GetHistoryEntries(false), (std::vector<wxString>{"/c/", "/a/", "/b/"}));
    model.HistoryJump("/nowhere/");
    EXPECT_EQ(kind.populations, (std::vector<std::string>{"/a/"}));
}

TEST_F(NavigationTest, SharesWithEqualDisplayPathsKeepTheirEntries) {
    TestTree tree(true);
    TestModelKind kind(tree);
    auto& model = kind.model;
    // Two folders with different ids show the same display path. Whether a visit repeats the
    // current entry must be judged by the folder path: judged by the text ":Shared/", the second
    // would merge with the first, and HistoryBack could not return to /:aaa111/.
    for (const char* id : {"/:aaa111/", "/:bbb222/"}) {
        model.SetCurrentFolder(id);
        model.SetDisplayPath(":Shared/");
        kind.Populate(true);
    }
    EXPECT_EQ(model.GetHistoryEntries(true), (std::vector<wxString>{":Shared/"}));
    model.HistoryBack();
    EXPECT_EQ(model.GetCurrentFolder(), "/:aaa111/");
    model.HistoryForward();
    EXPECT_EQ(model.GetCurrentFolder(), "/:bbb222/");
}

// ---------------------------------------------------------------------------
// Changed items

class UpdateItemTest : public ModelTest {
protected:
    void SetUp() override { Fill(); }
    // Searches the items, not the rows, so it also finds those hidden by the filter. It returns
    // null for an unknown name, and the tests dereference the result, so they must ask for a name
    // that is present. The model keeps ownership.
    PVFileBrowserItem* Find(const char* name) {
        for (const auto& item : model.GetItems()) {
            if (item->GetName() == name) {
                return item.get();
            }
        }
        return nullptr;
    }
};

TEST_F(UpdateItemTest, ChangedDeletedAndNewItems) {
    // The copy keeps the id, and the id is what UpdateItem matches, so a changed name is a rename.
    // An empty name is a deletion, and an item whose id is not yet listed is added at its sorted
    // place.
    PVFileBrowserItemRemote renamed(*Find("b.txt"));
    renamed.SetName("0-first.txt");
    model.UpdateItem(renamed);
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"alpha", "Zoo", "0-first.txt", "A.txt"}));
    EXPECT_EQ(Find("0-first.txt")->GetTag(), 2);

    PVFileBrowserItemRemote deleted(*Find("Zoo"));
    deleted.SetName("");
    model.UpdateItem(deleted);
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"alpha", "0-first.txt", "A.txt"}));
    EXPECT_EQ(model.GetItems().size(), 3u);

    auto fresh = Folder("beta");
    model.UpdateItem(*fresh);
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"alpha", "beta", "0-first.txt", "A.txt"}));
}

TEST_F(UpdateItemTest, AHiddenItemIsUpdatedInPlace) {
    model.SetSearchFilter("alpha");
    model.ApplyFilter();
    PVFileBrowserItemRemote changed(*Find("b.txt"));
    changed.SetDescription("new");
    // With the filter on, b.txt has no row, so a search among the rows would miss it and add a
    // second one. UpdateItem has to match against the items, and it changes this one without
    // giving it a row.
    model.UpdateItem(changed);
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"alpha"}));
    model.SetSearchFilter("");
    model.ApplyFilter();
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"alpha", "Zoo", "A.txt", "b.txt"})) << "no duplicate";
    EXPECT_EQ(Find("b.txt")->GetDescription(), "new");
}

TEST_F(UpdateItemTest, NothingWhileBusy) {
    // Copied before PopulateStart, which empties the item list; afterwards Find would return null.
    // The update is then ignored and does not mix into the new listing.
    PVFileBrowserItemRemote changed(*Find("b.txt"));
    model.PopulateStart(false, true);
    model.UpdateItem(changed);
    EXPECT_EQ(kind.Labels(), (std::vector<std::string>{"Loading..."}));
    EXPECT_TRUE(model.GetItems().empty());
}

}  // namespace
