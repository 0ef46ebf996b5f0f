// Uploads against the local service: whole and in pieces, the piece sizes the service steers,
// resumption only from the count the service confirmed, the expired address and the refusals
// before anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ServiceErrors.h"
#include "TransferFixture.h"
#include "pvbuildconfig.h"

namespace {

using libpvapi::ResultInfo;
using libpvapi::UploadInfo;
using pvlocal::ServiceModel;
using pvlocal::UploadBehaviour;

// Being constexpr matters beyond the name: expressions such as 5 * kMiB go straight into
// std::size_t members of braced case tables, where an int64_t that is not a constant would be
// rejected as a narrowing conversion.
constexpr int64_t kMiB = 1048576;

// Aborts the request in flight (a cut connection, seen from the client) once the bytes sent reach
// each of the points in turn.
struct Cutter {
    // Must be in ascending order: only points[next] is compared, so a smaller value placed after a
    // larger one would fire at the first report after it became current.
    std::vector<int64_t> points;
    // Index of the point still to come, and so also the number of cuts made. A test compares it
    // with points.size() to prove that every planned cut took place.
    std::size_t next = 0;

    // Static so that it can be passed as a plain callback, with the object travelling through the
    // user pointer. The index moves on before the abort is returned, so each point cuts once and
    // the following attempt gets past it. A return of 1 is the kind of abort the upload recovers
    // from; StopAt returns -1 instead, which ends the call.
    static int32_t Callback(void* user, int64_t, int64_t done) {
        auto& cutter = *static_cast<Cutter*>(user);
        if (cutter.next < cutter.points.size() && done >= cutter.points[cutter.next]) {
            ++cutter.next;
            return 1;
        }
        return 0;
    }
};

// Cuts the file being uploaded to `size` bytes once the bytes sent reach `when`: a file that
// changes while it is uploaded.
struct Shrinker {
    std::string path;
    // Compared with the progress callback's byte count; the file is cut at the first report that
    // reaches it, not at exactly this byte.
    int64_t when = 0;
    int64_t size = 0;
    bool cut = false;  // and the connection is cut there: the file is read again by a later attempt
    bool shrunk = false;

    // Runs in the middle of the transfer, between two reads of the file, which is what makes a
    // later read come short.
    static int32_t Callback(void* user, int64_t, int64_t done) {
        auto& shrinker = *static_cast<Shrinker*>(user);
        if (!shrinker.shrunk && done >= shrinker.when) {
            // The flag records whether truncate succeeded. After a failure it stays false, so the
            // next report tries again, and the test's check of the flag shows when the file was
            // never cut. Once it is true this branch is closed, so a requested connection cut
            // happens a single time.
            shrinker.shrunk = truncate(shrinker.path.c_str(), static_cast<off_t>(shrinker.size)) == 0;
            return shrinker.cut ? 1 : 0;
        }
        return 0;
    }
};

// Stops the upload (a user stop) once the bytes sent reach the point.
int32_t StopAt(void* user, int64_t, int64_t done) {
    // Keeps no state: every report at or past the point answers -1. The pointed-to value must
    // outlive the call, so the tests keep it in a local variable beside the options.
    return done >= *static_cast<int64_t*>(user) ? -1 : 0;
}

// The tests share one pattern: MakeFile writes a local file and remembers its bytes in m_data,
// Send uploads it, and Stored fetches what the service holds under the returned id for comparison
// with m_data. PutRanges and UploadRequestKinds read the recorded requests, so a test that looks
// at one upload calls ClearRequests just before it.
class UploadTest : public pvtest::TransferFixture {
protected:
    // The arguments of an upload that the tests vary; Send fills in fixed values for the others.
    // The defaults describe an upload in pieces from byte 0, without a callback and without an
    // address supplied by the test.
    struct Options {
        bool chunked = true;
        int64_t offset = 0;
        libpvapi::ProgressCallback callback = nullptr;
        void* user = nullptr;
        // Left null, the test has no hold on the address. Given an empty record, the call fills it
        // in, and passing the same record again sends to the same address, which is how the
        // resumption tests continue an upload.
        UploadInfo* info = nullptr;
        std::string description;
        std::string password;
        bool ask_count_first = false;
    };

    std::string MakeFile(const std::string& name, std::size_t size) {
        // The pattern's seed comes from the size, so a file of a given size has the same bytes
        // each time. Each call replaces m_data, so comparisons with Stored are about the file made
        // last.
        m_data = pvtest::PatternBytes(size, static_cast<uint32_t>(size) + 7);
        return Temp().Write(name, m_data);
    }

    ResultInfo Send(const std::string& name, const Options& options) {
        // The folder ends with a separator, so the name is appended to find the local file;
        // without it the folder string would itself be taken as the file's path. The final count
        // argument is left at its default here, and a test that needs it calls UploadFile
        // directly.
        return Api().UploadFile(Session(), name, Temp().Path() + "/", options.description, options.password,
                                std::string(), std::string(), std::string(), false, options.chunked,
                                std::string(), options.offset, 0, 0, options.callback, options.user,
                                options.info, nullptr, options.ask_count_first);
    }

    // The bytes the service holds for a file id, or "<none>".
    std::string Stored(const std::string& id) {
        // The lookup and the read both happen inside WithModel, and only a string of the bytes
        // leaves it, so no pointer into the model is used after the call.
        return Service().WithModel([&](ServiceModel& model) {
            const pvlocal::StoredFile* file = model.Transfers().FindFile(id);
            // An unknown id gives a marker instead of an empty string, so a file that is missing
            // cannot be mistaken for one stored with no bytes.
            return file != nullptr ? file->bytes->ReadAll() : std::string("<none>");
        });
    }

    void Behave(const UploadBehaviour& behaviour) {
        // Replaces the whole set of behaviours instead of merging, so a setting from an earlier
        // case does not linger, and passing a default UploadBehaviour restores the normal service.
        Service().WithModel([&](ServiceModel& model) { model.Transfers().Behaviour() = behaviour; });
    }

