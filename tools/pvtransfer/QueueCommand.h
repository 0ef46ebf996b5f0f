// pv-transfer downloads: several downloads scheduled and shared by the
// transfer queue, as in the program's list.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace pvtransfer {

// Runs "downloads" with its arguments (after the command word); lines
// "pause" and "resume" on `in` act on every row. Prints "path=" for each
// whole file and answers 0 when every file is whole.
int RunDownloadsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        std::istream& in);

}  // namespace pvtransfer
