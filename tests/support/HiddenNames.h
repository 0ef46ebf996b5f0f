// Names from the service that would make a hidden item at the top of the
// folder a download goes to (often the home folder), with the names the
// download must use instead, and a home-like folder to download them into.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>

#include "TempDir.h"

namespace pvtest {

struct HiddenNameCase {
    const char* name;  // as the service names the file or folder
    bool folder;       // a folder holding autostart/x.desktop
    const char* local;
};

inline constexpr HiddenNameCase kHiddenNameCases[] = {
    {".bash_login", false, "_bash_login"}, {".xsessionrc", false, "_xsessionrc"},
    {".config", true, "_config"},          {"..", false, "_"},
    {"normal.txt", false, "normal.txt"},   {"a.b", false, "a.b"},
};

// Makes `home` hold the user's own .config/other/keep; returns the tree
// (as ReadTree reads it) that it holds then.
inline std::map<std::string, std::string> MakeHomeWithConfig(const std::string& home) {
    ::mkdir((home + "/.config").c_str(), 0700);
    ::mkdir((home + "/.config/other").c_str(), 0700);
    WriteFileBytes(home + "/.config/other/keep", "the user's own");
    return {{"/.config/", ""}, {"/.config/other/", ""}, {"/.config/other/keep", "the user's own"}};
}

// Adds to `tree` what the case's download must make: its file, or its
// folder with autostart/x.desktop holding `bytes`.
inline void AddDownloaded(const HiddenNameCase& c, const std::string& bytes,
                          std::map<std::string, std::string>& tree) {
    const std::string top = std::string("/") + c.local;
    if (c.folder) {
        tree[top + "/"] = "";
        tree[top + "/autostart/"] = "";
        tree[top + "/autostart/x.desktop"] = bytes;
    } else {
        tree[top] = bytes;
    }
}

}  // namespace pvtest
