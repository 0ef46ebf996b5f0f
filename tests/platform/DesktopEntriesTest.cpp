/*
 * Checks how the program registers itself with a Linux desktop, from single strings up to files on
 * disk. The first tests cover pure text functions: quoting the launcher path, building the two
 * desktop entries, and editing the list of default applications. The fixture then runs the same
 * functions through DesktopEntries in a temporary folder and watches contents, modes, inodes and
 * update calls. Two rules run through all of it: repeating a step changes nothing, and removal
 * takes only what the program added.
 */
#include "DesktopEntries.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

using namespace pvplatform;

namespace {

// lstat looks at a link itself and not at its target. A file that cannot be examined gives 0,
// which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A new file moved over an old one brings its own inode, so an unchanged number shows that the
// file was not replaced.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

TEST(DesktopExecTest, TheLauncherPathIsWrittenSoThatTheDesktopRunsExactlyIt) {
    // The path passes through two layers of escaping, one for quoted arguments and one for strings
    // in the entry. A dollar sign therefore gets two backslashes and a backslash becomes four. A
    // percent sign is doubled, since it starts a field code, and env is put in front of the
    // program. As env takes an argument with an equals sign for a variable, a path with both signs
    // has no valid form, although an equals sign alone is fine.
    const struct {
        const char* path;
        std::optional<std::string> program;
    } cases[] = {
        {"/opt/trovel/bin/parcelvia-trovel", "/opt/trovel/bin/parcelvia-trovel"},
        {"/opt/a+b,c:d@e=f!g/x", "/opt/a+b,c:d@e=f!g/x"},
        {"/opt/Parcelvia Trovel/x", "\"/opt/Parcelvia Trovel/x\""},
        {"/opt/it's/x", "\"/opt/it's/x\""},
        {"/opt/a;b/x", "\"/opt/a;b/x\""},
        {"/opt/#1/x", "\"/opt/#1/x\""},
        {"/opt/a&b/x", "\"/opt/a&b/x\""},
        {"/opt/(x)/x", "\"/opt/(x)/x\""},
        {"/opt/<x>/x", "\"/opt/<x>/x\""},
        {"/opt/~u/x", "\"/opt/~u/x\""},
        {"/opt/*/x", "\"/opt/*/x\""},
        {"/opt/?/x", "\"/opt/?/x\""},
        {"/opt/a|b/x", "\"/opt/a|b/x\""},
        {"/opt/$HOME/x", "\"/opt/\\\\$HOME/x\""},
        {"/opt/`id`/x", "\"/opt/\\\\`id\\\\`/x\""},
        {"/opt/a\\b/x", "\"/opt/a\\\\\\\\b/x\""},
        {"/opt/50%/x", "env /opt/50%%/x"},
        {"/opt/50% off/x", "env \"/opt/50%% off/x\""},
        {"/opt/caf\xC3\xA9/\xE4\xB8\xAD/x", "/opt/caf\xC3\xA9/\xE4\xB8\xAD/x"},
        {"/opt/a\"b/x", std::nullopt},
        {"/opt/a\nb/x", std::nullopt},
        {"/opt/a\tb/x", std::nullopt},
        {"/opt/caf\xE9/x", std::nullopt},
        {"/opt/50%/a=b/x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopExecProgram(c.path), c.program) << c.path;
    }
}

TEST(DesktopEntryTextTest, EntriesCarryTheirKeysAndTheMarker) {
    EXPECT_EQ(LinkEntryText("/opt/x"),
              "[Desktop Entry]\nType=Application\nName=Parcelvia Trovel\nNoDisplay=true\nTerminal=false\n"
              "MimeType=x-scheme-handler/parcelvia;\nExec=/opt/x -addlink %u\nX-Parcelvia-Keywright=true\n");
    // The program arrives already quoted, as DesktopExecProgram returns it, and is inserted
    // unchanged.
    EXPECT_EQ(UploadEntryText("\"/opt/a b\""),
              "[Desktop Entry]\nType=Application\nName=Upload to Parcelvia\nTerminal=false\n"
              "Categories=Network;FileTransfer;\nExec=\"/opt/a b\" -addlink file://%f\n"
              "X-Parcelvia-Keywright=true\n");
    // Without a MIME type the upload entry is not offered as a handler for any kind of file or
    // link.
    EXPECT_EQ(UploadEntryText("/x").find("MimeType"), std::string::npos);

    // The marker counts only as a key of the main group with the value true. Blanks around the
    // equals sign do no harm, but a marker in another group or behind a comment sign is not
    // accepted.
    EXPECT_TRUE(IsKeywrightEntry(LinkEntryText("/x")));
    EXPECT_TRUE(IsKeywrightEntry("[Desktop Entry]\nX-Parcelvia-Keywright = true\n"));
    EXPECT_FALSE(IsKeywrightEntry("[Desktop Entry]\nName=Mine\nExec=/x %u\n"));
    EXPECT_FALSE(IsKeywrightEntry("[Desktop Entry]\nX-Parcelvia-Keywright=false\n"));
    EXPECT_FALSE(IsKeywrightEntry("[Desktop Action x]\nX-Parcelvia-Keywright=true\n"));
    EXPECT_FALSE(IsKeywrightEntry("[Desktop Entry]\n# X-Parcelvia-Keywright=true\n"));
}

TEST(MimeAppsEditTest, OurEntryBecomesTheFirstHandlerAndLeavesTheRestAlone) {
    const std::string ours = kLinkEntryId;
    // A group that the program has to create gets a marker line under its header. Removal can tell
    // by it a group of ours from one the user already had.
    const std::string added = std::string("[Default Applications]\n") + kAddedGroupMarker + "\n";
    // A new key goes straight after the last key of its group, ahead of the blank line and the
    // comment that belong to what follows. An existing list keeps its other handlers in order
    // behind ours. In the removed associations only the line for our scheme is dropped, so the
    // refusal for text/plain stays. An entry that is already first keeps its line as it was,
    // blanks included.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"no file", "", added + "x-scheme-handler/parcelvia=" + ours + ";\n"},
        {"other groups only, no final line break", "# mine\n[Added Associations]\ntext/plain=vim.desktop;",
         "# mine\n[Added Associations]\ntext/plain=vim.desktop;\n" + added +
             "x-scheme-handler/parcelvia=" + ours + ";\n"},
        {"the group without the key",
         "[Default Applications]\ntext/plain=vim.desktop;\n\n# next\n[Added Associations]\n",
         "[Default Applications]\ntext/plain=vim.desktop;\nx-scheme-handler/parcelvia=" + ours +
             ";\n\n# next\n[Added Associations]\n"},
        {"another handler first", "[Default Applications]\nx-scheme-handler/parcelvia=other.desktop;\n",
         "[Default Applications]\nx-scheme-handler/parcelvia=" + ours + ";other.desktop;\n"},
        {"a list without a final semicolon", "[Default Applications]\nx-scheme-handler/parcelvia=a;b\n",
         "[Default Applications]\nx-scheme-handler/parcelvia=" + ours + ";a;b\n"},
        {"ours behind another",
         "[Default Applications]\nx-scheme-handler/parcelvia=other.desktop;" + ours + ";\n",
         "[Default Applications]\nx-scheme-handler/parcelvia=" + ours + ";other.desktop;\n"},
        {"already first", "[Default Applications]\nx-scheme-handler/parcelvia = " + ours + ";b;\n",
         "[Default Applications]\nx-scheme-handler/parcelvia = " + ours + ";b;\n"},
        {"an empty list", "[Default Applications]\nx-scheme-handler/parcelvia=\n",
         "[Default Applications]\nx-scheme-handler/parcelvia=" + ours + ";\n"},
        {"refused before",
         "[Removed Associations]\nx-scheme-handler/parcelvia=" + ours + ";\ntext/plain=" + ours + ";\n",
         "[Removed Associations]\ntext/plain=" + ours + ";\n" + added + "x-scheme-handler/parcelvia=" + ours +
             ";\n"},
        {"a similar key is another key", "[Default Applications]\nx-scheme-handler/parcelvias=a;\n",
         "[Default Applications]\nx-scheme-handler/parcelvias=a;\nx-scheme-handler/parcelvia=" + ours +
             ";\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = MimeAppsWithDefault(c.before, kSchemeMimeType, ours);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(MimeAppsWithDefault(after, kSchemeMimeType, ours), after) << "a second run changes nothing";
    }
}

TEST(MimeAppsEditTest, RemovalUndoesTheAdditionByteForByte) {
    // Those with any text end in a line break, because the addition supplies a missing one and
    // removal could not know to take it back. None of them holds our id yet.
    const std::string befores[] = {
        "",
        "# my defaults\n[Default Applications]\nx-scheme-handler/parcelvia=other.desktop;\n\n[Other]\nk=v\n",
        "[Default Applications]\nx-scheme-handler/parcelvia=other.desktop\n",
        "[Default Applications]\n",
        "[Default Applications]\ntext/plain=vim.desktop;\n# trailing comment\n",
        "[Added Associations]\ntext/plain=vim.desktop;\n",
    };
    for (const auto& before : befores) {
        const std::string added = MimeAppsWithDefault(before, kSchemeMimeType, kLinkEntryId);
        // If the addition did nothing, the comparison after it would succeed without proving
        // anything.
        ASSERT_NE(added, before);
        EXPECT_EQ(MimeAppsWithout(added, kLinkEntryId), before) << before;
    }
}

TEST(MimeAppsEditTest, RemovalTakesOurIdFromEveryListAndNothingElse) {
    const std::string id = kUploadEntryId;
    // A key goes when taking out our id leaves its list empty, but a key that was empty before
    // stays. Ids are compared whole, so one that merely ends in ours is kept. A group with the
    // marker stays as long as it holds a key of the user's.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"not there", "[Added Associations]\ntext/plain=vim.desktop;\n",
         "[Added Associations]\ntext/plain=vim.desktop;\n"},
        {"in several groups and keys",
         "[Default Applications]\ntext/plain=" + id +
             ";vim.desktop;\n[Added Associations]\ntext/plain=vim.desktop;" + id + ";\nimage/png=" + id +
             ";\nempty/before=\n",
         "[Default Applications]\ntext/plain=vim.desktop;\n[Added Associations]\ntext/plain=vim.desktop;\n"
         "empty/before=\n"},
        {"a user's group left empty stays", "[Default Applications]\nx/y=" + id + ";\n",
         "[Default Applications]\n"},
        {"an added group with a user's key stays",
         std::string("[Default Applications]\n") + kAddedGroupMarker + "\nx/y=" + id +
             ";\ntext/plain=vim.desktop;\n",
         std::string("[Default Applications]\n") + kAddedGroupMarker + "\ntext/plain=vim.desktop;\n"},
        {"a longer id stays", "[A]\nx/y=x" + id + ";\n", "[A]\nx/y=x" + id + ";\n"},
        {"lines before any group are no keys", "x/y=" + id + ";\n[A]\n", "x/y=" + id + ";\n[A]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MimeAppsWithout(c.before, id), c.after) << c.name;
    }
}

class DesktopEntriesFiles : public ::testing::Test {
protected:
    std::string Applications() const { return m_temp / "data/applications"; }
    std::string MimeApps() const { return m_temp / "config/mimeapps.list"; }
    DesktopEntries Entries() {
        // The callback takes the place of the desktop's update step and records the folder it is
        // called for. It holds the fixture's address, so the returned object must not outlive the
        // test.
        return DesktopEntries({Applications(), MimeApps()},
                              [this](const std::string& folder) { m_updates.push_back(folder); });
    }

