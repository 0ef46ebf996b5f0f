// Folder transfers against the host double: the upload walk, the phases of
// both kinds, the wait for sub-folders, completion, and the folder queries.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/config.h>
#include <wx/intl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "TempDir.h"
#include "TransferTestHost.h"
#include "WxText.h"
#include "libparcelviaapi.h"

namespace {

// ASSERT_EQ in a helper returns from the helper only. The test records a failure but goes on, so
// later steps may fail as well when a folder could not be made.
void MakeFolder(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
}

// Comes back in a unique_ptr because a listing takes over the records added to it.
std::unique_ptr<libpvapi::FileInfo> FileRecord(const std::string& id, const std::string& name, int64_t size) {
    auto record = std::make_unique<libpvapi::FileInfo>();
    record->id = id;
    record->name = name;
    record->file_size = size;
    return record;
}

std::unique_ptr<libpvapi::FolderInfo> FolderRecord(const std::string& id, const std::string& name,
                                                   int64_t totalSize = 0) {
    auto record = std::make_unique<libpvapi::FolderInfo>();
    record->id = id;
    record->name = name;
    record->total_size = totalSize;
    record->public_url = "https://www.localhost/folder/" + id;
    return record;
}

// A listing: "d:ID:NAME" for a folder, "f:ID:NAME:SIZE" for a file.
libpvapi::FolderContents Listing(const std::vector<std::string>& entries) {
    libpvapi::FolderContents contents;
    for (const std::string& entry : entries) {
        // The search starts behind the kind letter and its colon. In "f:f1:one.txt:10" it stops at
        // 4, which gives the id "f1". An id therefore cannot hold a colon.
        const size_t a = entry.find(':', 2);
        const std::string id = entry.substr(2, a - 2);
        if (entry[0] == 'd') {
            contents.AddFolder(FolderRecord(id, entry.substr(a + 1)));
        } else {
            // The last colon ends the file name, here at 12, which leaves "one.txt" and the size
            // 10. A file name may thus hold colons itself. A size that does not start with a
            // number makes stoll throw.
            const size_t b = entry.rfind(':');
            contents.AddFile(FileRecord(id, entry.substr(a + 1, b - a - 1), std::stoll(entry.substr(b + 1))));
        }
    }
    return contents;
}

// Every transfer of the tree below `folder` as "sub path + name @depth size".
void Describe(const CPVFileTransfer& folder, std::set<std::string>& out) {
    // The lines go into a set, so the order in which children were found or listed does not matter
    // to a comparison. The sub path starts with the name of the top folder, and the top itself is
    // not described.
    for (const auto& child : folder.GetChildren()) {
        out.insert(pvtest::Utf8(child->GetSubPath() + child->GetLocalFileName().GetFullName()) + "@" +
                   std::to_string(child->GetDepth()) + " " + std::to_string(child->GetSize()));
        Describe(*child, out);
    }
}

// The host here only records what the transfers ask for. A test plays the service by hand: it
// reads the recorded requests, then passes the reply to the folder through SetFolderInfo,
// SetFolderContents or SetRemoteFolderCreated.
class FolderTransferTest : public ::testing::Test {
protected:
    // Clears the process-wide configuration, so that settings left by one test cannot change the
    // next.
    void SetUp() override { wxConfigBase::Get()->DeleteAll(); }

    // The walk of the local tree happens in the constructor, so a test must write its files before
    // it calls this.
    std::unique_ptr<CPVFileTransfer> Upload(const std::string& path, bool subfolders,
                                            const wxString& recipients = wxString()) {
        return std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Upload()
                                                           .Path(pvtest::FromUtf8(path))
                                                           .Destination("0")
                                                           .Description("the text")
                                                           .Recipients(recipients)
                                                           .IsFile(false)
                                                           .IncludeSubfolders(subfolders));
    }
    // A download folder whose name is known: it asks for its contents at once.
    std::unique_ptr<CPVFileTransfer> Download(const std::string& name = "Photos", bool subfolders = true) {
        return std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                           .Url("500")
                                                           .File(pvtest::FromUtf8(name))
                                                           .Destination(pvtest::FromUtf8(temp.Path()))
                                                           .IsFile(false)
                                                           .IncludeSubfolders(subfolders));
    }
    // at() throws for a missing child, where plain indexing would be undefined behaviour. Indexes
    // follow the order of the listing; the tests that use them list folders before files.
    CPVFileTransfer& Child(CPVFileTransfer& folder, size_t index) { return *folder.GetChildren().at(index); }
    // The listing goes to the folder that asked for it, but the set-up goes on from the top, which
    // keeps the wait for the whole tree. Both may be the same folder. The listing must be applied
    // first, or the top would still count that folder as waiting.
    void List(CPVFileTransfer& top, CPVFileTransfer& folder, const std::vector<std::string>& entries) {
        folder.SetFolderContents(Listing(entries));
        top.ContinueFolderSetup();
    }

    RecordingTransferHost host;
    pvtest::TempDir temp;
};

