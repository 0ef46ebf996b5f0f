#pragma once

// Which of the main window's commands are enabled: one table of the command
// ids, when each is usable (connected, disconnected, always, or left to the
// view that owns the selection) and which window or dialog it opens. A
// command whose window the frame was made without stays disabled in every
// state.

#include <optional>
#include <vector>

// The windows that some commands open and that may be missing from a build.
enum class PVCommandTarget { None, Preferences, AccountInfo, AddressBook, UrlRow };

// Which of those windows the program has.
struct PVBuiltTargets {
    bool preferences = false;
    bool accountInfo = false;
    bool addressBook = false;
    bool urlRow = false;

    bool Has(PVCommandTarget target) const;
};

// When a command is usable.
enum class PVCommandState {
    Always,        // enabled in both states
    Connected,     // only while logged in
    Disconnected,  // only while logged out
    ViewDecides,   // disabled by a state change; the view with the selection enables it
    Unchanged,     // a state change leaves it as it is
};

struct PVCommandRule {
    int id;
    PVCommandState state;
    PVCommandTarget target;
};

class PVCommandTable {
public:
    // Every command id of the frame's menus, tools and URL row.
    static const std::vector<PVCommandRule>& Rules();
    static const PVCommandRule* Find(int id);

    // Whether the command is enabled after a switch to the given state; no
    // value when the switch leaves it alone.
    static std::optional<bool> EnabledAfterSwitch(int id, bool connected, const PVBuiltTargets& built);
    // Whether the command may be enabled at all in this build.
    static bool IsAvailable(int id, const PVBuiltTargets& built);
};
