// The transport's judgement of one attempt: what a reply (status, header lines, body, Content-Range,
// Location, a resume query's count) and the attempt's facts make of it — the final result, a redirect
// followed, a resumption or a retry — and whether a download's body may reach its file. Promise: no reply
// text makes the judgement throw, and what follows an attempt never has more attempts or redirects than
// it had.
//
// Input: a block of 24 control bytes (shorter inputs are padded with zeros), then the texts of the reply
// separated by zero bytes: the header lines, the body, the request's address, a text the attempt already
// holds.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "libpvapicore.h"
#include "pvtransport.h"

namespace {

using namespace libpvapi::core;
using libpvapi::kToEndOfFile;

constexpr std::size_t kControl = 24;

class Control {
public:
    explicit Control(const std::string& bytes) : m_bytes(bytes.substr(0, kControl)) {
        m_bytes.resize(kControl, '\0');
    }
    unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(m_bytes[at]); }
    bool Bit(std::size_t at, int bit) const { return ((Byte(at) >> bit) & 1) != 0; }
    uint32_t Word(std::size_t at) const {
        return Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | static_cast<uint32_t>(Byte(at + 3)) << 24;
    }

private:
    std::string m_bytes;
};

// libcurl's codes that the judgement tells apart, and a few others.
int32_t Code(unsigned selector) {
    static const int32_t kCodes[] = {CURLE_OK,
                                     CURLE_HTTP_RETURNED_ERROR,
                                     CURLE_ABORTED_BY_CALLBACK,
                                     CURLE_OPERATION_TIMEDOUT,
                                     CURLE_PEER_FAILED_VERIFICATION,
                                     CURLE_WRITE_ERROR,
                                     CURLE_PARTIAL_FILE,
                                     CURLE_COULDNT_CONNECT,
                                     CURLE_RECV_ERROR,
                                     -1};
    constexpr unsigned kCount = sizeof kCodes / sizeof kCodes[0];
    return selector < kCount ? kCodes[selector] : static_cast<int32_t>(selector);
}

FILE* ScratchFile() {
    static FILE* const file = std::tmpfile();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = pvfuzz::Bytes(data, size);
    const Control control(input);
    std::vector<std::string> texts;
    std::string rest = input.size() > kControl ? input.substr(kControl) : std::string();
    for (int i = 0; i < 4; ++i) {
        std::string text;
        pvfuzz::SplitAtZero(rest, text, rest);
        texts.push_back(text);
    }
    const std::string& headers = texts[0];
    const std::string& body = texts[1];
    const std::string url = texts[2].empty() ? std::string("https://fs1.localhost/dl/t/f.bin") : texts[2];

    TransportSettings settings;
    settings.service_domain = "localhost";

    TransferRequest request;
    request.url = url;
    request.upload = control.Bit(0, 0);
    request.chunked = control.Bit(0, 2);
    request.resume_query = control.Bit(0, 3);
    request.offset_confirmed = control.Bit(0, 4);
    request.attempts = static_cast<int>(control.Byte(1) % 4);
    request.offset = control.Word(2);
    request.length = request.upload ? static_cast<int64_t>(control.Word(6) % 4096) : 0;
    request.last = control.Bit(0, 5) ? kToEndOfFile : static_cast<int64_t>(request.offset + control.Word(6));
    request.expected_size = control.Bit(0, 6) ? -1 : static_cast<int64_t>(control.Word(10));
    FILE* file = control.Bit(0, 1) ? ScratchFile() : nullptr;
    if (file != nullptr) {
        // The part file as a cut-off attempt leaves it.
        std::fflush(file);
        (void)!ftruncate(fileno(file), 0);
        std::fseek(file, 0, SEEK_SET);
        const std::string written(control.Byte(14) % 64, 'w');
        std::fwrite(written.data(), 1, written.size(), file);
        request.file = file;
    }

    Attempt attempt;
    attempt.url = url;
    attempt.resume_query = control.Bit(0, 7);
    attempt.code = Code(control.Byte(15));
    attempt.status = static_cast<long>(control.Byte(16) | (control.Byte(17) & 3) << 8);
    attempt.file_size = control.Bit(18, 0) ? -1 : static_cast<int64_t>(control.Word(10));
    attempt.upload_length = control.Bit(18, 1) ? -1 : static_cast<curl_off_t>(control.Word(19));
    attempt.content_length = control.Bit(18, 2) ? -1 : static_cast<curl_off_t>(body.size());
    attempt.chunked_reply = control.Bit(18, 3);
    attempt.no_retry = control.Bit(18, 4);
    attempt.progress.go_on = !control.Bit(18, 5);
    attempt.progress.timed_out = control.Bit(18, 6);
    attempt.text = texts[3];
    TransferData& transfer = attempt.data;
    transfer.upload = request.upload;
    transfer.file = file;
    transfer.headers = headers;
    transfer.buffer = control.Bit(18, 7) ? body : headers + body;
    transfer.file_bytes = control.Byte(23) % 80;
    transfer.read_limit = static_cast<uint64_t>(request.length);
    transfer.write_failed = control.Bit(1, 2) && control.Bit(1, 3);
    transfer.cap_exceeded = control.Bit(1, 4) && control.Bit(1, 5);
    transfer.body_to_file = true;
    transfer.ranged = IsRanged(request);
    transfer.range_start = request.offset;
    transfer.range_last = request.upload ? -1 : request.last;
    transfer.expected_size = request.upload ? -1 : request.expected_size;
    if (file != nullptr && !request.upload) {
        JudgeDownloadBody(transfer, attempt.status);
    }

    const int hops = static_cast<int>(control.Byte(1) >> 4);
    const Step step = JudgeAttempt(settings, request, attempt, url, hops);
    if (step.again) {
        pvfuzz::Require(step.next.attempts <= kAttempts,
                        "a further attempt has no more attempts than a first one");
        pvfuzz::Require(step.hops_left <= hops, "a followed redirect uses one of the redirects left");
        pvfuzz::Require(step.hops_left >= 0, "no redirect is followed when none is left");
    }
    return 0;
}
