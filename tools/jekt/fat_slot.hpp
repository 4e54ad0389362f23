// The FAT32 partition of a card image: a FAT32 file system with the
// dashcam's SETTING and UPGRADE folders, made with dosfstools and mtools.
#pragma once

#include <string>

namespace jektcli {

// Fails with the missing program's name when mkfs.fat or mmd is absent.
void check_fat_tools();

// Formats the 200 MiB FAT32 slot at sector 32 of `image` and creates the
// folders. Sector 0 (the partition table) is left as it was.
void make_fat_slot(const std::string& image, const std::string& label);

} // namespace jektcli
