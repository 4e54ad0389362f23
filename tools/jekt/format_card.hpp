// Partitioning and formatting a card the way the dashcam's card format
// does it, through the card library.
#pragma once

#include <cstdint>
#include <string>

namespace jektcli {

inline constexpr uint64_t kFatSlotMib = 200;
inline constexpr uint32_t kFatSlotFirstSector = 32;

struct CardLayout {
    uint32_t disk_sectors = 0;
    uint64_t card_fs_mib = 0;      // size asked for the card file system slot
    uint32_t card_fs_sectors = 0;  // size the library gave it
};

// Deletes every slot, creates the 200 MiB FAT32 slot and the card file
// system slot over the rest, and formats the latter with the folder plan
// of `proportion`. The library must be started. Throws Failure naming the
// step that failed.
CardLayout format_card(const std::string& device, int proportion);

} // namespace jektcli
