#pragma once

// "My Computer", the local browser's root: one row for the root folder and
// for every mounted real file system (on a block device, or a network file
// system) that the user can open, in the mount table's order. Pseudo file
// systems (proc, sysfs, cgroup, devpts, tmpfs and the like) are left out.

#include <wx/string.h>

#include <functional>
#include <vector>

#include "Mounts.h"

namespace PVLocalRoot {

struct Row {
    wxString path;         // the row's item path: "/" and the mount point ("//" for the root folder)
    wxString displayName;  // label, " (", mount point, ")"
    wxString mountPoint;
    int driveKind = 0;  // GetDriveKind's codes
};

// readable decides whether the user can open a mount point; by default it must
// be a folder that can be read and entered.
std::vector<Row> ListMounts(const pvplatform::MountRoots& roots,
                            const std::function<bool(const wxString&)>& readable = nullptr);

}  // namespace PVLocalRoot
