#pragma once

// Small helpers of the application tests, on the shared test helpers: a
// private temporary folder that is removed afterwards, whole-file reads and
// the environment of programs the tests start.

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

using TempFolder = pvtest::TempDir;
using pvtest::EnvironmentWithoutUserFolders;

inline std::string ReadWholeFile(const std::string& path) {
    return pvtest::ReadFileBytes(path);
}
inline void WriteWholeFile(const std::string& path, const std::string& contents) {
    pvtest::WriteFileBytes(path, contents);
}
std::vector<std::string> SplitLines(const std::string& text);
bool FileExists(const std::string& path);
int FileMode(const std::string& path);  // permission bits, -1 when missing
