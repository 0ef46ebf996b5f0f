// Keywright as a real process in a temporary home, with the desktop's own
// tools reading what it wrote: links and files must reach the launcher (here
// the argument recorder) exactly, and removal must take only what was added.

#include "DesktopEntries.h"
#include "DesktopHome.h"
#include "KeyStore.h"
#include "ShellIntegration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

using namespace pvplatform;
namespace fs = std::filesystem;

namespace {

constexpr int kExitFailed = 255;  // -1 as the parent sees it

// Shared ground for the tests below: Install puts the programs in place, Keywright runs one of
// them, and the other helpers look at the outcome through files, the store or the desktop's tools.
// GoogleTest builds a new fixture for each test, so homes are not shared between tests, but a loop
// inside a test has to call Clear itself.
class DesktopRegistration : public ::testing::Test {
protected:
    // Keywright and the recorder, named as the launcher, in a folder of the
    // temporary tree; returns Keywright's path.
    std::string Install(const std::string& folder) {
        const std::string bin = m_home.Temp() / folder;
        // Makes missing parents as well, which a nested name such as "50%/a=b" needs.
        fs::create_directories(bin);
        fs::copy_file(PV_KEYWRIGHT, bin + "/keywright", fs::copy_options::overwrite_existing);
        // The copy must bear the launcher's name and lie beside Keywright, because the entries are
        // expected to name that path.
        fs::copy_file(PV_ARGV_RECORDER, bin + "/parcelvia-trovel", fs::copy_options::overwrite_existing);
        return bin + "/keywright";
    }

    // Returns the exit status for the caller to judge: 1 means success here, not 0. Any text on
    // the error stream fails the test but does not end it.
    int Keywright(const std::string& keywright, const std::string& argument) {
        const auto outcome = m_home.Run(keywright, {argument});
        EXPECT_EQ(outcome.err, "");
        return outcome.status;
    }

    // Reads the state within the test process, from the same store folder that the child gets
    // through PV_REGISTRY_ROOT. The path ends in pvgui_app although Install puts no such file
    // there; its folder is what ties it to this copy of Keywright.
    int Status(const std::string& keywright) const {
        const KeyStore store(m_home.RegistryRoot());
        return ReadShellIntegrationStatus(fs::path(keywright).parent_path().string() + "/pvgui_app", store);
    }

    std::string LinkEntry() const { return m_home.Applications() + "/" + kLinkEntryId; }
    std::string UploadEntry() const { return m_home.Applications() + "/" + kUploadEntryId; }

    // Gives the tool's raw output, so a handler's name comes with a line break and no handler is
    // an empty string.
    std::string QueryDefault() {
        const auto outcome = m_home.Run("xdg-mime", {"query", "default", kSchemeMimeType});
        return outcome.out;
    }

    // Opens a link or launches an entry with a desktop tool and returns what
    // the recorder received.
    std::vector<std::string> Opened(const std::vector<std::string>& command) {
        // The pipe has to exist before the tool runs, since the recorder may start at once and
        // writes to this path. A new pipe for each call also keeps arguments of an earlier start
        // out of the result.
        pvtest::RecorderPipe pipe(m_home.RecordPath());
        const auto outcome =
            m_home.Run(command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
        // The recorder exits with its argument count, which xdg-open passes
        // on as a failure of its own: only a tool that started nothing failed.
        if (outcome.status != 0 && !pipe.AnyRecorderRan()) {
            // The failure is returned as if it were an argument, so the caller's comparison fails
            // and prints the reason, without waiting for the pipe's time limit.
            return {"(" + command.front() + " failed: " + outcome.err + ")"};
        }
        return pipe.Arguments();
    }

    void ExpectValid(const std::string& entry) {
        const auto outcome = m_home.Run("desktop-file-validate", {entry});
        // The validator can print warnings and still exit with 0, so the next check wants its
        // output to be empty too.
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.out + outcome.err, "") << entry;
    }

