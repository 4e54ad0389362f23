/*
 * Reads, builds and clears the partition entries in sector 0 and mirrors them in the disk object's
 * slots. Opening a disk goes through setup_disk_info, which reads the table and links the disk
 * only once that has succeeded. The exported calls find or set up the disk by name and then work
 * on its slots. Creation and deletion read sector 0 afresh, change it together with the slots,
 * write it back and call reread_partition_table after a successful write. Creating slot 0 clears
 * the whole table, so it has to come before slot 1.
 */
#include "partition_table.h"

#include "bytes.h"
#include "disk.h"
#include "jekt.h"
#include "library.h"
#include "log.h"

#include <cstring>

namespace jekt {
namespace {

bool has_signature(const uint8_t *s) {
    return s[510] == 0x55 && s[511] == 0xAA;
}
// A partition table may begin with a jump too (boot code): one that names a
// card file system partition is read as the table it is.
bool is_bare_volume(const uint8_t *s) {
    return has_signature(s) && s[0] == 0xEB && s[2] == 0x90 && s[kSlotOffset[1] + 4] != kTypeCardFs;
}
void set_signature(uint8_t *s) {
    s[510] = 0x55;
    s[511] = 0xAA;
}

// part_count is a stored number, so this has to run again after the slots change. A slot counts as
// used when its type byte is not 0.
void count_partitions(stDISK &d) {
    d.part_count = 0;
    for (int i = 0; i < 4; ++i)
        d.part_count += slot_type(d, i) != 0;
}

// The in-memory slot keeps boot flag, type, first sector and sectors; CHS stays zero.
void copy_slot(stDISK &d, int i, const uint8_t *entry) {
    std::memset(d.slots[i], 0, 16);
    d.slots[i][0] = entry[0];
    d.slots[i][4] = entry[4];
    std::memcpy(d.slots[i] + 8, entry + 8, 8);
}

void read_bare_volume(stDISK &d, const uint8_t *s) {
    d.bare_volume = 1;
    std::memcpy(d.boot_copy[0], s, 36);
    if (s[21] < 0xF8)
        log_error("[ERROR]initialize_partition_entry, invalid media:0x%x\n", s[21]);
    uint8_t entry[16] = {};
    entry[4] = kTypeBareFat;
    // FAT keeps the sector count in 16 bits at byte 19, or in 32 bits at byte 32 when the first is
    // 0. The entry's first sector stays 0, because the volume starts at sector 0.
    put32(entry + 12, le16(s + 19) ? le16(s + 19) : le32(s + 32));
    copy_slot(d, 0, entry);
    d.part_count = 1;
}

} // namespace

uint32_t slot_first(const stDISK &d, int i) {
    return le32(d.slots[i] + 8);
}
uint32_t slot_sectors(const stDISK &d, int i) {
    return le32(d.slots[i] + 12);
}

// Only a failed read gives a code. A sector without the signature, or a table that does not add up
// to the disk, still returns 0.
int initialize_partition_entry(stDISK &d) {
    uint8_t s[512];
    if (read_sectors(d, 1, s, 0) != 0) {
        log_error("[ERROR]initialize_disk_partition_entry, read_sectors failed\n");
        return JEKT_E_READ;
    }
    d.bare_volume = 0;
    if (!has_signature(s))
        return 0;
    if (is_bare_volume(s)) {
        read_bare_volume(d, s);
    } else {
        for (int i = 0; i < 4; ++i)
            copy_slot(d, i, s + kSlotOffset[i]);
        count_partitions(d);
        // The entries must account for the disk exactly: the sectors ahead of slot 0 plus the
        // sectors of each used slot. With slot 0 starting at 32 and holding 968 sectors, and slot
        // 1 holding 1000, the sum is 2000, and only a disk of 2000 sectors passes.
        uint64_t sum = 0;
        for (int i = 0; i < 4; ++i) {
            if (slot_type(d, i) == 0)
                continue;
            sum += slot_sectors(d, i) + (i == 0 ? slot_first(d, 0) : 0);
        }
        if (sum != d.disk_size)
            return 0; // not a card laid out by the format: leave it as read
        for (int j = 0; j < d.part_count; ++j) {
            uint8_t boot[512];
            if (read_sectors(d, 1, boot, slot_first(d, j)) != 0) {
                log_error("[ERROR]create_partition_entry, read_sectors failed, sector:%d\n", int(slot_first(d, j)));
                return JEKT_E_READ;
            }
            std::memcpy(d.boot_copy[j], boot, 36);
        }
    }
    log_info("[JEKT]geom_total_sectors:%d, part_total_sectors:%d\n", int(d.disk_size), int(d.part_limit));
    // The limit is only raised here, so a larger value set before stands.
    if (d.part_limit < d.disk_size)
        d.part_limit = d.disk_size;
    return 0;
}

int setup_disk_info(const char *name, bool read_only, std::shared_ptr<stDISK> *out) {
    auto disk = std::make_shared<stDISK>();
    disk->name = name;
    // A longer name would have to be cut, and a cut name names another device.
    int rc = disk->name.size() > 127 ? JEKT_E_OPEN : initialize_disk_handle(*disk, read_only);
    if (rc != 0) {
        log_error("[ERROR]setup_disk_info, initialize_disk_handle failed\n");
        return rc;
    }
    if ((rc = initialize_partition_entry(*disk)) != 0) {
        log_error("[ERROR]setup_disk_info, initialize_partition_entry failed\n");
        return rc;
    }
    // Linked last, so a disk whose device or table could not be read is not linked; out is
    // likewise written only on success.
    link_disk(disk);
    *out = disk;
    return 0;
}

} // namespace jekt

