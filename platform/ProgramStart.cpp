/*
 * Starts programs without a shell and converts between argument lists and a single command-line
 * text. StartProgram spawns the child and sees that it is reaped, either by waiting itself or in a
 * background thread. SplitArguments and QuoteArgument are counterparts: quoted arguments joined
 * with blanks split back into the same list.
 */
#include "ProgramStart.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace pvplatform {

namespace {

// Gives the exit code, or -1 when the child was ended by a signal or could not be waited for. A
// wait interrupted by a signal is resumed.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

StartResult StartProgram(const std::string& path, const std::vector<std::string>& arguments, bool wait) {
    StartResult result;
    // posix_spawn does not search PATH, so a bare name would be taken relative to the current
    // folder.
    if (path.empty() || path[0] != '/') {
        result.error = EINVAL;
        return result;
    }
    std::vector<char*> argv;
    // These pointers borrow from path and arguments, which must stay unchanged until posix_spawn
    // returns.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // The child gets standard input, output and error only.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly; errno is not the place to look.
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.started = true;
    if (wait) {
        result.exitStatus = WaitForExit(pid);
    } else {
        // Without a wait the finished child would stay a zombie, so a thread collects it. The exit
        // status is dropped, and the caller's exitStatus keeps its initial value.
        std::thread([pid] { WaitForExit(pid); }).detach();
    }
    return result;
}

std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument: "" sets it without adding a character, so
    // an empty string is still stored.
    bool haveArgument = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            size_t count = 0;
            while (i < text.size() && text[i] == '\\') {
                ++count;
                ++i;
            }
            haveArgument = true;
            if (i < text.size() && text[i] == '"') {
                // Before a quote, each pair of backslashes stands for one. Three and a quote give
                // one backslash and a literal quote; two and a quote give one backslash and switch
                // quoting.
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                } else {
                    inQuotes = !inQuotes;
                }
            } else {
                current.append(count, '\\');
                // The inner loop stopped one character past the backslashes; stepping back lets
                // the for loop's increment land on it.
                --i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
            haveArgument = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (haveArgument) {
                arguments.push_back(current);
                current.clear();
                haveArgument = false;
            }
        } else {
            current += c;
            haveArgument = true;
        }
    }
    if (haveArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

std::string QuoteArgument(const std::string& argument) {
    if (argument.empty()) {
        return "\"\"";
    }
    std::string out;
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == ' ' || c == '\t') {
            // Only the blank is quoted, so "a b" is written as a" "b. Backslashes before it now
            // stand before the opening quote and must be doubled to keep their number.
            out.append(backslashes * 2, '\\');
            out += '"';
            out += c;
            out += '"';
        } else if (c == '"') {
            // One backslash before a quote becomes three: two for the backslash and one to make
            // the quote literal.
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes are followed by a blank or the end: literal.
    out.append(backslashes, '\\');
    return out;
}

}  // namespace pvplatform
