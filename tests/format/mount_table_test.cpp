// Reading the mount table.
#include "mount_table.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace dashview;

// Feeds ParseMountInfo text in the format of Linux's /proc/self/mountinfo and checks the records
// it returns. Well-formed lines come back in input order, with octal escapes decoded in the mount
// point and the source, and malformed lines are dropped without ending the parse.
TEST(ParseMountInfo, ReadsDeviceRootPointAndSource) {
    std::istringstream in(
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "80 27 8:17 / /media/u/MY\\040CARD rw,nosuid shared:40 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
        "81 27 8:17 /DCIM /home/u/dcim rw - vfat /dev/sdb1 rw\n"
        "90 27 0:45 / /mnt/pool rw - btrfs /dev/sdc2 rw\n"
        "bad line without fields\n"
        "91 27 8:33 / /no/separator rw shared:3 vfat /dev/sdc1\n"
        "92 27 x:y / /bad/devnum rw - vfat /dev/sdd1 rw\n");
    const std::vector<MountRecord> m = ParseMountInfo(in);
    // Seven lines give four records: the last three lack the fields, the " - " separator or a
    // numeric device number. The optional fields before the separator may number none, one or two.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].major, 254u);
    EXPECT_EQ(m[0].minor, 0u);
    EXPECT_EQ(m[0].mountPoint, "/");
    EXPECT_EQ(m[0].fsType, "ext4");
    EXPECT_EQ(m[1].major, 8u);
    EXPECT_EQ(m[1].minor, 17u);
    EXPECT_EQ(m[1].mountPoint, "/media/u/MY CARD"); // \040 is a space
    EXPECT_EQ(m[1].root, "/");
    EXPECT_EQ(m[1].source, "/dev/sdb1");
    EXPECT_EQ(m[1].fsType, "vfat");
    EXPECT_EQ(m[2].root, "/DCIM");
    EXPECT_EQ(m[2].mountPoint, "/home/u/dcim");
    EXPECT_EQ(m[3].major, 0u);
    EXPECT_EQ(m[3].source, "/dev/sdc2");
}

TEST(ParseMountInfo, DecodesEveryOctalEscapeAndLeavesOthers) {
    std::istringstream in("1 0 8:1 / /a\\011b\\134c\\0d\\x rw - vfat /dev/sd\\040x rw\n");
    const std::vector<MountRecord> m = ParseMountInfo(in);
    ASSERT_EQ(m.size(), 1u);
    // \011 becomes a tab and \134 a backslash; \0d and \x lack three octal digits and stay as
    // written.
    EXPECT_EQ(m[0].mountPoint, "/a\tb\\c\\0d\\x");
    EXPECT_EQ(m[0].source, "/dev/sd x");
}
