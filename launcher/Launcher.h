#pragma once

// parcelvia-trovel: the one program that the desktop, the link scheme and the
// file manager's "Upload to Parcelvia" entry start. It hands a link to the
// pvgui_app that already runs, or starts pvgui_app in the state folder.

#include <iosfwd>
#include <string>
#include <vector>

namespace pvlauncher {

struct Options {
    bool hasLink = false;
    std::string link;
    bool help = false;
};

// Reads "-addlink LINK" (or "--addlink LINK"); a bare "file://" is no link.
// False with a reason otherwise.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error);

// A link that cannot be handed on as it is: too long for one socket message,
// or read as an option by pvgui_app's command line.
bool CheckLink(const std::string& link, std::string& error);

// $XDG_STATE_HOME/Parcelvia Trovel when $XDG_STATE_HOME is absolute, else
// ~/.local/state/Parcelvia Trovel.
std::string StateFolder();

// Creates the state folder (0700, ours, not a link) and makes it the working
// folder, so that the program's debug log and crash dump land there.
bool EnterStateFolder(const std::string& folder, std::string& error);

// The whole run; the process's exit status. Messages go to `err`. Only
// returns when pvgui_app was not started in its place.
int Run(const Options& options, std::ostream& err);

}  // namespace pvlauncher
