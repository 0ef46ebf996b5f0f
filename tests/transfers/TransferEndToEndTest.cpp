// The engine end to end in this process against the local service: the
// console host runs the workers' events on the test's thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/config.h>
#include <wx/memconf.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "APIFunctionoid.h"
#include "PVFileTransfer.h"
#include "PVWorkerControl.h"
#include "PatternBytes.h"
#include "ServiceHostTest.h"
#include "SilentAcceptor.h"
#include "WxText.h"

namespace {

using pvtest::ReadFileBytes;
using std::chrono::seconds;

class EngineEndToEnd : public pvtest::ServiceHostTest {
protected:
    void SetUp() override {
        ServiceHostTest::SetUp();
        dir = Temp().File("downloads");
        mkdir(dir.c_str(), 0700);
    }
    std::string Store(const std::string& name, const std::string& bytes) {
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFile& file = model.Transfers().AddFile(kEmail, name, bytes);
            file.folder_id = "0";
            return file.id;
        });
    }
    std::unique_ptr<CPVFileTransfer> Upload(const std::string& source, uint64_t size) {
        return std::make_unique<CPVFileTransfer>(
            *host,
            CPVFileTransfer::Upload().Path(wxString::FromUTF8(source.c_str())).Destination("0").Size(size));
    }
    // The PUTs of uploads.
    static pvlocal::RequestMatch Puts() {
        pvlocal::RequestMatch match;
        match.http_method = "PUT";
        return match;
    }
    std::unique_ptr<CPVFileTransfer> Download(const std::string& id) {
        const wxString wid = wxString::FromUTF8(id.c_str());
        return std::make_unique<CPVFileTransfer>(
            *host,
            CPVFileTransfer::Download().Url(wid).File(wid).Destination(wxString::FromUTF8(dir.c_str())));
    }
    int RunningParts(const CPVFileTransfer& transfer) {
        int running = 0;
        for (int i = 0; i < kMostParts; ++i) {
            running += transfer.GetPart(i).state == PVPartState::Running ? 1 : 0;
        }
        return running;
    }
    static bool AnyRestartWanted(const CPVFileTransfer& transfer) {
        for (int i = 0; i < kMostParts; ++i) {
            if (transfer.GetPart(i).restartWanted) {
                return true;
            }
        }
        return false;
    }
    // The GETs of the file server that the transfer's address names.
    static pvlocal::RequestMatch FileServerGets(const CPVFileTransfer& transfer) {
        const std::string url(transfer.GetSourceUrl().utf8_str());
        const size_t start = url.find("://") + 3;
        pvlocal::RequestMatch match;
        match.http_method = "GET";
        match.host = url.substr(start, url.find_first_of(":/", start) - start);
        return match;
    }

    std::string dir;
};

TEST_F(EngineEndToEnd, AFourPartDownloadArrivesWhole) {
    const std::string data = pvtest::PatternBytes(64 * 1048576, 64);
    const std::string id = Store("big.bin", data);
    auto transfer = Download(id);
    transfer->Start();
    host->Run(*transfer);
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
    EXPECT_EQ(transfer->GetPartCount(), 4);
    EXPECT_TRUE(ReadFileBytes(dir + "/big.bin") == data);
    EXPECT_EQ(host->JoinedPath(), wxString::FromUTF8((dir + "/big.bin").c_str()));
}

