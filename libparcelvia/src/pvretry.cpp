// The retry policy: after each attempt, whether the transfer is done, follows a redirect, goes on from
// where the service stands, or tries again (after the pause) from where the last attempt ended.
#include <unistd.h>

#include "pvtransport.h"

namespace libpvapi {
namespace core {

namespace {

Step Again(TransferRequest next, int hops_left, bool pause_first) {
    Step step;
    step.again = true;
    step.pause_first = pause_first;
    step.next = std::move(next);
    step.hops_left = hops_left;
    return step;
}

}  // namespace

Step JudgeAttempt(const TransportSettings& settings, TransferRequest request, Attempt& attempt,
                  const std::string& original_url, int hops_left) {
    const bool has_file = HasFile(request);
    const std::string direction = DirectionText(request);
    std::string& text = attempt.text;
    const std::string body = ReplyBody(attempt);
    bool new_link = false;
    bool refused_outside = false;
    bool expired = false;

    // The local file failed the transfer: its reason is the whole story.
    const bool local_failure = attempt.data.write_failed || attempt.data.source_short;

    // The reply (or why there is none).
    if (attempt.data.write_failed) {
        text = WriteFailureText(attempt.data);
    } else if (attempt.data.source_short) {
        text = SourceShortText(attempt.data);
    } else if (!attempt.data.refusal.empty()) {
        attempt.code = -1;
        text = attempt.data.refusal;
    } else if (text.empty()) {
        if (attempt.code != CURLE_OK) {
            text = FailureText(attempt);
        } else {
            text = attempt.data.buffer;
        }
    }
    if (attempt.code == CURLE_OK && attempt.resume_query && !attempt.data.buffer.empty() &&
        attempt.status == 200 && Contains(text, "\r\n\r\n")) {
        // The service says how many bytes it holds (and the gap it wants): go on from there.
        int64_t held = std::max<int64_t>(NumberAfterHeaders(text), 0);
        const int64_t gap = SecondLineNumber(text);
        request.log += "libpvapi::core::api::content\n" + MaskSecrets(text) + "\n";
        request.log += "\nReturned size on check: " + Decimal(held) + "\n";
        request.log +=
            gap > 0 ? "\nReturned gap size number: " + Decimal(gap) + "\n" : "\nNo gap size number\n";
        // Only an answer that moves the count on gives the attempts back: a service that answers the
        // question but takes no piece cannot keep the transfer going for ever.
        const bool advanced = held > request.service_count;
        request.service_count = std::max(request.service_count, held);
        if (held >= attempt.file_size) {
            // Everything arrived: send the last bytes again so that the service gives its final reply.
            held = attempt.file_size > kLastPieceBackOff ? attempt.file_size - kLastPieceBackOff : 0;
        }
        TransferRequest next = request;
        next.attempts = advanced ? kAttempts : request.attempts;
        next.url = attempt.url;
        next.offset = static_cast<uint64_t>(held);
        next.piece_size = gap > 0 ? gap : 0;
        next.resume_query = false;
        next.offset_confirmed = true;
        return Again(std::move(next), hops_left, false);
    }
    text = (text.empty() ? std::string("No data on CURL output") : text) + "\n";
    request.log += "libpvapi::core::" + direction + MaskSecrets(text) + "\n";

    // A whole upload cut short on purpose by its length is complete.
    if (request.upload && attempt.code == CURLE_ABORTED_BY_CALLBACK && attempt.data.read_limit != 0 &&
        attempt.data.file_bytes == attempt.data.read_limit && attempt.progress.go_on &&
        !attempt.progress.timed_out) {
        attempt.code = CURLE_OK;
    }

    // Failures that cannot change by trying again end at once with their reason.
    if (attempt.code == CURLE_PEER_FAILED_VERIFICATION || attempt.data.cap_exceeded || local_failure ||
        attempt.data.out_of_memory || attempt.data.size_mismatch) {
        attempt.no_retry = true;
    }

    // Redirects and the upload's file-id test.
    const bool redirected = attempt.status >= 300 && attempt.status < 400;
    const bool final_reply = request.upload && IsFinalUploadReply(body);
    if (has_file && attempt.code == CURLE_OK) {
        if (redirected) {
            std::string location;
            if (!FindHeader(attempt.data.headers, "Location", &location) || location.empty()) {
                attempt.code = -1;
                text =
                    "Invalid location on HTTP response: no target in a " + Decimal(attempt.status) + " reply";
            } else if (hops_left <= 0) {
                attempt.code = -1;
                attempt.no_retry = true;
                text = "Too many redirects";
            } else {
                std::string why;
                if (!IsAcceptableRedirect(request.url, location, settings.service_domain, &why)) {
                    attempt.code = -1;
                    refused_outside = true;
                    text = MaskSecrets(kOutsideText + location);
                    request.log += text + ": " + MaskSecrets(location) + " " + why + "\n";
                } else {
                    const std::string target = ResolveRedirect(request.url, location);
                    CurlUrl parsed = ParseUrl(std::string(), target);
                    const std::string host =
                        parsed ? ToLower(UrlPart(parsed.get(), CURLUPART_HOST)) : std::string();
                    if (!request.upload && StartsWith(host, "www.")) {
                        attempt.code = -1;
                        new_link = true;
                        text = kNewLinkText;
                    } else {
                        TransferRequest next = request;
                        next.attempts = kAttempts;
                        next.url = target;
                        next.resume_query = attempt.resume_query;
                        next.offset_confirmed = false;
                        next.piece_size = 0;
                        return Again(std::move(next), hops_left - 1, false);
                    }
                }
            }
        } else if (request.upload && !final_reply) {
            text = "Empty or invalid server response: " + text;
            attempt.code = -1;
        }
    }

    // A download is whole only when its byte count matches what was announced.
    if (has_file && !request.upload && attempt.code == CURLE_OK && !redirected && attempt.data.body_to_file) {
        const std::string incomplete = IncompleteDownload(request, attempt);
        if (!incomplete.empty()) {
            attempt.code = -1;
            text = incomplete;
            request.log += "libpvapi::core::download::content\n" + incomplete + "\n";
        }
    }

    // Retries.
    const bool user_stop = attempt.code == CURLE_ABORTED_BY_CALLBACK && !attempt.progress.go_on;
    if (has_file && !request.upload && request.last != kToEndOfFile && attempt.code != CURLE_OK &&
        !user_stop && !attempt.progress.timed_out && attempt.data.body_to_file &&
        !attempt.data.write_failed &&
        static_cast<int64_t>(request.offset + attempt.data.file_bytes) == request.last + 1) {
        // Every byte of the range reached the file before the exchange failed: the range is complete.
        request.log += "libpvapi::core::download::content\nRange complete before the failure: " + text;
        attempt.code = CURLE_OK;
        text = "partial transfer ok\n";
    }
    if (has_file && request.upload && attempt.code == CURLE_HTTP_RETURNED_ERROR && attempt.status == 416) {
        text = kExpiredText;
        expired = true;
        attempt.no_retry = true;
    }
    if (attempt.code != CURLE_OK && request.attempts > 0 && !user_stop && !attempt.no_retry && !new_link &&
        !refused_outside) {
        TransferRequest next = request;
        if (has_file) {
            if (attempt.code == CURLE_HTTP_RETURNED_ERROR) {
                const int64_t length =
                    attempt.status == 409 ? static_cast<int64_t>(attempt.upload_length) : 0;
                request.log += "libpvapi::core::" + direction + "HTTP Error " + Decimal(attempt.status) +
                               " content length: " + Decimal(length) + "\n";
                if (attempt.status == 409 && request.upload && length >= 0 && length <= attempt.file_size) {
                    const int64_t moved = length - static_cast<int64_t>(next.offset);
                    next.offset = static_cast<uint64_t>(length);
                    if (next.length != 0) {
                        next.length = std::max<int64_t>(next.length - moved, 0);
                    }
                }
            } else if (request.upload) {
                const uint64_t reached = next.offset + attempt.data.file_bytes;
                if (static_cast<int64_t>(reached) < attempt.file_size) {
                    next.offset = reached;
                    if (next.length != 0 && next.length >= static_cast<int64_t>(attempt.data.file_bytes)) {
                        next.length -= static_cast<int64_t>(attempt.data.file_bytes);
                    }
                }
            } else {
                const int64_t position = static_cast<int64_t>(ftello(request.file));
                if (request.offset == 0 && position != static_cast<int64_t>(attempt.data.file_bytes)) {
                    request.log +=
                        "libpvapi::core::download::content\n"
                        "* CHECK: WARNING * Error while resuming a file cut during download: Size for "
                        "temp file is " +
                        Decimal(position) + " while size to resume is " +
                        Decimal(static_cast<int64_t>(attempt.data.file_bytes)) + "\n";
                }
                next.offset += attempt.data.file_bytes;
                if (request.last != kToEndOfFile && static_cast<int64_t>(next.offset) > request.last + 1) {
                    // More bytes than the range holds: start the range again from a clean file.
                    request.log +=
                        "libpvapi::core::download::content\n"
                        "* CHECK: ERROR * Error while resuming a file cut during download: Max size (" +
                        Decimal(request.last - static_cast<int64_t>(request.offset)) +
                        ") is less than the downloaded size (" +
                        Decimal(static_cast<int64_t>(attempt.data.file_bytes)) + "): Redownloading\n";
                    next.offset = request.offset;
                    std::fflush(request.file);
                    const off_t end = ftello(request.file);
                    const off_t start = end - static_cast<off_t>(attempt.data.file_bytes);
                    if (end < 0 || start < 0 || ftruncate(fileno(request.file), start) != 0 ||
                        fseeko(request.file, start, SEEK_SET) != 0) {
                        request.log += "Error: cannot discard the extra bytes\n";
                    }
                }
            }
        }
        next.attempts = request.attempts - 1;
        next.url = original_url;
        next.log = request.log;
        // A retry asks the service where it stands before sending again (a 409, or a query
        // that failed, even at offset 0), so that it never goes on from a guess.
        next.resume_query =
            request.upload &&
            (attempt.resume_query || (attempt.code == CURLE_HTTP_RETURNED_ERROR && attempt.status == 409));
        next.offset_confirmed = false;
        next.piece_size = 0;
        return Again(std::move(next), hops_left, true);
    }

    // The final text.
    const bool partial = request.upload ? (request.offset != 0 || request.length != 0) : IsRanged(request);
    if (local_failure) {
        text = attempt.data.write_failed ? WriteFailureText(attempt.data) : SourceShortText(attempt.data);
    } else if (has_file && !final_reply && !expired && !new_link && !refused_outside) {
        if (attempt.code == CURLE_OK && partial) {
            text = "partial transfer ok";
        } else if (user_stop) {
            text = kUserStopText;
        } else {
            text = "file transfer failed\nHttp code: " + Decimal(attempt.status) +
                   "\nResponse from server: " + text;
        }
    }
    while (StartsWith(text, "HTTP/1.")) {
        // An interim status line and its empty line, directly followed by the next status line. A
        // reply whose first line end stands in its last bytes has no room for either.
        const std::size_t line_end = text.find("\r\n");
        if (line_end == std::string::npos || line_end + 4 > text.size() ||
            text.compare(line_end + 4, 7, "HTTP/1.") != 0) {
            break;
        }
        text.erase(0, line_end + 4);
    }
    if (attempt.code == CURLE_HTTP_RETURNED_ERROR && !local_failure) {
        text += "\n -> Server responded with error code " + Decimal(attempt.status);
    }
    if (attempt.code != CURLE_OK && attempt.progress.timed_out && !local_failure) {
        text = "timeout";
    }
    Step done;
    done.result.code = attempt.code;
    done.result.response = text;
    done.result.log = request.log;
    done.result.status = attempt.status;
    done.result.body = body;
    done.result.service_count = request.service_count;
    Outcome& outcome = done.result.outcome;
    if (local_failure && attempt.code != CURLE_OK) {
        outcome = Outcome::kLocalFileFailed;
        done.result.local_errno =
            attempt.data.write_failed ? attempt.data.write_errno : attempt.data.read_errno;
    } else if (attempt.code == CURLE_OK) {
        outcome = has_file && partial && !final_reply ? Outcome::kPartial : Outcome::kComplete;
    } else if (user_stop) {
        outcome = Outcome::kStopped;
    } else if (attempt.progress.timed_out) {
        outcome = Outcome::kTimedOut;
    } else if (new_link) {
        outcome = Outcome::kNewLinkNeeded;
    } else if (refused_outside || expired) {
        outcome = Outcome::kRefused;
    } else {
        outcome = Outcome::kFailed;
    }
    return done;
}

}  // namespace core
}  // namespace libpvapi
