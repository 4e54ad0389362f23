// Opening and closing a card device, and what callers see of its folders.
#include "bytes.h"
#include "folder.h"
#include "jekt.h"
#include "library.h"
#include "log.h"
#include "mount.h"
#include "partition_table.h"

#include <cstring>
#include <mutex>

using namespace jekt;

namespace {

std::mutex g_open_lock; // one device open at a time: a partition is mounted once

// Cuts the pointer to its low 32 bits to match the %x of the log lines. On a 64-bit build the
// upper half is lost, so the result is only for reading and can't be turned back into a pointer.
unsigned addr(const void *p) {
    return unsigned(reinterpret_cast<uintptr_t>(p));
}

void fill_descriptor(stDEV_DESC *dev, const stDISK &d, const stPART &p) {
    const uint8_t *boot = d.boot_copy[1];
    dev->part_count = d.part_count;
    std::memcpy(dev->slots[1], d.slots[1], 16);
    dev->boot_spc = boot[13];
    // Adds the reserved sectors (offset 14 of a FAT32 boot sector) to the hidden sectors before
    // the partition (offset 28), which gives the first table sector counted from the start of the
    // device: 32 reserved and 8192 hidden make 8224.
    dev->boot_reserved_hidden = uint32_t(le16(boot + 14)) + le32(boot + 28);
    // This value, root_cluster and backup_boot are constants, not fields read from the boot
    // sector, so callers see the same numbers whatever the card says.
    dev->fat_start = 32;
    dev->root_cluster = 2;
    dev->total_sectors = p.sectors;
    dev->backup_boot = 6;
    dev->boot_reserved = le16(boot + 14);
    dev->partition = p.handle;
}

void fill_dir_info(stFOLD &f, stDIR_INFO *out) {
    std::memset(out->name, 0, sizeof out->name);
    // Copies at most one byte less than the field, so the last zero from the memset stays as
    // terminator and a longer folder name is cut.
    std::strncpy(out->name, f.name.c_str(), sizeof out->name - 1);
    out->space = f.total_space;
    out->max_files = f.max_files;
    out->type = f.type;
}

// Held until the disk object goes; taken before the mount reads anything, so
// what the mount learns stays true while this process has the card.
int lock_disk(stDISK &disk, int flags) {
    // JEKT_OPEN_READONLY wins when both flags are given: such an open only shares the card, since
    // its writes stay in memory.
    const bool alone = (flags & JEKT_OPEN_WRITE) && !(flags & JEKT_OPEN_READONLY);
    CardAccess access = alone ? CardAccess::exclusive : CardAccess::shared;
    int err = 0;
    {
        std::lock_guard<std::mutex> lock(disk.io_lock);
        if (disk.device)
            err = disk.device->lock(access);
    }
    if (err == 0)
        return 0;
    // Reached only when lock() failed, so a disk without a device has already returned 0. The
    // holder may be invisible to this process, hence the general wording as a fallback.
    std::string holder = disk.device ? disk.device->holder() : std::string();
    log_error("[ERROR]CL_Marl_Device_Open, the card is in use by %s (%d)\n",
              holder.empty() ? "another process" : holder.c_str(), err);
    return JEKT_E_BUSY;
}

} // namespace

