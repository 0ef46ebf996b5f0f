#pragma once

// The link-scheme and context-menu entries that tie "parcelvia://" links and
// the file manager's "Upload to Parcelvia" entry to the launcher: their key
// names, the command texts, and reading them back. The registry helper writes
// them with the same texts.

#include "KeyStore.h"

#include <optional>
#include <string>

namespace pvplatform {

inline constexpr char kLauncherName[] = "parcelvia-trovel";
inline constexpr char kSchemeKey[] = "parcelvia";
inline constexpr char kSchemeVerbKey[] = "parcelvia\\shell\\open";
inline constexpr char kSchemeCommandKey[] = "parcelvia\\shell\\open\\command";
inline constexpr char kSchemeIconKey[] = "parcelvia\\DefaultIcon";
inline constexpr char kSchemeDescription[] = "URL: Parcelvia Protocol";
inline constexpr char kUrlProtocolValue[] = "URL Protocol";
inline constexpr char kMenuParentKey[] = "*\\shell";
inline constexpr char kMenuEntryName[] = "Upload to Parcelvia";
inline constexpr char kMenuVerbKey[] = "*\\shell\\Upload to Parcelvia";
inline constexpr char kMenuCommandKey[] = "*\\shell\\Upload to Parcelvia\\command";

// Status bits.
enum : int {
    kSchemeMissing = 1,
    kMenuMissing = 2,
    kSchemeOurs = 4,
    kMenuOurs = 8,
};

// The launcher's path beside a program file.
std::string LauncherBeside(const std::string& programPath);
// A path that the commands and the desktop entries cannot carry safely: one
// that is not UTF-8, holds a double quote, a line break or any other control
// character, or holds both "%" and "=".
bool IsSafeForCommand(const std::string& path);
bool IsValidUtf8(const std::string& text);
// Every "%" doubled, as the commands and the icon value carry the path.
std::string DoublePercent(const std::string& path);

// The commands, from the already doubled launcher path:
// "P" -addlink "%1"   and   "P" -addlink "file://%1"
std::string SchemeCommand(const std::string& escapedLauncher);
std::string MenuCommand(const std::string& escapedLauncher);

// The escaped launcher path for a program file, or null when the launcher is
// not beside it or its path is not safe for a command.
std::optional<std::string> EscapedLauncherFor(const std::string& programPath);

// Reads both entries back: 0 when the program's path is unknown or the
// launcher is unusable; otherwise one of 1/4 and one of 2/8. Commands are
// compared exactly: on this system a command that differs in case names
// another file.
int ReadShellIntegrationStatus(const std::optional<std::string>& programPath, const KeyStore& store);

}  // namespace pvplatform
