/*
 * Gives tests a private folder, a scoped change of working folder, and whole-file reads and
 * writes. TempDir creates its folder in the constructor and deletes the tree in the destructor;
 * its other methods build paths on m_path. Setup and write failures throw, while reads of missing
 * files or folders quietly give nothing.
 */
#include "TempDir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pvtest {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pvtest-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    m_path = buffer.data();
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

WorkingFolder::WorkingFolder(const std::string& path) : m_previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, bytes);
    return path;
}

std::string TempDir::DeepFolder(size_t length) const {
    std::string path = m_path;
    // The shortest folder inside adds a slash and one byte.
    if (length <= path.size() + 1) {
        throw std::runtime_error("no folder inside " + m_path + " has a path of " + std::to_string(length) +
                                 " bytes");
    }
    while (path.size() < length) {
        // Names of 200 bytes; the last one (at most 255) takes what is left.
        const size_t left = length - path.size() - 1;
        // Taking 200 rather than 255 leaves at least 55 bytes for the next name, never just a
        // slash. From a 20-byte path to length 500, the names are 200, 200 and 77 bytes, and the
        // path grows to 221, 422 and 500.
        const size_t name = left > 255 ? 200 : left;
        path += "/" + std::string(name, 'd');
        if (mkdir(path.c_str(), 0700) != 0) {
            throw std::runtime_error("cannot make " + path);
        }
    }
    return path;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReadTree(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out) {
    DIR* dir = opendir((root + relative).c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = relative + "/" + name;
        struct stat info {};
        // lstat does not follow links, so a link to a folder is not walked into and a link loop
        // cannot recurse forever.
        lstat((root + path).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            // The trailing slash tells an empty folder from an empty file.
            out[path + "/"] = "";
            ReadTree(root, path, out);
        } else {
            out[path] = ReadFileBytes(root + path);
        }
    }
    closedir(dir);
}

}  // namespace pvtest
