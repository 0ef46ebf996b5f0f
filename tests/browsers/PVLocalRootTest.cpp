/*
 * Checks how a mount table becomes the rows of "My Computer". The tests hand ListMounts a set of
 * file locations in place of the system's own and, in one case, a function that decides which
 * mount points can be read. Pseudo file systems and unreadable mount points drop out, while the
 * root folder has a row in each test, even without an entry in the table.
 */
#include "PVLocalRoot.h"

#include <gtest/gtest.h>

#include "MountFixture.h"
#include "TempDir.h"

namespace {

// The fixture's machine with pseudo file systems mounted as well.
pvplatform::MountRoots WithPseudoFileSystems(const pvtest::MountFixture& machine,
                                             const pvtest::TempDir& temp) {
    // Only the table is replaced; the copy keeps the fixture's other locations, so labels and
    // devices still resolve. The new table lies in the caller's temporary folder, which has to
    // live as long as the result is used.
    pvplatform::MountRoots roots = machine.Roots();
    roots.mountInfo = temp.Write("mountinfo", pvtest::ReadFileBytes(machine.Roots().mountInfo) +
                                                  "40 21 0:5 / /proc rw - proc proc rw\n"
                                                  "41 21 0:6 / /sys rw - sysfs sysfs rw\n"
                                                  "42 41 0:7 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                                                  "43 21 0:8 / /dev/pts rw - devpts devpts rw\n"
                                                  "44 21 0:9 / /dev rw - devtmpfs udev rw\n"
                                                  "45 21 0:10 / /dev/shm rw - tmpfs tmpfs rw\n");
    return roots;
}

}  // namespace

TEST(LocalRoot, OneRowPerReadableRealFileSystem) {
    pvtest::MountFixture machine;
    pvtest::TempDir temp;
    const auto roots = WithPseudoFileSystems(machine, temp);
    const auto rows =
        PVLocalRoot::ListMounts(roots, [](const wxString& path) { return path != "/media/cdrom"; });
    const struct {
        const char* path;
        const char* name;
        int kind;
    } expected[] = {
        {"//", "ROOT (/)", 1},
        {"//media/usb", "MY STICK (/media/usb)", 4},
        {"//mnt/share", "Local Disk (/mnt/share)", 3},
        {"//mnt/windows", "Local Disk (/mnt/windows)", 3},
        {"//data", "Local Disk (/data)", 1},
        {"//media/My Card", "SD (/media/My Card)", 4},
        {"//media/stacked", "Local Disk (/media/stacked)", 4},  // the file system mounted last
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].path, expected[i].path);
        EXPECT_EQ(rows[i].displayName, expected[i].name);
        EXPECT_EQ(rows[i].driveKind, expected[i].kind) << expected[i].path;
        // A row's path is the mount point in the browser's own form: "/" + "/data" gives "//data".
        EXPECT_EQ(wxString("/") + rows[i].mountPoint, rows[i].path);
    }
}

TEST(LocalRoot, TheRootFolderIsThereEvenWhenTheTableLacksIt) {
    pvtest::TempDir temp;
    pvplatform::MountRoots roots;
    roots.mountInfo = temp.Write("mountinfo", "27 1 0:30 / /run/user/1000 rw - tmpfs tmpfs rw\n");
    // Neither of these two is created here, so the listing also has to cope with missing folders.
    roots.sysBlock = temp / "block";
    roots.byLabel = temp / "by-label";
    const auto rows = PVLocalRoot::ListMounts(roots);
    // The tmpfs entry yields no row, and the one for "/" is added without a table entry.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "//");
    EXPECT_EQ(rows[0].displayName, "Drive (/)");  // nothing mounted there in this table
}

TEST(LocalRoot, MountPointsThatCannotBeOpenedAreLeftOut) {
    pvtest::MountFixture machine;
    // None of the fixture's mount points but "/" exists on this machine.
    const auto rows = PVLocalRoot::ListMounts(machine.Roots());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "//");
}
