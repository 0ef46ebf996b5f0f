// The piece loop of a chunked upload: each piece goes out with its Content-Range, the service answers
// with the byte count it holds (and the gap it wants next); the piece size grows while pieces arrive
// whole and shrinks when they do not, and the last piece goes out as a plain upload.
#include "pvtransport.h"

namespace libpvapi {
namespace core {

namespace {

// True when the body of a reply text begins (after white space) with a decimal number.
bool BodyBeginsWithNumber(const std::string& reply) {
    const std::size_t marker = reply.find("\r\n\r\n");
    if (marker == std::string::npos) {
        return false;
    }
    std::size_t pos = reply.find_first_not_of(" \t\r\n", marker + 4);
    if (pos != std::string::npos && (reply[pos] == '-' || reply[pos] == '+')) {
        ++pos;
    }
    return pos < reply.size() && std::isdigit(static_cast<unsigned char>(reply[pos])) != 0;
}

// What the write, header, read and seek callbacks share for one request.

// Ends the attempt at once: the request cannot be made as it stands.
bool Unsendable(Attempt& attempt, const std::string& why) {
    attempt.code = -1;
    attempt.text = why;
    attempt.no_retry = true;
    return true;
}

}  // namespace

PieceVerdict JudgePieceReply(const std::string& reply, const std::string& body, int64_t offset,
                             int64_t piece_size) {
    PieceVerdict verdict;
    verdict.offset = offset;
    verdict.piece_size = piece_size;
    const std::size_t marker = reply.find("\r\n\r\n");
    if (marker == std::string::npos) {
        verdict.log = "\nCan't find marker!\n";
        verdict.failed = true;
        return verdict;
    }
    if (IsFinalUploadReply(body)) {
        verdict.log = "\nFinal reply to a piece\n";
        verdict.final_reply = true;
        return verdict;
    }
    verdict.log = "\nMarker/Number: " + MaskSecrets(reply.substr(marker + 4)) + "\n";
    if (!BodyBeginsWithNumber(reply)) {
        verdict.log += "No number in the reply to a piece\n";
        verdict.failed = true;
        return verdict;
    }
    const int64_t confirmed = NumberAfterHeaders(reply);
    const int64_t gap = SecondLineNumber(reply);
    // Computed so that no count the service names can overflow it.
    const int64_t expected = offset > INT64_MAX - piece_size ? INT64_MAX : offset + piece_size;
    verdict.confirmed = confirmed;
    verdict.log += "\nReturned number: " + Decimal(confirmed) + " Expected: " + Decimal(expected) + "\n";
    if (gap > 0) {
        verdict.log += "\nReturned gap size number: " + Decimal(gap) + "\n";
    }
    if (confirmed == expected) {
        verdict.piece_size =
            std::min<int64_t>(static_cast<int64_t>(static_cast<float>(piece_size) * 1.5f), kLargestPiece);
        verdict.offset = confirmed;
    } else if (confirmed >= 0 && confirmed < expected) {
        verdict.piece_size =
            std::max<int64_t>(static_cast<int64_t>(static_cast<float>(piece_size) / 1.5f), kSmallestPiece);
        verdict.offset = confirmed;
    } else if (confirmed > expected) {
        verdict.offset = confirmed;
    } else {
        verdict.failed = true;
        return verdict;
    }
    if (gap > 0 && gap < verdict.piece_size) {
        verdict.piece_size = gap;
    }
    return verdict;
}

bool RunPieces(const TransportSettings& settings, TransferRequest& request, Attempt& attempt,
               int64_t piece_size) {
    int attempts_left = kAttempts;
    CURL* handle = attempt.handle.get();
    const int64_t file_size = attempt.file_size;
    // The highest count the service confirmed; only a piece that moves it on gives the attempts
    // back, so a service that never advances cannot keep the loop going for ever.
    int64_t confirmed_most = static_cast<int64_t>(request.offset);
    for (;;) {
        int64_t offset = static_cast<int64_t>(request.offset);
        std::string why;
        auto prepare = [&](bool piece, int64_t length) {
            curl_easy_reset(handle);
            attempt.data.file_bytes = 0;
            attempt.data.piece = false;
            attempt.data.read_limit = request.length > 0 ? static_cast<uint64_t>(request.length) : 0;
            attempt.progress.base_offset = offset;
            attempt.progress.last_done = 0;
            attempt.progress.stall_start = 0;
            attempt.progress.window_start = 0;
            attempt.progress.start_reported = false;
            attempt.progress.held_answer = 0;
            return SetupHandle(handle, settings, request, attempt, static_cast<uint64_t>(offset), length,
                               piece, &why);
        };
        if (file_size - offset < piece_size) {
            // The last piece goes out as a whole upload; when everything was confirmed already, the
            // final bytes are sent again so that the service answers with its final reply.
            if (offset >= file_size) {
                offset = file_size > kLastPieceBackOff ? file_size - kLastPieceBackOff : 0;
            }
            request.offset = static_cast<uint64_t>(offset);
            if (!prepare(false, request.length)) {
                return Unsendable(attempt, why);
            }
            return false;
        }
        request.log += "libpvapi::core::upload::chunked\n";
        if (!prepare(true, piece_size)) {
            return Unsendable(attempt, why);
        }
        const CURLcode code = curl_easy_perform(handle);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (attempt.data.source_short) {
            // The file no longer holds what was announced: no piece can go out whole.
            attempt.code = code;
            attempt.status = status;
            return true;
        }
        const std::string& reply = attempt.data.buffer;
        request.log += "\nReturned: " + Decimal(status) + " File size: " + Decimal(file_size) +
                       " Resume point: " + Decimal(offset) + " Chunk size: " + Decimal(piece_size) +
                       " Retries: " + Decimal(attempts_left) + "\n Result: " +
                       (reply.empty() ? std::string("NULL internal data in chunk info") : MaskSecrets(reply));
        // A piece is never redirected: the service names where the rest goes only in its reply to the
        // upload address, so a redirect here means the piece did not arrive.
        const bool redirected = status >= 300 && status < 400;
        if ((status > 200 && !redirected) || (code == CURLE_ABORTED_BY_CALLBACK && !attempt.progress.go_on)) {
            // An error status or a user stop: this reply is judged as the final one.
            attempt.code = code;
            attempt.status = status;
            if (status == 409) {
                curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &attempt.upload_length);
            }
            request.log += "\n";
            return true;
        }
        bool failed = code != CURLE_OK || redirected;
        bool stalled = false;
        if (redirected) {
            request.log += "\nRedirect answer to a piece\n";
        } else if (!failed) {
            const PieceVerdict verdict = JudgePieceReply(reply, ReplyBody(attempt), offset, piece_size);
            request.log += verdict.log;
            if (verdict.final_reply) {
                // The service took this piece as the end of the upload: its reply is the final one.
                attempt.code = CURLE_OK;
                attempt.status = status;
                return true;
            }
            failed = verdict.failed;
            if (!failed) {
                request.service_count = std::max(request.service_count, verdict.confirmed);
                offset = verdict.offset;
                piece_size = verdict.piece_size;
                if (verdict.confirmed > confirmed_most) {
                    confirmed_most = verdict.confirmed;
                    attempts_left = kAttempts;
                } else {
                    stalled = true;
                }
            }
        }
        if (stalled) {
            // The service holds no more than before: this piece used up an attempt.
            request.log += "\nNo progress: the service holds " + Decimal(offset) + " bytes\n";
            if (--attempts_left == 0) {
                attempt.code = -1;
                attempt.status = status;
                attempt.text = "Upload makes no progress: the service holds " + Decimal(offset) + " of " +
                               Decimal(file_size) + " bytes";
                attempt.no_retry = true;
                return true;
            }
        }
        if (failed) {
            request.log += "\nError on curl chunked perform: " + Decimal(code) + "\n";
            piece_size = std::max<int64_t>(static_cast<int64_t>(static_cast<float>(piece_size) / 1.5f),
                                           kSmallestPiece);
            if (--attempts_left == 0) {
                attempt.code = code != CURLE_OK ? static_cast<int32_t>(code) : -1;
                attempt.status = status;
                if (redirected) {
                    attempt.text = "Upload piece answered with a redirect: HTTP status " + Decimal(status);
                } else if (code == CURLE_OK) {
                    attempt.text = reply.empty() ? std::string("Can't find marker!") : reply;
                }
                attempt.no_retry = true;
                return true;
            }
        }
        request.log += "\n";
        request.offset = static_cast<uint64_t>(offset);
    }
}

}  // namespace core
}  // namespace libpvapi