TEST_F(EngineEndToEnd, FiftyPausesAndResumesAtHeldRepliesGiveTheSameFile) {
    const std::string data = pvtest::PatternBytes(64 * 1048576 + 3, 50);
    const std::string id = Store("cycles.bin", data);
    auto transfer = Download(id);
    // The information reply first, so that every later GET is a part's.
    transfer->Start();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) > 0; }, seconds(30)));
    transfer->Pause();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 0; }, seconds(30)));
    // The workers ended their requests, but the service may not yet have
    // noticed: every new request starts from this thread, so waiting here
    // puts each part's next request after the end of its last reply.
    ASSERT_TRUE(Service().WaitForRepliesEnded(seconds(30)));
    const pvlocal::RequestMatch gets = FileServerGets(*transfer);
    Service().Faults().Clear();
    Service().Faults().StallNext(4, gets, 32 * 1024);
    transfer->Resume();
    ASSERT_EQ(RunningParts(*transfer), 4);
    ASSERT_TRUE(Service().Faults().WaitForStalls(4, seconds(30)));
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        // Paused and resumed at once, while every part's worker is still
        // held inside its reply: no part may start again before its old
        // worker has reported its end, and the old replies are held until
        // all four have.
        transfer->Pause();
        transfer->Resume();
        ASSERT_TRUE(host->Events().WaitForQueued(wxEVT_PV_API_RESULT, 4, seconds(30)));
        Service().Faults().Clear();
        Service().Faults().ReleaseStalls();
        ASSERT_TRUE(Service().WaitForRepliesEnded(seconds(30)));
        Service().Faults().StallNext(4, gets, 32 * 1024);
        ASSERT_TRUE(host->Pump(
            *transfer, [&] { return !AnyRestartWanted(*transfer); }, seconds(30)));
        ASSERT_EQ(RunningParts(*transfer), 4);
        ASSERT_TRUE(Service().Faults().WaitForStalls(4, seconds(30)));
    }
    Service().Faults().Clear();
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(Service().WaitForRepliesEnded(seconds(30)));
    host->Run(*transfer);
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dir + "/cycles.bin") == data);

    // Per part, in the order the service received them: each request began
    // after the reply of the one before had ended (one writer at a time),
    // and went on from where the part's file ended (never back).
    std::vector<pvlocal::RecordedRequest> byPart[4];
    const uint64_t partSize = transfer->GetPartSize();
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        const std::string range = request.Header("Range");
        if (range.rfind("bytes=", 0) == 0) {
            const size_t part = static_cast<size_t>(std::stoull(range.substr(6)) / partSize);
            ASSERT_LT(part, 4u);
            byPart[part].push_back(request);
        }
    }
    for (size_t part = 0; part < 4; ++part) {
        SCOPED_TRACE(part);
        ASSERT_GT(byPart[part].size(), 50u);
        for (size_t i = 1; i < byPart[part].size(); ++i) {
            const pvlocal::RecordedRequest& before = byPart[part][i - 1];
            const pvlocal::RecordedRequest& after = byPart[part][i];
            ASSERT_TRUE(before.HasEnded()) << before.Header("Range");
            EXPECT_GE(after.started, before.ended)
                << before.Header("Range") << " then " << after.Header("Range");
            EXPECT_GE(std::stoull(after.Header("Range").substr(6)),
                      std::stoull(before.Header("Range").substr(6)));
        }
    }
}

