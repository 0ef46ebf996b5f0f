/*
 * Checks the configuration store on real files: where it is found, who may read it, how texts and
 * encodings survive, and what a killed save leaves behind. The fixture tests open it through
 * OpenConfigStore in a temporary folder of their own, then compare the result with the bytes and
 * modes on disk. The save tests use CreateConfigObject directly, and one of them forks a child
 * that dies inside Flush. Many tests close the store before looking at the file, because closing
 * it may still write.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PVConfigStore.h"

namespace {

// The store runs inside an initialised toolkit in the program; so it does here.
class ToolkitEnvironment : public ::testing::Environment {
public:
    // The toolkit lives as long as the wxInitializer, so it is up before the first test and
    // released after the last. GoogleTest owns and deletes the environment object.
    void SetUp() override { m_init = std::make_unique<wxInitializer>(); }
    void TearDown() override { m_init.reset(); }

private:
    std::unique_ptr<wxInitializer> m_init;
};
::testing::Environment* const g_toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// GoogleTest builds a new fixture for each test, so no files or log lines carry over from one to
// the next.
class ConfigStoreTest : public ::testing::Test {
protected:
    ConfigStoreTest() : paths(MakeConfigPaths(wxString::FromUTF8(folder.Path()), "pvgui_app")) {}

    PVConfigOpenResult Open() {
        return OpenConfigStore(paths, [this](const char* line) { logged.push_back(line); });
    }
    std::string NewPath() const { return paths.newPath.ToStdString(); }
    std::string OldPath() const { return paths.oldPath.ToStdString(); }

    // Must stay declared before paths: members are initialised in declaration order, and the
    // constructor builds paths from folder.Path().
    TempFolder folder;
    PVConfigPaths paths;
    std::vector<std::string> logged;
};

TEST_F(ConfigStoreTest, PathsFollowTheProgramName) {
    EXPECT_EQ(NewPath(), folder.Path() + "/Parcelvia Trovel/pvgui_app.ini");
    EXPECT_EQ(OldPath(), folder.Path() + "/pvgui_app.ini");
}

struct LocationCase {
    bool newExists;
    bool oldExists;
    bool expectOld;
};

// GoogleTest finds this by its name and uses it to show the parameter when a case fails.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << "new " << c.newExists << " old " << c.oldExists;
}

class ConfigLocation : public ConfigStoreTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(ConfigLocation, OldFileIsUsedOnlyWhenTheNewOneIsMissing) {
    ::mkdir(paths.folder.fn_str(), 0700);
    if (GetParam().newExists) {
        // Each file names itself in "Where", so the value read back shows which one was really
        // opened, independently of the reported path.
        WriteWholeFile(NewPath(), "Where=new\n");
    }
    if (GetParam().oldExists) {
        WriteWholeFile(OldPath(), "Where=old\n");
    }
    auto opened = Open();
    ASSERT_TRUE(opened.config);
    EXPECT_EQ(opened.fellBack, GetParam().expectOld);
    EXPECT_EQ(opened.path.ToStdString(), GetParam().expectOld ? OldPath() : NewPath());
    EXPECT_EQ(logged.size(), GetParam().expectOld ? 1u : 0u);
    if (GetParam().expectOld) {
        EXPECT_EQ(logged[0], "ERROR: New config file not found, falling back to old one.\n");
    }
    // With neither file present the default "none" must come back, while opened.path still names
    // the new location.
    const wxString where = opened.config->Read("Where", "none");
    EXPECT_EQ(where, GetParam().expectOld ? "old" : (GetParam().newExists ? "new" : "none"));
    EXPECT_FALSE(FileExists(opened.path.ToStdString() + ".backup"));
}

// All four combinations of the two files; only a missing new file beside an existing old one
// expects the fallback.
INSTANTIATE_TEST_SUITE_P(Files, ConfigLocation,
                         ::testing::Values(LocationCase{false, false, false},
                                           LocationCase{true, false, false}, LocationCase{false, true, true},
                                           LocationCase{true, true, false}));

TEST_F(ConfigStoreTest, WrittenStoreIsPrivate) {
    {
        // Neither the folder nor the file exists yet, so both modes checked below come from the
        // store itself.
        auto opened = Open();
        opened.config->Write("Lastversion", "1.6.3");
        ASSERT_TRUE(opened.config->Flush());
    }
    EXPECT_EQ(FileMode(paths.folder.ToStdString()), 0700);
    EXPECT_EQ(FileMode(NewPath()), 0600);
    EXPECT_NE(ReadWholeFile(NewPath()).find("Lastversion=1.6.3"), std::string::npos);
}

TEST_F(ConfigStoreTest, ExistingReadableStoreBecomesPrivate) {
    ::mkdir(paths.folder.fn_str(), 0755);
    // The folder starts as 0755 and the file is set to 0644 explicitly, so the expected 0700 and
    // 0600 can only come from the store tightening them.
    WriteWholeFile(NewPath(), "Lastversion=1.6.3\n");
    ::chmod(NewPath().c_str(), 0644);
    {
        auto opened = Open();
        // No Flush here: the value has to reach the disk when the store is destroyed at the end of
        // this block.
        opened.config->Write("Auto-login", "No");
    }
    EXPECT_EQ(FileMode(paths.folder.ToStdString()), 0700);
    EXPECT_EQ(FileMode(NewPath()), 0600);
    EXPECT_NE(ReadWholeFile(NewPath()).find("Auto-login=No"), std::string::npos);
}

TEST_F(ConfigStoreTest, DollarTextsReadBackUnchanged) {
    // wxConfig expands environment variables on reading by default, so "$HOME" could come back as
    // a folder. The other values cover doubled dollars, a backslash, outer blanks and the percent
    // form.
    const std::vector<wxString> values = {"$HOME",      "${HOME}/x", "pa$$word",
                                          "a\\b $PATH", " spaced ",  "%HOME%"};
    {
        auto opened = Open();
        for (size_t i = 0; i < values.size(); ++i) {
            opened.config->Write(wxString::Format("Value%zu", i), values[i]);
        }
        ASSERT_TRUE(opened.config->Flush());
    }
    // A second store has to parse the file, whereas the first could answer from memory.
    auto reopened = Open();
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(reopened.config->Read(wxString::Format("Value%zu", i), "missing"), values[i]);
    }
}

TEST_F(ConfigStoreTest, VersionOneTwoFourteenIsReencodedAsUtf8) {
    ::mkdir(paths.folder.fn_str(), 0700);
    // The byte E9 is "é" in ISO 8859-1 but is not valid UTF-8 before a line feed; in UTF-8 the
    // letter is C3 A9.
    WriteWholeFile(NewPath(), "Lastversion=1.2.14\nUserName=caf\xe9\n");
    auto opened = Open();
    EXPECT_TRUE(opened.reencoded);
    EXPECT_EQ(opened.config->Read("UserName", ""), wxString::FromUTF8("caf\xc3\xa9"));
    // The store is still open and was not flushed here, so the new encoding must already have been
    // written by opening it.
    EXPECT_NE(ReadWholeFile(NewPath()).find("UserName=caf\xc3\xa9"), std::string::npos);
    EXPECT_FALSE(FileExists(NewPath() + ".backup"));
}

// Read as UTF-8 such a file would come out empty and be written back empty.
TEST_F(ConfigStoreTest, NonUtf8StoreOfAnyVersionKeepsItsValues) {
    ::mkdir(paths.folder.fn_str(), 0700);
    WriteWholeFile(NewPath(), "Lastversion=1.6.2\nUserName=caf\xe9\nAuto-login=No\n");
    auto opened = Open();
    EXPECT_EQ(opened.config->Read("UserName", ""), wxString::FromUTF8("caf\xc3\xa9"));
    EXPECT_EQ(opened.config->Read("Auto-login", ""), "No");
    // Closing the store brings on any write-back, so the file is checked for lost values only
    // after that.
    opened.config.reset();
    EXPECT_NE(ReadWholeFile(NewPath()).find("Auto-login=No"), std::string::npos);
}

TEST_F(ConfigStoreTest, OtherVersionsAreNotRewritten) {
    ::mkdir(paths.folder.fn_str(), 0700);
    // Neighbours of 1.2.14: "1.2.140" starts with the same characters, so a comparison by prefix
    // would wrongly accept it.
    for (const char* version : {"1.2.13", "1.2.140", "1.6.3"}) {
        const std::string contents = std::string("Lastversion=") + version + "\nNote=x\n";
        WriteWholeFile(NewPath(), contents);
        auto opened = Open();
        EXPECT_FALSE(opened.reencoded) << version;
        opened.config.reset();
        // The whole contents are compared, so even a reordered or reformatted file would fail.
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
    // The rename is the turning point: a kill at any step before it must leave the old store, and
    // a kill after it the new one.
    const Case cases[] = {{PVConfigSaveStep::Begin, false},
                          {PVConfigSaveStep::Written, false},
                          {PVConfigSaveStep::Synced, false},
                          {PVConfigSaveStep::Renamed, true}};
    for (const Case& c : cases) {
        TempFolder folder;
        const wxString path = wxString::FromUTF8(folder.File("pvgui_app.ini").c_str());
        {
            auto store = CreateConfigObject(path);
            store->Write("/UserName", "demo@parcelvia.localhost");
            store->Write("/QueuedFiles/File0000", "old");
            // The old store is complete on disk and closed before the fork, so the child starts
            // from a known file and holds no copy of an open store.
            ASSERT_TRUE(store->Flush());
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set only in the child, so the parent's own stores are not affected. SIGKILL cannot
            // be caught, so no destructor or buffered write can finish the save afterwards.
            SetConfigSaveStepHook([&c](PVConfigSaveStep step) {
                if (step == c.step) {
                    ::raise(SIGKILL);
                }
            });
            auto store = CreateConfigObject(path);
            store->DeleteGroup("/QueuedFiles");
            store->Write("/QueuedFiles/File0000", "new");
            store->Write("/QueuedFiles/File0001", "newer");
            // The child should die in here. If the step is not reached, _exit ends it with status
            // 0 and the parent's signal check fails; _exit also skips the destructor of folder,
            // which would delete the files the parent still needs.
            store->Flush();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << static_cast<int>(c.step);
        auto store = CreateConfigObject(path);
        EXPECT_EQ(store->Read("/UserName", ""), "demo@parcelvia.localhost") << static_cast<int>(c.step);
        // Both queue entries must belong to the same save: "old" without File0001, or "new" with
        // it. A mixture means a partly written store.
        EXPECT_EQ(store->Read("/QueuedFiles/File0000", ""), c.newExpected ? "new" : "old")
            << static_cast<int>(c.step);
        EXPECT_EQ(store->HasEntry("/QueuedFiles/File0001"), c.newExpected) << static_cast<int>(c.step);
        struct stat info {};
        ASSERT_EQ(::stat(path.utf8_str(), &info), 0);
        // Holds for both outcomes, so the file put in place by the rename must be as private as
        // the one before.
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }
}

TEST(ConfigStoreSave, NothingChangedWritesNothing) {
    TempFolder folder;
    const wxString path = wxString::FromUTF8(folder.File("pvgui_app.ini").c_str());
    {
        auto store = CreateConfigObject(path);
        // Reading a missing entry with a default must not count as a change; otherwise closing the
        // store would create the file.
        store->Read("/Anything", "");
    }
    struct stat info {};
    EXPECT_NE(::stat(path.utf8_str(), &info), 0);
}

}  // namespace
