// Starting transfers, their parts, new links, pause and resume, finishing and
// errors, against the host double (no service, no threads).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PVFileTransfer.h"
#include "PVLocalNames.h"
#include "PVMiscFunctions.h"
#include "TempDir.h"
#include "TransferTestHost.h"
#include "WxText.h"

namespace {

// Just above the one-part limit the plan always has four parts, so a file of this size exercises
// the whole part logic while the tests write no more than about 4 MiB of part files.
constexpr uint64_t kFourParts = 4194304;  // parts of 1048577, the last 1048573
// The same rounding the plan uses: a quarter of the size plus one byte. Part n therefore starts at
// byte n * 1048577, and the first three parts are each four bytes longer than the last one.
constexpr uint64_t kPart = kFourParts / 4 + 1;
const wxString kUrl = "https://fs1.localhost/get/k3x9ab";

// Base of all the tests below. No worker really runs, so a test plays the worker itself: it starts
// a transfer, takes the recorded request from host.parts, writes the bytes that worker would have
// fetched into the part file, and reports the end through OnWorkerEnded with the recorded worker
// id. What the transfer asked of its surroundings is then read from the host's lists (finished,
// joins, asked, requests and so on). Those lists grow for the whole test, so loops over cases
// clear the ones they count.
class TransferRunTest : public ::testing::Test {
protected:
    // wxConfigBase::Get() is one object for the whole process. Without this, an AutoDownloadAction
    // written by one test would still be there for the next.
    void SetUp() override { wxConfigBase::Get()->DeleteAll(); }

    // The download information is applied before the transfer is handed out, so Start finds an
    // address and a size and goes straight to the parts. The size given here is also the announced
    // one, which is why part files without a record are resumed in tests that use this helper;
    // tests that need the two to differ build the transfer themselves.
    std::unique_ptr<CPVFileTransfer> Download(uint64_t size, const wxString& name = "report.pdf") {
        auto transfer =
            std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                        .Url("k3x9ab")
                                                        .File(name)
                                                        .Destination(pvtest::FromUtf8(temp.Path()))
                                                        .Size(size));
        transfer->ApplyDownloadInfo(kUrl, size, name);
        return transfer;
    }
    // Part files lie beside the target and are named from the local file name, the id and the
    // part's index. A renamed target therefore gets other part files, which this helper does not
    // name.
    std::string Part(int n) const { return temp.File("report.pdf.k3x9ab.part" + std::to_string(n)); }
    // Only the length matters to the transfer: it is what decides where a part resumes and whether
    // it is whole. The bytes themselves are filler.
    void WritePart(int n, uint64_t bytes) const {
        temp.Write("report.pdf.k3x9ab.part" + std::to_string(n), std::string(bytes, 'p'));
    }
    // A fresh four-part download whose first three parts have ended whole
    // while the last one still runs.
    std::unique_ptr<CPVFileTransfer> LastPartRunning() {
        // The list is emptied and the old part files removed so that host.parts[0] to
        // host.parts[3] are exactly parts 0 to 3 of this transfer, each started from its first
        // byte.
        host.parts.clear();
        for (int i = 0; i < 4; ++i) {
            unlink(Part(i).c_str());
        }
        auto transfer = Download(kFourParts);
        transfer->Start();
        // No worker is there to report that bytes are flowing, so the state is set by hand.
        transfer->SetState(CPVFileTransfer::State::Downloading);
        for (int i = 0; i < 3; ++i) {
            // The file has to hold its bytes before the end is reported, because OnWorkerEnded
            // judges the part by the length on disk, not by the worker's "OK". The result is
            // PartReleased and not Finished since part 3 still has its worker.
            WritePart(i, kPart);
            EXPECT_EQ(transfer->OnWorkerEnded(host.parts[static_cast<size_t>(i)].worker.id, 0, "OK"),
                      CPVFileTransfer::WorkerEnd::PartReleased);
        }
        return transfer;
    }
    // The request that started part `first` byte, or null.
    const RecordingTransferHost::StartedPart* StartedAt(uint64_t first, size_t from = 0) const {
        // The search begins at `from` so that a test can skip requests made before some event,
        // such as the first round of starts. The result points into host.parts: use it before
        // another part starts or the list is cleared.
        for (size_t i = from; i < host.parts.size(); ++i) {
            if (host.parts[i].download.first == first) {
                return &host.parts[i];
            }
        }
        return nullptr;
    }

    RecordingTransferHost host;
    pvtest::TempDir temp;
};

// Checks the split at its edges. Up to 1048576 bytes a file is one part; one byte more gives four
// parts of 1048577 / 4 + 1 = 262145 bytes, the last with 1048577 - 3 * 262145 = 262142. The
// lengths must add up to the size exactly, or the joined file would have a gap or an overlap.
TEST_F(TransferRunTest, PartPlans) {
    struct Case {
        uint64_t size;
        int count;
        uint64_t partSize, lastLength;
    };
    // 5368709127 bytes, more than 32 bits can hold, so a plan that narrowed a size or an offset on
    // the way would give wrong lengths here. The parts come to 1342177282 bytes and the last to
    // 1342177281.
    const uint64_t big = (uint64_t(5) << 30) + 7;
    const Case cases[] = {
        {0, 1, 0, 0},
        {1, 1, 1, 1},
        {1048576, 1, 1048576, 1048576},
        {1048577, 4, 262145, 262142},
        {big, 4, big / 4 + 1, big - 3 * (big / 4 + 1)},
    };
    for (const Case& c : cases) {
        auto transfer = Download(c.size);
        EXPECT_EQ(transfer->PlanParts(), c.partSize) << c.size;
        EXPECT_EQ(transfer->GetPartCount(), c.count) << c.size;
        EXPECT_EQ(transfer->PlannedPartLength(c.count - 1), c.lastLength) << c.size;
        uint64_t sum = 0;
        for (int i = 0; i < c.count; ++i) {
            sum += transfer->PlannedPartLength(i);
        }
        EXPECT_EQ(sum, c.size);
    }
}

