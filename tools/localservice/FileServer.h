// The file servers answer GET and HEAD of stored files, with single byte ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FileBody.h"

namespace pvlocal {

struct RangeAnswer {
    enum Kind { kWhole, kPartial, kUnsatisfiable };
    Kind kind = kWhole;
    uint64_t first = 0;  // first and last byte of a partial answer, both included
    uint64_t last = 0;
};

// Decides how a "Range" header value is answered for a body of the given size: the
// whole body (no header, a header this server does not serve, several ranges), one
// part, or 416.
RangeAnswer ResolveRange(const std::string& header, uint64_t size);

class RouteCall;

// The paths of a file's public links on the web site, followed by its id: the
// direct link and the download page. Both serve the file.
inline constexpr const char* kDirectLinkPath = "/pro/dl/";
inline constexpr const char* kPageLinkPath = "/file/";

// Answers the call with the stored bytes: the whole body, the one range asked for, or
// 416, as the "Range" header (unless the call ignores ranges) decides.
void ServeBytes(RouteCall& call, const FileBytes& bytes);

}  // namespace pvlocal
