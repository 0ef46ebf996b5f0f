// Names from the service as local names, and the check that a built path
// stays inside its folder.

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "PVLocalNames.h"
#include "TempDir.h"
#include "WxText.h"

namespace {

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so an empty result means
// failure unless the text was empty to begin with.
bool IsValidUtf8(const std::string& text) {
    return !wxString::FromUTF8(text.c_str(), text.size()).empty() || text.empty();
}

TEST(SafeLocalNameTest, TurnsEveryNameIntoOneSafeComponent) {
    const std::string e = "\xc3\xa9";  // two bytes
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    };
    // A name that is only dots becomes a single "_". Otherwise each slash becomes "_", and so does
    // each dot of a leading "." or ".." component: "../../x" turns its first two dots and both
    // slashes into "_" but keeps the later dots, giving "___.._x". Dots that are part of a longer
    // name stay, as in ".profile".
    const Case cases[] = {
        {"parent", "..", "_"},
        {"current", ".", "_"},
        {"empty", "", "_"},
        {"slash", "a/b", "a_b"},
        {"climbing", "../../x", "___.._x"},
        {"climbing to a file", "../../esc.bin", "___.._esc.bin"},
        {"hidden stays hidden", ".profile", ".profile"},
        {"hidden at the end of a path", "a/.b", "a_.b"},
        {"current folder first", "./x", "__x"},
        {"line end", "\n", "_"},
        {"control", "\x01x", "_x"},
        {"delete char", "a\x7f", "a_"},
        // Bidirectional controls would show "evil\u202egpj.exe" as "evilexe.gpj".
        {"right-to-left override", "evil\xe2\x80\xaegpj.exe", "evil_gpj.exe"},
        {"left-to-right embedding", "\xe2\x80\xaax", "_x"},
        {"pop directional formatting", "x\xe2\x80\xac", "x_"},
        {"left-to-right isolate",
         "a\xe2\x81\xa6"
         "b",
         "a_b"},
        {"pop directional isolate",
         "a\xe2\x81\xa9"
         "b",
         "a_b"},
        {"first strong isolate", "\xe2\x81\xa8.txt", "_.txt"},
        {"ordinary", "report.pdf", "report.pdf"},
        {"dots kept inside", "..hidden..", "..hidden.."},
        {"accents", "na\xc3\xafve r\xc3\xa9sum\xc3\xa9.txt", "na\xc3\xafve r\xc3\xa9sum\xc3\xa9.txt"},
        {"300 bytes, no extension", std::string(300, 'a'), std::string(255, 'a')},
        {"300 bytes with extension", std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {"two-byte characters at the cut",
         [&] {
             std::string s;
             // 150 characters of two bytes make 300 bytes, over the limit of 255.
             for (int i = 0; i < 150; ++i)
                 s += e;
             return s;
         }(),
         [&] {
             std::string s;
             // 127 characters take 254 bytes. The 128th would end at byte 256, so it is dropped
             // whole and the result is one byte short of the limit.
             for (int i = 0; i < 127; ++i)
                 s += e;
             return s;
         }()},
        {"two-byte characters with extension",
         [&] {
             std::string s;
             for (int i = 0; i < 150; ++i)
                 s += e;
             return s + ".pdf";
         }(),
         [&] {
             std::string s;
             // The extension is kept and takes 4 bytes, leaving 251 for the stem. That holds 125
             // whole characters, 250 bytes, so the result has 254.
             for (int i = 0; i < 125; ++i)
                 s += e;
             return s + ".pdf";
         }()},
        {"long extension is no extension", std::string(250, 'a') + "." + std::string(60, 'b'),
         std::string(250, 'a') + "." + std::string(4, 'b')},
    };
    // The expected text pins the exact result; the other checks hold for every case whatever its
    // text: at most 255 bytes (not characters), no slash, and no character cut in half.
    for (const Case& c : cases) {
        const std::string result = pvtest::Utf8(SafeLocalName(pvtest::FromUtf8(c.name)));
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_LE(result.size(), 255u) << c.what;
        EXPECT_EQ(result.find('/'), std::string::npos) << c.what;
        EXPECT_TRUE(IsValidUtf8(result)) << c.what;
    }
}

TEST(IsInsideFolderTest, FollowsParentsAndLinksBeforeJudging) {
    pvtest::TempDir temp;
    const std::string root = temp.File("dest");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
    // A sibling whose name begins with the folder's own name: comparing the paths as plain text
    // would take destX for something inside dest.
    ASSERT_EQ(mkdir(temp.File("destX").c_str(), 0700), 0);
    // One link leads out of the folder, to its parent, and the other back to a subfolder. The same
    // kind of path is therefore outside through "out" and inside through "in".
    ASSERT_EQ(symlink(temp.Path().c_str(), (root + "/out").c_str()), 0);
    ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/in").c_str()), 0);
    struct Case {
        std::string path;
        bool inside;
    };
    // The folder itself counts as inside, and the end of a path need not exist: neither file.bin
    // nor sub/new is ever created.
    const Case cases[] = {
        {root + "/file.bin", true},
        {root, true},
        {root + "/", true},
        {root + "/sub/new/deeper.bin", true},
        {root + "/sub/../file.bin", true},
        {root + "/../file.bin", false},
        {root + "/../../x", false},
        {temp.File("destX/file.bin"), false},
        {root + "/out/file.bin", false},
        {root + "/in/file.bin", true},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInsideFolder(pvtest::FromUtf8(root), pvtest::FromUtf8(c.path)), c.inside) << c.path;
    }
    // A link as the folder itself is resolved too.
    EXPECT_TRUE(IsInsideFolder(pvtest::FromUtf8(root + "/in"), pvtest::FromUtf8(root + "/sub/x")));
    // A folder that does not exist contains nothing, even when the path's text begins with the
    // folder's.
    EXPECT_FALSE(
        IsInsideFolder(pvtest::FromUtf8(temp.File("missing")), pvtest::FromUtf8(temp.File("missing/x"))));
}

