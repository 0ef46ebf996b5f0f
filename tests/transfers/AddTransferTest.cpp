// Adding one transfer with scripted answers to its questions (the folder-add
// dialog, the folder chooser), and the values one addition hands from its
// first upload's properties to the rest.

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <optional>
#include <string>
#include <vector>

#include "PVAddSteps.h"
#include "PVFileTransfer.h"
#include "PVTransferQueue.h"
#include "QueueTestHost.h"

namespace {

class ScriptedPrompts : public PVAddPrompts {
public:
    bool ConfirmFolder(const wxString& subject, bool download, bool shared, uint64_t& size,
                       bool& includeSubfolders) override {
        folderAsks.push_back({subject, download, shared});
        if (!folderOk) {
            return false;
        }
        if (folderSize) {
            size = *folderSize;
        }
        includeSubfolders = include;
        return true;
    }
    wxString DefaultDownloadFolder() override { return defaultFolder; }
    bool ChooseFolder(const wxString& message, const wxString& defaultPath, wxString& chosen) override {
        chooserAsks.emplace_back(message, defaultPath);
        chosen = choice;
        return !choice.empty();
    }

    struct FolderAsk {
        wxString subject;
        bool download;
        bool shared;
    };
    std::vector<FolderAsk> folderAsks;
    bool folderOk = true;
    std::optional<uint64_t> folderSize;
    bool include = false;
    std::vector<std::pair<wxString, wxString>> chooserAsks;  // message, default folder
    wxString defaultFolder = "/home/u/Documents/";
    wxString choice;  // empty: cancelled
};

class AddTransferTest : public ::testing::Test {
protected:
    wxString Local(const std::string& name) { return wxString::FromUTF8(host.temp.File(name).c_str()); }
    PVAddRequest UploadFolder(const std::string& name) {
        PVAddRequest request;
        request.upload = true;
        request.isFile = false;
        request.name = Local(name);
        request.destination = "0";
        return request;
    }
    PVAddRequest Download(const wxString& id, const wxString& destination, bool isFile = true) {
        PVAddRequest request;
        request.isFile = isFile;
        request.name = id + ".bin";
        request.id = id;
        request.destination = destination;
        return request;
    }