// Puts part 1 on disk in different states and reads where its request starts. A shorter file is
// continued after its last byte, a full one needs no request, and one longer than planned cannot
// be trusted to be this part, so it is emptied and fetched from the part's first byte. A file that
// cannot be read errors the row and keeps its bytes.
TEST_F(TransferRunTest, EachPartResumesFromItsFileWithAnExplicitRange) {
    struct Case {
        const char* state;
        int64_t bytes;  // -1: no file
        bool unreadable;
        bool starts;
        uint64_t first;
        bool append;
        // The length after Start, with -1 for no file. In the first case it stays -1: starting a
        // part whose file does not exist does not create that file, and the request says not to
        // append.
        int64_t fileAfter;
    };
    const Case cases[] = {
        {"missing", -1, false, true, kPart, false, -1},
        {"empty", 0, false, true, kPart, true, 0},
        {"partial", 100, false, true, kPart + 100, true, 100},
        {"full", static_cast<int64_t>(kPart), false, false, 0, false, static_cast<int64_t>(kPart)},
        {"one byte too long", static_cast<int64_t>(kPart) + 1, false, true, kPart, false, 0},
        {"unreadable", 100, true, false, 0, false, 100},
    };
    for (const Case& c : cases) {
        // Root reads files whatever their mode bits say, so chmod 0 would not make the file
        // unreadable and the case would test nothing.
        if (c.unreadable && geteuid() == 0) {
            continue;
        }
        SCOPED_TRACE(c.state);
        host.parts.clear();
        unlink(Part(1).c_str());
        if (c.bytes >= 0) {
            WritePart(1, static_cast<uint64_t>(c.bytes));
            if (c.unreadable) {
                chmod(Part(1).c_str(), 0);
            }
        }
        auto transfer = Download(kFourParts);
        transfer->Start();
        const RecordingTransferHost::StartedPart* part1 = nullptr;
        // Part 1 is looked up by its path and not by its first byte, so that a wrong offset shows
        // up as a wrong value below and not as a part that never started.
        for (const auto& started : host.parts) {
            if (started.download.partPath == pvtest::FromUtf8(Part(1))) {
                part1 = &started;
            }
        }
        EXPECT_EQ(part1 != nullptr, c.starts);
        if (part1 != nullptr) {
            EXPECT_EQ(part1->download.first, c.first);
            // The range's end is inclusive: for part 1 it is 2 * 1048577 - 1 = 2097153, and it
            // stays the same however many bytes are already on disk.
            EXPECT_EQ(part1->download.last, 2 * kPart - 1);
            EXPECT_EQ(part1->download.append, c.append);
            EXPECT_EQ(part1->download.url, kUrl);
            EXPECT_EQ(part1->rate, transfer->GetRateCell());
        }
        struct stat info {};
        const int64_t after = stat(Part(1).c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
        EXPECT_EQ(after, c.fileAfter);
        EXPECT_EQ(transfer->IsError(), c.unreadable);
        // The last part names its last byte too.
        const auto* last = StartedAt(3 * kPart);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->download.last, kFourParts - 1);
        chmod(Part(1).c_str(), 0600);
        unlink(Part(1).c_str());
    }
}

// Part files are resumed only for the size they were made for, kept in a
// record beside part 0: parts made for another size of the file (it changed
// on the service) start again rather than make a file of two versions. Parts
// without a record (an earlier program's) are kept only when the size the
// row already had (the restored entry's) is not 0 and equals the announced one.
TEST_F(TransferRunTest, PartFilesResumeOnlyForTheSizeTheyWereMadeFor) {
    struct Case {
        const char* state;
        const char* record;   // the record's text, null for none
        uint64_t sizeBefore;  // the row's size before the information came
        bool resumed;
    };
    const Case cases[] = {
        {"recorded for this size", "4194304\n", kFourParts, true},
        {"recorded for this size, restored without a size", "4194304\n", 0, true},
        {"recorded for another size", "4194305\n", kFourParts, false},
        {"record unreadable", "4194304 bytes", kFourParts, false},
        {"no record, the restored size is the announced one", nullptr, kFourParts, true},
        {"no record, no size before", nullptr, 0, false},
    };
    const std::string record = temp.File("report.pdf.k3x9ab.size");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        host.parts.clear();
        for (int i = 0; i < 4; ++i) {
            unlink(Part(i).c_str());
        }
        unlink(record.c_str());
        // Two of the four parts have bytes, so the kept case has to add both up and the dropped
        // case has to discard both.
        WritePart(1, 100);
        WritePart(3, 50);
        if (c.record != nullptr) {
            temp.Write("report.pdf.k3x9ab.size", c.record);
        }
        // Built by hand because the size before the information must differ from the announced one
        // in some cases. The constructor's size stands for the restored entry, and the
        // ApplyDownloadInfo call below brings the announced size.
        auto transfer =
            std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                        .Url("k3x9ab")
                                                        .File("report.pdf")
                                                        .Destination(pvtest::FromUtf8(temp.Path()))
                                                        .Size(c.sizeBefore));
        transfer->ApplyDownloadInfo(kUrl, kFourParts, "report.pdf");
        transfer->Start();
        // No part is whole, so all four are requested whether they resume or not; only their first
        // bytes differ.
        ASSERT_EQ(host.parts.size(), 4U);
        const auto* part1 = StartedAt(c.resumed ? kPart + 100 : kPart);
        ASSERT_NE(part1, nullptr);
        EXPECT_EQ(part1->download.append, c.resumed);
        EXPECT_NE(StartedAt(c.resumed ? 3 * kPart + 50 : 3 * kPart), nullptr);
        EXPECT_EQ(pvtest::ReadFileBytes(record), "4194304\n") << "the record names the size now planned";
        // The resume base counts the bytes found on disk at the start, here 100 + 50 = 150.
        // Dropped parts add nothing to it.
        EXPECT_EQ(transfer->GetResumeBase(), c.resumed ? 150U : 0U);
    }
}

// With three files of 1048577 bytes and a last one of 1048573 nothing is left to fetch. No worker
// would ever end and trigger the finish, so Start itself has to report it, and the resume base is
// the full size because none of the bytes were fetched in this run.
TEST_F(TransferRunTest, AllPartsCompleteOnDiskFinishAtOnce) {
    for (int i = 0; i < 4; ++i) {
        WritePart(i, i < 3 ? kPart : kFourParts - 3 * kPart);
    }
    auto transfer = Download(kFourParts);
    transfer->Start();
    EXPECT_TRUE(host.parts.empty());
    ASSERT_EQ(host.finished.size(), 1u);
    EXPECT_EQ(transfer->GetResumeBase(), kFourParts);
}

