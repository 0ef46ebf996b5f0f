// pv-transfer downloads: several downloads scheduled and shared by the
// transfer queue, as in the program's list.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "libparcelviaapi.h"

namespace pvtransfer {

// Runs "downloads" with its arguments (after the command word); lines
// "pause" and "resume" on `in` act on every row. Prints "path=" for each
// whole file and answers 0 when every file is whole.
// "--help" anywhere, or "-h" first: print the usage and end with 0.
bool AsksForHelp(const std::vector<std::string>& args);

// A download address given on the command line as the engine takes it (its
// scheme in lower case, as the engine tells an address from an id); empty,
// with the reason in `why`, when the client may not fetch it (an https
// address only, or http where the service endpoint is http).
std::string AddressToFetch(const std::string& url, const libpvapi::ServiceAPI& client, std::string& why);

int RunDownloadsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        std::istream& in);

}  // namespace pvtransfer