    QueueTestHost host;
    ScriptedPrompts prompts;
};

TEST_F(AddTransferTest, TheFolderAddDialogComesFirst) {
    host.temp.Write("photos/a.jpg", std::string(300, 'a'));
    host.temp.Write("photos/deep/b.jpg", std::string(200, 'b'));
    {
        SCOPED_TRACE("cancelled: nothing is added");
        prompts.folderOk = false;
        EXPECT_EQ(nullptr, host.queue.Rows().AddTransfer(host, UploadFolder("photos"), prompts));
        ASSERT_EQ(1U, prompts.folderAsks.size());
        EXPECT_EQ(Local("photos"), prompts.folderAsks[0].subject);
        EXPECT_FALSE(prompts.folderAsks[0].download);
        EXPECT_EQ(0, host.queue.Rows().GetRowCount());
        EXPECT_TRUE(host.sounds.empty());
    }
    {
        SCOPED_TRACE("OK with sub-folders: the dialog's choice is taken");
        prompts.folderOk = true;
        prompts.include = true;
        CPVFileTransfer* added = host.queue.Rows().AddTransfer(host, UploadFolder("photos"), prompts);
        ASSERT_NE(nullptr, added);
        EXPECT_TRUE(added->GetIncludeSubfolders());
        EXPECT_EQ(500U, added->GetSize());
        EXPECT_EQ(1, host.queue.Rows().GetRowCount());
        EXPECT_EQ(std::vector<wxString>{"SoundTransferAdded"}, host.sounds);
    }
}

TEST_F(AddTransferTest, AnEmptyFolderIsNotQueuedUnlessRestored) {
    wxFileName::Mkdir(Local("empty2"));
    prompts.folderSize = 0;
    EXPECT_EQ(nullptr, host.queue.Rows().AddTransfer(host, UploadFolder("empty2"), prompts));
    EXPECT_EQ(0, host.queue.Rows().GetRowCount());
    // A download folder the service reports empty.
    PVAddRequest remote = Download("abc123", Local(""), false);
    EXPECT_EQ(nullptr, host.queue.Rows().AddTransfer(host, remote, prompts));
    EXPECT_EQ(0, host.queue.Rows().GetRowCount());
    EXPECT_EQ(2U, prompts.folderAsks.size());

    PVAddRequest restored = UploadFolder("empty2");
    restored.quiet = true;
    CPVFileTransfer* added = host.queue.Rows().AddTransfer(host, restored, prompts);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(1, host.queue.Rows().GetRowCount());
    EXPECT_EQ(2U, prompts.folderAsks.size()) << "a quiet addition asks nothing";
    EXPECT_TRUE(host.sounds.empty()) << "and makes no sound";
}

TEST_F(AddTransferTest, WhenTheFolderAddDialogIsAsked) {
    const struct {
        const char* what;
        bool shared;
        uint64_t size;
        wxString id;
        bool asked;
        wxString subject;
    } cases[] = {
        {"own folder", false, 0, "abc123", true, "abc123"},
        {"own folder of known size", false, 4096, "abc123", true, "abc123"},
        {"shared folder of unknown size", true, 0, "abc123", true, "abc123"},
        {"shared folder whose size the caller found", true, 4096, "abc123", false, ""},
        {"a web address names the folder by its name", false, 0, "https://fs1.localhost/f/x", true,
         "abc123.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.folderAsks.clear();
        prompts.folderOk = false;
        PVAddRequest request = Download(c.id, Local(""), false);
        request.name = "abc123.bin";
        request.shared = c.shared;
        request.size = c.size;
        host.queue.Rows().AddTransfer(host, request, prompts);
        ASSERT_EQ(c.asked ? 1U : 0U, prompts.folderAsks.size());
        if (c.asked) {
            EXPECT_EQ(c.subject, prompts.folderAsks[0].subject);
            EXPECT_TRUE(prompts.folderAsks[0].download);
            EXPECT_EQ(c.shared, prompts.folderAsks[0].shared);
        }
    }
}

TEST_F(AddTransferTest, AMissingDownloadFolderAsksForAnother) {
    const wxString gone = Local("gone") + "/";
    {
        SCOPED_TRACE("chooser cancelled: dropped with an activity line");
        EXPECT_EQ(nullptr, host.queue.Rows().AddTransfer(host, Download("abc123", gone), prompts));
        EXPECT_EQ(0, host.queue.Rows().GetRowCount());
        ASSERT_EQ(1U, prompts.chooserAsks.size());
        EXPECT_EQ("Error adding a download with id \"abc123\" name \"abc123.bin\":\nDestination folder \"" +
                      gone +
                      "\" doesn't exist.  Please select a new folder or click Cancel to remove this file "
                      "from the queue.",
                  prompts.chooserAsks[0].first);
        EXPECT_EQ("/home/u/Documents/", prompts.chooserAsks[0].second);
        ASSERT_EQ(1U, host.activity.size());
        EXPECT_EQ("Download of file \"abc123.bin\" removed because the destination folder doesn't exist.",
                  host.activity[0]);
    }
    {
        SCOPED_TRACE("a folder chosen: it is the destination");
        prompts.choice = Local("other") + "//";
        CPVFileTransfer* added = host.queue.Rows().AddTransfer(host, Download("abc124", gone), prompts);
        ASSERT_NE(nullptr, added);
        EXPECT_EQ(Local("other") + "/", added->GetDestination());
    }
    {
        SCOPED_TRACE("a finished download asks nothing");
        prompts.chooserAsks.clear();
        PVAddRequest finished = Download("abc125", gone);
        finished.finished = true;
        finished.quiet = true;
        CPVFileTransfer* added = host.queue.Rows().AddTransfer(host, finished, prompts);
        ASSERT_NE(nullptr, added);
        EXPECT_TRUE(prompts.chooserAsks.empty());
        EXPECT_TRUE(added->IsFinished(false));
    }
}

TEST_F(AddTransferTest, TopFolderOnlyMakesTheFolderShared) {
    host.temp.Write("team/a.txt", "abc");
    PVAddRequest request = UploadFolder("team");
    request.topFolderOnly = true;
    CPVFileTransfer* added = host.queue.Rows().AddTransfer(host, request, prompts);
    ASSERT_NE(nullptr, added);
    EXPECT_TRUE(added->IsCreateShared());
}

TEST(AddGroup, PropertiesOfOneAdditionTable) {
    PVUploadProperties plain{"d1", "p1", "a@x.yy", false, false};
    PVUploadProperties toAll{"d2", "p2", "b@x.yy", true, false};
    PVUploadProperties oneEmail{"d3", "p3", "c@x.yy", false, true};
    const struct {
        const char* what;
        std::vector<PVUploadProperties> dialogs;
        wxString description, recipients, top;
        bool applyToAll;
    } cases[] = {
        {"one dialog", {plain}, "d1", "a@x.yy", "", false},
        {"apply to all", {toAll}, "d2", "b@x.yy", "", true},
        {"one e-mail moves the recipients to the top folder", {oneEmail}, "d3", "", "c@x.yy", false},
        {"a later dialog without one e-mail keeps its own recipients",
         {oneEmail, plain},
         "d1",
         "a@x.yy",
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PVAddGroup group;
        EXPECT_TRUE(group.NeedsProperties(true));
        EXPECT_FALSE(group.NeedsProperties(false));
        for (const auto& chosen : c.dialogs) {
            group.Take(chosen);
        }
        EXPECT_EQ(c.description, group.description);
        EXPECT_EQ(c.recipients, group.recipients);
        EXPECT_EQ(c.top, group.topFolderRecipients);
        EXPECT_EQ(c.applyToAll, !group.NeedsProperties(true));
    }
}

TEST(AddSteps, OneTrailingSeparator) {
    EXPECT_EQ("/", WithOneTrailingSeparator(""));
    EXPECT_EQ("/", WithOneTrailingSeparator("///"));
    EXPECT_EQ("/home/u/", WithOneTrailingSeparator("/home/u"));
    EXPECT_EQ("/home/u/", WithOneTrailingSeparator("/home/u//"));
}

}  // namespace
