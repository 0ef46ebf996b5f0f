// Changes this process's environment for a scope: every variable set or
// cleared through the guard gets its previous value (or its absence) back
// when the guard goes, the last change undone first.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pvtest {

class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    // Sets one variable at once, or clears it when `value` is empty.
    EnvironmentGuard(const std::string& name, std::optional<std::string> value);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
    // Puts every variable back now, as the destructor would.
    void Restore();

private:
    void Save(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace pvtest
