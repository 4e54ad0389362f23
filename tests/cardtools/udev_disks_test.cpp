// Disk discovery on this machine: the system disk, and card images attached
// to loop devices standing in for card readers (root only).
#include "udev_disks.h"

#include "device_access.h"
#include "loop_device.h"
#include "recording_card.h"
#include "source_from_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace dashview;
using cardtools_test::LoopDevice;

namespace {

// Gives back a copy, so the list may be a temporary, as in Find(EnumerateDisks(), ...).
std::optional<BlockDisk> Find(const std::vector<BlockDisk> &disks, const std::string &devnode) {
    for (const BlockDisk &d : disks)
        if (d.devnode == devnode)
            return d;
    return std::nullopt;
}

// The whole disk under the file system of `path`, by its sysfs name.
std::string DiskNameOf(const std::string &path) {
    struct stat st;
    // Major number 0 marks a file system with no block device behind it, such as tmpfs. The empty
    // name then makes the caller skip.
    if (::stat(path.c_str(), &st) != 0 || major(st.st_dev) == 0)
        return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    // The entry under /sys/dev/block is a symbolic link. Resolved, 8:1 may lead to a directory
    // ending in sda/sda1, whose last parts are the names wanted here.
    fs::path sys = fs::canonical(
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)), ec);
    if (ec)
        return {};
    // Only a partition's directory has this entry, and it lies inside its disk's directory:
    // sda/sda1 becomes sda, while a whole disk stays as it is.
    if (fs::exists(sys / "partition"))
        sys = sys.parent_path();
    return sys.filename().string();
}

TEST(EnumerateDisks, TheSystemDiskIsMarkedAndNeverOffered) {
    const std::string name = DiskNameOf("/");
    if (name.empty())
        GTEST_SKIP() << "/ is on no block device here";
    const std::vector<BlockDisk> disks = EnumerateDisks();
    const auto it = std::find_if(disks.begin(), disks.end(), [&](const BlockDisk &d) { return d.sysname == name; });
    ASSERT_NE(it, disks.end()) << name << " not enumerated";
    EXPECT_TRUE(it->holdsSystem);
    EXPECT_GT(it->sizeBytes, 0u);
    // Fixed answers replace the real probes, so the result does not hang on what the disks hold or
    // on who runs the test. The system disk must stay out even when the card probe says 1 for it.
    const DriveScan scan = ScanDrives(
        disks, [](const std::string &) { return 1; }, [](const std::string &) { return 0; });
    for (const ListedDrive &d : scan.drives)
        EXPECT_NE(d.entry.devicePath, it->devnode);
}

TEST(EnumerateDisks, NoRamOrUnusedLoopDevices) {
    for (const BlockDisk &d : EnumerateDisks()) {
        EXPECT_FALSE(d.sysname.starts_with("ram") || d.sysname.starts_with("zram")) << d.sysname;
        // The kernel shows backing_file only while an image is attached, so its presence tells a
        // loop device in use from a free one.
        if (d.sysname.starts_with("loop")) {
            EXPECT_TRUE(std::filesystem::exists("/sys/block/" + d.sysname + "/loop/backing_file")) << d.sysname;
        }
        EXPECT_GT(d.sizeBytes, 0u) << d.sysname;
        EXPECT_TRUE(d.devnode.starts_with("/dev/")) << d.devnode;
    }
}

// Gives each test a fresh card image and a restarted card library. The tests attach the image
// themselves, with a local LoopDevice, so it is detached at the end of the test body, before dir
// and the image in it go.
class LoopCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CL_Marl_Start(), 0);
        image = dir.file("card.img");
        dashview_test::make_recording_card(image);
        CL_Marl_Stop(); // the library must not hold the image while it is attached
        CL_Marl_Start();
    }
    void TearDown() override {
        CL_Marl_Stop(); // lets go of the loop device before it is detached
        // The environment belongs to the whole process: left set, the variable would change what
        // later tests see of loop devices. TearDown also runs after a skip or a failed ASSERT.
        unsetenv("DASHVIEW_OFFER_LOOP");
    }

    // Scans a single disk with the real probes. Other disks of the machine cannot add entries, so
    // tests can expect exact list sizes and positions.
    static DriveScan ScanOnly(const BlockDisk &disk) {
        return ScanDrives({disk}, CheckCardPartition, OpenForWriteError);
    }

    cardtest::TempDir dir;
    std::string image;
};

