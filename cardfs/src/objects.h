// The library's objects: disks, the mounted partition, its folders, files and
// open-file records. Their on-disk counterparts are described with the code
// that reads and writes them (geometry.h, fat.h, entry.h).
#pragma once

#include "device.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct stDEV_DESC;

namespace jekt {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kClusterBytes = 131072;
constexpr uint32_t kSectorsPerCluster = 256;
constexpr uint32_t kChainCapacity = 0x10000000u / kClusterBytes; // 2048: 256 MiB a file
constexpr uint32_t kMaxNameLength = 39;
constexpr uint32_t kMinNameLength = 9;
// "~" and a slot number, after the name of a file reached by its slot.
constexpr uint32_t kSlotSuffixLength = 6;
// A folder's ring is read whole at mount; a damaged folder table must not
// make that an allocation of gigabytes. The dashcam uses 5000.
constexpr uint32_t kMaxFilesPerFolder = 65536;

struct stPART;
struct stFOLD;

// One physical device (or image) that a call has named.
struct stDISK {
    std::string name;
    std::unique_ptr<Device> device;
    std::mutex io_lock; // every transfer on the device
    int bare_volume = 0;
    uint8_t slots[4][16] = {};     // in-memory partition entries, MBR entry format
    uint8_t boot_copy[4][36] = {}; // first 36 bytes of each partition's boot sector
    uint8_t part_count = 0;
    uint32_t part_limit = 0;
    uint32_t disk_size = 0; // sectors
    uint32_t bytes_per_sector = 0;
    std::mutex part_lock; // guards `partition`
    // The mounted card file system partition; its handle owns it, and it
    // keeps its disk alive while a call is still using it.
    std::weak_ptr<stPART> partition;
};

// The clusters of one file and the cluster/offset of a position in it.
struct stCLUS_CHAIN {
    uint32_t cur_cluster = 0; // 0: no current cluster
    uint32_t offset = 0;
    uint32_t count = 0;
    uint32_t last = 0;
    bool allocated = false;
    std::vector<uint32_t> clusters;

    // The list grows with the chain: reserving the longest chain up front
    // cost every mount and open 8 KiB of fresh memory for a few clusters.
    bool alloc() {
        clusters.clear();
        allocated = true;
        return true;
    }
    bool full() const { return clusters.size() >= kChainCapacity; }
};

struct stFILE {
    std::string name;
    uint32_t first_cluster = 0;
    std::atomic<uint32_t> size{0};
    uint8_t entry[128] = {};
    uint32_t entry_index = 0;
    int32_t fd = 0;
    stFOLD *folder = nullptr;
    // Set under the partition's open-file lock while the file is being deleted,
    // so that no new open record can reach it.
    bool deleting = false;
    // Set by the mount for a chain it cannot believe: why reading fails.
    std::string damage;
    // Clusters of the chain, from the first, that no other file shares.
    uint32_t own_clusters = UINT32_MAX;
};

struct stFOLD {
    std::string name;
    uint32_t max_files = 0;
    uint8_t type = 0;
    uint32_t handle = 0;
    uint32_t sector_offset = 0; // (start cluster - 2) * 256
    uint32_t start_cluster = 0;
    uint32_t clusters = 0;
    uint64_t total_space = 0;
    uint64_t free_space = 0; // space lock

    std::list<std::shared_ptr<stFILE>> files; // oldest first; list lock

    int32_t fe_valid_entries = 0; // entry lock, with head and tail
    int32_t fe_hdr_index = -1;
    int32_t tail = -1;
    uint32_t file_entries_per_sct = 4;
    uint32_t n_fe_clusters = 0;
    uint32_t n_fes_totals = 0;
    uint32_t n_fc_clusters = 0;
    uint32_t n_fc_start_cluster = 0;
    int32_t fc_tail_index = -1; // allocation-table lock

    uint32_t valid_clusters = 0, free_clusters = 0, other_clusters = 0;
    uint32_t undecodable_entries = 0; // valid slots the mount could not read as files

    int64_t cached_entry_sector = -1; // entry lock
    uint8_t entry_cache[512] = {};

    std::mutex entry_lock, space_lock, list_lock;
    std::mutex create_lock; // one creation at a time, so a name is created once
    stPART *part = nullptr;
};

// Bytes of a file fetched ahead of its reader (see read_ahead.h).
struct stREAD_AHEAD {
    // The file's bytes from `start` on, `size` of them. The buffer is kept
    // between fetches and never cleared before one (a fetch overwrites it):
    // zeroing a megabyte per fetch cost as much as the fetch.
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t capacity = 0, size = 0;
    int64_t start = 0;
    int64_t next = -1; // where the last read ended: a read from there goes on
};

struct stOPEN_FILE {
    std::shared_ptr<stFILE> file;
    stCLUS_CHAIN chain;
    stREAD_AHEAD ahead; // io
    int32_t position = -1;
    uint8_t mode = 1;   // 1 read, 2 write
    bool wrote = false; // the first write has set the chain up
    std::mutex io;      // one call at a time on the record; deletion waits for it
    bool dead = false;  // io: the file was deleted or the handle closed
};

struct stPART {
    std::string volume;
    int kind = 1;
    uint32_t handle = 0;
    uint32_t first_sector = 0;
    uint32_t sectors = 0;
    uint32_t data_start = 0;    // partition-relative sector of cluster 2
    uint32_t cluster_count = 0; // N
    uint32_t fat_start = 32;
    uint32_t fat_size = 0; // F
    stDEV_DESC *desc = nullptr;
    std::shared_ptr<stDISK> disk;

    uint8_t fat_cache[512] = {};
    int64_t fat_cached = -1; // partition-relative sector held, -1 none

    std::vector<std::unique_ptr<stFOLD>> folders;       // folder-list lock
    std::list<std::shared_ptr<stOPEN_FILE>> open_files; // open-file lock

    std::mutex fat_lock, open_lock, folder_lock;

    uint64_t cluster_sector(uint32_t cluster) const // absolute
    {
        return uint64_t(first_sector) + data_start + uint64_t(cluster - 2) * kSectorsPerCluster;
    }
};

} // namespace jekt
