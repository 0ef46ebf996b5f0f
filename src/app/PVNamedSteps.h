#pragma once

// Named moments of the program's work, at which a test build can stop the
// whole program so that a test kills it exactly there (a crash or a power cut
// at the worst moment). The shipped program installs no hook, and reaching a
// step is then one look at a null pointer. Steps are reached on any thread;
// the hook is installed at start-up, before any of them runs.

namespace pvsteps {

// A download's join gave the joined file its final name (join thread).
constexpr const char* kJoinRenamed = "renamed";
// Deleted rows included a running download, and the delete is saved and its
// part files removed (main thread).
constexpr const char* kRunningDownloadDeleted = "running-download-deleted";

using Hook = void (*)(const char* step);

// Installs the hook (null: none).
void Install(Hook hook);
// Calls the hook, when there is one, with the step's name.
void Reach(const char* step);

}  // namespace pvsteps
