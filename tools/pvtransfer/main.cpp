// pv-transfer: the transfer engine as a console program.
#include <wx/init.h>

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
    return pvtransfer::RunTransferTool(args, std::cout, std::cerr);
}
