#include "Launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "CodePage.h"
#include "MessageSocket.h"
#include "Paths.h"
#include "pvbuildconfig.h"

namespace pvlauncher {

namespace {

constexpr const char* kProgramName = "pvgui_app";
constexpr const char* kStateSubfolder = "Parcelvia Trovel";
// As long as the program's own shutdown waits for the socket.
constexpr int kExchangeTimeoutMs = 5000;

enum Exit { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Hands the link (or, without one, a no-operation message) to a running
// program. Returns -1 when none runs, else the exit status.
int TryRunningInstance(const Options& options, std::ostream& err) {
    std::string path, error;
    if (!pvplatform::MessageSocketPath(path, error)) {
        // No socket folder means no instance can be listening either.
        return -1;
    }
    const std::string message =
        options.hasLink ? pvplatform::MakeAddLinkMessage(options.link) : pvplatform::NoopMessage();
    std::string reply;
    switch (pvplatform::ExchangeMessage(path, message, kExchangeTimeoutMs, reply, error)) {
        case pvplatform::SocketExchange::NoInstance:
            return -1;
        case pvplatform::SocketExchange::Replied:
            break;
        case pvplatform::SocketExchange::NoReply:
            // The program serves its socket from before its start-up questions,
            // and drops a message whose sender has gone: silence means the link
            // was not taken.
            err << "parcelvia-trovel: the running Parcelvia Trovel did not answer (" << error << ")";
            if (options.hasLink) {
                err << "; the link was not handed over";
            }
            err << "\n";
            return kExitFailed;
        case pvplatform::SocketExchange::Failed:
            err << "parcelvia-trovel: cannot reach the running Parcelvia Trovel (" << error << ")\n";
            return kExitFailed;
    }
    if (!options.hasLink) {
        err << "parcelvia-trovel: Parcelvia Trovel is already running.\n";
        return reply == pvplatform::NoopMessage() ? kExitOk : kExitFailed;
    }
    if (reply != pvplatform::AddLinkReply()) {
        err << "parcelvia-trovel: the running Parcelvia Trovel did not accept the link\n";
        return kExitFailed;
    }
    return kExitOk;
}

// Replaces this process with pvgui_app from this program's folder; returns only
// when that failed.
int StartProgram(const Options& options, std::ostream& err) {
    const auto self = pvplatform::OwnExecutablePath();
    if (!self) {
        // Never fall back to a program of that name in the working folder.
        err << "parcelvia-trovel: cannot find the folder this program lives in\n";
        return kExitFailed;
    }
    const std::string program = pvplatform::DirectoryOf(*self) + "/" + kProgramName;
    std::string error;
    if (!EnterStateFolder(StateFolder(), error)) {
        err << "parcelvia-trovel: " << error << "\n";
        return kExitFailed;
    }
    std::vector<std::string> args = {program, "-pipeline", PV_HANDSHAKE_TOKEN};
    if (options.hasLink) {
        args.push_back("-addlink");
        args.push_back(options.link);
    }
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    err.flush();
    execv(program.c_str(), argv.data());
    err << "parcelvia-trovel: cannot start " << program << ": " << std::strerror(errno) << "\n";
    return kExitFailed;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error) {
    options = Options();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-addlink" || arg == "--addlink") {
            if (options.hasLink) {
                error = "only one link can be given";
                return false;
            }
            if (i + 1 >= args.size()) {
                error = arg + " needs a link";
                return false;
            }
            options.hasLink = true;
            options.link = args[++i];
            // "Upload to Parcelvia" started from a menu, without a file.
            if (options.link == "file://") {
                options.link.clear();
                options.hasLink = false;
            }
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    return true;
}

bool CheckLink(const std::string& link, std::string& error) {
    if (link.empty()) {
        error = "the link is empty";
        return false;
    }
    if (link.size() > pvplatform::kMaxAddLinkBytes) {
        error = "the link is longer than " + std::to_string(pvplatform::kMaxAddLinkBytes) + " bytes";
        return false;
    }
    if (link[0] == '-') {
        error = "a link cannot begin with \"-\"";
        return false;
    }
    // The program reads links as UTF-8 and would drop any other without a word.
    if (!pvplatform::IsValidUtf8(link)) {
        error = "the link is not valid UTF-8 text";
        return false;
    }
    return true;
}

std::string StateFolder() {
    return pvplatform::UserStateHome() + "/" + kStateSubfolder;
}

bool EnterStateFolder(const std::string& folder, std::string& error) {
    if (!pvplatform::EnsurePrivateDirectory(folder, &error)) {
        return false;
    }
    pvplatform::SocketFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir.IsValid() || fstat(dir.Get(), &st) != 0 || st.st_uid != geteuid() || fchdir(dir.Get()) != 0) {
        error = "cannot enter " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int Run(const Options& options, std::ostream& err) {
    if (options.help) {
        err << "usage: parcelvia-trovel [-addlink LINK]\n"
               "Starts Parcelvia Trovel, or hands LINK to the one that runs.\n";
        return kExitOk;
    }
    std::string error;
    if (options.hasLink && !CheckLink(options.link, error)) {
        err << "parcelvia-trovel: " << error << "\n";
        return kExitUsage;
    }
    const int forwarded = TryRunningInstance(options, err);
    if (forwarded >= 0) {
        return forwarded;
    }
    return StartProgram(options, err);
}

}  // namespace pvlauncher