using namespace jekt;

namespace {

// sectors is a request: the entry may get fewer, and sectors_out, if given, receives the number
// put into the entry.
int create_partition_entry(stDISK &d, int slot, uint32_t sectors, int *sectors_out) {
    uint8_t s[512];
    int rc = read_sectors(d, 1, s, 0);
    if (rc != 0) {
        log_error("[ERROR]create_partition_entry, read_sectors failed\n");
        return JEKT_E_READ;
    }
    if (!has_signature(s)) {
        std::memset(s, 0, sizeof s);
        set_signature(s);
    } else if (is_bare_volume(s)) {
        // A bare volume has no table to add to: nothing is written and sectors_out keeps its
        // value.
        return 0;
    }
    if (slot == 0) {
        std::memset(s, 0, sizeof s);
        set_signature(s);
        std::memset(d.slots, 0, sizeof d.slots); // the copy follows sector 0
    }
    // Slot 1 begins right behind slot 0: with slot 0 at 32 and 1000 sectors long, it starts at
    // 1032.
    uint32_t first = slot == 0 ? 32 : slot_first(d, 0) + slot_sectors(d, 0);
    // The sum is made in 64 bits so that a huge request cannot wrap around and pass as fitting.
    if (uint64_t(first) + sectors > d.part_limit) {
        log_error("[ERROR]create_partition_entry, partition sector over disk limit, %d, part_total_sectors:%d\n", slot,
                  int(sectors));
        if (first >= d.part_limit) {
            log_error("[ERROR]create_partition_entry, no room left on the disk, first sector:%d\n", int(first));
            return JEKT_E_PARTITION_SETUP;
        }
        // A request that is too large is cut to the room left, not refused: with a limit of 2000
        // and a start of 1032, 968 sectors remain.
        sectors = d.part_limit - first;
    }
    uint8_t *e = s + kSlotOffset[slot];
    std::memset(e, 0, 16);
    e[4] = slot == 0 ? kTypeFat32Lba : kTypeCardFs;
    put32(e + 8, first);
    put32(e + 12, sectors);
    copy_slot(d, slot, e);
    count_partitions(d);
    if (sectors_out)
        *sectors_out = int(sectors);
    if ((rc = write_sectors(d, 1, s, 0)) != 0) {
        log_error("[ERROR]create_partition_entry, write_sectors failed, err code:%d\n", rc);
        return rc;
    }
    reread_partition_table(d);
    return 0;
}

// Clears the slots in `mask` (bit i = slot i); a bare volume loses sector 0 whole.
int delete_partition_entries(stDISK &d, unsigned mask, const char *step) {
    uint8_t s[512];
    if (read_sectors(d, 1, s, 0) != 0) {
        log_error("[ERROR]%s, read_sectors failed\n", step);
        return JEKT_E_READ;
    }
    if (is_bare_volume(s)) {
        std::memset(s, 0, sizeof s);
        std::memset(d.slots, 0, sizeof d.slots);
        d.bare_volume = 0;
    } else {
        for (int i = 0; i < 4; ++i) {
            if (!(mask & (1u << i)))
                continue;
            // Only the 16 bytes of a chosen entry are cleared; the signature and the other entries
            // stay, so the sector still reads as a table.
            std::memset(s + kSlotOffset[i], 0, 16);
            std::memset(d.slots[i], 0, 16);
        }
    }
    count_partitions(d);
    int rc = write_sectors(d, 1, s, 0);
    if (rc != 0) {
        log_error("[ERROR]%s, write_sectors failed\n", step);
        return rc;
    }
    return 0;
}

} // namespace

