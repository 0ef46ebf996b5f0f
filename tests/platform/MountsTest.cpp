/*
 * Looks up the kind of drive and the volume label for a path, from a mount table, a block device
 * folder and a label folder that can be pointed elsewhere. The first test uses a fixture's tables,
 * the second missing ones, and the last the real table of the machine.
 */
#include "Mounts.h"

#include "MountFixture.h"

#include <gtest/gtest.h>

using namespace pvplatform;

TEST(MountsTest, DriveKindAndLabelFollowTheMountTable) {
    pvtest::MountFixture fixture;
    const struct {
        const char* root;
        DriveKind kind;
        // An empty label means a mounted volume without a name; nullopt means that the path is not
        // a mount point at all.
        std::optional<std::string> label;
    } cases[] = {
        {"", kDriveFixed, "ROOT"},
        {"/", kDriveFixed, "ROOT"},
        {"/data", kDriveFixed, ""},   // unlabelled
        {"/data/", kDriveFixed, ""},  // a trailing separator is ignored
        {"/media/usb", kDriveRemovable, "MY STICK"},
        {"/media/cdrom", kDriveCdRom, "DVD_2024"},
        {"/mnt/share", kDriveNetwork, ""},
        {"/mnt/windows", kDriveNetwork, ""},
        {"/run/user/1000", kDriveFixed, ""},  // memory file system
        {"/media/My Card", kDriveRemovable, "SD"},
        {"/media/stacked", kDriveRemovable, ""},  // the last mount on a point wins
        {"/media/empty-slot", kDriveFixed, std::nullopt},
        {"/data/sub", kDriveFixed, std::nullopt},  // not a mount point
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriveKindOf(fixture.Roots(), c.root), c.kind) << c.root;
        EXPECT_EQ(VolumeLabelOf(fixture.Roots(), c.root), c.label) << c.root;
    }
}

TEST(MountsTest, UnreadableTablesMeanNothingIsMounted) {
    MountRoots roots;
    roots.mountInfo = "/nonexistent/mountinfo";
    roots.sysBlock = "/nonexistent/block";
    roots.byLabel = "/nonexistent/by-label";
    EXPECT_TRUE(ReadMounts(roots.mountInfo).empty());
    // Even the root is not found here, so the kind falls back to fixed while the label has no
    // value.
    EXPECT_EQ(DriveKindOf(roots, "/"), kDriveFixed);
    EXPECT_EQ(VolumeLabelOf(roots, "/"), std::nullopt);
}

TEST(MountsTest, TheRealMountTableHasARoot) {
    const auto mounts = ReadMounts(MountRoots().mountInfo);
    ASSERT_FALSE(mounts.empty());
    EXPECT_TRUE(FindMount(MountRoots(), "/"));
}
