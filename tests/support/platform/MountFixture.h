/*
 * Builds a mount table, block device folders and label links in a temporary folder, then hands out
 * their three paths through Roots(). The entries agree with each other by device name, so a change
 * to one device may be needed in all three places.
 */
#pragma once

// A small machine on disk: a mount table, block devices with their
// "removable" flags and udev label links, for the drive kind and label tests.

#include "Mounts.h"
#include "TempDir.h"

#include <unistd.h>

#include <filesystem>

namespace pvtest {

class MountFixture {
public:
    MountFixture() {
        // The table writes a space in a path as \040, so that one is "/media/My Card". Mount 30
        // lies over mount 29 at /media/stacked, and their disks sdd and sdc differ in the
        // removable flag, which shows which layer was used.
        m_temp.Write("mountinfo",
                     "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                     "22 21 8:17 / /media/usb rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
                     "23 21 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
                     "24 21 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                     "25 21 0:51 / /mnt/windows rw - cifs //host/share rw\n"
                     "26 21 8:2 / /data rw shared:3 - ext4 /dev/sda2 rw\n"
                     "27 21 0:30 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                     "28 21 179:1 / /media/My\\040Card rw - exfat /dev/mmcblk0p1 rw\n"
                     "29 21 8:33 / /media/stacked rw - ext4 /dev/sdc1 rw\n"
                     "30 29 8:49 / /media/stacked rw - vfat /dev/sdd1 rw\n");
        Disk("sda", "0", {"sda1", "sda2"});
        Disk("sdb", "1", {"sdb1"});
        Disk("sdc", "0", {"sdc1"});
        Disk("sdd", "1", {"sdd1"});
        Disk("sr0", "1", {});
        Disk("mmcblk0", "1", {"mmcblk0p1"});
        // Label() does not create this folder, so it must come first.
        std::filesystem::create_directories(m_temp / "by-label");
        Label("ROOT", "sda1");
        Label("MY\\x20STICK", "sdb1");
        Label("DVD_2024", "sr0");
        Label("SD", "mmcblk0p1");

        m_roots.mountInfo = m_temp / "mountinfo";
        m_roots.sysBlock = m_temp / "block";
        m_roots.byLabel = m_temp / "by-label";
    }

    const pvplatform::MountRoots& Roots() const { return m_roots; }

private:
    void Disk(const std::string& name, const std::string& removable, const std::vector<std::string>& parts) {
        // Only the disk has the flag; partitions are bare folders below it, so sdb1 leads to its
        // flag through sdb.
        m_temp.Write("block/" + name + "/removable", removable + "\n");
        for (const auto& part : parts) {
            std::filesystem::create_directories(m_temp / ("block/" + name + "/" + part));
        }
    }
    void Label(const std::string& label, const std::string& device) {
        // The link needs no existing target.
        std::filesystem::create_symlink("../../" + device, m_temp / ("by-label/" + label));
    }

    TempDir m_temp;
    pvplatform::MountRoots m_roots;
};

}  // namespace pvtest
