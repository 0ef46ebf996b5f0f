#pragma once

// Small helpers of the application tests: a private temporary folder that is
// removed afterwards, and whole-file reads.

#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& contents);
std::vector<std::string> SplitLines(const std::string& text);
bool FileExists(const std::string& path);
int FileMode(const std::string& path);  // permission bits, -1 when missing
// This process's environment without HOME and the XDG_ and PV_ variables, so that
// a program started with it finds none of the user's own folders or settings.
std::vector<std::string> EnvironmentWithoutUserFolders();
// The items as the null-ended pointer array that posix_spawn takes for its
// arguments and environment; the pointers point into `items`.
std::vector<char*> NullEndedPointers(std::vector<std::string>& items);