// Enumerates the same device twice, before and after DASHVIEW_OFFER_LOOP is set. Only the second
// time is it marked removable, and ScanOnly goes from no drive to one.
TEST_F(LoopCardTest, AttachedCardIsListedAsACard) {
    LoopDevice loop(image);
    if (loop.path().empty())
        GTEST_SKIP() << loop.why();

    const std::optional<BlockDisk> plain = Find(EnumerateDisks(), loop.path());
    ASSERT_TRUE(plain) << loop.path() << " not enumerated";
    EXPECT_FALSE(plain->removable); // a loop device is no card reader by itself
    EXPECT_TRUE(ScanOnly(*plain).drives.empty());

    setenv("DASHVIEW_OFFER_LOOP", "1", 1);
    const std::vector<BlockDisk> disks = EnumerateDisks();
    const std::optional<BlockDisk> disk = Find(disks, loop.path());
    ASSERT_TRUE(disk);
    EXPECT_TRUE(disk->removable);
    EXPECT_FALSE(disk->holdsSystem);
    // A loop device is as large as the file behind it, here 1 GiB or 1,073,741,824 bytes.
    EXPECT_EQ(disk->sizeBytes, 1024ull * 1024 * 1024);
    EXPECT_TRUE(disk->partitionMounts.empty());

    const DriveScan alone = ScanOnly(*disk);
    ASSERT_EQ(alone.drives.size(), 1u);
    EXPECT_EQ(alone.drives[0].entry.kind, kDriveCard);
    EXPECT_EQ(alone.drives[0].entry.displayName, loop.path() + "/Brix");
    EXPECT_EQ(alone.drives[0].entry.rootPath, loop.path());
    EXPECT_EQ(alone.defaultIndex, 0);

    // Among every disk of the machine (other cards may be attached too).
    const DriveScan all = ScanDrives(disks, CheckCardPartition, OpenForWriteError);
    const auto listed = std::find_if(all.drives.begin(), all.drives.end(),
                                     [&](const ListedDrive &d) { return d.entry.devicePath == loop.path(); });
    ASSERT_NE(listed, all.drives.end());
    EXPECT_EQ(listed->entry.kind, kDriveCard);
    // driveIndex counts in the disk list given to ScanDrives, not in all.drives, so it must be
    // looked up in that same list.
    EXPECT_EQ(disks.at(size_t(listed->entry.driveIndex)).devnode, loop.path());

    QString error;
    const std::optional<SourceChoice> c = SourceFromPath(loop.path(), &error);
    ASSERT_TRUE(c) << error.toStdString();
    EXPECT_EQ(c->entry.kind, kDriveCard);
    EXPECT_EQ(c->entry.devicePath, loop.path());
    EXPECT_EQ(c->entry.rootPath, loop.path());
    EXPECT_EQ(c->entry.displayName, loop.path() + "/Brix");
    EXPECT_EQ(c->isDrive, 1);
}

TEST_F(LoopCardTest, AttachedDiskWithoutTheCardFsIsARemovableDrive) {
    const std::string blank = dir.file("blank.img");
    { std::ofstream create(blank); }
    // Growing the empty file to 64 MiB fills it with zero bytes, so there is no card file system
    // to find.
    std::filesystem::resize_file(blank, 64ull << 20);
    LoopDevice loop(blank);
    if (loop.path().empty())
        GTEST_SKIP() << loop.why();

    QString error;
    // DASHVIEW_OFFER_LOOP is not set here: a device named outright is accepted without it.
    const std::optional<SourceChoice> c = SourceFromPath(loop.path(), &error);
    ASSERT_TRUE(c) << error.toStdString();
    EXPECT_EQ(c->entry.kind, kDriveRemovable);
    EXPECT_EQ(c->entry.devicePath, loop.path());
    EXPECT_EQ(c->entry.displayName, loop.path());
    EXPECT_EQ(c->isDrive, 1);
}

// Puts a file system on `dev` and mounts it: FAT as on a card, else ext4
// where the kernel has no FAT driver. False when neither mounts.
bool FormatAndMount(const std::string &dev, const std::string &point, std::string *why) {
    std::filesystem::create_directory(point);
    // Entry i here goes with types[i], so both lists must keep the same order.
    const std::vector<std::vector<std::string>> tries = {{"mkfs.fat", dev}, {"mkfs.ext4", "-q", "-F", dev}};
    const char *types[] = {"vfat", "ext4"};
    for (size_t i = 0; i < tries.size(); ++i) {
        std::string out;
        // Mounting is tried only after mkfs succeeded, and a failure of either moves on to the
        // next type. Both write to out, so why gets the output of the last program that ran in
        // each try.
        if (cardtools_test::Run(tries[i], &out) && cardtools_test::Run({"mount", "-t", types[i], dev, point}, &out))
            return true;
        *why += out;
    }
    return false;
}