TEST_F(FolderTransferTest, UploadWalkBuildsTheWholeTreeAtOnce) {
    struct Case {
        const char* name;
        bool subfolders;
        // Fills the fresh top folder before the upload is built. An ASSERT inside it ends the
        // lambda only, not the test.
        std::function<void(const std::string&)> make;
        std::set<std::string> tree;
        uint64_t size;
        int reported;             // empty or unreadable files told to the user
        const char* debugNeedle;  // a line the walk must log, or null
    };
    const auto file = [](const std::string& path, size_t bytes) {
        pvtest::WriteFileBytes(path, std::string(bytes, 'x'));
    };
    const Case cases[] = {
        {"an empty file is reported and left out",
         false,
         [&](const std::string& top) {
             // 3 + 5 = 8 bytes: the hidden file counts like any other, and the empty one gives a
             // message in place of a child.
             file(top + "/a.txt", 3);
             file(top + "/empty", 0);
             file(top + "/.hidden", 5);
         },
         {"top/a.txt@1 3", "top/.hidden@1 5"},
         8,
         1,
         nullptr},
        {"without sub-folders only the files",
         false,
         [&](const std::string& top) {
             file(top + "/a", 1);
             MakeFolder(top + "/sub");
             // Present on disk but expected in neither the tree nor the size, and without a
             // message: leaving out sub-folders is the user's choice, not a problem to report.
             file(top + "/sub/x", 2);
         },
         {"top/a@1 1"},
         1,
         0,
         nullptr},
        {"with sub-folders depths and sub paths grow",
         true,
         [&](const std::string& top) {
             // Folder sizes are sums over everything below: deeper has 4, sub has 2 + 4 = 6, and
             // the top has 1 + 6 = 7. An empty folder, unlike an empty file, stays in the tree
             // with size 0.
             file(top + "/a", 1);
             MakeFolder(top + "/sub");
             file(top + "/sub/x", 2);
             MakeFolder(top + "/sub/deeper");
             file(top + "/sub/deeper/y", 4);
             MakeFolder(top + "/void");
         },
         {"top/a@1 1", "top/sub@1 6", "top/sub/x@2 2", "top/sub/deeper@2 4", "top/sub/deeper/y@3 4",
          "top/void@1 0"},
         7,
         0,
         nullptr},
        {"a link back to an ancestor is not entered",
         true,
         [&](const std::string& top) {
             file(top + "/a", 1);
             MakeFolder(top + "/sub");
             // The two folder links lead to top, from below and from top itself. Following them
             // would walk the same tree without end. The link to a regular file is no loop and is
             // uploaded as a file of its own, hence 1 + 1 = 2 bytes.
             ASSERT_EQ(symlink("..", (top + "/sub/back").c_str()), 0);
             ASSERT_EQ(symlink(".", (top + "/self").c_str()), 0);
             ASSERT_EQ(symlink("a", (top + "/link-to-a").c_str()), 0);
         },
         {"top/a@1 1", "top/link-to-a@1 1", "top/sub@1 0"},
         2,
         0,
         "leads back to a folder of the upload"},
        {"a FIFO and a device are skipped",
         true,
         [&](const std::string& top) {
             file(top + "/a", 1);
             // Opening a FIFO for reading can block until something writes to it, so the walk has
             // to decide by the type of the entry before it opens anything.
             ASSERT_EQ(mkfifo((top + "/pipe").c_str(), 0600), 0);
             // A link to a device is judged by what it points to, so it is skipped just as the
             // device itself would be.
             ASSERT_EQ(symlink("/dev/null", (top + "/null").c_str()), 0);
         },
         {"top/a@1 1"},
         1,
         0,
         "not a regular file or folder"},
        {"a folder that cannot be opened has no children",
         true,
         [&](const std::string&) {},
         {},
         0,
         0,
         "Could not open folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pvtest::TempDir dir;
        const std::string top = dir.File("top");
        MakeFolder(top);
        c.make(top);
        // The host is shared by all cases, so messages and log of the case before are dropped; the
        // count of messages below would be wrong otherwise.
        host.messages.clear();
        host.debugLog.clear();
        // This case is picked by its name, since its path must differ: it uploads a folder below
        // top that was not made. Rewording the case name would silently turn it into an upload of
        // the empty top.
        const bool missing = std::string(c.name).find("cannot be opened") != std::string::npos;
        auto folder = Upload(missing ? top + "/gone" : top, c.subfolders);
        std::set<std::string> tree;
        Describe(*folder, tree);
        EXPECT_EQ(tree, c.tree);
        EXPECT_EQ(folder->GetSize(), c.size);
        EXPECT_EQ(folder->GetDepth(), 0);
        EXPECT_TRUE(folder->IsQueued());
        // An ASSERT, because the next check reads the first message and must not run when there is
        // none.
        ASSERT_EQ(static_cast<int>(host.messages.size()), c.reported);
        if (c.reported > 0) {
            EXPECT_EQ(host.messages[0].first,
                      wxString("File \"") + pvtest::FromUtf8(top) +
                          "/empty\" is empty or not accessible by this user and will not "
                          "be uploaded");
        }
        if (c.debugNeedle != nullptr) {
            EXPECT_TRUE(host.debugLog.Contains(c.debugNeedle)) << pvtest::Utf8(host.debugLog);
        }
        // Building the tree is local work only. Requests to the service wait for Start.
        EXPECT_TRUE(host.requests.empty());
    }
}

TEST_F(FolderTransferTest, AnUnreadableFileInsideIsReportedAndLeftOut) {
    // Root can read a file whatever its mode says, so the file would be uploaded and the test
    // would fail for the wrong reason.
    if (geteuid() == 0) {
        GTEST_SKIP() << "file modes do not stop root";
    }
    const std::string top = temp.File("top");
    MakeFolder(top);
    pvtest::WriteFileBytes(top + "/secret", "abc");
    chmod((top + "/secret").c_str(), 0);
    auto folder = Upload(top, true);
    EXPECT_TRUE(folder->GetChildren().empty());
    // Told to the user once, as an empty file is, rather than left out silently.
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(FolderTransferTest, UploadFolderCreatesItsRemoteFolderThenUploadsIntoIt) {
    const std::string top = temp.File("Holiday");
    MakeFolder(top);
    pvtest::WriteFileBytes(top + "/a.jpg", "aaaa");
    MakeFolder(top + "/more");
    pvtest::WriteFileBytes(top + "/more/b.jpg", "bb");
    auto folder = Upload(top, true, "friend@example.org");
    host.tree = folder.get();
    // With room for one running file, the start of the folder cannot set all its children going at
    // once.
    host.mostRunning = 1;
    folder->Start();
    EXPECT_EQ(folder->GetPhase(), PHASE_CREATE_FOLDER);
    EXPECT_EQ(folder->GetStatus(), _("Waiting to create remote folder..."));
    EXPECT_TRUE(folder->IsGettingInfo());
    auto creates = host.RequestsOf("folder-create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].name, "Holiday");
    // In a create request the id is that of the parent, here the top level given as the
    // destination.
    EXPECT_EQ(creates[0].id, "0");
    EXPECT_TRUE(creates[0].shared);  // a top folder with recipients is shared

    // A second start while the request runs asks nothing more.
    folder->Start();
    EXPECT_EQ(host.RequestsOf("folder-create").size(), 1u);

    folder->SetRemoteFolderCreated("R1");
    EXPECT_EQ(folder->GetPhase(), PHASE_CHILDREN);
    EXPECT_EQ(folder->GetRemoteID(), "R1");
    // The children were built before the remote folder existed, so their destination can be filled
    // in only now. For the sub-folder it is the parent under which its own remote folder will be
    // made.
    for (const auto& child : folder->GetChildren()) {
        EXPECT_EQ(child->GetDestination(), "R1");
    }
    // The limit of one running file: the first file or the sub-folder, in
    // listing order, starts; a sub-folder only asks for its remote folder.
    EXPECT_FALSE(host.started.empty());
    EXPECT_EQ(folder->GetStatus(), _("Uploading"));

    // A late or repeated reply is logged and changes nothing.
    host.debugLog.clear();
    // Taking the second id would send the remaining children to another remote folder than the
    // ones already started.
    folder->SetRemoteFolderCreated("R2");
    EXPECT_TRUE(
        host.debugLog.Contains("ERROR: Unexpected Folder creation data on a folder not waiting for it!"));
    EXPECT_EQ(folder->GetRemoteID(), "R1");
}

TEST_F(FolderTransferTest, ARestoredUploadFolderVerifiesWhatIsAlreadyThere) {
    const std::string top = temp.File("Data");
    MakeFolder(top);
    pvtest::WriteFileBytes(top + "/same.bin", "12345");
    pvtest::WriteFileBytes(top + "/changed.bin", "123");
    // A sparse file above 4 GiB: its size is taken from its record, never read.
    const uint64_t big = (uint64_t(5) << 30) + 3;
    pvtest::WriteFileBytes(top + "/huge.img", "");
    ASSERT_EQ(truncate((top + "/huge.img").c_str(), static_cast<off_t>(big)), 0);
    auto folder = Upload(top, false);
    ASSERT_EQ(folder->GetSize(), big + 8);
    // A remote id known before Start marks an upload that was begun earlier. Start then lists that
    // folder instead of creating a second one.
    folder->SetRemoteFolderID("R7");
    host.tree = folder.get();
    host.mostRunning = 1;
    folder->Start();
    EXPECT_EQ(folder->GetPhase(), PHASE_VERIFY_UPLOADED);
    EXPECT_EQ(folder->GetStatus(), _("Verifying already uploaded files..."));
    auto lists = host.RequestsOf("folder-contents");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].id, "R7");
    EXPECT_TRUE(host.RequestsOf("folder-create").empty());

    // Matching goes by name and size. same.bin (5 and 5) and huge.img agree, and changed.bin (3
    // here, 7 there) does not. other.bin has no local file and is ignored, and the folder record
    // named same.bin must not be taken for the file.
    folder->SetFolderContents(
        Listing({"f:x1:same.bin:5", "f:x2:changed.bin:7", "f:x3:huge.img:" + std::to_string(big),
                 "f:x4:other.bin:1", "d:x5:same.bin"}));
    const auto byName = [&](const std::string& name) -> CPVFileTransfer& {
        return *folder->FindChild(pvtest::FromUtf8(top + "/" + name), false);
    };
    EXPECT_TRUE(byName("same.bin").IsFinished(false));
    EXPECT_TRUE(byName("huge.img").IsFinished(false));
    EXPECT_FALSE(byName("changed.bin").IsFinished(true));
    EXPECT_EQ(folder->GetPhase(), PHASE_CHILDREN);
    // Only the file that differs uploads; the finished ones were refreshed.
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0], &byName("changed.bin"));
    EXPECT_EQ(host.refreshed.size(), 2u);
    EXPECT_EQ(folder->GetStatus(), _("Uploading"));
    // One file is still to be uploaded, so the folder has not finished and no sound is due.
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(FolderTransferTest, ARestoredUploadFolderUsesTheSubFoldersItMadeBefore) {
    const std::string top = temp.File("Data");
    MakeFolder(top);
    MakeFolder(top + "/Inner");
    MakeFolder(top + "/Other");
    pvtest::WriteFileBytes(top + "/Inner/c.bin", "12345");
    pvtest::WriteFileBytes(top + "/Other/o.bin", "123");
    auto folder = Upload(top, true);
    folder->SetRemoteFolderID("R7");
    host.tree = folder.get();
    // Room for two, so that both sub-folders start and the test can see the different ways they
    // take.
    host.mostRunning = 2;
    folder->Start();
    // A file record of a folder's name and a folder record nothing local
    // has are no sub-folders of this tree.
    folder->SetFolderContents(Listing({"d:x5:Inner", "d:x6:Elsewhere", "f:x1:Other:3"}));
    // The sub-folders are looked up by name, because the order in which the walk finds them is not
    // fixed. When one is missing, the test is marked as failed and the top is returned only to
    // have a valid reference.
    const auto sub = [&](const char* name) -> const CPVFileTransfer& {
        for (const auto& child : folder->GetChildren()) {
            if (child->GetLocalFileName().GetFullName() == name) {
                return *child;
            }
        }
        ADD_FAILURE() << name;
        return *folder;
    };
    EXPECT_EQ(sub("Inner").GetRemoteID(), "x5");
    ASSERT_EQ(sub("Inner").GetChildren().size(), 1u);
    // The id found in the listing is passed on to the files inside, so they go into the existing
    // remote folder.
    EXPECT_EQ(sub("Inner").GetChildren()[0]->GetDestination(), "x5");
    EXPECT_EQ(sub("Other").GetRemoteID(), "");
    // Started, the one made before verifies its files; only the other is made.
    std::vector<wxString> listed;
    for (const auto& request : host.RequestsOf("folder-contents")) {
        listed.push_back(request.id);
    }
    // R7 is verified first, and only its listing reveals x5, which is then verified the same way.
    // A folder found again is not assumed to be complete.
    EXPECT_EQ(listed, (std::vector<wxString>{"R7", "x5"}));
    const auto made = host.RequestsOf("folder-create");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, "Other");
    EXPECT_EQ(made[0].id, "R7");
}

