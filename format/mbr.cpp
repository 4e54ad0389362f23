/*
 * Turns the first 512 bytes of a card or image into a list of partition entries. Reading and
 * decoding are kept apart: read_partition_table fetches the sector and throws Failure when that
 * goes wrong, then hands the bytes to decode_partition_table, which does no I/O and tells what it
 * found through the table's kind. fat_first_sector uses both and turns a Failure into an empty
 * result.
 */
#include "mbr.hpp"
#include "fat_offset.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "errors.hpp"

namespace jektcli {

namespace {

// Each byte is widened before its shift: 0x80 or more moved up by 24 bits would not fit a signed
// int.
uint32_t le32(std::span<const uint8_t, 512> s, unsigned at) {
    return uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 3]) << 24;
}

uint16_t le16(std::span<const uint8_t, 512> s, unsigned at) {
    return uint16_t(s[at] | s[at + 1] << 8);
}

bool has_signature(std::span<const uint8_t, 512> s) {
    return s[510] == 0x55 && s[511] == 0xAA;
}

// A partition table may begin with a jump too (boot code): one that names a
// card file system partition is read as the table it is, as the library does.
bool is_boot_sector(std::span<const uint8_t, 512> s) {
    // Slot 1's type byte is at 430 + 4 = 434.
    return s[0] == 0xEB && s[2] == 0x90 && s[kSlotOffsets[1] + 4] != kCardFsType;
}

} // namespace

PartitionTable decode_partition_table(std::span<const uint8_t, 512> s) {
    PartitionTable table;
    // Without 55 AA at bytes 510 and 511 the table stays Blank and has no slots.
    if (!has_signature(s))
        return table;
    if (is_boot_sector(s)) {
        // A FAT volume over the whole card, without a partition table.
        uint32_t sectors = le16(s, 19) ? le16(s, 19) : le32(s, 32);
        table.kind = PartitionTable::Kind::BareVolume;
        table.slots.push_back({0, 0, 0x0B, 0, sectors});
        return table;
    }
    table.kind = PartitionTable::Kind::Table;
    for (int i = 0; i < 4; ++i) {
        unsigned at = kSlotOffsets[i];
        uint8_t type = s[at + 4];
        // Empty entries are left out, so a slot's place in the vector can differ from its index.
        if (type != 0)
            table.slots.push_back({i, at, type, le32(s, at + 8), le32(s, at + 12)});
    }
    return table;
}

PartitionTable read_partition_table(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure(errno_message("cannot open card " + path, errno));
    std::array<uint8_t, 512> sector{};
    ssize_t got = ::pread(fd, sector.data(), sector.size(), 0);
    // Saved before close, which may overwrite errno.
    int error = errno;
    ::close(fd);
    if (got < 0)
        throw Failure(errno_message("cannot read the partition table of " + path, error));
    if (got != ssize_t(sector.size()))
        throw Failure("cannot read the partition table of " + path + ": shorter than one sector");
    return decode_partition_table(sector);
}

std::string_view partition_type_name(uint8_t type) {
    switch (type) {
    case 0x0B:
        return "FAT32";
    case kFat32Type:
        return "FAT32 (LBA)";
    case kCardFsType:
        return "card file system";
    default:
        return "other";
    }
}

} // namespace jektcli

namespace jektcli {

std::optional<uint32_t> fat_first_sector(const std::string &device) {
    try {
        // The first FAT32 entry in slot order wins. A bare volume is listed as type 0x0B at sector
        // 0, so it gives 0, not an empty result.
        for (const PartitionSlot &slot : read_partition_table(device).slots)
            if (slot.type == kFat32Type || slot.type == 0x0B)
                return slot.first_sector;
    } catch (const Failure &) {
    }
    return std::nullopt;
}

} // namespace jektcli
