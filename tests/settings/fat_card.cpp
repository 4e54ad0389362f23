/*
 * Builds a disk image with one FAT32 partition and mounts it through a loop device, so that tests
 * can work on a real card file system. The constructor makes the image with command line tools and
 * records success in ok_; Mount attaches and mounts it, giving the mount point, or an empty string
 * with the reason in *why. The destructor undoes whatever Mount got done. Attaching and mounting
 * need the rights for it.
 */
#include "fat_card.h"

#include <sys/mount.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <fstream>

namespace settings_test {

namespace {
constexpr uint32_t kFirstSector = 2048;
constexpr uint32_t kSectors = 64 * 2048; // 64 MiB

void WriteTable(const std::string &image) {
    std::array<uint8_t, 512> sector{};
    uint8_t *entry = sector.data() + 446;
    entry[4] = 0x0C;
    for (int i = 0; i < 4; ++i) {
        // The table stores numbers with the low byte first: 2048 is 0x800 and becomes 00 08 00 00.
        entry[8 + i] = uint8_t(kFirstSector >> (8 * i));
        entry[12 + i] = uint8_t(kSectors >> (8 * i));
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    // Opened for reading as well, because opening for output alone would cut the finished image to
    // nothing.
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char *>(sector.data()), sector.size());
}
} // namespace

FatCard::FatCard(bool withSetting) : image_(dir_.filePath(QStringLiteral("card.img")).toStdString()) {
    using cardtools_test::Run;
    const std::string first = std::to_string(kFirstSector);
    ok_ = Run({"truncate", "-s", std::to_string((kFirstSector + kSectors) * 512ull), image_}) &&
          Run({"mkfs.fat", "-F", "32", "-s", "1", "-I", "--offset", first, "-h", first, "--mbr=n", image_,
               std::to_string(kSectors / 2)});
    if (ok_)
        WriteTable(image_);
    // mtools takes the partition's start in bytes after "@@": 2048 * 512 = 1048576.
    if (ok_ && withSetting)
        ok_ = Run({"env", "MTOOLS_SKIP_CHECK=1", "mmd", "-i", image_ + "@@" + std::to_string(kFirstSector * 512ull),
                   "::SETTING"});
}

// Unmounts first, since a loop device cannot be released while its file system is in use.
FatCard::~FatCard() {
    if (!mountPoint_.empty())
        ::umount2(mountPoint_.c_str(), 0);
    if (!offsetLoop_.empty())
        cardtools_test::Run({"losetup", "-d", offsetLoop_});
}

std::string FatCard::Mount(std::string *why) {
    loop_ = std::make_unique<cardtools_test::LoopDevice>(image_, true);
    if (loop_->path().empty()) {
        *why = loop_->why();
        return {};
    }
    std::string part = loop_->WaitForPartition(1);
    if (part.empty()) {
        // A kernel without partition tables: the FAT32 partition alone on a
        // loop device of its own stands for a card formatted without a table.
        std::string out;
        if (!cardtools_test::Run({"losetup", "-f", "--show", "-o", std::to_string(kFirstSector * 512ull), image_},
                                 &out) ||
            !out.starts_with("/dev/")) {
            *why = "the loop device shows no partition and losetup -o failed";
            return {};
        }
        part = out.substr(0, out.find('\n'));
        offsetLoop_ = part;
        device_ = part;
    } else {
        device_ = loop_->path();
    }
    const std::string point = dir_.filePath(QStringLiteral("mnt")).toStdString();
    if (!cardtools_test::Run(std::vector<std::string>{"mkdir", "-p", point}) ||
        ::mount(part.c_str(), point.c_str(), "vfat", 0, nullptr) != 0) {
        *why = "cannot mount " + part + " as vfat: " + std::strerror(errno);
        return {};
    }
    // Set only after a successful mount, so the destructor never unmounts a folder that was not
    // mounted.
    mountPoint_ = point;
    return point;
}

} // namespace settings_test
