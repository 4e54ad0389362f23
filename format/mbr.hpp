// The partition table in sector 0 of a dashcam card, read without the
// card library so that `info` can show cards the library cannot mount.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jektcli {

inline constexpr uint8_t kFat32Type = 0x0C;
inline constexpr uint8_t kCardFsType = 0x52;

struct PartitionSlot {
    int index;       // 0..3
    unsigned offset; // byte offset of the 16-byte entry in sector 0
    uint8_t type;
    uint32_t first_sector;
    uint32_t sectors;
};

struct PartitionTable {
    enum class Kind { Blank, BareVolume, Table } kind = Kind::Blank;
    std::vector<PartitionSlot> slots; // the non-empty ones, in slot order
};

// Slot 1 lives at byte 430, in front of the standard table; the standard
// slot at 462 is not part of a dashcam card's table.
inline constexpr unsigned kSlotOffsets[4] = {446, 430, 478, 494};

PartitionTable decode_partition_table(std::span<const uint8_t, 512> sector0);

// Reads sector 0 of a device or image; throws Failure when it cannot.
PartitionTable read_partition_table(const std::string &path);

std::string_view partition_type_name(uint8_t type);

} // namespace jektcli