    // The "Content-Range" of every PUT ("-" for a PUT without one), in order.
    std::vector<std::string> PutRanges() {
        std::vector<std::string> ranges;
        for (const pvlocal::RecordedRequest& request : FileServerRequests()) {
            if (request.method == "PUT") {
                // The dash keeps a PUT without a range visible in the list, so the list's length
                // is still the number of PUTs recorded.
                ranges.push_back(request.HasHeader("content-range") ? request.Header("content-range") : "-");
            }
        }
        return ranges;
    }

    // "GET" for a resume query, "PUT" for data, in order.
    std::vector<std::string> UploadRequestKinds() {
        std::vector<std::string> kinds;
        for (const pvlocal::RecordedRequest& request : FileServerRequests()) {
            kinds.push_back(request.method == "GET" && request.HasParam("filesize") ? "GET" : request.method);
        }
        return kinds;
    }

    // Contents of the last file MakeFile wrote, kept in memory so that a test can compare even
    // after the file on disk was truncated or removed.
    std::string m_data;
};

TEST_F(UploadTest, SizesAroundThePieceBoundariesArriveWhole) {
    struct Case {
        std::size_t size;
        bool chunked;
    };
    // The sizes sit one byte below, at and one byte above the first piece of 1 MiB, and at 5 MiB,
    // where several pieces are needed. Each mode meets the same boundaries, apart from the last
    // size, which is sent in pieces only.
    const Case cases[] = {
        {1, true},        {1, false},        {kMiB - 1, true},     {kMiB - 1, false},
        {kMiB, true},     {kMiB, false},     {kMiB + 1, true},     {kMiB + 1, false},
        {5 * kMiB, true}, {5 * kMiB, false}, {5 * kMiB + 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " in pieces" : " whole"));
        MakeFile("sized.bin", c.size);
        Options options;
        options.chunked = c.chunked;
        const ResultInfo result = Send("sized.bin", options);
        // An ASSERT rather than an EXPECT: the checks below use the returned id, which means
        // nothing after a failure, so the test ends here.
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_EQ(result.GetHTTPStatus(), 200);
        EXPECT_EQ(result.GetID().size(), 8u) << result.GetID();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with the id line.
        EXPECT_EQ(result.GetMessage().rfind("file_id=" + result.GetID() + "\n", 0), 0u)
            << result.GetMessage();
        EXPECT_NE(result.GetMessage().find("diskspace_used="), std::string::npos);
        // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both strings when they
        // differ, and these run to megabytes.
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
    }
}

TEST_F(UploadTest, RefusalsBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        // Zero creates an empty file, while npos creates none, so the two failures can be told
        // apart by their messages.
        std::size_t size;  // of the file "f.bin"; npos: no file at all
        int64_t limit;
        int32_t code;
        std::string message;
    };
    const std::string missing = Temp().Path() + "/f.bin";
    const Case cases[] = {
        {"empty file", 0, 0, libpvapi::LIBPVAPI_ERR_FILE, "Unable to upload file: File is empty."},
        {"missing file", std::string::npos, 0, libpvapi::LIBPVAPI_ERR_FILE,
         "Can't open file for upload: " + missing},
        {"one byte over the limit", 4 * kMiB + 1, 4 * kMiB, libpvapi::LIBPVAPI_ERR_FILE_TOO_BIG,
         "Upload file is bigger than the limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, so the file of the case before has to go first; otherwise
        // the missing-file case would find the empty file and report the wrong refusal.
        std::remove(missing.c_str());
        if (c.size != std::string::npos) {
            MakeFile("f.bin", c.size);
        }
        // Set in every case, including back to 0 for no limit, so that the order of the cases does
        // not matter.
        Service().WithModel([&](ServiceModel& model) { model.Transfers().SetMaxFileSize(c.limit); });
        Service().ClearRequests();
        const ResultInfo result = Send("f.bin", Options());
        EXPECT_EQ(result.GetResult(), c.code);
        EXPECT_EQ(result.GetMessage(), c.message);
        // A status of 0 means that no HTTP answer to an upload took part in the result; the empty
        // list of PUTs below confirms it from the service's side.
        EXPECT_EQ(result.GetHTTPStatus(), 0);
        EXPECT_TRUE(PutRanges().empty());
    }
}

TEST_F(UploadTest, FilesWithinTheLimitAreSent) {
    struct Case {
        int64_t limit;
        std::size_t size;
    };
    // Together with the refusal of a file one byte over, the first row fixes the comparison: a
    // file equal to the limit passes, and only a larger one is refused.
    const Case cases[] = {
        {kMiB, kMiB},   // exactly at the limit
        {0, 2 * kMiB},  // 0: no limit at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Service().WithModel([&](ServiceModel& model) { model.Transfers().SetMaxFileSize(c.limit); });
        MakeFile("f.bin", c.size);
        const ResultInfo result = Send("f.bin", Options());
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
    }
}

TEST_F(UploadTest, PiecesOfAFiveMiBUploadGrowByHalf) {
    MakeFile("five.bin", 5 * kMiB);
    const ResultInfo result = Send("five.bin", Options());
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    // The pieces are 1,048,576, then 1,572,864, then 2,359,296 bytes, which together reach
    // 4,980,736. The next would be 3,538,944 bytes, but only 262,144 remain, so the last request
    // covers just those.
    const std::vector<std::string> expected = {
        "bytes 0-1048575/5242880",        // 1 MiB
        "bytes 1048576-2621439/5242880",  // x 1.5
        "bytes 2621440-4980735/5242880",  // x 1.5
        "bytes 4980736-5242879/5242880",  // the rest is less than a piece: a whole upload from there
    };
    EXPECT_EQ(PutRanges(), expected);
    for (const pvlocal::RecordedRequest& request : FileServerRequests()) {
        // This parameter belongs to the service's own protocol and is unrelated to HTTP's chunked
        // transfer coding, which the check on transfer-encoding below rules out.
        EXPECT_EQ(request.Param("chunked"), "1");
        // With "Expect: 100-continue" a client may hold back the body until the server answers,
        // which would add a wait to every piece.
        EXPECT_EQ(request.Header("expect"), "");
        EXPECT_FALSE(request.HasHeader("transfer-encoding"));
    }
    EXPECT_TRUE(Stored(result.GetID()) == m_data);
}

