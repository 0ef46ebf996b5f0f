// Folder transfers in this process against the local service: download trees
// from an id or a name, shared folders of another account with names chosen
// by that account, listings held and let go in any order, local copies, and
// the recipients' mail of an upload folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PatternBytes.h"
#include "ServiceHostTest.h"
#include "WxText.h"

namespace {

using pvtest::ReadFileBytes;
using pvtest::ReadTree;
using std::chrono::seconds;

// The second account of these tests. It owns the folders that the host's user, kEmail, downloads
// as shared ones.
constexpr const char* kOwner = "owner@parcelvia.localhost";

// The folder of the tree with that local name.
const CPVFileTransfer* Named(const CPVFileTransfer& folder, const std::string& name) {
    // Depth first: a child is tested before its own subtree and the first match wins, so a test
    // that looks folders up here needs names that are unique in the tree. The result is null until
    // the listing that brings the folder has been applied, and the pointer stays owned by the
    // tree.
    for (const auto& child : folder.GetChildren()) {
        if (child->IsFolder() && child->GetLocalFileName().GetFullName() == pvtest::FromUtf8(name)) {
            return child.get();
        }
        if (const CPVFileTransfer* found = Named(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Maps paths below root to bytes. Folders appear too, with a trailing slash and empty bytes, so a
// comparison with an expected map also catches a missing empty folder or a stray one.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    ReadTree(root, "", tree);
    return tree;
}

// Fixture for whole transfers. A test fills the model of the service, starts a folder, pumps or
// runs the host until it ends, then compares the disk below dir and the recorded requests.
class FolderEndToEnd : public pvtest::ServiceHostTest {
protected:
    void SetUp() override {
        ServiceHostTest::SetUp();
        Service().AddAccount(kOwner, "owner password");
        host->SetUserEmail(kEmail);
        dir = Temp().File("downloads");
        mkdir(dir.c_str(), 0700);
    }
    // The parent "0" is the top level. The lambda returns the id by value, so no reference to the
    // model's record leaves WithModel.
    std::string AddFolder(const std::string& name, const std::string& parent,
                          const std::string& owner = kEmail, bool shared = false) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFolder& folder = model.Content().AddFolder(pvlocal::OwnerKey(owner), name, parent);
            folder.shared = shared;
            return folder.id;
        });
    }
    // The owner has to be the account that owns the folder; the default fits folders added for
    // kEmail. The file is first made without a folder, then put into one by its id.
    std::string AddFile(const std::string& name, const std::string& bytes, const std::string& folder,
                        const std::string& owner = kEmail) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFile& file = model.Transfers().AddFile(owner, name, bytes);
            file.folder_id = folder;
            return file.id;
        });
    }
    // A file with a size and no stored bytes.
    std::string AddSizedFile(const std::string& name, uint64_t size, const std::string& folder) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFile& file =
                model.Transfers().AddFile(kEmail, name, pvlocal::FileBody::Zeros(size));
            file.folder_id = folder;
            return file.id;
        });
    }
    // Passing the id as the name too means the real name is unknown, and the transfer asks for it
    // first. dir is read at this call, so a test that changes dir must do so before it.
    std::unique_ptr<CPVFileTransfer> DownloadFolder(const std::string& id, const std::string& name,
                                                    bool shared = false, bool subfolders = true) {
        return std::make_unique<CPVFileTransfer>(*host, CPVFileTransfer::Download()
                                                            .Url(pvtest::FromUtf8(id))
                                                            .File(pvtest::FromUtf8(name))
                                                            .Destination(pvtest::FromUtf8(dir))
                                                            .Shared(shared)
                                                            .IsFile(false)
                                                            .IncludeSubfolders(subfolders));
    }
    // The REST methods asked so far, in order, folder ones only.
    std::vector<std::string> FolderMethods() {
        std::vector<std::string> methods;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            const std::string method = request.Param("method");
            // rfind with start 0 can match only at the beginning, so this is a prefix test.
            if (method.rfind("folders.", 0) == 0) {
                methods.push_back(method);
            }
        }
        return methods;
    }
    // Counts over the whole request log. A test that repeats a transfer clears the log first, or
    // the earlier pass is counted as well.
    int Count(const std::string& method) {
        int count = 0;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            count += request.Param("method") == method ? 1 : 0;
        }
        return count;
    }
    // Holds the listing reply of one folder until its tag is let go.
    void HoldListing(const std::string& tag, const std::string& id) {
        // The match is on the folder_id parameter, so listings of other folders pass. Set it
        // before Start, or the request may already be answered; the tag is what WaitForHeld and
        // ReleaseHeld take later.
        Service().Faults().HoldNext(tag, 1, {}, "folder_id", id);
    }

    std::string dir;
};