    pvtest::TempDir m_temp;
    std::vector<std::string> m_updates;
};

TEST_F(DesktopEntriesFiles, AddWritesOnceAndUpdatesOnlyAfterAChange) {
    const DesktopEntries entries = Entries();
    ASSERT_TRUE(entries.AddLinkHandler("/opt/x"));
    ASSERT_TRUE(entries.AddUploadEntry("/opt/x"));
    const std::string link = entries.EntryPath(kLinkEntryId);
    const std::string upload = entries.EntryPath(kUploadEntryId);
    EXPECT_EQ(pvtest::ReadFileBytes(link), LinkEntryText("/opt/x"));
    EXPECT_EQ(pvtest::ReadFileBytes(upload), UploadEntryText("/opt/x"));
    EXPECT_EQ(ModeOf(link), 0644u);
    EXPECT_EQ(ModeOf(upload), 0644u);
    // The folder did not exist before, so this is the mode it is created with: open to the owner
    // only, while the entries in it are readable by all.
    EXPECT_EQ(ModeOf(Applications()), 0700u);
    EXPECT_EQ(pvtest::ReadFileBytes(MimeApps()), MimeAppsWithDefault("", kSchemeMimeType, kLinkEntryId));
    // One update for each of the two entries, both for the applications folder.
    EXPECT_EQ(m_updates, (std::vector<std::string>{Applications(), Applications()}));

    // Contents alone could not tell an untouched file from one rewritten with the same text, so
    // the inodes are compared after the second run.
    const ino_t inodes[] = {InodeOf(link), InodeOf(upload), InodeOf(MimeApps())};
    ASSERT_TRUE(entries.AddLinkHandler("/opt/x"));
    ASSERT_TRUE(entries.AddUploadEntry("/opt/x"));
    EXPECT_EQ(InodeOf(link), inodes[0]);
    EXPECT_EQ(InodeOf(upload), inodes[1]);
    EXPECT_EQ(InodeOf(MimeApps()), inodes[2]);
    EXPECT_EQ(m_updates.size(), 2u);

    // A changed entry, a wrong mode and another default are repaired.
    m_temp.Write("data/applications/parcelvia-trovel-links.desktop", "[Desktop Entry]\nExec=/elsewhere %u\n");
    // The text of this entry is still right; the mode alone has to be enough to make the next call
    // act.
    chmod(upload.c_str(), 0600);
    m_temp.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/parcelvia=b.desktop;\n");
    chmod(MimeApps().c_str(), 0640);
    ASSERT_TRUE(entries.AddLinkHandler("/opt/x"));
    ASSERT_TRUE(entries.AddUploadEntry("/opt/x"));
    EXPECT_EQ(pvtest::ReadFileBytes(link), LinkEntryText("/opt/x"));
    EXPECT_EQ(ModeOf(upload), 0644u);
    // Our id moves to the front and the handler chosen in the meantime stays behind it.
    EXPECT_EQ(
        pvtest::ReadFileBytes(MimeApps()),
        "[Default Applications]\nx-scheme-handler/parcelvia=parcelvia-trovel-links.desktop;b.desktop;\n");
    EXPECT_EQ(ModeOf(MimeApps()), 0640u) << "the list keeps its mode";
    // Two more than before: each of the two calls found something to repair and updated once.
    EXPECT_EQ(m_updates.size(), 4u);
}

TEST_F(DesktopEntriesFiles, RemovalTakesOnlyWhatCarriesTheMarker) {
    const DesktopEntries entries = Entries();
    const std::string foreign = "[Desktop Entry]\nName=Someone else's\nExec=/x %u\n";
    // The file has the name of our link entry but not the marker, so the name alone must not be
    // enough to remove it.
    const std::string link = m_temp.Write("data/applications/parcelvia-trovel-links.desktop", foreign);
    // The link points at nothing until the next line writes its target. That target does carry the
    // marker, so a check that followed the link would take the entry for ours.
    std::filesystem::create_symlink(m_temp / "elsewhere.desktop", entries.EntryPath(kUploadEntryId));
    m_temp.Write("elsewhere.desktop", UploadEntryText("/opt/x"));

    ASSERT_TRUE(entries.RemoveLinkHandler());
    ASSERT_TRUE(entries.RemoveUploadEntry());
    EXPECT_EQ(pvtest::ReadFileBytes(link), foreign);
    EXPECT_TRUE(std::filesystem::is_symlink(entries.EntryPath(kUploadEntryId)));
    // Removal must not create a list just to find nothing in it.
    EXPECT_FALSE(std::filesystem::exists(MimeApps()));
    EXPECT_TRUE(m_updates.empty()) << "nothing changed";

    // Adding is less careful than removing: it replaces the foreign file and the link, after which
    // both entries carry the marker and can be removed.
    ASSERT_TRUE(entries.AddLinkHandler("/opt/x"));
    ASSERT_TRUE(entries.AddUploadEntry("/opt/x"));
    EXPECT_FALSE(std::filesystem::is_symlink(entries.EntryPath(kUploadEntryId)))
        << "replaced, not written through";
    EXPECT_EQ(pvtest::ReadFileBytes(m_temp / "elsewhere.desktop"), UploadEntryText("/opt/x"));
    ASSERT_TRUE(entries.RemoveLinkHandler());
    ASSERT_TRUE(entries.RemoveUploadEntry());
    EXPECT_FALSE(std::filesystem::exists(link));
    EXPECT_FALSE(std::filesystem::exists(entries.EntryPath(kUploadEntryId)));
    EXPECT_FALSE(std::filesystem::exists(MimeApps())) << "a list that held only our group goes";
}

TEST_F(DesktopEntriesFiles, FilesThatCannotBeWrittenMakeTheStepFail) {
    const DesktopEntries entries = Entries();
    // The applications folder is a file.
    m_temp.Write("data/applications", "");
    // The entry cannot be created below a plain file. The list must stay unwritten too, or it
    // would name a handler that has no entry.
    EXPECT_FALSE(entries.AddLinkHandler("/opt/x"));
    EXPECT_FALSE(entries.AddUploadEntry("/opt/x"));
    EXPECT_FALSE(std::filesystem::exists(MimeApps()));
    // Clears the way so that the folder can be created, and the next failure comes from the list
    // alone.
    std::filesystem::remove(Applications());

    // A list kept elsewhere through a link is neither followed nor replaced.
    const std::string kept = m_temp.Write("dotfiles/mimeapps.list", "[Default Applications]\n");
    std::filesystem::create_directories(m_temp / "config");
    std::filesystem::create_symlink(kept, MimeApps());
    // The list is part of the link handler, so refusing to write it makes the whole step fail. The
    // link and the text behind it have to be just as before.
    EXPECT_FALSE(entries.AddLinkHandler("/opt/x"));
    EXPECT_TRUE(std::filesystem::is_symlink(MimeApps()));
    EXPECT_EQ(pvtest::ReadFileBytes(kept), "[Default Applications]\n");
    // Removal that has nothing to take out of it succeeds.
    EXPECT_TRUE(entries.RemoveLinkHandler());
    // The upload entry needs no list.
    EXPECT_TRUE(entries.AddUploadEntry("/opt/x"));
}