TEST_F(UploadTest, ThePieceThatCompletesTheFile) {
    struct Case {
        const char* what;
        bool count_for_completing_piece;
        std::vector<std::string> ranges;
    };
    // The file is exactly one piece long, so the first PUT already carries every byte. What
    // differs is the answer: only a final reply carries the file id, so after a mere count a tail
    // is sent again, from 1,048,576 - 1,024 = 1,047,552, to obtain one.
    const Case cases[] = {
        // The service answers the completing piece with its final reply: the upload ends there.
        {"final reply to the piece", false, {"bytes 0-1048575/1048576"}},
        // The service confirms the count: the last 1,024 bytes go again as a whole upload.
        {"count for the piece", true, {"bytes 0-1048575/1048576", "bytes 1047552-1048575/1048576"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UploadBehaviour behaviour;
        behaviour.count_for_completing_piece = c.count_for_completing_piece;
        Behave(behaviour);
        // Cleared for each case, since PutRanges must hold the requests of this upload alone to
        // equal the expected list.
        Service().ClearRequests();
        MakeFile("one.bin", kMiB);
        const ResultInfo result = Send("one.bin", Options());
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_EQ(PutRanges(), c.ranges);
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
    }
}

TEST_F(UploadTest, AFileSmallerThanAPieceGoesAsOneWholePut) {
    MakeFile("small.bin", 1000);
    const ResultInfo result = Send("small.bin", Options());
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    const std::vector<pvlocal::RecordedRequest> requests = FileServerRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    // The piece mode still shows in the address even though the file fits into one request; only
    // the range header is left out, because the PUT covers the whole file.
    EXPECT_EQ(requests[0].Param("chunked"), "1");
    EXPECT_FALSE(requests[0].HasHeader("content-range"));
    EXPECT_EQ(requests[0].body_size, 1000u);
}

TEST_F(UploadTest, TheServiceSteersThePieceSize) {
    struct Case {
        const char* what;
        UploadBehaviour behaviour;
        std::string second_range;
    };
    // Each behaviour changes a single setting, so the second range can be traced to that setting
    // alone.
    UploadBehaviour gap;
    gap.gap_size = 200000;
    UploadBehaviour short_count;
    short_count.accept_limit = 700000;
    // Left alone, the second piece would be 1,572,864 bytes and end at 2,621,439. With the gap it
    // is 200,000 bytes: 1,048,576 + 200,000 - 1 = 1,248,575. After the short count, 1,048,576 /
    // 1.5 is rounded down to 699,050, and 700,000 + 699,050 - 1 = 1,399,049.
    const Case cases[] = {
        // A gap size of 200,000 caps the next piece.
        {"gap size", gap, "bytes 1048576-1248575/3145728"},
        // A confirmation of 700,000 after a piece that ended at 1,048,576: the next piece starts
        // there with 1,048,576 / 1.5 bytes.
        {"short confirmation", short_count, "bytes 700000-1399049/3145728"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Behave(c.behaviour);
        Service().ClearRequests();
        MakeFile("steered.bin", 3 * kMiB);
        const ResultInfo result = Send("steered.bin", Options());
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        const std::vector<std::string> ranges = PutRanges();
        // Guards the indexing below: a shorter list ends the test instead of being read past its
        // end.
        ASSERT_GE(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "bytes 0-1048575/3145728");
        EXPECT_EQ(ranges[1], c.second_range);
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
    }
}

TEST_F(UploadTest, CutUploadsResumeFromTheServicesCount) {
    struct Case {
        bool chunked;
        // Positions in ascending order, as Cutter needs, and all below the file's 3,145,745 bytes,
        // so that each of them can be reached.
        std::vector<int64_t> cuts;
    };
    const Case cases[] = {
        {false, {300000}},
        {false, {700000, 2 * kMiB + 5000}},  // a second cut after a resumed start
        {true, {300000}},
        {true, {kMiB + 5000, 2 * kMiB + 100, 2 * kMiB + 900000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chunked ? "in pieces" : "whole") +
                     ", cuts: " + std::to_string(c.cuts.size()));
        // Puts the service back to its defaults, so that the counts it confirms reflect only the
        // bytes it received before each cut.
        Behave(UploadBehaviour());
        Service().ClearRequests();
        MakeFile("cut.bin", 3 * kMiB + 17);
        // Takes a copy of the points and starts with next at 0, so every case begins with all of
        // its cuts ahead.
        Cutter cutter{c.cuts};
        Options options;
        options.chunked = c.chunked;
        options.callback = Cutter::Callback;
        options.user = &cutter;
        const ResultInfo result = Send("cut.bin", options);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage() << result.GetLog();
        // Without this the test could pass on an upload that was never interrupted.
        EXPECT_EQ(cutter.next, c.cuts.size());
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
        // Every PUT that starts after byte 0 follows a confirmed count: a resume query, or (in pieces)
        // a piece the service answered.
        const std::vector<pvlocal::RecordedRequest> requests = FileServerRequests();
        int queries = 0;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].method == "GET") {
                ++queries;
                // The query has to state the full size of the file, not the size of the part still
                // to be sent.
                EXPECT_EQ(requests[i].Param("filesize"), std::to_string(m_data.size()));
            }
            const std::string range = requests[i].Header("content-range");
            // Limited to whole uploads: in pieces, a PUT that starts past 0 normally follows
            // another PUT whose answer confirmed the count. An empty range is the first attempt,
            // which starts at 0 and needs no query.
            if (!c.chunked && requests[i].method == "PUT" && !range.empty()) {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(requests[i - 1].method, "GET") << "PUT " << range << " without a resume query";
            }
        }
        // A piece that fails is sent again from its confirmed offset; a whole upload asks each time.
        if (!c.chunked) {
            // A lower bound, since each cut needs at least one query. In pieces no number is
            // demanded, because a failed piece can be sent again from an offset already confirmed.
            EXPECT_GE(queries, static_cast<int>(c.cuts.size()));
        }
    }
}

