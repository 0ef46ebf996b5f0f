// pvcli: a command-line client of the service, for tests, benchmarks and support.
#include <iostream>
#include <string>
#include <vector>

#include "CliApp.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return pvcli::RunCli(args, std::cout, std::cerr);
}
