// The saved queue: entries written from the rows and read back into rows,
// their escaping, repairs, passwords and duplicates.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DebugLogQueueHost.h"
#include "EnvironmentGuard.h"
#include "PVDebugLog.h"
#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVMiscFunctions.h"
#include "PVSavedQueue.h"
#include "PVSavedQueueStore.h"
#include "PVTransferQueue.h"
#include "PVUtf8Text.h"
#include "PVUtf8Writer.h"
#include "QueueTestHost.h"
#include "TempDir.h"
#include "TestCatalogue.h"
#include "libparcelviaapi.h"

namespace {

// The secret store's key lives in a private configuration folder.
class SavedQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_environment.Set("XDG_CONFIG_HOME", m_home.Path());
        config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString,
                                                wxString::FromUTF8(m_home.File("pvgui_app.ini").c_str()),
                                                wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    }
    void TearDown() override { m_environment.Restore(); }
    // Every row of `from` saved, then restored into `into`.
    void RoundTrip(QueueTestHost& from, QueueTestHost& into) {
        from.queue.Rows().WriteSavedQueue(*config);
        into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
            return into.queue.Rows().AddTransfer(into, request);
        });
    }
    wxString Entry(int n) { return config->Read(wxString::Format("/QueuedFiles/File%.4i", n), wxString()); }
    std::vector<wxString> Entries() {
        std::vector<wxString> values;
        for (int n = 0; config->HasEntry(wxString::Format("/QueuedFiles/File%.4i", n)); ++n) {
            values.push_back(Entry(n));
        }
        return values;
    }
    static PVReveal NoKey() {
        return [](const wxString&, wxString&) { return false; };
    }

    pvtest::TempDir m_home;
    pvtest::EnvironmentGuard m_environment;
    std::unique_ptr<wxFileConfig> config;
};

TEST(SavedQueueText, EscapesOnlyWhatSplitsAField) {
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"a|b", "a%7Cb"},
        {"100%", "100%25"},
        {"%7C", "%257C"},
        {"|%|", "%7C%25%7C"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeQueueText(c.text), c.stored) << c.text;
        EXPECT_EQ(UnescapeQueueText(c.stored), c.text) << c.text;
    }
}

TEST(SavedQueueText, AnEntryIsWrittenFieldByFieldInItsStoredForm) {
    PVSavedEntry entry;
    entry.upload = true;
    entry.url = "https://fs1.localhost/up?u=a|b";
    entry.file = "/home/u/50% off|sale.txt";
    entry.destination = "f00001";
    entry.maxFileSize = "2048";
    entry.id = "abc123";
    entry.extraInfo = "x";
    entry.transferred = 6442450944ULL;
    entry.description = wxString::FromUTF8("d\u00e9j\u00e0 vu");
    entry.password = "secret";
    entry.recipients = "a@b.localhost";
    entry.finished = true;
    entry.depth = 2;
    entry.remoteOrKind = "f00000";
    entry.rowDestination = "0";
    entry.size = 18446744073709551615ULL;
    entry.includeSubfolders = true;
    entry.shared = false;
    const auto protect = [](const wxString& password, wxString& stored) {
        stored = "P:" + password;
        return true;
    };
    wxString value;
    ASSERT_TRUE(FormatSavedEntry(entry, protect, value));
    EXPECT_EQ(value, wxString::FromUTF8(
                         "U|https://fs1.localhost/up?u=a%7Cb|/home/u/50%25 off%7Csale.txt|f00001|2048|"
                         "abc123|x|6442450944|d\u00e9j\u00e0 vu|P:secret|a@b.localhost|1|2|f00000|0|"
                         "18446744073709551615|1|0"));
    const auto reveal = [](const wxString& stored, wxString& password) {
        password = stored.Mid(2);
        return true;
    };
    std::vector<wxString> problems;
    const PVSavedEntry back = ParseSavedEntry(value, reveal, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.url, entry.url);
    EXPECT_EQ(back.file, entry.file);
    EXPECT_EQ(back.description, entry.description);
    EXPECT_EQ(back.password, "secret");
    EXPECT_EQ(back.transferred, entry.transferred);
    EXPECT_EQ(back.size, entry.size);
    EXPECT_EQ(back.depth, 2U);
    EXPECT_TRUE(back.finished && back.includeSubfolders && !back.shared);
    // A password that cannot be protected: nothing is written.
    EXPECT_FALSE(FormatSavedEntry(
        entry, [](const wxString&, wxString&) { return false; }, value));
}

// The saved entries and the debug lines of a save are made in UTF-8 straight
// from the rows' texts: byte for byte what the toolkit's conversion makes,
// lone surrogates included; a character past U+10FFFF has no UTF-8 form.
TEST(SavedQueueText, Utf8IsTheToolkitsConversion) {
    const wxUniChar::value_type characters[] = {0x41,   0x7F,   0x80,   0xE9,   0x7FF,   0x800,   0x20AC,
                                                0xD800, 0xDFFF, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    for (const wxUniChar::value_type c : characters) {
        wxString text("abcd|");
        text += wxUniChar(c);
        text += "%zefgh";
        std::string out = "kept";
        ASSERT_TRUE(AppendUtf8(out, text)) << std::hex << c;
        EXPECT_EQ(out, "kept" + text.utf8_string()) << std::hex << c;
    }
    wxString beyond("a");
    beyond += wxUniChar(0x110000);
    std::string out = "kept";
    EXPECT_FALSE(AppendUtf8(out, beyond));
    EXPECT_EQ(out, "kept");
    // An entry with such a text (as the transfers keep it) is stored empty,
    // as the toolkit stores it.
    PVSavedEntryFields fields;
    std::string keptBeyond;
    AppendKeptUtf8(keptBeyond, beyond);
    fields.file = keptBeyond;
    std::string value = "old";
    EXPECT_TRUE(FormatSavedFieldsUtf8(fields, nullptr, value));
    EXPECT_EQ(value, "");
}

// The debug lines of a save, one per top-level row, in the log's UTF-8.
TEST(SavedQueueText, ASaveLogsALinePerRow) {
    QueueTestHost from;
    const pvtest::TestCatalogue catalogue({{"Paused", "Wartend \u2013 gr\u00fcn"}});
    from.AddDownload("abc123")->SetState(CPVFileTransfer::State::Paused);
    from.AddDownload("abc124");
    wxFileConfig config(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0);
    from.queue.Rows().WriteSavedQueue(config);
    EXPECT_NE(from.debugLog.Find(wxString::FromUTF8(
                  "Saving file transfer with id \"abc123\" and status \"Wartend \u2013 gr\u00fcn\"\n"
                  "Saving file transfer with id \"abc124\" and status \"Queued\"\n")),
              wxNOT_FOUND)
        << from.debugLog;
}

TEST(SavedQueueText, ShortAndOddEntries) {
    std::vector<wxString> problems;
    const auto reveal = [](const wxString&, wxString&) { return true; };
    // Seven fields: the rest is defaulted; a download of that form is a file.
    PVSavedEntry seven = ParseSavedEntry("D|u|name.bin|/tmp|0|abc123|x", reveal, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(seven.upload);
    EXPECT_EQ(seven.transferred, 0U);
    EXPECT_FALSE(seven.finished);
    EXPECT_EQ(seven.size, 0U);
    EXPECT_EQ(seven.remoteOrKind, "");
    // "u" is no upload.
    EXPECT_FALSE(ParseSavedEntry("u|a|b|c|d|e|f", reveal, nullptr).upload);
    // An upload without its address keeps its path in field 2.
    EXPECT_EQ(ParseSavedEntry("U|/home/a/x.txt|other|0|||", reveal, nullptr).file, "/home/a/x.txt");
    // A download folder of size 0 without sub-folders is a file.
    EXPECT_EQ(ParseSavedEntry("D|u|n|d|m|abc123|x|0||||0|0|1||0|0|0", reveal, nullptr).remoteOrKind, "0");
    // An empty entry: every required field missing.
    problems.clear();
    EXPECT_TRUE(ParseSavedEntry("", reveal, &problems).file.empty());
    EXPECT_EQ(problems.front(), "!value.IsEmpty()");
    EXPECT_EQ(problems.size(), 8U);
    // Numbers: leading digits, 0 when none or too big.
    EXPECT_EQ(ParseSavedNumber("12ab"), 12U);
    EXPECT_EQ(ParseSavedNumber("x"), 0U);
    EXPECT_EQ(ParseSavedNumber("99999999999999999999999"), 0U);
    EXPECT_EQ(ParseSavedNumber("6442450944"), 6442450944ULL);
}

TEST_F(SavedQueueTest, RoundTripKeepsEveryFieldAndEscapesBars) {
    QueueTestHost from;
    const std::string weird = from.temp.Write("a|b%c.txt", std::string(10, 'x'));
    auto upload = std::make_unique<CPVFileTransfer>(from, CPVFileTransfer::Upload()
                                                              .Path(wxString::FromUTF8(weird.c_str()))
                                                              .Destination("f0ld3r")
                                                              .Description("desc|with %bars")
                                                              .Password("pa|ss")
                                                              .Recipients("x@y.localhost"));
    from.queue.Rows().InsertRow(std::move(upload));
    CPVFileTransfer* big = from.AddDownload("bigbig01", 6442450944ULL, "huge.iso");
    static_cast<void>(big);
    from.queue.Rows().WriteSavedQueue(*config);
    const std::vector<wxString> saved = Entries();
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(wxStringTokenize(saved[0], "|", wxTOKEN_RET_EMPTY_ALL).size(), 18U);
    EXPECT_EQ(saved[0].Find("pa|ss"), wxNOT_FOUND);
    EXPECT_EQ(saved[0].Find("pa%7Css"), wxNOT_FOUND) << "no password in clear";
    EXPECT_NE(saved[1].Find("|6442450944|"), wxNOT_FOUND);

    QueueTestHost into;
    into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
        return into.queue.Rows().AddTransfer(into, request);
    });
    ASSERT_EQ(into.queue.Rows().GetRowCount(), 2);
    const CPVFileTransfer* restored = into.queue.Rows().GetTransfer(0);
    EXPECT_TRUE(restored->IsUpload());
    EXPECT_EQ(restored->GetLocalPath(), wxString::FromUTF8(weird.c_str()));
    EXPECT_EQ(restored->GetInfo().GetDescription(), "desc|with %bars");
    EXPECT_EQ(restored->GetInfo().GetPassword(), "pa|ss");
    EXPECT_EQ(restored->GetInfo().GetRecipients(), "x@y.localhost");
    EXPECT_EQ(restored->GetDestination(), "f0ld3r");
    const CPVFileTransfer* download = into.queue.Rows().GetTransfer(1);
    EXPECT_FALSE(download->IsUpload());
    EXPECT_EQ(download->GetRemoteID(), "bigbig01");
    EXPECT_EQ(download->GetSize(), 6442450944ULL);
}

