// What OK of the properties dialog sends, planned without a window.

#include "PVFilePropertiesPlan.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PVFileBrowserItem.h"
#include "WxText.h"

namespace {

// The one clock of these tests. File() stamps it as the fill time and Plan() passes it as now, so
// no time has passed and a stored limit of 600 is still 600 remaining, unless a case moves the
// fill time back.
constexpr int64_t kNow = 1'700'000'000;

using Items = std::vector<std::unique_ptr<PVFileBrowserItem>>;

// Description and password are built from the name, so file "a" carries "about a" and "pw-a". An
// expected line therefore shows whether a request kept the item's own value or took one from
// another item. No limits are set, which the lines show as zeros and an empty dest.
std::unique_ptr<PVFileBrowserItem> File(const char* name, const char* id) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFileID(id);
    item->SetDescription(wxString("about ") + name);
    item->SetPassword(wxString("pw-") + name);
    item->SetFillTime(kNow);
    return item;
}

// A file with limits: `timelimit` seconds from now, a download limit, an action and its folder.
std::unique_ptr<PVFileBrowserItem> LimitedFile(const char* name, const char* id, int64_t timelimit,
                                               int downloads, int action, const char* folder) {
    // Starts from File(), so the time limit counts from kNow. A case that needs an expired limit
    // calls SetFillTime() again afterwards with an earlier time.
    auto item = File(name, id);
    item->SetTimeLimit(timelimit);
    item->SetDownloadLimit(downloads);
    item->SetLimitAction(action);
    item->SetLimitActionFolder(folder);
    return item;
}

// Sets a folder id and no file id, and the tests count on IsFolder() being true for the result. It
// also sets no description, since the folder lines printed by Lines() have none.
std::unique_ptr<PVFileBrowserItem> Folder(const char* name, const char* id, bool shared = false,
                                          bool business = false) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFolderID(id);
    item->SetPassword(wxString("pw-") + name);
    item->SetShared(shared);
    item->SetBusinessShared(business);
    return item;
}

// The pointers are borrowed: the items must outlive the view. Plan() builds the view as a
// temporary that ends with the call, while the items stay with the test.
std::vector<const PVFileBrowserItem*> View(const Items& items) {
    std::vector<const PVFileBrowserItem*> view;
    for (const auto& item : items) {
        view.push_back(item.get());
    }
    return view;
}

// One line per request, in the order they would go out.
std::vector<std::string> Lines(const PVPropertiesPlan& plan) {
    std::vector<std::string> lines;
    for (const PVSetInfoRequest& r : plan.requests) {
        // Each kind prints its own fields. A folder line has no description or limits and a file
        // line has no shared flags, so those values of the other kind are not compared here.
        if (r.folder) {
            lines.push_back("folder " + pvtest::Utf8(r.id) + " name=" + pvtest::Utf8(r.name) + " shared=" +
                            std::to_string(r.shared) + " business=" + std::to_string(r.businessshared) +
                            " pw=" + pvtest::Utf8(r.password));
        } else {
            // The expected strings are compared whole, so spaces and empty values count: a file
            // without description and destination reads "desc= pw=pw-a" in the middle and ends in
            // "dest=".
            lines.push_back(
                "file " + pvtest::Utf8(r.id) + " name=" + pvtest::Utf8(r.name) +
                " desc=" + pvtest::Utf8(r.description) + " pw=" + pvtest::Utf8(r.password) +
                " time=" + std::to_string(r.timelimit) + " downloads=" + std::to_string(r.downloadlimit) +
                " action=" + std::to_string(r.limitaction) + " dest=" + pvtest::Utf8(r.limitactionfolder));
        }
    }
    return lines;
}

