/*
 * Builds the rows of the local root from the mount table. Each entry is looked up again by its
 * mount point, so the mount on top decides whether the place is listed, and access is tested
 * before a row gets its label and drive kind. The set of mount points already handled prevents
 * double rows and tells the last step whether the root folder still needs a row at the front.
 */
#include "PVLocalRoot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "PVLocalPaths.h"
#include "PVMiscFunctions.h"

namespace PVLocalRoot {

namespace {

bool IsOpenableFolder(const wxString& path) {
    const wxCharBuffer native = path.fn_str();
    struct stat info {};
    return stat(native.data(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(native.data(), R_OK | X_OK) == 0;
}

bool IsRealFileSystem(const pvplatform::MountRoots& roots, const pvplatform::MountEntry& mount) {
    // A root mount passes whatever its source is, so a root on an overlay still gets its row.
    return mount.mountPoint == "/" || mount.source.compare(0, 5, "/dev/") == 0 ||
           pvplatform::DriveKindOf(roots, mount.mountPoint) == pvplatform::kDriveNetwork;
}

}  // namespace

std::vector<Row> ListMounts(const pvplatform::MountRoots& roots,
                            const std::function<bool(const wxString&)>& readable) {
    std::vector<Row> rows;
    std::set<std::string> seen;
    for (const auto& mount : pvplatform::ReadMounts(roots.mountInfo)) {
        // A file system mounted over another is the one that is seen there.
        const auto visible = pvplatform::FindMount(roots, mount.mountPoint);
        // The insertion comes last, so only a mount that passed the filter marks its mount point
        // as seen. One refused below for lack of access stays marked and is not tested again.
        if (!visible || !IsRealFileSystem(roots, *visible) || !seen.insert(mount.mountPoint).second) {
            continue;
        }
        const wxString mountPoint = wxString(mount.mountPoint.c_str(), *wxConvFileName);
        if (!(readable ? readable(mountPoint) : IsOpenableFolder(mountPoint))) {
            continue;
        }
        Row row;
        row.mountPoint = mountPoint;
        row.path = PVLocalPaths::kRoot + mountPoint;
        row.displayName = GetVolumeLabel(mountPoint, roots) + " (" + mountPoint + ")";
        row.driveKind = GetDriveKind(mountPoint, roots);
        rows.push_back(row);
    }
    // The root folder is always there, even where the table does not show it.
    if (seen.count("/") == 0 && (readable ? readable("/") : IsOpenableFolder("/"))) {
        rows.insert(rows.begin(),
                    Row{"//", GetVolumeLabel("/", roots) + " (/)", "/", GetDriveKind("/", roots)});
    }
    return rows;
}

}  // namespace PVLocalRoot