TEST_F(FolderEndToEnd, DownloadsATreeFromItsIdOrItsName) {
    const std::string album = AddFolder("Album", "0");
    const std::string inner = AddFolder("Inner", album);
    AddFolder("Empty", album);
    const std::string a = pvtest::PatternBytes(1000, 1);
    const std::string big = pvtest::PatternBytes(2 * 1048576 + 11, 2);  // four parts
    AddFile("a.txt", a, album);
    AddFile("c.bin", big, inner);
    // Empty has no files, yet it is expected on disk: folders are made for their own sake and not
    // only as parents of files.
    const std::map<std::string, std::string> expected = {{"/Album/", ""},
                                                         {"/Album/a.txt", a},
                                                         {"/Album/Inner/", ""},
                                                         {"/Album/Inner/c.bin", big},
                                                         {"/Album/Empty/", ""}};
    struct Case {
        const char* name;
        std::string file;  // the id alone, or the name
        const char* firstRequest;
    };
    const Case cases[] = {{"from its id", album, "folders.getInfo"},
                          {"from its name", "Album", "folders.getContents"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service().ClearRequests();
        // Each case gets its own directory. In a shared one the second pass would find files of
        // the right sizes and finish without downloading, which would prove nothing about the
        // data.
        dir = Temp().File(std::string("dl-") + (c.file == album ? "id" : "name"));
        mkdir(dir.c_str(), 0700);
        auto folder = DownloadFolder(album, c.file);
        folder->Start();
        host->Run(*folder);
        ASSERT_TRUE(folder->IsFinished(false)) << folder->FirstErrorText();
        EXPECT_EQ(Tree(dir), expected);
        ASSERT_FALSE(FolderMethods().empty());
        // A name equal to the id has to be resolved by getInfo first; a known name goes straight
        // to the contents.
        EXPECT_EQ(FolderMethods()[0], c.firstRequest);
        EXPECT_EQ(folder->GetSize(), a.size() + big.size());
        host->Drain();
    }
}

TEST_F(FolderEndToEnd, HostileNamesInAnotherAccountsSharedFolderStayInside) {
    // Leading dots and slashes become underscores one for one, while later dots stay:
    // "../../escape" turns into "___.._escape", and "../up" below into "___up".
    const std::string shared = AddFolder("../../escape", "0", kOwner, true);
    const std::string sub = AddFolder("../up", shared, kOwner);
    // 296 + 4 = 300 bytes, more than the 255 that common file systems allow for one name.
    const std::string longName = std::string(296, 'n') + ".txt";
    struct Entry {
        std::string name;
        std::string bytes;
    };
    const std::vector<Entry> entries = {{"../x", "dot-dot-x"}, {"..", "dot-dot"}, {".", "dot"},
                                        {"", "empty"},         {"a/b", "slash"},  {"a_b", "underscore"},
                                        {"x\ny", "newline"},   {longName, "long"}};
    for (const Entry& entry : entries) {
        AddFile(entry.name, entry.bytes, shared, kOwner);
    }
    AddFile("inner.txt", "inner", sub, kOwner);
    // The expected cut keeps the extension: 251 + 4 = 255 bytes.
    const std::string cut = std::string(251, 'n') + ".txt";
    // Eight entries, eight names. "..", "." and the empty name all come down to "_", so two of
    // them get "(1)" and "(2)"; "a/b" becomes "a_b" and meets the real "a_b", so one of that pair
    // gets "(1)".
    const std::set<std::string> names = {"/___.._escape/___x", "/___.._escape/_",     "/___.._escape/_(1)",
                                         "/___.._escape/_(2)", "/___.._escape/a_b",   "/___.._escape/a_b(1)",
                                         "/___.._escape/x_y",  "/___.._escape/" + cut};
    // Taken over the whole temporary directory before the transfer, so that a file written beside
    // or above the destination shows up as a difference at the end.
    const std::map<std::string, std::string> before = Tree(Temp().Path());

    auto folder = DownloadFolder(shared, shared, true);
    folder->Start();
    host->Run(*folder);
    ASSERT_TRUE(folder->IsFinished(false)) << folder->FirstErrorText();
    EXPECT_GE(Count("folders.getShared"), 2);
    // Counts cannot be negative, so a sum of zero means that neither of the two methods was used
    // for a folder of another account.
    EXPECT_EQ(Count("folders.getInfo") + Count("folders.getContents"), 0);

    std::map<std::string, std::string> tree = Tree(dir);
    // Reading through operator[] adds an empty entry when the path is missing. That does no harm
    // to the sets below, since the loop leaves out everything under "/___up/".
    EXPECT_EQ(tree["/___.._escape/___up/inner.txt"], "inner");
    std::set<std::string> files;
    std::multiset<std::string> contents;
    for (const auto& [path, bytes] : tree) {
        if (path.back() != '/' && path.find("/___up/") == std::string::npos) {
            files.insert(path);
            contents.insert(bytes);
        }
    }
    EXPECT_EQ(files, names);
    // Names that collide got free names, never each other's bytes.
    std::multiset<std::string> stored;
    for (const Entry& entry : entries) {
        stored.insert(entry.bytes);
    }
    // Which of the colliding entries gets the bare name is left open, so their contents are
    // compared as a multiset. One file overwriting another would lose one text and fail here.
    EXPECT_EQ(contents, stored);
    EXPECT_EQ(tree["/___.._escape/___x"], "dot-dot-x");
    EXPECT_EQ(tree["/___.._escape/x_y"], "newline");
    // Nothing around the destination changed.
    const auto around = [](std::map<std::string, std::string> tree) {
        for (auto it = tree.begin(); it != tree.end();) {
            // erase returns the next iterator, which keeps the loop valid while it removes. The
            // map came in by value, so the caller's snapshot is untouched.
            it = it->first.rfind("/downloads/", 0) == 0 ? tree.erase(it) : std::next(it);
        }
        return tree;
    };
    EXPECT_EQ(around(Tree(Temp().Path())), around(before));
}

TEST_F(FolderEndToEnd, AHeldSubFolderListingShowsTheWait) {
    const std::string top = AddFolder("Top", "0");
    const std::string a = AddFolder("A", top);
    const std::string b = AddFolder("B", top);
    AddFile("a.txt", "aaa", a);
    AddFile("b.txt", "bbbb", b);
    HoldListing("B", b);
    auto folder = DownloadFolder(top, "Top");
    folder->Start();
    // Top has two sub-folders and B is held, so one of two listed gives 50. The same format string
    // as the status is used, with "%%" giving the single percent sign.
    const wxString half = wxString::Format(_("Waiting for subfolders info... (%i%% done)"), 50);
    ASSERT_TRUE(host->Pump(
        *folder, [&] { return folder->GetStatus() == half; }, seconds(30)))
        << folder->GetStatus();
    // The status alone shows only that A has come. This wait makes sure that B's request is really
    // at the service and held, so that the checks below look at a stable state.
    ASSERT_TRUE(Service().Faults().WaitForHeld("B", 1, std::chrono::seconds(30)));
    EXPECT_EQ(folder->GetPhase(), PHASE_SUBFOLDERS);
    // No file may ask for its download link while any listing of the tree is outstanding.
    EXPECT_EQ(Count("download.getInfo"), 0);
    Service().Faults().ReleaseHeld("B");
    host->Run(*folder);
    ASSERT_TRUE(folder->IsFinished(false)) << folder->FirstErrorText();
    EXPECT_EQ(ReadFileBytes(dir + "/Top/B/b.txt"), "bbbb");
}

TEST_F(FolderEndToEnd, ListingsLetGoInAnyOrderGiveTheSameTree) {
    const std::string top = AddFolder("Top", "0");
    const std::string a = AddFolder("A", top);
    const std::string b = AddFolder("B", top);
    const std::string c = AddFolder("C", a);
    AddFile("t.txt", "top", top);
    AddFile("a.txt", "in a", a);
    AddFile("b.txt", "in b", b);
    AddFile("c.txt", "in c", c);
    const std::map<std::string, std::string> expected = {
        {"/Top/", ""},     {"/Top/t.txt", "top"},      {"/Top/A/", ""}, {"/Top/A/a.txt", "in a"},
        {"/Top/A/C/", ""}, {"/Top/A/C/c.txt", "in c"}, {"/Top/B/", ""}, {"/Top/B/b.txt", "in b"}};
    const std::map<std::string, std::string> ids = {{"A", a}, {"B", b}, {"C", c}};
    // C is asked for only once A's listing has come, so A goes before C.
    const std::vector<std::vector<std::string>> orders = {{"A", "B", "C"}, {"A", "C", "B"}, {"B", "A", "C"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order[0] + order[1] + order[2]);
        dir = Temp().File("dl-" + order[0] + order[1] + order[2]);
        mkdir(dir.c_str(), 0700);
        Service().ClearRequests();
        // All three holds are set before Start. C's hold has to wait unused until A's listing has
        // been applied and C is asked for.
        for (const auto& [tag, id] : ids) {
            HoldListing(tag, id);
        }
        auto folder = DownloadFolder(top, "Top");
        folder->Start();
        ASSERT_TRUE(host->Pump(
            *folder, [&] { return folder->GetPhase() == PHASE_SUBFOLDERS; }, seconds(30)));
        for (const std::string& tag : order) {
            // In the order A, C, B the request for C exists only after A was let go, so the test
            // waits for it here before releasing it.
            ASSERT_TRUE(Service().Faults().WaitForHeld(tag, 1, std::chrono::seconds(30))) << tag;
            // At the top of each pass the current listing is still held, so the tree is incomplete
            // even in the last one and the phase must not have moved on.
            EXPECT_EQ(folder->GetPhase(), PHASE_SUBFOLDERS);
            EXPECT_EQ(Count("download.getInfo"), 0);
            Service().Faults().ReleaseHeld(tag);
            // Waiting until this folder has left its contents phase makes the client apply the
            // replies one by one in the chosen order. Releasing them back to back would leave the
            // order to chance.
            ASSERT_TRUE(host->Pump(
                *folder,
                [&] {
                    const CPVFileTransfer* listed = Named(*folder, tag);
                    return listed != nullptr && listed->GetPhase() != PHASE_FOLDER_CONTENTS;
                },
                seconds(30)));
        }
        host->Run(*folder);
        ASSERT_TRUE(folder->IsFinished(false)) << folder->FirstErrorText();
        EXPECT_EQ(Tree(dir), expected);
        host->Drain();
        // The next pass holds the same tags again, so the faults of this one are dropped first.
        Service().Faults().Clear();
    }
}

TEST_F(FolderEndToEnd, WithoutSubFoldersOnlyTheFilesCome) {
    const std::string top = AddFolder("Flat", "0");
    const std::string sub = AddFolder("Sub", top);
    AddFile("one.txt", "1", top);
    AddFile("deep.txt", "2", sub);
    auto folder = DownloadFolder(top, "Flat", false, false);
    folder->Start();
    host->Run(*folder);
    ASSERT_TRUE(folder->IsFinished(false)) << folder->FirstErrorText();
    EXPECT_EQ(Tree(dir), (std::map<std::string, std::string>{{"/Flat/", ""}, {"/Flat/one.txt", "1"}}));
    // One listing for Flat and none for Sub: a folder that is not wanted is not even asked about.
    EXPECT_EQ(Count("folders.getContents"), 1);
}

TEST_F(FolderEndToEnd, ALocalCopyOfTheRightSizesFinishesWithoutData) {
    const std::string top = AddFolder("Copy", "0");
    // 6442450949 bytes. The cast comes before the shift because 6 << 30 does not fit in a 32-bit
    // int; a size cut to 32 bits on the way would be 2147483653 and fail the comparison.
    const uint64_t huge = (uint64_t(6) << 30) + 5;  // listed above 4 GiB, stored as a size only
    AddFile("small.txt", "12345", top);
    AddSizedFile("disk.img", huge, top);
    const std::string local = dir + "/Copy";
    mkdir(local.c_str(), 0700);
    // Same length as the stored "12345" but other bytes: a local copy is judged by its size alone,
    // and the last check shows that it was kept.
    pvtest::WriteFileBytes(local + "/small.txt", "abcde");
    pvtest::WriteFileBytes(local + "/disk.img", "");
    // truncate makes a sparse file, so the test has a local copy of full size without writing 6
    // GiB.
    ASSERT_EQ(truncate((local + "/disk.img").c_str(), static_cast<off_t>(huge)), 0);
    Service().ClearRequests();
    auto folder = DownloadFolder(top, "Copy");
    folder->Start();
    host->Run(*folder);
    ASSERT_TRUE(folder->IsFinished(false)) << folder->FirstErrorText();
    EXPECT_EQ(folder->GetSize(), huge + 5);
    EXPECT_EQ(Count("download.getInfo"), 0);
    // File data comes from hosts whose names begin with "fs", so no such host in the log means
    // that no data was asked for.
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        EXPECT_EQ(request.host.rfind("fs", 0), std::string::npos) << request.target;
    }
    EXPECT_EQ(ReadFileBytes(local + "/small.txt"), "abcde");
}

