// pv-transfer: runs the transfer engine in a console program, to move files
// (and, for tests and benchmarks, to show that the engine runs end to end
// without a window). The password comes from PV_PASSWORD, never from the
// command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pvtransfer {

// Runs pv-transfer with its arguments (without the program name). Prints
// "path=" and the final file's path for a whole file and answers 0; any
// failure answers 1 after a line "error: ..." on `err`.
int RunTransferTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pvtransfer