// A file that shrinks below its measured size while it is uploaded ends the upload at the first
// read that comes short: at once, without another attempt, as the file's failure (not the
// connection's, not a stop) that says so.
TEST_F(UploadTest, AFileThatShrinksEndsTheUploadAtItsFirstShortRead) {
    struct Case {
        const char* what;
        bool chunked;
        int64_t offset;
        bool cut;
        int pauses;        // before the attempt that met the short read
        std::size_t puts;  // that reached the service whole
    };
    // In pieces, the first two requests cover bytes 0 to 2,621,439 and lie inside the shortened
    // file of 3,145,721 bytes, so both arrive. The third runs up to the announced end at 4,194,307
    // and meets the short read. A whole upload is a single request, so none arrives complete.
    const Case cases[] = {
        {"in pieces", true, 0, false, 0, 2},
        {"whole", false, 0, false, 0, 0},
        {"whole, resumed", false, 600000, false, 0, 0},
        {"whole, shrunk while the connection was cut", false, 0, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, because the case before left the file truncated.
        const std::string path = MakeFile("shrinking.bin", 4 * kMiB + 3);
        Service().ClearRequests();
        const int pausesBefore = Pauses();
        // One past the starting offset, so a progress report made before any new byte was sent
        // does not trigger the cut; the file is measured at its full size and shrinks only once
        // data is moving.
        Shrinker shrinker{path, c.offset + 1, 3 * kMiB - 7, c.cut};
        Options options;
        options.chunked = c.chunked;
        options.offset = c.offset;
        options.callback = Shrinker::Callback;
        options.user = &shrinker;
        const ResultInfo result = Send("shrinking.bin", options);
        // Shows that the truncation really happened, so the failure checked below has the intended
        // cause.
        EXPECT_TRUE(shrinker.shrunk);
        EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_FILE) << result.GetMessage();
        EXPECT_EQ(result.GetMessage(), "The file changed while it was uploaded: it ends at byte " +
                                           std::to_string(3 * kMiB - 7) + " where it had " +
                                           std::to_string(4 * kMiB + 3) + " bytes when the upload began");
        // The size announced stays the one measured when the transfer began, also after a cut.
        EXPECT_EQ(Pauses() - pausesBefore, c.pauses) << "tried again after the short read";
        // Only the pieces before the short read arrived; the request that met it was cut off there
        // and nothing was sent after it.
        EXPECT_EQ(PutRanges().size(), c.puts);
    }
}

TEST_F(UploadTest, AStoppedUploadGoesOnFromTheConfirmedCount) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "in pieces" : "whole");
        Service().ClearRequests();
        MakeFile("stop.bin", 2 * kMiB + 99);
        UploadInfo info;
        // 1,049,576 lies just past the first piece, so an upload in pieces is stopped inside its
        // second one with the first already confirmed.
        int64_t stop_at = kMiB + 1000;
        Options options;
        options.chunked = chunked;
        options.callback = StopAt;
        options.user = &stop_at;
        options.info = &info;
        const ResultInfo stopped = Send("stop.bin", options);
        // A user stop comes back with the general transfer error code, so the message is what
        // tells it from a real failure.
        EXPECT_EQ(stopped.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
        EXPECT_EQ(stopped.GetMessage(), "file paused ok");
        // The record went in empty; the call must have filled in the address, or there would be
        // nothing to resume with below.
        ASSERT_FALSE(info.url.empty());

        // The application goes on later from the offset it noted, with the same address.
        options.callback = nullptr;
        // The noted offset counts bytes sent, which can be ahead of what the service kept: in
        // pieces it is 1,049,576 against 1,048,576 held. Sending from it unasked would leave a
        // gap, so the first request has to be the query checked below.
        options.offset = stop_at;
        Service().ClearRequests();
        const ResultInfo resumed = Send("stop.bin", options);
        ASSERT_EQ(resumed.GetResult(), libpvapi::LIBPVAPI_OK) << resumed.GetMessage();
        ASSERT_FALSE(UploadRequestKinds().empty());
        EXPECT_EQ(UploadRequestKinds().front(), "GET");
        EXPECT_TRUE(Stored(resumed.GetID()) == m_data);
    }
}

