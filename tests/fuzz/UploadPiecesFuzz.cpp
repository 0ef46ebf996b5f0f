// The service's replies to the pieces of a chunked upload: the count of bytes it holds, the piece size
// it wants, or its final reply. Promise: no reply makes the judgement throw, and a piece that did not
// fail is followed by one of at least one byte and at most the largest piece, from an offset that is
// not negative.
//
// Input: 12 control bytes (the piece's offset and size; shorter inputs are padded with zeros), then the
// reply text (header lines, an empty line, the body).
#include <string>

#include "FuzzSupport.h"
#include "libpvapicore.h"
#include "pvtransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace libpvapi::core;
    std::string control = pvfuzz::Bytes(data, std::min<size_t>(size, 12));
    control.resize(12, '\0');
    const std::string reply = size > 12 ? pvfuzz::Bytes(data + 12, size - 12) : std::string();
    uint64_t offset = 0;
    for (int i = 0; i < 8; ++i) {
        offset |= static_cast<uint64_t>(static_cast<unsigned char>(control[static_cast<size_t>(i)]))
                  << (8 * i);
    }
    offset &= 0x7fffffffffffffffULL;
    uint32_t piece = 0;
    for (int i = 8; i < 12; ++i) {
        piece |= static_cast<uint32_t>(static_cast<unsigned char>(control[static_cast<size_t>(i)]))
                 << (8 * (i - 8));
    }
    // The piece sizes the loop uses: between the smallest piece (or a gap the service named) and the largest.
    const int64_t piece_size = 1 + static_cast<int64_t>(piece % kLargestPiece);
    const std::size_t marker = reply.find("\r\n\r\n");
    const std::string body = marker == std::string::npos ? std::string() : reply.substr(marker + 4);
    const PieceVerdict verdict = JudgePieceReply(reply, body, static_cast<int64_t>(offset), piece_size);
    if (!verdict.failed && !verdict.final_reply) {
        pvfuzz::Require(verdict.piece_size >= 1 && verdict.piece_size <= kLargestPiece,
                        "the next piece holds at least one byte and at most the largest piece");
        pvfuzz::Require(verdict.offset >= 0, "the next piece starts at an offset that is not negative");
        pvfuzz::Require(verdict.confirmed >= 0, "a count the service holds is not negative");
    }
    return 0;
}
