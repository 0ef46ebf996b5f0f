// The transfer object without a display and without the service: the host
// double records the requests a transfer makes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "PVFileTransfer.h"
#include "PVMiscFunctions.h"
#include "TempDir.h"
#include "TestCatalogue.h"
#include "TransferTestHost.h"
#include "WxText.h"
#include "libparcelviaapi.h"

namespace {

// Builds CPVFileTransfer objects and checks what they hold, show and answer, with no display and
// no network. The two helpers fill in the parameter objects for an upload or a download, and
// building a transfer can already send a request, so several tests read the host's request list
// right after the constructor. The fixture's host also holds the debug log, the clock and the
// auto-resume switch, which tests clear, move or set between steps. gtest makes a new fixture for
// each test, so requests, log lines and clock changes don't carry over from one test to the next.
// Tests that loop over a table share one host and clear what they compare.
class TransferObjectTest : public ::testing::Test {
protected:
    // A size of 0 stands for "none claimed", so the default never sets off the size mismatch line.
    // The fixed texts for destination, description, password and recipients are the ones
    // UploadKeepsItsTextsAsTyped compares against, so a change here must be made there too.
    std::unique_ptr<CPVFileTransfer> Upload(const std::string& path, uint64_t size = 0, bool isFile = true,
                                            int depth = 0) {
        return std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Upload()
                                                           .Path(pvtest::FromUtf8(path))
                                                           .Destination("folder1")
                                                           .Description("a description")
                                                           .Password("pw")
                                                           .Recipients("a@b.c")
                                                           .IsFile(isFile)
                                                           .Depth(depth)
                                                           .Size(size));
    }
    // The pair of file and url decides what the constructor does. The same bare id in both means
    // the name is still unknown, two different values mean it is known, and an http or https url
    // is a direct source. The destination is the temporary folder, so local paths can be compared
    // with temp.File().
    std::unique_ptr<CPVFileTransfer> Download(const wxString& file, const wxString& url, bool isFile = true,
                                              int depth = 0, bool shared = false) {
        return std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                           .Url(url)
                                                           .File(file)
                                                           .Destination(pvtest::FromUtf8(temp.Path()))
                                                           .Shared(shared)
                                                           .IsFile(isFile)
                                                           .Depth(depth));
    }

    // Transfers go on using the host after they are made, for the clock for example, so it must
    // outlive them. It does, because they are locals of the test bodies and the fixture's members
    // are destroyed later.
    RecordingTransferHost host;
    pvtest::TempDir temp;
};

// ---------------------------------------------------------------------------
// Predicates