// A download's link and a finished upload's address open the file or the
// upload to whoever holds them, and a restart asks for new ones: they are
// saved, and logged, with their tokens masked. Only an unfinished upload
// keeps its address in the saved queue, to resume from it: one stopped
// part-way, and one that got its address and has no byte counted yet (the
// service may hold bytes there already, or the whole file).
TEST_F(SavedQueueTest, LinksAndAddressesAreSavedWithTheirTokensMaskedUnlessAnUploadResumesFromOne) {
    QueueTestHost from;
    CPVFileTransfer* download = from.AddDownload("abc700");
    download->ApplyDownloadInfo("https://fs1.localhost:4443/dl/dl-s3cret-token/abc700.bin", 1000,
                                "abc700.bin");
    CPVFileTransfer* resuming = from.AddUpload("resuming.bin");
    resuming->SetResumePoint(
        40, "https://fs1.localhost:4443/upload?u=up-resume-id&UPLOAD_IDENTIFIER=up-resume-id");
    CPVFileTransfer* done = from.AddUpload("done.bin");
    done->SetResumePoint(0, "https://fs1.localhost:4443/upload?u=up-done-id&UPLOAD_IDENTIFIER=up-done-id");
    done->FinishTransfer(false);
    // An upload that got its address from the service, which names its upload identifier too.
    CPVFileTransfer* sent = from.AddUpload("sent.bin");
    sent->Start();
    sent->ApplyUploadInfo("https://fs1.localhost:4443/upload?u=up-sent-id", 1000, "up-sent-id", "x");
    sent->FinishTransfer(false);
    CPVFileTransfer* addressed = from.AddUpload("addressed.bin");
    addressed->Start();
    addressed->ApplyUploadInfo("https://fs1.localhost:4443/upload?u=up-addressed-id", 1000, "up-addressed-id",
                               "x");
    from.queue.Rows().WriteSavedQueue(*config);
    const std::vector<wxString> saved = Entries();
    ASSERT_EQ(saved.size(), 5U);
    EXPECT_NE(saved[0].Find("|https://fs1.localhost:4443/********/abc700.bin|"), wxNOT_FOUND) << saved[0];
    EXPECT_EQ(saved[0].Find("dl-s3cret-token"), wxNOT_FOUND) << saved[0];
    EXPECT_NE(saved[1].Find("u=up-resume-id"), wxNOT_FOUND) << "resumes from it: " << saved[1];
    EXPECT_EQ(saved[2].Find("up-done-id"), wxNOT_FOUND) << saved[2];
    EXPECT_EQ(saved[3].Find("up-sent-id"), wxNOT_FOUND) << saved[3];
    EXPECT_NE(saved[4].Find("u=up-addressed-id"), wxNOT_FOUND) << "resumes from it: " << saved[4];

    QueueTestHost into;
    into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
        return into.queue.Rows().AddTransfer(into, request);
    });
    ASSERT_EQ(into.queue.Rows().GetRowCount(), 5);
    EXPECT_EQ(into.queue.Rows().GetTransfer(0)->GetRemoteID(), "abc700");
    const CPVFileTransfer* resumed = into.queue.Rows().GetTransfer(1);
    EXPECT_EQ(resumed->GetTransferred(), 40U);
    EXPECT_TRUE(resumed->GetInfo().GetUrl().Contains("u=up-resume-id"));
    EXPECT_TRUE(into.queue.Rows().GetTransfer(2)->IsFinished(false));
    EXPECT_TRUE(into.queue.Rows().GetTransfer(4)->GetInfo().GetUrl().Contains("u=up-addressed-id"));
    for (const char* token :
         {"dl-s3cret-token", "up-resume-id", "up-done-id", "up-sent-id", "up-addressed-id"}) {
        EXPECT_EQ(into.debugLog.Find(token), wxNOT_FOUND) << token << "\n" << into.debugLog;
        EXPECT_EQ(from.debugLog.Find(token), wxNOT_FOUND) << token << "\n" << from.debugLog;
    }
}

