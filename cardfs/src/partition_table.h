// Sector 0 of the card: the partition entries (slot 0 at byte 446 for the
// FAT32 partition, slot 1 at byte 430 for the card file system partition,
// which the operating system does not look at), or a bare FAT volume.
#pragma once

#include "objects.h"

#include <memory>

namespace jekt {

constexpr uint8_t kTypeFat32Lba = 0x0C;
constexpr uint8_t kTypeBareFat = 0x0B;
constexpr uint8_t kTypeCardFs = 0x52;
constexpr int kSlotOffset[4] = {446, 430, 478, 494};

inline uint8_t slot_type(const stDISK &d, int i) {
    return d.slots[i][4];
}
uint32_t slot_first(const stDISK &d, int i);
uint32_t slot_sectors(const stDISK &d, int i);

// Opens the device, reads its partition table and links the new disk object.
int setup_disk_info(const char *name, bool read_only, std::shared_ptr<stDISK> *out);
int initialize_partition_entry(stDISK &disk);

} // namespace jekt
