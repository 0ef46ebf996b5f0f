#pragma once

// The program's configuration store: a UTF-8 wxFileConfig in the per-user
// configuration folder, with the fall-back to the older location, the backup
// copy made while it opens and the re-encoding of files from version 1.2.14.

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class wxFileConfig;

struct PVConfigPaths {
    wxString folder;   // <user config>/Parcelvia Trovel/
    wxString newPath;  // folder + <app>.ini
    wxString oldPath;  // <user config>/<app>.ini
};

// The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config.
wxString GetUserConfigBaseDir();
PVConfigPaths MakeConfigPaths(const wxString& userConfigBaseDir, const wxString& appName);
// The new path, or the old one when only that file exists (fellBack true).
wxString ChooseConfigPath(const PVConfigPaths& paths, bool& fellBack);

// Values are read back exactly as written: "$NAME" in a value is never
// expanded. Every flush writes a new private file beside the store, syncs it,
// renames it over the store and syncs the folder: a crash at any moment
// leaves the old store or the new one, never a part of either.
std::unique_ptr<wxFileConfig> CreateConfigObject(const wxString& path);

// The steps of one atomic save, named for tests that stop a save there.
enum class PVConfigSaveStep { Begin, Written, Synced, Renamed };
// Called at each step of every save of stores made from now on (null: none).
void SetConfigSaveStepHook(std::function<void(PVConfigSaveStep)> hook);

// Writes `bytes` to `path` the same atomic way; false (and `path` untouched)
// on any failure, with its reason in `error` when given.
bool WriteFileAtomically(const wxString& path, const std::string& bytes, int mode = 0600,
                         std::string* error = nullptr);

// The saved queue's entries (key, value) that a store opened on a file of
// these bytes reads from its "[QueuedFiles]" group, in file order: as the
// toolkit reads them, without its assertions.
std::vector<std::pair<wxString, wxString>> ReadSavedQueueGroup(const std::string& bytes);

struct PVConfigOpenResult {
    std::unique_ptr<wxFileConfig> config;
    wxString path;
    bool fellBack = false;
    bool reencoded = false;
};

// Opens the store as start-up does, first removing the new files that saves
// of processes no longer running left beside it. `logDirect` receives the
// fall-back line and one line for each file removed.
PVConfigOpenResult OpenConfigStore(const PVConfigPaths& paths,
                                   const std::function<void(const char*)>& logDirect);