extern "C" {

// Finds the disk, locks it, then either reuses its mounted partition or mounts one: partition,
// then root folder, then registration. g_open_lock covers the whole sequence, so two threads can't
// both see an unmounted disk and mount it twice. Each failure after the disk was found releases it
// before returning.
JEKT_API int CL_Marl_Device_Open(const char *name, const char *volume, int flags, stDEV_DESC *dev) {
    std::lock_guard<std::mutex> serial(g_open_lock);
    std::shared_ptr<stDISK> disk;
    const DiskUse use = (flags & JEKT_OPEN_READONLY) ? DiskUse::read : DiskUse::write;
    int rc = dev ? find_or_setup_disk(name, use, &disk) : JEKT_E_OPEN;
    if (rc != 0) {
        log_error("[ERROR]CL_Marl_Device_Open, setup_disk_info failed\n");
        return rc;
    }
    if ((rc = lock_disk(*disk, flags)) != 0) {
        release_disk(disk);
        return rc;
    }
    {
        // Already mounted: hand out the same partition rather than mount twice.
        std::lock_guard<std::mutex> lock(disk->part_lock);
        // The disk refers to its partition weakly and doesn't keep it alive. Once the last owner
        // has dropped it, lock() gives null here and the card is mounted afresh.
        if (auto mounted = disk->partition.lock()) {
            fill_descriptor(dev, *disk, *mounted);
            return 0;
        }
    }
    std::shared_ptr<stPART> part;
    if ((rc = setup_partition_info(volume, disk, &part)) != 0) {
        log_error("[ERROR]CL_Marl_Device_Open, setup_partition_info failed\n");
        release_disk(disk);
        return rc;
    }
    rc = setup_root_folder_info(*part);
    // A card without files is a valid mount, so this code is logged and the open goes on. Other
    // nonzero codes end the open as JEKT_E_OPEN.
    if (rc == JEKT_I_NO_FILES) {
        log_info("[INFO]CL_Marl_Device_Open, setup_root_folders_info, no file exist\n");
    } else if (rc != 0) {
        log_error("[ERROR]CL_Marl_Device_Open, get_root_folder_info failed\n");
        release_disk(disk);
        log_error("[ERROR]-CL_Marl_Device_Open failed\n");
        return JEKT_E_OPEN;
    }
    // Stores the caller's pointer, not a copy of the descriptor. This point is reached only after
    // a complete mount, so a half-built partition is neither registered nor offered to a later
    // open.
    part->desc = dev;
    register_partition(part);
    {
        std::lock_guard<std::mutex> lock(disk->part_lock);
        disk->partition = part;
    }
    fill_descriptor(dev, *disk, *part);
    return 0;
}

// The local shared pointer keeps the partition alive through both steps, so its handle can still
// be read after the disk has been released.
JEKT_API int CL_Marl_Device_Close(stDEV_DESC *dev) {
    auto part = partition_of(dev);
    if (!part) {
        log_error("[ERROR]CL_Marl_Device_Close, invalid p_part\n");
        return JEKT_E_CLOSE_NO_PARTITION;
    }
    if (auto disk = part->disk)
        release_disk(disk);
    unregister_partition(part->handle);
    return 0;
}

JEKT_API int CL_Marl_Get_Device_Info(stDEV_DESC *dev, stDEVICE_INFO *out) {
    auto part = partition_of(dev);
    if (!part || !out) {
        log_error("[ERROR]CL_Marl_Get_Device_Info, invalid dev_desc failed, 0x%x\n", addr(dev));
        return JEKT_E_NO_PARTITION;
    }
    *out = stDEVICE_INFO{{0, 0, 0}, part->sectors};
    return 0;
}

// Each of the three outputs may be null and is then skipped. Only free_space is read under
// space_lock.
JEKT_API int CL_Marl_Get_Dir_Info(stDEV_DESC *dev, const char *folder, stDIR_INFO *out, uint64_t *total,
                                  uint64_t *free_space) {
    auto part = partition_of(dev);
    if (!part) {
        log_error("[ERROR]CL_Marl_Get_Dir_Info, invalid dev_desc failed, 0x%x\n", addr(dev));
        return JEKT_E_NO_PARTITION;
    }
    stFOLD *f = folder ? get_folder_object(*part, folder) : nullptr;
    if (!f) {
        log_error("[ERROR]CL_Marl_Get_Dir_Info, get_folder_object failed, 0x%x\n", addr(dev));
        return JEKT_E_NO_FOLDER;
    }
    if (out)
        fill_dir_info(*f, out);
    if (total)
        *total = f->total_space;
    if (free_space) {
        std::lock_guard<std::mutex> lock(f->space_lock);
        *free_space = f->free_space;
    }
    return 0;
}

// Writes one count byte, then the stDIR_INFO records back to back from offset 1. No buffer size is
// passed, so the caller must provide 1 + n * sizeof(stDIR_INFO) bytes for n folders. folder_lock
// is held throughout, so the count matches the records.
JEKT_API int CL_Marl_Get_Dir_List(stDEV_DESC *dev, void *buffer) {
    auto part = partition_of(dev);
    if (!part || !buffer) {
        log_error("[ERROR]CL_Marl_Get_Dir_List, invalid dev_desc failed, 0x%x\n", addr(dev));
        return -1;
    }
    auto *out = static_cast<uint8_t *>(buffer);
    std::lock_guard<std::mutex> lock(part->folder_lock);
    out[0] = uint8_t(part->folders.size());
    for (size_t i = 0; i < part->folders.size(); ++i) {
        stDIR_INFO info;
        // Built in a local and copied over, because records that follow a single byte need not be
        // aligned for direct access.
        fill_dir_info(*part->folders[i], &info);
        std::memcpy(out + 1 + i * sizeof info, &info, sizeof info);
    }
    return 0;
}

JEKT_API int CL_Marl_Get_Dir_Desciptor(stDEV_DESC *dev, const char *folder, uint32_t *handle_out) {
    auto part = partition_of(dev);
    if (!part) {
        log_error("[ERROR]CL_Marl_Get_Dir_Desciptor, invalid dev_desc failed, 0x%x\n", addr(dev));
        return JEKT_E_NO_PARTITION;
    }
    stFOLD *f = folder ? get_folder_object(*part, folder) : nullptr;
    if (!f) {
        log_error("[ERROR]CL_Marl_Get_Dir_Desciptor, get_folder_object failed, 0x%x\n", addr(dev));
        return JEKT_E_NO_FOLDER;
    }
    if (handle_out)
        *handle_out = f->handle;
    return 0;
}

// Lists files in pages. The caller puts the number of records wanted in the first four bytes of
// the buffer and a position counted from 1 in *start, which moves on by the number copied. With
// 250 files and 100 wanted, calls starting at 1 return 100, 100, 50 and then 0, leaving *start at
// 251. A start of 0 returns 0 at once.
JEKT_API int CL_Marl_Get_FileList(stDEV_DESC *dev, const char *folder, uint32_t *start, void *buffer, int order) {
    auto part = partition_of(dev);
    if (!part || !start || !buffer) {
        log_error("[ERROR]CL_Marl_Get_FileList, invalid dev_desc failed, 0x%x\n", addr(dev));
        return -1;
    }
    stFOLD *f = folder ? get_folder_object(*part, folder) : nullptr;
    if (!f) {
        log_error("[ERROR]CL_Marl_Get_FileList, get_folder_object failed, %s\n", folder ? folder : "");
        return -1;
    }
    if (*start == 0)
        return 0;
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t wanted;
    std::memcpy(&wanted, out, sizeof wanted);
    uint32_t skip = *start - 1, copied = 0;
    // Returns whether the walk should go on. Files before the start position only use up skip;
    // with nothing wanted, the walk ends at the first file.
    auto copy = [&](const stFILE &file) {
        if (skip) {
            --skip;
            return copied < wanted;
        }
        if (copied >= wanted)
            return false;
        uint8_t *slot = out + 4 + size_t(copied) * sizeof(stFILE_INFO);
        // Clears 98 bytes and copies at most 97, so the name always ends in a zero.
        std::memset(slot, 0, 98);
        std::memcpy(slot, file.name.data(), std::min<size_t>(file.name.size(), 97));
        int32_t fd = file.fd;
        uint32_t size = file.size;
        // Offset 98 is no multiple of four, so both numbers are copied bytewise instead of being
        // stored through a pointer.
        std::memcpy(slot + 98, &fd, 4);
        std::memcpy(slot + 102, &size, 4);
        ++copied;
        return copied < wanted;
    };
    {
        // Held for this call only: files added or removed between two pages shift the positions
        // that *start counts.
        std::lock_guard<std::mutex> lock(f->list_lock);
        if (order == 0) {
            for (auto it = f->files.begin(); it != f->files.end() && copy(**it);)
                ++it;
        } else {
            // Walks from the last file back, so here *start counts from the end of the list. Keep
            // the same order for all pages of one listing.
            for (auto it = f->files.rbegin(); it != f->files.rend() && copy(**it);)
                ++it;
        }
    }
    *start += copied;
    return int(copied);
}

} // extern "C"