TEST(IsPlainIdTest, OnlyAsciiLettersAndDigits) {
    EXPECT_TRUE(IsPlainId("k3x9ab"));
    EXPECT_TRUE(IsPlainId("ABC123"));
    // The empty id is refused as well, and so is a valid one followed by a line end.
    for (const char* bad : {"", "a.b", "../x", "a/b", "a b", "id-1", "x\n"}) {
        EXPECT_FALSE(IsPlainId(bad)) << bad;
    }
    EXPECT_FALSE(IsPlainId(pvtest::FromUtf8("\xc3\xa9")));
}

TEST(NumberedNameTest, StaysOneNameOfAtMost255Bytes) {
    const std::string e = "\xc3\xa9";  // two bytes
    std::string accented;
    // 127 characters of two bytes make 254 bytes; the case that adds "x" starts from a name of
    // exactly 255.
    for (int i = 0; i < 127; ++i) {
        accented += e;
    }
    struct Case {
        const char* what;
        std::string name;
        int n;
        std::string expected;
    };
    // The number takes its room from the stem: for 251 letters and ".bin", "(1)" needs 3 bytes and
    // leaves 248 letters, while "(10)" needs 4 and leaves 247. A long extension survives in a
    // short name, but where the whole name is too long it is cut like the rest and the number goes
    // last: 200 + 1 + 51 + 3 = 255. The dot of a hidden name starts its extension, so the number
    // comes first.
    const Case cases[] = {
        {"short", "report.pdf", 1, "report(1).pdf"},
        {"no extension", "notes", 2, "notes(2)"},
        {"hidden", ".profile", 1, "(1).profile"},
        {"long extension in a short name", "a." + std::string(40, 'b'), 1, "a(1)." + std::string(40, 'b')},
        {"255 bytes", std::string(251, 'a') + ".bin", 1, std::string(248, 'a') + "(1).bin"},
        {"255 bytes, tenth copy", std::string(251, 'a') + ".bin", 10, std::string(247, 'a') + "(10).bin"},
        {"255 bytes, no extension", std::string(255, 'a'), 1, std::string(252, 'a') + "(1)"},
        {"two-byte characters at the cut", accented + "x", 1, accented.substr(0, 252) + "(1)"},
        {"long extension cut with the name", std::string(200, 'a') + "." + std::string(54, 'b'), 1,
         std::string(200, 'a') + "." + std::string(51, 'b') + "(1)"},
    };
    for (const Case& c : cases) {
        const std::string result = pvtest::Utf8(NumberedName(pvtest::FromUtf8(c.name), c.n));
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_LE(result.size(), 255u) << c.what;
        EXPECT_TRUE(IsValidUtf8(result)) << c.what;
    }
}

TEST(FreeNameForTest, NumbersBeforeTheExtensionOfTheFileName) {
    pvtest::TempDir temp;
    temp.Write("report.pdf", "x");
    temp.Write("report(1).pdf", "x");
    temp.Write("notes", "x");
    ASSERT_EQ(mkdir(temp.File("v1.2").c_str(), 0700), 0);
    struct Case {
        std::string path, expected;
    };
    // The given name itself is never the answer: v1.2/data and archive.tar.gz do not exist, yet
    // both get "(1)". Only the last extension is split off, and the dot in the folder name v1.2
    // does not count as one.
    const Case cases[] = {
        {temp.File("report.pdf"), temp.File("report(2).pdf")},
        {temp.File("notes"), temp.File("notes(1)")},
        {temp.File("v1.2/data"), temp.File("v1.2/data(1)")},
        {temp.File("archive.tar.gz"), temp.File("archive.tar(1).gz")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pvtest::Utf8(FreeNameFor(pvtest::FromUtf8(c.path))), c.expected);
    }
}

