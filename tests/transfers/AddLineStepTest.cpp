// One line of a pending addition decided without a window: what the list is
// to show and what it adds, for each way a line can go.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PVAddLineStep.h"
#include "PVFileTransfer.h"
#include "QueueTestHost.h"

namespace {

using Kind = PVAddShow::Kind;

const wxString kHost = "parcelvia.localhost";

wxString Link(const wxString& id, const wxString& name = wxString()) {
    return "https://www." + kHost + "/file/" + id + (name.empty() ? wxString() : "|" + name);
}

// A queue, the facts the step reads and one addition's state.
struct StepWorld {
    StepWorld() {
        state.uploadDestination = "0";
        state.downloadFolder = wxString::FromUTF8(host.temp.Path()) + "/";
        facts.lineTests.siteHost = kHost;
        facts.lineTests.isFileLink = [](const wxString& text, wxString& rest) {
            return text.StartsWith("https://www." + kHost + "/file/", &rest);
        };
        facts.lineTests.isFolderLink = [](const wxString& text, wxString& rest) {
            return text.StartsWith("https://www." + kHost + "/folder/", &rest);
        };
        facts.lineTests.fileExists = [](const wxString& path) { return wxFileName::FileExists(path); };
        facts.lineTests.folderExists = [](const wxString& path) { return wxFileName::DirExists(path); };
        facts.localBrowserPath = [this](long row, wxString& path) {
            path = wxString::Format("%s/row%ld.txt", localFolder, row);
            return hasLocalBrowser;
        };
        facts.remoteIsShared = [this] { return remoteShared; };
        facts.listedName = [this](const wxString& id) { return id == listedId ? listedName : wxString(); };
        facts.accountAllows = [this](bool upload) { return upload ? canUpload : canDownload; };
        facts.folderUsable = [this](const wxString&) { return folderUsable; };
    }
    wxString File(const std::string& name) {
        return wxString::FromUTF8(host.temp.Write(name, "abc").c_str());
    }
    PVAddDecision Decide(const wxString& line) { return DecideAddLine(line, item, state, host.queue, facts); }

