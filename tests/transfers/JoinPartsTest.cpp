// Joining part files into the final file, in temporary folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/filefn.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PVAPIEvent.h"
#include "PVJoinParts.h"
#include "PVJoinPartsThread.h"
#include "PVLocalNames.h"
#include "PVPartSizeRecord.h"
#include "TempDir.h"
#include "WxText.h"

namespace {

// Distinct bytes per part, so that order and content are checked.
std::string PartBytes(int n, uint64_t length) {
    std::string bytes(length, '\0');
    for (uint64_t i = 0; i < length; ++i) {
        // The first letter moves on by 7 for each part: part 0 starts at 'a', part 1 at 'h', part
        // 2 at 'o', part 3 at 'v'. Parts joined in the wrong order, or bytes left out between
        // them, therefore no longer match the expected text.
        bytes[i] = static_cast<char>('a' + (n * 7 + i) % 26);
    }
    return bytes;
}

// Fixture with one temporary folder per test. Parts() lays out the part files and the size record
// of a download and remembers in `expected` what the joined file must hold; the test then damages
// or blocks something, calls JoinParts() and looks at the folder.
class JoinPartsTest : public ::testing::Test {
protected:
    // Writes the parts of `lengths` for target "name" and answers the request.
    PVJoinRequest Parts(const std::string& name, const std::vector<uint64_t>& lengths) {
        PVJoinRequest request;
        request.target = pvtest::FromUtf8(temp.File(name));
        // The id is the same in every call, so a second Parts() for the same target writes to the
        // same part names. A test that needs two requests side by side has to build the other one
        // by hand.
        request.id = "k3x9ab";
        request.lengths = lengths;
        // `expected` describes the latest call only. A test that goes on to another set of parts
        // must copy it first.
        expected.clear();
        pvtest::WriteFileBytes(std::string(PartSizeRecordPath(request.target, request.id).utf8_str()),
                               "size\n");
        for (size_t n = 0; n < lengths.size(); ++n) {
            const std::string bytes = PartBytes(static_cast<int>(n), lengths[n]);
            pvtest::WriteFileBytes(PartPath(request, static_cast<int>(n)), bytes);
            expected += bytes;
        }
        return request;
    }
    std::string PartPath(const PVJoinRequest& request, int n) const {
        return std::string(PartFilePath(request.target, request.id, n).utf8_str());
    }
    // Looks only at whether the files are there, not at their bytes. Tests that care about a
    // half-done append compare part 0's content separately.
    bool AllPartsKept(const PVJoinRequest& request) const {
        for (size_t n = 0; n < request.lengths.size(); ++n) {
            if (!wxFileExists(PartFilePath(request.target, request.id, static_cast<int>(n)))) {
                return false;
            }
        }
        return true;
    }

