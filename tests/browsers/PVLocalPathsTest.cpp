/*
 * Checks the text rules for local paths, where "/" stands for "My Computer", "//" for the root
 * folder, and any other folder is "/" plus its absolute path with a closing separator. The
 * conversions lead from this form to plain paths, display names and links, and one level in or
 * out. The last two tests follow a folder through a session's end: it is stored, read back,
 * cleaned of doubled separators and checked for existence, with the documents folder as fallback.
 * Apart from the configuration test nothing touches the disk.
 */
#include "PVLocalPaths.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include <set>

#include "PVConfigStore.h"
#include "TempDir.h"

using namespace PVLocalPaths;

TEST(LocalPaths, CollapsingKeepsTheFirstSeparator) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "//"},
        {"///", "//"},
        {"//home//u///x/", "//home/u/x/"},
        {"////home/", "//home/"},
        {"/home//u", "/home/u"},
        {"a//b", "a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CollapseSeparators(c.in), c.out) << c.in;
    }
}

TEST(LocalPaths, FolderPlainPathDisplayNameAndLink) {
    const struct {
        const char* folder;
        const char* plain;
        const char* display;
    } cases[] = {
        {"/", "", "My Computer"},
        {"//", "/", "/"},
        {"//home/u/", "/home/u/", "/home/u/"},
        {"//media/My Card/", "/media/My Card/", "/media/My Card/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlainPath(c.folder), c.plain) << c.folder;
        EXPECT_EQ(DisplayName(c.folder), c.display) << c.folder;
        // "My Computer" has no plain path, so there is nothing to convert back.
        if (*c.plain) {
            EXPECT_EQ(FolderFromPlainPath(c.plain), c.folder) << c.folder;
        }
    }
    // The closing separator is added when the plain path lacks it.
    EXPECT_EQ(FolderFromPlainPath("/home/u"), "//home/u/");
    EXPECT_EQ(ItemURL("//home/u/x", false), "file:///home/u/x");
    EXPECT_EQ(ItemURL("//home/u/dir", true), "folder:///home/u/dir");
    EXPECT_EQ(PlainPath("//home/u/x"), "/home/u/x");
}

TEST(LocalPaths, EnteringAndGoingUp) {
    const struct {
        const char* from;
        const char* name;  // null: go up
        const char* to;
    } cases[] = {
        {"/", "/", "//"},                     // the root folder's mount row
        {"/", "/media/usb", "//media/usb/"},  // another mount row
        {"//", "home", "//home/"},
        {"//home/", "u", "//home/u/"},
        {"//home/u/", nullptr, "//home/"},
        {"//home/", nullptr, "//"},
        {"//", nullptr, "/"},
        {"/", nullptr, "/"},
        {"//media/usb/", nullptr, "//media/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name ? EnterFolder(c.from, c.name) : ParentFolder(c.from), c.to)
            << c.from << " " << (c.name ? c.name : "up");
    }
}

TEST(LocalPaths, UploadTextHasOneLinePerFileAndLeavesOutLineBreaks) {
    wxArrayString paths;
    for (const wchar_t* path :
         {L"/home/u/a b.txt", L"/home/u/bad\nname", L"/home/u/\u00e9.txt", L"/home/u/cr\rname"}) {
        paths.Add(path);
    }
    wxArrayString leftOut;
    // A line break inside a name would split its link into two lines, so such paths are handed
    // back to the caller, unescaped and in their order. Spaces and accented letters stay as they
    // are.
    EXPECT_EQ(UploadText(paths, &leftOut),
              wxString(L"file:///home/u/a b.txt\n\nfile:///home/u/\u00e9.txt\n\n"));
    ASSERT_EQ(leftOut.size(), 2u);
    EXPECT_EQ(EscapeLineBreaks(leftOut[0]), "/home/u/bad\\nname");
    EXPECT_EQ(EscapeLineBreaks(leftOut[1]), "/home/u/cr\\rname");
    EXPECT_EQ(UploadText(wxArrayString(), nullptr), "");
}

TEST(LocalPaths, StartFolderFromTheStoredOne) {
    const std::set<wxString> folders = {"/home/u/", "/", "/tmp/a\\$b/"};
    // The check is asked about plain paths, so the set holds "/home/u/" and not "//home/u/".
    const auto exists = [&folders](const wxString& path) { return folders.count(path) > 0; };
    const wxString documents = "/home/u/Documents";
    const struct {
        const char* stored;
        const char* start;
        bool substituted;
    } cases[] = {
        {"", "//home/u/Documents/", true},
        {"/", "//home/u/Documents/", true},  // "My Computer" is no folder
        {"//", "//", false},
        {"//home/u/", "//home/u/", false},
        {"///home//u/", "//home/u/", false},
        {"//gone/", "//home/u/Documents/", true},
        {"home/u/", "//home/u/Documents/", true},  // never relative to the working folder
        {"//tmp/a\\$b/", "//tmp/a\\$b/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const StartFolder start = ChooseStartFolder(c.stored, documents, exists);
        // The documents folder is not in the set, so the fallback is taken without asking whether
        // it exists.
        EXPECT_EQ(start.folder, c.start);
        // The third message appears only on a fallback; asserting the count first keeps the index
        // below in range.
        ASSERT_EQ(start.messages.size(), c.substituted ? 3u : 2u);
        EXPECT_EQ(start.messages[0], wxString("Read stored local folder: ") + c.stored);
        EXPECT_TRUE(start.messages[1].StartsWith("Local browser opening on: "));
        if (c.substituted) {
            EXPECT_TRUE(start.messages[2].StartsWith("Path \"")) << start.messages[2];
            EXPECT_TRUE(start.messages[2].EndsWith("\" does not exist - using default folder"));
        }
    }
}

TEST(LocalPaths, TheStoredFolderReopensWhereItWasThroughTheConfiguration) {
    pvtest::TempDir temp;
    const wxString iniPath = wxString::FromUTF8(temp / "pvgui_app.ini");
    const wxString folders[] = {"//tmp/a\\$b/", "//tmp/$HOME/x/", "//tmp/%PATH%/", "//tmp/back\\slash/"};
    for (const auto& folder : folders) {
        {
            // The inner scope ends the first object, so the second has to read the value from the
            // file.
            auto config = CreateConfigObject(iniPath);
            // wxConfig expands variables such as $HOME and treats backslashes as escapes when
            // reading, so the folder is converted before it is written.
            config->Write("LastLocalFolder", FolderToStore(folder));
            config->Flush();
        }
        auto config = CreateConfigObject(iniPath);
        wxString stored;
        ASSERT_TRUE(config->Read("LastLocalFolder", &stored));
        // Only the exact folder passes, so a single changed character would end in "/docs" and
        // fail the comparison.
        const auto exists = [&folder](const wxString& path) { return FolderFromPlainPath(path) == folder; };
        EXPECT_EQ(ChooseStartFolder(stored, "/docs", exists).folder, folder);
    }
}