TEST_F(FolderTransferTest, DownloadFolderFromABareIdAsksForItsNameFirst) {
    // The name equals the id, which is how a transfer from a bare id looks. The constructor then
    // asks for the folder's information itself, without waiting for Start.
    auto folder = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                              .Url("500")
                                                              .File("500")
                                                              .Destination(pvtest::FromUtf8(temp.Path()))
                                                              .IsFile(false)
                                                              .IncludeSubfolders(true));
    EXPECT_EQ(folder->GetPhase(), PHASE_FOLDER_INFO);
    EXPECT_TRUE(folder->IsWaitingFolderInfo());
    EXPECT_EQ(folder->GetStatus(), _("Getting info"));
    EXPECT_EQ(host.RequestsOf("folder-info").size(), 1u);
    EXPECT_TRUE(folder->GetDisplayName(false, false).StartsWith(_("File ID: ")));

    // A start now waits for the information.
    folder->Start();
    EXPECT_TRUE(folder->IsStartPending());

    // The name comes from the service, so it is made fit for a local path: the two dots and the
    // slash of "../" each become an underscore.
    folder->SetFolderInfo(*FolderRecord("500", "../Trip 2025", 7000), false);
    EXPECT_EQ(folder->GetLocalFileName().GetFullName(), "___Trip 2025");
    // Until the files are listed, the size is the total that the information reply gave.
    EXPECT_EQ(folder->GetSize(), 7000u);
    EXPECT_EQ(folder->GetPhase(), PHASE_FOLDER_CONTENTS);
    EXPECT_EQ(folder->GetStatus(), _("Getting folder contents..."));
    EXPECT_EQ(host.RequestsOf("folder-contents").size(), 1u);

    // The same reply again is logged and changes nothing.
    host.debugLog.clear();
    folder->SetFolderInfo(*FolderRecord("500", "Other"), false);
    EXPECT_TRUE(host.debugLog.Contains("ERROR: Unexpected Folder Info data on a folder not waiting for it!"));
    EXPECT_EQ(folder->GetLocalFileName().GetFullName(), "___Trip 2025");
    EXPECT_EQ(host.RequestsOf("folder-contents").size(), 1u);
}