    pvtest::TempDir temp;
    std::string expected;
};

TEST_F(JoinPartsTest, OneAndFourPartsBecomeTheFileAndThePartsGo) {
    // One part, four parts of 1197 bytes together, and one empty part, which must still give a
    // file, of 0 bytes.
    for (const std::vector<uint64_t>& lengths :
         {std::vector<uint64_t>{1000}, std::vector<uint64_t>{300, 300, 300, 297}, std::vector<uint64_t>{0}}) {
        const PVJoinRequest request = Parts("file.bin", lengths);
        const PVJoinResult result = JoinParts(request);
        EXPECT_EQ(result.outcome, PVJoinOutcome::Joined) << result.log;
        EXPECT_EQ(result.path, request.target);
        EXPECT_EQ(pvtest::ReadFileBytes(temp.File("file.bin")), expected);
        for (size_t n = 0; n < lengths.size(); ++n) {
            EXPECT_FALSE(wxFileExists(PartFilePath(request.target, request.id, static_cast<int>(n))));
        }
        EXPECT_FALSE(wxFileExists(PartSizeRecordPath(request.target, request.id))) << "the size record stays";
        EXPECT_FALSE(result.log.Contains("CRITICAL")) << result.log;
        // Frees the name for the next round; with the file still there, the join would pick
        // "file(1).bin" and the check of result.path would fail.
        unlink(temp.File("file.bin").c_str());
    }
}

TEST_F(JoinPartsTest, AnExistingTargetGetsAFreeNameUnlessOverwriteIsSet) {
    temp.Write("report.pdf", "old");
    temp.Write("report(1).pdf", "old");
    // The target and its "(1)" name are both taken, so the search has to go past the first
    // candidate: report.pdf, report(1).pdf, then report(2).pdf, which is free.
    PVJoinRequest request = Parts("report.pdf", {10, 10, 10, 7});
    PVJoinResult result = JoinParts(request);
    ASSERT_EQ(result.outcome, PVJoinOutcome::Joined) << result.log;
    EXPECT_EQ(result.path, pvtest::FromUtf8(temp.File("report(2).pdf")));
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report(2).pdf")), expected);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report.pdf")), "old");

    // The first join used up its parts, so they are written again before the same target is joined
    // with overwrite set.
    request = Parts("report.pdf", {10, 10, 10, 7});
    request.overwrite = true;
    result = JoinParts(request);
    ASSERT_EQ(result.outcome, PVJoinOutcome::Joined) << result.log;
    EXPECT_EQ(result.path, request.target);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report.pdf")), expected);
}

// A name chosen before the join (and recorded for a restart) is the file
// made, exactly: a name taken meanwhile fails the join with its "Cannot
// rename" account, replaces nothing and keeps the joined bytes under part 0.
// A name chosen before the join is made exactly. When another program made
// it meanwhile, the join hands the name back without replacing anything: the
// file stays whole under part 0's name (its size record with it), and a join
// to another chosen name then only renames it.
TEST_F(JoinPartsTest, AChosenNameIsMadeExactlyOrHandedBackWhenTakenMeanwhile) {
    PVJoinRequest request = Parts("report.pdf", {10, 10, 10, 7});
    request.finalPath = pvtest::FromUtf8(temp.File("report(3).pdf"));
    PVJoinResult result = JoinParts(request);
    ASSERT_EQ(result.outcome, PVJoinOutcome::Joined) << result.log;
    EXPECT_EQ(result.path, request.finalPath);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report(3).pdf")), expected);
    // The target's own name was free here, yet it stays unused: a chosen finalPath takes its place
    // and is not merely a fallback.
    EXPECT_FALSE(wxFileExists(request.target));

    request = Parts("report.pdf", {10, 10, 10, 7});
    request.finalPath = pvtest::FromUtf8(temp.File("report(3).pdf"));
    // Puts other content under the name that the first join made, so that a replaced file would
    // show up in the comparison below.
    temp.Write("report(3).pdf", "taken meanwhile");
    result = JoinParts(request);
    EXPECT_EQ(result.outcome, PVJoinOutcome::NameTaken) << result.log;
    EXPECT_FALSE(result.log.Contains("CRITICAL")) << result.log;
    // The path names the file that was in the way, not one that was made; the caller has to look
    // at the outcome before using it.
    EXPECT_EQ(result.path, request.finalPath);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report(3).pdf")), "taken meanwhile");
    // Part 0 now holds all 37 bytes although its planned length is 10. The next join must
    // recognise this as a finished append rather than a part of the wrong length.
    EXPECT_EQ(pvtest::ReadFileBytes(PartPath(request, 0)), expected);
    EXPECT_TRUE(wxFileExists(PartSizeRecordPath(request.target, request.id))) << "kept with the parts";
    EXPECT_FALSE(wxFileExists(request.target));
    // With a chosen name the join does not step on to the next free number by itself; picking
    // another name is left to the caller.
    EXPECT_FALSE(wxFileExists(temp.File("report(4).pdf")));

    // Only the chosen name changes; the parts are not written again, so the bytes that end up in
    // report(4).pdf can come only from what the refused join left behind.
    request.finalPath = pvtest::FromUtf8(temp.File("report(4).pdf"));
    result = JoinParts(request);
    ASSERT_EQ(result.outcome, PVJoinOutcome::Joined) << result.log;
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report(4).pdf")), expected);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report(3).pdf")), "taken meanwhile");
    EXPECT_FALSE(wxFileExists(PartSizeRecordPath(request.target, request.id)));
}

