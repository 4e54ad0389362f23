// Formatting a partition slot as an empty card file system volume.
#include "bytes.h"
#include "disk.h"
#include "fat.h"
#include "folder.h"
#include "geometry.h"
#include "jekt.h"
#include "library.h"
#include "read_only.h"
#include "log.h"
#include "partition_table.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace jekt;

namespace {

constexpr uint32_t kMaxFolderNameForMount = 8;
constexpr uint32_t kMaxFolderCount = 9;
constexpr uint32_t kZeroChunk = 256; // sectors per write when clearing

void fill_boot_sector(uint8_t *s, const Geometry &g, bool fat32_strings) {
    std::memset(s, 0, 512);
    s[0] = 0xEB;
    s[1] = 0x00;
    s[2] = 0x90;
    std::memcpy(s + 3, fat32_strings ? "MSDOS5.0" : "EGRET-FS", 8);
    put16(s + 11, 512);
    s[13] = 0;
    put16(s + 14, 32);
    s[16] = 1;
    s[21] = 0xF8;
    put16(s + 24, 63);
    put16(s + 26, 255);
    put32(s + 32, g.total_sectors);
    put32(s + 36, g.fat_sectors);
    put32(s + 44, 2);
    put16(s + 48, 1);
    put16(s + 50, 6);
    s[66] = 0x29;
    uint32_t r1 = uint32_t(std::rand()), r2 = uint32_t(std::rand());
    put32(s + 67, (r1 << 16) | (r2 & 0xFFFF));
    std::memcpy(s + 71, fat32_strings ? "FAT VOLUME " : "JEKT VOLUME", 11);
    std::memcpy(s + 82, fat32_strings ? "FAT32   " : "JEKT    ", 8);
    s[510] = 0x55;
    s[511] = 0xAA;
}

void fill_fsinfo(uint8_t *s, const Geometry &g) {
    std::memset(s, 0, 512);
    put32(s, 0x41615252);
    put32(s + 484, 0x61417272);
    put32(s + 488, g.clusters);
    put32(s + 492, 2);
    s[510] = 0x55;
    s[511] = 0xAA;
}

int zero_sectors(stDISK &d, uint64_t first, uint64_t count) {
    static const std::vector<uint8_t> zeros(kZeroChunk * kSectorSize, 0);
    while (count) {
        uint32_t n = uint32_t(std::min<uint64_t>(count, kZeroChunk));
        if (int rc = write_sectors(d, n, zeros.data(), first))
            return rc;
        first += n;
        count -= n;
    }
    return 0;
}

int format_partition(stPART &p, bool fat32_strings) {
    Geometry g = compute_geometry(p.sectors);
    p.fat_size = g.fat_sectors;
    p.data_start = g.data_start;
    p.cluster_count = g.clusters;
    uint8_t boot[512], info[512], table[512] = {};
    fill_boot_sector(boot, g, fat32_strings);
    fill_fsinfo(info, g);
    put32(table + 0, 0x0FFFFFF8);
    put32(table + 4, 0xFFFFFFFF);
    put32(table + 8, 0x0FFFFFFF);
    stDISK &d = *p.disk;
    const uint64_t base = p.first_sector;
    int rc = write_sectors(d, 1, boot, base);
    if (!rc)
        rc = write_sectors(d, 1, boot, base + 6);
    if (!rc)
        rc = write_sectors(d, 1, info, base + 1);
    if (!rc)
        rc = write_sectors(d, 1, info, base + 7);
    if (!rc)
        rc = write_sectors(d, 1, table, base + kFatStart);
    if (!rc && g.fat_sectors > 1)
        rc = zero_sectors(d, base + kFatStart + 1, g.fat_sectors - 1);
    if (!rc)
        rc = zero_sectors(d, p.cluster_sector(2), kSectorsPerCluster);
    if (rc) {
        log_error("[ERROR]format_partition, write_sectors failed\n");
        log_error("[ERROR]format_partition failed\n");
    }
    return rc;
}

struct FolderPlan {
    stDIR_INFO info;
    uint32_t start = 0, clusters = 0;
};

// The folder table as the caller handed it, checked so that the volume it
// describes can be mounted again.
int read_folder_table(const uint8_t *table, const Geometry &g, std::vector<FolderPlan> *plans) {
    uint32_t count = table[0];
    if (count == 0 || count > kMaxFolderCount) {
        log_error("[ERROR]create_root_folder, invalid folder count:%d\n", int(count));
        return JEKT_E_TOO_MANY_FOLDERS;
    }
    uint64_t used = 0;
    uint32_t next = 3;
    for (uint32_t i = 0; i < count; ++i) {
        FolderPlan plan;
        std::memcpy(&plan.info, table + 1 + i * sizeof(stDIR_INFO), sizeof(stDIR_INFO));
        size_t len = strnlen(plan.info.name, sizeof plan.info.name);
        if (len == 0) {
            log_error("[ERROR]make_dir_entry, invalid dir_name_len\n");
            return JEKT_E_EMPTY_FOLDER_NAME;
        }
        if (len > kMaxFolderNameForMount) {
            log_error("[ERROR]make_dir_entry, folder name over 8 characters, %.64s\n", plan.info.name);
            return JEKT_E_EMPTY_FOLDER_NAME;
        }
        uint64_t share = i + 1 < count ? plan.info.space * (g.clusters - 1) / 100 : (g.clusters - 1) - used;
        stFOLD probe;
        probe.max_files = plan.info.max_files;
        probe.start_cluster = next;
        probe.clusters = uint32_t(share);
        compute_folder_geometry(probe);
        if (used + share > g.clusters - 1 || plan.info.max_files == 0 || plan.info.max_files > kMaxFilesPerFolder ||
            probe.n_fc_clusters == 0) {
            log_error("[ERROR]create_root_folder, folder does not fit the volume, %.64s\n", plan.info.name);
            return JEKT_E_EMPTY_FOLDER_NAME;
        }
        plan.start = next;
        plan.clusters = uint32_t(share);
        used += share;
        next += uint32_t(share);
        plans->push_back(plan);
    }
    return 0;
}

void fill_dir_entry(uint8_t *e, const FolderPlan &plan, const std::tm &now) {
    std::memset(e, ' ', 11);
    std::memcpy(e, plan.info.name, strnlen(plan.info.name, 8));
    e[11] = plan.info.type;
    uint16_t t = fat_time(now), d = fat_date(now);
    put16(e + 14, t);
    put16(e + 16, d);
    put16(e + 18, d);
    put16(e + 20, uint16_t(plan.start >> 16));
    put16(e + 22, t);
    put16(e + 24, d);
    put16(e + 26, uint16_t(plan.start));
    put32(e + 28, 0);
}

int create_root_folder(stPART &p, const std::vector<FolderPlan> &plans) {
    uint8_t root[512];
    stDISK &d = *p.disk;
    if (read_sectors(d, 1, root, p.cluster_sector(2)) != 0) {
        log_error("[ERROR]create_root_folder, read_sectors failed\n");
        return JEKT_E_READ;
    }
    const std::tm now = local_now();
    for (size_t i = 0; i < plans.size(); ++i) {
        stFOLD f;
        f.name = plans[i].info.name;
        f.max_files = plans[i].info.max_files;
        f.start_cluster = plans[i].start;
        f.clusters = plans[i].clusters;
        compute_folder_geometry(f);
        log_info("[JEKT]Format, Folder:%s, Max Files:%d, \n", f.name.c_str(), int(f.max_files));
        log_info("[JEKT]Format, File Entry Start Clus:%d, Num:%d, FC Start Clus:%d, Num:%d\n", int(f.start_cluster),
                 int(f.n_fe_clusters), int(f.n_fc_start_cluster), int(f.n_fc_clusters));
        int rc = write_folder_file_entry_fat_chain(p, f.start_cluster, f.n_fe_clusters);
        if (!rc)
            rc = zero_sectors(d, p.cluster_sector(f.start_cluster), uint64_t(f.n_fe_clusters) * kSectorsPerCluster);
        if (rc)
            return rc;
        fill_dir_entry(root + 32 * i, plans[i], now);
    }
    if (int rc = write_sectors(d, 1, root, p.cluster_sector(2))) {
        log_error("[ERROR]setup_folder_info, write_sectors failed\n");
        return rc;
    }
    return 0;
}

int backup_dir_clusters_count(stPART &p, const std::vector<FolderPlan> &plans) {
    uint8_t s[512];
    const uint64_t sector = uint64_t(p.first_sector) + 1;
    if (read_sectors(*p.disk, 1, s, sector) != 0) {
        log_error("[ERROR]backup_dir_clusters_count, read_sectors failed\n");
        return JEKT_E_READ;
    }
    const size_t n = plans.size();
    put32(s + 4, uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
        put32(s + 8 + 4 * i, plans[i].clusters);
        put32(s + 8 + 4 * n + 4 * i, plans[i].info.max_files);
    }
    if (int rc = write_sectors(*p.disk, 1, s, sector)) {
        log_error("[ERROR]backup_dir_clusters_count, write_sectors failed\n");
        return rc;
    }
    return 0;
}

} // namespace