TEST_F(FolderTransferTest, SubFolderWaitCountsTheTreesThatHaveTheirListing) {
    auto top = Download();
    host.tree = top.get();
    // Start comes before the listing, so it can only be remembered. The test follows this pending
    // start through the wait for the sub-folders.
    top->Start();
    EXPECT_TRUE(top->IsStartPending());
    List(*top, *top, {"d:a:A", "d:b:B", "f:f1:top.txt:10"});
    ASSERT_EQ(top->GetChildren().size(), 3u);
    EXPECT_TRUE(Child(*top, 0).IsFolder());
    EXPECT_TRUE(Child(*top, 1).IsFolder());
    EXPECT_FALSE(Child(*top, 2).IsFolder());
    EXPECT_EQ(Child(*top, 0).GetPhase(), PHASE_FOLDER_CONTENTS);
    EXPECT_EQ(Child(*top, 0).GetDestination(), pvtest::FromUtf8(temp.Path() + "/Photos/"));
    EXPECT_EQ(Child(*top, 2).GetSubPath(), "Photos/");
    EXPECT_EQ(top->GetPhase(), PHASE_SUBFOLDERS);
    // Only sub-folders count, not top.txt: none of two listed is 0%, and one of two below is 50%.
    EXPECT_EQ(top->GetStatus(), _("Waiting for subfolders info... (0% done)"));

    List(*top, Child(*top, 0), {"f:f2:a.txt:20"});
    EXPECT_EQ(top->GetStatus(), _("Waiting for subfolders info... (50% done)"));
    // The start is pending and top.txt is already known, yet it has to wait until the whole tree
    // is listed.
    EXPECT_TRUE(host.started.empty());

    // A repeated listing is logged and changes nothing.
    host.debugLog.clear();
    // Applied twice, a listing would add its children again and the files would be transferred
    // more than once.
    List(*top, *top, {"f:f9:late.txt:1"});
    EXPECT_TRUE(
        host.debugLog.Contains("ERROR: Unexpected Folder Contents data on a folder not waiting for it!"));
    EXPECT_EQ(top->GetChildren().size(), 3u);

    List(*top, Child(*top, 1), {"f:f3:b.txt:30"});
    EXPECT_EQ(top->GetPhase(), PHASE_CHILDREN);
    // 10 + 20 + 30: the files of the sub-folders are part of the size of the top.
    EXPECT_EQ(top->GetSize(), 60u);
    // The pending start goes on now: the first children start, in order.
    ASSERT_FALSE(host.started.empty());
    EXPECT_EQ(host.started[0], &Child(*top, 0));
    // The local folder is there once the pending start has gone on, before any file of it has
    // arrived.
    EXPECT_TRUE(wxDirExists(pvtest::FromUtf8(temp.Path() + "/Photos")));
}

