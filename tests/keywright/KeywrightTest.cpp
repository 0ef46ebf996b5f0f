/*
 * Runs the built Keywright program as a child process against a key store in a temporary tree and
 * checks its exit status, the scheme and menu entries it leaves, and whether the store file
 * changed. The fixture steers the child to that store and to a temporary home through environment
 * variables. A test installs a copy of the program, may fill the store with Prepare, calls Run and
 * then reads the store back with Tree. Expected values mostly come from the same constants and
 * command builders that the program's headers offer, so one test spells the strings out in full.
 * The KeywrightLogicTest cases call the functions directly, without a child.
 */
#include "Keywright.h"

#include "EnvironmentGuard.h"
#include "KeyStore.h"
#include "PVMiscFunctions.h"
#include "ProgramStart.h"
#include "ShellIntegration.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace pvplatform;

namespace {

// Only the low eight bits of an exit status reach the parent, so -1 arrives as 0xFF.
constexpr int kExitFailed = 255;  // -1 as the parent sees it

// A missing file gives 0, so "absent before and after" compares as unchanged and "absent, then
// created" as changed.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Keywright copied into a folder of a temporary tree (its own path decides
// where it looks for the launcher), with its own key store.
class KeywrightRun : public ::testing::Test {
protected:
    // Keywright inherits these: it must find no folder of the user's.
    void SetUp() override {
        const std::string home = m_temp / "home";
        // PV_REGISTRY_ROOT makes the child open the same store that m_store prepares and reads
        // back. The other four lead into the temporary tree or are empty.
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"PV_REGISTRY_ROOT", m_store.Root()},
              {"HOME", home},
              {"XDG_DATA_HOME", home + "/.local/share"},
              {"XDG_CONFIG_HOME", home + "/.config"},
              {"XDG_DATA_DIRS", ""}}) {
            m_environment.Set(name, value);
        }
    }

    // Returns the full path of the copy. With withLauncher false no launcher is written, but one
    // left by an earlier call in the same folder is not removed either.
    std::string Install(const std::string& folder, bool withLauncher = true) {
        const std::string target = m_temp / (folder + "/keywright");
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        // Without overwrite_existing a second Install into the same folder would throw.
        std::filesystem::copy_file(PV_KEYWRIGHT, target, std::filesystem::copy_options::overwrite_existing);
        if (withLauncher) {
            m_temp.Write(folder + "/parcelvia-trovel", "#!/bin/sh\n");
        }
        return target;
    }

    // nullopt starts the program with no argument at all, which is not the same as passing an
    // empty one.
    int Run(const std::string& keywright, const std::optional<std::string>& argument) {
        std::vector<std::string> arguments;
        if (argument) {
            arguments.push_back(*argument);
        }
        const StartResult result = StartProgram(keywright, arguments, true);
        EXPECT_TRUE(result.started);
        return result.exitStatus;
    }

    // The change is made on the transaction's tree and reaches the store with Commit. A failed
    // ASSERT leaves only this function: the calling test goes on, already marked as failed.
    void Prepare(const std::function<void(KeyTree&)>& change) {
        auto transaction = m_store.Begin(nullptr);
        ASSERT_TRUE(transaction);
        change(transaction->Tree());
        ASSERT_TRUE(transaction->Commit(nullptr));
    }

    // Cases that write nothing call this with no store file present, so Read is expected to
    // succeed there and leave the tree empty. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    KeyTree Tree() const {
        KeyTree tree;
        EXPECT_TRUE(m_store.Read(&tree, nullptr));
        return tree;
    }

    // Gives the launcher's path as the store spells it, with each percent sign doubled: the folder
    // "50% off" becomes "50%% off". With such a folder the result is for comparing with stored
    // values, not for opening the file.
    static std::string LauncherFor(const std::string& keywright) {
        return DoublePercent(std::filesystem::path(keywright).parent_path().string() + "/parcelvia-trovel");
    }

    // All four values must be there and match. GetValue gives a pointer that is tested before use,
    // so an absent value counts as "not ours"; the protocol value has to exist even though its
    // text is empty.
    static bool SchemeIsOurs(const KeyTree& tree, const std::string& launcher) {
        const KeyValue* command = tree.GetValue(kSchemeCommandKey, "");
        const KeyValue* icon = tree.GetValue(kSchemeIconKey, "");
        const KeyValue* description = tree.GetValue(kSchemeKey, "");
        const KeyValue* protocol = tree.GetValue(kSchemeKey, kUrlProtocolValue);
        return command && command->IsText(SchemeCommand(launcher)) && icon && icon->IsText(launcher) &&
               description && description->IsText(kSchemeDescription) && protocol && protocol->IsText("");
    }

    static bool MenuIsOurs(const KeyTree& tree, const std::string& launcher) {
        const KeyValue* command = tree.GetValue(kMenuCommandKey, "");
        return command && command->IsText(MenuCommand(launcher));
    }

    pvtest::TempDir m_temp;
    // Built from m_temp, so it must stay declared after it: members are initialised in the order
    // of declaration.
    KeyStore m_store{m_temp / "registry"};
    pvtest::EnvironmentGuard m_environment;
};