// A part file that cannot be opened errors the row with the text as it
// stands, naming the file; the system's reason goes to the debug log beside
// it. A link at the part's name keeps its own refusal.
TEST_F(TransferRunTest, APartFileThatCannotBeOpenedGivesTheRowItsTextAndTheLogItsReason) {
    struct Case {
        const char* what;
        std::function<void(const std::string& part)> plant;
        const char* text;    // what follows the part's path in the row's error
        const char* logged;  // what follows the part's path in the debug log
    };
    const Case cases[] = {
        {"a folder at the part's name",
         [](const std::string& part) { ASSERT_EQ(mkdir(part.c_str(), 0700), 0); }, "", ": Is a directory"},
        {"a link at the part's name",
         [this](const std::string& part) {
             // The link's target does not exist. Opening it for writing in the ordinary way would
             // follow the link and create that other file, which is why the link is refused by
             // name.
             ASSERT_EQ(symlink(temp.File("elsewhere").c_str(), part.c_str()), 0);
         },
         " is a symbolic link, not a part file: it is neither followed nor written through", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.debugLog.clear();
        host.messages.clear();
        // Both calls are needed: rmdir removes the folder the first case leaves and unlink the
        // link the second leaves, while neither can remove the other's kind. A failing call is
        // harmless here.
        rmdir(Part(0).c_str());
        unlink(Part(0).c_str());
        c.plant(Part(0));
        auto transfer = Download(5000);
        transfer->Start();
        ASSERT_TRUE(transfer->IsError()) << transfer->GetStatus();
        EXPECT_EQ(transfer->GetErrorText(),
                  "Unable to create the destination file at " + pvtest::FromUtf8(Part(0)) + c.text);
        // An empty text means the row's own error already gives the whole reason, so no log line
        // is looked for.
        if (*c.logged != '\0') {
            EXPECT_TRUE(host.debugLog.Contains(pvtest::FromUtf8(Part(0)) + c.logged)) << host.debugLog;
        }
    }
    rmdir(Part(0).c_str());
    unlink(Part(0).c_str());
}

// A size of 0 is one the service did not announce: the file is fetched whole
// in one request without a range, and the bytes that arrive are its size, for
// the row and the join; a file that really is empty arrives as 0 bytes.
TEST_F(TransferRunTest, ASizeNotAnnouncedIsFetchedWholeAndTakesTheBytesThatArrived) {
    // The first size lies well above the limit for one part. It must still come as a single part,
    // because the plan was made while the size was unknown.
    for (const uint64_t arrived : {kFourParts + 5, uint64_t{0}}) {
        SCOPED_TRACE(arrived);
        host.parts.clear();
        host.finished.clear();
        host.joins.clear();
        unlink(Part(0).c_str());
        WritePart(0, 10);  // bytes of an earlier run: they are not resumed
        auto transfer = Download(0);
        transfer->Start();
        EXPECT_TRUE(host.finished.empty());
        ASSERT_EQ(host.parts.size(), 1u);
        const PVDownloadPartRequest& request = host.parts[0].download;
        EXPECT_TRUE(request.whole);
        EXPECT_FALSE(request.append);
        EXPECT_EQ(request.fileSize, 0u);
        EXPECT_EQ(request.partPath, pvtest::FromUtf8(Part(0)));
        // Plays the worker: this length, and no announced number, becomes the transfer's size when
        // the end is reported on the next line. With 0 bytes the download still counts as
        // finished.
        WritePart(0, arrived);
        EXPECT_EQ(transfer->OnWorkerEnded(host.parts[0].worker.id, 0, "Download OK"),
                  CPVFileTransfer::WorkerEnd::Finished);
        EXPECT_EQ(transfer->GetSize(), arrived);
        EXPECT_EQ(transfer->GetPartCount(), 1);
        ASSERT_EQ(host.finished.size(), 1u);
        transfer->FinishTransfer(true);
        ASSERT_EQ(host.joins.size(), 1u);
        EXPECT_EQ(host.joins[0].lengths, std::vector<uint64_t>{arrived});
    }

    // An address download whose size nobody gave.
    host.finished.clear();
    // No ApplyDownloadInfo call has gone before, unlike in the loop above, so here the size of 0
    // is not an answer from the service. The row errors at its start and must not be taken for a
    // finished empty file.
    CPVFileTransfer unknown(host, CPVFileTransfer::Download().Url(kUrl).File("k3x9ab").Destination(
                                      pvtest::FromUtf8(temp.Path())));
    unknown.Start();
    EXPECT_TRUE(unknown.IsError());
    EXPECT_TRUE(host.finished.empty());
}

// Runs Start once for each answer to the question about an existing file. Overwriting is only
// passed on as a flag to the join, so the old file keeps its content while the download runs and
// is still there if the download fails.
TEST_F(TransferRunTest, ExistingTargetRuleWhenAsked) {
    host.settings.Write("AutoDownloadAction", "Ask");
    temp.Write("report.pdf", "old");
    // This name is taken too, so the search for a free one has to go on and offer report(2).pdf.
    // The joins are only recorded and write no file, so each case finds the same names taken.
    temp.Write("report(1).pdf", "old");
    struct Case {
        PVExistingTargetChoice choice;
        const char* name;
        bool starts, finished, overwrite;
    };
    const Case cases[] = {
        {PVExistingTargetChoice::Overwrite, "report.pdf", true, false, true},
        {PVExistingTargetChoice::Rename, "report(2).pdf", true, false, false},
        {PVExistingTargetChoice::DontDownload, "report.pdf", false, true, false},
        // The question closed by the session's end: nothing is done, the
        // download stays unfinished and asks again at its next start.
        {PVExistingTargetChoice::Unanswered, "report.pdf", false, false, false},
    };
    for (const Case& c : cases) {
        host.parts.clear();
        host.asked.clear();
        host.sounds.clear();
        host.joins.clear();
        host.choice = c.choice;
        auto transfer = Download(100);
        transfer->Start();
        ASSERT_EQ(host.asked.size(), 1u);
        EXPECT_EQ(host.asked[0].first, "report.pdf");
        EXPECT_EQ(host.asked[0].second, "report(2).pdf");
        // Only the Rename answer changes the local name, and it does so before the parts start,
        // since their files are named after it.
        EXPECT_EQ(transfer->GetLocalFileName().GetFullName(), c.name);
        EXPECT_EQ(!host.parts.empty(), c.starts);
        // Refusing the download counts as finished, so it is not started again. An unanswered
        // question leaves the row unfinished and without an error.
        EXPECT_EQ(transfer->IsFinished(false), c.finished);
        EXPECT_FALSE(transfer->IsError());
        // The old file is never deleted at start.
        EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report.pdf")), "old");
        if (c.starts) {
            // Leaves a whole part 0 for report.pdf behind. The Overwrite case, which needs that
            // part to be requested, therefore has to come first in the table.
            WritePart(0, 100);
            if (c.choice == PVExistingTargetChoice::Rename) {
                // The renamed target's parts carry its new name.
                EXPECT_TRUE(host.parts[0].download.partPath.Contains("report(2).pdf.k3x9ab.part0"));
            }
            transfer->FinishTransfer(true);
            ASSERT_EQ(host.joins.size(), 1u);
            EXPECT_EQ(host.joins[0].overwrite, c.overwrite);
        } else {
            EXPECT_TRUE(host.sounds.empty());
        }
    }
}

// A download whose target and every name the search may try were taken
// while it ran records no name for its join: the join searches itself and
// fails there with the reason, instead of being handed the folder as its
// file.
TEST_F(TransferRunTest, WithoutAFreeNameAtTheFinishTheJoinIsHandedNoName) {
    auto transfer = Download(100);
    transfer->Start();
    ASSERT_EQ(host.parts.size(), 1u);
    WritePart(0, 100);
    // The names are taken only after Start, which found no file in the way and so asked nothing.
    // The conflict first appears when the name for the join is chosen.
    temp.Write("report.pdf", "old");
    // The search gives up after kMostFreeNameTries numbers, so taking exactly report(1) up to that
    // number leaves it nothing. The test follows the constant if the limit changes.
    for (int n = 1; n <= kMostFreeNameTries; ++n) {
        temp.Write("report(" + std::to_string(n) + ").pdf", "old");
    }
    EXPECT_FALSE(transfer->PrepareJoin());
    EXPECT_TRUE(transfer->GetJoinName().empty());
    transfer->FinishTransfer(true);
    ASSERT_EQ(host.joins.size(), 1u);
    EXPECT_FALSE(host.joins[0].overwrite);
    EXPECT_TRUE(host.joins[0].finalPath.empty()) << host.joins[0].finalPath;
}

// With "Ask", a target for which no free name can be told (its path at the
// system's limit, every name the search may try taken) asks nothing: the row
// errors with the reason, and nothing is fetched.
TEST_F(TransferRunTest, AskWithoutAFreeNameErrorsTheRowWithoutAQuestion) {
    host.settings.Write("AutoDownloadAction", "Ask");
    // "/report.pdf" has 11 characters, so the full path comes to PATH_MAX - 1, which with its
    // closing zero just fits. The existing file can be reached, but report(1).pdf is three
    // characters longer and every numbered name fails with ENAMETOOLONG.
    const std::string deep = temp.DeepFolder(PATH_MAX - 1 - std::string("/report.pdf").size());
    pvtest::WriteFileBytes(deep + "/report.pdf", "old");
    ASSERT_EQ(mkdir(temp.File("taken").c_str(), 0700), 0);
    temp.Write("taken/report.pdf", "old");
    for (int n = 1; n <= kMostFreeNameTries; ++n) {
        temp.Write("taken/report(" + std::to_string(n) + ").pdf", "old");
    }
    struct Case {
        const char* what;
        std::string folder;
        int error;
    };
    const Case cases[] = {
        {"a path at the system's limit", deep, ENAMETOOLONG},
        {"every name taken", temp.File("taken"), EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.parts.clear();
        host.asked.clear();
        // Download() always aims at the top of the temporary folder, while these cases need
        // folders of their own, so the transfer is built here.
        CPVFileTransfer transfer(host, CPVFileTransfer::Download()
                                           .Url("k3x9ab")
                                           .File("report.pdf")
                                           .Destination(pvtest::FromUtf8(c.folder))
                                           .Size(100));
        transfer.ApplyDownloadInfo(kUrl, 100, "report.pdf");
        transfer.Start();
        EXPECT_TRUE(host.asked.empty());
        EXPECT_TRUE(host.parts.empty());
        ASSERT_TRUE(transfer.IsError());
        // The two causes differ only in the system's text at the end, so comparing the whole
        // message shows that the search's own error number reached the row.
        EXPECT_EQ(std::string(transfer.GetErrorText().utf8_str()),
                  "No free name can be found beside " + c.folder + "/report.pdf: " + std::strerror(c.error));
        EXPECT_EQ(pvtest::ReadFileBytes(c.folder + "/report.pdf"), "old");
    }
}

// A name the service sent with a zero byte inside is kept whole up to the
// local file, where the zero becomes "_" like any control character.
TEST_F(TransferRunTest, AZeroByteInTheServicesNameBecomesAnUnderscore) {
    auto transfer = std::make_unique<CPVFileTransfer>(
        host,
        CPVFileTransfer::Download().Url("k3x9ab").File("k3x9ab").Destination(pvtest::FromUtf8(temp.Path())));
    // The length is given because a string built from the literal alone would end at the zero
    // byte: 6 characters for "report", one for the zero and 4 for ".exe" make 11. The information
    // replaces the id that served as the file name until then.
    transfer->ApplyDownloadInfo(kUrl, 100, FromUtf8(std::string("report\0.exe", 11)));
    EXPECT_EQ(transfer->GetLocalFileName().GetFullName(), "report_.exe");
}

// The transfers follow the settings their host hands them, whatever the
// program's own configuration says.
TEST_F(TransferRunTest, SettingsComeFromTheHostNotTheProgramConfiguration) {
    temp.Write("report.pdf", "old");
    // The first two cases give the host no setting at all: then nothing is asked and nothing
    // overwritten, although the program's configuration says "Ask" or "Overwrite". The third sets
    // both differently, and the host's value must win.
    const struct {
        const char* programSetting;
        const char* hostSetting;  // null: none
        bool overwrite;
    } cases[] = {
        {"Ask", nullptr, false},
        {"Overwrite", nullptr, false},
        {"Rename", "Overwrite", true},
    };
    for (const auto& c : cases) {
        wxConfigBase::Get()->Write("AutoDownloadAction", c.programSetting);
        host.settings.DeleteAll();
        if (c.hostSetting != nullptr) {
            host.settings.Write("AutoDownloadAction", c.hostSetting);
        }
        host.parts.clear();
        host.joins.clear();
        auto transfer = Download(100);
        transfer->Start();
        EXPECT_TRUE(host.asked.empty()) << c.programSetting;
        ASSERT_EQ(host.parts.size(), 1u) << c.programSetting;
        WritePart(0, 100);
        transfer->FinishTransfer(true);
        ASSERT_EQ(host.joins.size(), 1u) << c.programSetting;
        EXPECT_EQ(host.joins[0].overwrite, c.overwrite) << c.programSetting;
        // A whole part 0 left in place would let the next case's Start finish without a request,
        // and the check for one started part would fail.
        unlink(Part(0).c_str());
    }
}

TEST_F(TransferRunTest, NamesWithoutExtensionAndDottedFoldersGetTheNumberAtTheEnd) {
    // The folder's name has a dot and the file's has none. Looking for the extension in the whole
    // path would find the folder's dot and put the number there, as in v1(1).2/notes.
    ASSERT_EQ(mkdir(temp.File("v1.2").c_str(), 0700), 0);
    temp.Write("v1.2/notes", "old");
    host.settings.Write("AutoDownloadAction", "Ask");
    host.choice = PVExistingTargetChoice::Rename;
    auto transfer =
        std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                    .Url("k3x9ab")
                                                    .File("notes")
                                                    .Destination(pvtest::FromUtf8(temp.File("v1.2")))
                                                    .Size(10));
    transfer->ApplyDownloadInfo(kUrl, 10, "notes");
    transfer->Start();
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].second, "notes(1)");
}