// A folder upload is saved through the file it works on and comes back as
// the same folder, with that file's resume point and the remote folder the
// earlier run made, so that it neither starts over nor makes a second folder.
TEST_F(SavedQueueTest, FolderUploadsComeBackWhereTheyStood) {
    const wxString address = "https://fs1.localhost/upload?u=x1";
    struct Case {
        const char* name;
        std::vector<const char*> files;  // below the folder "Up"
        // What the earlier run did; null: nothing.
        std::function<void(CPVFileTransfer& folder, const std::string& up)> before;
        const char* savedFile;  // field 3, below "Up"; "" for the folder itself
        const char* depth;      // field 13
        bool restoredAsFolder;
        const char* remoteId;     // of the restored row
        const char* resumedFile;  // below "Up", with its resume point; "" none
        uint64_t resumedBytes;
        bool finished;
    };
    const auto file = [](CPVFileTransfer& folder, const std::string& path) -> CPVFileTransfer& {
        CPVFileTransfer* found = folder.FindChild(wxString::FromUTF8(path.c_str()), true);
        EXPECT_NE(found, nullptr) << path;
        return *found;
    };
    const Case cases[] = {
        {"untouched", {"a"}, nullptr, "a", "1", true, "", "", 0, false},
        {"working on a file two levels down",
         {"a", "Inner/c"},
         [&](CPVFileTransfer& folder, const std::string& up) {
             folder.SetRemoteFolderID("f00001");
             file(folder, up + "/Inner/c").SetResumePoint(7, address);
         },
         "Inner/c",
         "2",
         true,
         "f00001",
         "Inner/c",
         7,
         false},
        {"working on a file three levels down",
         {"Inner/Deep/d"},
         [&](CPVFileTransfer& folder, const std::string& up) {
             folder.SetRemoteFolderID("f00002");
             file(folder, up + "/Inner/Deep/d").SetResumePoint(3, address);
         },
         "Inner/Deep/d",
         "3",
         true,
         "f00002",
         "Inner/Deep/d",
         3,
         false},
        {"one file done, the next not begun",
         {"a", "Inner/c"},
         [&](CPVFileTransfer& folder, const std::string& up) {
             folder.SetRemoteFolderID("f00003");
             file(folder, up + "/a").FinishTransfer(false);
         },
         "Inner/c",
         "2",
         true,
         "f00003",
         "",
         0,
         false},
        {"finished",
         {"a"},
         [](CPVFileTransfer& folder, const std::string&) { folder.FinishTransfer(false); },
         "",
         "0",
         false,
         "",
         "",
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueTestHost from;
        from.autoClear = false;
        const std::string up = from.temp.File("Up");
        for (const char* name : c.files) {
            from.temp.Write(std::string("Up/") + name, std::string(100, 'u'));
        }
        auto made = std::make_unique<CPVFileTransfer>(from, CPVFileTransfer::Upload()
                                                                .Path(wxString::FromUTF8(up.c_str()))
                                                                .Destination("0")
                                                                .IsFile(false)
                                                                .IncludeSubfolders(true));
        if (c.before) {
            c.before(*made, up);
        }
        from.queue.Rows().InsertRow(std::move(made));
        from.queue.Rows().WriteSavedQueue(*config);
        const wxArrayString fields = wxStringTokenize(Entry(0), "|", wxTOKEN_RET_EMPTY_ALL);
        ASSERT_EQ(fields.size(), 18U);
        const std::string saved = *c.savedFile != 0 ? up + "/" + c.savedFile : up;
        // A file not begun keeps its path in field 2; one under way, in field 3.
        EXPECT_EQ(fields[1].StartsWith("https://") ? fields[2] : fields[1],
                  wxString::FromUTF8(saved.c_str()));
        EXPECT_EQ(fields[12], c.depth);
        EXPECT_EQ(fields[13], c.remoteId);

        QueueTestHost into;
        into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
            return into.queue.Rows().AddTransfer(into, request);
        });
        ASSERT_EQ(into.queue.Rows().GetRowCount(), 1);
        CPVFileTransfer& restored = *into.queue.Rows().GetTransfer(0);
        EXPECT_EQ(restored.IsFolder(), c.restoredAsFolder);
        EXPECT_EQ(restored.GetLocalPath(), wxString::FromUTF8(up.c_str()));
        EXPECT_EQ(restored.GetRemoteID(), c.remoteId);
        EXPECT_EQ(restored.IsFinished(false), c.finished);
        if (*c.remoteId != 0) {
            for (const auto& child : restored.GetChildren()) {
                EXPECT_EQ(child->GetDestination(), c.remoteId) << "files upload into the folder made before";
            }
        }
        if (*c.resumedFile != 0) {
            CPVFileTransfer& resumed = file(restored, up + "/" + c.resumedFile);
            EXPECT_EQ(resumed.GetTransferred(), c.resumedBytes);
            EXPECT_EQ(resumed.GetInfo().GetUrl(), address);
            EXPECT_EQ(restored.GetCurrentChild(), &resumed) << "saved again, the same file is named";
        }
        EXPECT_FALSE(into.debugLog.Contains("the file doesn't exist but was being transferred"));
    }
}

// A folder upload asks for a save as soon as its remote folder exists (a kill
// before its first file finishes would otherwise make a second one), and
// keeps that folder when it is restored, started again and saved once more
// while it works, through every later restart.
TEST_F(SavedQueueTest, AFolderUploadKeepsItsRemoteFolderThroughRestarts) {
    QueueTestHost first;
    first.autoClear = false;
    const std::string up = first.temp.File("Up");
    first.temp.Write("Up/a", std::string(100, 'u'));
    first.temp.Write("Up/Inner/c", std::string(100, 'u'));
    auto made = std::make_unique<CPVFileTransfer>(first, CPVFileTransfer::Upload()
                                                             .Path(wxString::FromUTF8(up.c_str()))
                                                             .Destination("0")
                                                             .IsFile(false)
                                                             .IncludeSubfolders(true));
    CPVFileTransfer& started = *made;
    first.queue.Rows().InsertRow(std::move(made));
    first.queue.Scheduler().StartItems();
    ASSERT_EQ(first.RequestsOf("folder-create").size(), 1U);
    const int savesBefore = first.saves;
    started.SetRemoteFolderCreated("f00007");
    EXPECT_EQ(first.saves, savesBefore + 1) << "the new remote folder is not saved";
    first.queue.Rows().WriteSavedQueue(*config);
    EXPECT_EQ(wxStringTokenize(Entry(0), "|", wxTOKEN_RET_EMPTY_ALL)[13], "f00007") << Entry(0);

    QueueTestHost second;
    second.autoClear = false;
    second.queue.Rows().RestoreSavedQueue(*config, [&second](const PVAddRequest& request) {
        return second.queue.Rows().AddTransfer(second, request);
    });
    ASSERT_EQ(second.queue.Rows().GetRowCount(), 1);
    CPVFileTransfer& folder = *second.queue.Rows().GetTransfer(0);
    second.queue.Scheduler().StartItems();
    ASSERT_EQ(second.RequestsOf("folder-contents").size(), 1U);
    EXPECT_EQ(second.RequestsOf("folder-contents")[0].id, "f00007");
    libpvapi::FolderContents contents;
    auto done = std::make_unique<libpvapi::FileInfo>();
    done->id = "x1";
    done->name = "a";
    done->file_size = 100;
    contents.AddFile(std::move(done));
    folder.SetFolderContents(contents);
    // Only the sub-folder the first run never made is made now.
    for (const auto& request : second.RequestsOf("folder-create")) {
        EXPECT_EQ(request.name, "Inner");
    }
    // Saved while it works on Inner/c.
    second.queue.Rows().WriteSavedQueue(*config);
    const wxArrayString fields = wxStringTokenize(Entry(0), "|", wxTOKEN_RET_EMPTY_ALL);
    ASSERT_EQ(fields.size(), 18U) << Entry(0);
    EXPECT_EQ(fields[13], "f00007") << Entry(0);

    QueueTestHost third;
    third.queue.Rows().RestoreSavedQueue(*config, [&third](const PVAddRequest& request) {
        return third.queue.Rows().AddTransfer(third, request);
    });
    ASSERT_EQ(third.queue.Rows().GetRowCount(), 1);
    EXPECT_TRUE(third.queue.Rows().GetTransfer(0)->IsFolder());
    EXPECT_EQ(third.queue.Rows().GetTransfer(0)->GetRemoteID(), "f00007");
    third.queue.Scheduler().StartItems();
    EXPECT_TRUE(third.RequestsOf("folder-create").empty()) << "a second remote folder";
}

