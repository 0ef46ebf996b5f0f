// pvcli: a command-line client of the service over the client library, for tests,
// benchmarks and support. The password comes from the environment (PV_PASSWORD), never
// from the command line, so that it does not show in process lists.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "libparcelviaapi.h"

namespace pvcli {

// What every command gets: the client object, the session (logged in on first use;
// empty, with the error already written, when there is none) and the two streams.
struct CommandContext {
    libpvapi::ServiceAPI& api;
    std::function<std::string()> session;
    std::ostream& out;
    std::ostream& err;
    // The account figures of the login, once `session` has succeeded.
    const libpvapi::AuthInfo& auth;
};

using CommandFunction = std::function<int(CommandContext&, const std::vector<std::string>&)>;

struct Command {
    const char* name;
    const char* usage;
    CommandFunction run;
};

// Every command, in the order the usage text lists them.
const std::vector<Command>& Commands();

// Runs pvcli with its arguments (without the program name) and returns the exit code:
// 0 on success, else 1 after "error <code>: <message>" on `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pvcli
