// parcelvia-trovel: starts pvgui_app or hands a link to the running one.

#include <iostream>
#include <string>
#include <vector>

#include "Launcher.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    pvlauncher::Options options;
    std::string error;
    if (!pvlauncher::ParseArguments(args, options, error)) {
        std::cerr << "parcelvia-trovel: " << error << "\nusage: parcelvia-trovel [-addlink LINK]\n";
        return 2;
    }
    return pvlauncher::Run(options, std::cerr);
}
