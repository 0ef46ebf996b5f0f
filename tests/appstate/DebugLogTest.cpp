/*
 * Exercises a log that puts a time and a thread value before its entries, keeps text in memory
 * while its file is not open, and can gather entries to write them together. Tests write through
 * Printf or WriteDirect, then compare the file or the pending text with patterns, line counts or
 * running numbers. Reading the file before the gather ends or the log is closed shows what went
 * out at once; reading it afterwards shows that nothing was lost, repeated or reordered.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "PVDebugLog.h"

namespace {

// One fixed value for all threads lets a single pattern match entries from any of them. It is
// printed padded to eight characters: five spaces, then 0x1.
const void* MainThreadTag() {
    return reinterpret_cast<const void*>(1);
}

class DebugLogTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Uses folder in its initializer, so it must be declared after it. The log comes last and is
    // destroyed first.
    std::string path = folder.File("app_stdout");
    PVDebugLog log{MainThreadTag};
};

TEST_F(DebugLogTest, EntryHasTimeAndThreadPrefix) {
    ASSERT_TRUE(log.Open(path));
    log.Printf("Hello %s %d\n", "there", 42);
    log.Close();
    // regex_match must cover the whole file, so stray text before or after the entry fails too.
    EXPECT_TRUE(std::regex_match(ReadWholeFile(path), std::regex(R"(-?\d+ \(     0x1\): Hello there 42\n)")))
        << ReadWholeFile(path);
}

TEST_F(DebugLogTest, TextBeforeOpeningComesAfterFirstPrefixAsNoFpLine) {
    log.Printf("early %d\n", 1);
    EXPECT_NE(log.GetPendingText().find("(NO FP): early 1\n"), std::string::npos);
    ASSERT_TRUE(log.Open(path));
    log.Printf("own\n");
    log.Printf("next\n");
    log.Close();
    // The first entry after opening writes its prefix, then the pending text with its own prefix,
    // a blank line, and only then its own text. So "own" stands on a line without a prefix, while
    // "next" is an ordinary entry again.
    const std::regex expected(
        R"(\d+ \(     0x1\): \d+ \(     0x1\) \(NO FP\): early 1\n\nown\n\d+ \(     0x1\): next\n)");
    EXPECT_TRUE(std::regex_match(ReadWholeFile(path), expected)) << ReadWholeFile(path);
    EXPECT_EQ(log.GetPendingText(), "");
}

TEST_F(DebugLogTest, PendingTextIsCapped) {
    const std::string chunk(1000, 'x');
    // Adds over a million characters in all. The pending text may pass the cap by up to 200, since
    // the note about the cut is kept in the same text.
    for (int i = 0; i < 1000; ++i) {
        log.Printf("%s\n", chunk.c_str());
    }
    const std::string pending = log.GetPendingText();
    EXPECT_LE(pending.size(), PVDebugLog::kMaxPendingText + 200);
    EXPECT_NE(pending.find(PVDebugLog::kPendingTruncatedNote), std::string::npos);
}

TEST_F(DebugLogTest, EntriesAfterCloseStayInMemory) {
    ASSERT_TRUE(log.Open(path));
    log.Printf("before\n");
    log.Close();
    // Closing brings back the state before opening: the file gets nothing more and the entry turns
    // up in the pending text.
    log.Printf("after\n");
    log.WriteDirect("direct after\n");
    EXPECT_EQ(ReadWholeFile(path).find("after"), std::string::npos);
    EXPECT_NE(log.GetPendingText().find("after\n"), std::string::npos);
}

TEST_F(DebugLogTest, ServiceTextIsWrittenAsData) {
    ASSERT_TRUE(log.Open(path));
    // Taken as a format, this would make %n write to memory and shrink %% to a single percent
    // sign. Both calls must copy it unchanged, and WriteDirect adds neither prefix nor newline.
    const char* hostile = "%n%s%x%%";
    log.Printf("%s\n", hostile);
    log.WriteDirect(hostile);
    log.Close();
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find(": %n%s%x%%\n%n%s%x%%"), std::string::npos) << text;
}

TEST_F(DebugLogTest, RefusesSymbolicLinkAndLeavesTargetAlone) {
    const std::string target = folder.File("precious");
    WriteWholeFile(target, "keep me");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    std::string error;
    // Following the link would empty the target, as opening does with an old log.
    EXPECT_FALSE(log.Open(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadWholeFile(target), "keep me");
}

TEST_F(DebugLogTest, SecondWriterNeverEmptiesALiveLog) {
    ASSERT_TRUE(log.Open(path));
    log.Printf("first instance\n");
    PVDebugLog second(MainThreadTag);
    // Both logs live in one process, so a lock owned by the process, like a classic fcntl one,
    // would not refuse this. The refusal must also come before the file is emptied, or the first
    // entry would be gone.
    EXPECT_FALSE(second.Open(path));
    log.Close();
    EXPECT_NE(ReadWholeFile(path).find("first instance"), std::string::npos);
    // Once the first one has closed it, a new session may take it over.
    EXPECT_TRUE(second.Open(path));
}

TEST_F(DebugLogTest, NewSessionEmptiesOldLogWithPrivateMode) {
    WriteWholeFile(path, "old session\n");
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(log.Open(path));
    log.Close();
    EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(DebugLogTest, ConcurrentWritersNeverInterleave) {
    ASSERT_TRUE(log.Open(path));
    log.Printf("pending is not involved\n");
    constexpr int kThreads = 8;
    constexpr int kEntries = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kEntries; ++i) {
                log.Printf("writer %d entry %d %s\n", t, i, "abcdefghijklmnopqrstuvwxyz");
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    log.Close();
    const auto lines = SplitLines(ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 1u + kThreads * kEntries);
    const std::regex entry(R"(-?\d+ \(     0x1\): writer (\d) entry (\d+) abcdefghijklmnopqrstuvwxyz)");
    // Writers may alternate in any way, but each one's entries must arrive in sequence; this holds
    // the number due next from each.
    std::vector<int> nextEntry(kThreads, 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, entry)) << lines[i];
        const int writer = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), nextEntry[writer]++);
    }
}

// Only the gathering thread's entries wait for the outermost end of the
// gather, each with its prefix, in the order made; another thread's entry is
// written at once, after what was gathered before it: the file reads as if
// each had been written at once.
TEST_F(DebugLogTest, GatheredEntriesWaitForTheOutermostEndButAnotherThreadsAreWrittenAtOnce) {
    ASSERT_TRUE(log.Open(path));
    log.Printf("before\n");
    log.BeginGather();
    log.Printf("one %d\n", 1);
    log.BeginGather();
    log.Printf("%s", "two\n");
    log.EndGather();
    EXPECT_EQ(SplitLines(ReadWholeFile(path)).size(), 1u) << "kept until the outermost end";
    std::thread([this] { log.Printf("from a worker\n"); }).join();
    // The four lines are "before", "one 1", "two" and the worker's own.
    EXPECT_EQ(SplitLines(ReadWholeFile(path)).size(), 4u) << "a worker's entry is not kept";
    log.Printf("three\n");
    // The worker's write emptied the room but did not end the gather, so "three" is held back and
    // the count stays at four.
    EXPECT_EQ(SplitLines(ReadWholeFile(path)).size(), 4u);
    log.EndGather();
    log.Printf("after\n");
    log.Close();
    const std::regex expected(
        R"(-?\d+ \(     0x1\): before\n-?\d+ \(     0x1\): one 1\n-?\d+ \(     0x1\): two\n)"
        R"(-?\d+ \(     0x1\): from a worker\n-?\d+ \(     0x1\): three\n-?\d+ \(     0x1\): after\n)");
    EXPECT_TRUE(std::regex_match(ReadWholeFile(path), expected)) << ReadWholeFile(path);
}

// Writes to the log's file fail from now on, as on a full disk.
void FailWrites(const PVDebugLog& log) {
    // Opening /dev/full works but writing to it fails for lack of space. dup2 puts it under the
    // log's own descriptor number, so the log goes on using that number and meets the error at its
    // next write.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(::dup2(full, log.GetFd()), 0);
    ::close(full);
}

// When writing what was gathered fails (at the end of the gather, or when
// its room is full), those entries stay in memory like any made while the
// file is not open, and a gather after the file is opened again starts
// empty.
TEST_F(DebugLogTest, AFailedGatheredWriteKeepsItsEntriesAndTheNextGatherStartsEmpty) {
    // Entries run to just over 1000 characters. In the second case the first 60 must fit in the
    // room, as any written out earlier would be missing from the pending text, and the next 10
    // must overflow it. A change to kGatherSize means choosing these counts again.
    const struct {
        const char* name;
        int entriesBeforeTheFailure;
        int entriesAfterIt;
    } cases[] = {{"fails at the end", 3, 0}, {"fails when the room is full", 60, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PVDebugLog fresh(MainThreadTag);
        ASSERT_TRUE(fresh.Open(path));
        const std::string filler(1000, 'x');
        fresh.BeginGather();
        int made = 0;
        for (; made < c.entriesBeforeTheFailure; ++made) {
            fresh.Printf("kept %d %s\n", made, filler.c_str());
        }
        FailWrites(fresh);
        for (int i = 0; i < c.entriesAfterIt; ++i, ++made) {
            fresh.Printf("kept %d %s\n", made, filler.c_str());
        }
        fresh.EndGather();
        // The failed write leaves the log closed, which is why it is opened again below.
        EXPECT_FALSE(fresh.IsOpen());
        const std::string pending = fresh.GetPendingText();
        size_t at = 0;
        for (int i = 0; i < made; ++i) {
            const std::string entry = "kept " + std::to_string(i) + " " + filler + "\n";
            // Searching on from the end of the last match checks the order; the second search,
            // from just past the match, catches a repeated entry.
            const size_t found = pending.find(entry, at);
            if (found == std::string::npos) {
                ADD_FAILURE() << "entry " << i << " is not kept";
                break;
            }
            EXPECT_EQ(pending.find(entry, found + 1), std::string::npos) << "entry " << i << " twice";
            at = found + entry.size();
        }

        ASSERT_TRUE(fresh.Open(path));
        fresh.BeginGather();
        fresh.Printf("next\n");
        fresh.EndGather();
        fresh.Close();
        const std::string text = ReadWholeFile(path);
        EXPECT_EQ(text.find('\0'), std::string::npos) << "no stale room written";
        const auto lines = SplitLines(text);
        // The first case gives 3 + 2 = 5 lines, the second 70 + 2 = 72.
        EXPECT_EQ(lines.size(), static_cast<size_t>(made) + 2) << "the kept entries, a blank line, next";
        // The check above does not stop the test, and front() on an empty vector is undefined.
        if (lines.empty()) {
            continue;
        }
        // The line starts with two prefixes: that of "next", then the one kept with entry 0. The
        // latter has no "(NO FP)" because the entry was made while the file was open.
        EXPECT_TRUE(std::regex_search(lines.front(),
                                      std::regex(R"(^-?\d+ \(     0x1\): -?\d+ \(     0x1\): kept 0 )")))
            << lines.front().substr(0, 80);
        EXPECT_EQ(lines.back(), "next");
    }
}

// The crash path may write from any thread while one gathers: what is
// gathered is written once, whole, and never again.
TEST_F(DebugLogTest, DirectWritesFromAnotherThreadWhileGatheringLoseAndRepeatNothing) {
    ASSERT_TRUE(log.Open(path));
    constexpr int kEntries = 20000;
    constexpr int kDirect = 2000;
    std::thread direct([this] {
        for (int i = 0; i < kDirect; ++i) {
            log.WriteDirect(("direct " + std::to_string(i) + "\n").c_str());
        }
    });
    log.BeginGather();
    for (int i = 0; i < kEntries; ++i) {
        log.Printf("gathered %d\n", i);
    }
    log.EndGather();
    // Joined before closing, so that all direct writes find the file open.
    direct.join();
    log.Close();
    const auto lines = SplitLines(ReadWholeFile(path));
    // The two kinds of line may mix freely, so each has its own counter. A gap or repeat fails at
    // that line, and the totals at the end catch entries missing from the tail.
    int nextGathered = 0;
    int nextDirect = 0;
    const std::regex gathered(R"(-?\d+ \(     0x1\): gathered (\d+))");
    const std::regex written(R"(direct (\d+))");
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, gathered)) {
            ASSERT_EQ(std::stoi(match[1]), nextGathered++) << line;
        } else {
            ASSERT_TRUE(std::regex_match(line, match, written)) << line;
            ASSERT_EQ(std::stoi(match[1]), nextDirect++) << line;
        }
    }
    EXPECT_EQ(nextGathered, kEntries);
    EXPECT_EQ(nextDirect, kDirect);
}

// What is gathered goes out as it fills the kept room, and an entry too long
// to keep goes out after it: nothing is reordered, nothing held back.
TEST_F(DebugLogTest, GatheringWritesWhatFillsItsRoomInOrder) {
    ASSERT_TRUE(log.Open(path));
    const std::string line(1000, 'x');
    // Ten characters longer than the whole room, so entry 50 can never be held.
    const std::string longest(PVDebugLog::kGatherSize + 10, 'y');
    log.BeginGather();
    for (int i = 0; i < 100; ++i) {
        log.Printf("%d %s\n", i, i == 50 ? longest.c_str() : line.c_str());
    }
    const size_t written = SplitLines(ReadWholeFile(path)).size();
    // Entry 50 pushes out entries 0 to 49 and itself, at least 51 lines. Some of the later ones
    // are still held, hence fewer than 100.
    EXPECT_GT(written, 50u);
    EXPECT_LT(written, 100u);
    log.EndGather();
    log.Close();
    const auto lines = SplitLines(ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        // Drops the prefix by skipping past its first colon and space.
        EXPECT_EQ(lines[static_cast<size_t>(i)].substr(lines[static_cast<size_t>(i)].find(": ") + 2),
                  std::to_string(i) + " " + (i == 50 ? longest : line));
    }
}

// The crash path's direct writes and closing the log write what is gathered
// first.
TEST_F(DebugLogTest, DirectWritesAndClosingComeAfterWhatIsGathered) {
    ASSERT_TRUE(log.Open(path));
    log.BeginGather();
    log.Printf("kept\n");
    log.WriteDirect("direct\n");
    // The direct write emptied the room, but the gather goes on, so this entry may wait until the
    // log is closed.
    log.Printf("kept again\n");
    log.Close();
    const std::regex expected(R"(-?\d+ \(     0x1\): kept\ndirect\n-?\d+ \(     0x1\): kept again\n)");
    EXPECT_TRUE(std::regex_match(ReadWholeFile(path), expected)) << ReadWholeFile(path);
    // The matching end comes after closing, so ending a gather on a closed log has to work.
    log.EndGather();
}

TEST_F(DebugLogTest, DefaultThreadValueDiffersBetweenThreads) {
    // Built without a thread function, unlike the fixture's log, so the default value is used.
    PVDebugLog plain;
    ASSERT_TRUE(plain.Open(path));
    plain.Printf("main\n");
    std::thread([&plain] { plain.Printf("worker\n"); }).join();
    plain.Close();
    const auto lines = SplitLines(ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 2u);
    const std::regex prefix(R"(-?\d+ \((.*)\): .*)");
    std::smatch a;
    std::smatch b;
    ASSERT_TRUE(std::regex_match(lines[0], a, prefix));
    ASSERT_TRUE(std::regex_match(lines[1], b, prefix));
    EXPECT_NE(a[1].str(), b[1].str());
}

}  // namespace