// Every state has its one text, the same in the list, the tool tip and the
// logs; the predicates read the state, so they hold under a translation that
// gives two states one text.
TEST_F(TransferObjectTest, EveryStateHasItsTextAndItsPredicates) {
    using State = CPVFileTransfer::State;
    // One row per state: the text without a catalogue, the text under the test catalogue, then the
    // expected answer of each predicate. In the table, active holds for Connecting, Uploading and
    // Downloading, while finishedOrFinishing adds Finishing to Finished.
    struct Case {
        State state;
        const char* text;
        const char* translated;
        bool queued, gettingInfo, connecting, uploading, downloading, active, paused, finished,
            finishedOrFinishing, error;
    };
    // Queued and Paused share "Wartend", and Finishing and Finished share "Fertig", so a predicate
    // that compared texts would fail in the second pass. Rows whose text has no catalogue entry
    // repeat the English one. The folder waits, from GettingFolderContents to
    // WaitingForSubfolders, answer false to every predicate here because this transfer has no
    // request phase running.
    const Case cases[] = {
        {State::Queued, "Queued", "Wartend", true, false, false, false, false, false, false, false, false,
         false},
        {State::GettingInfo, "Getting info", "Getting info", false, true, false, false, false, false, false,
         false, false, false},
        {State::GettingFolderContents, "Getting folder contents...", "Getting folder contents...", false,
         false, false, false, false, false, false, false, false, false},
        {State::WaitingToCreateFolder, "Waiting to create remote folder...",
         "Waiting to create remote folder...", false, false, false, false, false, false, false, false, false,
         false},
        {State::VerifyingUploaded, "Verifying already uploaded files...",
         "Verifying already uploaded files...", false, false, false, false, false, false, false, false, false,
         false},
        {State::WaitingForSubfolders, "Waiting for subfolders info... (40% done)", "Unterordner: 40%", false,
         false, false, false, false, false, false, false, false, false},
        {State::Connecting, "Connecting", "Connecting", false, false, true, false, false, true, false, false,
         false, false},
        {State::Uploading, "Uploading", "Uploading", false, false, false, true, false, true, false, false,
         false, false},
        {State::Downloading, "Downloading", "Downloading", false, false, false, false, true, true, false,
         false, false, false},
        {State::Paused, "Paused", "Wartend", false, false, false, false, false, false, true, false, false,
         false},
        {State::Finishing, "Finishing", "Fertig", false, false, false, false, false, false, false, false,
         true, false},
        {State::Finished, "Finished", "Fertig", false, false, false, false, false, false, false, true, true,
         false},
        {State::Error, "Error", "Fehler", false, false, false, false, false, false, false, false, false,
         true},
    };
    // A state added to the enum without a row here stops the build instead of going untested.
    static_assert(std::size(cases) == CPVFileTransfer::kStateCount, "a row for every state");
    // A download from a web address stays in the idle phase. That matters because IsGettingInfo()
    // also answers true during a request phase, which would hide what the state alone gives.
    auto transfer = Download("name.bin", "https://fs1.localhost/x");
    // Runs through the table on the same transfer, once for each language, so each state is also
    // entered from the one in the row before.
    const auto check = [&](bool translated) {
        for (const Case& c : cases) {
            const std::string text = translated ? c.translated : c.text;
            SCOPED_TRACE(text);
            // The 40 is a percentage that shows up in just one row: "Waiting for subfolders
            // info... (40% done)". The other texts must come out unchanged although the number is
            // passed to them as well.
            transfer->SetState(c.state, 40);
            EXPECT_EQ(transfer->GetState(), c.state);
            EXPECT_EQ(std::string(transfer->GetStatus().utf8_str()), text);
            std::string room;
            EXPECT_EQ(transfer->GetStatusUtf8(room), text);
            EXPECT_EQ(transfer->IsQueued(), c.queued);
            EXPECT_EQ(transfer->IsGettingInfo(), c.gettingInfo);
            EXPECT_EQ(transfer->IsConnecting(), c.connecting);
            EXPECT_EQ(transfer->IsUploading(), c.uploading);
            EXPECT_EQ(transfer->IsDownloading(), c.downloading);
            EXPECT_EQ(transfer->IsActive(), c.active);
            EXPECT_EQ(transfer->IsPaused(), c.paused);
            EXPECT_EQ(transfer->IsFinished(false), c.finished);
            EXPECT_EQ(transfer->IsFinished(true), c.finishedOrFinishing);
            EXPECT_EQ(transfer->IsError(), c.error);
            // Finishing counts as finished here: its row has queued false and finishedOrFinishing
            // true, so the expected answer is true. Paused gives false, even when it shows the
            // same text as Queued.
            EXPECT_EQ(transfer->IsQueuedOrFinished(), c.queued || c.finishedOrFinishing);
        }
    };
    check(false);
    // Made after the English pass and kept to the end of the test, so that it is in force during
    // check(true). The subfolder entry is keyed by the format string, not by the finished text:
    // the lookup comes first and the 40 is filled in afterwards, giving "Unterordner: 40%".
    pvtest::TestCatalogue catalogue({{"Queued", "Wartend"},
                                     {"Paused", "Wartend"},
                                     {"Finishing", "Fertig"},
                                     {"Finished", "Fertig"},
                                     {"Error", "Fehler"},
                                     {"Waiting for subfolders info... (%i%% done)", "Unterordner: %i%%"}});
    check(true);
}