// When a link expires for several parts, only the first asks the service and the others wait for
// the same answer. The new link then restarts just the waiting parts; the two that still run are
// left alone.
TEST_F(TransferRunTest, PartsWaitingForANewLinkAskOnceAndRestartFromTheirFiles) {
    auto transfer = Download(kFourParts);
    transfer->Start();
    ASSERT_EQ(host.parts.size(), 4u);
    transfer->SetState(CPVFileTransfer::State::Downloading);
    const uint64_t baseBefore = transfer->GetResumeBase();
    // Written after the start, so these bytes count as fetched in this run. They set where the
    // parts continue, 1048577 + 500 and 2097154 + 700, but must not move the resume base.
    WritePart(1, 500);
    WritePart(2, 700);
    // Drops whatever was requested up to here, so that the count below covers only what the
    // expired links cause.
    host.requests.clear();
    EXPECT_EQ(transfer->OnWorkerEnded(host.parts[1].worker.id, 404, "get new link"),
              CPVFileTransfer::WorkerEnd::NewLinkAsked);
    EXPECT_EQ(transfer->OnWorkerEnded(host.parts[2].worker.id, 404, "get new link"),
              CPVFileTransfer::WorkerEnd::NewLinkAwaited);
    EXPECT_EQ(host.RequestsOf("download-info").size(), 1u);
    EXPECT_EQ(transfer->GetPart(1).state, WFNL_MARKER);
    EXPECT_TRUE(transfer->IsWFNLPending());

    const size_t before = host.parts.size();
    transfer->ApplyDownloadInfo("https://fs2.localhost/new", kFourParts, "report.pdf");
    ASSERT_EQ(host.parts.size(), before + 2);
    // Searching from `before` passes over the four requests of the first start, so a match can
    // only be a request made because of the new link.
    const auto* one = StartedAt(kPart + 500, before);
    const auto* two = StartedAt(2 * kPart + 700, before);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(one->download.append);
    EXPECT_EQ(one->download.url, "https://fs2.localhost/new");
    EXPECT_EQ(transfer->GetPart(1).transferred, 500u);
    // Bytes already fetched in this run are counted once, not again.
    EXPECT_EQ(transfer->GetResumeBase(), baseBefore);
    EXPECT_FALSE(transfer->IsWFNLPending());
    EXPECT_TRUE(transfer->IsDownloading());
}