// Both entries as Keywright writes them for the launcher in folder.
std::function<void(KeyTree&)> Complete(const std::string& launcher) {
    // The launcher is captured by copy because the returned function outlives the argument it came
    // from.
    return [launcher](KeyTree& tree) {
        tree.CreateKey(kSchemeCommandKey);
        tree.SetValue(kSchemeCommandKey, "", KeyValue::Text(SchemeCommand(launcher)));
        tree.CreateKey(kSchemeIconKey);
        tree.SetValue(kSchemeIconKey, "", KeyValue::Text(launcher));
        // kSchemeKey gets no CreateKey of its own; it lies above the command and icon keys created
        // before, so these lines have to come after them.
        tree.SetValue(kSchemeKey, "", KeyValue::Text(kSchemeDescription));
        tree.SetValue(kSchemeKey, kUrlProtocolValue, KeyValue::Text(""));
        tree.CreateKey(kMenuCommandKey);
        tree.SetValue(kMenuCommandKey, "", KeyValue::Text(MenuCommand(launcher)));
    };
}

}  // namespace

// The argument is a sum of flags: 1 adds the scheme, 2 adds the menu entry, 4 removes the scheme,
// 8 removes the menu entry. Each case starts from an empty store, optionally prepared, and
// compares the exit status, both entries and whether the file was written.
TEST_F(KeywrightRun, FlagsLauncherAndStoreDecideTheOutcome) {
    struct Case {
        const char* name;
        std::string folder;
        bool launcher;
        // Null leaves the store absent. The launcher path is a parameter because it is known only
        // once the case has been installed.
        std::function<void(KeyTree&, const std::string& launcher)> before;
        std::optional<std::string> argument;
        int exitStatus;
        bool schemeOurs;
        bool menuOurs;
        // Whether the store file was replaced or altered, which the exit status does not tell:
        // adding twice gives 1 both times but writes only once.
        bool written;
    };
    auto complete = [](KeyTree& tree, const std::string& launcher) { Complete(launcher)(tree); };
    auto wrongType = [](KeyTree& tree, const std::string&) {
        tree.CreateKey(kSchemeCommandKey);
        tree.SetValue(kSchemeCommandKey, "", KeyValue{ValueType::Dword, "1"});
    };
    // Everything is in order except the capitals in the command's file name. The 16 is the length
    // of "parcelvia-trovel". File names here are case-sensitive, so the command names another file
    // and must be written anew.
    auto otherCase = [](KeyTree& tree, const std::string& launcher) {
        Complete(launcher)(tree);
        std::string command = SchemeCommand(launcher);
        command.replace(command.find("parcelvia-trovel"), 16, "PARCELVIA-TROVEL");
        tree.SetValue(kSchemeCommandKey, "", KeyValue::Text(command));
    };
    // 5 is 1 + 4 and 10 is 2 + 8: when adding and removing are both asked for, adding wins.
    // Removing what is absent differs between the two entries: the scheme gives 1, the menu entry
    // gives kExitFailed.
    const Case cases[] = {
        {"add both to an empty store", "bin", true, nullptr, "3", 1, true, true, true},
        {"add both again", "bin", true, complete, "3", 1, true, true, false},
        {"1 wins over 4", "bin", true, nullptr, "5", 1, true, false, true},
        {"2 wins over 8", "bin", true, nullptr, "10", 1, false, true, true},
        {"remove an absent scheme", "bin", true, nullptr, "4", 1, false, false, false},
        {"remove the scheme", "bin", true, complete, "4", 1, false, true, true},
        {"remove an absent menu entry", "bin", true, nullptr, "8", kExitFailed, false, false, false},
        {"remove the menu entry", "bin", true, complete, "8", 1, true, false, true},
        {"no launcher beside it", "bin", false, nullptr, "3", kExitFailed, false, false, false},
        {"percent in its folder", "50% off", true, nullptr, "3", 1, true, true, true},
        {"quote in its folder", "a\"b", true, nullptr, "3", kExitFailed, false, false, false},
        {"line break in its folder", "a\nb", true, nullptr, "3", kExitFailed, false, false, false},
        {"no argument", "bin", true, nullptr, std::nullopt, 1, false, false, false},
        {"blanks, sign and trailing text", "bin", true, nullptr, "  +3junk", 1, true, true, true},
        {"a command value of the wrong type", "bin", true, wrongType, "1", 1, true, false, true},
        {"a command naming another file", "bin", true, otherCase, "1", 1, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store of the previous case must go, or "add both to an empty store" and its like
        // would start with old entries.
        std::filesystem::remove_all(m_store.Root());
        const std::string keywright = Install(c.folder, c.launcher);
        const std::string launcher = LauncherFor(keywright);
        if (c.before) {
            Prepare([&](KeyTree& tree) { c.before(tree, launcher); });
        }
        // Taken after Prepare, so that the test's own commit is not counted as a write by
        // Keywright.
        const std::string contentBefore = pvtest::ReadFileBytes(m_store.StorePath());
        const ino_t inodeBefore = InodeOf(m_store.StorePath());

        EXPECT_EQ(Run(keywright, c.argument), c.exitStatus);

        const KeyTree after = Tree();
        EXPECT_EQ(SchemeIsOurs(after, launcher), c.schemeOurs);
        EXPECT_EQ(MenuIsOurs(after, launcher), c.menuOurs);
        // A file replaced by an identical one shows in the inode, and one rewritten in place shows
        // in the content, so both are compared.
        const bool written = InodeOf(m_store.StorePath()) != inodeBefore ||
                             pvtest::ReadFileBytes(m_store.StorePath()) != contentBefore;
        EXPECT_EQ(written, c.written);
        // Several cases share the folder "bin"; a launcher left there would spoil "no launcher
        // beside it".
        std::filesystem::remove_all(m_temp / c.folder);
    }
}

// The strings are literal here, so a changed constant or command builder fails this test even
// though the other tests would follow the change.
TEST_F(KeywrightRun, WritesTheFiveValuesWithPercentDoubled) {
    const std::string keywright = Install("Trovel 100%");
    ASSERT_EQ(Run(keywright, "3"), 1);
    // Doubled by hand instead of through LauncherFor, so that DoublePercent is tested too. The
    // single %1 in the commands below is the placeholder for the link.
    const std::string launcher = m_temp / "Trovel 100%%/parcelvia-trovel";
    const KeyTree tree = Tree();
    EXPECT_TRUE(
        tree.GetValue("parcelvia\\shell\\open\\command", "")->IsText("\"" + launcher + "\" -addlink \"%1\""));
    EXPECT_TRUE(tree.GetValue("parcelvia\\DefaultIcon", "")->IsText(launcher));
    EXPECT_TRUE(tree.GetValue("parcelvia", "")->IsText("URL: Parcelvia Protocol"));
    EXPECT_TRUE(tree.GetValue("parcelvia", "URL Protocol")->IsText(""));
    EXPECT_TRUE(tree.GetValue("*\\shell\\Upload to Parcelvia\\command", "")
                    ->IsText("\"" + launcher + "\" -addlink \"file://%1\""));
}

TEST_F(KeywrightRun, AddingRemovesExchangeVerbsEvenWhenTheCommandsStand) {
    const std::string keywright = Install("bin");
    const std::string launcher = LauncherFor(keywright);
    Prepare([&](KeyTree& tree) {
        Complete(launcher)(tree);
        // Both verbs get two extra keys, one with a key below it and one in capitals with a
        // different spelling. The commands are already right, so a check of the commands alone
        // would leave these keys in place.
        for (const char* verb : {kSchemeVerbKey, kMenuVerbKey}) {
            tree.CreateKey(std::string(verb) + "\\ddexec\\application");
            tree.CreateKey(std::string(verb) + "\\DDEEXEC");
        }
    });
    ASSERT_EQ(Run(keywright, "3"), 1);
    const KeyTree tree = Tree();
    // Comparing the whole list shows both that the extra keys are gone and that the command key
    // survived.
    EXPECT_EQ(tree.SubKeyNames(kSchemeVerbKey), std::vector<std::string>{"command"});
    EXPECT_EQ(tree.SubKeyNames(kMenuVerbKey), std::vector<std::string>{"command"});
    EXPECT_TRUE(SchemeIsOurs(tree, launcher));
    EXPECT_TRUE(MenuIsOurs(tree, launcher));
}

TEST_F(KeywrightRun, AddingRepairsMissingSchemeValuesOnceThenWritesNothing) {
    const std::string keywright = Install("bin");
    const std::string launcher = LauncherFor(keywright);
    // The command stays correct while the icon is missing, the description differs and the
    // protocol value is gone, so a repair cannot be decided by looking at the command only.
    Prepare([&](KeyTree& tree) {
        Complete(launcher)(tree);
        tree.DeleteTree(kSchemeIconKey);
        tree.SetValue(kSchemeKey, "", KeyValue::Text("something else"));
        tree.DeleteValue(kSchemeKey, kUrlProtocolValue);
    });
    ASSERT_EQ(Run(keywright, "1"), 1);
    EXPECT_TRUE(SchemeIsOurs(Tree(), launcher));

    // Read after the repair; the second run finds nothing to change, so the file must not be
    // replaced.
    const ino_t inode = InodeOf(m_store.StorePath());
    ASSERT_EQ(Run(keywright, "1"), 1);
    EXPECT_EQ(InodeOf(m_store.StorePath()), inode);
}

TEST_F(KeywrightRun, AStoreThatCannotBeWrittenFailsOnlyWhereAChangeWasNeeded) {
    const std::string keywright = Install("bin");
    const std::string launcher = LauncherFor(keywright);
    Prepare(Complete(launcher));
    // A folder where the store's temporary file goes makes every write fail.
    ASSERT_TRUE(std::filesystem::create_directory(m_store.StorePath() + ".tmp"));

    EXPECT_EQ(Run(keywright, "4"), kExitFailed);  // present and not removed
    EXPECT_TRUE(SchemeIsOurs(Tree(), launcher));
    EXPECT_EQ(Run(keywright, "3"), 1);  // already in order: nothing to write
    EXPECT_EQ(Run(keywright, "8"), kExitFailed);
    EXPECT_TRUE(MenuIsOurs(Tree(), launcher));

    // Takes the entries away but leaves the blocking folder, so writing still fails. Now removing
    // the scheme has nothing to do and succeeds, while both ways of adding need a write and fail.
    std::filesystem::remove(m_store.StorePath());
    EXPECT_EQ(Run(keywright, "4"), 1);  // absent: nothing to remove
    EXPECT_EQ(Run(keywright, "1"), kExitFailed);
    EXPECT_EQ(Run(keywright, "2"), kExitFailed);
}

// An unreadable store is not treated as an empty one: "4" gives 1 when the store is absent, but
// must fail here, and the bytes must stay the same.
TEST_F(KeywrightRun, ADamagedStoreIsLeftAsItIs) {
    const std::string keywright = Install("bin");
    const std::string damaged = m_temp.Write("registry/keys", "not a store\n");
    for (const char* argument : {"1", "2", "4", "8"}) {
        EXPECT_EQ(Run(keywright, argument), kExitFailed) << argument;
    }
    EXPECT_EQ(pvtest::ReadFileBytes(damaged), "not a store\n");
}

// With no path for the program there is no folder to look for the launcher in. The result is 0,
// and neither the store nor the desktop folder may be created.
TEST(KeywrightLogicTest, WithoutItsOwnPathNothingIsTouched) {
    pvtest::TempDir temp;
    const KeyStore store(temp / "registry");
    const DesktopEntries desktop({temp / "applications", temp / "mimeapps.list"});
    EXPECT_EQ(keywright::Run(3, std::nullopt, store, desktop), 0);
    EXPECT_FALSE(std::filesystem::exists(store.Root()));
    EXPECT_FALSE(std::filesystem::exists(temp / "applications"));
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit: "10x" gives 10 and "0x8" gives 0. No digits, or no text, gives 0.
TEST(KeywrightLogicTest, TheArgumentIsReadLikeADecimalNumber) {
    const struct {
        const char* text;
        long long flags;
    } cases[] = {
        {nullptr, 0}, {"", 0},     {"3", 3},   {"  12", 12}, {"+5", 5},
        {"-1", -1},   {"10x", 10}, {"x10", 0}, {"0x8", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keywright::ParseFlags(c.text), c.flags) << (c.text ? c.text : "(none)");
    }
}

// The status mirrors the argument's flags: 1 and 2 stand for a missing scheme and menu entry, 4
// and 8 for present ones. Nothing there gives 1 + 2 = 3, both give 4 + 8 = 12, and the menu entry
// alone gives 1 + 8 = 9.
TEST_F(KeywrightRun, TheProgramReadsBackWhatKeywrightWrote) {
    const std::string keywright = Install("bin");
    // No such file is created; the path serves to find the folder in which the launcher lies.
    const wxString program = m_temp / "bin/pvgui_app";
    EXPECT_EQ(GetShellIntegrationStatus(program, m_store), 3);
    ASSERT_EQ(Run(keywright, "3"), 1);
    EXPECT_EQ(GetShellIntegrationStatus(program, m_store), 12);
    ASSERT_EQ(Run(keywright, "4"), 1);
    EXPECT_EQ(GetShellIntegrationStatus(program, m_store), 9);
    ASSERT_EQ(Run(keywright, "8"), 1);
    EXPECT_EQ(GetShellIntegrationStatus(program, m_store), 3);

    ASSERT_EQ(Run(keywright, "3"), 1);
    // Both entries are still in the store, yet without the launcher the status is 0, as it is for
    // an empty program path.
    std::filesystem::remove(m_temp / "bin/parcelvia-trovel");
    EXPECT_EQ(GetShellIntegrationStatus(program, m_store), 0);
    EXPECT_EQ(GetShellIntegrationStatus("", m_store), 0);
}