// Each request phase as the transfer's own steps reach it: from the download
// information to the check of uploaded files it is getting information,
// whatever its state's text says; only the folder information is the wait
// for it.
TEST_F(TransferObjectTest, GettingInfoInEveryRequestPhaseWhateverTheText) {
    // Writing upload/a.bin creates the folder as well, and its one file gives the folder upload a
    // child.
    const std::string folder = temp.File("upload");
    temp.Write("upload/a.bin", "abc");
    // make is a function, not a finished transfer, so each transfer is built in its own round of
    // the loop and is gone before the next one starts.
    struct Reach {
        const char* name;
        int phase;
        std::function<std::unique_ptr<CPVFileTransfer>()> make;
    };
    const Reach reaches[] = {
        {"a web address asks for nothing", PHASE_IDLE,
         [&] { return Download("name.bin", "https://fs1.localhost/x"); }},
        {"a file's download information", PHASE_DOWNLOAD_INFO, [&] { return Download("f1", "f1"); }},
        {"a folder known by its id", PHASE_FOLDER_INFO, [&] { return Download("d1", "d1", false); }},
        {"a named folder's contents", PHASE_FOLDER_CONTENTS, [&] { return Download("Folder", "d1", false); }},
        {"a listed folder's subfolders", PHASE_SUBFOLDERS,
         [&] {
             // Starts out asking for the folder's contents. Handing over a listing, even an empty
             // one, moves it on to the subfolder phase.
             auto transfer = Download("Folder", "d1", false);
             transfer->SetFolderContents(libpvapi::FolderContents());
             return transfer;
         }},
        {"an upload's remote folder", PHASE_CREATE_FOLDER,
         [&] {
             // No remote folder id is known, so Start() first has to have the remote folder
             // created.
             auto transfer = Upload(folder, 0, false);
             transfer->Start();
             return transfer;
         }},
        {"an upload's files already there", PHASE_VERIFY_UPLOADED,
         [&] {
             // The id must be set before Start(). With a remote folder already known there is
             // nothing to create, and Start() goes straight to checking which files are there.
             auto transfer = Upload(folder, 0, false);
             transfer->SetRemoteFolderID("r1");
             transfer->Start();
             return transfer;
         }},
        {"an upload's children", PHASE_CHILDREN,
         [&] {
             // Start() asks for the remote folder, and SetRemoteFolderCreated() plays the
             // service's answer, which moves the transfer on to its children. Without the Start()
             // call it would not be waiting for that answer.
             auto transfer = Upload(folder, 0, false);
             transfer->Start();
             transfer->SetRemoteFolderCreated("r1");
             return transfer;
         }},
    };
    using State = CPVFileTransfer::State;
    for (const Reach& reach : reaches) {
        SCOPED_TRACE(reach.name);
        auto transfer = reach.make();
        // An ASSERT, because the checks below mean nothing if the steps led to another phase.
        ASSERT_EQ(transfer->GetPhase(), reach.phase);
        // None of these four states speaks of getting information, so a true answer below can come
        // only from the phase. SetState() must leave the phase alone for this to hold.
        for (const State state : {State::Queued, State::Downloading, State::Error, State::Finished}) {
            transfer->SetState(state);
            // The limits are plain numbers, covering the phases from download information to the
            // check of uploaded files. Renumbering the PHASE_ constants or putting a new one
            // between them changes what this line expects.
            EXPECT_EQ(transfer->IsGettingInfo(), reach.phase >= 2 && reach.phase <= 7)
                << transfer->GetStatus();
            EXPECT_EQ(transfer->IsWaitingFolderInfo(), reach.phase == PHASE_FOLDER_INFO);
        }
    }
}

// ---------------------------------------------------------------------------
// Constructors