// The controls of several items as the dialog opens them.
PVPropertiesValues UntouchedMultiple(bool withFiles, bool withFolders, int sharedState = 0) {
    PVPropertiesValues values;
    // A value is filled in just for a row the dialog would have. The placeholder stands for "not
    // edited": left as it is, each item keeps its own text, while any other text, even an empty
    // one, is a change for all of them.
    if (withFiles) {
        values.description = MultipleItemsPlaceholder();
        values.password = MultipleItemsPlaceholder();
    }
    // The state uses wxWidgets' check box numbers: 0 unticked, 1 ticked, 2 undetermined. Without
    // folders there is no such box and the value stays unset, which is different from 0.
    if (withFolders) {
        values.shared = sharedState;
    }
    return values;
}

// The controls of one file as the dialog opens them.
PVPropertiesValues UntouchedFile(const PVFileBrowserItem& item) {
    PVPropertiesValues values;
    values.name = item.GetName();
    values.description = item.GetDescription();
    values.password = item.GetPassword();
    PVLimitValues limits;
    // The dialog works with the time that remains, not with the stored limit. A limit of 60 filled
    // 61 seconds ago comes out as -1, which marks it as expired, while 0 means that there is no
    // time limit.
    limits.timelimit = item.GetTimeLimitRemaining(kNow);
    // Any non-zero remainder ticks the box, so an expired limit (-1) still counts as enabled. A
    // limit action alone does not: time 0, downloads 0 and action 3 would open unticked.
    limits.enabled = limits.timelimit != 0 || item.GetDownloadLimit() != 0;
    limits.downloadlimit = item.GetDownloadLimit();
    limits.action = item.GetLimitAction();
    limits.destinationid = item.GetLimitActionFolder();
    values.limits = limits;
    return values;
}

// Sets the one flag that the tables vary; the others keep their defaults. Tests of the remaining
// modes fill in a PVPropertiesMode themselves.
PVPropertiesMode Mode(bool multiple) {
    PVPropertiesMode mode;
    mode.multiple = multiple;
    return mode;
}

// One row of a table: build the items, take the untouched values, apply one edit, compare the
// requests. The items come from a function because a list of unique_ptr can't be copied, and a
// vector filled from braces copies its rows. An empty `expected` means that nothing may be sent.
struct PlanCase {
    const char* what;
    std::function<Items()> items;
    std::function<void(const Items&, PVPropertiesValues&)> edit;
    std::vector<std::string> expected;
};

// Fixes the time at kNow, so that results such as time=3600 don't depend on when the test runs.
PVPropertiesPlan Plan(const Items& items, const PVPropertiesValues& values, const PVSelectionSummary& summary,
                      const PVPropertiesMode& mode) {
    return PlanPropertiesApply(View(items), values, summary, mode, kNow);
}

// --- several items ---

