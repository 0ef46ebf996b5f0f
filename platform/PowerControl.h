#pragma once

// Rebooting or powering off the computer when the user chose it as the
// action after the last transfer. The real one asks systemd, without
// questions; tests use a recorder and never take the machine down.

#include <memory>
#include <string>
#include <vector>

namespace pvplatform {

enum class PowerAction { Reboot, PowerOff };

class PowerControl {
public:
    virtual ~PowerControl() = default;
    // Asks the system for the action; false when it refused or could not be asked.
    virtual bool Request(PowerAction action) = 0;
};

// The program and arguments the real control runs for an action.
std::vector<std::string> PowerCommand(PowerAction action);

// systemd's control: "systemctl reboot" or "systemctl poweroff", non-interactive.
// `program` replaces systemctl's path (tests); empty finds systemctl.
std::unique_ptr<PowerControl> CreateSystemPowerControl(const std::string& program = std::string());

}  // namespace pvplatform