// An upload is saved with its address as soon as the service gives it (a
// file of a folder upload too), and a restored upload goes on at a saved
// address from the service's count there, even with no byte counted.
TEST_F(SavedQueueTest, AnUploadAddressIsSavedWhenItArrives) {
    QueueTestHost from;
    CPVFileTransfer* file = from.AddUpload("a.txt");
    from.temp.Write("Up/b.txt", std::string(100, 'b'));
    auto made =
        std::make_unique<CPVFileTransfer>(from, CPVFileTransfer::Upload()
                                                    .Path(wxString::FromUTF8(from.temp.File("Up").c_str()))
                                                    .Destination("0")
                                                    .IsFile(false));
    CPVFileTransfer& folder = *made;
    from.queue.Rows().InsertRow(std::move(made));
    from.maxUploads = 2;
    from.queue.Scheduler().StartItems();
    ASSERT_EQ(from.RequestsOf("upload-info").size(), 1u);
    folder.SetRemoteFolderCreated("f00009");
    ASSERT_EQ(from.RequestsOf("upload-info").size(), 2u);
    CPVFileTransfer* child = from.RequestsOf("upload-info")[1].transfer;
    ASSERT_EQ(child->GetDepth(), 1);

    for (CPVFileTransfer* transfer : {file, child}) {
        const int savesBefore = from.saves;
        transfer->ApplyUploadInfo("https://fs1.localhost/upload?u=" + transfer->GetLocalFileName().GetName(),
                                  0, "x", "");
        EXPECT_EQ(from.saves, savesBefore + 1) << transfer->GetLocalPath();
    }
    ASSERT_TRUE(from.queue.Rows().WriteSavedQueue(*config));
    for (int row = 0; row < 2; ++row) {
        const wxArrayString fields = wxStringTokenize(Entry(row), "|", wxTOKEN_RET_EMPTY_ALL);
        ASSERT_EQ(fields.size(), 18U) << Entry(row);
        const CPVFileTransfer* saved = row == 0 ? file : child;
        EXPECT_EQ(fields[1], saved->GetInfo().GetUrl());
        EXPECT_TRUE(fields[1].StartsWith("https://fs1.localhost/upload?u=")) << Entry(row);
        EXPECT_EQ(fields[2], saved->GetLocalPath());
        EXPECT_EQ(fields[7], "0");
    }

    QueueTestHost into;
    into.maxUploads = 2;
    into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
        return into.queue.Rows().AddTransfer(into, request);
    });
    into.queue.Scheduler().StartItems();
    EXPECT_TRUE(into.RequestsOf("upload-info").empty());
    ASSERT_EQ(into.parts.size(), 1u);
    EXPECT_EQ(into.parts[0].upload.url, file->GetInfo().GetUrl());
    EXPECT_EQ(into.parts[0].upload.offset, 0u);
    EXPECT_TRUE(into.parts[0].upload.askCountFirst);
    // The folder verifies what its remote folder holds, then goes on with its file.
    CPVFileTransfer& restoredFolder = *into.queue.Rows().GetTransfer(1);
    ASSERT_EQ(into.RequestsOf("folder-contents").size(), 1u);
    restoredFolder.SetFolderContents(libpvapi::FolderContents());
    ASSERT_EQ(into.parts.size(), 2u);
    EXPECT_EQ(into.parts[1].upload.url, child->GetInfo().GetUrl());
    EXPECT_TRUE(into.parts[1].upload.askCountFirst);
    EXPECT_TRUE(into.RequestsOf("upload-info").empty());
}

// Entries as the earlier program saved them: one whose upload got its
// address goes on there (with or without bytes counted), one that never got
// one asks for an address, a finished one starts nothing.
TEST_F(SavedQueueTest, ARestoredUploadGoesOnAtItsSavedAddressWhateverItsCount) {
    struct Case {
        const char* what;
        bool address;
        const char* transferred;
        const char* finished;
        bool asksForAnAddress;
        int64_t offset;  // of the started part; -1 none
    };
    const Case cases[] = {
        {"an address, no byte counted", true, "0", "0", false, 0},
        {"an address and bytes counted", true, "3000", "0", false, 3000},
        {"never given an address", false, "0", "0", true, -1},
        {"finished", true, "0", "1", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueueTestHost into;
        const std::string path = into.temp.Write("big.bin", std::string(5000, 'g'));
        const wxString local = wxString::FromUTF8(path.c_str());
        const wxString address = "https://fs1.localhost/upload?u=k1&MAX_FILE_SIZE=0&userfile=big.bin";
        config->DeleteGroup("/QueuedFiles");
        config->Write("/QueuedFiles/File0000", "U|" + (c.address ? address : local) + "|" + local +
                                                   "|0|0|k1||" + c.transferred + "||||" + c.finished +
                                                   "|0||0|5000|0|0");
        into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
            return into.queue.Rows().AddTransfer(into, request);
        });
        ASSERT_EQ(into.queue.Rows().GetRowCount(), 1);
        into.queue.Scheduler().StartItems();
        EXPECT_EQ(into.RequestsOf("upload-info").size(), c.asksForAnAddress ? 1u : 0u);
        if (c.offset < 0) {
            EXPECT_TRUE(into.parts.empty());
            continue;
        }
        ASSERT_EQ(into.parts.size(), 1u);
        EXPECT_EQ(into.parts[0].upload.url, address);
        EXPECT_EQ(into.parts[0].upload.offset, static_cast<uint64_t>(c.offset));
        EXPECT_TRUE(into.parts[0].upload.askCountFirst);
    }
}

TEST_F(SavedQueueTest, AJoiningDownloadIsRestoredUnfinished) {
    QueueTestHost from;
    CPVFileTransfer* joining = from.AddDownload("abc123");
    CPVFileTransfer* done = from.AddDownload("abc124");
    from.queue.Scheduler().TransferFile(joining, true);
    from.autoClear = false;
    from.queue.Scheduler().FinishedTransfer(joining);
    ASSERT_TRUE(joining->IsFinished(true) && !joining->IsFinished(false));
    done->FinishTransfer(false);
    QueueTestHost into;
    RoundTrip(from, into);
    ASSERT_EQ(into.queue.Rows().GetRowCount(), 2);
    EXPECT_FALSE(into.queue.Rows().GetTransfer(0)->IsFinished(true));
    EXPECT_TRUE(into.queue.Rows().GetTransfer(1)->IsFinished(false));
}

TEST_F(SavedQueueTest, RestoringTwiceAddsNothing) {
    QueueTestHost from;
    from.AddDownload("abc123");
    from.AddUpload("a.txt");
    QueueTestHost into;
    RoundTrip(from, into);
    ASSERT_EQ(into.queue.Rows().GetRowCount(), 2);
    into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
        return into.queue.Rows().AddTransfer(into, request);
    });
    EXPECT_EQ(into.queue.Rows().GetRowCount(), 2);
    ASSERT_EQ(into.activity.size(), 2U);
    EXPECT_TRUE(into.activity[0].EndsWith(" not added to queue: duplicated"));
}

