// The FAT32 partition of a card: a FAT32 file system with the dashcam's
// SETTING and UPGRADE folders, made with dosfstools and mtools.
#pragma once

#include <cstdint>
#include <string>

namespace jektcli {

// Fails with the missing program's name when mkfs.fat or mmd is absent.
void check_fat_tools();

// Where a FAT32 file system goes: a partition node of its own (first_sector
// only tells readers where it starts), or a stretch of a whole disk or image.
struct FatVolume {
    std::string path;
    bool own_node = false;
    uint64_t first_sector = 0;
    uint64_t sectors = 0;
};

// Runs mkfs.fat -F 32; `one_sector_clusters` as the dashcam's own format
// of its small FAT32 partition.
void make_fat_volume(const FatVolume &volume, const std::string &label, bool one_sector_clusters);

// Creates SETTING and UPGRADE at the root of the FAT32 file system that
// starts `byte_offset` into `path`.
void make_dashcam_folders(const std::string &path, uint64_t byte_offset);

// Formats the 200 MiB FAT32 slot at sector 32 of `image` and creates the
// folders. Sector 0 (the partition table) is left as it was.
void make_fat_slot(const std::string &image, const std::string &label);

} // namespace jektcli