TEST_F(JoinPartsTest, TakenNamesOfEveryKindAreSteppedOverWithinTheNameLimit) {
    // 251 + 4 = 255 bytes, the longest name a folder entry can have. A "(1)" needs 3 more, so the
    // stem must shrink to 248: 248 + 3 + 4 = 255.
    const std::string longName = std::string(251, 'v') + ".mp4";
    struct Case {
        const char* what;
        std::string name;
        // Runs after the target's name is taken and before the parts are written. An ASSERT in it
        // returns from the lambda only, so the loop still goes on to the join.
        std::function<void()> prepare;
        std::string expected;
    };
    // The order matters: the last case expects "(2)" because the file made by the case before it
    // still holds "(1)". The link case needs a check that sees the link itself, since one that
    // follows it finds nothing and takes the name for free.
    const Case cases[] = {
        {"a link that leads nowhere at the next name", "big.bin",
         [&] { ASSERT_EQ(symlink(temp.File("nowhere").c_str(), temp.File("big(1).bin").c_str()), 0); },
         "big(2).bin"},
        {"a 255-byte name a second time", longName, [] {}, std::string(248, 'v') + "(1).mp4"},
        {"a 255-byte name a third time", longName, [] {}, std::string(248, 'v') + "(2).mp4"},
    };
    for (const Case& c : cases) {
        temp.Write(c.name, "old");
        c.prepare();
        const PVJoinRequest request = Parts(c.name, {300, 300, 300, 297});
        const PVJoinResult result = JoinParts(request);
        ASSERT_EQ(result.outcome, PVJoinOutcome::Joined) << c.what << "\n" << result.log;
        // c.expected is the file name this case should get, while the fixture's `expected` is the
        // joined content.
        EXPECT_EQ(std::string(result.path.utf8_str()), temp.File(c.expected)) << c.what;
        EXPECT_EQ(pvtest::ReadFileBytes(temp.File(c.expected)), expected) << c.what;
        EXPECT_EQ(pvtest::ReadFileBytes(temp.File(c.name)), "old") << c.what;
    }
}

// The free-name search is bounded: with every name it may try taken, the
// join fails its rename and keeps the joined file under part 0's name.
TEST_F(JoinPartsTest, EveryNameTakenFailsTheRenameAndKeepsTheJoinedFile) {
    temp.Write("report.pdf", "old");
    // Takes each numbered name up to and including the limit, so that no candidate is left within
    // the bound.
    for (int n = 1; n <= kMostFreeNameTries; ++n) {
        temp.Write("report(" + std::to_string(n) + ").pdf", "old");
    }
    const PVJoinRequest request = Parts("report.pdf", {10, 10, 10, 7});
    const PVJoinResult result = JoinParts(request);
    EXPECT_EQ(result.outcome, PVJoinOutcome::RenameFailed) << result.log;
    // The message names the target as asked for, not the last numbered name that was tried.
    EXPECT_NE(result.log.Find("Cannot rename " + PartFilePath(request.target, request.id, 0) + " to " +
                              request.target + ": File exists."),
              wxNOT_FOUND)
        << result.log;
    EXPECT_EQ(pvtest::ReadFileBytes(PartPath(request, 0)), expected);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("report.pdf")), "old");
    // Ties the test to a limit of at most 100: with a larger one, the loop above would itself have
    // created report(101).pdf.
    EXPECT_FALSE(wxFileExists(pvtest::FromUtf8(temp.File("report(101).pdf"))));
}

