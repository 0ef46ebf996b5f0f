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
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
std::string UserStateHome();
// The folder with every missing parent, for the user alone: the last
// component must be a real folder (not a symlink) owned by us, and is made
// 0700 whether it was created now or before.
bool EnsurePrivateDirectory(const std::string& path, std::string* error);
// True when path names a regular file (after following symlinks).
bool IsRegularFile(const std::string& path);

}  // namespace pvplatform