namespace {

int format_by_name(const std::shared_ptr<stDISK> &disk, int kind, const void *folder_table);

} // namespace

extern "C" JEKT_API int CL_Marl_Format(const char *name, const char *volume, int kind, int mode,
                                       const void *folder_table) {
    (void)volume;
    if (mode == 1) {
        log_error("[ERROR]CL_Marl_Format, doesn't support low level format\n");
        return JEKT_E_NO_HANDLE;
    }
    auto disk = name && library_started() ? find_disk(name) : nullptr;
    if (!disk) {
        log_error("[ERROR]CL_Marl_Format, doesn't find device name\n");
        return JEKT_E_UNKNOWN_DEVICE;
    }
    int rc = make_writable(*disk);
    if (rc == 0)
        rc = format_by_name(disk, kind, folder_table);
    share_unless_mounted(*disk);
    return rc;
}

namespace {

int format_by_name(const std::shared_ptr<stDISK> &disk, int kind, const void *folder_table) {
    const int slot = kind == 2 ? 1 : 0;
    stPART work; // geometry and table cache of its own; nothing mounted is touched
    work.disk = disk;
    work.first_sector = slot_first(*disk, slot);
    work.sectors = slot_sectors(*disk, slot);
    const Geometry g = compute_geometry(work.sectors);
    std::vector<FolderPlan> plans;
    // A slot that is empty or leaves the disk would put the volume on top of
    // the partition table or past the card's end.
    if (work.first_sector == 0 || g.clusters < 2 || uint64_t(work.first_sector) + work.sectors > disk->disk_size) {
        log_error("[ERROR]CL_Marl_Format, invalid partition slot:%d\n", slot);
        return JEKT_E_PARTITION_SETUP;
    }
    if (!folder_table)
        return JEKT_E_EMPTY_FOLDER_NAME;
    int rc = read_folder_table(static_cast<const uint8_t *>(folder_table), g, &plans);
    if (rc != 0) {
        log_error("[ERROR]CL_Marl_Format, make_root_dir failed\n");
        return rc;
    }
    if ((rc = format_partition(work, slot_type(*disk, slot) == kTypeFat32Lba)) != 0) {
        log_error("[ERROR]CL_Marl_Format, format_partition failed\n");
        return rc;
    }
    if ((rc = create_root_folder(work, plans)) != 0) {
        log_error("[ERROR]CL_Marl_Format, make_root_dir failed\n");
        return rc;
    }
    if ((rc = backup_dir_clusters_count(work, plans)) != 0) {
        log_error("[ERROR]CL_Marl_Format, backup_dir_clusters_count failed\n");
        return rc;
    }
    return 0;
}

} // namespace
