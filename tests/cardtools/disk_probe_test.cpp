// Which disks the drive selection offers, and how it shows them.
#include "disk_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

using namespace dashview;

namespace {

// Builds one input disk for the tables. The device path is derived from the kernel name ("sdb"
// gives "/dev/sdb"), so the cards and openErrors keys of a case must use that form. The system
// flag is passed on its own: a mount at "/" does not set it here.
BlockDisk Disk(const std::string &sysname, bool removable, const std::string &bus, std::vector<std::string> mounts = {},
               bool system = false) {
    BlockDisk d;
    d.sysname = sysname;
    d.devnode = "/dev/" + sysname;
    d.removable = removable;
    d.bus = bus;
    d.partitionMounts = std::move(mounts);
    d.holdsSystem = system;
    // The ull suffix makes this a 64-bit shift: 32 * 2^30 = 34359738368 bytes, which would
    // overflow a 32-bit int.
    d.sizeBytes = 32ull << 30;
    return d;
}

// The expected form of one listed drive, flattened: all but accessDenied are compared with the
// fields of ListedDrive's entry. The table fills it by position, so a reordered field silently
// changes what the rows mean.
struct Listed {
    int driveIndex;
    std::string devicePath, displayName, rootPath;
    int kind;
    bool accessDenied;
};

struct ScanCase {
    const char *name;
    std::vector<BlockDisk> disks;
    std::set<std::string> cards;           // devnodes with the card file system
    std::map<std::string, int> openErrors; // devnode -> errno of the write open
    // Compared by position, so the rows must stand in the order of the input disks.
    std::vector<Listed> expected;
    // A position in the resulting list, not a driveIndex, and -1 when no card is listed. With only
    // sde left of four disks, the entry has driveIndex 3 but the default is 0.
    int defaultIndex;
    // Listed cards beyond the first. A card that may not be opened does not count: three in the
    // set with two refused gives 0.
    int extraCards;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name for a
// failing parameter instead of the raw bytes of the struct.
void PrintTo(const ScanCase &c, std::ostream *os) {
    *os << c.name;
}

// In the expected rows driveIndex is the disk's place in the input, with skipped disks counted:
// the system disk sda uses up 0, so sdb is listed as 1.
const ScanCase kCases[] = {
    {"system disk is never offered, even removable and a card",
     {Disk("sda", true, "usb", {"/"}, true), Disk("sdb", true, "usb", {"/media/u/CARD"})},
     {"/dev/sda", "/dev/sdb"},
     {},
     {{1, "/dev/sdb", "/media/u/CARD/Brix", "/media/u/CARD", kDriveCard, false}},
     0,
     0},
    {"fixed disks are skipped",
     {Disk("nvme0n1", false, ""), Disk("sdb", false, "ata", {"/data"}), Disk("vda", false, "")},
     {"/dev/sdb"},
     {},
     {},
     -1,
     0},
    {"removable by flag or by usb/mmc bus",
     {Disk("sdb", true, "ata"), Disk("sdc", false, "usb", {"/media/u/HDD"}), Disk("mmcblk0", false, "mmc")},
     {},
     {},
     {{0, "/dev/sdb", "/dev/sdb", "/dev/sdb", kDriveRemovable, false},
      {1, "/dev/sdc", "/media/u/HDD", "/media/u/HDD", kDriveRemovable, false},
      {2, "/dev/mmcblk0", "/dev/mmcblk0", "/dev/mmcblk0", kDriveRemovable, false}},
     -1,
     0},
    {"usb stick with FAT32 is listed by its root, kind 0",
     {Disk("sdb", true, "usb", {"/media/u/STICK"})},
     {},
     {},
     {{0, "/dev/sdb", "/media/u/STICK", "/media/u/STICK", kDriveRemovable, false}},
     -1,
     0},
    {"root is the first partition's mount point, else the device",
     {Disk("sdb", true, "usb", {"/media/u/FAT", "/media/u/OTHER"}), Disk("sdc", true, "usb")},
     {"/dev/sdb", "/dev/sdc"},
     {},
     {{0, "/dev/sdb", "/media/u/FAT/Brix", "/media/u/FAT", kDriveCard, false},
      {1, "/dev/sdc", "/dev/sdc", "/dev/sdc", kDriveCard, false}},
     0,
     1},
    {"two cards: the first reads /Brix and is the default, the second its root",
     {Disk("sdb", true, "usb", {"/media/u/STICK"}), Disk("sdc", true, "usb", {"/media/u/E"}),
      Disk("sdd", true, "usb", {"/media/u/F"})},
     {"/dev/sdc", "/dev/sdd"},
     {},
     {{0, "/dev/sdb", "/media/u/STICK", "/media/u/STICK", kDriveRemovable, false},
      {1, "/dev/sdc", "/media/u/E/Brix", "/media/u/E", kDriveCard, false},
      {2, "/dev/sdd", "/media/u/F", "/media/u/F", kDriveCard, false}},
     1,
     1},
    {"an unmounted card reads device + /Brix",
     {Disk("mmcblk0", false, "mmc")},
     {"/dev/mmcblk0"},
     {},
     {{0, "/dev/mmcblk0", "/dev/mmcblk0/Brix", "/dev/mmcblk0", kDriveCard, false}},
     0,
     0},
    {"no right to open: listed with the flag, never probed for the card",
     {Disk("sdb", true, "usb", {"/media/u/CARD"}), Disk("sdc", true, "usb"), Disk("sdd", true, "usb")},
     {"/dev/sdb", "/dev/sdc", "/dev/sdd"},
     {{"/dev/sdb", EACCES}, {"/dev/sdc", EPERM}},
     {{0, "/dev/sdb", "/media/u/CARD", "/media/u/CARD", kDriveRemovable, true},
      {1, "/dev/sdc", "/dev/sdc", "/dev/sdc", kDriveRemovable, true},
      {2, "/dev/sdd", "/dev/sdd/Brix", "/dev/sdd", kDriveCard, false}},
     2,
     0},
    {"other open failures are not listed",
     {Disk("sdb", true, "usb"), Disk("sdc", true, "usb"), Disk("sdd", true, "usb"), Disk("sde", true, "usb")},
     {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde"},
     {{"/dev/sdb", ENOMEDIUM}, {"/dev/sdc", EROFS}, {"/dev/sdd", EBUSY}},
     {{3, "/dev/sde", "/dev/sde/Brix", "/dev/sde", kDriveCard, false}},
     0,
     0},
    {"more drives than the old table held are all listed",
     {Disk("sdb", true, "usb"), Disk("sdc", true, "usb"), Disk("sdd", true, "usb"), Disk("sde", true, "usb"),
      Disk("sdf", true, "usb"), Disk("sdg", true, "usb")},
     {"/dev/sdg"},
     {},
     {{0, "/dev/sdb", "/dev/sdb", "/dev/sdb", kDriveRemovable, false},
      {1, "/dev/sdc", "/dev/sdc", "/dev/sdc", kDriveRemovable, false},
      {2, "/dev/sdd", "/dev/sdd", "/dev/sdd", kDriveRemovable, false},
      {3, "/dev/sde", "/dev/sde", "/dev/sde", kDriveRemovable, false},
      {4, "/dev/sdf", "/dev/sdf", "/dev/sdf", kDriveRemovable, false},
      {5, "/dev/sdg", "/dev/sdg/Brix", "/dev/sdg", kDriveCard, false}},
     5,
     0},
};

class ScanDrivesTest : public ::testing::TestWithParam<ScanCase> {};

// Both questions to the device go through callbacks, so ScanDrives runs on the table alone and the
// test can see which devices were asked for the card file system.
TEST_P(ScanDrivesTest, ListsTheOfferableDrives) {
    const ScanCase &c = GetParam();
    std::vector<std::string> probed;
    // Notes the path before answering, so that devices that turn out not to be cards are recorded
    // too.
    auto isCard = [&](const std::string &dev) {
        probed.push_back(dev);
        return c.cards.count(dev) ? 1 : 0;
    };
    // Gives the errno a write open would fail with, or 0 for success. The table expects EACCES and
    // EPERM to keep the drive in the list with its flag, and ENOMEDIUM, EROFS and EBUSY to drop
    // it.
    auto access = [&](const std::string &dev) {
        auto it = c.openErrors.find(dev);
        return it == c.openErrors.end() ? 0 : it->second;
    };
    const DriveScan scan = ScanDrives(c.disks, isCard, access);

    // Has to be fatal: the loop below indexes scan.drives with the length of the expected list.
    ASSERT_EQ(scan.drives.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE("drive " + std::to_string(i));
        const ListedDrive &got = scan.drives[i];
        const Listed &want = c.expected[i];
        EXPECT_EQ(got.entry.driveIndex, want.driveIndex);
        EXPECT_EQ(got.entry.devicePath, want.devicePath);
        EXPECT_EQ(got.entry.displayName, want.displayName);
        EXPECT_EQ(got.entry.rootPath, want.rootPath);
        EXPECT_EQ(got.entry.kind, want.kind);
        EXPECT_EQ(got.accessDenied, want.accessDenied);
        // Only a device that opened is asked for the card file system.
        const bool wasProbed = std::find(probed.begin(), probed.end(), want.devicePath) != probed.end();
        // Works both ways: a drive that opened must have been probed, and a refused one must not
        // have been.
        EXPECT_EQ(wasProbed, !want.accessDenied);
    }
    // Disks that are not offered, or failed to open, are never read.
    for (const std::string &dev : probed)
        EXPECT_TRUE(
            std::any_of(c.expected.begin(), c.expected.end(), [&](const Listed &l) { return l.devicePath == dev; }))
            << dev << " was probed";
    EXPECT_EQ(scan.defaultIndex, c.defaultIndex);
    EXPECT_EQ(scan.extraCards, c.extraCards);
}

INSTANTIATE_TEST_SUITE_P(Table, ScanDrivesTest, ::testing::ValuesIn(kCases));

// With three cards the first is the default and the other two are extras, 3 - 1 = 2. Only the
// default shows the folder: "/dev/sdb/Brix", then "/dev/sdc" and "/dev/sdd".
TEST(ScanDrives, ThreeCardsGiveTwoExtras) {
    const std::vector<BlockDisk> disks = {Disk("sdb", true, "usb"), Disk("sdc", true, "usb"), Disk("sdd", true, "usb")};
    const DriveScan scan = ScanDrives(
        disks, [](const std::string &) { return 1; }, [](const std::string &) { return 0; });
    EXPECT_EQ(scan.extraCards, 2);
    EXPECT_EQ(scan.defaultIndex, 0);
    int withBrix = 0;
    for (const ListedDrive &d : scan.drives)
        withBrix += d.entry.displayName.ends_with("/Brix");
    EXPECT_EQ(withBrix, 1);
}

} // namespace