TEST_F(JoinPartsTest, APartThatIsASymbolicLinkIsNeitherWrittenThroughNorReadNorRenamed) {
    struct Case {
        const char* what;
        std::vector<uint64_t> lengths;
        int linked;  // the part whose name holds a link to another file of the same length
    };
    const Case cases[] = {
        {"the one part", {1000}, 0},
        {"part 0 of four, which the others are appended to", {300, 300, 300, 297}, 0},
        {"part 2 of four, which is read", {300, 300, 300, 297}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PVJoinRequest request = Parts("linked.bin", c.lengths);
        const std::string part = PartPath(request, c.linked);
        const std::string other = temp.File("other-file-" + std::to_string(c.linked));
        // The linked file has exactly the planned length, so a check of lengths alone would let it
        // pass; only noticing the link can stop the join.
        const std::string otherBytes(c.lengths[static_cast<size_t>(c.linked)], 'o');
        pvtest::WriteFileBytes(other, otherBytes);
        // The real part has to go first, because symlink() fails when the name already exists.
        ASSERT_EQ(unlink(part.c_str()), 0);
        ASSERT_EQ(symlink(other.c_str(), part.c_str()), 0);
        const PVJoinResult result = JoinParts(request);
        // The exact outcome is left open, since the link may be met at different steps; the log
        // text below is what pins the reason.
        EXPECT_NE(result.outcome, PVJoinOutcome::Joined) << result.log;
        EXPECT_TRUE(result.log.Contains("symbolic link")) << result.log;
        EXPECT_EQ(pvtest::ReadFileBytes(other), otherBytes) << "the linked file is untouched";
        // lstat looks at the entry itself, so a link that was renamed to the target would be found
        // too, even one that leads nowhere.
        struct stat info {};
        EXPECT_NE(lstat(temp.File("linked.bin").c_str(), &info), 0) << "no file, and no link, at the target";
        EXPECT_TRUE(AllPartsKept(request));
        for (size_t n = 0; n < c.lengths.size(); ++n) {
            // Removes the link and not the file behind it. Were it to stay, writing the next
            // case's parts would go to a name that is still a link.
            unlink(PartPath(request, static_cast<int>(n)).c_str());
        }
    }
}

TEST_F(JoinPartsTest, AMissingShortOrLongPartKeepsEveryPartAndMakesNoFile) {
    struct Case {
        const char* what;
        int part;
        int64_t bytes;  // -1: removed
        PVJoinOutcome outcome;
    };
    const Case cases[] = {
        {"missing part 2", 2, -1, PVJoinOutcome::MissingPart},
        {"missing part 0", 0, -1, PVJoinOutcome::MissingPart},
        {"short part 1", 1, 5, PVJoinOutcome::WrongPartLength},
        {"long last part", 3, 8, PVJoinOutcome::WrongPartLength},
        {"short part 0", 0, 3, PVJoinOutcome::WrongPartLength},
    };
    for (const Case& c : cases) {
        const PVJoinRequest request = Parts("file.bin", {10, 10, 10, 7});
        const std::string part = PartPath(request, c.part);
        if (c.bytes < 0) {
            unlink(part.c_str());
        } else {
            // truncate works in both directions: part 1 is cut from 10 to 5 bytes, while the last
            // part grows from 7 to 8 with a zero byte added.
            ASSERT_EQ(truncate(part.c_str(), c.bytes), 0);
        }
        const PVJoinResult result = JoinParts(request);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_TRUE(result.log.Contains("CRITICAL")) << c.what;
        EXPECT_FALSE(wxFileExists(request.target)) << c.what;
        for (int n = 0; n < 4; ++n) {
            // Only a part that the case itself removed may be absent; one of the wrong length must
            // still be there.
            if (n != c.part || c.bytes >= 0) {
                EXPECT_TRUE(wxFileExists(pvtest::FromUtf8(PartPath(request, n)))) << c.what << " part " << n;
            }
        }
        // Part 0 keeps its own bytes only.
        if (c.part != 0) {
            // A length of 10 shows that nothing was appended before the bad part was noticed, or
            // that it was cut off again. Cases that alter part 0 themselves are left out.
            EXPECT_EQ(pvtest::ReadFileBytes(PartPath(request, 0)).size(), 10u) << c.what;
        }
        // Clears the folder for the next case. For the removed part unlink just fails, which does
        // no harm here.
        for (int n = 0; n < 4; ++n) {
            unlink(PartPath(request, n).c_str());
        }
    }
}

TEST_F(JoinPartsTest, AJoinCutOffGoesOnWithoutFetchingAgain) {
    // Part 0 longer than planned (appending was under way): cut back and joined.
    PVJoinRequest request = Parts("file.bin", {10, 10, 10, 7});
    {
        const std::string part0 = PartPath(request, 0);
        // 10 + 10 + 2 = 22 bytes: part 0, all of part 1 and a piece of part 2. The piece is
        // deliberately not part 2's real start, "op", so a join that kept the tail and carried on
        // from byte 22 would give a wrong file.
        const std::string appended = pvtest::ReadFileBytes(part0) + PartBytes(1, 10) + "xx";
        temp.Write("file.bin.k3x9ab.part0", appended);
    }
    PVJoinResult result = JoinParts(request);
    ASSERT_EQ(result.outcome, PVJoinOutcome::Joined) << result.log;
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("file.bin")), expected);
    unlink(temp.File("file.bin").c_str());

    // Part 0 whole, the others deleted (cut off before the rename): renamed.
    request = Parts("file.bin", {10, 10, 10, 7});
    // Part 0 has the full 37 bytes, the sum of the planned lengths. That is what tells this state
    // from a download with parts 1 to 3 missing, which must fail.
    temp.Write("file.bin.k3x9ab.part0", expected);
    for (int n = 1; n < 4; ++n) {
        unlink(PartPath(request, n).c_str());
    }
    result = JoinParts(request);
    ASSERT_EQ(result.outcome, PVJoinOutcome::Joined) << result.log;
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("file.bin")), expected);
}

