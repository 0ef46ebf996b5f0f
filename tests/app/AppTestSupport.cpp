/*
 * Gives the application tests their files, file checks and child-process environment. A TempFolder
 * owns its directory from construction to destruction, so files made through File() last only as
 * long as that object.
 */
#include "AppTestSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pvapptest-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(m_path, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

int FileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int>(st.st_mode & 07777);
}

std::vector<char*> NullEndedPointers(std::vector<std::string>& items) {
    std::vector<char*> pointers;
    for (auto& item : items) {
        pointers.push_back(item.data());
    }
    // Later growth of items, or of a string in it, can leave these pointers dangling.
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> EnvironmentWithoutUserFolders() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name.rfind("PV_", 0) != 0) {
            env.push_back(entry);
        }
    }
    return env;
}
