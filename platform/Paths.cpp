/*
 * Finds the program's own file and the user's base folders, and creates folders that only the user
 * can enter. The three User...Home functions share XdgFolder, which takes an environment variable
 * or falls back to a place below HomeDirectory; they only build paths and create nothing.
 * EnsurePrivateDirectory is the one that changes the disk: it makes the parents, then the last
 * folder, and checks that folder through an open descriptor.
 */
#include "Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pvplatform {

std::optional<std::string> OwnExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path silently, so a completely full buffer may hold only part of it and
    // is refused.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string DirectoryOf(const std::string& path) {
    // "/usr/bin/tool" gives "/usr/bin", "/tool" gives "/" and a bare "tool" gives ".".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string HomeDirectory() {
    // An empty HOME counts as unset. The password entry lies in storage that later lookups may
    // overwrite, so it is copied into the returned string at once.
    if (const char* home = getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

namespace {

std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    // A relative value is ignored, as the XDG base directory rules ask; it would otherwise depend
    // on the current folder.
    if (const char* value = getenv(variable); value && value[0] == '/') {
        return value;
    }
    return HomeDirectory() + fallbackBelowHome;
}

bool MakeOneDirectory(const std::string& path, mode_t mode, std::string* error) {
    // EEXIST does not prove that the entry is a folder. If a file is in the way, the next mkdir or
    // the final open fails instead.
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
        return true;
    }
    if (error) {
        *error = "cannot create folder " + path + ": " + strerror(errno);
    }
    return false;
}

}  // namespace

std::string UserConfigHome() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserDataHome() {
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserStateHome() {
    return XdgFolder("XDG_STATE_HOME", "/.local/state");
}

bool EnsurePrivateDirectory(const std::string& requested, std::string* error) {
    std::string path = requested;
    // The slashes must go: with "link/" the open below would follow the symlink in spite of
    // O_NOFOLLOW, and the last component would be made as a 0755 parent.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        if (error) {
            *error = "empty folder path";
        }
        return false;
    }
    // Parents are made as a plain mkdir -p would; only the last one is private.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (!MakeOneDirectory(path.substr(0, slash), 0755, error)) {
            return false;
        }
    }
    if (!MakeOneDirectory(path, 0700, error)) {
        return false;
    }
    // Opened without following a link, so that the checks and the mode change
    // apply to the very folder that was looked at.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = path + " is not a usable folder: " + strerror(errno);
        }
        return false;
    }
    struct stat info {};
    // Failures are collected here so that the descriptor is closed on every path, and errno is
    // turned into text before close can change it.
    std::string problem;
    if (fstat(fd, &info) != 0) {
        problem = "cannot examine " + path + ": " + strerror(errno);
    } else if (info.st_uid != geteuid()) {
        problem = path + " belongs to another user";
    } else if ((info.st_mode & 0777) != 0700 && fchmod(fd, 0700) != 0) {
        problem = "cannot make " + path + " private: " + strerror(errno);
    }
    close(fd);
    if (!problem.empty()) {
        if (error) {
            *error = problem;
        }
        return false;
    }
    return true;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace pvplatform