// The restore logs the fields it reads; the bytes transferred (field 8)
// right after the id, when the entry has that field.
TEST_F(SavedQueueTest, TheRestoreLogsTheBytesTransferredAfterTheId) {
    const struct {
        const char* name;
        const char* value;
        const char* idLine;
        const char* bytesLine;  // null: none
    } cases[] = {
        {"download", "D|u|one.bin|%s|0|abc123|x|1234||||0|0|0|%s|5000|0|0", "ID: abc123\n", "RT: 1234\n"},
        {"seven fields", "D|u|one.bin|%s|0|abc123|x", "ID: abc123\n", nullptr},
        {"field 8 empty", "D|u|one.bin|%s|0|abc123|x|", "ID: abc123\n", "RT: 0\n"},
        {"field 8 past 32 bits", "D|u|one.bin|%s|0|abc123|x|6442450944", "ID: abc123\n", "RT: 6442450944\n"},
        {"upload, its identifier masked",
         "U|https://up.localhost/upload?u=X1&UPLOAD_IDENTIFIER=X1|%s/a.txt|0||X1||40|||||0|0||0|100|0|0",
         "ID: ********\n", "RT: 40\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueTestHost into;
        const wxString folder = wxString::FromUTF8(into.temp.Path());
        into.temp.Write("a.txt", std::string(100, 'a'));
        config->DeleteGroup("/QueuedFiles");
        config->Write("/QueuedFiles/File0000", wxString::Format(c.value, folder, folder));
        into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
            return into.queue.Rows().AddTransfer(into, request);
        });
        const wxString expected = wxString(c.idLine) + (c.bytesLine != nullptr ? c.bytesLine : "");
        EXPECT_NE(into.debugLog.Find(expected), wxNOT_FOUND) << into.debugLog;
        if (c.bytesLine == nullptr) {
            EXPECT_EQ(into.debugLog.Find("RT: "), wxNOT_FOUND) << into.debugLog;
        }
    }
}

// While the restore gathers its own debug lines, an entry another thread
// makes (a worker's) is in the file at once, after the restore's lines made
// before it.
TEST_F(SavedQueueTest, AWorkersEntryDuringARestoreIsInTheFileAtOnce) {
    pvtest::TempDir logFolder;
    PVDebugLog log;
    ASSERT_TRUE(log.Open(logFolder.File("app_stdout")));
    DebugLogQueueHost into(log);
    const wxString folder = wxString::FromUTF8(into.temp.Path());
    config->Write("/QueuedFiles/File0000", "D|u|one.bin|" + folder + "|0|abc123|x");
    config->Write("/QueuedFiles/File0001", "D|u|two.bin|" + folder + "|0|abc124|x");
    std::string seen;
    into.queue.Rows().RestoreSavedQueue(*config, [&](const PVAddRequest& request) {
        if (request.id == "abc124") {
            std::thread([&log] { log.Printf("from a worker\n"); }).join();
            seen = pvtest::ReadFileBytes(logFolder.File("app_stdout"));
        }
        return into.queue.Rows().AddTransfer(into, request);
    });
    EXPECT_EQ(into.queue.Rows().GetRowCount(), 2);
    const size_t worker = seen.find("from a worker\n");
    ASSERT_NE(worker, std::string::npos) << seen;
    EXPECT_LT(seen.find("ID: abc123\n"), worker) << seen;
    EXPECT_LT(seen.find("ID: abc124\n"), worker) << seen;
}

TEST_F(SavedQueueTest, AnExpandedFolderAmongThreeRowsGivesThreeEntries) {
    QueueTestHost from;
    from.AddDownload("abc120");
    from.AddDownloadFolder("fold01", 3);
    from.AddDownload("abc121");
    from.queue.Rows().SelectOnly(1);
    from.queue.Rows().OnExpand();
    ASSERT_EQ(from.queue.Rows().GetRowCount(), 6);
    from.queue.Rows().WriteSavedQueue(*config);
    EXPECT_EQ(Entries().size(), 3U);
    EXPECT_TRUE(Entry(1).StartsWith("D|"));
    // Saving an empty list leaves no entry.
    QueueTestHost empty;
    empty.queue.Rows().WriteSavedQueue(*config);
    EXPECT_TRUE(Entries().empty());
}

// A row's entry is kept from one save to the next: whatever changes in the
// row between two saves reaches the second.
TEST_F(SavedQueueTest, EveryChangeBetweenTwoSavesIsWritten) {
    struct Case {
        const char* name;
        bool upload;
        std::function<void(CPVFileTransfer&)> change;
        std::function<bool(const PVSavedEntry&)> written;
    };
    const Case cases[] = {
        {"destination", false, [](CPVFileTransfer& row) { row.SetDestination("/new|place"); },
         [](const PVSavedEntry& entry) { return entry.destination == "/new|place"; }},
        {"recipients", false, [](CPVFileTransfer& row) { row.SetRecipients("b@parcelvia.localhost"); },
         [](const PVSavedEntry& entry) { return entry.recipients == "b@parcelvia.localhost"; }},
        {"address", false,
         [](CPVFileTransfer& row) { row.ApplyDownloadInfo("https://fs2.localhost/get/abc123", 1000, ""); },
         // A download's link is saved with its token masked.
         [](const PVSavedEntry& entry) { return entry.url == "https://fs2.localhost/********/abc123"; }},
        {"finished", false, [](CPVFileTransfer& row) { row.SetState(CPVFileTransfer::State::Finished); },
         [](const PVSavedEntry& entry) { return entry.finished; }},
        {"remote folder (the texts replaced whole)", true,
         [](CPVFileTransfer& row) { row.SetRemoteFolderID("f0000042"); },
         [](const PVSavedEntry& entry) {
             return entry.remoteOrKind == "f0000042" && entry.id == "f0000042";
         }},
        {"bytes sent", true,
         [](CPVFileTransfer& row) {
             row.SetUploadResume(row.GetInfo().GetFile(), "https://up.localhost/u?x=1", false, 50);
         },
         [](const PVSavedEntry& entry) {
             return entry.transferred == 50 && entry.url == "https://up.localhost/u?x=1";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueTestHost from;
        CPVFileTransfer* row = c.upload ? from.AddUpload("a.txt") : from.AddDownload("abc123");
        ASSERT_TRUE(from.queue.Rows().WriteSavedQueue(*config));
        const wxString before = Entry(0);
        ASSERT_FALSE(c.written(ParseSavedEntry(before, NoKey(), nullptr))) << before;
        c.change(*row);
        ASSERT_TRUE(from.queue.Rows().WriteSavedQueue(*config));
        EXPECT_TRUE(c.written(ParseSavedEntry(Entry(0), NoKey(), nullptr))) << Entry(0);
    }
}

TEST_F(SavedQueueTest, EntriesComeBackInWrittenOrderAndNoStaleEntryStays) {
    // Left by an earlier save of more rows, and keys no save writes.
    for (const char* key : {"File0000", "File0001", "File0002", "File9999", "File10000", "Other", "File01"}) {
        config->Write(wxString("/QueuedFiles/") + key, "stale");
    }
    QueueTestHost from;
    from.AddDownload("abc120");
    from.AddDownload("abc121");
    from.queue.Rows().WriteSavedQueue(*config);
    std::vector<wxString> keys;
    config->SetPath("/QueuedFiles");
    wxString key;
    long cookie = 0;
    for (bool more = config->GetFirstEntry(key, cookie); more; more = config->GetNextEntry(key, cookie)) {
        keys.push_back(key);
    }
    config->SetPath("/");
    EXPECT_EQ(keys, (std::vector<wxString>{"File0000", "File0001"}));
    EXPECT_NE(Entry(1).Find("abc121"), wxNOT_FOUND);

    // Past File9999 the store's own order (by name) is not the written one;
    // a key no save writes (a fifth digit that pads) comes after them all.
    config->DeleteGroup("/QueuedFiles");
    const std::pair<const char*, const char*> written[] = {{"File01500", "abc600"}, {"File10000", "abc500"},
                                                           {"File1000", "abc100"},  {"File9999", "abc400"},
                                                           {"File1001", "abc200"},  {"File0002", "abc000"}};
    for (const auto& [key, id] : written) {
        config->Write(wxString("/QueuedFiles/") + key,
                      wxString::Format("D|u|%s.bin|%s|0|%s|x", id, from.temp.Path(), id));
    }
    QueueTestHost into;
    into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
        return into.queue.Rows().AddTransfer(into, request);
    });
    std::vector<wxString> ids;
    for (long row = 0; row < into.queue.Rows().GetRowCount(); ++row) {
        ids.push_back(into.queue.Rows().GetTransfer(row)->GetRemoteID());
    }
    EXPECT_EQ(ids, (std::vector<wxString>{"abc000", "abc100", "abc200", "abc400", "abc500", "abc600"}));
}

