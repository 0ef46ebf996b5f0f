#pragma once

// Joining a finished download's part files into its file. The file is built
// under part 0's name and gets its final name only when it is whole: every
// part's length is checked first, part 0 is cut back to its planned length
// (a join that was cut off goes on), the others are appended with every
// count checked, the total is checked and synced, parts 1..n are deleted and
// part 0 is renamed without replacing another file (unless overwrite is
// set). It never writes into an existing file, and a failure keeps every part.

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

enum class PVJoinOutcome : int {
    Joined = 0,
    MissingPart = 1,
    WrongPartLength = 2,
    ReadFailed = 3,
    WriteFailed = 4,
    SyncFailed = 5,
    RenameFailed = 6,
    BadRequest = 7,
    // The chosen name was made by someone else before the rename: the file
    // is whole under part 0's name and waits for another name.
    NameTaken = 8,
};

struct PVJoinRequest {
    wxString target;                // the file to produce
    wxString id;                    // part of the part-file names
    std::vector<uint64_t> lengths;  // planned length of each part, part 0 first
    bool overwrite = false;         // an existing target may be replaced
    // The exact file to produce, chosen before the join started (and
    // recorded, so that a restart finds it): renamed to without replacing;
    // a name taken meanwhile ends the join with NameTaken. Empty: the
    // target, or the first free name beside it.
    wxString finalPath;
    // Called at each named step of the join ("appended", "synced",
    // "deleted", "renaming", "renamed"); a test build stops there.
    std::function<void(const char*)> onStep;
};

struct PVJoinResult {
    PVJoinOutcome outcome = PVJoinOutcome::BadRequest;
    wxString path;  // the file produced (target or a free name beside it)
    wxString log;
};

// Part n of a download: target + "." + id + ".part" + n.
wxString PartFilePath(const wxString& target, const wxString& id, int index);

PVJoinResult JoinParts(const PVJoinRequest& request);

// Removes the file, trying up to `tries` times with `seconds` between tries;
// true once it is gone.
bool RemoveFileWithRetries(const wxString& path, int tries, int seconds);