TEST_F(EngineEndToEnd, ALinkAtAPartFilesNameIsNeitherWrittenThroughNorResumedFrom) {
    struct Case {
        const char* what;
        uint64_t size;
        const char* suffix;  // of the name that holds the link: a part file's or the size record's
        bool targetExists;   // the link leads to an existing file (resuming) or to none (writing)
    };
    const Case cases[] = {
        {"resuming the one part from a linked file", 5000, ".part0", true},
        {"writing the one part through a link to no file", 5000, ".part0", false},
        {"resuming part 3 of four from a linked file", 4 * 1048576, ".part3", true},
        {"writing part 2 of four through a link to no file", 4 * 1048576, ".part2", false},
        // The record is written emptied first: through a link it would cut its target.
        {"writing the size record over a linked file", 4 * 1048576, ".size", true},
        {"writing the size record through a link to no file", 5000, ".size", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "linked" + std::to_string(n) + ".bin";
        const std::string data = pvtest::PatternBytes(c.size, static_cast<uint32_t>(n));
        const std::string id = Store(name, data);
        const std::string other = Temp().File("other-" + std::to_string(n++));
        if (c.targetExists) {
            pvtest::WriteFileBytes(other, "the other file's own bytes");
        }
        const std::string linked = dir + "/" + name + "." + id + c.suffix;
        ASSERT_EQ(symlink(other.c_str(), linked.c_str()), 0);
        auto transfer = Download(id);
        transfer->Start();
        host->Run(*transfer);
        if (c.targetExists) {
            EXPECT_TRUE(ReadFileBytes(other) == "the other file's own bytes") << "written through the link";
        } else {
            struct stat info {};
            EXPECT_NE(stat(other.c_str(), &info), 0) << "no file was made through the link";
        }
        struct stat info {};
        if (std::string(c.suffix) == ".size") {
            // Without its record the download still arrives whole: its parts are only not
            // known to be of this size at a later start.
            EXPECT_FALSE(transfer->IsError()) << transfer->GetErrorText() << log.str();
            EXPECT_TRUE(ReadFileBytes(dir + "/" + name) == data) << log.str();
        } else {
            EXPECT_TRUE(transfer->IsError()) << transfer->GetStatus();
            EXPECT_TRUE(transfer->GetErrorText().Contains("symbolic link"))
                << transfer->GetErrorText() << log.str();
            EXPECT_NE(stat((dir + "/" + name).c_str(), &info), 0) << "nothing was joined";
        }
        // The parts that did start report before their transfer goes.
        host->Drain();
        host->WaitAllEnded();
    }
}

// A size the service announces that no file can have (below 0, or past the
// largest file offset, which the reply reader gives as the largest number it
// takes) is refused before a part file or the size record is made.
TEST_F(EngineEndToEnd, AnAnnouncedSizeNoFileCanHaveIsRefusedBeforeAnythingIsMade) {
    for (const char* size : {"-5", "18446744073709551615", "99999999999999999999"}) {
        SCOPED_TRACE(size);
        const std::string id = Store("hostile.bin", pvtest::PatternBytes(5000, 1));
        const std::string link = Service().WithModel([&](pvlocal::ServiceModel& model) {
            return HostUrl("fs1") + "/dl/" + model.Transfers().CreateDownloadLink(id) + "/hostile.bin";
        });
        pvlocal::RequestMatch info;
        info.rest_method = "download.getInfo";
        Service().Faults().AnswerNext(200,
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"ok\">"
                                      "<download file_id=\"" +
                                          id + "\" url=\"" + link + "\" name=\"hostile.bin\" file_size=\"" +
                                          size + "\"/></result>",
                                      "text/xml", 1, info);
        auto transfer = Download(id);
        transfer->Start();
        host->Run(*transfer);
        EXPECT_TRUE(transfer->IsError()) << transfer->GetStatus();
        EXPECT_EQ(transfer->GetErrorText(), "Invalid byte range on download request") << log.str();
        std::map<std::string, std::string> made;
        pvtest::ReadTree(dir, "", made);
        EXPECT_TRUE(made.empty()) << made.begin()->first;
        host->Drain();
        host->WaitAllEnded();
    }
}

TEST_F(EngineEndToEnd, ExpiredLinksAreRenewedAndTheFileArrivesWhole) {
    const std::string data = pvtest::PatternBytes(32 * 1048576 + 9, 8);
    const std::string id = Store("expiring.bin", data);
    auto transfer = Download(id);
    // The file server the service names for this id (by its last character).
    pvlocal::RequestMatch fileServer;
    fileServer.http_method = "GET";
    fileServer.host = "fs" + std::to_string(1 + id.back() % 4) + ".localhost";
    Service().Faults().StallNext(4, fileServer, 64 * 1024);
    transfer->Start();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 4; }, seconds(30)));
    ASSERT_TRUE(Service().Faults().WaitForStalls(4, std::chrono::seconds(30)));
    // Pause, expire every link, and resume: the parts' new requests meet an
    // expired link and wait for one new one together.
    transfer->Pause();
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 0; }, seconds(30)));
    ASSERT_TRUE(transfer->IsPaused()) << transfer->GetStatus();
    Service().Faults().Clear();
    Service().WithModel([](pvlocal::ServiceModel& model) {
        model.Transfers().ExpireDownloadLinks();
        return 0;
    });
    Service().ClearRequests();
    transfer->Resume();
    host->Run(*transfer);
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dir + "/expiring.bin") == data);
    int infoRequests = 0;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        infoRequests += request.Param("method") == "download.getInfo" ? 1 : 0;
    }
    // Parts that meet the expired link while the request is under way wait
    // for its answer; a part that meets it after the answer takes the new link.
    EXPECT_EQ(infoRequests, 1);
}