// The same 404 with the same text leads to different results, depending on whether the part ran
// with the link the transfer has now. A part that ended on an older link restarts at the current
// one without a request. Asking again there would throw away a link that is still good.
TEST_F(TransferRunTest, APartMeetingAnExpiredLinkAfterTheNewOneArrivedTakesItWithoutAsking) {
    auto transfer = Download(kFourParts);
    transfer->Start();
    ASSERT_EQ(host.parts.size(), 4u);
    transfer->SetState(CPVFileTransfer::State::Downloading);
    WritePart(3, 300);
    host.requests.clear();
    ASSERT_EQ(transfer->OnWorkerEnded(host.parts[0].worker.id, 404, "get new link"),
              CPVFileTransfer::WorkerEnd::NewLinkAsked);
    transfer->ApplyDownloadInfo("https://fs2.localhost/new", kFourParts, "report.pdf");
    // The fifth request is part 0, restarted at the new link. Parts 1 to 3 still run with the old
    // one.
    ASSERT_EQ(host.parts.size(), 5u);

    // Part 3 still ran with the old link when the new one came.
    EXPECT_EQ(transfer->OnWorkerEnded(host.parts[3].worker.id, 404, "get new link"),
              CPVFileTransfer::WorkerEnd::NewerLinkTaken);
    EXPECT_EQ(host.RequestsOf("download-info").size(), 1u);
    ASSERT_EQ(host.parts.size(), 6u);
    EXPECT_EQ(host.parts[5].download.url, "https://fs2.localhost/new");
    EXPECT_EQ(host.parts[5].download.first, 3 * kPart + 300);
    EXPECT_TRUE(host.parts[5].download.append);
    EXPECT_FALSE(transfer->IsWFNLPending());

    // The new link expiring in its turn is asked for again, once.
    EXPECT_EQ(transfer->OnWorkerEnded(host.parts[5].worker.id, 404, "get new link"),
              CPVFileTransfer::WorkerEnd::NewLinkAsked);
    EXPECT_EQ(transfer->OnWorkerEnded(host.parts[4].worker.id, 404, "get new link"),
              CPVFileTransfer::WorkerEnd::NewLinkAwaited);
    EXPECT_EQ(host.RequestsOf("download-info").size(), 2u);
}

// A part may get three new links, and the fourth refusal errors the transfer; without a limit a
// dead file would be asked for for ever. The start and three restarts make the four recorded
// requests.
TEST_F(TransferRunTest, AFourthNewLinkForOnePartErrorsTheTransfer) {
    auto transfer = Download(100);
    transfer->Start();
    transfer->SetState(CPVFileTransfer::State::Downloading);
    for (int round = 0; round < 3; ++round) {
        // The newest request is the running one, since each round's link restarted the single part
        // under a new worker id.
        ASSERT_EQ(transfer->OnWorkerEnded(host.parts.back().worker.id, 404, "get new link"),
                  CPVFileTransfer::WorkerEnd::NewLinkAsked)
            << round;
        transfer->ApplyDownloadInfo(kUrl, 100, "report.pdf");
    }
    EXPECT_EQ(host.parts.size(), 4u);
    EXPECT_EQ(transfer->OnWorkerEnded(host.parts.back().worker.id, 404, "get new link"),
              CPVFileTransfer::WorkerEnd::Failed);
    EXPECT_TRUE(transfer->IsError());
    EXPECT_TRUE(transfer->GetErrorText().Contains("Unable to get a valid download link"));
}

// The answer to a link request can arrive after the user has paused. Pausing therefore clears the
// part's wait, so that the late link finds no part to start and the row stays paused.
TEST_F(TransferRunTest, APausedTransfersNewLinkStartsNothing) {
    auto transfer = Download(kFourParts);
    transfer->Start();
    transfer->SetState(CPVFileTransfer::State::Downloading);
    transfer->OnWorkerEnded(host.parts[0].worker.id, 404, "get new link");
    transfer->Pause();
    EXPECT_EQ(transfer->GetPart(0).state, PVPartState::Empty);
    EXPECT_FALSE(transfer->IsWFNLPending());
    const size_t before = host.parts.size();
    transfer->ApplyDownloadInfo("https://fs2.localhost/new", kFourParts, "report.pdf");
    EXPECT_EQ(host.parts.size(), before);
    EXPECT_TRUE(transfer->IsPaused());
}

// A cancelled worker can still write until it has reported its end. Resuming therefore starts
// nothing while the slots are taken, and each part begins again when its own worker's end comes
// in. Two workers on one part file would mix their bytes.
TEST_F(TransferRunTest, AResumeWhileOldWorkersRunStartsEachPartOnlyWhenItsSlotIsFree) {
    auto transfer = Download(kFourParts);
    transfer->Start();
    transfer->SetState(CPVFileTransfer::State::Downloading);
    ASSERT_EQ(host.parts.size(), 4u);
    transfer->Pause();
    for (const auto& part : host.parts) {
        EXPECT_TRUE(part.worker.control->IsCancelled());
    }
    transfer->Resume();
    // No second writer: the cancelled workers have not reported yet.
    EXPECT_EQ(host.parts.size(), 4u);
    EXPECT_TRUE(transfer->IsConnecting());
    // The old worker's last bytes have to be in the file before its end is reported, as the
    // restart reads its offset from there.
    WritePart(2, 300);
    // The result is 404 here as well as for an expired link; it is the message that tells a pause
    // from a request for a new link.
    EXPECT_EQ(transfer->OnWorkerEnded(host.parts[2].worker.id, 404, "file paused ok"),
              CPVFileTransfer::WorkerEnd::Paused);
    ASSERT_EQ(host.parts.size(), 5u);
    EXPECT_EQ(host.parts[4].download.first, 2 * kPart + 300);
    EXPECT_TRUE(host.parts[4].download.append);
}