TEST(FilePropertiesPlan, SeveralItems) {
    // The expected requests stand in the order of the items, and the comparison keeps that order.
    // A request carries the full set of values of its item, so an edit of one field must bring the
    // other fields along unchanged.
    const std::vector<PlanCase> cases = {
        {"nothing changed",
         [] {
             Items items;
             items.push_back(File("a", "f1"));
             items.push_back(File("b", "f2"));
             items.push_back(Folder("c", "d1"));
             return items;
         },
         [](const Items&, PVPropertiesValues&) {},
         {}},
        {"description emptied",
         [] {
             // An emptied field is an edit, because an empty text differs from the placeholder.
             // Both descriptions are to be cleared, while the password field still holds the
             // placeholder and leaves "pw-a" and "pw-b" alone.
             Items items;
             items.push_back(File("a", "f1"));
             items.push_back(File("b", "f2"));
             return items;
         },
         [](const Items&, PVPropertiesValues& v) { v.description = wxString(); },
         {"file f1 name=a desc= pw=pw-a time=0 downloads=0 action=0 dest=",
          "file f2 name=b desc= pw=pw-b time=0 downloads=0 action=0 dest="}},
        {"password changed, folders get it too",
         [] {
             // The folder starts out shared and its box opens as undetermined (2). Its request
             // must therefore repeat shared=1 from the item and not send the 2 of the box.
             Items items;
             items.push_back(File("a", "f1"));
             items.push_back(Folder("c", "d1", true));
             return items;
         },
         [](const Items&, PVPropertiesValues& v) { v.password = wxString("new"); },
         {"file f1 name=a desc=about a pw=new time=0 downloads=0 action=0 dest=",
          "folder d1 name=c shared=1 business=0 pw=new"}},
        {"several files keep their own limits",
         [] {
             // Limits can't be edited for several files, but they travel with each request. These
             // three differ in every limit, so a value taken from a neighbour or reset to 0 would
             // show in the lines.
             Items items;
             items.push_back(LimitedFile("a", "f1", 3600, 5, 3, "d9"));
             items.push_back(LimitedFile("b", "f2", 0, 2, 2, ""));
             auto expired = LimitedFile("c", "f3", 60, 0, 1, "");
             // Filled 120 seconds ago with a limit of 60, so it ran out 60 seconds ago. The
             // request is expected to say time=-1, not 60 (which would start the limit afresh) and
             // not 0 (which would read as no limit).
             expired->SetFillTime(kNow - 120);
             items.push_back(std::move(expired));
             return items;
         },
         [](const Items&, PVPropertiesValues& v) { v.description = wxString("same for all"); },
         {"file f1 name=a desc=same for all pw=pw-a time=3600 downloads=5 action=3 dest=d9",
          "file f2 name=b desc=same for all pw=pw-b time=0 downloads=2 action=2 dest=",
          "file f3 name=c desc=same for all pw=pw-c time=-1 downloads=0 action=1 dest="}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Items items = c.items();
        bool folders = false;
        for (const auto& item : items) {
            folders = folders || item->IsFolder();
        }
        // Each case above has at least one file, hence the fixed true. When a folder is among the
        // items the shared box opens undetermined; otherwise it is absent.
        PVPropertiesValues values = UntouchedMultiple(true, folders, folders ? 2 : 0);
        c.edit(items, values);
        const PVPropertiesPlan plan = Plan(items, values, PVSelectionSummary(), Mode(true));
        EXPECT_EQ(c.expected, Lines(plan));
        // With several items, the user is asked exactly when something would be sent.
        EXPECT_EQ(c.expected.empty(), plan.question.empty());
    }
}

// Only the description differs from its placeholder, so the question has one bullet and no line
// for the password. The text is compared whole, tabs and line breaks included.
TEST(FilePropertiesPlan, TheQuestionNamesOnlyWhatChanged) {
    Items items;
    items.push_back(File("a", "f1"));
    items.push_back(File("b", "f2"));
    PVPropertiesValues values = UntouchedMultiple(true, false);
    values.description = wxString("new");
    const PVPropertiesPlan plan = Plan(items, values, PVSelectionSummary(), Mode(true));
    EXPECT_EQ(
        "The following properties are going to be changed for all the selected files/folders:\n\n"
        "\t* Description\n"
        "\nClick \"OK\" to continue, or \"Cancel\" to prevent the Trovel from making those changes.",
        pvtest::Utf8(plan.question));
    EXPECT_EQ((std::vector<std::string>{"file f1 name=a desc=new pw=pw-a time=0 downloads=0 action=0 dest=",
                                        "file f2 name=b desc=new pw=pw-b time=0 downloads=0 action=0 dest="}),
              Lines(plan));
}

// --- one file ---

TEST(FilePropertiesPlan, OneFile) {
    // For one file the fields open with the file's own values instead of placeholders, so a change
    // is found by comparing them with the item. Any one difference sends the whole record.
    const std::vector<PlanCase> cases = {
        {"nothing changed, no limits",
         [] {
             Items i;
             i.push_back(File("a", "f1"));
             return i;
         },
         [](const Items&, PVPropertiesValues&) {},
         {}},
        {"nothing changed, all limits",
         [] {
             Items i;
             i.push_back(LimitedFile("a", "f1", 600, 4, 3, "d2"));
             return i;
         },
         [](const Items&, PVPropertiesValues&) {},
         {}},
        {"action 0 shown as the first entry is no change",
         [] {
             Items i;
             // The stored action 0 reaches the plan as 0 in the values, although the dialog's list
             // shows its first entry for it. Treating it as the number of that entry would send a
             // change the user never made.
             i.push_back(LimitedFile("a", "f1", 0, 4, 0, ""));
             return i;
         },
         [](const Items&, PVPropertiesValues&) {},
         {}},
        {"action 0 stays 0 when another limit changes",
         [] {
             Items i;
             i.push_back(LimitedFile("a", "f1", 0, 4, 0, ""));
             return i;
         },
         [](const Items&, PVPropertiesValues& v) { v.limits->downloadlimit = 9; },
         {"file f1 name=a desc=about a pw=pw-a time=0 downloads=9 action=0 dest="}},
        {"limits unticked",
         [] {
             Items i;
             i.push_back(LimitedFile("a", "f1", 600, 4, 3, "d2"));
             return i;
         },
         [](const Items&, PVPropertiesValues& v) {
             // The values still hold 600 seconds, 4 downloads, action 3 and folder d2. The
             // unticked box overrides them, and the request clears all four.
             v.limits->enabled = false;
             v.limitschanged = true;
         },
         {"file f1 name=a desc=about a pw=pw-a time=0 downloads=0 action=0 dest="}},
        {"expired limit left enabled",
         [] {
             Items i;
             auto item = LimitedFile("a", "f1", 60, 0, 1, "");
             // 61 seconds after filling, a limit of 60 leaves -1. The edit touches only the
             // description, and the request must pass the expired state on as time=-1.
             item->SetFillTime(kNow - 61);
             i.push_back(std::move(item));
             return i;
         },
         [](const Items&, PVPropertiesValues& v) { v.description = wxString("x"); },
         {"file f1 name=a desc=x pw=pw-a time=-1 downloads=0 action=1 dest="}},
        {"a new time limit",
         [] {
             Items i;
             i.push_back(File("a", "f1"));
             return i;
         },
         [](const Items&, PVPropertiesValues& v) {
             v.limits->enabled = true;
             // 2 weeks are 1209600 seconds and 3 hours are 10800, together the 1220400 of the
             // expected line.
             v.limits->timelimit = 2 * 604800 + 3 * 3600;
             v.limitschanged = true;
         },
         {"file f1 name=a desc=about a pw=pw-a time=1220400 downloads=0 action=0 dest="}},
        {"move to a folder picked",
         [] {
             Items i;
             i.push_back(File("a", "f1"));
             return i;
         },
         [](const Items&, PVPropertiesValues& v) {
             v.limits->enabled = true;
             v.limits->action = 3;
             // "0" is the id of the root folder and a real destination, so it must not be mistaken
             // for an empty id, which stands for no folder.
             v.limits->destinationid = "0";
             v.limitschanged = true;
         },
         {"file f1 name=a desc=about a pw=pw-a time=0 downloads=0 action=3 dest=0"}},
        {"another action drops the folder",
         [] {
             Items i;
             i.push_back(LimitedFile("a", "f1", 0, 4, 3, "d2"));
             return i;
         },
         [](const Items&, PVPropertiesValues& v) {
             // The values keep destination d2 after the switch to action 2. The request is
             // expected to leave it out, as a destination goes with action 3.
             v.limits->action = 2;
             v.limitschanged = true;
         },
         {"file f1 name=a desc=about a pw=pw-a time=0 downloads=4 action=2 dest="}},
        {"renamed",
         [] {
             Items i;
             i.push_back(File("a", "f1"));
             return i;
         },
         [](const Items&, PVPropertiesValues& v) { v.name = wxString("b"); },
         {"file f1 name=b desc=about a pw=pw-a time=0 downloads=0 action=0 dest="}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Items items = c.items();
        PVPropertiesValues values = UntouchedFile(*items.front());
        c.edit(items, values);
        const PVPropertiesPlan plan = Plan(items, values, PVSelectionSummary(), Mode(false));
        EXPECT_EQ(c.expected, Lines(plan));
        EXPECT_TRUE(plan.question.empty()) << "one item is never asked about";
    }
}

// --- folders ---

TEST(FilePropertiesPlan, SharedAndBusinessBoxes) {
    struct Case {
        const char* what;
        bool multiple;
        bool shared;  // of the first folder (and, when several, of the second: !shared)
        PVSelectionSummary summary;
        int sharedbox;
        // Unset means that the dialog has no business box, as opposed to 0, an unticked one.
        std::optional<int> businessbox;
        std::vector<std::string> expected;
    };
    // Two folders, no files and no bytes, with both the shared and the business state mixed (2). A
    // box that still shows its opening state is no change, so the summary decides what counts as
    // an edit.
    const PVSelectionSummary mixed(2, 0, 0, 2, 2);
    const std::vector<Case> cases = {
        {"one private folder, box left", false, false, {}, 0, std::nullopt, {}},
        {"one private folder ticked",
         false,
         false,
         {},
         1,
         std::nullopt,
         {"folder d1 name=one shared=1 business=0 pw=pw-one"}},
        {"one shared folder unticked",
         false,
         true,
         {},
         0,
         std::nullopt,
         {"folder d1 name=one shared=0 business=0 pw=pw-one"}},
        {"one folder made business-shared",
         false,
         false,
         {},
         0,
         1,
         {"folder d1 name=one shared=0 business=1 pw=pw-one"}},
        {"several, undetermined left", true, false, mixed, 2, 2, {}},
        {"several, all shared",
         true,
         false,
         mixed,
         1,
         2,
         {"folder d1 name=one shared=1 business=0 pw=pw-one",
          "folder d2 name=two shared=1 business=1 pw=pw-two"}},
        {"several, none business-shared",
         true,
         false,
         mixed,
         2,
         0,
         {"folder d1 name=one shared=0 business=0 pw=pw-one",
          "folder d2 name=two shared=1 business=0 pw=pw-two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        items.push_back(Folder("one", "d1", c.shared, false));
        if (c.multiple) {
            // The second folder is the opposite of the first in both flags: not shared and not
            // business-shared against shared and business-shared. A box left at 2 must keep these
            // differences: with business set to 0, the lines still say shared=0 for d1 and
            // shared=1 for d2.
            items.push_back(Folder("two", "d2", !c.shared, true));
        }
        PVPropertiesValues values;
        if (!c.multiple) {
            values.name = wxString("one");
        }
        values.shared = c.sharedbox;
        values.business = c.businessbox;
        const PVPropertiesPlan plan = Plan(items, values, c.summary, Mode(c.multiple));
        EXPECT_EQ(c.expected, Lines(plan));
        EXPECT_EQ(c.multiple && !c.expected.empty(), !plan.question.empty());
    }
}

// UntouchedMultiple() is called without folders here, so the shared value is unset although a
// folder is selected. The new description then goes to the file alone.
TEST(FilePropertiesPlan, FoldersWithoutTheSharedBoxAreNotSent) {
    Items items;
    items.push_back(File("a", "f1"));
    items.push_back(Folder("c", "d1"));
    PVPropertiesValues values = UntouchedMultiple(true, false);
    values.description = wxString("new");
    EXPECT_EQ(std::vector<std::string>{"file f1 name=a desc=new pw=pw-a time=0 downloads=0 action=0 dest="},
              Lines(Plan(items, values, PVSelectionSummary(), Mode(true))));
}

// --- when nothing goes out ---

TEST(FilePropertiesPlan, NothingIsSentWhen) {
    struct Case {
        const char* what;
        PVPropertiesMode mode;
        bool local;
    };
    PVPropertiesMode closing;
    closing.closepending = true;
    PVPropertiesMode foreign;
    foreign.foreignshare = true;
    PVPropertiesMode local;
    local.remote = false;
    const std::vector<Case> cases = {
        {"a close of the main window is pending", closing, false},
        {"the items are in another account's share", foreign, false},
        {"the item is local", local, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        if (c.local) {
            auto item = std::make_unique<PVFileBrowserItemLocal>("//home/u/a.txt");
            item->SetFileID("");
            items.push_back(std::move(item));
        } else {
            items.push_back(File("a", "f1"));
        }
        PVPropertiesValues values = UntouchedFile(*items.front());
        // Both fields differ from the item, which in the ordinary mode would send a request. The
        // empty result is thus due to the mode and not to a lack of changes.
        values.name = wxString("renamed");
        values.description = wxString("changed");
        const PVPropertiesPlan plan = Plan(items, values, PVSelectionSummary(), c.mode);
        EXPECT_TRUE(plan.requests.empty());
        EXPECT_FALSE(plan.carrier.has_value());
    }
}

// --- a new upload ---

TEST(FilePropertiesPlan, UploadModeFillsTheCarrier) {
    // Upload mode sends nothing and hands its result back through an item, whose fields are
    // reused: the recipients go into the public URL, "don't show again" into the shared flag, and
    // the two other boxes into the tag. Apply to group counts 1 and one email counts 2, so both
    // give 3.
    struct Case {
        const char* what;
        bool applytogroup;
        std::optional<bool> oneemail;
        bool dontshow;
        // Unset means no password field, and the carrier keeps "kept". An empty text is a value of
        // its own and overwrites it.
        std::optional<wxString> password;
        int tag;
        wxString expectedpassword;
    };
    const std::vector<Case> cases = {
        {"folder, all three ticked", true, true, true, wxString("secret"), 3, "secret"},
        {"folder, none ticked", false, false, false, wxString("secret"), 0, "secret"},
        {"file, apply to the group", true, std::nullopt, false, wxString(""), 1, ""},
        {"no password field keeps the carrier's", false, std::nullopt, false, std::nullopt, 0, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        auto carrier = std::make_unique<PVFileBrowserItem>("/home/u/upload");
        carrier->SetPassword("kept");
        items.push_back(std::move(carrier));
        PVPropertiesValues values;
        values.description = wxString("desc");
        values.password = c.password;
        values.recipients = "a@b.example, c@d.example";
        values.applytogroup = c.applytogroup;
        values.oneemail = c.oneemail;
        values.dontshowagain = c.dontshow;
        PVPropertiesMode mode;
        mode.upload = true;
        const PVPropertiesPlan plan = Plan(items, values, PVSelectionSummary(), mode);
        ASSERT_TRUE(plan.carrier.has_value());
        EXPECT_TRUE(plan.requests.empty());
        // Planning sees the items as const, so the carrier changes only in this second step.
        WriteCarrier(*items.front(), *plan.carrier);
        const PVFileBrowserItem& item = *items.front();
        EXPECT_EQ("desc", item.GetDescription());
        EXPECT_EQ(c.expectedpassword, item.GetPassword());
        EXPECT_EQ("a@b.example, c@d.example", item.GetPublicURL());
        EXPECT_EQ(c.tag, item.GetTag());
        EXPECT_EQ(c.dontshow, item.IsShared());
    }
}

// --- the name ---

TEST(FilePropertiesPlan, NewNamesAreChecked) {
    const std::string empty = "You cannot enter an empty file name.";
    const std::string separators = "The new name can not contain path separators and slashes.";
    // An empty `expected` accepts the name. "." and ".." are refused with the separator message
    // but "..." passes, and an unchanged name passes even with a slash in it. The name with a zero
    // character needs its length of 3 given, or the literal would end after "a" and test nothing.
    const struct {
        wxString name;
        wxString current;
        std::string expected;
    } cases[] = {
        {"", "a", empty},          {"b.txt", "a", ""},        {"a/b", "a", separators},
        {"a\\b", "a", separators}, {".", "a", separators},    {"..", "a", separators},
        {"a\tb", "a", separators}, {"a\nb", "a", separators}, {wxString("a\0b", 3), "a", separators},
        {"a/b", "a/b", ""},  // the service's own name is kept whole
        {"...", "a", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, pvtest::Utf8(CheckNewItemName(c.name, c.current))) << pvtest::Utf8(c.name);
    }
}

}  // namespace