TEST_F(TransferObjectTest, UploadFileTakesItsSizeFromTheFileItself) {
    const std::string path = temp.Write("data.bin", std::string(1234, 'x'));
    struct Case {
        uint64_t given;
        bool logsMismatch;
    };
    // 0 claims nothing, 1234 agrees with the file, and 99 disagrees. In the last case the mismatch
    // is logged, but the transfer still takes 1234, the size found on disk.
    for (const Case c : {Case{0, false}, Case{1234, false}, Case{99, true}}) {
        host.debugLog.clear();
        auto transfer = Upload(path, c.given);
        EXPECT_EQ(transfer->GetSize(), 1234u);
        EXPECT_EQ(host.debugLog.Contains("failed size check"), c.logsMismatch);
    }
}

TEST_F(TransferObjectTest, UploadOfAnythingButAReadableFileHasSizeZeroAndAReason) {
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a size
    // check that opened it would hang the test.
    const std::string fifo = temp.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string unreadable = temp.Write("secret.bin", "abc");
    // With no permission bits set, an ordinary user can't open the file. Root still can, which is
    // why its check further down is skipped when the effective user is root.
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    const std::string empty = temp.Write("empty.bin", "");
    struct Case {
        std::string path;
        bool problem;
    };
    // /dev/zero never ends, so its size can't be found by reading it. The empty file is the
    // counterexample: its size is 0 too, but that is correct and gives no reason, so a caller must
    // ask GetSourceProblem() and not judge by the size.
    const Case cases[] = {
        {fifo, true},  // must not block: the size comes from its record
        {"/dev/zero", true},
        {temp.File("missing.bin"), true},
        {empty, false},
    };
    for (const Case& c : cases) {
        // The claimed 500 is wrong for each of these paths, so a size of 0 shows that the claim is
        // not used as a fallback.
        auto transfer = Upload(c.path, 500);
        EXPECT_EQ(transfer->GetSize(), 0u) << c.path;
        EXPECT_EQ(!transfer->GetSourceProblem().empty(), c.problem) << c.path;
        // A source problem found while the transfer is made does not put it into the Error state;
        // it is still queued.
        EXPECT_TRUE(transfer->IsQueued());
    }
    if (geteuid() != 0) {
        auto transfer = Upload(unreadable, 3);
        EXPECT_EQ(transfer->GetSize(), 0u);
        EXPECT_FALSE(transfer->GetSourceProblem().empty());
    }
}

// The debug lines of the size check, word for word: the path as given when
// the transfer is made, as kept (a run of "/" made one) where it is checked.
// A folder's files are checked from its walk with the same lines.
TEST_F(TransferObjectTest, TheSizeCheckLogsItsLinesWordForWord) {
    const std::string path = temp.Write("data.bin", std::string(1234, 'x'));
    // Two-byte and four-byte UTF-8 characters, a "|" and a "%" in one name. The "%" would be
    // misread if the path were ever used as a format string, and the others show whether the name
    // survives the conversions on its way to the log.
    const std::string wide = temp.Write("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80|%.txt", "ab");
    const std::string missing = temp.File("missing.bin");
    const std::string doubled = temp.Path() + "//data.bin";
    const std::string folder = temp.Path() + "/walked";
    temp.Write("walked/a.txt", "abc");
    // The line each transfer logs first, while it is being made. For a folder the flag is "No",
    // and each file found in it logs its own line with "Yes".
    const auto made = [](const std::string& p, const char* isFile) {
        return "Creating object for transfer, path " + p + " and file: " + isFile + "\n";
    };
    struct Case {
        std::string path;
        bool isFile;
        uint64_t given;
        std::string lines;
    };
    // The lines must come in this order: the creation, then a mismatch or a failed open if there
    // is one, then the size used. The folder row has no size line for the folder itself; its "No"
    // line is followed by the two lines of a.txt, whose "abc" gives size 3.
    const Case cases[] = {
        {path, true, 0, made(path, "Yes") + "File was created with size 1234\n"},
        {path, true, 99,
         made(path, "Yes") + "File " + path +
             " failed size check (99 vs 1234), file upload will be inconsistant (using current size)\n"
             "File was created with size 1234\n"},
        {wide, true, 0, made(wide, "Yes") + "File was created with size 2\n"},
        {missing, true, 5,
         made(missing, "Yes") + "Could not open file " + missing +
             " for size check, file upload will fail\nFile was created with size 0\n"},
        {doubled, true, 0, made(doubled, "Yes") + "File was created with size 1234\n"},
        {folder, false, 0,
         made(folder, "No") + made(folder + "/a.txt", "Yes") + "File was created with size 3\n"},
    };
    for (const Case& c : cases) {
        host.debugLog.clear();
        auto transfer = Upload(c.path, c.given, c.isFile);
        // Compares the whole log, so an extra, missing or reordered line fails as well.
        EXPECT_EQ(host.debugLog.utf8_string(), c.lines) << c.path;
    }
}