// An address used before (a restored upload whose count is not known) is asked for the service's
// count before anything is sent, also at offset 0: the bytes the service holds are not sent again,
// and an upload it completed already is finished by its final reply, never stored a second time.
TEST_F(UploadTest, AnAddressUsedBeforeGoesOnFromTheServicesCountEvenAtByteZero) {
    struct Case {
        const char* what;
        int64_t stop_at;  // where the first send was stopped (-1: it completed)
        bool ask;
        // Only the beginning of the request sequence is compared, so a row lists as many requests
        // as matter to it.
        std::vector<std::string> kinds;
        std::string first_range;  // of the first PUT
    };
    const int64_t size = 3 * kMiB + 5;
    // With 1,048,576 bytes held, the next piece is again 1 MiB and ends at 2,097,151: growth
    // starts over in a new call. For the completed upload only the last 1,024 bytes go out, from
    // 3,145,733 - 1,024 = 3,144,709, to draw the final reply again.
    const Case cases[] = {
        // Stopped in its second piece: the service holds the first.
        {"a piece held", kMiB + 1000, true, {"GET", "PUT"}, "bytes 1048576-2097151/3145733"},
        {"nothing sent", 0, true, {"GET", "PUT", "PUT", "PUT"}, "bytes 0-1048575/3145733"},
        {"completed", -1, true, {"GET", "PUT"}, "bytes 3144709-3145732/3145733"},
        // Without the question a start at 0 sends from 0, as a new address does.
        {"a piece held, not asked", kMiB + 1000, false, {"PUT", "PUT", "PUT"}, "bytes 0-1048575/3145733"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile("again.bin", static_cast<std::size_t>(size));
        UploadInfo info;
        // The address is fetched here so that both sends use the same one; a fresh address in the
        // second send would have no history to ask about.
        ASSERT_EQ(Api().UploadGetInfo(Session(), 0, &info).GetResult(), libpvapi::LIBPVAPI_OK);
        Options options;
        options.info = &info;
        std::string first_id;
        // A stop point of 0 stands for an address that was fetched but never sent to, so the first
        // send is skipped altogether.
        if (c.stop_at != 0) {
            int64_t stop_at = c.stop_at;
            Options before = options;
            // At -1 there is no callback, so the first send runs to its end and leaves a finished
            // upload at the address.
            before.callback = c.stop_at > 0 ? StopAt : nullptr;
            before.user = &stop_at;
            const ResultInfo earlier = Send("again.bin", before);
            first_id = earlier.GetID();
        }
        // Counted after the first send, so a completed first upload is already included and
        // storing it again would show as an increase.
        const size_t files_before =
            Service().WithModel([](ServiceModel& model) { return model.Transfers().FileCount(); });
        Service().ClearRequests();
        options.ask_count_first = c.ask;
        const ResultInfo result = Send("again.bin", options);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage() << result.GetLog();
        std::vector<std::string> kinds = UploadRequestKinds();
        // Trims to the expected length without ever growing the list: resizing a shorter list
        // upwards would pad it with empty strings and blur the failure output.
        kinds.resize(std::min(kinds.size(), c.kinds.size()));
        EXPECT_EQ(kinds, c.kinds);
        ASSERT_FALSE(PutRanges().empty());
        EXPECT_EQ(PutRanges().front(), c.first_range);
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
        const size_t files_after =
            Service().WithModel([](ServiceModel& model) { return model.Transfers().FileCount(); });
        if (c.stop_at < 0) {
            // The same id must come back, because the repeated tail finishes the existing upload
            // instead of creating another file.
            EXPECT_EQ(result.GetID(), first_id);
            EXPECT_EQ(files_after, files_before) << "the completed upload was stored a second time";
        } else {
            EXPECT_EQ(files_after, files_before + 1);
        }
    }
}

// A question for the count that fails is asked again by the retry, also at offset 0: the retry
// never sends from a guess.
TEST_F(UploadTest, AFailedQuestionForTheCountIsAskedAgain) {
    MakeFile("asked.bin", 2 * kMiB);
    UploadInfo info;
    ASSERT_EQ(Api().UploadGetInfo(Session(), 0, &info).GetResult(), libpvapi::LIBPVAPI_OK);
    int64_t stop_at = kMiB + 1000;
    Options options;
    options.info = &info;
    options.callback = StopAt;
    options.user = &stop_at;
    ASSERT_EQ(Send("asked.bin", options).GetMessage(), "file paused ok");
    Service().ClearRequests();
    // Set after the stopped send and limited to one GET, so only the first question fails and the
    // repeated one reaches the service.
    Service().Faults().FailNext(500, 1, {"GET", "", "/upload", ""});
    options.callback = nullptr;
    options.ask_count_first = true;
    const ResultInfo result = Send("asked.bin", options);
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    const std::vector<std::string> kinds = UploadRequestKinds();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], "GET");
    EXPECT_EQ(kinds[1], "GET") << "the retry sent without asking";
    // The start at 1,048,576 proves that the retry used the service's answer: the stop point was
    // 1,049,576 and the offset passed was 0, and neither may appear here.
    EXPECT_EQ(PutRanges().front(), "bytes 1048576-2097151/2097152");
    // Can be compared without a starting value: the failed question is the only retry in this
    // test, as the stopped send before it adds none.
    EXPECT_EQ(Pauses(), 1);
    EXPECT_TRUE(Stored(result.GetID()) == m_data);
}

// A failed upload says how much the service said it holds at the address, so that the caller
// can tell an address that never took a byte from one that holds some; a service that answers
// the question for its count but takes no piece ends the upload after its attempts.
TEST_F(UploadTest, AFailedUploadSaysTheMostTheServiceSaidItHolds) {
    struct Case {
        const char* what;
        int64_t held_before;  // bytes the service holds at the address before the call
        bool ask;             // the address was used before
        pvlocal::RequestMatch failing;
        int64_t fail_from;  // the failures begin once this many bytes were sent (0: at once)
        // Expected result through the count pointer: -1 when the service never answered the
        // question, 0 when it answered that it holds nothing, otherwise the highest count it
        // confirmed.
        int64_t count;
    };
    const Case cases[] = {
        {"the question for the count fails", 0, true, {"GET", "", "/upload", ""}, 0, -1},
        {"nothing held, every piece fails", 0, true, {"PUT", "", "/upload", ""}, 0, 0},
        {"a piece held, the next ones fail", kMiB, true, {"PUT", "", "/upload", ""}, 0, kMiB},
        {"a piece confirmed in the call, then failures",
         0,
         false,
         {"PUT", "", "/upload", ""},
         kMiB + 1,
         kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the preparing send below: the case before leaves a rule that fails
        // every matching request, and it would break that send too.
        Service().Faults().Clear();
        MakeFile("counted.bin", 3 * kMiB);
        UploadInfo info;
        ASSERT_EQ(Api().UploadGetInfo(Session(), 0, &info).GetResult(), libpvapi::LIBPVAPI_OK);
        Options options;
        options.info = &info;
        if (c.held_before > 0) {
            // Stops 1,000 bytes into the second piece, so exactly the first piece, the 1 MiB in
            // the table, is held when the examined call starts.
            int64_t stop_at = c.held_before + 1000;
            Options before = options;
            before.callback = StopAt;
            before.user = &stop_at;
            ASSERT_EQ(Send("counted.bin", before).GetMessage(), "file paused ok");
        }
        // Switches the failures on from inside the transfer, which allows a piece to be confirmed
        // first. The set flag keeps later progress reports from adding the same rule again.
        struct Failing {
            pvtest::TransferFixture* fixture;
            pvlocal::RequestMatch match;
            int64_t from;
            bool set = false;
            static int32_t Callback(void* user, int64_t, int64_t done) {
                auto& failing = *static_cast<Failing*>(user);
                if (!failing.set && done >= failing.from) {
                    failing.set = true;
                    failing.fixture->Service().Faults().FailNext(500, pvlocal::kEveryRequest, failing.match);
                }
                return 0;
            }
        } failing{this, c.failing, c.fail_from};
        // Failures meant to begin at once are installed before the call, since the question for
        // the count goes out before any data and no progress report could come early enough.
        // Marking the flag stops the callback from installing them a second time.
        if (c.fail_from == 0) {
            failing.set = true;
            Service().Faults().FailNext(500, pvlocal::kEveryRequest, c.failing);
        }
        const int pauses = Pauses();
        // A value the call is not expected to report, so an output that was never written cannot
        // pass for -1, the mark for an unknown count.
        int64_t count = -2;
        // Called directly because Send does not pass on the count pointer.
        const ResultInfo result =
            Api().UploadFile(Session(), "counted.bin", Temp().Path() + "/", "", "", "", "", "", false, true,
                             "", 0, 0, 0, Failing::Callback, &failing, &info, nullptr, c.ask, &count);
        EXPECT_NE(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_EQ(count, c.count) << result.GetLog();
        // An answer to the question that does not move the count on gives no attempt back.
        EXPECT_LE(Pauses() - pauses, 3);
    }
    Service().Faults().Clear();
}

TEST_F(UploadTest, A409IsRetriedAfterAResumeQuery) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "in pieces" : "whole");
        Service().ClearRequests();
        MakeFile("conflict.bin", 2 * kMiB);
        // Only the first PUT is refused, and it starts at byte 0. The query that must follow shows
        // that a retry does not take even the start of the file for granted.
        Service().Faults().FailNext(409, 1, {"PUT", "", "/upload", ""});
        Options options;
        options.chunked = chunked;
        const ResultInfo result = Send("conflict.bin", options);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        const std::vector<std::string> kinds = UploadRequestKinds();
        ASSERT_GE(kinds.size(), 3u);
        EXPECT_EQ(kinds[0], "PUT");
        EXPECT_EQ(kinds[1], "GET") << "the retry after a 409 asks first";
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
    }
}

