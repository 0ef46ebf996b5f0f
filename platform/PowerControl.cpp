/*
 * Carries out a reboot or power-off by running systemctl and waiting for its result. Request picks
 * the program, takes its arguments from PowerCommand and hands both to StartProgram.
 */
#include "PowerControl.h"

#include <unistd.h>

#include <utility>

#include "ProgramStart.h"

namespace pvplatform {

namespace {

// systemctl's usual places; the first that can be run is used.
const char* const kSystemctlPaths[] = {"/usr/bin/systemctl", "/bin/systemctl"};

std::string FindSystemctl() {
    for (const char* path : kSystemctlPaths) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

class SystemPowerControl : public PowerControl {
public:
    explicit SystemPowerControl(std::string program) : m_program(std::move(program)) {}

    // The path is looked up at each request when none was given. Success means that systemctl ran
    // and exited with 0; an end by signal gives -1 and so counts as a refusal.
    bool Request(PowerAction action) override {
        const std::string program = m_program.empty() ? FindSystemctl() : m_program;
        if (program.empty()) {
            return false;
        }
        std::vector<std::string> command = PowerCommand(action);
        // StartProgram puts the program's path in as argv[0] itself, so the leading "systemctl"
        // would arrive as an extra argument.
        command.erase(command.begin());
        const StartResult result = StartProgram(program, command, true);
        return result.started && result.exitStatus == 0;
    }

private:
    std::string m_program;
};

}  // namespace

std::vector<std::string> PowerCommand(PowerAction action) {
    return {"systemctl", "--no-ask-password", action == PowerAction::Reboot ? "reboot" : "poweroff"};
}

std::unique_ptr<PowerControl> CreateSystemPowerControl(const std::string& program) {
    return std::make_unique<SystemPowerControl>(program);
}

}  // namespace pvplatform