TEST_F(EngineEndToEnd, APausedUploadResumesWhereTheServiceStands) {
    const std::string data = pvtest::PatternBytes(3 * 1048576 + 5, 21);
    const std::string source = Temp().Write("up.bin", data);
    // The service keeps only part of the first piece, and its answer is
    // held: the client has sent more than the service will confirm.
    constexpr uint64_t kKept = 300000;
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        model.Transfers().Behaviour().accept_limit = kKept;
        return 0;
    });
    Service().Faults().StallNext(1, Puts(), 0);
    auto transfer = Upload(source, data.size());
    transfer->Start();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 1; }, seconds(30)));
    ASSERT_TRUE(Service().Faults().WaitForStalls(1, seconds(30)));
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return transfer->GetTransferred() > kKept; }, seconds(30)));
    transfer->Pause();
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 0; }, seconds(30)));
    ASSERT_TRUE(transfer->IsPaused()) << transfer->GetStatus();
    const uint64_t counted = transfer->GetTransferred();
    std::string uploadId;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        uploadId = request.method == "PUT" ? request.Param("u") : uploadId;
    }
    ASSERT_FALSE(uploadId.empty());
    const uint64_t held = Service().WithModel(
        [&](pvlocal::ServiceModel& model) { return model.Transfers().FindUpload(uploadId)->HeldSize(); });
    ASSERT_EQ(held, kKept);
    ASSERT_GT(counted, held);

    Service().WithModel([](pvlocal::ServiceModel& model) {
        model.Transfers().Behaviour().accept_limit = 0;
        return 0;
    });
    Service().ClearRequests();
    transfer->Resume();
    host->Run(*transfer);
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();

    // The resumed upload asked where the service stands, then went on from
    // there rather than from its own count.
    const std::vector<pvlocal::RecordedRequest> log = Service().Requests();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_TRUE(log[0].HasParam("filesize"));
    EXPECT_EQ(log[1].method, "PUT");
    EXPECT_EQ(log[1].Header("Content-Range").rfind("bytes " + std::to_string(kKept) + "-", 0), 0u)
        << log[1].Header("Content-Range");
    const std::string stored = Service().WithModel([&](pvlocal::ServiceModel& model) {
        const pvlocal::UploadSession* session = model.Transfers().FindUpload(uploadId);
        const pvlocal::StoredFile* file = model.Transfers().FindFile(session->file_id);
        return file != nullptr ? file->bytes->ReadAll() : std::string();
    });
    EXPECT_TRUE(stored == data);
}

