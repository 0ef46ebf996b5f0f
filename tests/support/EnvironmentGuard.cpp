/*
 * Each change first has Save copy the old value, or note its absence, before Apply writes the new
 * one; Restore then works through that list.
 */
#include "EnvironmentGuard.h"

#include <cstdlib>

namespace pvtest {

namespace {

void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

EnvironmentGuard::EnvironmentGuard(const std::string& name, std::optional<std::string> value) {
    Save(name);
    Apply(name, value);
}

EnvironmentGuard::~EnvironmentGuard() {
    Restore();
}

void EnvironmentGuard::Set(const std::string& name, const std::string& value) {
    Save(name);
    Apply(name, value);
}

void EnvironmentGuard::Unset(const std::string& name) {
    Save(name);
    Apply(name, std::nullopt);
}

void EnvironmentGuard::Restore() {
    // A variable changed from a to b to c has a and b saved: going backwards writes b, then a.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        Apply(it->first, it->second);
    }
    m_saved.clear();
}

void EnvironmentGuard::Save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace pvtest