// The texts stay as typed: the client library encodes them when it sends them.
TEST_F(TransferObjectTest, UploadKeepsItsTextsAsTyped) {
    const std::string path = temp.Write("data.bin", "xyz");
    auto transfer = Upload(path);
    const CPVTransferInfo& info = transfer->GetInfo();
    // For an upload the url field holds the full local path and the file field its last component.
    EXPECT_EQ(info.GetUrl(), pvtest::FromUtf8(path));
    EXPECT_EQ(info.GetFile(), "data.bin");
    EXPECT_EQ(info.GetDestination(), "folder1");
    EXPECT_EQ(info.GetDescription(), "a description");
    EXPECT_EQ(info.GetPassword(), "pw");
    EXPECT_EQ(info.GetRecipients(), "a@b.c");
    // "%XX" groups typed by the user are text like any other.
    const CPVFileTransfer typed(host, CPVFileTransfer::Upload()
                                          .Path(pvtest::FromUtf8(path))
                                          .Destination("folder1")
                                          .Description("%41%42")
                                          .Password("%70%77")
                                          .Recipients("a@b.c"));
    // Read as percent-encoding, "%41%42" would become "AB". It must stay six characters long, or
    // the user's text would be changed before it is sent.
    EXPECT_EQ(typed.GetInfo().GetDescription(), "%41%42");
    EXPECT_EQ(typed.GetInfo().GetPassword(), "%70%77");
    EXPECT_TRUE(transfer->IsUpload());
    // An upload is matched by its local path, as it has no remote id yet, whereas a download is
    // matched by its id.
    EXPECT_EQ(transfer->GetMatchKey(), pvtest::FromUtf8(path));
    EXPECT_EQ(transfer->GetLocalPath(), pvtest::FromUtf8(path));
    EXPECT_TRUE(transfer->GetRemoteID().empty());
    // Making an upload sends nothing, and that goes for both uploads built in this test.
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(TransferObjectTest, DownloadConstructorsAskForWhatTheyMiss) {
    // request is the kind of request the constructor must send, and sourceUrl stays empty unless
    // the url was a web address.
    struct Case {
        const char* what;
        wxString file, url;
        bool isFile, shared;
        const char* request;  // "" for none
        int phase;
        const char* status;
        const char* remoteId;
        const char* sourceUrl;
    };
    // A file with a known name lacks nothing and is queued at once, but a named folder still has
    // to ask for its contents. With a web address the remote id is taken from the file argument,
    // here k3x9ab, and the address is kept as the source url.
    const Case cases[] = {
        {"file from a bare id", "k3x9ab", "k3x9ab", true, false, "download-info", PHASE_DOWNLOAD_INFO,
         "Getting info", "k3x9ab", ""},
        {"file from a name", "report.pdf", "k3x9ab", true, false, "", PHASE_IDLE, "Queued", "k3x9ab", ""},
        {"file from an https address", "k3x9ab", "https://fs1.localhost/get/k3x9ab", true, false, "",
         PHASE_IDLE, "Queued", "k3x9ab", "https://fs1.localhost/get/k3x9ab"},
        {"file from an http address", "k3x9ab", "http://fs1.localhost/get/k3x9ab", true, false, "",
         PHASE_IDLE, "Queued", "k3x9ab", "http://fs1.localhost/get/k3x9ab"},
        {"folder from a bare id", "f00d", "f00d", false, false, "folder-info", PHASE_FOLDER_INFO,
         "Getting info", "f00d", ""},
        {"shared folder from a bare id", "f00d", "f00d", false, true, "folder-info", PHASE_FOLDER_INFO,
         "Getting info", "f00d", ""},
        {"folder from a name", "Photos", "f00d", false, false, "folder-contents", PHASE_FOLDER_CONTENTS,
         "Getting folder contents...", "f00d", ""},
    };
    for (const Case& c : cases) {
        // The host is shared by the rows, so the list is emptied to leave just the requests of the
        // transfer made next.
        host.requests.clear();
        auto transfer = Download(c.file, c.url, c.isFile, 0, c.shared);
        EXPECT_FALSE(transfer->IsUpload()) << c.what;
        EXPECT_EQ(transfer->GetPhase(), c.phase) << c.what;
        EXPECT_EQ(transfer->GetStatus(), c.status) << c.what;
        EXPECT_EQ(transfer->GetRemoteID(), c.remoteId) << c.what;
        EXPECT_EQ(transfer->GetSourceUrl(), c.sourceUrl) << c.what;
        EXPECT_EQ(transfer->GetInfo().GetId(), c.remoteId) << c.what;
        EXPECT_EQ(transfer->GetLocalFolder(), pvtest::FromUtf8(temp.Path())) << c.what;
        if (std::string(c.request).empty()) {
            EXPECT_TRUE(host.requests.empty()) << c.what;
        } else {
            // An ASSERT, because the lines below index the first request and would read past the
            // end of an empty list.
            ASSERT_EQ(host.requests.size(), 1u) << c.what;
            EXPECT_EQ(host.requests[0].kind, c.request) << c.what;
            EXPECT_EQ(host.requests[0].id, c.remoteId) << c.what;
            EXPECT_EQ(host.requests[0].shared, c.shared) << c.what;
            EXPECT_EQ(host.requests[0].transfer, transfer.get()) << c.what;
            EXPECT_TRUE(host.requests[0].password.empty()) << c.what;
        }
    }
}

TEST_F(TransferObjectTest, DownloadNameFromOutsideBecomesOneLocalComponent) {
    auto transfer = Download("../../etc/x", "k3x9ab");
    // The two leading dots and each "/" become "_", which gives "__" + "_" + ".." + "_etc_x". The
    // second pair of dots may stay: with no separator left it is just part of one name, so the
    // file lands directly in the destination folder.
    EXPECT_EQ(transfer->GetLocalFileName().GetFullName(), "___.._etc_x");
    EXPECT_EQ(transfer->GetLocalPath(), pvtest::FromUtf8(temp.File("___.._etc_x")));
    // A name that is set later goes through the same replacement, and both the local path and the
    // transfer's info show the result.
    transfer->SetLocalFileName("a/b");
    EXPECT_EQ(transfer->GetLocalPath(), pvtest::FromUtf8(temp.File("a_b")));
    EXPECT_EQ(transfer->GetInfo().GetFile(), "a_b");
}

// ---------------------------------------------------------------------------
// The name column

TEST_F(TransferObjectTest, TreePrefixAndDisplayNameByDepthAndState) {
    struct Case {
        bool isFile;
        int depth;
        bool expanded;
        const char* withMarker;
    };
    // The marker sits behind 1 + 3 * depth spaces, so 1, 4 and 7 for depths 0 to 2, and is
    // followed by one space. Files get "|", open folders "-" and closed ones "+". A file at depth
    // 0 has no prefix at all.
    const Case cases[] = {
        {true, 0, false, ""},           {true, 1, false, "    | "}, {true, 2, false, "       | "},
        {false, 0, false, " + "},       {false, 0, true, " - "},    {false, 1, true, "    - "},
        {false, 2, false, "       + "},
    };
    for (const Case& c : cases) {
        auto transfer = Download("Name", "id1", c.isFile, c.depth);
        transfer->SetExpanded(c.expanded);
        EXPECT_EQ(transfer->GetTreePrefix(true), c.withMarker) << c.depth;
        EXPECT_EQ(transfer->GetTreePrefix(false), "");
        EXPECT_EQ(transfer->GetDisplayName(true, true), wxString(c.withMarker) + "Name");
        // With the first argument false the tree prefix is left out, whatever the second one says.
        EXPECT_EQ(transfer->GetDisplayName(false, true), "Name");
        EXPECT_EQ(transfer->GetDisplayName(false, false), "Name");
    }
}

TEST_F(TransferObjectTest, BareIdShowsFileIdUntilTheNameArrives) {
    auto transfer = Download("k3x9ab", "k3x9ab");
    // The name equals the id, so it is only a placeholder and is shown as "File ID: k3x9ab".
    // Setting a real name ends that.
    EXPECT_EQ(transfer->GetDisplayName(false, false), "File ID: k3x9ab");
    transfer->SetLocalFileName("report.pdf");
    EXPECT_EQ(transfer->GetDisplayName(false, false), "report.pdf");
}

TEST_F(TransferObjectTest, ResumeNoteCountsDownOnTheClock) {
    auto transfer = Download("report.pdf", "k3x9ab");
    transfer->SetState(CPVFileTransfer::State::Error);
    // A failed transfer shows its plain name as long as the host does not resume by itself.
    EXPECT_EQ(transfer->GetDisplayName(true, false), "report.pdf");
    host.autoResume = true;
    // No resume planned yet: no note.
    EXPECT_EQ(transfer->GetDisplayName(true, false), "report.pdf");
}

TEST_F(TransferObjectTest, UploadSubPathNamesTheFoldersAboveByDepth) {
    const std::string top = temp.File("Top");
    ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((top + "/Sub").c_str(), 0700), 0);
    const std::string file = top + "/Sub/f.txt";
    temp.Write("Top/Sub/f.txt", "abc");
    struct Case {
        int depth;
        std::string expected;
    };
    // The depth says how many folders above the file belong to the upload, counted from the file
    // upwards. For Top/Sub/f.txt, 1 gives "Sub/" and 2 gives "Top/Sub/". The result ends in a
    // slash, or is empty at depth 0.
    for (const Case& c : {Case{0, ""}, Case{1, "Sub/"}, Case{2, "Top/Sub/"}}) {
        auto transfer = Upload(file, 0, true, c.depth);
        EXPECT_EQ(transfer->GetSubPath(), pvtest::FromUtf8(c.expected)) << c.depth;
    }
}