TEST_F(JoinPartsTest, CriticalInThePathIsNoFailure) {
    // The path appears in the log, so a caller that searched the log for "CRITICAL" would take
    // this good join for a failure. The outcome is what counts.
    const PVJoinRequest request = Parts("CRITICAL report.bin", {10, 10, 10, 7});
    const PVJoinResult result = JoinParts(request);
    EXPECT_EQ(result.outcome, PVJoinOutcome::Joined);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("CRITICAL report.bin")), expected);
}

TEST_F(JoinPartsTest, AnUnwritableFolderKeepsEveryPart) {
    // Permission bits do not hold root back, so the join would succeed and the test would prove
    // nothing.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    const PVJoinRequest request = Parts("file.bin", {10, 10, 10, 7});
    // Without write permission on the folder no entry can be created, renamed or removed, though
    // the part files themselves can still be written. The parts must therefore exist before this
    // call.
    ASSERT_EQ(chmod(temp.Path().c_str(), 0500), 0);
    const PVJoinResult result = JoinParts(request);
    // Given back right after the join, so that the temporary folder can be emptied even when a
    // check below fails.
    chmod(temp.Path().c_str(), 0700);
    EXPECT_NE(result.outcome, PVJoinOutcome::Joined);
    EXPECT_TRUE(AllPartsKept(request));
    EXPECT_FALSE(wxFileExists(request.target));
}

