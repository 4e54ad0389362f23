#include "mount.h"

#include "bytes.h"
#include "chain_audit.h"
#include "disk.h"
#include "entry.h"
#include "fat.h"
#include "folder.h"
#include "geometry.h"
#include "jekt.h"
#include "library.h"
#include "log.h"
#include "partition_table.h"
#include "read_only.h"
#include "volume_header.h"

#include <cstring>
#include <sanitizer/asan_interface.h>
#include <vector>

namespace jekt {
namespace {

constexpr uint32_t kMaxFolders = 9;

struct Ring {
    int32_t head = -1, tail = -1;
};

// First pass: where the ring of a folder's entry area starts and ends.
// `valid` holds a byte per slot, read through a plain pointer: a bit vector
// and its iterators took most of a mount in the unoptimised builds the
// fuzzer and the tests use.
Ring find_ring(const uint8_t *valid, int32_t n) {
    Ring r;
    int32_t first = -1, last = -1;
    for (int32_t k = 0; k < n; ++k)
        if (valid[k]) {
            if (first < 0)
                first = k;
            last = k;
        }
    if (first < 0)
        return r;
    if (!valid[0]) {
        r.head = first;
        r.tail = last;
        return r;
    }
    // The ring wraps: its newest files start at slot 0, its oldest follow the gap.
    int32_t gap = 0;
    while (gap < n && valid[gap])
        ++gap;
    r.tail = gap - 1;
    r.head = 0;
    for (int32_t k = gap; k < n; ++k)
        if (valid[k]) {
            r.head = k;
            break;
        }
    return r;
}

bool folder_fits(const stPART &p, const stFOLD &f) {
    return f.start_cluster >= 3 && f.max_files > 0 && f.max_files <= kMaxFilesPerFolder &&
           uint64_t(f.start_cluster) + f.clusters <= uint64_t(p.cluster_count) + 2 && f.n_fc_clusters > 0;
}

// The name a file is listed and opened by. A file without a name, or one
// whose name an older file of the folder has, would be out of reach by its
// name: it is named after its slot instead, and left as it is on the card.
std::string reachable_name(stFOLD &f, const std::string &name, uint32_t slot) {
    const bool unnamed = name.empty();
    if (!unnamed && !find_file_object(f, name))
        return name;
    const std::string alias = (unnamed ? std::string("unnamed") : name) + "~" + std::to_string(slot);
    log_error("[ERROR]damaged file /%s/%s: %s; listed by its slot\n", f.name.c_str(), alias.c_str(),
              unnamed ? "the entry holds no name" : "an older file of the folder has the same name");
    return alias;
}

// Second pass: the files of the ring, oldest first. An entry the mount
// cannot believe (undecodable, or a size the folder cannot hold) is reported
// and left on the card as it is: deleting it, as the dashcam's own mount
// does, would lose a recording over one damaged field.
// A ring over file data (a damaged folder table) holds thousands of such
// entries: the first are named one by one, the rest counted in one line.
void build_file_list(stFOLD &f, const uint8_t *area) {
    constexpr uint32_t kNamedDamage = 8;
    uint32_t damaged = 0;
    const uint32_t head = uint32_t(f.fe_hdr_index);
    for (int32_t i = 0; i < f.fe_valid_entries; ++i) {
        uint32_t slot = (head + uint32_t(i)) % f.n_fes_totals;
        const uint8_t *entry = area + size_t(slot) * kEntrySize;
        if (slot_state(entry) != SlotState::Valid)
            continue;
        DecodedEntry d;
        if (extract_file_entry(entry, &d) != 0) {
            if (++damaged <= kNamedDamage)
                log_error("[ERROR]damaged entry /%s slot %u: not a file entry (attribute 0x%x), kept on the card\n",
                          f.name.c_str(), slot, entry[kShortEntry + 11]);
            continue;
        }
        if (d.size == 0)
            log_info("[INFO]setup_folder_file_list, not committed file, file_name:%s\n", d.name.c_str());
        create_file_object(f, reachable_name(f, d.name, slot), d.first_cluster, slot, entry);
        uint64_t occupied = (uint64_t(d.size) + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
        if (f.free_space >= occupied) {
            f.free_space -= occupied;
            continue;
        }
        log_error("[ERROR]setup_folder_file_list, file does not fit the free space, kept on the card, file_name:%s\n",
                  d.name.c_str());
    }
    f.undecodable_entries = damaged;
    if (damaged > kNamedDamage)
        log_error("[ERROR]damaged entries /%s: %u more slots hold no file entry, kept on the card\n", f.name.c_str(),
                  damaged - kNamedDamage);
}

// Reclamation frees a file's clusters (last to first) before it clears its
// entry, so a power cut in between leaves the oldest file of its folder
// committed with a chain that runs into a free entry. Nothing else leaves a
// committed chain like that (close marks the end before it writes the size).
// Such a file was being deleted: finish that, before its free clusters are
// handed to another file. `stopped_at` is the free cluster the chain ran
// into: a torn table sector there may have kept clusters behind it in use.
int finish_interrupted_deletion(stPART &p, stFOLD &f, uint32_t *stopped_at) {
    auto oldest = oldest_file(f);
    if (!oldest || oldest->size == 0)
        return 0;
    stCLUS_CHAIN chain;
    chain.alloc();
    ChainWalk walk;
    int rc = construct_file_cluster_chain(p, f, oldest->first_cluster, chain, &walk);
    if (rc == JEKT_E_NO_CHAIN || (rc == 0 && walk.end != ChainEnd::Free))
        return 0;
    if (rc != 0)
        return rc;
    log_info("[INFO]setup_folder_file_list, finish interrupted deletion, file_name:%s\n", oldest->name.c_str());
    *stopped_at = walk.at;
    uint64_t freed = 0;
    rc = delete_file(p, f, oldest, &freed);
    if (rc == 0)
        f.free_space += (uint64_t(oldest->size) + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
    return rc;
}

} // namespace

int setup_partition_info(const char *volume, const std::shared_ptr<stDISK> &disk, std::shared_ptr<stPART> *out) {
    auto p = std::make_shared<stPART>();
    p->volume = volume ? std::string(volume).substr(0, 127) : std::string();
    p->kind = 1;
    p->disk = disk;
    p->first_sector = slot_first(*disk, 1);
    p->sectors = slot_sectors(*disk, 1);
    Geometry g = compute_geometry(p->sectors);
    p->fat_size = g.fat_sectors;
    p->data_start = g.data_start;
    p->cluster_count = g.clusters;
    // An empty slot or one past the disk end has no volume to read, and a
    // repair written there would land on something else. An image cut short
    // of its partition is still read while its tables are whole: the
    // recordings that lie wholly inside it can be copied off.
    const uint64_t end = uint64_t(p->first_sector) + p->sectors;
    const bool cut_short = end > disk->disk_size && disk_read_only(*disk) &&
                           uint64_t(p->first_sector) + p->data_start + kSectorsPerCluster <= disk->disk_size;
    if (g.clusters < 2 || (end > disk->disk_size && !cut_short) || p->first_sector == 0) {
        log_error("[ERROR]setup_partition_info, invalid partition, first sector:%d, sectors:%d\n", int(p->first_sector),
                  int(p->sectors));
        return JEKT_E_PARTITION_SETUP;
    }
    if (cut_short)
        log_error("[ERROR]damaged card: the device ends %llu sectors before its card file system partition does; "
                  "the recordings that lie past its end cannot be read\n",
                  (unsigned long long)(end - disk->disk_size));
    if (int rc = check_boot_sector(*p); rc != 0)
        return rc;
    *out = p;
    return 0;
}

namespace {

// A folder's entry area, read whole at mount. The buffer is kept for the
// thread's next mount and only grows: fresh pages for each mount, or for each
// folder of another size, took most of a mount's time. The address sanitizer
// still sees reads past the size asked: that tail stays poisoned.
uint8_t *entry_area_buffer(size_t bytes) {
    thread_local std::vector<uint8_t> area;
    ASAN_UNPOISON_MEMORY_REGION(area.data(), area.size());
    if (area.size() < bytes)
        area = std::vector<uint8_t>(bytes);
    ASAN_POISON_MEMORY_REGION(area.data() + bytes, area.size() - bytes);
    return area.data();
}

} // namespace

int setup_folder_file_list(stPART &p, stFOLD &f) {
    f.cached_entry_sector = -1;
    compute_folder_geometry(f);
    f.free_space = f.total_space;
    uint8_t *area = entry_area_buffer(size_t(f.n_fe_clusters) * kClusterBytes);
    int rc = read_sectors(*p.disk, f.n_fe_clusters * kSectorsPerCluster, area,
                          uint64_t(p.first_sector) + entry_sector(p, f, 0));
    if (rc != 0) {
        log_error("[ERROR]read_file_entry_sector, read_sectors failed, sector:%d\n",
                  int(p.first_sector + entry_sector(p, f, 0)));
        return rc;
    }
    thread_local std::vector<uint8_t> slots; // kept, like the area
    slots.resize(f.n_fes_totals);
    uint8_t *valid = slots.data();
    for (uint32_t k = 0; k < f.n_fes_totals; ++k)
        valid[k] = slot_state(area + size_t(k) * kEntrySize) == SlotState::Valid;
    Ring r = find_ring(valid, int32_t(f.n_fes_totals));
    f.fe_hdr_index = r.head;
    f.tail = r.tail;
    f.fe_valid_entries = ring_count(f, r.head, r.tail);
    log_info("[JEKT]SETUP, fold:%s, hdr:%d, tail:%d, count:%d, totals:%d\n", f.name.c_str(), f.fe_hdr_index, f.tail,
             f.fe_valid_entries, int(f.n_fes_totals));
    if (f.fe_valid_entries == 0) {
        log_info("[INFO]setup_folder_file_list, no file found\n");
        return 0;
    }
    build_file_list(f, area);
    log_info("[JEKT]SETUP, Folder:%s, n_free_space:%llu\n", f.name.c_str(), (unsigned long long)f.free_space);
    return 0;
}

namespace {

// A camera records its channels side by side, so a power cut can leave
// several recordings open, not only the newest. The chain of each ends in a
// cluster its entry reaches but the allocation table still marks free (its
// first, before any data): left so, that cluster would count as free and be
// handed to another file, and the two would share it. True when a chain was
// closed (the table must be read again).
bool close_older_open_chains(stPART &p, stFOLD &f, const std::shared_ptr<stFILE> &newest) {
    std::vector<std::shared_ptr<stFILE>> open;
    {
        std::lock_guard<std::mutex> lock(f.list_lock);
        for (const auto &file : f.files)
            if (file->size == 0 && file != newest)
                open.push_back(file);
    }
    bool closed = false;
    for (const auto &file : open) {
        stCLUS_CHAIN chain;
        chain.alloc();
        ChainWalk walk;
        const int rc = construct_file_cluster_chain(p, f, file->first_cluster, chain, &walk);
        if (rc == 0 && walk.end == ChainEnd::Free && close_open_chain(p, chain) == 0)
            closed = true;
    }
    return closed;
}

} // namespace

int setup_folder_fat_entry(stPART &p, stFOLD &f) {
    if (close_older_open_chains(p, f, newest_file(f))) {
        std::lock_guard<std::mutex> lock(p.fat_lock);
        p.fat_cached = -1;
    }
    for (int scan = 0;; ++scan) {
        int rc = count_content_entries(p, f);
        if (rc != 0)
            return rc;
        f.fc_tail_index = -1;
        auto newest = newest_file(f);
        if (!newest) {
            log_info("[INFO]setup_folder_fat_entry, get_last_file_object failed, folder:%s\n", f.name.c_str());
            return JEKT_I_NO_FILES;
        }
        stCLUS_CHAIN chain;
        chain.alloc();
        ChainWalk walk;
        rc = construct_file_cluster_chain(p, f, newest->first_cluster, chain, &walk);
        if (rc != 0 && rc != JEKT_E_NO_CHAIN) {
            log_error("[ERROR]setup_folder_fat_entry, construct_file_cluster_chain failed, folder:%s\n",
                      f.name.c_str());
            return rc;
        }
        // A recording cut by power loss ends in a free cluster: close it. A
        // damaged newest chain is left as it is; allocation then searches
        // the folder from its start.
        if (rc == 0 && walk.end == ChainEnd::Free && scan == 0 && close_open_chain(p, chain) == 0) {
            log_info("[INFO]setup_folder_fat_entry, file's FAT table has been update, have to rescan\n");
            std::lock_guard<std::mutex> lock(p.fat_lock);
            p.fat_cached = -1;
            continue;
        }
        if (rc == 0)
            f.fc_tail_index = int32_t(chain.clusters.back() - f.n_fc_start_cluster);
        f.free_space = uint64_t(f.free_clusters) * kSectorsPerCluster * kSectorSize;
        return 0;
    }
}

int setup_root_folder_info(stPART &p) {
    uint8_t fsinfo[512], root[512];
    int rc = read_sectors(*p.disk, 1, fsinfo, uint64_t(p.first_sector) + 1);
    if (rc != 0)
        return rc;
    const uint32_t count = le32(fsinfo + 4);
    if ((rc = check_folder_table(fsinfo, kMaxFolders)) != 0) {
        log_error("[ERROR]restore_dir_clusters_count, invalid dir's cluster count\n");
        return rc;
    }
    if ((rc = read_sectors(*p.disk, 1, root, p.cluster_sector(2))) != 0) {
        log_error("[ERROR]setup_root_folder, read_sectors failed\n");
        return rc;
    }
    int result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *e = root + 32 * i;
        if (e[0] == 0) {
            log_refusal("the folder table names %u folders, the root directory only %u", unsigned(count), unsigned(i));
            return JEKT_E_OPEN;
        }
        if (e[11] == 0x0F) {
            // Format never writes one for the names it accepts: not our card.
            log_error("[ERROR]extract_dir_entry, doesn't support LFN directory\n");
            return JEKT_E_OPEN;
        }
        auto f = std::make_unique<stFOLD>();
        size_t len = 0;
        while (len < 8 && e[len] != ' ' && e[len] != 0)
            ++len;
        f->name.assign(reinterpret_cast<const char *>(e), len);
        // A second folder of a name is reached by its place in the table.
        if (get_folder_object(p, f->name)) {
            const std::string alias = f->name + "~" + std::to_string(i);
            log_error("[ERROR]damaged folder /%s: the name appears more than once; this one (folder %u) is /%s\n",
                      f->name.c_str(), unsigned(i), alias.c_str());
            f->name = alias;
        }
        f->start_cluster = (uint32_t(le16(e + 20)) << 16) | le16(e + 26);
        f->type = e[11];
        f->clusters = le32(fsinfo + 8 + 4 * i);
        f->max_files = le32(fsinfo + 8 + 4 * count + 4 * i);
        f->handle = next_folder_handle();
        f->part = &p;
        compute_folder_geometry(*f);
        log_info("[JEKT]SETUP, Folder:%s, Max Files:%d, \n", f->name.c_str(), int(f->max_files));
        if (!folder_fits(p, *f)) {
            log_error("[ERROR]setup_root_folder_info, invalid folder geometry, folder:%s\n", f->name.c_str());
            return JEKT_E_OPEN;
        }
        stFOLD &folder = *f;
        {
            std::lock_guard<std::mutex> lock(p.folder_lock);
            p.folders.push_back(std::move(f));
        }
        if ((rc = setup_folder_file_list(p, folder)) != 0) {
            log_error("[ERROR]setup_root_folder_info, setup_folder_file_list failed\n");
            return rc;
        }
        uint32_t deletion_stopped_at = 0;
        if ((rc = finish_interrupted_deletion(p, folder, &deletion_stopped_at)) != 0) {
            log_error("[ERROR]setup_root_folder_info, finish_interrupted_deletion failed\n");
            return rc;
        }
        if ((rc = audit_folder_chains(p, folder, deletion_stopped_at)) != 0) {
            log_error("[ERROR]setup_root_folder_info, audit_folder_chains failed\n");
            return rc;
        }
        rc = setup_folder_fat_entry(p, folder);
        if (rc == JEKT_I_NO_FILES) {
            log_info("[INFO]setup_root_folder_info, setup_folder_fat_entry, no files existed\n");
        } else if (rc != 0) {
            log_error("[ERROR]setup_root_folder_info, setup_folder_fat_entry failed\n");
            return rc;
        }
        result = rc;
    }
    return result;
}

} // namespace jekt