TEST_F(FolderTransferTest, ListingsInAnyOrderGiveTheSameTree) {
    // The top lists A and B; A lists C. Replies of A, B and C in every order.
    const std::vector<std::string> orders[] = {{"A", "B", "C"}, {"A", "C", "B"}, {"B", "A", "C"}};
    std::set<std::string> first;
    for (const auto& order : orders) {
        // A host and a directory of its own for each order, so that no file or record of one pass
        // can affect the next.
        RecordingTransferHost local;
        pvtest::TempDir dir;
        CPVFileTransfer top(local, CPVFileTransfer::Download()
                                       .Url("1")
                                       .File("Top")
                                       .Destination(pvtest::FromUtf8(dir.Path()))
                                       .IsFile(false)
                                       .IncludeSubfolders(true));
        top.SetFolderContents(Listing({"d:a:A", "d:b:B", "f:t:t.txt:1"}));
        top.ContinueFolderSetup();
        for (const std::string& name : order) {
            // C can be reached only through A's children, so each order names A before C. at(0)
            // throws if that is broken.
            CPVFileTransfer* folder = name == "A"   ? top.GetChildren()[0].get()
                                      : name == "B" ? top.GetChildren()[1].get()
                                                    : top.GetChildren()[0]->GetChildren().at(0).get();
            folder->SetFolderContents(name == "A"   ? Listing({"d:c:C", "f:ta:a.txt:2"})
                                      : name == "B" ? Listing({"f:tb:b.txt:3"})
                                                    : Listing({"f:tc:c.txt:4"}));
            top.ContinueFolderSetup();
            // This compares addresses, not texts. name refers to an element of order, so the two
            // are equal only in the last pass: the top must leave the wait exactly with the last
            // listing, neither earlier nor later.
            EXPECT_EQ(top.GetPhase() == PHASE_CHILDREN, &name == &order.back());
        }
        std::set<std::string> tree;
        Describe(top, tree);
        // Status and size go into the same set, so the comparison between the orders covers them
        // too.
        tree.insert(pvtest::Utf8(top.GetStatus()) + " " + std::to_string(top.GetSize()));
        if (first.empty()) {
            first = tree;
        }
        EXPECT_EQ(tree, first);
    }
    // 1 + 2 + 3 + 4 = 10. Without this check, three orders that were wrong in the same way would
    // still pass.
    EXPECT_TRUE(first.count("Queued 10") == 1);
}