TEST_F(SavedQueueTest, APasswordThatCannotBeReadKeepsAnUploadOut) {
    QueueTestHost from;
    const std::string path = from.temp.Write("secret.txt", "s");
    from.queue.Rows().InsertRow(
        std::make_unique<CPVFileTransfer>(from, CPVFileTransfer::Upload()
                                                    .Path(wxString::FromUTF8(path.c_str()))
                                                    .Destination("0")
                                                    .Password("Zq9Secret")));
    from.AddDownload("abc123");
    from.queue.Rows().WriteSavedQueue(*config);
    // Another user's key: nothing decrypts.
    pvtest::TempDir otherHome;
    m_environment.Set("XDG_CONFIG_HOME", otherHome.Path());
    QueueTestHost into;
    into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
        return into.queue.Rows().AddTransfer(into, request);
    });
    ASSERT_EQ(into.queue.Rows().GetRowCount(), 1);
    EXPECT_FALSE(into.queue.Rows().GetTransfer(0)->IsUpload());
    ASSERT_EQ(into.activity.size(), 1U);
    EXPECT_NE(into.activity[0].Find("secret.txt"), wxNOT_FOUND);
    EXPECT_EQ(into.debugLog.Find("Zq9Secret"), wxNOT_FOUND);
    EXPECT_EQ(from.debugLog.Find("Zq9Secret"), wxNOT_FOUND);
}

// A store whose file cannot be written while `full` is set.
class FullStore : public wxFileConfig, public PVSavedQueueStore {
public:
    FullStore() : wxFileConfig(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0) {}
    bool ReplaceQueueGroup(const std::vector<std::string_view>& values, wxString& error) override {
        if (full) {
            error = "cannot write pvgui_app.ini.new1_0: No space left on device";
            return false;
        }
        saved.assign(values.begin(), values.end());
        return true;
    }
    bool ReadQueueGroup(std::vector<std::pair<wxString, wxString>>&) override { return false; }
    bool full = true;
    std::vector<std::string> saved;
};

// A save that does not reach the disk is told with its reason: every time in
// the debug log, once in the activity log until a save succeeds again; the
// next change tries again.
TEST_F(SavedQueueTest, ASaveThatFailsIsToldAndTriedAgain) {
    QueueTestHost from;
    from.AddDownload("abc120");
    FullStore store;
    const wxString reason = "cannot write pvgui_app.ini.new1_0: No space left on device";
    EXPECT_FALSE(from.queue.Rows().WriteSavedQueue(store));
    EXPECT_FALSE(from.queue.Rows().WriteSavedQueue(store));
    const wxString line = "ERROR: The transfer queue could not be saved: " + reason + "\n";
    const size_t first = from.debugLog.find(line);
    ASSERT_NE(first, wxString::npos) << from.debugLog;
    EXPECT_NE(from.debugLog.find(line, first + 1), wxString::npos) << "each failure is logged";
    EXPECT_EQ(from.activity, (std::vector<wxString>{"The transfer queue could not be saved: " + reason}));
    store.full = false;
    EXPECT_TRUE(from.queue.Rows().WriteSavedQueue(store));
    EXPECT_EQ(store.saved.size(), 1U);
    store.full = true;
    from.AddDownload("abc121");
    EXPECT_FALSE(from.queue.Rows().WriteSavedQueue(store));
    EXPECT_EQ(from.activity.size(), 2U) << "a new failure after a save that worked is told again";
    EXPECT_EQ(store.saved.size(), 1U);
}

}  // namespace

