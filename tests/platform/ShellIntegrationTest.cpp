/*
 * Checks how a launcher path becomes a shell command line, which paths such a command may contain,
 * and how stored commands are read back as status bits. The first two tests call the string
 * helpers directly. The fixture lays out a program and its launcher in a temporary folder with a
 * key store beside them, and its tests write commands with Store before asking
 * ReadShellIntegrationStatus for the bits.
 */
#include "ShellIntegration.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace pvplatform;

TEST(ShellIntegrationTest, CommandsQuoteTheDoubledLauncherPath) {
    // Each percent sign is doubled on its own, with no regard to its neighbours: one becomes two,
    // and a pair becomes four.
    EXPECT_EQ(DoublePercent("/opt/50%/a%%b"), "/opt/50%%/a%%%%b");
    EXPECT_EQ(SchemeCommand("/opt/p v/parcelvia-trovel"), "\"/opt/p v/parcelvia-trovel\" -addlink \"%1\"");
    EXPECT_EQ(MenuCommand("/opt/p v/parcelvia-trovel"),
              "\"/opt/p v/parcelvia-trovel\" -addlink \"file://%1\"");
    EXPECT_EQ(LauncherBeside("/opt/trovel/bin/pvgui_app"), "/opt/trovel/bin/parcelvia-trovel");
    // The last path component is swapped for the launcher's name, and a program directly under the
    // root must not end up with two slashes.
    EXPECT_EQ(LauncherBeside("/pvgui_app"), "/parcelvia-trovel");
}

TEST(ShellIntegrationTest, PathsThatCannotBeQuotedSafelyAreRecognised) {
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {"/opt/Parcelvia Trovel/parcelvia-trovel", true},
        {"/opt/50%/x", true},
        {"/opt/Größe/x", true},
        {"/opt/a\"b/x", false},
        {"/opt/a\nb/x", false},
        {"/opt/a\rb/x", false},
        {"/opt/a\tb/x", false},
        {"/opt/a\x7f"
         "b/x",
         false},
        {"/opt/a\xc2\x85"
         "b/x",
         false},                    // NEXT LINE
        {"/opt/\xc2\xa0/x", true},  // no-break space is printable
        {"/opt/\xe4\xb8\xad/x", true},
        {"/opt/\xf0\x9f\x93\xa6/x", true},
        {"/opt/a=b/x", true},
        {"/opt/50%/a=b/x", false},           // env would take it for a variable
        {"/opt/\xe9t\xe9/x", false},         // Latin-1, not UTF-8
        {"/opt/\xc3/x", false},              // cut short
        {"/opt/\xc0\xaf/x", false},          // overlong "/"
        {"/opt/\xed\xa0\x80/x", false},      // surrogate
        {"/opt/\xf4\x90\x80\x80/x", false},  // above U+10FFFF
        {"/opt/\xe4\xb8", false},            // ends inside a sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeForCommand(c.path), c.safe) << c.path;
    }
}

class ShellStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_temp.Write("bin/pvgui_app", "");
        m_temp.Write("bin/parcelvia-trovel", "");
    }
    void Store(const char* key, const std::string& command) {
        auto transaction = m_store.Begin(nullptr);
        transaction->Tree().CreateKey(key);
        transaction->Tree().SetValue(key, "", KeyValue::Text(command));
        ASSERT_TRUE(transaction->Commit(nullptr));
    }
    std::string Launcher() const { return m_temp / "bin/parcelvia-trovel"; }

    pvtest::TempDir m_temp;
    // Members are built in declaration order, and this path is made from m_temp, so m_temp has to
    // stay above.
    KeyStore m_store{m_temp / "registry"};
    std::string m_program;
};

TEST_F(ShellStatusTest, ReportsEachEntryAsMissingForeignOrOurs) {
    EXPECT_EQ(ReadShellIntegrationStatus(m_program, m_store), kSchemeMissing | kMenuMissing);

    Store(kSchemeCommandKey, SchemeCommand(Launcher()));
    EXPECT_EQ(ReadShellIntegrationStatus(m_program, m_store), kSchemeOurs | kMenuMissing);

    // A command naming a file that differs only in case is another file here.
    std::string upper = MenuCommand(Launcher());
    // 16 is the length of the launcher's file name, so the replacement changes case only and
    // leaves quotes and arguments alone.
    upper.replace(upper.find("parcelvia-trovel"), 16, "Parcelvia-Trovel");
    Store(kMenuCommandKey, upper);
    EXPECT_EQ(ReadShellIntegrationStatus(m_program, m_store), kSchemeOurs | kMenuMissing);

    Store(kMenuCommandKey, MenuCommand(Launcher()));
    EXPECT_EQ(ReadShellIntegrationStatus(m_program, m_store), kSchemeOurs | kMenuOurs);

    // The right file name in another folder is still not ours, and it reads as missing rather than
    // as a state of its own.
    Store(kSchemeCommandKey, SchemeCommand("/elsewhere/parcelvia-trovel"));
    EXPECT_EQ(ReadShellIntegrationStatus(m_program, m_store), kSchemeMissing | kMenuOurs);
}

TEST_F(ShellStatusTest, AnswersZeroWithoutAUsableLauncherOrOwnPath) {
    Store(kSchemeCommandKey, SchemeCommand(Launcher()));
    EXPECT_EQ(ReadShellIntegrationStatus(std::nullopt, m_store), 0);
    EXPECT_EQ(ReadShellIntegrationStatus(m_temp / "nowhere/pvgui_app", m_store), 0);

    // Here the launcher does exist, so it is the double quote in its path that has to bring the
    // answer down to zero.
    const std::string quoted = m_temp.Write("a\"b/pvgui_app", "");
    m_temp.Write("a\"b/parcelvia-trovel", "");
    EXPECT_EQ(ReadShellIntegrationStatus(quoted, m_store), 0);
}

TEST_F(ShellStatusTest, UnreadableStoreCountsAsBothEntriesMissing) {
    m_temp.Write("registry/keys", "damaged");
    EXPECT_EQ(ReadShellIntegrationStatus(m_program, m_store), kSchemeMissing | kMenuMissing);
}