TEST_F(FolderTransferTest, ListedEntriesWithoutAPlainIdAreLeftOut) {
    auto top = Download("Mixed");
    // One folder and one file with dots and slashes in their ids, beside one good file. A bad
    // entry is dropped by itself and does not spoil the rest of the listing.
    List(*top, *top, {"d:../up:Away", "f:a.b/c:a.txt:1", "f:ok42:b.txt:2"});
    ASSERT_EQ(top->GetChildren().size(), 1u);
    EXPECT_EQ(Child(*top, 0).GetRemoteID(), "ok42");
    EXPECT_TRUE(host.debugLog.Contains("Skipping a listed entry whose id is not plain"));
}

TEST_F(FolderTransferTest, WithoutSubFoldersNoFolderChildrenAndNoWait) {
    auto top = Download("Flat", false);
    // A is dropped from the listing, so the first file moves up to index 0. With no sub-folder
    // there is nothing to wait for.
    List(*top, *top, {"d:a:A", "f:f1:one.txt:10", "f:f2:two.txt:5"});
    ASSERT_EQ(top->GetChildren().size(), 2u);
    EXPECT_FALSE(Child(*top, 0).IsFolder());
    EXPECT_EQ(top->GetPhase(), PHASE_CHILDREN);  // straight from 4 to 8
    EXPECT_EQ(top->GetStatus(), _("Queued"));
    EXPECT_EQ(top->GetSize(), 15u);
}

TEST_F(FolderTransferTest, ALocalCopyWithTheRightSizesFinishesWithoutData) {
    const std::string local = temp.File("Photos");
    MakeFolder(local);
    // The local files must exist before the listing is applied, because that is when sizes are
    // compared and matching files are marked as finished.
    pvtest::WriteFileBytes(local + "/one.txt", std::string(10, 'o'));
    pvtest::WriteFileBytes(local + "/two.txt", std::string(4, 'w'));  // one byte short
    auto top = Download();
    List(*top, *top, {"f:f1:one.txt:10", "f:f2:two.txt:5"});
    EXPECT_TRUE(Child(*top, 0).IsFinished(false));
    // A short local file is not taken as done; it is queued like one that is not there.
    EXPECT_TRUE(Child(*top, 1).IsQueued());
    EXPECT_EQ(top->GetStatus(), _("Queued"));

    RecordingTransferHost other;
    // Now both sizes match. A second transfer to the same place is built, since the first has
    // already judged its files.
    pvtest::WriteFileBytes(local + "/two.txt", std::string(5, 'w'));
    CPVFileTransfer again(other, CPVFileTransfer::Download()
                                     .Url("500")
                                     .File("Photos")
                                     .Destination(pvtest::FromUtf8(temp.Path()))
                                     .IsFile(false)
                                     .IncludeSubfolders(true));
    again.SetFolderContents(Listing({"f:f1:one.txt:10", "f:f2:two.txt:5"}));
    again.ContinueFolderSetup();
    // Finished without Start: with every file already in place, the set-up itself ends the folder.
    EXPECT_TRUE(again.IsFinished(false));
    EXPECT_TRUE(other.parts.empty());
    // The folder ends with its one sound, even though nothing was transferred.
    EXPECT_EQ(other.sounds.size(), 1u);
}