namespace {

// Until the saved queue has been restored in this run, no save replaces it:
// a run that never logs in (the service unreachable, the login cancelled)
// ends with the saved queue as it was. A restore, or a clear (another
// account logs in), makes the rows listed the queue.
TEST_F(SavedQueueTest, NoSaveReplacesTheSavedQueueUntilItIsRestored) {
    struct Case {
        const char* name;
        std::function<void(QueueTestHost& run, wxConfigBase& config)> before;
        size_t entriesAfterSave;
    };
    const Case cases[] = {
        {"never restored", [](QueueTestHost&, wxConfigBase&) {}, 3},
        {"never restored, a row listed", [](QueueTestHost& run, wxConfigBase&) { run.AddDownload("new001"); },
         3},
        {"restored",
         [](QueueTestHost& run, wxConfigBase& config) {
             run.queue.Rows().RestoreSavedQueue(config, [&run](const PVAddRequest& request) {
                 return run.queue.Rows().AddTransfer(run, request);
             });
         },
         3},
        {"restored, then a row deleted",
         [](QueueTestHost& run, wxConfigBase& config) {
             run.queue.Rows().RestoreSavedQueue(config, [&run](const PVAddRequest& request) {
                 return run.queue.Rows().AddTransfer(run, request);
             });
             run.queue.Rows().SelectOnly(0);
             run.queue.Rows().DeleteSelectedItems();
         },
         2},
        {"cleared", [](QueueTestHost& run, wxConfigBase&) { run.queue.Rows().ClearQueue(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->DeleteGroup("/QueuedFiles");
        QueueTestHost earlier;  // the run that saved the queue
        earlier.AddDownload("abc120");
        earlier.AddDownload("abc121");
        earlier.AddUpload("u.txt");
        ASSERT_TRUE(earlier.queue.Rows().WriteSavedQueue(*config));
        const std::vector<wxString> saved = Entries();
        ASSERT_EQ(saved.size(), 3U);
        QueueTestHost run;
        EXPECT_FALSE(run.queue.Rows().IsSavedQueueRestored());
        c.before(run, *config);
        run.queue.Rows().WriteSavedQueueOnceRestored(*config);
        const std::vector<wxString> after = Entries();
        EXPECT_EQ(after.size(), c.entriesAfterSave);
        if (!run.queue.Rows().IsSavedQueueRestored()) {
            EXPECT_EQ(after, saved) << "replaced before the restore";
        }
    }
}

}  // namespace

namespace {

// A restored finished row moved no bytes in this run: it is only set
// "Finished", and its speed is "-" (not its size over no time); its size,
// elapsed "0 secs" and "-" texts are those of a row that never ran.
TEST_F(SavedQueueTest, ARestoredFinishedRowShowsNoSpeed) {
    struct Case {
        const char* name;
        const char* entry;  // "%s" is the destination folder
        bool folder;
    };
    const Case cases[] = {
        {"download", "D|u|one.bin|%s|0|abc123|x|5000||||1|0|0||5000|0|0", false},
        {"upload", "U|%sup.txt|up.txt|0||||100||||1|0|||5000|0|0", false},
        {"folder download", "D|u|fold|%s|0|fold01|x|0||||1|0|1||5000|1|0", true},
    };
    const wxString folder = wxString::FromUTF8(m_home.Path()) + "/";
    m_home.Write("up.txt", std::string(5000, 'u'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->DeleteGroup("/QueuedFiles");
        config->Write("/QueuedFiles/File0000", wxString::Format(c.entry, folder));
        QueueTestHost into;
        into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
            return into.queue.Rows().AddTransfer(into, request);
        });
        ASSERT_EQ(into.queue.Rows().GetRowCount(), 1);
        const CPVFileTransfer& row = *into.queue.Rows().GetTransfer(0);
        EXPECT_EQ(row.IsFolder(), c.folder);
        EXPECT_TRUE(row.IsFinished(false));
        EXPECT_EQ(row.GetSpeedText(), "-");
        EXPECT_EQ(row.GetSizeText(), FormatSpeed(5000.0f));
        EXPECT_EQ(row.GetElapsedText(), FormatDuration(0));
        if (!c.folder) {
            EXPECT_EQ(row.GetTransferredText(), "-");
            EXPECT_EQ(row.GetPercentText(), "-");
            EXPECT_EQ(row.GetTimeLeftText(), "-");
        }
    }
}

// A finished upload that never had an address keeps its local path in the
// url field, and a restore takes its path from there: a path is no address
// and holds no service token, so it is saved as it is, whatever it looks like.
TEST_F(SavedQueueTest, AFinishedUploadsLocalPathComesBackExactlyAfterEverySave) {
    struct Case {
        const char* what;
        const char* name;
    };
    const Case cases[] = {
        {"a blank and a token key", "My Docs token=1.txt"},
        {"a query separator and a password key", "a&password=x.txt"},
        {"a markup element named as a secret", "<password>.txt"},
        {"a session key after a question mark", "why?session_key=k.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = wxString::FromUTF8(m_home.Write(c.name, std::string(5000, 'u')).c_str());
        const wxString stored = EscapeQueueText(path);
        config->DeleteGroup("/QueuedFiles");
        config->Write("/QueuedFiles/File0000", "U|" + stored + "|" + stored + "|0||||5000||||1|0|||5000|0|0");
        QueueTestHost first;
        first.queue.Rows().RestoreSavedQueue(*config, [&first](const PVAddRequest& request) {
            return first.queue.Rows().AddTransfer(first, request);
        });
        ASSERT_EQ(first.queue.Rows().GetRowCount(), 1);
        first.queue.Rows().WriteSavedQueue(*config);
        EXPECT_EQ(wxStringTokenize(Entry(0), "|", wxTOKEN_RET_EMPTY_ALL)[1], stored) << Entry(0);
        QueueTestHost second;
        second.queue.Rows().RestoreSavedQueue(*config, [&second](const PVAddRequest& request) {
            return second.queue.Rows().AddTransfer(second, request);
        });
        ASSERT_EQ(second.queue.Rows().GetRowCount(), 1);
        EXPECT_EQ(second.queue.Rows().GetTransfer(0)->GetLocalPath(), path);
        EXPECT_TRUE(second.queue.Rows().GetTransfer(0)->IsFinished(false));
    }
}

}  // namespace

namespace {

// A queue whose saves reach the configuration store, as the list's do, and
// that notes what the store held when a join was started.
class SavingHost : public QueueTestHost {
public:
    explicit SavingHost(wxConfigBase& store) : config(store) {}
    void QueueChanged() override { queue.Rows().WriteSavedQueue(config); }
    bool StartJoin(const PVJoinRequest& request, CPVFileTransfer& transfer) override {
        recordAtJoin = config.Read("/JoinedFiles/File0000", wxString("(none)"));
        entryAtJoin = config.Read("/QueuedFiles/File0000", wxString());
        return QueueTestHost::StartJoin(request, transfer);
    }
    wxConfigBase& config;
    wxString recordAtJoin;
    wxString entryAtJoin;
};

// The file a finished download's join is to make gets its name on the main
// thread, and that name is in the store, beside the still unfinished entry,
// before the join starts; once the row is finished no record is left. With
// "Overwrite" nothing is recorded: the name existed before.
TEST_F(SavedQueueTest, TheJoinsFileNameIsSavedBeforeTheJoinStarts) {
    struct Case {
        const char* action;
        const char* recorded;  // "" for none
    };
    const Case cases[] = {{"Rename", "abc123(1).bin"}, {"Overwrite", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        config->DeleteGroup("/QueuedFiles");
        config->DeleteGroup("/JoinedFiles");
        SavingHost host(*config);
        host.settings.Write("AutoDownloadAction", c.action);
        host.autoClear = false;
        host.queue.Rows().ClearQueue();
        host.temp.Write("abc123.bin", "an older file of that name");
        CPVFileTransfer* download = host.AddDownload("abc123", 3000000);
        host.queue.Scheduler().TransferFile(download, true);
        host.queue.Scheduler().FinishedTransfer(download);
        ASSERT_EQ(host.joins.size(), 1U);
        const wxString recorded = c.recorded;
        EXPECT_EQ(host.recordAtJoin, recorded.empty() ? wxString("(none)") : recorded);
        if (!recorded.empty()) {
            const wxArrayString fields = wxStringTokenize(host.entryAtJoin, "|", wxTOKEN_RET_EMPTY_ALL);
            ASSERT_EQ(fields.size(), 18U) << host.entryAtJoin;
            EXPECT_EQ(fields[11], "0") << "saved as finished before the join";
        }
        EXPECT_EQ(host.joins[0].finalPath,
                  recorded.empty() ? wxString() : wxString::FromUTF8(host.temp.File(c.recorded).c_str()));
        download->OnJoinFinished(0, host.joins[0].finalPath, "joined\n");
        host.queue.Scheduler().JoinFinished(download);
        EXPECT_FALSE(config->HasGroup("/JoinedFiles"));
        const wxArrayString fields = wxStringTokenize(Entry(0), "|", wxTOKEN_RET_EMPTY_ALL);
        ASSERT_EQ(fields.size(), 18U) << Entry(0);
        EXPECT_EQ(fields[11], "1");
    }
}

// A join run on a thread of its own that stops at one of its named steps
// until it is let go: a join still under way while the test goes on.
class HeldJoin {
public:
    HeldJoin(PVJoinRequest request, const char* step) {
        request.onStep = [this, step](const char* reached) {
            if (std::strcmp(reached, step) != 0) {
                return;
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        };
        m_thread = std::thread([this, request] { m_result = JoinParts(request); });
    }
    ~HeldJoin() { Release(); }
    HeldJoin(const HeldJoin&) = delete;
    HeldJoin& operator=(const HeldJoin&) = delete;

    // Waits until the join stands at its step; false when it did not get there.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_held; });
    }
    // Lets the join go on and waits for its end.
    PVJoinResult Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    PVJoinResult m_result;
    std::thread m_thread;
};

// Writes the part files of a started download whole, as its workers would,
// with bytes of its own; answers the bytes of the joined file.
std::string WriteWholeParts(const CPVFileTransfer& download, char fill) {
    std::string whole;
    for (int i = 0; i < download.GetPartCount(); ++i) {
        const std::string bytes(download.PlannedPartLength(i), static_cast<char>(fill + i));
        pvtest::WriteFileBytes(std::string(download.PartPath(i).utf8_str()), bytes);
        whole += bytes;
    }
    return whole;
}

// The join's report reaches the transfer and the list, as the program hands it on.
void ApplyJoin(QueueTestHost& host, CPVFileTransfer* download, const PVJoinResult& result) {
    download->OnJoinFinished(static_cast<int>(result.outcome), result.path, result.log);
    host.queue.Scheduler().JoinFinished(download);
}

// A second download of the same name (another id) that finishes while the
// first one's join is still under way chooses the next free name, not the
// name the first join is about to make; each name is recorded before its
// join starts, and both end whole.
TEST_F(SavedQueueTest, SameNameDownloadsWhoseJoinsOverlapEndUnderNamesOfTheirOwn) {
    SavingHost host(*config);
    host.autoClear = false;
    host.queue.Rows().ClearQueue();
    CPVFileTransfer* first = host.AddDownload("samea1", 3000000, "same.bin");
    CPVFileTransfer* second = host.AddDownload("sameb2", 1000, "same.bin");
    host.queue.Scheduler().TransferFile(first, true);
    host.queue.Scheduler().TransferFile(second, true);
    const std::string firstBytes = WriteWholeParts(*first, 'a');
    const std::string secondBytes = WriteWholeParts(*second, 'k');

    host.queue.Scheduler().FinishedTransfer(first);
    ASSERT_EQ(host.joins.size(), 1U);
    EXPECT_EQ(host.recordAtJoin, "same.bin");
    HeldJoin firstJoin(host.joins[0], "renaming");
    ASSERT_TRUE(firstJoin.WaitHeld());

    host.queue.Scheduler().FinishedTransfer(second);
    ASSERT_EQ(host.joins.size(), 2U);
    EXPECT_EQ(host.joins[1].finalPath, wxString::FromUTF8(host.temp.File("same(1).bin").c_str()));
    EXPECT_EQ(config->Read("/JoinedFiles/File0000", wxString()), "same.bin");
    EXPECT_EQ(config->Read("/JoinedFiles/File0001", wxString()), "same(1).bin");
    ApplyJoin(host, second, JoinParts(host.joins[1]));
    ApplyJoin(host, first, firstJoin.Release());

    EXPECT_TRUE(first->IsFinished(false)) << first->GetStatus() << ": " << first->GetErrorText();
    EXPECT_TRUE(second->IsFinished(false)) << second->GetStatus() << ": " << second->GetErrorText();
    EXPECT_TRUE(pvtest::ReadFileBytes(host.temp.File("same.bin")) == firstBytes);
    EXPECT_TRUE(pvtest::ReadFileBytes(host.temp.File("same(1).bin")) == secondBytes);
    EXPECT_FALSE(config->HasGroup("/JoinedFiles"));
}

// A name that another program makes between the choice and the rename: the
// join hands it back, the next free name is recorded before the join runs
// again (a kill then still finds the record), and that join only renames.
TEST_F(SavedQueueTest, AJoinNameMadeFromOutsideMovesTheJoinOnToARecordedFreeName) {
    SavingHost host(*config);
    host.autoClear = false;
    host.queue.Rows().ClearQueue();
    CPVFileTransfer* download = host.AddDownload("samec3", 3000000, "same.bin");
    host.queue.Scheduler().TransferFile(download, true);
    const std::string bytes = WriteWholeParts(*download, 'p');
    host.queue.Scheduler().FinishedTransfer(download);
    ASSERT_EQ(host.joins.size(), 1U);
    HeldJoin join(host.joins[0], "renaming");
    ASSERT_TRUE(join.WaitHeld());
    host.temp.Write("same.bin", "made by another program");
    const PVJoinResult taken = join.Release();
    EXPECT_EQ(taken.outcome, PVJoinOutcome::NameTaken) << taken.log;

    ApplyJoin(host, download, taken);
    ASSERT_EQ(host.joins.size(), 2U);
    EXPECT_EQ(host.joins[1].finalPath, wxString::FromUTF8(host.temp.File("same(1).bin").c_str()));
    EXPECT_EQ(host.recordAtJoin, "same(1).bin") << "recorded before the join that renames";
    EXPECT_EQ(download->GetState(), CPVFileTransfer::State::Finishing);
    ApplyJoin(host, download, JoinParts(host.joins[1]));

    EXPECT_TRUE(download->IsFinished(false)) << download->GetStatus() << ": " << download->GetErrorText();
    EXPECT_TRUE(pvtest::ReadFileBytes(host.temp.File("same(1).bin")) == bytes);
    EXPECT_EQ(pvtest::ReadFileBytes(host.temp.File("same.bin")), "made by another program");
}

// At the restore an unfinished download entry with a join record is
// finished when its parts are gone and the recorded file is there with the
// entry's size: the join ended before the program could save. In every other
// case (and for every entry of an earlier program, which has no record) it
// restores unfinished as before.
TEST_F(SavedQueueTest, ADownloadWhoseRecordedJoinEndedIsRestoredFinished) {
    struct Case {
        const char* name;
        const char* record;  // null: none
        const char* file;    // written as the recorded file, with `size` bytes
        uint64_t size;
        const char* part;  // a part file left, or null
        bool finished;
    };
    const Case cases[] = {
        {"joined", "one(1).bin", "one(1).bin", 5000, nullptr, true},
        {"no record", nullptr, "one(1).bin", 5000, nullptr, false},
        {"record, file of another size", "one(1).bin", "one(1).bin", 4999, nullptr, false},
        {"record, no file", "one(1).bin", nullptr, 0, nullptr, false},
        {"record, a part left", "one(1).bin", "one(1).bin", 5000, "one.bin.abc123.part0", false},
        {"record naming a path", "../one(1).bin", "one(1).bin", 5000, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pvtest::TempDir downloads;
        const wxString folder = wxString::FromUTF8(downloads.Path()) + "/";
        config->DeleteGroup("/QueuedFiles");
        config->DeleteGroup("/JoinedFiles");
        config->Write("/QueuedFiles/File0000", "D|u|one.bin|" + folder + "|0|abc123|x|0||||0|0|0||5000|0|0");
        if (c.record != nullptr) {
            config->Write("/JoinedFiles/File0000", c.record);
        }
        if (c.file != nullptr) {
            downloads.Write(c.file, std::string(c.size, 'j'));
        }
        if (c.part != nullptr) {
            downloads.Write(c.part, "part");
        }
        // The parts' size record, left when the end came right after the rename.
        downloads.Write("one.bin.abc123.size", "5000\n");
        QueueTestHost into;
        into.queue.Rows().RestoreSavedQueue(*config, [&into](const PVAddRequest& request) {
            return into.queue.Rows().AddTransfer(into, request);
        });
        ASSERT_EQ(into.queue.Rows().GetRowCount(), 1);
        EXPECT_EQ(into.queue.Rows().GetTransfer(0)->IsFinished(false), c.finished);
        EXPECT_EQ(wxFileExists(downloads.File("one.bin.abc123.size")), !c.finished);
    }
}

}  // namespace

// The restore logs each entry masked as stored (its escapes kept) and its
// url masked as read back (escapes undone); both are made from one pass.
struct MaskedEntryCase {
    const char* value;
    const char* entry;
    const char* url;
};

class MaskedEntryText : public ::testing::TestWithParam<MaskedEntryCase> {};

TEST_P(MaskedEntryText, TheEntryAndItsUrlAreLoggedMasked) {
    const MaskedEntryCase& row = GetParam();
    std::string line;
    std::string url;
    AppendMaskedSavedEntry(line, row.value, &url);
    EXPECT_EQ(line, row.entry);
    EXPECT_EQ(url, row.url);
    EXPECT_EQ(MaskSavedEntry(wxString::FromUTF8(row.value)), wxString::FromUTF8(row.entry));
}

INSTANTIATE_TEST_SUITE_P(
    SavedQueueText, MaskedEntryText,
    ::testing::Values(
        MaskedEntryCase{
            "D|https://fs1.localhost/dl/s3cret/a%7Cb.bin|a%7Cb.bin|/tmp||abc123||0||pw||0|0|0|/tmp|10|0|0",
            "D|https://fs1.localhost/********/a%7Cb.bin|a%7Cb.bin|/tmp||abc123||0||***||0|0|0|/tmp|10|0|0",
            "https://fs1.localhost/********/a|b.bin"},
        MaskedEntryCase{
            "U|https://up.localhost/upload?u=X1&UPLOAD_IDENTIFIER=X1|/home/é.txt|f||X1||5|||||0|0||0|9|0|0",
            "U|https://up.localhost/upload?u=********&UPLOAD_IDENTIFIER=********|/home/é.txt|f||********||5|"
            "||||0|0||0|9|0|0",
            "https://up.localhost/upload?u=********&UPLOAD_IDENTIFIER=********"},
        MaskedEntryCase{"U|/home/a%25b.txt|a%25b.txt|0||||0||||0|0||0|100|0|0",
                        "U|/home/a%25b.txt|a%25b.txt|0||||0||||0|0||0|100|0|0", "/home/a%b.txt"},
        MaskedEntryCase{"U|/home/x%7c%41%2|x|0||||0||||0|0||0|1|0|0",
                        "U|/home/x%7c%41%2|x|0||||0||||0|0||0|1|0|0", "/home/x|%41%2"},
        MaskedEntryCase{"D", "D", ""}, MaskedEntryCase{"", "", ""}));
