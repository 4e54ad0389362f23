// Which disk that arrives is the card the window listed before it was taken
// out, and why a card stopped answering: records and probes of the test's own.
#include "card_presence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using namespace dashview;

namespace {

// The expected names in the cases below derive from this entry: the tail "/Brix" stays, and what
// precedes it is the new mount point, or the device path when nothing is mounted.
DriveEntry Pulled() {
    DriveEntry e;
    e.kind = kDriveCard;
    e.devicePath = "/dev/sdb";
    e.rootPath = "/media/u/CARD";
    e.displayName = "/media/u/CARD/Brix";
    return e;
}

// An empty list stands for a disk with no partition mounted. Passing false for `offered` clears
// the removable flag and the bus together.
BlockDisk Reader(std::vector<std::string> mounts, bool offered = true) {
    BlockDisk d;
    d.devnode = "/dev/sdb";
    d.sysname = "sdb";
    d.removable = offered;
    d.bus = offered ? "usb" : "";
    d.partitionMounts = std::move(mounts);
    // The ull suffix keeps the shift in 64 bits: 32 << 30 is 2^35, too large for an int.
    d.sizeBytes = 32ull << 30;
    return d;
}

TEST(ReturnedCard, IsTheSameDeviceHoldingTheCardFileSystemAgain) {
    const struct Case {
        const char *what;
        std::string devnode;
        std::optional<BlockDisk> disk;
        bool card;
        int access;
        std::optional<std::string> display; // nothing: not listed
    } cases[] = {
        {"another disk", "/dev/sdc", Reader({"/media/u/CARD"}), true, 0, std::nullopt},
        {"the reader with another medium", "/dev/sdb", Reader({"/media/u/STICK"}), false, 0, std::nullopt},
        {"the card, mounted elsewhere now", "/dev/sdb", Reader({"/media/u/CARD1"}), true, 0,
         std::string("/media/u/CARD1/Brix")},
        {"the card, not mounted yet", "/dev/sdb", Reader({}), true, 0, std::string("/dev/sdb/Brix")},
        {"the card, no longer open to the user", "/dev/sdb", Reader({}), true, EACCES, std::nullopt},
        {"an image or a disk udev does not know", "/dev/sdb", std::nullopt, true, 0, std::string("/media/u/CARD/Brix")},
        {"a disk the drive list does not offer", "/dev/sdb", Reader({}, false), true, 0,
         std::string("/media/u/CARD/Brix")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both probes answer from the row and ignore the path they get, so no real device is
        // touched.
        const std::optional<DriveEntry> entry = ReturnedCard(
            Pulled(), c.devnode, c.disk, [&](const std::string &) { return c.card ? 1 : 0; },
            [&](const std::string &) { return c.access; });
        // Stops the test on a mismatch, so `*c.display` below is dereferenced only when it holds a
        // name.
        ASSERT_EQ(entry.has_value(), c.display.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->displayName, *c.display);
        EXPECT_EQ(entry->devicePath, "/dev/sdb");
        EXPECT_EQ(entry->kind, kDriveCard);
    }
}

TEST(FirstSectorError, IsWhyTheDeviceNoLongerReads) {
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/card-presence-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string image = std::string(folder) + "/card.img";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is probed.
    std::ofstream(image) << std::string(4096, 'x');
    const struct {
        std::string path;
        int error;
    } cases[] = {{image, 0}, {std::string(folder) + "/gone.img", ENOENT}, {folder, EISDIR}};
    // EXPECT lets the loop finish after a failure, so the cleanup still runs; the image goes first
    // because rmdir needs an empty folder.
    for (const auto &c : cases)
        EXPECT_EQ(FirstSectorError(c.path), c.error) << c.path;
    ::unlink(image.c_str());
    ::rmdir(folder);
}

} // namespace