TEST_F(FolderTransferTest, AFolderIsDoneOnlyWhenEveryJoinHasEnded) {
    for (const bool joinFails : {false, true}) {
        SCOPED_TRACE(joinFails ? "the join fails" : "the join ends whole");
        // Made anew in each pass, so that the counts of joins, sounds and clears start from zero.
        RecordingTransferHost local;
        pvtest::TempDir dir;
        CPVFileTransfer top(local, CPVFileTransfer::Download()
                                       .Url("9")
                                       .File("Big")
                                       .Destination(pvtest::FromUtf8(dir.Path()))
                                       .IsFile(false)
                                       .IncludeSubfolders(true));
        local.tree = &top;
        top.SetFolderContents(Listing({"f:k3x9ab:big.bin:4194304", "f:small1:small.txt:3"}));
        top.ContinueFolderSetup();
        top.Start();
        CPVFileTransfer& big = *top.GetChildren()[0];
        CPVFileTransfer& small = *top.GetChildren()[1];
        // Stands in for the reply with the download link. The file can be split only once its size
        // and link are known; these 4194304 bytes give four parts.
        big.ApplyDownloadInfo("https://fs1.localhost/dl/t/big.bin", 4194304, "big.bin");
        EXPECT_EQ(big.GetPartCount(), 4);
        // With false the file ends without a join, which is why only one join is recorded after
        // both files.
        small.FinishTransfer(false);
        big.FinishTransfer(true);  // every part arrived: the join starts
        ASSERT_EQ(local.joins.size(), 1u);
        EXPECT_TRUE(big.IsFinished(true));
        // UpdateFolderStatus returns whether the folder is finished. It is not yet: all bytes are
        // here, but big.bin is still being put together.
        EXPECT_FALSE(top.UpdateFolderStatus());
        EXPECT_EQ(top.GetStatus(), _("Finishing"));
        EXPECT_FALSE(top.IsFinished(false));
        // Counted just before the join ends, so the check below measures only what the end of the
        // join adds.
        const size_t soundsBefore = local.sounds.size();
        // The first argument is the result of the join: 0 for success, anything else here being a
        // failure.
        big.OnJoinFinished(joinFails ? 1 : 0, pvtest::FromUtf8(dir.Path() + "/Big/big.bin"), "join log");
        const bool finished = top.UpdateFolderStatus();
        EXPECT_EQ(finished, !joinFails);
        if (joinFails) {
            EXPECT_TRUE(top.IsError());
            // The folder takes over the text of the failed child, so its row tells the reason.
            EXPECT_EQ(top.GetErrorText(), big.GetErrorText());
            EXPECT_TRUE(top.HasError());
        } else {
            EXPECT_TRUE(top.IsFinished(false));
            EXPECT_EQ(local.sounds.size(), soundsBefore + 1);
            EXPECT_EQ(local.clears, 1);
        }
    }
}

TEST_F(FolderTransferTest, AFinishedFolderIsNotStartedAgainAndMailsOnce) {
    const std::string top = temp.File("Share");
    MakeFolder(top);
    pvtest::WriteFileBytes(top + "/a", "a");
    auto folder = Upload(top, false, "friend@example.org");
    host.tree = folder.get();
    folder->Start();
    folder->SetRemoteFolderCreated("R9");
    CPVFileTransfer& child = Child(*folder, 0);
    child.FinishTransfer(true);
    EXPECT_TRUE(folder->UpdateFolderStatus());
    EXPECT_TRUE(folder->IsFinished(false));
    ASSERT_EQ(host.mails.size(), 1u);
    EXPECT_EQ(host.mails[0].folderId, "R9");
    // The same rule as for the service: recipients first, then the user's own address. The message
    // is the description given to the upload.
    EXPECT_EQ(host.mails[0].emails, "friend@example.org,me@parcelvia.localhost");
    EXPECT_EQ(host.mails[0].message, "the text");
    // Both counts are kept as values here, so that the loop below can be shown to add nothing.
    const size_t sounds = host.sounds.size();
    const size_t requests = host.requests.size();
    // The start tool acts on every row: a finished folder stays as it is.
    for (int press = 0; press < 3; ++press) {
        folder->Start();
        folder->StartNextChild();
        // It keeps answering true for a finished folder. The mail and the sound belong to the
        // moment of finishing and not to that answer.
        EXPECT_TRUE(folder->UpdateFolderStatus());
    }
    EXPECT_FALSE(folder->IsStartable());
    EXPECT_EQ(host.mails.size(), 1u);
    EXPECT_EQ(host.sounds.size(), sounds);
    EXPECT_EQ(host.requests.size(), requests);
}

TEST_F(FolderTransferTest, ALocalFolderThatCannotBeMadeErrorsOnceWithTheReason) {
    // A regular file with the name of the folder makes creating it fail, for root as well, which
    // file modes would not.
    pvtest::WriteFileBytes(temp.File("Photos"), "a file where the folder should go");
    auto top = Download();
    host.tree = top.get();
    List(*top, *top, {"f:f1:one.txt:10", "f:f2:two.txt:5"});
    top->Start();
    EXPECT_TRUE(top->IsError());
    EXPECT_TRUE(top->GetErrorText().Contains("Unable to create the local folder"));
    EXPECT_TRUE(top->GetErrorText().Contains("a file of that name is in the way"));
    int popups = 0;
    // The second half of a message tells whether it was shown as a popup. The folder has two
    // files, so trying each of them in turn would have given two popups.
    for (const auto& message : host.messages) {
        popups += message.second ? 1 : 0;
    }
    EXPECT_EQ(popups, 1);
    // Without the local folder there is no place to write to, so no child may start or ask for
    // data.
    EXPECT_TRUE(host.started.empty());
    EXPECT_TRUE(host.parts.empty());
}

TEST_F(FolderTransferTest, AFailedChildErrorsTheFolderOnceNothingElseRuns) {
    auto top = Download();
    host.tree = top.get();
    // One at a time, so that two.txt is still queued when one.txt fails.
    host.mostRunning = 1;
    List(*top, *top, {"f:f1:one.txt:10", "f:f2:two.txt:5"});
    top->Start();
    CPVFileTransfer& one = Child(*top, 0);
    CPVFileTransfer& two = Child(*top, 1);
    // A started file waits for its download link first, and during that time the start counts as
    // pending.
    ASSERT_TRUE(one.IsStartPending());
    EXPECT_TRUE(two.IsQueued());
    one.SetError("no such file");
    top->UpdateFolderStatus();
    EXPECT_EQ(top->GetStatus(), _("Queued"));  // the other file still waits
    // The failed file is passed over and the next queued one starts: one error does not stop the
    // rest of the folder.
    top->StartNextChild();
    ASSERT_TRUE(two.IsStartPending());
    EXPECT_EQ(top->GetStatus(), _("Downloading"));
    two.FinishTransfer(false);
    // Only now, with no child left to run, does the folder turn to error, and it shows the text of
    // the file that failed earlier.
    top->UpdateFolderStatus();
    EXPECT_TRUE(top->IsError());
    EXPECT_EQ(top->GetErrorText(), "no such file");
}