    QueueTestHost host;
    CPVQueueItem item;
    PVAddState state;
    PVAddFacts facts;
    wxString localFolder = wxString::FromUTF8(host.temp.Path());
    bool hasLocalBrowser = true;
    bool remoteShared = false;
    wxString listedId;
    wxString listedName;
    bool canUpload = true;
    bool canDownload = true;
    bool folderUsable = true;
};

std::vector<Kind> KindsOf(const PVAddDecision& decision) {
    std::vector<Kind> kinds;
    for (const PVAddShow& show : decision.shows) {
        kinds.push_back(show.kind);
    }
    return kinds;
}

TEST(AddLineStep, EachWayALineGoes) {
    struct Case {
        const char* what;
        // Arranges the world and answers the line to decide.
        std::function<wxString(StepWorld&)> arrange;
        PVAddNext next;
        std::vector<Kind> shows;
        // The text of the last thing shown, when it matters.
        wxString lastText;
        // What is to be added (Add and AskProperties): name, destination, id.
        wxString name;
        wxString destination;
        wxString id;
    };
    const Case cases[] = {
        {"an upload of a file",
         [](StepWorld& w) { return w.File("a.txt"); },
         PVAddNext::Add,
         {Kind::Activity},
         "",
         "a.txt",
         "0",
         ""},
        {"an upload of a row of the local browser",
         [](StepWorld& w) {
             w.File("row3.txt");
             return wxString("file://3");
         },
         PVAddNext::Add,
         {Kind::Activity},
         "",
         "row3.txt",
         "0",
         ""},
        {"a row of the local browser without a local browser",
         [](StepWorld& w) {
             w.hasLocalBrowser = false;
             return wxString("file://3");
         },
         PVAddNext::Skip,
         {Kind::Assert},
         "A row of the local browser without a local browser",
         "",
         "",
         ""},
        {"an upload into another user's shared folder",
         [](StepWorld& w) {
             w.remoteShared = true;
             return w.File("a.txt");
         },
         PVAddNext::Skip,
         {Kind::MessageBox, Kind::DebugLog},
         "warning: ignoring upload - destination folder is shared folder",
         "",
         "",
         ""},
        {"an upload the account does not allow",
         [](StepWorld& w) {
             w.canUpload = false;
             return w.File("a.txt");
         },
         PVAddNext::Stop,
         {Kind::Activity, Kind::OfferUpgrade},
         "",
         "",
         "",
         ""},
        {"an upload of a file that is gone",
         [](StepWorld& w) { return "file://" + wxString::FromUTF8(w.host.temp.File("gone.txt")); },
         PVAddNext::Skip,
         {Kind::Activity, Kind::Activity},
         "",
         "",
         "",
         ""},
        {"an upload that asks for its properties",
         [](StepWorld& w) {
             w.state.autoOpenProperties = true;
             return w.File("a.txt");
         },
         PVAddNext::AskProperties,
         {Kind::Activity},
         "",
         "a.txt",
         "0",
         ""},
        {"a download named by its link",
         [](StepWorld&) { return Link("abc123", "Holiday.jpg"); },
         PVAddNext::Add,
         {Kind::Activity},
         "",
         "Holiday.jpg",
         "<incoming>",
         "abc123"},
        {"a download named by the remote browser",
         [](StepWorld& w) {
             w.listedId = "abc123";
             w.listedName = "../listed.txt";
             return Link("abc123");
         },
         PVAddNext::Add,
         {Kind::Activity},
         "",
         "___listed.txt",
         "<incoming>",
         "abc123"},
        {"a download without a name yet is told without one and named by its id",
         [](StepWorld&) { return Link("abc123"); },
         PVAddNext::Add,
         {Kind::Activity},
         "",
         "abc123",
         "<incoming>",
         "abc123"},
        {"a download without a download location",
         [](StepWorld& w) {
             w.state.downloadFolder = "/";
             return Link("abc123");
         },
         PVAddNext::Skip,
         {Kind::MessageBox, Kind::DebugLog},
         "",
         "",
         "",
         ""},
        {"a download into a folder that cannot be written",
         [](StepWorld& w) {
             w.folderUsable = false;
             return Link("abc123");
         },
         PVAddNext::Skip,
         {Kind::MessageBox, Kind::DebugLog},
         "",
         "",
         "",
         ""},
        {"a download the account does not allow",
         [](StepWorld& w) {
             w.canDownload = false;
             return Link("abc123");
         },
         PVAddNext::Stop,
         {Kind::Activity, Kind::OfferUpgrade},
         "",
         "",
         "",
         ""},
        {"a line that names nothing",
         [](StepWorld&) { return wxString("just words"); },
         PVAddNext::Skip,
         {Kind::DebugLog},
         "Warning: trying to add unknown object to the file list: just words\n",
         "",
         "",
         ""},
        {"a duplicate of a listed download",
         [](StepWorld& w) {
             w.host.AddDownload("abc123");
             return Link("abc123");
         },
         PVAddNext::Skip,
         {Kind::Activity, Kind::Activity, Kind::DebugLog, Kind::MessageBox},
         "The file could not be added because it already exists with the name \"abc123.bin\"",
         "",
         "",
         ""},
        {"a full list",
         [](StepWorld& w) {
             for (int i = 0; i < kMostListedTransfers; ++i) {
                 w.host.AddDownload(wxString::Format("a%05d", i));
             }
             return Link("abc123");
         },
         PVAddNext::Stop,
         {Kind::MessageBox},
         "There are 500 files already queued.  Some transfers have to completed before adding more files to "
         "the queue.",
         "",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepWorld world;
        world.state.autoOpenProperties = false;
        const wxString line = c.arrange(world);
        const PVAddDecision decision = world.Decide(line);
        EXPECT_EQ(decision.next, c.next);
        EXPECT_EQ(KindsOf(decision), c.shows);
        if (!c.lastText.empty() && !decision.shows.empty()) {
            EXPECT_EQ(decision.shows.back().text, c.lastText);
        }
        if (c.next == PVAddNext::Add || c.next == PVAddNext::AskProperties) {
            const PVAddRequest& request = decision.request;
            const wxString incoming = world.state.downloadFolder;
            EXPECT_EQ(request.upload ? wxFileName(request.name).GetFullName() : request.name, c.name);
            EXPECT_EQ(request.destination, c.destination == "<incoming>" ? incoming : c.destination);
            EXPECT_EQ(request.id, c.id);
        }
    }
}

// Each refusal is told once; the rest of the addition's lines it concerns are
// left out quietly, the others go on.
TEST(AddLineStep, ARefusalIsToldOncePerAddition) {
    StepWorld world;
    world.state.autoOpenProperties = false;
    world.remoteShared = true;
    world.state.downloadFolder = "/";
    const wxString upload = world.File("a.txt");
    EXPECT_EQ(KindsOf(world.Decide(upload)), (std::vector<Kind>{Kind::MessageBox, Kind::DebugLog}));
    EXPECT_EQ(KindsOf(world.Decide(upload)), std::vector<Kind>{Kind::DebugLog});
    EXPECT_EQ(KindsOf(world.Decide(Link("abc123"))), (std::vector<Kind>{Kind::MessageBox, Kind::DebugLog}));
    EXPECT_EQ(KindsOf(world.Decide(Link("abc124"))), std::vector<Kind>{Kind::DebugLog});
    const PVAddDecision refused = world.Decide(Link("abc125"));
    EXPECT_EQ(refused.next, PVAddNext::Skip);
}

TEST(AddLineStep, TheMessagesTitlesAndIcons) {
    StepWorld world;
    world.state.autoOpenProperties = false;
    world.remoteShared = true;
    const PVAddShow shared = world.Decide(world.File("a.txt")).shows.front();
    EXPECT_EQ(shared.title, "Upload error");
    EXPECT_FALSE(shared.warning);
    EXPECT_EQ(shared.text,
              "You cannot upload a file to another user's shared folder.\nPlease use the remote browser to "
              "choose a destination folder in your account.");
    world.folderUsable = false;
    const PVAddShow access = world.Decide(Link("abc123")).shows.front();
    EXPECT_EQ(access.title, "Download error");
    EXPECT_EQ(access.text,
              "Could not access \"" + world.state.downloadFolder +
                  "\"\n\nYou have no permisions to write or read in your incoming or local folder. "
                  "Please select a different one and try again.");
    StepWorld other;
    other.host.AddDownload("abc123");
    const PVAddShow duplicate = other.Decide(Link("abc123")).shows.back();
    EXPECT_EQ(duplicate.title, "Duplicated file");
    EXPECT_TRUE(duplicate.warning);
    EXPECT_EQ(other.Decide(Link("abc124", "x.bin")).shows.front().text,
              "New download added, id: abc124, destination file: " + other.state.downloadFolder + "x.bin");
    EXPECT_EQ(other.Decide(Link("abc125")).shows.front().text,
              "New download added, id: abc125, destination file: " + other.state.downloadFolder);
}

TEST(AddLineStep, TheItemsChoicesReachTheRequest) {
    StepWorld world;
    world.item.shared = true;
    world.item.quiet = true;
    world.item.includesubfolders = true;
    world.item.size = 4096;
    const PVAddRequest request = world.Decide(Link("abc123")).request;
    EXPECT_TRUE(request.shared);
    EXPECT_TRUE(request.quiet);
    EXPECT_TRUE(request.includeSubfolders);
    EXPECT_EQ(request.size, 4096U);
    EXPECT_FALSE(request.upload);
    EXPECT_TRUE(request.isFile);
}

// The properties dialog's answer: cancelled drops the line; taken, its
// values go to this upload and (applied to all) to the rest, and "don't show
// again" is kept at once.
TEST(AddLineStep, ThePropertiesAnswer) {
    struct Case {
        const char* what;
        bool cancelled;
        PVUploadProperties chosen;
        PVAddNext next;
        std::vector<Kind> shows;
        wxString recipients;
        bool topFolderOnly;
        bool autoOpenAfter;
    };
    PVUploadProperties plain;
    plain.description = "d";
    plain.password = "p";
    plain.recipients = "a@localhost";
    PVUploadProperties oneEmail = plain;
    oneEmail.oneEmail = true;
    PVUploadProperties quiet = plain;
    quiet.dontShowAgain = true;
    const Case cases[] = {
        {"cancelled", true, plain, PVAddNext::Skip, {Kind::DebugLog}, "", false, true},
        {"taken", false, plain, PVAddNext::Add, {Kind::Setting}, "a@localhost", false, true},
        {"one mail for the top folder",
         false,
         oneEmail,
         PVAddNext::Add,
         {Kind::DebugLog, Kind::Setting},
         "",
         true,
         true},
        {"don't show again", false, quiet, PVAddNext::Add, {Kind::Setting}, "a@localhost", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepWorld world;
        world.state.autoOpenProperties = true;
        const PVAddDecision asked = world.Decide(world.File("a.txt"));
        ASSERT_EQ(asked.next, PVAddNext::AskProperties);
        const PVAddDecision taken =
            TakeUploadProperties(world.state, asked.request, c.cancelled ? nullptr : &c.chosen);
        EXPECT_EQ(taken.next, c.next);
        EXPECT_EQ(KindsOf(taken), c.shows);
        EXPECT_EQ(world.state.autoOpenProperties, c.autoOpenAfter);
        if (c.next == PVAddNext::Add) {
            EXPECT_EQ(taken.request.description, "d");
            EXPECT_EQ(taken.request.password, "p");
            EXPECT_EQ(taken.request.recipients, c.recipients);
            EXPECT_EQ(taken.request.topFolderOnly, c.topFolderOnly);
            EXPECT_EQ(taken.shows.back().key, "AutoOpenPropertiesOnAdd");
            EXPECT_EQ(taken.shows.back().text, c.chosen.dontShowAgain ? "No" : "Yes");
        }
    }
}

class NoPrompts : public PVAddPrompts {
public:
    bool ConfirmFolder(const wxString&, bool, bool, uint64_t&, bool&) override { return false; }
    wxString DefaultDownloadFolder() override { return "/"; }
    bool ChooseFolder(const wxString&, const wxString&, wxString&) override { return false; }
};

TEST(AddLineStep, AddingStartsWhenTheAdditionSaysSo) {
    for (const bool autoStart : {true, false}) {
        SCOPED_TRACE(autoStart ? "auto start" : "no auto start");
        StepWorld world;
        NoPrompts prompts;
        world.state.autoStart = autoStart;
        const PVAddDecision decision = world.Decide(Link("abc123", "a.bin"));
        ASSERT_EQ(decision.next, PVAddNext::Add);
        EXPECT_TRUE(
            AddDecidedLine(world.host.queue, world.host, prompts, world.state, decision.request).empty());
        ASSERT_EQ(world.host.queue.Rows().GetRowCount(), 1);
        EXPECT_EQ(world.state.added, 1);
        EXPECT_EQ(world.host.queue.Rows().GetTransfer(0)->IsQueued(), !autoStart);
    }
}

class ThrowingPrompts : public NoPrompts {
public:
    bool ConfirmFolder(const wxString&, bool, bool, uint64_t&, bool&) override { throw wxString("gone"); }
};

class ThrowingHost : public QueueTestHost {
public:
    bool AskUploadInfo(CPVFileTransfer&) override { throw wxString("no worker"); }
};

// A line that cannot be added errors its own transfer, or is told in the
// activity log when there is no transfer yet; the addition goes on.
TEST(AddLineStep, ALineThatCannotBeAddedErrorsItsTransferOnly) {
    {
        SCOPED_TRACE("thrown before the transfer is made");
        StepWorld world;
        ThrowingPrompts prompts;
        PVAddRequest request;
        request.upload = true;
        request.isFile = false;
        request.name = world.localFolder;
        request.destination = "0";
        const std::vector<PVAddShow> shows =
            AddDecidedLine(world.host.queue, world.host, prompts, world.state, request);
        ASSERT_EQ(shows.size(), 1U);
        EXPECT_EQ(shows[0].kind, Kind::Activity);
        EXPECT_EQ(shows[0].text, "ERROR: Transfer for 0 couldn't be queued");
        EXPECT_EQ(world.host.queue.Rows().GetRowCount(), 0);
    }
    {
        SCOPED_TRACE("thrown while starting the made transfer");
        ThrowingHost host;
        NoPrompts prompts;
        PVAddState state;
        PVAddRequest request;
        request.upload = true;
        request.name = wxString::FromUTF8(host.temp.Write("a.txt", "abc").c_str());
        request.destination = "0";
        EXPECT_TRUE(AddDecidedLine(host.queue, host, prompts, state, request).empty());
        ASSERT_EQ(host.queue.Rows().GetRowCount(), 1);
        EXPECT_TRUE(host.queue.Rows().GetTransfer(0)->IsError());
        EXPECT_EQ(host.queue.Rows().GetTransfer(0)->GetErrorText(), "no worker");
    }
}

}  // namespace