TEST_F(JoinPartsTest, AFailedWriteKeepsEveryPartAndPartZeroItsOwnBytes) {
    // A file-size limit in a child process stands in for a full disk.
    const PVJoinRequest request = Parts("file.bin", {4096, 4096, 4096, 4000});
    // The limit is set in a child because it applies to the whole process and would otherwise hit
    // the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default the signal ends the process; ignored, it lets write() fail with an error that
        // the join can report.
        signal(SIGXFSZ, SIG_IGN);
        // Part 0 already has 4096 bytes, so 6000 leaves room for 1904 bytes of part 1 and the
        // append breaks off in its middle.
        rlimit limit{6000, 6000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const PVJoinResult result = JoinParts(request);
        // _exit leaves at once, without the parent's cleanup or the rest of the test run being
        // carried out a second time. The exit code is the only thing handed back: 0 just for
        // WriteFailed.
        _exit(result.outcome == PVJoinOutcome::WriteFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(AllPartsKept(request));
    EXPECT_FALSE(wxFileExists(request.target));
    // The 1904 bytes that did fit must have been cut off again, so that a later join finds part 0
    // at its planned length.
    EXPECT_EQ(pvtest::ReadFileBytes(PartPath(request, 0)), PartBytes(0, 4096));
}

TEST_F(JoinPartsTest, TwoJoinsToOneNameAtOnceNeverShareAFile) {
    PVJoinRequest first = Parts("same.bin", {100});
    const std::string firstBytes = expected;
    // Built by hand with an id of its own, so that the two joins share the target but no part
    // file, and `expected` keeps the first one's bytes.
    PVJoinRequest second;
    second.target = first.target;
    second.id = "other1";
    second.lengths = {200};
    const std::string secondBytes(200, 'z');
    temp.Write("same.bin.other1.part0", secondBytes);
    // With the target taken, both threads search for a free name and start from the same
    // candidates; a gap between finding a name free and taking it could let one replace the
    // other's file.
    temp.Write("same.bin", "old");
    PVJoinResult a, b;
    std::thread one([&] { a = JoinParts(first); });
    std::thread two([&] { b = JoinParts(second); });
    one.join();
    two.join();
    // Both results are read only after the threads have been joined, so no lock is needed for
    // them.
    ASSERT_EQ(a.outcome, PVJoinOutcome::Joined);
    ASSERT_EQ(b.outcome, PVJoinOutcome::Joined);
    EXPECT_NE(a.path, b.path);
    EXPECT_EQ(pvtest::ReadFileBytes(std::string(a.path.utf8_str())), firstBytes);
    EXPECT_EQ(pvtest::ReadFileBytes(std::string(b.path.utf8_str())), secondBytes);
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("same.bin")), "old");
}

TEST_F(JoinPartsTest, RemovingAFileThatIsGoneSucceeds) {
    // The answer is about the end state: a name with no file behind it counts as removed.
    EXPECT_TRUE(RemoveFileWithRetries(pvtest::FromUtf8(temp.File("never-there")), 3, 0));
    const std::string path = temp.Write("x", "1");
    EXPECT_TRUE(RemoveFileWithRetries(pvtest::FromUtf8(path), 1, 0));
    EXPECT_FALSE(wxFileExists(pvtest::FromUtf8(path)));
}

// Takes the queued events as the application's queue would, and lets the
// test wait for one.
class JoinSink : public wxEvtHandler {
public:
    // Called from the join's thread. It takes ownership of the event and casts it unchecked, so
    // nothing but a CPVAPIEvent may be queued here.
    void QueueEvent(wxEvent* event) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.emplace_back(static_cast<CPVAPIEvent*>(event));
        }
        m_changed.notify_all();
    }
    // Hands over the oldest event together with its ownership, or nullptr when none arrives within
    // 30 seconds, so a lost event fails the test instead of hanging it.
    std::unique_ptr<CPVAPIEvent> Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before sleeping too, so an event queued before this call is not
        // missed, and a wake-up without an event goes back to waiting.
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_events.empty(); });
        if (m_events.empty()) {
            return nullptr;
        }
        auto event = std::move(m_events.front());
        m_events.erase(m_events.begin());
        return event;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex, in order of arrival.
    std::vector<std::unique_ptr<CPVAPIEvent>> m_events;
};

