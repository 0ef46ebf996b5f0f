/*
 * Exercises the settings store against real files in temporary folders: which of two locations is
 * opened, what permissions the file gets, how its text is re-encoded, and what remains after a
 * save that is killed or fails. Tests on the fixture mainly go through OpenConfigStore, which
 * picks the path; the others open a given path with CreateConfigObject. The saved queue's group is
 * reached both through the ordinary config interface and through PVSavedQueueStore on the same
 * object, and is compared with what a plain wxFileConfig reads and writes. Dropping a store writes
 * its pending changes, so scopes and resets matter here.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <ostream>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PVConfigStore.h"
#include "PVSavedQueueStore.h"

namespace {

// The store runs inside an initialised toolkit in the program; so it does here.
class ToolkitEnvironment : public ::testing::Environment {
public:
    // Built here and not in a constructor, so the toolkit starts when the test run does and not
    // during static initialisation, and is shut down by TearDown before the program's statics go.
    void SetUp() override { m_init = std::make_unique<wxInitializer>(); }
    void TearDown() override { m_init.reset(); }

private:
    std::unique_ptr<wxInitializer> m_init;
};
::testing::Environment* const g_toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Gives each test its own folder, the two candidate paths inside it, and the lines logged while
// opening.
class ConfigStoreTest : public ::testing::Test {
protected:
    ConfigStoreTest() : paths(MakeConfigPaths(wxString::FromUTF8(folder.Path()), "pvgui_app")) {}

    // Can be called again in one test, as a second start of the program would; the logged lines
    // then add up.
    PVConfigOpenResult Open() {
        return OpenConfigStore(paths, [this](const char* line) { logged.push_back(line); });
    }
    std::string NewPath() const { return paths.newPath.ToStdString(); }
    std::string OldPath() const { return paths.oldPath.ToStdString(); }

    // Must stay declared before the paths: members are initialised in this order, and the paths
    // are built from the folder.
    TempFolder folder;
    PVConfigPaths paths;
    std::vector<std::string> logged;
};

// The new file sits in a subfolder of the base folder, the old one directly in the base folder,
// both under the same file name.
TEST_F(ConfigStoreTest, PathsFollowTheProgramName) {
    EXPECT_EQ(NewPath(), folder.Path() + "/Parcelvia Trovel/pvgui_app.ini");
    EXPECT_EQ(OldPath(), folder.Path() + "/pvgui_app.ini");
}

// One combination of files present before the store is opened, and whether the old one should then
// be chosen.
struct LocationCase {
    bool newExists;
    bool oldExists;
    bool expectOld;
};

// Found by GoogleTest through overload lookup, so a failing case is shown by its flags and not as
// raw bytes.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << "new " << c.newExists << " old " << c.oldExists;
}

class ConfigLocation : public ConfigStoreTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(ConfigLocation, OldFileIsUsedOnlyWhenTheNewOneIsMissing) {
    ::mkdir(paths.folder.fn_str(), 0700);
    // Each file holds its own location as a value, so the read further down proves which file was
    // loaded, beyond the path that was reported.
    if (GetParam().newExists) {
        WriteWholeFile(NewPath(), "Where=new\n");
    }
    if (GetParam().oldExists) {
        WriteWholeFile(OldPath(), "Where=old\n");
    }
    auto opened = Open();
    ASSERT_TRUE(opened.config);
    EXPECT_EQ(opened.fellBack, GetParam().expectOld);
    EXPECT_EQ(opened.path.ToStdString(), GetParam().expectOld ? OldPath() : NewPath());
    // The fallback is reported in one line; in the other cases nothing may be logged.
    EXPECT_EQ(logged.size(), GetParam().expectOld ? 1u : 0u);
    if (GetParam().expectOld) {
        EXPECT_EQ(logged[0], "ERROR: New config file not found, falling back to old one.\n");
    }
    const wxString where = opened.config->Read("Where", "none");
    // With neither file there the store still opens, at the new path, and a read gives the
    // caller's default.
    EXPECT_EQ(where, GetParam().expectOld ? "old" : (GetParam().newExists ? "new" : "none"));
    EXPECT_FALSE(FileExists(opened.path.ToStdString() + ".backup"));
}

// The four combinations of the two flags. With both files present the new one wins, so just the
// third case falls back.
INSTANTIATE_TEST_SUITE_P(Files, ConfigLocation,
                         ::testing::Values(LocationCase{false, false, false},
                                           LocationCase{true, false, false}, LocationCase{false, true, true},
                                           LocationCase{true, true, false}));

// The test does not create the folder, so its mode is the one the store gives it.
TEST_F(ConfigStoreTest, WrittenStoreIsPrivate) {
    {
        auto opened = Open();
        opened.config->Write("Lastversion", "1.6.3");
        ASSERT_TRUE(opened.config->Flush());
    }
    EXPECT_EQ(FileMode(paths.folder.ToStdString()), 0700);
    EXPECT_EQ(FileMode(NewPath()), 0600);
    EXPECT_NE(ReadWholeFile(NewPath()).find("Lastversion=1.6.3"), std::string::npos);
}

// Starts from a folder of 0755 and a file of 0644 and expects 0700 and 0600 afterwards. There is
// no explicit flush: the changed store is saved when it goes out of scope.
TEST_F(ConfigStoreTest, ExistingReadableStoreBecomesPrivate) {
    ::mkdir(paths.folder.fn_str(), 0755);
    WriteWholeFile(NewPath(), "Lastversion=1.6.3\n");
    ::chmod(NewPath().c_str(), 0644);
    {
        auto opened = Open();
        opened.config->Write("Auto-login", "No");
    }
    EXPECT_EQ(FileMode(paths.folder.ToStdString()), 0700);
    EXPECT_EQ(FileMode(NewPath()), 0600);
    EXPECT_NE(ReadWholeFile(NewPath()).find("Auto-login=No"), std::string::npos);
}

// By default wxConfig expands variables such as $HOME when a value is read, which would change a
// password holding a dollar sign. The other values cover backslashes, which the file format
// escapes, and outer blanks, which it would trim without quotes.
TEST_F(ConfigStoreTest, DollarTextsReadBackUnchanged) {
    const std::vector<wxString> values = {"$HOME",      "${HOME}/x", "pa$$word",
                                          "a\\b $PATH", " spaced ",  "%HOME%"};
    {
        auto opened = Open();
        for (size_t i = 0; i < values.size(); ++i) {
            opened.config->Write(wxString::Format("Value%zu", i), values[i]);
        }
        ASSERT_TRUE(opened.config->Flush());
    }
    // A second store has to parse the file again, so the values cannot come from the first one's
    // memory.
    auto reopened = Open();
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(reopened.config->Read(wxString::Format("Value%zu", i), "missing"), values[i]);
    }
}

// The single byte E9 is an e with an acute accent in Latin-1; in UTF-8 it becomes the two bytes C3
// A9.
TEST_F(ConfigStoreTest, VersionOneTwoFourteenIsReencodedAsUtf8) {
    ::mkdir(paths.folder.fn_str(), 0700);
    WriteWholeFile(NewPath(), "Lastversion=1.2.14\nUserName=caf\xe9\n");
    auto opened = Open();
    EXPECT_TRUE(opened.reencoded);
    EXPECT_EQ(opened.config->Read("UserName", ""), wxString::FromUTF8("caf\xc3\xa9"));
    // The store is still open and has not been flushed by the test, so the converted text was
    // written to the file during opening.
    EXPECT_NE(ReadWholeFile(NewPath()).find("UserName=caf\xc3\xa9"), std::string::npos);
    EXPECT_FALSE(FileExists(NewPath() + ".backup"));
}

// Read as UTF-8 such a file would come out empty and be written back empty.
TEST_F(ConfigStoreTest, NonUtf8StoreOfAnyVersionKeepsItsValues) {
    ::mkdir(paths.folder.fn_str(), 0700);
    // E9 would begin a three-byte sequence in UTF-8, but a line break follows it, so the file is
    // not valid UTF-8 although its version is not 1.2.14.
    WriteWholeFile(NewPath(), "Lastversion=1.6.2\nUserName=caf\xe9\nAuto-login=No\n");
    auto opened = Open();
    EXPECT_EQ(opened.config->Read("UserName", ""), wxString::FromUTF8("caf\xc3\xa9"));
    EXPECT_EQ(opened.config->Read("Auto-login", ""), "No");
    // Dropping the store gives it the chance to write back, which is the moment when values lost
    // in reading would be lost in the file too.
    opened.config.reset();
    EXPECT_NE(ReadWholeFile(NewPath()).find("Auto-login=No"), std::string::npos);
}

TEST_F(ConfigStoreTest, OtherVersionsAreNotRewritten) {
    ::mkdir(paths.folder.fn_str(), 0700);
    // 1.2.13 is a near neighbour and 1.2.140 begins with 1.2.14, so a comparison by prefix would
    // wrongly match it. The files are plain ASCII and must come back byte for byte.
    for (const char* version : {"1.2.13", "1.2.140", "1.6.3"}) {
        const std::string contents = std::string("Lastversion=") + version + "\nNote=x\n";
        WriteWholeFile(NewPath(), contents);
        auto opened = Open();
        EXPECT_FALSE(opened.reencoded) << version;
        opened.config.reset();
        EXPECT_EQ(ReadWholeFile(NewPath()), contents) << version;
        EXPECT_FALSE(FileExists(NewPath() + ".backup"));
    }
}

}  // namespace

namespace {

// A child process changes the saved queue and is killed at one step of the
// save; the store a fresh reader finds is the one before or the one after
// that save, and every other setting is intact.
TEST(ConfigStoreSave, AKillAtAnyStepLeavesTheOldStoreOrTheNewOne) {
    struct Case {
        PVConfigSaveStep step;
        bool newExpected;
    };
    // The rename is the dividing point: a kill at a step before it leaves the old queue, a kill
    // after it finds the new one in place.
    const Case cases[] = {{PVConfigSaveStep::Begin, false},
                          {PVConfigSaveStep::Written, false},
                          {PVConfigSaveStep::Synced, false},
                          {PVConfigSaveStep::Renamed, true}};
    for (const Case& c : cases) {
        TempFolder folder;
        const wxString path = wxString::FromUTF8(folder.File("pvgui_app.ini").c_str());
        {
            // Saved in full before the fork, so there is an old state to fall back to.
            auto store = CreateConfigObject(path);
            store->Write("/UserName", "demo@parcelvia.localhost");
            store->Write("/QueuedFiles/File0000", "old");
            ASSERT_TRUE(store->Flush());
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child alone, so the parent's own stores are not killed. SIGKILL cannot be
            // caught, so no destructor or exit handler gets to finish the save.
            SetConfigSaveStepHook([&c](PVConfigSaveStep step) {
                if (step == c.step) {
                    ::raise(SIGKILL);
                }
            });
            auto store = CreateConfigObject(path);
            // The new state differs from the old in two ways: File0000 changes its value and
            // File0001 appears. A mixture of the two states would fail one of the later checks.
            store->DeleteGroup("/QueuedFiles");
            store->Write("/QueuedFiles/File0000", "new");
            store->Write("/QueuedFiles/File0001", "newer");
            store->Flush();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Also proves that the step was reached: had the hook not fired, the child would have left
        // through _exit with status 0.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << static_cast<int>(c.step);
        auto store = CreateConfigObject(path);
        EXPECT_EQ(store->Read("/UserName", ""), "demo@parcelvia.localhost") << static_cast<int>(c.step);
        EXPECT_EQ(store->Read("/QueuedFiles/File0000", ""), c.newExpected ? "new" : "old")
            << static_cast<int>(c.step);
        EXPECT_EQ(store->HasEntry("/QueuedFiles/File0001"), c.newExpected) << static_cast<int>(c.step);
        // The mode holds whichever file survived, the old one or the renamed temporary.
        struct stat info {};
        ASSERT_EQ(::stat(path.utf8_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }
}

// A save killed before its rename leaves its temporary file, a full copy of
// the settings, beside the store: the next start removes it, but not the
// temporary of a save that may still be under way in a running process, nor
// any other file.
TEST_F(ConfigStoreTest, AStartRemovesTheTemporariesOfEndedSavesOnly) {
    ASSERT_EQ(::mkdir(paths.folder.utf8_str(), 0700), 0);
    const std::string store = NewPath();
    WriteWholeFile(store, "UserName=demo@parcelvia.localhost\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetConfigSaveStepHook([](PVConfigSaveStep step) {
            // At this step the temporary is complete but not yet renamed, so the kill leaves it
            // behind.
            if (step == PVConfigSaveStep::Synced) {
                ::raise(SIGKILL);
            }
        });
        auto config = CreateConfigObject(wxString::FromUTF8(store.c_str()));
        config->Write("/LastUserName", "demo@parcelvia.localhost");
        config->Flush();
        ::_exit(0);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still be taken, and the save
    // could pass for one under way.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The name is the store's path, .new, the process id, an underscore and a number: process 4321
    // leaves pvgui_app.ini.new4321_0 for its first save.
    const std::string stale = store + ".new" + std::to_string(child) + "_0";
    ASSERT_TRUE(FileExists(stale)) << "the killed save left no temporary";
    // Near misses that must survive: the temporary of this running process, a name with an extra
    // letter at its end, one without the number, and one that belongs to another settings file.
    const std::vector<std::string> kept = {
        store + ".new" + std::to_string(::getpid()) + "_0", store + ".new" + std::to_string(child) + "_0x",
        store + ".new" + std::to_string(child),
        folder.File("Parcelvia Trovel/other.ini.new") + std::to_string(child) + "_0"};
    for (const std::string& path : kept) {
        WriteWholeFile(path, "kept");
    }
    // The result is dropped at once; nothing was changed in it, so the store file must keep its
    // contents.
    Open();
    EXPECT_FALSE(FileExists(stale));
    for (const std::string& path : kept) {
        EXPECT_TRUE(FileExists(path)) << path;
    }
    EXPECT_EQ(ReadWholeFile(store), "UserName=demo@parcelvia.localhost\n");
}

// Reading a missing key with a default must not count as a change, or dropping the store would
// create the file.
TEST(ConfigStoreSave, NothingChangedWritesNothing) {
    TempFolder folder;
    const wxString path = wxString::FromUTF8(folder.File("pvgui_app.ini").c_str());
    {
        auto store = CreateConfigObject(path);
        store->Read("/Anything", "");
    }
    struct stat info {};
    EXPECT_NE(::stat(path.utf8_str(), &info), 0);
}

// The saved queue's group, written and read by the store itself, is the
// toolkit's text: the toolkit reads what the store writes and the store reads
// what the toolkit wrote (and what earlier versions of the program wrote),
// whatever the values hold.
TEST(ConfigStoreQueueGroup, WrittenAndReadAsTheToolkitDoes) {
    // Each value stresses one part of the format: outer blanks, backslash and tab, a leading
    // quote, letters past ASCII, Unicode spaces at the ends, an empty text, a line break. The
    // position gives the key, so these eleven run from File0000 to File0010.
    const std::vector<wxString> values = {
        "D|https://fs1.localhost/get/abc|a.bin|/home/u/Downloads/|0|abc123|x|0||||0|0|0|/d|10|0|0",
        "U|/home/u/a \"quoted\" name.txt|/x|0|||x|0",
        " leading and trailing ",
        "back\\slash\tand tab",
        "\"starts with a quote",
        wxString::FromUTF8("caf\xc3\xa9 \xe2\x82\xac |%7C|%25"),
        wxString::FromUTF8("\xc3\xa9 begins and ends with a letter past ASCII \xe2\x82\xac"),
        wxString::FromUTF8("\xe3\x80\x80wide spaces at either end\xc2\xa0"),
        wxString::FromUTF8("sixteen bytes and more before a quote: \"here\" and a tab\tthere"),
        "",
        "line\nbreak and = sign",
    };
    TempFolder folder;
    const wxString path = wxString::FromUTF8(folder.File("pvgui_app.ini").c_str());
    {
        auto store = CreateConfigObject(path);
        store->Write("/UserName", "demo@parcelvia.localhost");
        store->Write("/ListHeaders/Width0", 120L);
        // The queue interface belongs to the same object as the config, so the pointer stays
        // usable only while the store lives.
        auto* queue = dynamic_cast<PVSavedQueueStore*>(store.get());
        ASSERT_NE(queue, nullptr);
        // Holds the UTF-8 bytes for the length of the call, because the queue is handed over as
        // views and not as strings of its own.
        std::vector<std::string> utf8;
        for (const wxString& value : values) {
            utf8.push_back(value.utf8_string());
        }
        wxString error;
        ASSERT_TRUE(queue->ReplaceQueueGroup({utf8.begin(), utf8.end()}, error)) << error;
    }
    // The toolkit reads the file as the store wrote it.
    {
        wxFileConfig toolkit(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE,
                             wxConvUTF8);
        // Expansion is on by default in a plain wxFileConfig; it is turned off so that texts are
        // compared as they are stored.
        toolkit.SetExpandEnvVars(false);
        EXPECT_EQ(toolkit.Read("/UserName", ""), "demo@parcelvia.localhost");
        EXPECT_EQ(toolkit.Read("/ListHeaders/Width0", 0L), 120L);
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(toolkit.Read(wxString::Format("/QueuedFiles/File%.4i", static_cast<int>(i)), "?"),
                      values[i])
                << i;
        }
    }
    // The store reads the toolkit's file, entries in file order.
    {
        wxFileConfig toolkit(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE,
                             wxConvUTF8);
        // The group is removed and written again by the toolkit, so what the store reads next is
        // the toolkit's own quoting and escaping.
        toolkit.DeleteGroup("/QueuedFiles");
        for (size_t i = 0; i < values.size(); ++i) {
            toolkit.Write(wxString::Format("/QueuedFiles/File%.4i", static_cast<int>(i)), values[i]);
        }
        // A group behind the queue shows that the store goes on reading after the queue's lines.
        toolkit.Write("/Zlast/Setting", "after the queue");
        ASSERT_TRUE(toolkit.Flush());
    }
    auto store = CreateConfigObject(path);
    auto* queue = dynamic_cast<PVSavedQueueStore*>(store.get());
    std::vector<std::pair<wxString, wxString>> entries;
    // Succeeds while the store still keeps the queue apart from the toolkit's entries.
    ASSERT_TRUE(queue->ReadQueueGroup(entries));
    ASSERT_EQ(entries.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(entries[i].first, wxString::Format("File%.4i", static_cast<int>(i)));
        EXPECT_EQ(entries[i].second, values[i]) << i;
    }
    EXPECT_EQ(store->Read("/Zlast/Setting", ""), "after the queue");
    // Whether there is a saved queue, and how long it is, as the login asks.
    EXPECT_TRUE(store->HasGroup("/QueuedFiles"));
    // Counting the entries must work without moving the queue into the toolkit's object, which the
    // read after it confirms.
    store->SetPath("/QueuedFiles");
    EXPECT_EQ(store->GetNumberOfEntries(false), values.size());
    store->SetPath("/");
    EXPECT_TRUE(queue->ReadQueueGroup(entries)) << "still kept apart";
    // Deleted as a whole, the group is gone from the file at the next flush.
    {
        // A separate store on the same file. The first one is not told of the deletion and goes on
        // with what it loaded, which is why it can still read File0002 further down.
        auto other = CreateConfigObject(path);
        other->DeleteGroup("/QueuedFiles");
        ASSERT_TRUE(other->Flush());
    }
    EXPECT_EQ(ReadWholeFile(path.ToStdString()).find("QueuedFiles"), std::string::npos);
    EXPECT_EQ(CreateConfigObject(path)->Read("/Zlast/Setting", ""), "after the queue");
    // Reached through the ordinary interface, the group is the same.
    EXPECT_EQ(store->Read("/QueuedFiles/File0002", ""), values[2]);
    EXPECT_TRUE(store->HasGroup("/QueuedFiles"));
    // The ordinary read before this moved the queue into the toolkit's object, so the direct way
    // now refuses and callers must use the config interface.
    EXPECT_FALSE(queue->ReadQueueGroup(entries)) << "now held by the toolkit's object";
    store->DeleteGroup("/QueuedFiles");
    EXPECT_FALSE(store->HasGroup("/QueuedFiles"));
}

// Lines of the queue's group that the toolkit reads in its own way (an empty
// key among them, on which its entry object asserts) are read as it reads
// them, and nothing asserts.
TEST(ConfigStoreQueueGroup, OddLinesAreReadAsTheToolkitReadsThemWithoutAnAssertion) {
    using Entries = std::vector<std::pair<wxString, wxString>>;
    // The lines put into the queue's group, the entries expected from them in order, and whether
    // the group behind it is still reached.
    struct Case {
        const char* name;
        std::string group;
        Entries expected;
        bool restRead = true;  // the group after the queue's is read
    };
    // Some rules to trace: a repeated key keeps its first spelling and takes the last value, so
    // File0000=a up to FILE0000=c gives File0000 with c. A leading exclamation mark makes a key
    // immutable, so a later value for it is ignored. The text with a NUL is given its length, 14,
    // since a string built from the bare literal would stop at the NUL.
    const Case cases[] = {
        {"an empty key",
         "=U|/a.txt|/a.txt|0|||x\nFile0001=b\n",
         {{"", "U|/a.txt|/a.txt|0|||x"}, {"File0001", "b"}}},
        {"a key of blanks", "  =abc\n", {{"", "abc"}}},
        {"a key of an escaped blank", "\\ =abc\n", {{"", "abc"}}},
        {"a key of the immutable mark alone, then an empty key", "!=a\n=b\n", {{"", "a"}}},
        {"an empty key, then the immutable mark alone", "=a\n!=b\n", {{"", "a"}, {"", "a"}}},
        {"a key again in another letter case", "File0000=a\nfile0000=b\nFILE0000=c\n", {{"File0000", "c"}}},
        {"an immutable key again", "!File0000=a\nFile0000=b\n", {{"File0000", "a"}}},
        {"a lone carriage return ends a line", "A=1\rB=2\r\nC=3\n", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"a NUL byte ends the text", std::string("A=1\nB=x\0y\nC=3\n", 14), {{"A", "1"}, {"B", "x"}}, false},
        {"an over-long NUL ends the text too",
         "A=1\nB=y\xe0\x80\x80z\nC=3\n",
         {{"A", "1"}, {"B", "y"}},
         false},
        {"a line without an equals sign", "A\nB=2\n", {{"B", "2"}}},
        {"an escaped equals sign in the key", "a\\=b=c\n", {{"a=b", "c"}}},
        {"blanks around key and value", "  A  =  v w  \n", {{"A", "v w  "}}},
        {"a quoted value", "A=\"q \\\"x\\\" \" \n", {{"A", "q \"x\"  "}}},
    };
    // Turns an assertion into a test failure that names its condition. The lambda captures
    // nothing, as it has to convert to a plain function pointer.
    wxAssertHandler_t previous =
        wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString& condition,
                              const wxString&) { ADD_FAILURE() << "assertion: " << condition; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue stands between a setting and another group, so the reader must find both its
        // start and its end.
        const std::string file = "UserName=a@b\n[QueuedFiles]\n" + c.group + "[Other]\nKey=v\n";
        EXPECT_EQ(ReadSavedQueueGroup(file), c.expected);
        // A store opened on the file reads the group the same way.
        TempFolder folder;
        const std::string path = folder.File("pvgui_app.ini");
        WriteWholeFile(path, file);
        auto store = CreateConfigObject(wxString::FromUTF8(path.c_str()));
        std::vector<std::pair<wxString, wxString>> entries;
        ASSERT_TRUE(dynamic_cast<PVSavedQueueStore*>(store.get())->ReadQueueGroup(entries));
        EXPECT_EQ(entries, c.expected);
        // Where a NUL ended the text, the group behind it was cut off as well, and the read gives
        // the empty default.
        EXPECT_EQ(store->Read("/Other/Key", ""), c.restRead ? "v" : "");
    }
    wxSetAssertHandler(previous);
}

// A save that cannot be written says why, and the file keeps the queue saved
// before; once the cause is gone the next save writes.
TEST(ConfigStoreQueueGroup, AFailedSaveSaysWhyAndKeepsTheFile) {
    // A way to make saving fail, the way to undo it, and the system's error text that the message
    // must contain.
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> breakIt;
        std::function<void(const std::string& folder)> mend;
        const char* reason;
    };
    // Undoes both process-wide changes of the second case; left in place, they would make later
    // writes past the limit fail.
    const auto noLimit = [](const std::string&) {
        struct rlimit unlimited {
            RLIM_INFINITY, RLIM_INFINITY
        };
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        ::signal(SIGXFSZ, SIG_DFL);
    };
    const Case cases[] = {
        {"the folder is gone",
         [](const std::string& folder) { ::rename(folder.c_str(), (folder + ".moved").c_str()); },
         [](const std::string& folder) { ::rename((folder + ".moved").c_str(), folder.c_str()); },
         "No such file or directory"},
        {"the disk takes no more",
         [](const std::string&) {
             ::signal(SIGXFSZ, SIG_IGN);
             // Lowers the soft limit to 100 bytes and leaves the hard one open, so it can be
             // raised again. A write past the limit raises SIGXFSZ, which ends the process unless
             // ignored; ignored, the write fails with an error instead.
             struct rlimit small {
                 100, RLIM_INFINITY
             };
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         noLimit, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // A folder inside the temporary one, so the first case can move it away and back without
        // touching the temporary folder itself.
        const std::string dir = folder.File("config");
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const wxString path = wxString::FromUTF8((dir + "/pvgui_app.ini").c_str());
        auto store = CreateConfigObject(path);
        auto* queue = dynamic_cast<PVSavedQueueStore*>(store.get());
        wxString error;
        ASSERT_TRUE(queue->ReplaceQueueGroup({"D|u|old.bin|/tmp/|0|abc123|x"}, error)) << error;
        const std::string before = ReadWholeFile(dir + "/pvgui_app.ini");
        c.breakIt(dir);
        const std::string text(200, 'n');
        // Twenty views of one text of 200 characters make at least 4000 bytes, far above the limit
        // of 100.
        const std::vector<std::string_view> longer(20, text);
        // An EXPECT and not an ASSERT, so that a failure here does not return before the cause is
        // undone.
        EXPECT_FALSE(queue->ReplaceQueueGroup(longer, error));
        c.mend(dir);
        EXPECT_NE(error.Find(c.reason), wxNOT_FOUND) << error;
        EXPECT_EQ(ReadWholeFile(dir + "/pvgui_app.ini"), before);
        // The same store and the same entries: the failed attempt must not have marked the queue
        // as saved, or this call would leave the old file in place.
        EXPECT_TRUE(queue->ReplaceQueueGroup(longer, error)) << error;
        EXPECT_NE(ReadWholeFile(dir + "/pvgui_app.ini"), before);
    }
}

}  // namespace