// Every case ends the last worker with the same success code and differs only in part 3's length.
// Too few bytes are fetched again unless the row is paused, while too many cannot be put right by
// fetching more, so they error it.
TEST_F(TransferRunTest, ADownloadFinishesOnlyWhenEveryPartHasItsBytes) {
    struct Case {
        const char* what;
        bool paused;
        int64_t lastPart;  // bytes in part 3 when the last worker ends
        CPVFileTransfer::WorkerEnd end;
        bool restarts;
    };
    const int64_t lastLength = static_cast<int64_t>(kFourParts - 3 * kPart);
    const Case cases[] = {
        {"whole", false, lastLength, CPVFileTransfer::WorkerEnd::Finished, false},
        {"short while paused", true, 10, CPVFileTransfer::WorkerEnd::PartReleased, false},
        {"short while running", false, 10, CPVFileTransfer::WorkerEnd::PartReleased, true},
        {"longer than planned", false, lastLength + 1, CPVFileTransfer::WorkerEnd::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.finished.clear();
        auto transfer = LastPartRunning();
        if (c.paused) {
            transfer->Pause();
        }
        WritePart(3, static_cast<uint64_t>(c.lastPart));
        EXPECT_EQ(transfer->OnWorkerEnded(host.parts[3].worker.id, 0, "OK"), c.end);
        EXPECT_EQ(host.finished.size(), c.end == CPVFileTransfer::WorkerEnd::Finished ? 1u : 0u);
        EXPECT_EQ(host.parts.size(), c.restarts ? 5u : 4u);
        if (c.restarts) {
            // The restart goes on after the ten bytes in the file, at 3145731 + 10 = 3145741, and
            // does not fetch the part again from its beginning.
            EXPECT_EQ(host.parts[4].download.first, 3 * kPart + 10);
        }
    }
}

// Three ends in a row without a new byte error the transfer, and any new byte starts the count
// afresh. In the first case run 1 brings 10 bytes and runs 2 to 4 bring none, so run 4 fails. With
// nothing ever written the third run already fails. In the middle case 11 and 12 each arrive after
// only two empty runs.
TEST_F(TransferRunTest, APartThatKeepsEndingShortWithoutANewByteErrorsAndKeepsItsFile) {
    struct Case {
        const char* what;
        std::vector<uint64_t> lengths;  // part 3's bytes after each run
        int errorsAfter;                // the run after which the transfer errors, 0: never
    };
    const Case cases[] = {
        {"no new byte", {10, 10, 10, 10, 10}, 4},
        {"a new byte now and then", {10, 10, 10, 11, 11, 11, 12}, 0},
        {"nothing ever", {0, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto transfer = LastPartRunning();
        int run = 0;
        // Each length is the file's total after that run, not what the run added, so two equal
        // numbers in a row mean a run that brought nothing.
        for (const uint64_t length : c.lengths) {
            ++run;
            WritePart(3, length);
            const CPVFileTransfer::WorkerEnd end =
                transfer->OnWorkerEnded(host.parts.back().worker.id, 0, "OK");
            if (run == c.errorsAfter) {
                EXPECT_EQ(end, CPVFileTransfer::WorkerEnd::Failed);
                break;
            }
            ASSERT_EQ(end, CPVFileTransfer::WorkerEnd::PartReleased) << "run " << run;
            // A released part is started again at once, from the bytes now on disk, so the newest
            // request is the next run in the table.
            EXPECT_EQ(host.parts.back().download.first, 3 * kPart + length) << "run " << run;
        }
        EXPECT_EQ(transfer->IsError(), c.errorsAfter != 0);
        // Nothing was on disk when the run began: its bytes all count towards the speed.
        EXPECT_EQ(transfer->GetResumeBase(), 0u);
        if (c.errorsAfter != 0) {
            EXPECT_TRUE(transfer->GetErrorText().Contains("short")) << transfer->GetErrorText();
            // Four first starts and one restart after each run but the failing one: 4 + (4 - 1) =
            // 7 in the first case and 4 + (3 - 1) = 6 in the last. A failing run that still
            // restarted the part would make one more.
            EXPECT_EQ(host.parts.size(), 3u + static_cast<size_t>(c.errorsAfter));
            // The error leaves the part files in place, so a later start can go on from them.
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(wxFileExists(pvtest::FromUtf8(Part(i)))) << i;
            }
        }
    }
}

// Checks which text the user gets for a worker's result. Some messages are passed on as they are,
// such as the one for the destination file or the address of a redirect, and others are replaced
// by a general text. Whatever the failure, the part's slot must be free afterwards, or a later
// start could not use it.
TEST_F(TransferRunTest, WorkerFailuresBecomeTheTransfersError) {
    struct Case {
        int result;
        const char* message;
        const char* contains;
    };
    const Case cases[] = {
        {401, "Can't open destination file", "Can't open destination file"},
        {408, "timeout", "timed out"},
        {409, "Error: Internal error", "internal error"},
        {500, "boom", "connection to the Parcelvia server failed"},
        {404, "redirect outside: https://elsewhere.example/x", "https://elsewhere.example/x"},
    };
    for (const Case& c : cases) {
        auto transfer = Download(100);
        transfer->Start();
        transfer->SetState(CPVFileTransfer::State::Downloading);
        // The requests of earlier cases stay in the list, so the newest one is this transfer's
        // worker.
        transfer->OnWorkerEnded(host.parts.back().worker.id, c.result, c.message);
        EXPECT_TRUE(transfer->IsError()) << c.message;
        EXPECT_TRUE(transfer->GetErrorText().Contains(c.contains)) << transfer->GetErrorText();
        EXPECT_EQ(transfer->GetPart(0).state, PVPartState::Empty);
    }
}

TEST_F(TransferRunTest, FirstErrorIsKeptAndTheExitCodeOnlyAboveNinetyEightPercent) {
    struct Case {
        uint64_t done;
        int exitCodes;
    };
    // 980 of 1000 bytes is exactly 98 percent and sets no exit code; 981 is the first count above
    // it.
    for (const Case c : {Case{980, 0}, Case{981, 1}}) {
        host.exitCodeSets = 0;
        host.sounds.clear();
        auto transfer = Download(1000);
        transfer->SetState(CPVFileTransfer::State::Connecting);
        transfer->UpdateTempData(1, host.clock);
        transfer->UpdateTempData(c.done, host.clock + 1);
        transfer->SetError("first");
        // A second error changes neither the text nor the number of sounds. The cause that came
        // first is kept, as later errors are often only its consequences.
        transfer->SetError("second");
        EXPECT_EQ(transfer->GetErrorText(), "first");
        EXPECT_EQ(host.exitCodeSets, c.exitCodes) << c.done;
        EXPECT_EQ(host.sounds, std::vector<wxString>{"SoundTransferErrored"});
    }
}

// The clock is the host's and is moved by hand, so no test waits. Two minutes give a resume time
// 120 seconds ahead, and the retry is due only once the clock has passed that time: at exactly 120
// the row already shows "Resuming..." but is not queued until second 121.
TEST_F(TransferRunTest, ErroredTransfersResumeAutomaticallyOnTheClock) {
    host.autoResume = true;
    host.resumeMinutes = 2;
    auto transfer = Download(1000);
    transfer->SetError("broken");
    EXPECT_EQ(transfer->GetResumeTime(), host.clock + 120);
    EXPECT_EQ(transfer->GetDisplayName(true, false), "[Resume in " + FormatDuration(120) + "] report.pdf");
    host.clock += 120;
    EXPECT_FALSE(transfer->CheckAutoResume());
    EXPECT_EQ(transfer->GetDisplayName(true, false), "[Resuming...] report.pdf");
    host.clock += 1;
    EXPECT_TRUE(transfer->CheckAutoResume());
    EXPECT_TRUE(transfer->IsQueued());
    EXPECT_TRUE(transfer->GetErrorText().empty());
    // Without automatic resuming no time is planned.
    host.autoResume = false;
    transfer->SetError("again");
    EXPECT_EQ(transfer->GetResumeTime(), 0);
    EXPECT_FALSE(transfer->CheckAutoResume());
}

// The error box's loop runs the retries: a row retried and failing again
// while its box is still open says so in the activity log only, so that the
// boxes of a dead link do not pile up one per retry. Once the box is closed,
// the next failure shows one again.
TEST_F(TransferRunTest, ARowRetriedWhileItsErrorBoxIsOpenShowsNoSecondBox) {
    host.autoResume = true;
    // The resume time is then the moment of the error itself. As the clock has to be past it, the
    // first tick only moves the clock and the second queues the row.
    host.resumeMinutes = 0;
    auto transfer = Download(1000);
    // The list's ticks until the errored row is queued again, then its failure.
    const auto retryAndFail = [&] {
        // Bounded, so that a row which never resumes fails the assertion below and does not hang
        // the test.
        for (int tick = 0; tick < 5 && !transfer->CheckAutoResume(); ++tick) {
            host.clock += 1;
        }
        ASSERT_TRUE(transfer->IsQueued());
        transfer->SetError("File not found");
    };
    // Called from inside SetError while the box is open, which is how a real box's event loop
    // would let the list's timer retry the row. The calls to SetError are thus nested in the first
    // one.
    host.whileBoxShows = [&] {
        for (int retry = 0; retry < 3; ++retry) {
            retryAndFail();
        }
    };
    transfer->SetError("File not found");
    retryAndFail();
    std::vector<bool> popups;
    for (const auto& message : host.messages) {
        EXPECT_TRUE(message.first.EndsWith("failed with error:\n\nFile not found")) << message.first;
        popups.push_back(message.second);
    }
    // The outer error shows the box, the three nested failures are only logged, and the one after
    // the box has closed shows a box again.
    EXPECT_EQ(popups, (std::vector<bool>{true, false, false, false, true}));
    EXPECT_TRUE(transfer->IsError());
}

// The transfer has no information yet and no worker to stop. Pausing must leave its state as it
// was, or the row would lose its place in getting the information.
TEST_F(TransferRunTest, PausingATransferThatOnlyGetsInfoDoesNothing) {
    CPVFileTransfer transfer(host, CPVFileTransfer::Download().Url("k3x9ab").File("k3x9ab").Destination(
                                       pvtest::FromUtf8(temp.Path())));
    transfer.Pause();
    EXPECT_EQ(transfer.GetStatus(), "Getting info");
}

// The id becomes part of each part file's name. An address given as the id contains slashes, which
// would turn the name into a path through folders, so the start is refused before anything is
// requested.
TEST_F(TransferRunTest, IdsThatCannotNameAPartFileErrorClearly) {
    CPVFileTransfer transfer(host, CPVFileTransfer::Download()
                                       .Url("https://fs1.localhost/x")
                                       .File("x.bin")
                                       .Destination(pvtest::FromUtf8(temp.Path()))
                                       .Size(100));
    transfer.Start();
    EXPECT_TRUE(transfer.IsError());
    EXPECT_TRUE(transfer.GetErrorText().Contains("cannot name a local part file"));
    EXPECT_TRUE(host.parts.empty());
}

TEST_F(TransferRunTest, UploadStartsAtItsResumePointWithTheSameAddress) {
    const std::string path = temp.Write("up.bin", std::string(5000, 'u'));
    CPVFileTransfer transfer(host, CPVFileTransfer::Upload().Path(pvtest::FromUtf8(path)).Destination("0"));
    transfer.Start();
    ASSERT_EQ(host.RequestsOf("upload-info").size(), 1u);
    EXPECT_EQ(host.queuedUploads, std::vector<wxString>{pvtest::FromUtf8(path)});
    // The file has 5000 bytes and the service allows 4999. The upload below is allowed exactly
    // 5000 and starts, so the limit itself is still permitted.
    transfer.ApplyUploadInfo("https://fs1.localhost/up?x=1", 4999, "UP1", "");
    EXPECT_TRUE(transfer.IsError());  // one byte too big
    EXPECT_TRUE(transfer.GetErrorText().Contains("bigger than the maximum size"));

    CPVFileTransfer ok(host, CPVFileTransfer::Upload().Path(pvtest::FromUtf8(path)).Destination("0"));
    ok.Start();
    ok.ApplyUploadInfo("https://fs1.localhost/up?x=1", 5000, "UP1", "");
    ASSERT_EQ(host.parts.size(), 1u);
    EXPECT_EQ(host.parts[0].upload.offset, 0u);
    // Kept for comparison after the resume: the size field is added to the address once, when it
    // arrives, and the resumed upload must use the stored address without adding it again or
    // asking for another.
    const wxString address = host.parts[0].upload.url;
    EXPECT_TRUE(address.Contains("&MAX_FILE_SIZE=")) << address;
    ok.UpdateTempData(1, host.clock);
    ok.UpdateTempData(2000, host.clock + 1);
    ok.Pause();
    ok.OnWorkerEnded(host.parts[0].worker.id, 404, "file paused ok");
    ok.Resume();
    ASSERT_EQ(host.parts.size(), 2u);
    // Compared with the transfer's own count and not with a fixed number, as that count is what a
    // resumed upload starts from.
    EXPECT_EQ(host.parts[1].upload.offset, ok.GetTransferred());
    EXPECT_EQ(host.parts[1].upload.url, address);
}

// The upload address is saved once, when it arrives and before a byte goes
// there; progress saves nothing. A start at an address used before asks the
// service's count first, whatever the offset.
TEST_F(TransferRunTest, AnUploadIsSavedWhenItsAddressArrivesNotByItsProgress) {
    const std::string path = temp.Write("up.bin", std::string(5000, 'u'));
    CPVFileTransfer transfer(host, CPVFileTransfer::Upload().Path(pvtest::FromUtf8(path)).Destination("0"));
    transfer.Start();
    EXPECT_TRUE(host.resumePointSaves.empty());
    transfer.ApplyUploadInfo("https://fs1.localhost/up?x=1", 5000, "UP1", "");
    ASSERT_EQ(host.resumePointSaves.size(), 1u);
    const RecordingTransferHost::ResumePointSave& saved = host.resumePointSaves[0];
    EXPECT_EQ(saved.transfer, &transfer);
    EXPECT_TRUE(saved.url.StartsWith("https://fs1.localhost/up?x=1&MAX_FILE_SIZE=")) << saved.url;
    EXPECT_EQ(saved.transferred, 0u);
    // The host notes how many parts had started at each save. Zero shows that the address was
    // stored first, so a program that stops during the upload still knows where its bytes went.
    EXPECT_EQ(saved.partsStarted, 0u) << "saved after the upload had started";
    ASSERT_EQ(host.parts.size(), 1u);
    EXPECT_EQ(host.parts[0].upload.url, saved.url);
    EXPECT_FALSE(host.parts[0].upload.askCountFirst) << "a new address holds nothing yet";

    transfer.UpdateThreadProgress(host.parts[0].worker.id, 1000, host.clock + 1);
    transfer.UpdateThreadProgress(host.parts[0].worker.id, 2000, host.clock + 2);
    EXPECT_EQ(host.resumePointSaves.size(), 1u);
    ASSERT_NE(transfer.GetTransferred(), 0u);
    // Then paused before any progress was counted: the service may hold
    // bytes all the same.
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "bytes counted" : "none counted");
        if (!counted) {
            transfer.SetResumePoint(0, saved.url);
        }
        // Read before the pause, so that a pause or a worker's end that changed the count would
        // show in the offset.
        const uint64_t done = transfer.GetTransferred();
        transfer.Pause();
        transfer.OnWorkerEnded(host.parts.back().worker.id, 404, "file paused ok");
        transfer.Resume();
        EXPECT_EQ(host.parts.back().upload.offset, done);
        // True even at offset 0 in the second round. The address decides whether the service is
        // asked, since bytes can have reached it without having been counted here.
        EXPECT_TRUE(host.parts.back().upload.askCountFirst);
        EXPECT_EQ(host.parts.back().upload.url, saved.url);
    }
    EXPECT_EQ(host.resumePointSaves.size(), 1u);
    EXPECT_EQ(host.RequestsOf("upload-info").size(), 1u);
}