TEST_F(JoinPartsTest, TheJoinThreadReportsItsOutcomeInOneEvent) {
    // No object lives at this address. The pointer is only carried through the event and compared,
    // so nothing on the way may follow it.
    auto* owner = reinterpret_cast<CPVFileTransfer*>(0x1234);
    JoinSink sink;
    const PVJoinRequest request = Parts("threaded.bin", {10, 10, 10, 7});
    ASSERT_TRUE(CPVJoinPartsThread::Launch(request, owner, &sink));
    auto joined = sink.Wait();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->GetEventType(), wxEVT_PV_JOIN_FINISHED);
    // 0 reports a joined file; a failure carries the number of its PVJoinOutcome instead, as the
    // second half of the test checks.
    EXPECT_EQ(joined->GetResult(), 0);
    EXPECT_EQ(joined->GetMessage(), request.target);
    EXPECT_EQ(joined->GetResultTransfer(), owner);
    // The join's log travels in this field, while the message holds the path of the file made.
    EXPECT_TRUE(joined->GetResultID().StartsWith("Joining: "));
    EXPECT_EQ(pvtest::ReadFileBytes(temp.File("threaded.bin")), expected);

    // A failed join says so in its result code, whatever its path holds.
    const PVJoinRequest missing = Parts("CRITICAL.bin", {10, 10});
    unlink(PartPath(missing, 1).c_str());
    ASSERT_TRUE(CPVJoinPartsThread::Launch(missing, owner, &sink));
    auto failed = sink.Wait();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->GetResult(), static_cast<int>(PVJoinOutcome::MissingPart));
}

}  // namespace

// A part's name is its file's name with the id and the part's number after
// it, the file's name cut (at a character's start) so that the whole stays
// one folder entry of at most 255 bytes.
struct PartNameCase {
    // Printed on failure, as parameterized tests are otherwise told apart only by their number.
    const char* what;
    std::string target;
    const char* id;
    int index;
    std::string expected;
};

class PartFileName : public ::testing::TestWithParam<PartNameCase> {};

TEST_P(PartFileName, IsTheFilesNameCutToOneFolderEntry) {
    const PartNameCase& c = GetParam();
    const wxString path =
        PartFilePath(wxString::FromUTF8(c.target.c_str()), wxString::FromUTF8(c.id), c.index);
    EXPECT_EQ(std::string(path.utf8_str()), c.expected) << c.what;
}

// Counts repetitions, not bytes: "é" takes two bytes in UTF-8, so 121 times gives 242 bytes.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The suffix ".k3x9ab.part0" takes 13 bytes, which leaves 255 - 13 = 242 for the file's name; the
// folder does not count. "a" and 121 times "é" make 243 bytes, and a cut at 242 would split the
// last "é", so the name goes back to 241 bytes. In the last case byte 242 ends a character, so
// only the "x" is dropped.
INSTANTIATE_TEST_SUITE_P(
    JoinParts, PartFileName,
    ::testing::Values(PartNameCase{"short", "/d/report.pdf", "k3x9ab", 0, "/d/report.pdf.k3x9ab.part0"},
                      PartNameCase{"no folder", "report.pdf", "k3x9ab", 3, "report.pdf.k3x9ab.part3"},
                      PartNameCase{"non-ASCII", "/d/é/rapport é.pdf", "k3x9ab", 1,
                                   "/d/é/rapport é.pdf.k3x9ab.part1"},
                      PartNameCase{"fits exactly", "/d/" + std::string(242, 'a'), "k3x9ab", 2,
                                   "/d/" + std::string(242, 'a') + ".k3x9ab.part2"},
                      PartNameCase{"255 bytes, cut", "/d/" + std::string(255, 'a'), "k3x9ab", 2,
                                   "/d/" + std::string(242, 'a') + ".k3x9ab.part2"},
                      PartNameCase{"cut inside a character", "/d/a" + Repeated("é", 121), "k3x9ab", 0,
                                   "/d/a" + Repeated("é", 120) + ".k3x9ab.part0"},
                      PartNameCase{"cut after a character", "/d/" + Repeated("é", 121) + "x", "k3x9ab", 0,
                                   "/d/" + Repeated("é", 121) + ".k3x9ab.part0"}));