// Declare it after the LoopDevice: locals are destroyed in reverse order, so the file system is
// unmounted before the device under it is detached and the folder removed.
struct Unmount {
    std::string point;
    ~Unmount() { cardtools_test::Run({"umount", point}); }
};

// Once partition 1 is mounted, the card's root and shown name move from the device to the mount
// point, while devicePath stays the whole disk. The disk still counts as a card although partition
// 1 was just formatted.
TEST_F(LoopCardTest, MountedFatPartitionIsTheRoot) {
    LoopDevice loop(image, /*scanPartitions=*/true);
    if (loop.path().empty())
        GTEST_SKIP() << loop.why();
    const std::string fat = loop.WaitForPartition(1);
    if (fat.empty())
        GTEST_SKIP() << "this kernel makes no partitions of " << loop.path();
    const std::string mnt = dir.file("mnt point"); // a space, escaped in the mount table
    std::string why;
    if (!FormatAndMount(fat, mnt, &why))
        GTEST_SKIP() << "cannot mount here: " << why;
    Unmount unmount{mnt};

    setenv("DASHVIEW_OFFER_LOOP", "1", 1);
    const std::optional<BlockDisk> disk = Find(EnumerateDisks(), loop.path());
    ASSERT_TRUE(disk);
    // The mount table writes the space as \040; the path must come back with a plain space to
    // match. Enumeration has to follow the mount to see it.
    EXPECT_EQ(disk->partitionMounts, std::vector<std::string>{mnt});
    const DriveScan scan = ScanOnly(*disk);
    ASSERT_EQ(scan.drives.size(), 1u);
    EXPECT_EQ(scan.drives[0].entry.displayName, mnt + "/Brix");
    EXPECT_EQ(scan.drives[0].entry.rootPath, mnt);
    EXPECT_EQ(scan.drives[0].entry.devicePath, loop.path());

    const std::optional<SourceChoice> c = SourceFromPath(loop.path(), nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entry.kind, kDriveCard);
    EXPECT_EQ(c->entry.rootPath, mnt);
    EXPECT_EQ(c->entry.displayName, mnt + "/Brix");

    // The partition named alone is a drive of its own, rooted where it is mounted.
    const std::optional<SourceChoice> p = SourceFromPath(fat, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->entry.kind, kDriveRemovable);
    EXPECT_EQ(p->entry.rootPath, mnt);
}

// Here the file system lies on the whole device, with no partition between. Its mount must still
// appear in partitionMounts and become the root.
TEST_F(LoopCardTest, StickMountedWithoutPartitionTableIsRootedThere) {
    const std::string stick = dir.file("stick.img");
    { std::ofstream create(stick); }
    std::filesystem::resize_file(stick, 64ull << 20);
    LoopDevice loop(stick);
    if (loop.path().empty())
        GTEST_SKIP() << loop.why();
    const std::string mnt = dir.file("my stick"); // a space, escaped in the mount table
    std::string why;
    if (!FormatAndMount(loop.path(), mnt, &why))
        GTEST_SKIP() << "cannot mount here: " << why;
    Unmount unmount{mnt};

    setenv("DASHVIEW_OFFER_LOOP", "1", 1);
    const std::optional<BlockDisk> disk = Find(EnumerateDisks(), loop.path());
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->partitionMounts, std::vector<std::string>{mnt});
    EXPECT_FALSE(disk->holdsSystem);
    const DriveScan scan = ScanOnly(*disk);
    ASSERT_EQ(scan.drives.size(), 1u);
    EXPECT_EQ(scan.drives[0].entry.kind, kDriveRemovable);
    // A drive without the card file system is shown by its mount point alone, with no "/Brix"
    // added.
    EXPECT_EQ(scan.drives[0].entry.displayName, mnt);

    const std::optional<SourceChoice> c = SourceFromPath(loop.path(), nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entry.kind, kDriveRemovable);
    EXPECT_EQ(c->entry.rootPath, mnt);
    EXPECT_EQ(c->entry.displayName, mnt);
}

} // namespace