// An upload whose address the service no longer takes (it knows it no more,
// or it expired) asks for a new one once and starts again from byte 0, with
// its resume point reset; only a second refusal errors it. Other failures
// error it at once.
TEST_F(TransferRunTest, AnUploadWhoseAddressIsRefusedStartsAgainOnceAtANewOne) {
    // The shape of a worker's failure text: the service's own code stands at the end of the last
    // line. The worker's result is 404 for all of these, even for a 500 from the service, so only
    // the text can tell a refused address from another failure.
    const wxString failed =
        "file transfer failed\nHttp code: %i\nResponse from server: Curl error text: HTTP "
        "response code said error\n\n -> Server responded with error code %i";
    struct Case {
        const char* what;
        int result;
        wxString message;
        bool refused;
    };
    // Codes 404, 410 and 416 in the text mean that the address is no longer taken. A server error
    // or a timeout says nothing about the address, so those rows error and do not give up the
    // bytes already sent.
    const Case cases[] = {
        {"unknown address", 404, wxString::Format(failed, 404, 404), true},
        {"gone", 404, wxString::Format(failed, 410, 410), true},
        {"expired", 404, "upload link expired\n -> Server responded with error code 416", true},
        {"server error", 404, wxString::Format(failed, 500, 500), false},
        {"timeout", 408, "timeout", false},
    };
    const wxString old = "https://fs1.localhost/upload?u=old&MAX_FILE_SIZE=0&userfile=up.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.parts.clear();
        host.requests.clear();
        host.queuedUploads.clear();
        host.resumePointSaves.clear();
        host.debugLog.clear();
        const std::string path = temp.Write("up.bin", std::string(5000, 'u'));
        CPVFileTransfer transfer(host,
                                 CPVFileTransfer::Upload().Path(pvtest::FromUtf8(path)).Destination("0"));
        // Stands for an upload restored from an earlier run: it has an address and 3000 bytes
        // sent, so its start goes straight to that address and requests no new one.
        transfer.SetUploadResume(pvtest::FromUtf8(path), old, false, 3000);
        transfer.SetState(CPVFileTransfer::State::Queued);
        transfer.Start();
        ASSERT_EQ(host.parts.size(), 1u);
        EXPECT_EQ(host.parts[0].upload.offset, 3000u);
        EXPECT_TRUE(host.RequestsOf("upload-info").empty());

        const CPVFileTransfer::WorkerEnd end =
            transfer.OnWorkerEnded(host.parts[0].worker.id, c.result, c.message);
        if (!c.refused) {
            EXPECT_EQ(end, CPVFileTransfer::WorkerEnd::Failed);
            EXPECT_TRUE(transfer.IsError());
            EXPECT_TRUE(host.RequestsOf("upload-info").empty());
            continue;
        }
        EXPECT_EQ(end, CPVFileTransfer::WorkerEnd::NewUploadAddressAsked);
        EXPECT_FALSE(transfer.IsError());
        EXPECT_TRUE(transfer.IsConnecting());
        EXPECT_EQ(transfer.GetTransferred(), 0u);
        // With the old address gone, the entry's address is the local path again, as for an upload
        // that has none yet. A save at this moment must not bring the refused address back.
        EXPECT_EQ(transfer.GetInfo().GetUrl(), pvtest::FromUtf8(path))
            << "the refused address would be saved";
        EXPECT_EQ(host.RequestsOf("upload-info").size(), 1u);
        EXPECT_EQ(host.queuedUploads, std::vector<wxString>{pvtest::FromUtf8(path)});
        // The log line quotes only the last line of the worker's message, trimmed, which is where
        // the service's code stands.
        EXPECT_TRUE(host.debugLog.Contains("The service no longer takes the upload address of " +
                                           pvtest::FromUtf8(path) + " (" +
                                           c.message.AfterLast('\n').Strip(wxString::both) +
                                           "): asking for a new one; the upload starts again from byte 0\n"))
            << host.debugLog;

        // The maximum size of 0 sets no limit: the 5000-byte file is accepted and the upload
        // starts.
        transfer.ApplyUploadInfo("https://fs1.localhost/upload?u=new", 0, "new", "");
        ASSERT_EQ(host.parts.size(), 2u);
        EXPECT_EQ(host.parts[1].upload.offset, 0u);
        // Nothing has been sent to this address yet, so there is no count to ask for, unlike at
        // the restart further down.
        EXPECT_FALSE(host.parts[1].upload.askCountFirst);
        EXPECT_TRUE(host.parts[1].upload.url.StartsWith("https://fs1.localhost/upload?u=new"));
        ASSERT_EQ(host.resumePointSaves.size(), 1u);
        EXPECT_EQ(host.resumePointSaves[0].url, host.parts[1].upload.url);
        EXPECT_EQ(host.resumePointSaves[0].transferred, 0u);

        // Refused again: the row errors.
        EXPECT_EQ(transfer.OnWorkerEnded(host.parts[1].worker.id, c.result, c.message),
                  CPVFileTransfer::WorkerEnd::Failed);
        EXPECT_TRUE(transfer.IsError());
        EXPECT_TRUE(transfer.GetErrorText().Contains("connection to the Parcelvia server failed"))
            << transfer.GetErrorText();
        EXPECT_EQ(host.RequestsOf("upload-info").size(), 1u);

        // A later start (the automatic resume, the user) may ask once more.
        transfer.SetState(CPVFileTransfer::State::Queued);
        transfer.Start();
        ASSERT_EQ(host.parts.size(), 3u);
        EXPECT_TRUE(host.parts[2].upload.askCountFirst);
        EXPECT_EQ(transfer.OnWorkerEnded(host.parts[2].worker.id, c.result, c.message),
                  CPVFileTransfer::WorkerEnd::NewUploadAddressAsked);
        EXPECT_EQ(host.RequestsOf("upload-info").size(), 2u);
    }
}