extern "C" {

// Answers 1 or 0 and no error code, so 0 also covers a disk that could not be set up.
JEKT_API int CL_Marl_Check_Marl_partition(const char *name) {
    std::shared_ptr<stDISK> disk;
    if (find_or_setup_disk(name, DiskUse::read, &disk) != 0) {
        log_error("[ERROR]CL_Marl_Check_Marl_partition, setup_disk_info failed\n");
        return 0;
    }
    if (slot_type(*disk, 1) == kTypeCardFs)
        return 1;
    release_disk(disk);
    log_error("[ERROR]-CL_Marl_Check_Marl_partition, couldn't find Marl partition\n");
    return 0;
}

JEKT_API int CL_Marl_Get_Master_Device_Info(const char *name, stDEVICE_INFO *out) {
    std::shared_ptr<stDISK> disk;
    int rc = find_or_setup_disk(name, DiskUse::read, &disk);
    if (rc != 0) {
        log_error("[ERROR]CL_Marl_Get_Master_Device_Info, setup_disk_info failed\n");
        return rc;
    }
    // out may be null; the call then only tells whether the disk can be set up.
    if (out)
        *out = stDEVICE_INFO{{0, 0, 0}, disk->disk_size};
    return 0;
}

JEKT_API int CL_Marl_Create_Partition(const char *name, int kind, uint64_t size_mib, int *slot_out, int *sectors_out) {
    std::shared_ptr<stDISK> disk;
    if (find_or_setup_disk(name, DiskUse::write, &disk) != 0) {
        log_error("[ERROR]CL_Marl_Create_Partition, setup_disk_info failed\n");
        return JEKT_E_PARTITION_SETUP;
    }
    // Mebibytes become 512-byte sectors: 64 MiB gives 131072.
    uint32_t sectors = uint32_t(size_mib * 1048576u / 512u);
    // Kind 1 is the FAT32 slot; every other value selects the card file system slot. slot_out is
    // filled in before the attempt, so it is set even when creation then fails.
    int slot = kind == 1 ? 0 : 1;
    if (slot_out)
        *slot_out = slot;
    int rc = create_partition_entry(*disk, slot, sectors, sectors_out);
    if (rc != 0)
        log_error("[ERROR]CL_Marl_Create_Partition, create_partition_entry failed\n");
    share_unless_mounted(*disk);
    return rc;
}

JEKT_API int CL_Marl_Delete_Partition(const char *name, int kind) {
    std::shared_ptr<stDISK> disk;
    int rc = find_or_setup_disk(name, DiskUse::write, &disk);
    if (rc != 0) {
        log_error("[ERROR]CL_Marl_Delete_Partition, setup_disk_info failed\n");
        return rc;
    }
    if (kind == 1)
        rc = delete_partition_entries(*disk, 1u << 0, "delete_partition_entry_index");
    else if (kind == 2)
        rc = delete_partition_entries(*disk, 1u << 1, "delete_partition_entry_index");
    else if (kind == 7)
        rc = delete_partition_entries(*disk, 0xFu, "delete_partition_entry_fstype");
    else {
        // No other kind is defined; the card is left untouched.
        log_error("[ERROR]CL_Marl_Delete_Partition, unknown kind:%d\n", kind);
        return JEKT_E_PARTITION_SETUP;
    }
    // Reached whether or not the deletion worked, whereas the table is reread only after a
    // success.
    share_unless_mounted(*disk);
    if (rc != 0) {
        log_error("[ERROR]CL_Marl_Delete_Partition, delete_partition_entry failed\n");
        return rc;
    }
    reread_partition_table(*disk);
    return 0;
}

} // extern "C"
