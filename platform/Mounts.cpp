/*
 * Answers what kind of drive is mounted at a folder and what its volume label is. Both queries
 * start with FindMount, which reads the mount table afresh through ReadMounts, and then turn the
 * mount's source into a kernel device name. DriveKindOf looks up that device's disk under
 * sysBlock, while VolumeLabelOf searches the byLabel links for one that points at the device.
 * Nothing is cached and files that cannot be read are not reported as errors; they act like empty
 * ones.
 */
#include "Mounts.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>

namespace pvplatform {

namespace {

// The mount table writes blanks, tabs, newlines and backslashes as "\ooo".
std::string DecodeOctalEscapes(const std::string& text) {
    // "/media/My\040Disk" becomes "/media/My Disk", as octal 040 is 32, a blank. Decoded
    // characters are not scanned again, so "\134040" gives the text "\040". A backslash without
    // three octal digits after it is kept as it is.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// udev writes unsafe characters of a label link as "\xHH".
std::string DecodeHexEscapes(const std::string& text) {
    // "MY\x20DISK" becomes "MY DISK"; an incomplete escape is copied unchanged. The casts to
    // unsigned char matter because isxdigit is undefined for negative values, which UTF-8 bytes
    // can have as plain char.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string NormalizeRoot(const std::string& root) {
    // Mount points in the table have no trailing slash, so "/media/usb//" must become "/media/usb"
    // to match. The size test keeps "/" itself whole.
    std::string normalized = root;
    while (normalized.size() > 1 && normalized.back() == '/') {
        normalized.pop_back();
    }
    return normalized.empty() ? "/" : normalized;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat also accepts a link whose target is missing; the entries of /sys/block are themselves
    // links.
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// The whole disk of a device name: sdb for sdb1, mmcblk0 for mmcblk0p1.
std::optional<std::string> DiskOf(const MountRoots& roots, const std::string& device) {
    // An empty name would make the path below "/sys/block/", which exists, and so pass as a disk.
    if (device.empty()) {
        return std::nullopt;
    }
    if (Exists(roots.sysBlock + "/" + device)) {
        return device;
    }
    // A partition is a subfolder of its disk, such as /sys/block/sdb/sdb1. Searching for it avoids
    // guessing from the name, where sdb1 and mmcblk0p1 follow different patterns.
    for (const auto& disk : ListFolder(roots.sysBlock)) {
        if (Exists(roots.sysBlock + "/" + disk + "/" + device)) {
            return disk;
        }
    }
    return std::nullopt;
}

std::string DeviceName(const MountEntry& mount) {
    // Sources such as "tmpfs" or "server:/export" have no device; the empty result makes DiskOf
    // return null and VolumeLabelOf return "".
    if (mount.source.compare(0, 5, "/dev/") != 0) {
        return std::string();
    }
    // /dev/mapper/... and /dev/disk/by-... names are links to the kernel's name.
    char resolved[PATH_MAX];
    if (realpath(mount.source.c_str(), resolved)) {
        return BaseName(resolved);
    }
    // When the path cannot be resolved, its last component still serves: "/dev/sdb1" gives "sdb1".
    return BaseName(mount.source);
}

bool IsNetworkFileSystem(const MountEntry& mount) {
    static const std::set<std::string> kNetworkTypes = {
        "nfs",         "nfs4",        "cifs",      "smb3",      "smbfs",           "ncpfs",
        "afs",         "ceph",        "glusterfs", "lustre",    "davfs",           "fuse.sshfs",
        "fuse.davfs2", "fuse.rclone", "9p",        "fuse.s3fs", "fuse.gvfsd-fuse", "fuse.glusterfs",
        "coda",        "ocfs2",
    };
    return kNetworkTypes.count(mount.fsType) > 0 || mount.source.compare(0, 2, "//") == 0;
}

bool IsCdRom(const MountEntry& mount, const std::optional<std::string>& disk) {
    // The file system type alone is enough, so a mounted ISO image counts as a CD-ROM without an
    // optical drive. Otherwise the disk's name decides, such as sr0.
    return mount.fsType == "iso9660" || mount.fsType == "udf" ||
           (disk && (disk->compare(0, 2, "sr") == 0 || disk->compare(0, 3, "scd") == 0));
}

bool IsRemovable(const MountRoots& roots, const std::optional<std::string>& disk) {
    if (!disk) {
        return false;
    }
    // The flag belongs to the whole disk, not to a partition, which is why DiskOf has to run
    // first. A missing or unreadable flag counts as not removable.
    std::ifstream flag(roots.sysBlock + "/" + *disk + "/removable");
    std::string value;
    return flag >> value && value == "1";
}

}  // namespace

std::vector<MountEntry> ReadMounts(const std::string& mountInfoPath) {
    std::vector<MountEntry> mounts;
    std::ifstream in(mountInfoPath);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, fsRoot, mountPoint, options;
        if (!(fields >> id >> parent >> device >> fsRoot >> mountPoint >> options)) {
            continue;
        }
        std::string field;
        // The number of optional fields varies, so everything up to the lone "-" is skipped. In
        // "36 35 8:17 / /media/usb rw shared:1 - vfat /dev/sdb1 rw" this drops "shared:1", and the
        // type and source follow. A line without "-" is ignored.
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        if (field != "-" || !(fields >> entry.fsType >> entry.source)) {
            continue;
        }
        // Decoding must wait until the line is split, or a blank in a mount point would break it
        // into two fields.
        entry.mountPoint = DecodeOctalEscapes(mountPoint);
        entry.source = DecodeOctalEscapes(entry.source);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

std::optional<MountEntry> FindMount(const MountRoots& roots, const std::string& root) {
    const std::string wanted = NormalizeRoot(root);
    std::optional<MountEntry> found;
    for (auto& mount : ReadMounts(roots.mountInfo)) {
        // The loop runs on after a match, because a file system mounted over another appears later
        // and hides the earlier one.
        if (mount.mountPoint == wanted) {
            found = std::move(mount);
        }
    }
    return found;
}

DriveKind DriveKindOf(const MountRoots& roots, const std::string& root) {
    const auto mount = FindMount(roots, root);
    if (!mount) {
        return kDriveFixed;
    }
    if (IsNetworkFileSystem(*mount)) {
        return kDriveNetwork;
    }
    const auto disk = DiskOf(roots, DeviceName(*mount));
    // Optical drives commonly set the removable flag as well, so this test must come before
    // IsRemovable.
    if (IsCdRom(*mount, disk)) {
        return kDriveCdRom;
    }
    if (IsRemovable(roots, disk)) {
        return kDriveRemovable;
    }
    return kDriveFixed;
}

std::optional<std::string> VolumeLabelOf(const MountRoots& roots, const std::string& root) {
    const auto mount = FindMount(roots, root);
    if (!mount) {
        return std::nullopt;
    }
    const std::string device = DeviceName(*mount);
    if (device.empty()) {
        return std::string();
    }
    for (const auto& link : ListFolder(roots.byLabel)) {
        char target[4096];
        // readlink adds no terminating zero; one byte is held back for the one written below.
        const ssize_t length = readlink((roots.byLabel + "/" + link).c_str(), target, sizeof target - 1);
        if (length <= 0) {
            continue;
        }
        target[length] = '\0';
        // A link target such as "../../sdb1" is compared by its last component. The link's raw
        // name is needed to read it, and only the returned label is decoded.
        if (BaseName(target) == device) {
            return DecodeHexEscapes(link);
        }
    }
    return std::string();
}

}  // namespace pvplatform