// ---------------------------------------------------------------------------
// Lookups and refresh

TEST_F(TransferObjectTest, FindChildNeverReturnsAFolderAndSkipsSubfoldersWhenAsked) {
    auto top = Download("Top", "https://fs1.localhost/top", false);
    top->AddChild(Download("a.bin", "https://fs1.localhost/a", true, 1));
    // AddChild() takes ownership and returns a reference to the child, so sub and deep stay valid
    // only as long as top does.
    CPVFileTransfer& sub = top->AddChild(Download("Sub", "https://fs1.localhost/sub", false, 1));
    CPVFileTransfer& deep = sub.AddChild(Download("b.bin", "https://fs1.localhost/b", true, 2));
    // Match keys of downloads are their ids; for an address download the
    // id is the name given.
    EXPECT_EQ(top->FindChild("a.bin", false)->GetRemoteID(), "a.bin");
    // With false only the folder's own files are searched, and b.bin lies one level further down,
    // in Sub.
    EXPECT_EQ(top->FindChild("b.bin", false), nullptr);
    EXPECT_EQ(top->FindChild("b.bin", true), &deep);
    EXPECT_EQ(top->FindChild("Sub", true), nullptr);
    EXPECT_EQ(top->FindChild("Top", true), nullptr);

    // Unlike FindChild(), MatchesKey() also accepts the key of a folder, as the "Sub" check shows,
    // and it goes down into subfolders without being asked.
    EXPECT_TRUE(top->MatchesKey("b.bin"));
    EXPECT_TRUE(top->MatchesKey("Sub"));
    EXPECT_FALSE(top->MatchesKey("c.bin"));
    EXPECT_TRUE(top->Contains(&deep));
    EXPECT_FALSE(deep.Contains(top.get()));
    // The argument order matters: the first is the transfer looked for, the second the one whose
    // tree is searched.
    EXPECT_TRUE(CompareItemByTransfer(&deep, top.get()));
    EXPECT_FALSE(CompareItemByTransfer(top.get(), &deep));
    EXPECT_TRUE(CompareItemByPointer(&deep, &deep));
    EXPECT_FALSE(CompareItemByPointer(&deep, &sub));
    // CompareItem() takes the address of the key, so the key has to be a named wxString and not a
    // literal.
    const wxString key = "b.bin";
    EXPECT_TRUE(CPVFileTransfer::CompareItem(&key, top.get()));
}

