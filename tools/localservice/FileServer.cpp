// The file servers (fs1. to fs4., one shared store) and the web site's pages.
#include <cctype>
#include <optional>

#include "FileServer.h"
#include "MethodRegistry.h"

namespace pvlocal {

namespace {

// Accepts plain digits only, so signs, blanks and empty text fail. The limit of 19 digits keeps
// the sum from overflowing: the largest such number, 9999999999999999999, still fits into 64 bits.
// After a false return `value` may hold a partial number and must not be used.
bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 19) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // above 127 can have.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void ServeStoredFile(RouteCall& call) {
    const FileBytes bytes = call.Model().FindFile(call.Request().path);
    HttpReply& reply = call.Reply();
    if (!bytes) {
        reply.status = 404;
        reply.SetBody("Not found\n", "text/plain");
        return;
    }
    ServeBytes(call, bytes);
}

void ServeWebPage(RouteCall& call) {
    call.Reply().SetBody(
        "<!DOCTYPE html>\n<html><head><title>Parcelvia</title></head>"
        "<body><h1>Parcelvia</h1><p>The local stand-in of the Parcelvia web site.</p></body></html>\n",
        "text/html; charset=utf-8");
}

}  // namespace

void ServeBytes(RouteCall& call, const FileBytes& bytes) {
    HttpReply& reply = call.Reply();
    const uint64_t size = bytes->size();
    reply.AddHeader("Accept-Ranges", "bytes");
    // A default RangeAnswer is kWhole, so a call that ignores ranges takes the 200 branch below.
    const RangeAnswer range = call.IgnoreRange() ? RangeAnswer{} : ResolveRange(call.Header("Range"), size);
    switch (range.kind) {
        case RangeAnswer::kWhole:
            reply.status = 200;
            reply.SetSlice(bytes, 0, size, "application/octet-stream");
            break;
        case RangeAnswer::kPartial:
            reply.status = 206;
            // Both ends are included, hence the + 1: first 0 and last 99 of a 1000 byte file send
            // 100 bytes with "bytes 0-99/1000".
            reply.SetSlice(bytes, range.first, range.last - range.first + 1, "application/octet-stream");
            reply.AddHeader("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.last) + "/" + std::to_string(size));
            break;
        case RangeAnswer::kUnsatisfiable:
            reply.status = 416;
            reply.SetBody("", "text/plain");
            reply.AddHeader("Content-Range", "bytes */" + std::to_string(size));
            break;
    }
}

RangeAnswer ResolveRange(const std::string& header, uint64_t size) {
    RangeAnswer answer;
    const std::string value = Trim(header);
    const std::string prefix = "bytes=";
    // A missing header arrives here as text without the prefix and returns the default answer, the
    // whole body. Every malformed value below ends the same way; only a well-formed range that
    // cannot be met becomes 416.
    if (value.compare(0, prefix.size(), prefix) != 0) {
        return answer;
    }
    const std::string spec = Trim(value.substr(prefix.size()));
    const auto dash = spec.find('-');
    // Several ranges are answered with the whole body, which HTTP allows.
    if (dash == std::string::npos || spec.find(',') != std::string::npos) {
        return answer;
    }
    const std::string first_text = Trim(spec.substr(0, dash));
    const std::string last_text = Trim(spec.substr(dash + 1));
    uint64_t first = 0;
    uint64_t last = 0;
    if (first_text.empty()) {
        // Suffix range: the last N bytes.
        if (!ParseNumber(last_text, last)) {
            return answer;
        }
        // Handled before the subtraction below, since size - 1 would wrap around for an empty
        // file.
        if (last == 0 || size == 0) {
            answer.kind = RangeAnswer::kUnsatisfiable;
            return answer;
        }
        answer.kind = RangeAnswer::kPartial;
        // For 1000 bytes, "-200" gives 800 to 999, and "-5000" is longer than the file and gives 0
        // to 999.
        answer.first = last >= size ? 0 : size - last;
        answer.last = size - 1;
        return answer;
    }
    if (!ParseNumber(first_text, first)) {
        return answer;
    }
    // An open end runs to the last byte: "500-" of 1000 bytes gives 500 to 999. For an empty file
    // 0 avoids the wrap, and the test of `first` below then answers 416.
    if (last_text.empty()) {
        last = size == 0 ? 0 : size - 1;
    } else if (!ParseNumber(last_text, last) || last < first) {
        return answer;
    }
    // This also catches every range of an empty file, so size - 1 below is safe from wrapping.
    if (first >= size) {
        answer.kind = RangeAnswer::kUnsatisfiable;
        return answer;
    }
    answer.kind = RangeAnswer::kPartial;
    answer.first = first;
    // An end past the file is cut, not refused: "900-2000" of 1000 bytes gives 900 to 999.
    answer.last = last >= size ? size - 1 : last;
    return answer;
}

void RegisterFileServerRoutes(MethodRegistry& registry) {
    registry.AddRoute(HostKind::kFileServer, "GET", "/", ServeStoredFile);
    registry.AddRoute(HostKind::kWeb, "GET", "/", ServeWebPage);
}

}  // namespace pvlocal
