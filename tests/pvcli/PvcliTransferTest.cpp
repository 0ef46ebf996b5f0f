// pvcli upload and download as a process against the local service: what arrives, what the target
// file holds afterwards, and that the exit code is 0 only when the data arrived whole.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "LocalServiceTest.h"
#include "PatternBytes.h"
#include "ProgramOutput.h"
#include "libparcelviaapi.h"

namespace {

using pvtest::ReadFileBytes;
using CliRun = pvtest::ProgramRun;

// Every test works with one source file, held both in memory as m_data and on disk as m_source, so
// that what arrives can be compared byte for byte.
class PvcliTransfer : public pvtest::LocalServiceTest {
protected:
    void SetUp() override {
        // The override hides the base class's set-up from the test runner, so it has to be called
        // here.
        LocalServiceTest::SetUp();
        // Two whole MiB and 333 bytes, 2097485 in all. The odd rest makes the last piece a short
        // one, and the full-disk test relies on it.
        m_data = pvtest::PatternBytes(2 * 1048576 + 333, 4242);
        m_source = Temp().Write("source.bin", m_data);
    }

    CliRun Cli(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {}) {
        // The wrapper comes before the program, so a shell can set limits and then start pvcli
        // with the arguments that follow. By default it is empty and pvcli is started directly.
        std::vector<std::string> argv = wrapper;
        for (const std::string& arg :
             {std::string(PVCLI_PROGRAM), std::string("--endpoint"), Endpoint(), std::string("--cafile"),
              CaFile(), std::string("--domain"), std::string("localhost"), std::string("--user"),
              std::string(kEmail)}) {
            argv.push_back(arg);
        }
        argv.insert(argv.end(), args.begin(), args.end());
        return pvtest::RunWithPassword(std::move(argv), kPassword, Temp().File("out.txt"),
                                       Temp().File("err.txt"));
    }

    // The address a file is downloaded from, as the service hands it out.
    std::string DownloadAddress(const std::string& id) {
        // Asks through the library, not through pvcli, because tests need the bare address to hand
        // to pvcli or to put into a made-up reply.
        libpvapi::ServiceAPI api("pvtest", libpvapi::ProxyInfo(), Endpoint());
        api.SetCAFile(CaFile());
        libpvapi::DownloadInfo info;
        // A failure is recorded but does not end the test, so callers assert that the address is
        // not empty.
        EXPECT_EQ(api.DownloadGetInfo(LoginSessionKey(), id, &info, std::string()).GetResult(), 0);
        return info.url;
    }

    // The names in the temporary folder, the helpers' own files aside.
    std::vector<std::string> FolderNames() {
        std::vector<std::string> names;
        // A folder that can't be opened gives an empty list, which matches none of the lists the
        // tests expect.
        if (DIR* dir = opendir(Temp().Path().c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                // out.txt and err.txt are the output files Cli names. A new helper file in this
                // folder has to be added here, or the leftover checks fail.
                if (name != "." && name != ".." && name != "out.txt" && name != "err.txt" && name != "tls") {
                    names.push_back(name);
                }
            }
            closedir(dir);
        }
        // readdir promises no order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Stored(const std::string& id) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            const pvlocal::StoredFile* file = model.Transfers().FindFile(id);
            // The marker tells an unknown id from a file stored with no content.
            return file != nullptr ? file->bytes->ReadAll() : std::string("<none>");
        });
    }

    // Uploads the source file and gives its id.
    std::string Upload(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"upload", m_source};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun run = Cli(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out.rfind("file_id=", 0), 0u) << run.out;
        // "file_id=abc\n" becomes "abc": the prefix is cut here and the line break below.
        std::string id = run.out.substr(std::string("file_id=").size());
        if (!id.empty() && id.back() == '\n') {
            id.pop_back();
        }
        return id;
    }

    std::string m_data;
    std::string m_source;
};

TEST_F(PvcliTransfer, UploadsInPiecesAndWholeArriveIdentical) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--whole"},
          std::vector<std::string>{"--description", "the report", "--whole"}}) {
        const std::string id = Upload(extra);
        // Compared inside EXPECT_TRUE so that a failure doesn't print two strings of 2 MiB each.
        EXPECT_TRUE(Stored(id) == m_data);
    }
    bool chunked = false;
    bool whole = false;
    // Identical content alone would not show that --whole took another way. Each PUT is therefore
    // sorted by its chunked parameter, and both kinds must have occurred.
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.method == "PUT") {
            (request.Param("chunked") == "1" ? chunked : whole) = true;
            // The service is told the bare file name, not the path given on the command line.
            EXPECT_EQ(request.Param("userfile"), "source.bin");
        }
    }
    EXPECT_TRUE(chunked);
    EXPECT_TRUE(whole);
}