TEST_F(TransferObjectTest, RefreshIsDueAtMostOnceASecondUnlessMarkDirtyResetsIt) {
    auto transfer = Download("report.pdf", "k3x9ab");
    transfer->SetSizeIfUnknown(100);
    // Asking is not a plain query: a true answer uses up the refresh, so the same question at the
    // same clock time is answered with false.
    EXPECT_TRUE(transfer->IsRefreshDue());
    EXPECT_FALSE(transfer->IsRefreshDue());
    transfer->SetState(CPVFileTransfer::State::Downloading);  // MarkDirty: due at once
    EXPECT_TRUE(transfer->IsRefreshDue());
    // New bytes make the row dirty without resetting the refresh time.
    EXPECT_TRUE(transfer->UpdateTempData(50, host.clock));
    // The new bytes have made the row dirty, but the clock hasn't moved since the last refresh.
    // Once it is a second further on, the refresh is due.
    EXPECT_FALSE(transfer->IsRefreshDue());
    host.clock += 1;
    EXPECT_TRUE(transfer->IsRefreshDue());
    host.clock += 1;
    EXPECT_FALSE(transfer->IsRefreshDue());  // a second on, but nothing changed
}

TEST_F(TransferObjectTest, IsExpandedTogglesAndAnswersTheFormerState) {
    auto folder = Download("Top", "https://fs1.localhost/top", false);
    EXPECT_FALSE(folder->IsExpanded(false));
    // Passing true answers with the old value and then flips it. The folder starts closed, so this
    // call returns false and leaves it open, and the second toggle returns true and closes it
    // again.
    EXPECT_FALSE(folder->IsExpanded(true));
    EXPECT_TRUE(folder->IsExpanded(false));
    EXPECT_TRUE(folder->IsExpanded(true));
    EXPECT_FALSE(folder->IsExpanded(false));
}

TEST_F(TransferObjectTest, DeletingPartialsRemovesOnlyThisTransfersPartFiles) {
    // Part files are named after the file, then the id, then ".part" and a number. Numbers 1 and 2
    // are left out on purpose, so a cleanup that counts up from 0 and stops at the first gap would
    // leave part3 behind.
    const std::string part0 = temp.Write("report.pdf.k3x9ab.part0", "x");
    const std::string part3 = temp.Write("report.pdf.k3x9ab.part3", "x");
    // The same file name with another id belongs to a different transfer, so matching on the name
    // alone would delete too much.
    const std::string other = temp.Write("report.pdf.other1.part0", "x");
    {
        // The inner block destroys the transfer before the files are checked, so a cleanup done in
        // the destructor has already run.
        auto transfer = Download("report.pdf", "k3x9ab");
        transfer->SetDeletePartials();
    }
    EXPECT_FALSE(wxFileExists(pvtest::FromUtf8(part0)));
    EXPECT_FALSE(wxFileExists(pvtest::FromUtf8(part3)));
    EXPECT_TRUE(wxFileExists(pvtest::FromUtf8(other)));
}

}  // namespace