TEST(FreeNameForTest, ALinkIsATakenNameAndLongNamesStayWithinTheLimit) {
    pvtest::TempDir temp;
    const std::string longName = std::string(251, 'v') + ".mp4";
    temp.Write("big.bin", "x");
    // This link's target does not exist, so a check that followed links would report the name as
    // free.
    ASSERT_EQ(symlink(temp.File("nowhere").c_str(), temp.File("big(1).bin").c_str()), 0);
    ASSERT_EQ(symlink(temp.File("big.bin").c_str(), temp.File("big(2).bin").c_str()), 0);
    temp.Write(longName, "x");
    struct Case {
        const char* what;
        std::string path;
        // The number to try first, and below it the number FreeNameFor is expected to report for
        // the name it chose.
        int first;
        std::string expected;
        int number;
    };
    const Case cases[] = {
        {"links that lead nowhere or somewhere", temp.File("big.bin"), 1, temp.File("big(3).bin"), 3},
        {"from a later number", temp.File("big.bin"), 5, temp.File("big(5).bin"), 5},
        {"255-byte name", temp.File(longName), 1, temp.File(std::string(248, 'v') + "(1).mp4"), 1},
    };
    for (const Case& c : cases) {
        int number = 0;
        EXPECT_EQ(pvtest::Utf8(FreeNameFor(pvtest::FromUtf8(c.path), c.first, &number)), c.expected)
            << c.what;
        EXPECT_EQ(number, c.number) << c.what;
    }
}

// Looks at the disk as an account without rights of its own: the super-user
// gives up its filesystem rights for the scope (on this thread only), anyone
// else is such an account already.
class WithoutFileRights {
public:
    // Remembers whether rights were given up, so the destructor undoes only what was done here.
    // When the filesystem user id leaves 0, Linux also drops the capabilities that bypass
    // permission bits; setting it back to 0 restores them.
    WithoutFileRights() : m_root(geteuid() == 0) {
        if (m_root) {
            setfsuid(65534);
        }
    }
    ~WithoutFileRights() {
        if (m_root) {
            setfsuid(0);
        }
    }
    // A copy would give the rights back when it was destroyed, while the first object's scope was
    // still running.
    WithoutFileRights(const WithoutFileRights&) = delete;
    WithoutFileRights& operator=(const WithoutFileRights&) = delete;

private:
    bool m_root;
};

// A candidate that cannot be looked at for any reason but its absence ends
// the search with that reason, and so does a run of names all taken: the
// search never goes on for ever.
TEST(FreeNameForTest, EndsAtTheFirstCandidateThatCannotBeLookedAtAndAfterItsLastTry) {
    pvtest::TempDir temp;
    temp.Write("plain-file", "x");
    // Each link names the other, so resolving either one never reaches a folder.
    ASSERT_EQ(symlink(temp.File("loop-b").c_str(), temp.File("loop-a").c_str()), 0);
    ASSERT_EQ(symlink(temp.File("loop-a").c_str(), temp.File("loop-b").c_str()), 0);
    ASSERT_EQ(mkdir(temp.File("closed").c_str(), 0700), 0);
    temp.Write("taken.bin", "x");
    // Takes as many names as one search may try, so a search from 1 runs out, while one from 50
    // gets past the last of them.
    for (int n = 1; n <= kMostFreeNameTries; ++n) {
        temp.Write("taken(" + std::to_string(n) + ").bin", "x");
    }
    // The target's path is as long as a path may be: each numbered name is longer.
    const std::string deep = temp.DeepFolder(PATH_MAX - 1 - std::string("/report.pdf").size());
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"a path at the system's limit", deep + "/report.pdf", ENAMETOOLONG},
        {"a folder name longer than a name may be", temp.File(std::string(256, 'f') + "/report.pdf"),
         ENAMETOOLONG},
        {"a file where a folder is expected", temp.File("plain-file/report.pdf"), ENOTDIR},
        {"folders that lead to each other", temp.File("loop-a/report.pdf"), ELOOP},
        {"a folder that may not be searched", temp.File("closed/report.pdf"), EACCES},
        {"every name it may try taken", temp.File("taken.bin"), EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These starting values show what a failed search does to its outputs: the number must
        // still be -1, while the returned name must replace "unchanged" with an empty one.
        int number = -1;
        int error = 0;
        wxString found = "unchanged";
        if (c.error == EACCES) {
            // The folder is closed before the rights are given up, because only its owner or the
            // super-user may change its mode. The rights come back at the end of this block,
            // before the results are checked.
            ASSERT_EQ(chmod(temp.File("closed").c_str(), 0), 0);
            WithoutFileRights rights;
            found = FreeNameFor(pvtest::FromUtf8(c.path), 1, &number, &error);
        } else {
            found = FreeNameFor(pvtest::FromUtf8(c.path), 1, &number, &error);
        }
        EXPECT_TRUE(found.empty()) << pvtest::Utf8(found);
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(number, -1);
    }
    // Opened again so that an ordinary account can also clear the folder away with the rest.
    ASSERT_EQ(chmod(temp.File("closed").c_str(), 0700), 0);
    // From a later number the tries are counted from there.
    EXPECT_EQ(pvtest::Utf8(FreeNameFor(pvtest::FromUtf8(temp.File("taken.bin")), 50)),
              temp.File("taken(101).bin"));
}

}  // namespace
