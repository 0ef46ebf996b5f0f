/*
 * Starts the service with its output sent to a file, then learns its settings by reading that
 * file. The constructor polls until an endpoint line appears, the process ends or the deadline
 * passes; it reports none of these, so an empty Value("endpoint") is how a caller sees a failed
 * start. The destructor terminates the process.
 */
#include "LocalServiceProcess.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

}  // namespace

LocalServiceProcess::LocalServiceProcess(const std::string& program, const TempFolder& folder,
                                         const std::vector<std::string>& extraArgs)
    : m_out(folder.File("service.out")) {
    // The password goes in a private file, never on a command line.
    const std::string accounts = folder.File("service-accounts");
    WriteWholeFile(accounts, std::string(kEmail) + ":" + kPassword + "\n");
    ::chmod(accounts.c_str(), 0600);
    pvtest::ChildOptions options;
    options.stdoutPath = m_out;
    std::vector<std::string> argv = {program,      "--port", "0", "--tls-dir", folder.File("tls"),
                                     "--accounts", accounts};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    m_process.Start(argv, options);
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    // Checking HasEnded() saves waiting out the full minute when the service exits early.
    while (std::chrono::steady_clock::now() < end && Value("endpoint").empty() && !m_process.HasEnded()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LocalServiceProcess::~LocalServiceProcess() {
    m_process.Terminate();
}

std::string LocalServiceProcess::Value(const std::string& name) const {
    for (const auto& line : SplitLines(ReadWholeFile(m_out))) {
        // Matching "name=" at the start of the line keeps "port" from finding "ports=1". The first
        // match wins.
        if (line.rfind(name + "=", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return "";
}
