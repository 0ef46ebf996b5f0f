// pv-transfer: the transfer engine as a console program.
#include <wx/init.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "TransferTool.h"

int main(int argc, char** argv) {
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::cerr << "error: the toolkit could not start\n";
        return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = pvtransfer::RunTransferTool(args, std::cout, std::cerr);
    // Detached workers and joins delete themselves; the last may still be in
    // the toolkit's thread epilogue, which would race the toolkit's clean-up
    // at a normal end. Every call has ended, so the process ends here.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}