// A restored upload at byte 0 whose saved address is dead (an error status, a
// refused connection, a TLS failure) while the service confirmed nothing
// there asks for a new address once and sends the file whole there. A 404
// asks for one as before; an address that holds a confirmed MiB is not
// given up: the upload errors as before.
TEST_F(EngineEndToEnd, ARestoredUploadAtByteZeroLeavesADeadAddressThatHoldsNothing) {
    struct Case {
        const char* what;
        const char* host;  // of the saved address
        bool refused;      // the saved address's port takes no connection
        int status;        // the saved address answers it to every request (0: none)
        const char* method;
        uint64_t held;  // bytes the service holds at the saved address
        bool whole;     // the file arrives at a new address
    };
    const Case cases[] = {
        {"500", "fs2", false, 500, "", 0, true},
        {"503", "fs2", false, 503, "", 0, true},
        {"403", "fs2", false, 403, "", 0, true},
        {"refused", "fs2", true, 0, "", 0, true},
        {"TLS failure", "fs9", false, 0, "", 0, true},
        {"404", "fs2", false, 404, "", 0, true},
        {"1 MiB confirmed", "fs2", false, 500, "PUT", 1048576, false},
    };
    libpvapi::core::Timing timing = host->GetAPI()->GetTiming();
    timing.pause = [](std::chrono::milliseconds) {};
    host->GetAPI()->SetTiming(timing);
    const std::string data = pvtest::PatternBytes(3 * 1048576 + 11, 52);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "dead" + std::to_string(++round) + ".bin";
        const std::string source = Temp().Write(name, data);
        const std::string uploadId = Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::UploadSession& session = model.Transfers().CreateUpload(kEmail);
            if (c.held != 0) {
                model.Transfers().UploadBody(session).WriteAt(0, data.data(), c.held);
                session.announced_size = static_cast<int64_t>(data.size());
            }
            return session.id;
        });
        const int port = c.refused ? pvtest::FreeLoopbackPort() : Port();
        const std::string address = "https://" + std::string(c.host) + ".localhost:" + std::to_string(port) +
                                    "/upload?u=" + uploadId +
                                    "&MAX_FILE_SIZE=0&UPLOAD_IDENTIFIER=" + uploadId +
                                    "&extra_info=trovel&userfile=" + name;
        Service().Faults().Clear();
        if (c.status != 0) {
            Service().Faults().FailNext(c.status, pvlocal::kEveryRequest,
                                        {c.method, std::string(c.host) + ".localhost", "/upload", ""});
        }
        Service().ClearRequests();
        auto transfer = Upload(source, data.size());
        transfer->SetUploadResume(wxString::FromUTF8(source.c_str()), wxString::FromUTF8(address.c_str()),
                                  false, 0);
        transfer->Start();
        host->Run(*transfer);
        int addressRequests = 0;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            addressRequests += request.Param("method") == "upload.getInfo" ? 1 : 0;
        }
        const std::vector<std::string> stored = Service().WithModel([&](pvlocal::ServiceModel& model) {
            std::vector<std::string> files;
            for (const pvlocal::StoredFile* file : model.Transfers().FilesIn(kEmail, "0")) {
                if (file->name == name) {
                    files.push_back(file->bytes->ReadAll());
                }
            }
            return files;
        });
        if (c.whole) {
            EXPECT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
            EXPECT_EQ(addressRequests, 1);
            EXPECT_EQ(stored.size(), 1U);
            EXPECT_TRUE(stored.size() == 1 && stored[0] == data);
        } else {
            EXPECT_TRUE(transfer->IsError()) << transfer->GetStatus();
            EXPECT_EQ(addressRequests, 0);
            EXPECT_TRUE(stored.empty());
        }
        host->Drain();
    }
    Service().Faults().Clear();
}

// Servers that misbehave in each of their ways: every row ends within a bound
// of requests, whole or with an error that leaves the parts on disk and
// nothing under the final name.
TEST_F(EngineEndToEnd, MisbehavingServersEndWholeOrWithAnErrorThatKeepsTheParts) {
    using Faults = std::function<void(pvlocal::FaultSwitches&, const pvlocal::RequestMatch&)>;
    struct Row {
        const char* what;
        Faults faults;
        bool whole;
        const char* error;  // a piece of the error text
    };
    const int every = pvlocal::kEveryRequest;
    const Row rows[] = {
        {"healthy", [](auto&, auto&) {}, true, ""},
        {"a part cut once", [](auto& f, auto& m) { f.CutAfterBytes(100000, 1, m); }, true, ""},
        {"a range answered whole once", [](auto& f, auto& m) { f.IgnoreRangeNext(1, m); }, true, ""},
        {"every range answered whole", [&](auto& f, auto& m) { f.IgnoreRangeNext(every, m); }, false,
         "failed"},
        {"each range 500 bytes short, honestly",
         [&](auto& f, auto& m) { f.ShortRangeNext(500, false, every, m); }, false, "short"},
        {"the last part always a byte short", [&](auto& f, auto& m) { f.ShortRangeNext(1, true, every, m); },
         false, "short"},
        {"a longer file than announced", [&](auto& f, auto& m) { f.LongerFileNext(1000, every, m); }, false,
         "size announced"},
    };
    // No pause between attempts: the bound is in requests, not in waiting.
    libpvapi::core::Timing timing = host->GetAPI()->GetTiming();
    timing.pause = [](std::chrono::milliseconds) {};
    host->GetAPI()->SetTiming(timing);
    constexpr size_t kMostFileRequests = 60;
    const std::string data = pvtest::PatternBytes(2 * 1048576 + 3, 17);
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "big" + std::to_string(++round) + ".bin";
        const std::string id = Store(name, data);
        pvlocal::RequestMatch gets;
        gets.http_method = "GET";
        gets.host = "fs" + std::to_string(1 + id.back() % 4) + ".localhost";
        Service().Faults().Clear();
        Service().ClearRequests();
        row.faults(Service().Faults(), gets);
        const auto fileRequests = [&] {
            size_t count = 0;
            for (const pvlocal::RecordedRequest& request : Service().Requests()) {
                count += request.host == gets.host ? 1 : 0;
            }
            return count;
        };
        auto transfer = Download(id);
        transfer->Start();
        ASSERT_TRUE(host->Pump(
            *transfer,
            [&] {
                return transfer->IsFinished(false) || transfer->IsError() ||
                       fileRequests() > kMostFileRequests;
            },
            seconds(60)));
        EXPECT_LE(fileRequests(), kMostFileRequests);
        host->Drain();
        const std::string target = dir + "/" + name;
        if (row.whole) {
            ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
            EXPECT_TRUE(ReadFileBytes(target) == data);
        } else {
            ASSERT_TRUE(transfer->IsError()) << transfer->GetStatus();
            EXPECT_TRUE(transfer->GetErrorText().Contains(row.error)) << transfer->GetErrorText();
            struct stat info {};
            EXPECT_NE(stat(target.c_str(), &info), 0);
            EXPECT_EQ(stat((target + "." + id + ".part0").c_str(), &info), 0);
        }
    }
}

