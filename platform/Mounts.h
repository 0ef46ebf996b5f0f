#pragma once

// Drive kinds and volume labels of mounted file systems, read from the
// kernel's mount table, the block devices' "removable" flags and udev's label
// links. The three roots can be pointed at fixture trees.

#include <optional>
#include <string>
#include <vector>

namespace pvplatform {

struct MountRoots {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysBlock = "/sys/block";
    std::string byLabel = "/dev/disk/by-label";
};

struct MountEntry {
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

enum DriveKind { kDriveFixed = 1, kDriveCdRom = 2, kDriveNetwork = 3, kDriveRemovable = 4 };

std::vector<MountEntry> ReadMounts(const std::string& mountInfoPath);
// The file system mounted exactly at root (a trailing "/" is ignored; "" is
// "/"); the last one mounted there wins.
std::optional<MountEntry> FindMount(const MountRoots& roots, const std::string& root);
// Unknown, missing and memory file systems count as fixed.
DriveKind DriveKindOf(const MountRoots& roots, const std::string& root);
// Null when nothing is mounted at root; "" when its file system has no label.
std::optional<std::string> VolumeLabelOf(const MountRoots& roots, const std::string& root);

}  // namespace pvplatform
