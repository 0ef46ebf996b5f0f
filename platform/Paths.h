#pragma once

// Where the program and the user's files are.

#include <optional>
#include <string>

namespace pvplatform {

// The running program's own file (from /proc/self/exe); null when it cannot be read.
std::optional<std::string> OwnExecutablePath();
// The folder part of a path, without a trailing "/" ("/" for a file in the root).
std::string DirectoryOf(const std::string& path);
// The user's home folder: $HOME, else the password database.
std::string HomeDirectory();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string UserConfigHome();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string UserDataHome();
// The folder with every missing parent; a folder it creates is made 0700.
// The last component must end up a real folder (not a symlink) owned by us.
bool EnsurePrivateDirectory(const std::string& path, std::string* error);
// True when path names a regular file (after following symlinks).
bool IsRegularFile(const std::string& path);

}  // namespace pvplatform