// The token in the address is what lets someone write to this upload, and debug logs get passed
// around. The log therefore shows the address with the value of u masked, while the request keeps
// the real one.
TEST_F(TransferRunTest, TheUploadAddressReachesTheDebugLogWithItsTokenMasked) {
    const std::string path = temp.Write("up.bin", std::string(5000, 'u'));
    CPVFileTransfer transfer(host, CPVFileTransfer::Upload().Path(pvtest::FromUtf8(path)).Destination("0"));
    transfer.Start();
    transfer.ApplyUploadInfo("https://fs1.localhost:4443/upload?u=up-s3cret-id", 5000, "up-s3cret-id", "");
    ASSERT_EQ(host.parts.size(), 1u);
    EXPECT_TRUE(host.parts[0].upload.url.Contains("u=up-s3cret-id")) << "only the log line is masked";
    EXPECT_TRUE(host.debugLog.Contains("Using upload url https://fs1.localhost:4443/upload?u=********&"))
        << host.debugLog;
    // Looks for the token anywhere in the log, so a different line that wrote it out would fail
    // the test too.
    EXPECT_FALSE(host.debugLog.Contains("up-s3cret-id")) << host.debugLog;
}

// A pipe has a size of 0 like an empty file, and the error has to say which of the two it is.
// Opening a pipe for reading in the ordinary way waits until someone writes to it, so a check that
// did so before looking at the file's type would hang this test.
TEST_F(TransferRunTest, EmptyUploadFailsAtStartNamingTheReason) {
    const std::string fifo = temp.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CPVFileTransfer transfer(host, CPVFileTransfer::Upload().Path(pvtest::FromUtf8(fifo)).Destination("0"));
    transfer.Start();
    transfer.ApplyUploadInfo("https://fs1.localhost/up", 1000, "UP1", "");
    EXPECT_TRUE(transfer.IsError());
    EXPECT_TRUE(transfer.GetErrorText().Contains("file is empty")) << transfer.GetErrorText();
    EXPECT_TRUE(transfer.GetErrorText().Contains("not a regular file")) << transfer.GetErrorText();
    EXPECT_TRUE(host.parts.empty());
}

}  // namespace