TEST_F(UploadTest, AnExpiredAddressEndsTheUploadWithoutRetry) {
    MakeFile("late.bin", 2 * kMiB);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "in pieces" : "whole");
        UploadInfo info;
        ASSERT_EQ(Api().UploadGetInfo(Session(), 0, &info).GetResult(), libpvapi::LIBPVAPI_OK);
        // Expired after the address was fetched, so the call begins with an address that looks
        // usable and learns of the expiry from the answer to its first request.
        Service().WithModel([](ServiceModel& model) { model.Transfers().ExpireAllUploads(); });
        Service().ClearRequests();
        Options options;
        options.chunked = chunked;
        options.info = &info;
        const ResultInfo result = Send("late.bin", options);
        EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
        // The status is -1 although the server did answer; the 416 can be read only from the
        // message.
        EXPECT_EQ(result.GetHTTPStatus(), -1);
        EXPECT_EQ(result.GetMessage(), "upload link expired\n -> Server responded with error code 416");
        // One request in total means neither a second attempt nor a query for the count, since an
        // expired address cannot recover.
        EXPECT_EQ(FileServerRequests().size(), 1u);
    }
}

TEST_F(UploadTest, AServiceThatNeverAdvancesCannotHoldTheLoop) {
    struct Case {
        const char* what;
        UploadBehaviour behaviour;
        std::string message_part;
    };
    // The two ways an answered piece can fail to advance the upload: a count that stays at 0, and
    // a reply that holds no count at all.
    UploadBehaviour stuck;
    stuck.stuck = true;
    UploadBehaviour no_number;
    no_number.reply_without_number = true;
    const Case cases[] = {
        {"count never moves", stuck, "Upload makes no progress: the service holds 0 of 3145728 bytes"},
        {"reply without a number", no_number, "Response from server: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Behave(c.behaviour);
        Service().ClearRequests();
        MakeFile("stuck.bin", 3 * kMiB);
        const ResultInfo result = Send("stuck.bin", Options());
        EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
        EXPECT_NE(result.GetMessage().find(c.message_part), std::string::npos) << result.GetMessage();
        // Three pieces, each a used attempt, and no retry of the whole transfer.
        EXPECT_EQ(PutRanges().size(), 3u);
        // No pause means that the pieces without progress did not pass for a lost connection,
        // which would have started the retry with its waiting time.
        EXPECT_EQ(Pauses(), 0);
    }
}

TEST_F(UploadTest, AddressFieldsAreEncodedAndNeverDoubled) {
    MakeFile("name with & and =.bin", 5000);
    UploadInfo info;
    ASSERT_EQ(Api().UploadGetInfo(Session(), 0, &info).GetResult(), libpvapi::LIBPVAPI_OK);
    EXPECT_EQ(info.max_file_size, pvlocal::TransferModel::kDefaultMaxFileSize);
    EXPECT_FALSE(info.upload_identifier.empty());
    // A field name that merely contains "&password" keeps the password field out.
    info.url += "&password_hint=x";
    Service().ClearRequests();
    Options options;
    options.info = &info;
    options.description = "a & b = c";
    options.password = "secret";
    const ResultInfo result = Send("name with & and =.bin", options);
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    const std::vector<pvlocal::RecordedRequest> requests = FileServerRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The parameters are compared as the service parsed them. Sent unencoded, the name would have
    // ended at its first "&" and the rest would have been read as another field.
    EXPECT_EQ(requests[0].Param("userfile"), "name with & and =.bin");
    EXPECT_EQ(requests[0].Param("description"), "a & b = c");
    EXPECT_EQ(requests[0].Param("UPLOAD_IDENTIFIER"), info.upload_identifier);
    EXPECT_EQ(requests[0].Param("notify_uploader"), "0");
    EXPECT_FALSE(requests[0].HasParam("password"));
    // The password was left out of the address, and the log must not mention it in any other way.
    EXPECT_EQ(result.GetLog().find("secret"), std::string::npos);
}

TEST_F(UploadTest, AFailedAddressRequestIsReturnedAndNothingIsSent) {
    MakeFile("f.bin", 100);
    const ResultInfo result =
        Api().UploadFile("no-such-session", "f.bin", Temp().Path() + "/", "", "", "", "", "", false, true, "",
                         0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The service's own error code comes through unchanged instead of becoming a general transfer
    // error.
    EXPECT_EQ(result.GetResult(), pvlocal::errors::kInvalidSession);
    // The recorded request is the one for the address, which identifies the step that failed.
    EXPECT_NE(result.GetRequest().find("?method=upload.getInfo"), std::string::npos);
    EXPECT_TRUE(FileServerRequests().empty());
}

TEST_F(UploadTest, AnUploadAddressThatIsNotHttpsIsRefusedBeforeAByteIsRead) {
    // A local file the service's address names; nothing may be written to it.
    const std::string chosen = Temp().Write("chosen.txt", "kept as it is\n");
    struct Case {
        const char* name;
        std::string address;   // the upload address upload.getInfo names
        std::string redirect;  // where the file server sends the upload ("": nowhere)
        std::string message;   // part of the error
    };
    const std::string port = std::to_string(Port());
    // The "#" at the end of the first address turns anything appended to it into a fragment, so
    // the path would still name the local file. The last two rows leave the address alone and have
    // the file server answer the PUT with a redirect.
    const Case cases[] = {
        {"local file", "file://" + chosen + "#", "", "Upload address refused"},
        {"plain http", "http://fs1.localhost:" + port + "/upload?u=plain", "", "Upload address refused"},
        {"ftp", "ftp://127.0.0.1:" + port + "/chosen.txt", "", "Upload address refused"},
        {"no address at all", "fs1.localhost/upload", "", "Upload address refused"},
        {"redirect to plain http", "", "http://fs2.localhost:" + port + "/upload?u=x", "redirect outside: "},
        {"redirect to a local file", "", "file://" + chosen, "redirect outside: "},
    };
    MakeFile("secret.bin", 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, so that damage done in one case is not reported against the
        // next.
        Temp().Write("chosen.txt", "kept as it is\n");
        Service().Faults().Clear();
        Service().ClearRequests();
        if (!c.address.empty()) {
            // Replaces the next upload.getInfo answer only, with a size limit of 0, so that the
            // address is the sole reason for a refusal.
            Service().Faults().AnswerNext(
                200,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result status=\"ok\"><upload url=\"" + c.address +
                    "\" max_file_size=\"0\" upload_identifier=\"id1\" extra_info=\"x\"/></result>",
                "text/xml", 1, {"", "", "", "upload.getInfo"});
        }
        if (!c.redirect.empty()) {
            Service().Faults().RedirectNext(302, c.redirect, 1, {"PUT", "", "/upload", ""});
        }
        Options options;
        // Sent whole, because pieces treat a redirect as a failed piece and report it with a
        // different message.
        options.chunked = false;
        const ResultInfo result = Send("secret.bin", options);
        EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER) << result.GetMessage();
        EXPECT_NE(result.GetMessage().find(c.message), std::string::npos) << result.GetMessage();
        EXPECT_EQ(pvtest::ReadFileBytes(chosen), "kept as it is\n");
        for (const pvlocal::RecordedRequest& request : FileServerRequests()) {
            // For a bad address the first half of the condition is false, so any request seen at a
            // file server fails the test. For a redirect the first host may be contacted, but not
            // the target.
            EXPECT_TRUE(!c.redirect.empty() && request.host == "fs1.localhost")
                << "only the service's own https address may receive the file: " << request.host;
        }
    }
    Service().Faults().Clear();
}

TEST_F(UploadTest, TheFolderPathNamesTheFileUnlessItEndsWithASeparator) {
    const std::string path = MakeFile("real.bin", 2000);
    struct Case {
        std::string file_name;
        std::string folder_path;
    };
    // The second row gives a display name that exists nowhere on disk, so the upload can succeed
    // only if the folder path is used as the file and the name merely sent along.
    const Case cases[] = {
        {"real.bin", Temp().Path() + "/"},
        {"shown-name.bin", path},  // the whole local path; the name is only sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder_path);
        Service().ClearRequests();
        const ResultInfo result =
            Api().UploadFile(Session(), c.file_name, c.folder_path, "", "", "", "", "", false, false, "", 0,
                             0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
        EXPECT_EQ(FileServerRequests().at(0).Param("userfile"), c.file_name);
        EXPECT_TRUE(Stored(result.GetID()) == m_data);
    }
}

TEST_F(UploadTest, AFinalReplyWithoutALineFeedGivesTheRestAsTheId) {
    UploadBehaviour bare;
    bare.bare_final_reply = true;
    Behave(bare);
    MakeFile("bare.bin", 5000);
    const ResultInfo result = Send("bare.bin", Options());
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    EXPECT_EQ(result.GetID().size(), 8u) << result.GetID();
    // The transport ends every reply text with a line feed, which ends the id too.
    EXPECT_EQ(result.GetMessage(), "file_id=" + result.GetID() + "\n");
    EXPECT_TRUE(Stored(result.GetID()) == m_data);
}

TEST_F(UploadTest, AFinalReplyCountsOnlyWithAFileIdLineOfLettersAndDigits) {
    struct Case {
        const char* what;
        std::string reply;
        std::string id;  // empty: the upload fails
    };
    // The id counts only where "file_id=" begins a line and is followed by letters and digits up
    // to the line's end. In the page the text stands in the middle of a line, and in the row with
    // "\r\n" the carriage return must not become part of the id.
    const Case cases[] = {
        {"no file id at all", "upload done\n", ""},
        {"an empty id followed by a line", "file_id=\nABCDEF12\n", ""},
        {"an id echoed inside a page", "<html><a href=\"?file_id=ABCDEF12\">x</a></html>", ""},
        {"an id of other characters", "file_id=AB-12/x\n", ""},
        {"an id up to the line end", "file_id=ABCDEF12\r\nbandwidth_left=5\n", "ABCDEF12"},
        {"an id on a later line", "status=ok\nfile_id=QWERTY99\n", "QWERTY99"},
    };
    MakeFile("reply.bin", 3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Service().Faults().Clear();
        // Applied to every PUT, so a retry gets the same text and cannot succeed with a genuine
        // reply. The service stores nothing here, which is why the test checks the id and not the
        // contents.
        Service().Faults().AnswerNext(200, c.reply, "text/plain", pvlocal::kEveryRequest,
                                      {"PUT", "", "/upload", ""});
        const ResultInfo result = Send("reply.bin", Options());
        if (c.id.empty()) {
            EXPECT_NE(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
            EXPECT_TRUE(result.GetID().empty()) << result.GetID();
        } else {
            ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
            EXPECT_EQ(result.GetID(), c.id);
            EXPECT_EQ(result.GetHTTPStatus(), 200);
        }
    }
    Service().Faults().Clear();
}

TEST_F(UploadTest, ARedirectAnswerToAPieceFailsThatPiece) {
    struct Case {
        int redirects;  // answers to PUTs that are redirects
        bool arrives;
    };
    // One redirect costs a single piece, which is sent again and arrives; redirects without end
    // use up the attempts and the upload fails.
    const Case cases[] = {{1, true}, {pvlocal::kEveryRequest, false}};
    MakeFile("moved.bin", 3 * kMiB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirects);
        Service().Faults().Clear();
        Service().ClearRequests();
        Service().Faults().RedirectNext(302, HostUrl("fs2") + "/elsewhere", c.redirects,
                                        {"PUT", "", "/upload", ""});
        const ResultInfo result = Send("moved.bin", Options());
        if (c.arrives) {
            ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
            EXPECT_TRUE(Stored(result.GetID()) == m_data);
        } else {
            EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
            EXPECT_NE(result.GetMessage().find("Upload piece answered with a redirect: HTTP status 302"),
                      std::string::npos)
                << result.GetMessage();
        }
        // Looks at the requests of all hosts, not just the file servers' list, so a followed
        // redirect would be found wherever it went.
        for (const pvlocal::RecordedRequest& request : Service().Requests()) {
            EXPECT_NE(request.path, "/elsewhere") << "a piece followed a redirect";
        }
    }
    Service().Faults().Clear();
}

TEST_F(UploadTest, AReplyThatNeverComesIsRetriedLikeACut) {
    // Starts from the current settings and changes one, so the fixture's other timings stay as
    // they are. The limit of one second lets the held reply count as a failure soon.
    libpvapi::core::Timing timing = Api().GetTiming();
    timing.file_stall_limit = std::chrono::seconds(1);
    Api().SetTiming(timing);
    MakeFile("held.bin", 5000);
    // The service takes every byte, then holds its final reply.
    Service().Faults().StallNext(1, {"PUT", "", "/upload", ""}, 0);
    const ResultInfo result = Send("held.bin", Options());
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    EXPECT_TRUE(Stored(result.GetID()) == m_data);
    // One pause stands for one retry: the stalled attempt was given up and the second one
    // completed the upload.
    EXPECT_EQ(Pauses(), 1);
}

TEST_F(UploadTest, AFailedSessionLessUploadIsAFailure) {
    MakeFile("anon.bin", 3000);
    // Fails only one PUT, so a retry would have succeeded; the error below therefore also shows
    // that there was none.
    Service().Faults().FailNext(416, 1, {"PUT", "", "/upload", ""});
    libpvapi::AnonymousUploadResult record;
    const ResultInfo result = Api().AnonymousUploadFile(PV_API_KEY, "anon.bin", Temp().Path() + "/", &record,
                                                        "", "", "", false, 0, nullptr, nullptr);
    EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
    EXPECT_EQ(result.GetMessage(), "upload link expired\n -> Server responded with error code 416");
    // The record must not carry an id after a failure, since a caller may read it without looking
    // at the result.
    EXPECT_TRUE(record.file_id.empty());
    // The record is required: without it the call is refused as a bad argument, even though the
    // injected failure is used up by now.
    EXPECT_EQ(Api()
                  .AnonymousUploadFile(PV_API_KEY, "anon.bin", Temp().Path() + "/", nullptr, "", "", "",
                                       false, 0, nullptr, nullptr)
                  .GetResult(),
              libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT);
}

TEST_F(UploadTest, SessionLessUploadFillsItsRecord) {
    MakeFile("anon.bin", 3000);
    libpvapi::AnonymousUploadResult record;
    const ResultInfo result = Api().AnonymousUploadFile(PV_API_KEY, "anon.bin", Temp().Path() + "/", &record,
                                                        "", "", "", false, 0, nullptr, nullptr);
    ASSERT_EQ(result.GetResult(), libpvapi::LIBPVAPI_OK) << result.GetMessage();
    EXPECT_EQ(record.file_id.size(), 8u);
    // The id is available in two places, the result and the record, and both must name the same
    // file.
    EXPECT_EQ(result.GetID(), record.file_id);
    EXPECT_NE(record.download_url.find("/file/" + record.file_id), std::string::npos);
    EXPECT_FALSE(record.delete_url.empty());
    EXPECT_TRUE(Stored(record.file_id) == m_data);
}

TEST_F(UploadTest, SecretsInAFailedUploadsReplyStayOutOfItsMessageAndLog) {
    struct Case {
        const char* what;
        int status;
    };
    // The two rows cover both ways a reply's text can get into an error: through the report of an
    // HTTP error and through the report of a 200 reply that carries no file id.
    const Case cases[] = {{"an error status", 403}, {"a reply that is not a final one", 200}};
    MakeFile("secret.bin", 3000);
    Options options;
    options.password = "upload-pw-sent";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Service().Faults().Clear();
        // Every PUT gets this reply, so each attempt adds its own traces to the log and all of
        // them are covered by the search below.
        Service().Faults().AnswerNext(c.status, "<file id=\"x\" password=\"echoed-pw\"/>", "text/xml",
                                      pvlocal::kEveryRequest, {"PUT", "", "/upload", ""});
        const ResultInfo result = Send("secret.bin", options);
        EXPECT_NE(result.GetResult(), libpvapi::LIBPVAPI_OK);
        // One secret comes from the server's reply and the other was sent by the caller; neither
        // may show in the message or the log.
        for (const std::string& secret : {std::string("echoed-pw"), options.password}) {
            EXPECT_EQ(result.GetMessage().find(secret), std::string::npos) << result.GetMessage();
            EXPECT_EQ(result.GetLog().find(secret), std::string::npos) << result.GetLog();
        }
    }
    Service().Faults().Clear();
}

}  // namespace