TEST_F(PvcliTransfer, DownloadsWriteExactlyWhatWasAskedAtTheStartOfTheFile) {
    const std::string id = Upload();
    struct Case {
        std::vector<std::string> range;
        std::size_t first;
        std::size_t count;
    };
    // The ranges cover the first byte, two bytes on either side of the 1 MiB boundary, a full MiB
    // starting off the boundary, and the very last byte at 2097484.
    const Case cases[] = {
        {{}, 0, m_data.size()},
        {{"--offset", "0", "--length", "1"}, 0, 1},
        {{"--offset", "1048575", "--length", "2"}, 1048575, 2},
        {{"--offset", "1000", "--length", "1048576"}, 1000, 1048576},
        {{"--offset", std::to_string(m_data.size() - 1), "--length", "1"}, m_data.size() - 1, 1},
    };
    for (const Case& c : cases) {
        // A range is either empty or four words, so 1 and 3 are the places of the offset and the
        // length.
        SCOPED_TRACE(c.range.empty() ? "whole" : c.range[1] + "+" + c.range[3]);
        // The target holds more than will arrive: what it held must go.
        const std::string target = Temp().Write("target.bin", std::string(m_data.size() + 10, 'x'));
        std::vector<std::string> args = {"download", id, "-o", target};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const CliRun run = Cli(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // The range lands at the start of the target, not at its offset: the last case must leave
        // a file of one byte.
        EXPECT_TRUE(ReadFileBytes(target) == m_data.substr(c.first, c.count));
    }
}

TEST_F(PvcliTransfer, ExitCodeIsZeroOnlyWhenTheDataArrivedWhole) {
    const std::string id = Upload();
    const std::string target = Temp().File("target.bin");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string error;
    };
    // The offset 2097600 lies 115 bytes past the end of the 2097485 stored. In the refused
    // addresses the middle of the path is replaced by asterisks, so the token does not reach the
    // error output while host and file name stay readable. The ftp address is not taken for a
    // download address at all and is reported as a bad file ID.
    const Case cases[] = {
        {"range beyond the end",
         {"download", id, "-o", target, "--offset", "2097600", "--length", "10"},
         "the range ends beyond the file's"},
        {"offset without length", {"download", id, "-o", target, "--offset", "5"}, "usage: download"},
        {"length of 0", {"download", id, "-o", target, "--offset", "0", "--length", "0"}, "--length"},
        {"no target", {"download", id}, "usage: download"},
        {"bad id", {"download", "abc", "-o", target}, "error 402: Invalid file ID \"abc\""},
        // Only https is fetched; nothing listens on port 1, and nothing is tried there.
        {"plain http address",
         {"download", "http://fs1.localhost:1/dl/t0k3n/x.bin", "-o", target},
         "error 402: Download address refused: the file comes only from an https address, not from "
         "http://fs1.localhost:1/********/x.bin"},
        {"ftp address",
         {"download", "ftp://fs1.localhost/dl/t0k3n/x.bin", "-o", target},
         "error 402: Invalid file ID \"ftp://fs1.localhost/********/x.bin\""},
        {"unknown file", {"download", "zzzzzz", "-o", target}, "error 11:"},
        {"missing file", {"upload", Temp().File("none.bin")}, "error 401: Can't open file for upload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.exit_code, 1);
        // The expected text may stand anywhere in the error output, so a row can hold just the
        // telling part.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }

    // A link that turned into the web site's page: nothing arrived, and pvcli says so.
    Service().Faults().RedirectNext(302, HostUrl("www") + "/file/" + id, 1, {"GET", "", "/dl/", ""});
    // The redirect set above answers the request for the data. pvcli has to report it as an error
    // instead of following it and saving the page as the file.
    const CliRun expired = Cli({"download", id, "-o", target});
    EXPECT_EQ(expired.exit_code, 1);
    EXPECT_EQ(expired.err, "error 404: get new link\n");
}

// A file whose size the service did not announce (0) is fetched whole or by
// any range, the reply deciding its length; an announced size still bounds
// the range (above).
TEST_F(PvcliTransfer, ASizeTheServiceDidNotAnnounceChecksNothing) {
    const std::string id = Upload();
    // The made-up replies below carry this real address, so only the announced size is false and
    // the data still comes from the service.
    const std::string address = DownloadAddress(id);
    ASSERT_FALSE(address.empty());
    struct Case {
        std::vector<std::string> range;
        std::size_t first;
        std::size_t count;
    };
    const Case cases[] = {
        {{"--offset", "1000", "--length", "5000"}, 1000, 5000},
        {{}, 0, m_data.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.empty() ? "whole" : "a range");
        pvlocal::RequestMatch info;
        // Limits the made-up reply to this one method, so the request for the data itself is
        // answered normally.
        info.rest_method = "download.getInfo";
        Service().Faults().AnswerNext(200,
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"ok\">"
                                      "<download file_id=\"" +
                                          id + "\" url=\"" + address +
                                          "\" name=\"source.bin\" file_size=\"0\"/></result>",
                                      "text/xml", 1, info);
        const std::string target = Temp().File("unannounced.bin");
        std::vector<std::string> args = {"download", id, "-o", target};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const CliRun run = Cli(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // Both cases write the same target, so the whole download also has to replace the 5000
        // bytes left by the range.
        EXPECT_TRUE(ReadFileBytes(target) == m_data.substr(c.first, c.count));
    }
}

TEST_F(PvcliTransfer, AFailedDownloadLeavesTheTargetAndWhatItLinksToAlone) {
    const std::string id = Upload();
    const std::string victim = Temp().Write("victim.bin", "the linked file");
    struct Case {
        const char* what;
        bool link;     // the target is a symbolic link to the victim
        bool succeed;  // the download arrives whole
    };
    // All four combinations of link or plain file with failure or success. Each sets up its own
    // target, so the order does not matter.
    const Case cases[] = {
        {"failed, over a file", false, false},
        {"failed, over a link", true, false},
        {"whole, over a link", true, true},
        {"whole, over a file", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the previous case left is removed first, because symlink fails when the name
        // already exists.
        const std::string target = Temp().File("target.bin");
        ::unlink(target.c_str());
        if (c.link) {
            ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
        } else {
            Temp().Write("target.bin", "old contents");
        }
        // Drops a redirect an earlier case may have left unused, which would otherwise spoil a
        // download meant to succeed.
        Service().Faults().Clear();
        if (!c.succeed) {
            // A spent link ends the download at once, before a byte arrives.
            Service().Faults().RedirectNext(302, HostUrl("www") + "/file/" + id, 1, {"GET", "", "/dl/", ""});
        }
        const CliRun run = Cli({"download", id, "-o", target});
        EXPECT_EQ(run.exit_code, c.succeed ? 0 : 1) << run.err;
        // Holds in every case, also after a success over a link: the download takes the place of
        // the link and does not write through it.
        EXPECT_EQ(ReadFileBytes(victim), "the linked file");
        struct stat info {};
        // lstat looks at the name itself. stat would follow the link and report the victim, a
        // regular file, so a surviving link would go unnoticed.
        ASSERT_EQ(::lstat(target.c_str(), &info), 0);
        if (c.succeed) {
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_TRUE(ReadFileBytes(target) == m_data);
        } else if (c.link) {
            // After a failure the link is still a link, not a copy of what it points to.
            EXPECT_TRUE(S_ISLNK(info.st_mode));
        } else {
            EXPECT_EQ(ReadFileBytes(target), "old contents");
        }
        // The exact list is compared, so a partial file under any other name in this folder shows
        // up, after failures and successes alike.
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{"source.bin", "target.bin", "victim.bin"}))
            << "no temporary file is left behind";
    }
    Service().Faults().Clear();
}

TEST_F(PvcliTransfer, AFullDiskFailsTheDownloadInsteadOfCuttingItShort) {
    const std::string id = Upload();
    const std::string address = DownloadAddress(id);
    // An empty address would also make pvcli fail, and for the wrong reason.
    ASSERT_FALSE(address.empty());
    const std::string target = Temp().Write("target.bin", "old contents");
    // Files of this process may grow to 2 MiB only; everything but the last few hundred bytes fits, so
    // only writing out the file's buffer at the end can find the disk full.
    ASSERT_EQ(m_data.size() % 4096, 333u);
    // bash counts ulimit -f in units of 1024 bytes, so 2048 means 2 MiB. Going over it normally
    // kills the process with SIGXFSZ; ignored, which exec preserves, the write fails with an error
    // that pvcli can report. The last "bash" fills $0, so that "$@" is the pvcli command alone.
    const std::vector<std::string> limited = {"/bin/bash", "-c",
                                              "ulimit -f 2048 && trap '' XFSZ && exec \"$@\"", "bash"};
    const CliRun run = Cli({"download", address, "-o", target}, limited);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // The system's text for EFBIG, which shows that the failed write was noticed and not some
    // other error.
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    // The old contents survive although nearly all of the data had been written, so that data must
    // have gone elsewhere first.
    EXPECT_EQ(ReadFileBytes(target), "old contents");
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"source.bin", "target.bin"}));
    // The same download with room enough arrives whole.
    const CliRun roomy = Cli({"download", address, "-o", target});
    // Shows that the limit caused the failure above, not the address or the target.
    EXPECT_EQ(roomy.exit_code, 0) << roomy.err;
    EXPECT_TRUE(ReadFileBytes(target) == m_data);
}

}  // namespace
