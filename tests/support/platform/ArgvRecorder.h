/*
 * Points PV_ARGV_RECORD at a file in a temporary folder and splits what the recorder wrote there
 * at its NUL bytes.
 */
#pragma once

// Runs programs through the argument recorder (see ArgvRecorder.cpp) and reads
// back what arrived.

#include "EnvironmentGuard.h"
#include "TempDir.h"

#include <string>
#include <vector>

namespace pvtest {

class ArgvRecord {
public:
    ArgvRecord() : m_path(m_temp / "argv"), m_environment("PV_ARGV_RECORD", m_path) {}

    static std::string Recorder() { return PV_ARGV_RECORDER; }

    std::vector<std::string> Arguments() const {
        const std::string bytes = ReadFileBytes(m_path);
        std::vector<std::string> arguments;
        size_t start = 0;
        for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
            // Empty arguments survive: "a", NUL, NUL gives "a" and "".
            arguments.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }

private:
    // Members are initialised in this order, and each needs the one before.
    TempDir m_temp;
    std::string m_path;
    EnvironmentGuard m_environment;
};

}  // namespace pvtest