TEST_F(FolderEndToEnd, TheRecipientsAreMailedOnceEvenWhenStartIsPressedAgain) {
    const std::string source = Temp().File("Outgoing");
    mkdir(source.c_str(), 0700);
    pvtest::WriteFileBytes(source + "/one.txt", "first");
    pvtest::WriteFileBytes(source + "/two.txt", "second");
    // The upload walk runs in the constructor, so the files have to be on disk before this line.
    CPVFileTransfer folder(*host, CPVFileTransfer::Upload()
                                      .Path(pvtest::FromUtf8(source))
                                      .Destination("0")
                                      .Description("Have a look")
                                      .Recipients("friend@example.org")
                                      .IsFile(false));
    folder.Start();
    host->Run(folder);
    ASSERT_TRUE(folder.IsFinished(false)) << folder.FirstErrorText();
    for (int press = 0; press < 2; ++press) {
        folder.Start();
        folder.UpdateFolderStatus();
    }
    // Draining before the mails are read gives a second mail time to reach the service, if one had
    // been sent by the extra starts.
    host->Drain();
    const auto mails =
        Service().WithModel([](pvlocal::ServiceModel& model) { return model.Content().Mails(); });
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].kind, "folder");
    EXPECT_EQ(mails[0].id, std::string(folder.GetRemoteID().utf8_str()));
    // The user's own address is added after the recipients, separated by a comma.
    EXPECT_EQ(mails[0].emails, std::string("friend@example.org,") + kEmail);
    EXPECT_EQ(mails[0].message, "Have a look");
    EXPECT_EQ(Count("folders.create"), 1);
    // The new folder is shared (it has recipients) and holds both files.
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        const std::string id(folder.GetRemoteID().utf8_str());
        EXPECT_TRUE(model.Content().FindFolder(id)->shared);
        EXPECT_EQ(model.Transfers().FilesIn(kEmail, id).size(), 2u);
        return 0;
    });
}

}  // namespace