// A file the service holds while download.getInfo announces no size (0): it
// comes whole in one request without a range, and the bytes that arrive are
// the file, its row's size and its join's; an empty file arrives as 0 bytes.
TEST_F(EngineEndToEnd, ADownloadAnnouncedAsZeroBytesArrivesWholeInOneRequest) {
    struct Case {
        const char* what;
        size_t size;
    };
    const Case cases[] = {
        {"41.9 MB", 43935334},
        {"empty", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = pvtest::PatternBytes(c.size, 419);
        const std::string name = std::string("unannounced-") + (c.size != 0 ? "big" : "empty") + ".bin";
        const std::string id = Store(name, data);
        const std::string fileServer = "fs" + std::to_string(1 + id.back() % 4);
        const std::string url = Service().WithModel([&](pvlocal::ServiceModel& model) {
            return HostUrl(fileServer) + "/dl/" + model.Transfers().CreateDownloadLink(id) + "/" + name;
        });
        pvlocal::RequestMatch info;
        info.rest_method = "download.getInfo";
        Service().Faults().AnswerNext(200,
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"ok\">"
                                      "<download file_id=\"" +
                                          id + "\" url=\"" + url + "\" name=\"" + name +
                                          "\" file_size=\"0\"/></result>",
                                      "text/xml", 1, info);
        Service().ClearRequests();
        auto transfer = Download(id);
        transfer->Start();
        ASSERT_TRUE(host->Pump(
            *transfer, [&] { return transfer->IsFinished(false) || transfer->IsError(); }, seconds(120)));
        ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
        EXPECT_EQ(transfer->GetSize(), c.size);
        EXPECT_TRUE(ReadFileBytes(dir + "/" + name) == data);
        std::vector<std::string> ranges;
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            if (request.host == fileServer + ".localhost") {
                ranges.push_back(request.HasHeader("range") ? request.Header("range") : "-");
            }
        }
        EXPECT_EQ(ranges, std::vector<std::string>{"-"});
    }
}

// The console host, with the first result of a part's worker reporting its
// session lost, as a worker that met the service's loss of it would.
class LostSessionHost : public pvtransfer::ConsoleTransferHost {
public:
    using ConsoleTransferHost::ConsoleTransferHost;

    void PostWorkerEvent(const CPVAPIEvent& event) override {
        const CAPIFunctionoid* funct = event.GetResultFunct();
        const bool part =
            funct != nullptr && (funct->GetFunct() == funct_upload || funct->GetFunct() == funct_download);
        if (event.GetEventType() == wxEVT_PV_API_RESULT && part && !m_reported.exchange(true)) {
            std::unique_ptr<wxEvent> copy(event.Clone());
            auto& lost = static_cast<CPVAPIEvent&>(*copy);
            lost.SetResult(libpvapi::LIBPVAPI_SERVICE_SESSION_EXPIRED);
            lost.SetMessage("Session expired");
            ConsoleTransferHost::PostWorkerEvent(lost);
            return;
        }
        ConsoleTransferHost::PostWorkerEvent(event);
    }

private:
    std::atomic<bool> m_reported{false};
};