    // Another application already handling the links, as a user may have.
    void InstallOtherHandler(const std::string& mimeAppsText) {
        // These paths lie inside the home that Clear deletes, so a call has to come after Clear.
        m_home.Temp().Write("home/.local/share/applications/other-links.desktop",
                            "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                            "MimeType=x-scheme-handler/parcelvia;\n");
        m_home.Temp().Write("home/.config/mimeapps.list", mimeAppsText);
    }

    pvtest::DesktopHome m_home;
};

// The group for default applications is already here, so adding our handler changes one line and
// needs no marker, unlike the list made in an empty home.
constexpr char kUserMimeApps[] =
    "# the user's own choices\n"
    "[Default Applications]\n"
    "text/plain=vim.desktop;\n"
    "x-scheme-handler/parcelvia=other-links.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "text/plain=vim.desktop;\n";

}  // namespace

TEST_F(DesktopRegistration, ArgumentAndStateDecideFilesListAndStore) {
    const std::string keywright = Install("bin");
    const std::string ours = std::string("x-scheme-handler/parcelvia=") + kLinkEntryId + ";";
    const std::string addedList =
        std::string("[Default Applications]\n") + kAddedGroupMarker + "\n" + ours + "\n";
    const std::string launcher = fs::path(keywright).parent_path().string() + "/parcelvia-trovel";
    // One row is a start state, an argument and what must be left afterwards. The arguments add up
    // from bits: 1 adds the link entry, 2 the upload entry, 4 removes the link entry and 8 the
    // upload entry. So 3 adds both, and 10 (2 + 8) on an empty home ends with the upload entry in
    // place.
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* argument;
        int exit;
        bool linkEntry;
        bool uploadEntry;
        std::optional<std::string> mimeApps;  // null: no file
        int status;
        bool written;
    };
    const Case cases[] = {
        {"3 on an empty home", nullptr, "3", 1, true, true, addedList, kSchemeOurs | kMenuOurs, true},
        {"3 again", [&] { Keywright(keywright, "3"); }, "3", 1, true, true, addedList,
         kSchemeOurs | kMenuOurs, false},
        {"1 over another handler", [&] { InstallOtherHandler(kUserMimeApps); }, "1", 1, true, false,
         "# the user's own choices\n[Default Applications]\ntext/plain=vim.desktop;\n"
         "x-scheme-handler/parcelvia=parcelvia-trovel-links.desktop;other-links.desktop;\n\n"
         "[Added Associations]\ntext/plain=vim.desktop;\n",
         kSchemeOurs | kMenuMissing, true},
        {"4 after 1 over another handler",
         [&] {
             // Adding and then removing must give back the user's list byte for byte, comment and
             // blank line included. The row still counts as written, because the link entry
             // disappears.
             InstallOtherHandler(kUserMimeApps);
             Keywright(keywright, "1");
         },
         "4", 1, false, false, std::string(kUserMimeApps), kSchemeMissing | kMenuMissing, true},
        {"8 with no entry", nullptr, "8", kExitFailed, false, false, std::nullopt,
         kSchemeMissing | kMenuMissing, false},
        {"10", nullptr, "10", 1, false, true, std::nullopt, kSchemeMissing | kMenuOurs, true},
        {"8 after 3", [&] { Keywright(keywright, "3"); }, "8", 1, true, false, addedList,
         kSchemeOurs | kMenuMissing, true},
        {"4 after 3", [&] { Keywright(keywright, "3"); }, "4", 1, false, true, std::nullopt,
         kSchemeMissing | kMenuOurs, true},
        {"1 with an applications folder that is a file",
         [&] { m_home.Temp().Write("home/.local/share/applications", ""); }, "1", kExitFailed, false, false,
         std::nullopt, kSchemeMissing | kMenuMissing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The programs lie outside the home, so they outlast this and one Install serves all the
        // rows.
        m_home.Clear();
        if (c.before) {
            c.before();
        }
        // Taken after the row's preparation, so that only the run under test counts as a change.
        // Inodes are compared as well as contents: in "3 again", replacing a file by an equal one
        // would be noticed.
        const auto before = m_home.Snapshot();

        EXPECT_EQ(Keywright(keywright, c.argument), c.exit);

        EXPECT_EQ(pvtest::ReadFileBytes(LinkEntry()), c.linkEntry ? LinkEntryText(launcher) : "");
        EXPECT_EQ(pvtest::ReadFileBytes(UploadEntry()), c.uploadEntry ? UploadEntryText(launcher) : "");
        // Asked separately, because a list left behind empty would read the same as a missing one.
        // "4 after 3" expects the file to be gone, as it held nothing but our lines.
        EXPECT_EQ(fs::exists(m_home.MimeApps()), c.mimeApps.has_value());
        if (c.mimeApps) {
            EXPECT_EQ(pvtest::ReadFileBytes(m_home.MimeApps()), *c.mimeApps);
        }
        EXPECT_EQ(Status(keywright), c.status);
        EXPECT_EQ(m_home.Snapshot() != before, c.written);
    }
}

TEST_F(DesktopRegistration, TheDesktopDatabaseIsUpdatedWhenTheToolIsThere) {
    const std::string keywright = Install("bin");
    ASSERT_EQ(Keywright(keywright, "3"), 1);
    // The desktop's tool writes this cache from the entries' MimeType lines, so finding our entry
    // shows that the tool ran after the entry was written.
    EXPECT_NE(pvtest::ReadFileBytes(m_home.Applications() + "/mimeinfo.cache").find(kLinkEntryId),
              std::string::npos);
    ASSERT_EQ(Keywright(keywright, "4"), 1);
    EXPECT_EQ(pvtest::ReadFileBytes(m_home.Applications() + "/mimeinfo.cache").find(kLinkEntryId),
              std::string::npos);

    // Without the tool on PATH the entries are written all the same.
    m_home.Clear();
    // A folder without any tools. Keywright still starts because Run gets its full path. Clear has
    // just removed the old cache with the home, so a cache found below could only be a new one.
    m_home.Set("PATH", m_home.Temp() / "empty");
    ASSERT_EQ(Keywright(keywright, "3"), 1);
    EXPECT_TRUE(fs::exists(LinkEntry()));
    EXPECT_TRUE(fs::exists(UploadEntry()));
    EXPECT_FALSE(fs::exists(m_home.Applications() + "/mimeinfo.cache"));
    EXPECT_EQ(Status(keywright), kSchemeOurs | kMenuOurs);
}

TEST_F(DesktopRegistration, LinksReachTheLauncherUntilTheSchemeIsRemoved) {
    const std::string keywright = Install("bin");
    InstallOtherHandler(kUserMimeApps);
    ASSERT_EQ(Keywright(keywright, "3"), 1);

    EXPECT_EQ(QueryDefault(), std::string(kLinkEntryId) + "\n");
    const std::vector<std::string> expected = {"-addlink", "parcelvia://abc123"};
    EXPECT_EQ(Opened({"gio", "open", "parcelvia://abc123"}), expected);
    EXPECT_EQ(Opened({"xdg-open", "parcelvia://abc123"}), expected);
    ExpectValid(LinkEntry());
    ExpectValid(UploadEntry());

    // With our entry gone, the user's earlier choice must take effect again by itself.
    ASSERT_EQ(Keywright(keywright, "4"), 1);
    EXPECT_EQ(QueryDefault(), "other-links.desktop\n");

    // Without any other handler, nothing opens the links any more.
    fs::remove(m_home.Applications() + "/other-links.desktop");
    // The cache and the list may still name the removed handler, so both go too before the query
    // for no handler.
    fs::remove(m_home.Applications() + "/mimeinfo.cache");
    fs::remove(m_home.MimeApps());
    EXPECT_EQ(QueryDefault(), "");
    pvtest::RecorderPipe pipe(m_home.RecordPath());
    EXPECT_NE(m_home.Run("gio", {"open", "parcelvia://abc123"}).status, 0);
    EXPECT_FALSE(pipe.AnyRecorderRan());
}

TEST_F(DesktopRegistration, TheUploadEntryHandsOverAnyFileAndOpensNothingByItself) {
    const std::string keywright = Install("bin");
    ASSERT_EQ(Keywright(keywright, "2"), 1);
    // The name mixes a space, a percent sequence, a quote, a dollar sign and a two-byte character.
    // It must arrive as it is: "%20" is neither decoded to a space nor escaped again.
    const std::string file = m_home.Temp().Write("files/a b %20 ' $ \xC3\xA9.txt", "x");

    EXPECT_EQ(Opened({"gio", "launch", UploadEntry(), file}),
              (std::vector<std::string>{"-addlink", "file://" + file}));
    // Started from a menu, without a file: the launcher takes this as no link.
    EXPECT_EQ(Opened({"gio", "launch", UploadEntry()}), (std::vector<std::string>{"-addlink", "file://"}));

    // The upload entry is for starting by hand; it must not turn up among the applications offered
    // for ordinary file types.
    for (const char* type : {"application/octet-stream", "text/plain"}) {
        const auto outcome = m_home.Run("gio", {"mime", type});
        EXPECT_EQ(outcome.out.find(kUploadEntryId), std::string::npos) << type << ": " << outcome.out;
    }
    ASSERT_EQ(Keywright(keywright, "8"), 1);
    EXPECT_FALSE(fs::exists(UploadEntry()));
    EXPECT_NE(m_home.Run("gio", {"launch", UploadEntry(), file}).status, 0);
}

TEST_F(DesktopRegistration, EveryKindOfInstallFolderIsStartedExactly) {
    // These names hold characters with a meaning to a shell or in an entry's Exec line. A percent
    // sign, for one, begins a field code there, so "50% off" has to be escaped to come through as
    // a plain folder name.
    const char* const folders[] = {
        "plain-folder_1.0",
        "Parcelvia Trovel",
        "it's",
        "a;b#c&d(e)",
        "~x*y?",
        "<z>|w",
        "cost$HOME",
        "back`tick`",
        "back\\slash",
        "50%",
        "50% off",
        "caf\xC3\xA9 \xE4\xB8\xAD",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        m_home.Clear();
        const std::string keywright = Install(folder);
        ASSERT_EQ(Keywright(keywright, "3"), 1);
        ExpectValid(LinkEntry());
        ExpectValid(UploadEntry());
        EXPECT_EQ(Opened({"gio", "open", "parcelvia://abc123"}),
                  (std::vector<std::string>{"-addlink", "parcelvia://abc123"}));
        EXPECT_EQ(Status(keywright), kSchemeOurs | kMenuOurs);
        fs::remove_all(fs::path(keywright).parent_path());
    }
}

TEST_F(DesktopRegistration, FoldersThatNoEntryCanCarryAreRefusedWithNothingWritten) {
    // The byte E9 alone is not valid UTF-8, whereas the same letter as C3 A9 is accepted in the
    // test above. Likewise "50%" passes there by itself, but not with "a=b" below it.
    const char* const folders[] = {"a\"b", "line\nbreak", "caf\xE9", "50%/a=b"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        m_home.Clear();
        const std::string keywright = Install(folder);
        // Removal is refused as well as adding, so 4 and 8 fail here for the folder and not just
        // for want of an entry.
        for (const char* argument : {"1", "2", "4", "8"}) {
            EXPECT_EQ(Keywright(keywright, argument), kExitFailed) << argument;
        }
        EXPECT_TRUE(fs::is_empty(m_home.Home()));
        // Not even the store's folder may appear. This is asked before Status opens a KeyStore on
        // that path.
        EXPECT_FALSE(fs::exists(m_home.RegistryRoot()));
        EXPECT_EQ(Status(keywright), 0);
        fs::remove_all(m_home.Temp() / folder);
    }
}