TEST_F(FolderTransferTest, FolderQueriesOverSmallTrees) {
    auto top = Download();
    List(*top, *top, {"d:a:A", "f:f1:one.txt:10", "f:f2:two.txt:5", "f:f3:three.txt:7"});
    CPVFileTransfer& sub = Child(*top, 0);
    List(*top, sub, {"f:f4:four.txt:3"});
    std::vector<CPVFileTransfer*> running;
    int completed = 0;
    // Only files are counted, at every depth: three in the top and one in A. The folder A itself
    // is not.
    EXPECT_EQ(top->CountTransfers(running, completed), 4);
    EXPECT_TRUE(running.empty());
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(top->IsStartable());
    EXPECT_FALSE(top->HasError());

    Child(*top, 1).FinishTransfer(false);
    Child(*top, 2).Start();  // asks for its link: a start is pending
    Child(*top, 3).SetError("gone");
    sub.GetChildren()[0]->FinishTransfer(false);
    // Emptied and set to zero again, so that the second call is judged by its own results.
    running.clear();
    completed = 0;
    EXPECT_EQ(top->CountTransfers(running, completed), 4);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0], &Child(*top, 2));
    // one.txt and four.txt. Of the four files, two.txt is the running one, and three.txt with its
    // error is in neither group.
    EXPECT_EQ(completed, 2);
    EXPECT_TRUE(top->HasError());
    EXPECT_EQ(top->FirstErrorText(), "gone");
    EXPECT_FALSE(sub.IsStartable());   // its only file is finished
    EXPECT_FALSE(top->IsStartable());  // nothing queued or paused is left
}

TEST_F(FolderTransferTest, CurrentChildPrefersAFileWithBytesDone) {
    const std::string top = temp.File("Up");
    MakeFolder(top);
    for (const char* name : {"a", "b", "c"}) {
        pvtest::WriteFileBytes(top + "/" + name, "12345");
    }
    auto folder = Upload(top, false);
    std::vector<CPVFileTransfer*> files;
    // The files are taken in the order of the tree and not by name, since that order is what
    // decides which one is current.
    for (const auto& child : folder->GetChildren()) {
        files.push_back(child.get());
    }
    // With no bytes done anywhere, the first unfinished child is the current one.
    EXPECT_EQ(folder->GetCurrentChild(), files[0]);
    // 3 of its 5 bytes are done, which puts the last file ahead of the two before it.
    files[2]->SetResumePoint(3, "https://fs1.localhost/upload?u=x");
    EXPECT_EQ(folder->GetCurrentChild(), files[2]);
    files[0]->FinishTransfer(false);
    files[2]->FinishTransfer(false);
    // Finished files are passed over, whatever bytes they have done, which leaves the one in the
    // middle.
    EXPECT_EQ(folder->GetCurrentChild(), files[1]);
    files[1]->FinishTransfer(false);
    // Null once every child is finished, so a caller has to test the result before using it.
    EXPECT_EQ(folder->GetCurrentChild(), nullptr);

    auto file = std::make_unique<CPVFileTransfer>(
        host, CPVFileTransfer::Upload().Path(pvtest::FromUtf8(top + "/a")).Destination("0"));
    // A single file has no children and is its own current transfer, so callers can treat files
    // and folders alike.
    EXPECT_EQ(file->GetCurrentChild(), file.get());
}

TEST_F(FolderTransferTest, UploadResumeFindsTheChildByItsPath) {
    const std::string top = temp.File("Up");
    MakeFolder(top);
    pvtest::WriteFileBytes(top + "/a", "1234567890");
    auto folder = Upload(top, false);
    // The child is found by its full local path, not by its bare name. The resume point lands on
    // that child: 4 of its 10 bytes count as transferred.
    folder->SetUploadResume(pvtest::FromUtf8(top + "/a"), "https://fs1.localhost/upload?u=x", false, 4);
    EXPECT_EQ(Child(*folder, 0).GetTransferred(), 4u);
    EXPECT_TRUE(host.debugLog.Contains("Setting transferred for upload resume: 4"));
    // A file may have gone since the upload was broken off. That is only logged, and the folder
    // stays usable.
    folder->SetUploadResume(pvtest::FromUtf8(top + "/missing"), "https://fs1.localhost/upload?u=y", false, 4);
    EXPECT_TRUE(host.debugLog.Contains("the file doesn't exist but was being transferred"));
}

}  // namespace