// An upload whose worker meets a lost session on a piece: the tool logs in
// again, runs no second worker for the part, and the upload goes on where the
// service stands until the file is there whole.
TEST_F(EngineEndToEnd, AnUploadWhosePieceMetALostSessionGoesOnAndArrivesWhole) {
    host->Drain();
    host->WaitAllEnded();
    host = std::make_unique<LostSessionHost>(log);
    auto api = std::make_unique<CPVAPI>(pvtest::FromUtf8(Endpoint()), *host);
    api->SetCAFile(CaFile());
    api->SetServiceDomain("localhost");
    host->SetAPI(std::move(api));
    host->SetSessionKey(LoginSessionKey());
    host->relogin = [this] { return LoginSessionKey(); };

    const std::string data = pvtest::PatternBytes(3 * 1048576 + 11, 43);
    const std::string source = Temp().Write("lost.bin", data);
    Service().Faults().StallNext(1, Puts(), 0);
    auto transfer = Upload(source, data.size());
    transfer->Start();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 1; }, seconds(30)));
    // The first piece has gone out and waits for its answer: the service
    // loses every session, and the worker stops there.
    ASSERT_TRUE(Service().Faults().WaitForStalls(1, seconds(30)));
    Service().ExpireAllSessions();
    Service().ClearRequests();
    transfer->GetPart(0).worker.control->Cancel();
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return transfer->IsFinished(false) || transfer->IsError(); }, seconds(60)));
    ASSERT_TRUE(transfer->IsFinished(false)) << transfer->GetErrorText();
    int logins = 0;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        logins += request.Param("method") == "auth.login" ? 1 : 0;
    }
    EXPECT_EQ(logins, 1);
    std::vector<std::string> stored;
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        for (const pvlocal::StoredFile* file : model.Transfers().FilesIn(kEmail, "0")) {
            stored.push_back(file->name);
            EXPECT_TRUE(file->bytes->ReadAll() == data);
        }
        return 0;
    });
    EXPECT_EQ(stored, std::vector<std::string>{"lost.bin"});
}

// A source file cut short while it is uploaded ends the upload at the first
// read that comes short: no attempt after it, no pause, and the row says that
// the file changed rather than blaming the connection.
TEST_F(EngineEndToEnd, AnUploadWhoseFileShrinksEndsAtOnceSayingSo) {
    int pauses = 0;
    libpvapi::core::Timing timing = host->GetAPI()->GetTiming();
    timing.pause = [&pauses](std::chrono::milliseconds) { ++pauses; };
    host->GetAPI()->SetTiming(timing);
    const std::string data = pvtest::PatternBytes(4 * 1048576 + 9, 7);
    const std::string source = Temp().Write("shrinks.bin", data);
    Service().Faults().HoldNext("first piece", 1, Puts());
    auto transfer = Upload(source, data.size());
    transfer->Start();
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return RunningParts(*transfer) == 1; }, seconds(30)));
    ASSERT_TRUE(Service().Faults().WaitForHeld("first piece", 1, seconds(30)));
    // The first piece has arrived; before its answer the file loses its
    // second half, in the middle of the next piece.
    ASSERT_EQ(truncate(source.c_str(), 2 * 1048576 + 5), 0);
    Service().ClearRequests();
    Service().Faults().ReleaseHeld("first piece");
    ASSERT_TRUE(host->Pump(
        *transfer, [&] { return transfer->IsFinished(false) || transfer->IsError(); }, seconds(60)));
    ASSERT_TRUE(transfer->IsError()) << transfer->GetStatus();
    EXPECT_EQ(transfer->GetErrorText(), "The file changed while it was uploaded: it ends at byte " +
                                            std::to_string(2 * 1048576 + 5) + " where it had " +
                                            std::to_string(data.size()) + " bytes when the upload began");
    EXPECT_EQ(pauses, 0);
    // The piece that met the short read was cut off there, and nothing went
    // out after it.
    EXPECT_TRUE(Service().Requests().empty());
}

}  // namespace
