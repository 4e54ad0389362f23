// Where the FAT file system of a card starts, for programs that reach it
// through mtools. Kept apart from mbr.hpp, whose member `slots` Qt's
// keyword macros would rewrite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jektcli {

// First sector of the card's FAT32 partition (0 for a FAT volume without a
// partition table), or nullopt when it has none or cannot be read.
std::optional<uint32_t> fat_first_sector(const std::string &device);

} // namespace jektcli
