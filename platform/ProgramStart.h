#pragma once

// Starting another program with an argument vector (posix_spawn, never a
// shell), optionally waiting for it.

#include <string>
#include <vector>

namespace pvplatform {

struct StartResult {
    bool started = false;
    // errno of a failed start.
    int error = 0;
    // When waited for: the exit status, or -1 when it ended through a signal.
    int exitStatus = -1;
};

// path must be absolute; argv[0] is path, then arguments. Without wait the
// child is reaped in the background so that it leaves no zombie.
StartResult StartProgram(const std::string& path, const std::vector<std::string>& arguments, bool wait);

// Splits an argument text by the Windows rules: blanks separate arguments
// outside double quotes, a double quote toggles quoting, 2n backslashes before
// a quote give n backslashes (and the quote toggles), 2n+1 give n and a
// literal quote, other backslashes are literal.
std::vector<std::string> SplitArguments(const std::string& text);
// Writes one argument so that SplitArguments gives it back whole: every blank
// becomes quote, blank, quote; quotes and the backslashes before them are
// escaped; an empty argument is "".
std::string QuoteArgument(const std::string& argument);

}  // namespace pvplatform
