/*
 * Keeps a folder's file entries on the card, its ring state and its in-memory file list in step
 * while files are created, found and deleted. Entries are read and changed through a cache of one
 * sector, guarded with the ring by the entry lock; the file list has a lock of its own, and the
 * two are taken one after the other, not nested. Creating a file reserves a slot after the tail,
 * writes the entry there and then adds the object to the list. Deleting frees the clusters, clears
 * the entry, moves the head and drops the object from the list.
 */
#include "folder.h"

#include "bytes.h"
#include "disk.h"
#include "entry.h"
#include "fat.h"
#include "geometry.h"
#include "jekt.h"
#include "library.h"
#include "log.h"
#include "open_files.h"

#include <cstdio>
#include <cstring>

namespace jekt {
namespace {

// Writes the cached sector back to where it was loaded from, so a successful load_entry_sector
// must come first, under the same hold of the entry lock.
int write_entry_cache(stPART &p, stFOLD &f) {
    uint64_t sector = uint64_t(p.first_sector) + uint64_t(f.cached_entry_sector);
    int rc = write_sectors(*p.disk, 1, f.entry_cache, sector);
    if (rc != 0) {
        log_error("[ERROR]write_file_entry_sector, write_sectors failed, sector:%d\n", int(sector));
        f.cached_entry_sector = -1; // never keep what the card does not have
    }
    return rc;
}

} // namespace

// Counts the slots from head to tail, both included, across the wrap. With 1024 slots, head 1020
// and tail 3 give 1024 - 1020 + 3 + 1 = 8. A negative index means an empty ring.
int32_t ring_count(const stFOLD &f, int32_t head, int32_t tail) {
    if (head < 0 || tail < 0)
        return 0;
    return tail >= head ? tail - head + 1 : int32_t(f.n_fes_totals) - head + tail + 1;
}

uint32_t free_slots(stFOLD &f) {
    return uint32_t(ring_state(f).free);
}

// Takes the entry lock itself, so it must not be called with that lock held. fe_valid_entries is
// the span from head to tail, so cleared or damaged slots inside the ring count as used.
RingState ring_state(stFOLD &f) {
    std::lock_guard<std::mutex> lock(f.entry_lock);
    return {f.fe_hdr_index, f.tail, int(f.n_fes_totals - uint32_t(f.fe_valid_entries))};
}

// Splits the folder into entry clusters at its start and file clusters after them. Each entry
// cluster has 256 sectors of four entries.
void compute_folder_geometry(stFOLD &f) {
    f.file_entries_per_sct = 4;
    // Cluster numbers start at 2, so cluster 2 lies at offset 0 of the data area.
    f.sector_offset = (f.start_cluster - 2) * kSectorsPerCluster;
    // Both divisions round up, so the ring has at least max_files slots. For 1000 files, 250
    // sectors fit in one cluster and give 1024 slots; for 1025 files, 257 sectors need two
    // clusters and give 2048.
    uint32_t entry_sectors = (f.max_files + 3) / 4;
    f.n_fe_clusters = (entry_sectors + 255) / 256;
    f.n_fes_totals = f.n_fe_clusters * 256 * 4;
    f.n_fc_start_cluster = f.start_cluster + f.n_fe_clusters;
    // The test keeps the unsigned subtraction from wrapping when the entries take up the whole
    // folder.
    f.n_fc_clusters = f.clusters > f.n_fe_clusters ? f.clusters - f.n_fe_clusters : 0;
    f.total_space = uint64_t(f.n_fc_clusters) * kClusterBytes;
}

int load_entry_sector(stPART &p, stFOLD &f, uint32_t slot) {
    int64_t rel = int64_t(entry_sector(p, f, slot));
    if (f.cached_entry_sector == rel)
        return 0;
    int rc = read_sectors(*p.disk, 1, f.entry_cache, uint64_t(p.first_sector) + uint64_t(rel));
    // A failed read may leave the buffer half filled, so -1, which matches no sector, forces a
    // fresh read next time.
    f.cached_entry_sector = rc == 0 ? rel : -1;
    if (rc != 0)
        log_error("[ERROR]read_file_entry_sector, read_sectors failed, sector:%d\n", int(p.first_sector + rel));
    return rc;
}

// Reserves the slot after the tail for a new file. Only the ring in memory changes; the card is
// untouched until the entry is written. On failure the ring stays as it was.
int find_free_file_entry(stPART &p, stFOLD &f, uint32_t *slot) {
    std::lock_guard<std::mutex> lock(f.entry_lock);
    // An empty ring starts again at slot 0, with head and tail on the same slot.
    if (f.tail < 0) {
        *slot = 0;
        f.fe_hdr_index = f.tail = 0;
        f.fe_valid_entries = 1;
        return 0;
    }
    uint32_t next = (uint32_t(f.tail) + 1) % f.n_fes_totals;
    // An entry the mount could not decode is kept where it is (it may hold a
    // recording): the ring goes on past it, and it stays inside the ring.
    for (uint32_t skipped = 0;; ++skipped, next = (next + 1) % f.n_fes_totals) {
        int rc = load_entry_sector(p, f, next);
        if (rc != 0)
            return rc;
        const uint8_t *entry = cached_entry(f, next);
        if (slot_state(entry) != SlotState::Valid)
            break;
        DecodedEntry kept;
        // An entry that decodes belongs to a real file, so the ring has met its oldest end and is
        // full. The skip count stops the search after one full round if every slot holds a damaged
        // entry.
        if (skipped + 1 >= f.n_fes_totals || extract_file_entry(entry, &kept) == 0) {
            log_error("[ERROR]find_free_file_entry, entry is valid, doesn't find free file entry, hdr:%d, tail:%d, "
                      "entry_index:%d\n",
                      f.fe_hdr_index, f.tail, int(next));
            return JEKT_E_RING_FULL;
        }
        log_info("[INFO]find_free_file_entry, damaged entry kept, slot:%d\n", int(next));
    }
    // The span is counted again instead of adding one, because the tail may have jumped over
    // damaged slots. With head 0, tail 4 and a damaged slot 5, the tail becomes 6 and the count 7.
    f.tail = int32_t(next);
    f.fe_valid_entries = ring_count(f, f.fe_hdr_index, f.tail);
    *slot = next;
    return 0;
}

// Builds a new entry with the current local time and stores it in a slot reserved by
// find_free_file_entry. The caller gets the same bytes in entry_out, which create_file_object can
// take to build the object.
int create_file_entry(stPART &p, stFOLD &f, const char *name, uint32_t first_cluster, uint32_t slot,
                      uint8_t *entry_out) {
    if (fill_file_entry(name, first_cluster, local_now(), entry_out) != 0) {
        log_error("[ERROR]create_file_entry, fill_file_entry failed\n");
        return JEKT_E_NAME_LENGTH;
    }
    int rc = write_file_entry(p, f, slot, entry_out);
    if (rc != 0)
        log_error("[ERROR]create_file_entry, write_file_entry failed\n");
    return rc;
}

// Changes one entry by rewriting its whole sector; loading it first keeps the three neighbouring
// entries. It takes the entry lock itself, so callers must not hold it.
int write_file_entry(stPART &p, stFOLD &f, uint32_t slot, const uint8_t *entry) {
    std::lock_guard<std::mutex> lock(f.entry_lock);
    int rc = load_entry_sector(p, f, slot);
    if (rc != 0) {
        log_error("[ERROR]write_file_entry, read_file_entry_sector failed, sector:%d\n",
                  int(p.first_sector + entry_sector(p, f, slot)));
        return rc;
    }
    // Skips the card write when the slot already holds the same bytes, for example when a file is
    // closed twice without change.
    if (std::memcmp(cached_entry(f, slot), entry, kEntrySize) == 0) {
        log_info("[INFO]write_file_entry, already written, index:%d\n", int(slot));
        return 0;
    }
    std::memcpy(cached_entry(f, slot), entry, kEntrySize);
    rc = write_entry_cache(p, f);
    if (rc != 0)
        log_error("[ERROR]write_file_entry, write_file_entry_sector failed, sector:%d\n",
                  int(p.first_sector + entry_sector(p, f, slot)));
    return rc;
}

// Clears one slot to zeros, keeping its neighbours. It takes the entry lock itself, like
// write_file_entry.
int write_file_entry_dirty(stPART &p, stFOLD &f, uint32_t slot) {
    std::lock_guard<std::mutex> lock(f.entry_lock);
    int rc = load_entry_sector(p, f, slot);
    if (rc != 0) {
        log_error("[ERROR]write_file_entry_dirty, read_file_entry_sector failed, sector:%d\n",
                  int(p.first_sector + entry_sector(p, f, slot)));
        return rc;
    }
    std::memset(cached_entry(f, slot), 0, kEntrySize);
    return write_entry_cache(p, f);
}

// Clears the entry on the card first; if that fails, ring and list stay as they are and the file
// is still known.
int delete_file_entry(stPART &p, stFOLD &f, const std::shared_ptr<stFILE> &file) {
    const int32_t slot = int32_t(file->entry_index);
    int rc = write_file_entry_dirty(p, f, uint32_t(slot));
    if (rc != 0) {
        log_error("[ERROR]delete_file_entry, write_file_entry_dirty failed\n");
        return rc;
    }
    {
        std::lock_guard<std::mutex> lock(f.entry_lock);
        // The head moves only when the oldest slot goes. A slot cleared further inside stays in
        // the ring as a gap, and the deletion still goes on and succeeds.
        if (slot != f.fe_hdr_index) {
            log_error("[ERROR]delete_file_entry, entry_index:%d is not header, fe_hdr_index:%d\n", slot,
                      f.fe_hdr_index);
        } else {
            // Removing the last slot empties the ring, which is marked by -1 for both head and
            // tail.
            if (f.fe_valid_entries == 1) {
                f.fe_hdr_index = f.tail = -1;
                f.fe_valid_entries = 0;
            } else if (f.fe_valid_entries > 1) {
                f.fe_hdr_index = (f.fe_hdr_index + 1) % int32_t(f.n_fes_totals);
                f.fe_valid_entries = ring_count(f, f.fe_hdr_index, f.tail);
            } else {
                log_error("[ERROR]delete_file_entry, fe_valid_entries is zero\n");
                f.fe_hdr_index = f.tail = -1;
            }
            log_info("[JEKT]DEL File, Folder:%s, File:%s, Start Clus:%d, File Entry:%d\n", f.name.c_str(),
                     file->name.c_str(), int(file->first_cluster), slot);
        }
    }
    bool was_oldest = false;
    std::shared_ptr<stFILE> new_oldest;
    {
        // Whether this was the oldest file must be found out before it is removed from the list.
        std::lock_guard<std::mutex> lock(f.list_lock);
        was_oldest = !f.files.empty() && f.files.front() == file;
        f.files.remove(file);
        if (!f.files.empty())
            new_oldest = f.files.front();
    }
    // Free slots left inside the ring (a creation that failed after reserving
    // its slot, a file deleted at mount) would otherwise keep the head behind
    // the oldest file for good, and the ring would fill up.
    if (was_oldest && new_oldest) {
        std::lock_guard<std::mutex> lock(f.entry_lock);
        int32_t head = int32_t(new_oldest->entry_index);
        // The new head must lie inside the present ring, so its span may not grow. With head 6,
        // tail 9 and a count of 4, an oldest file in slot 7 gives 3 and is accepted; slot 4 would
        // give 6 and is refused.
        if (f.tail >= 0 && head != f.fe_hdr_index && ring_count(f, head, f.tail) <= f.fe_valid_entries) {
            f.fe_hdr_index = head;
            f.fe_valid_entries = ring_count(f, head, f.tail);
        }
    }
    return 0;
}

int delete_file(stPART &p, stFOLD &f, const std::shared_ptr<stFILE> &file, uint64_t *freed) {
    char path[128];
    std::snprintf(path, sizeof path, "/%s/%s", f.name.c_str(), file->name.c_str());
    // From here on, each failing return must call abort_file_deletion first.
    begin_file_deletion(p, *file);
    stCLUS_CHAIN chain;
    chain.alloc();
    // A damaged chain frees only the clusters that can be believed to be
    // this file's: never another file's or another folder's.
    int rc = construct_file_cluster_chain(p, f, file->first_cluster, chain, nullptr);
    // JEKT_E_NO_CHAIN does not stop the deletion: the clusters collected so far are freed and the
    // entry is still cleared.
    if (rc != 0 && rc != JEKT_E_NO_CHAIN) {
        log_error("[ERROR]delete_file, construct_file_cluster_chain failed\n");
        abort_file_deletion(p, *file);
        return rc;
    }
    // The chain is cut to the clusters counted as the file's own, so those after them are not
    // freed.
    if (file->own_clusters < chain.clusters.size())
        chain.clusters.resize(file->own_clusters);
    if ((rc = delete_file_fat_entries(p, chain)) != 0) {
        log_error("[ERROR]delete_file, delete_file_fat_entries failed\n");
        abort_file_deletion(p, *file);
        return rc;
    }
    *freed = uint64_t(chain.clusters.size()) * kClusterBytes;
    // By now the clusters are free and reported through freed, even if clearing the entry fails.
    // The folder's free space is not changed in this function.
    if ((rc = delete_file_entry(p, f, file)) != 0) {
        log_error("[ERROR]delete_file, delete_file_entry failed\n");
        abort_file_deletion(p, *file);
        return rc;
    }
    // Called last, when the file is out of the list and no lock taken here is still held. The
    // length passed does not count the closing zero byte.
    if (CL_Marl_File_Delete_Cb cb = delete_callback())
        cb(file->fd, int(std::strlen(path)), path);
    return 0;
}

// Builds the object from a raw entry and appends it to the list. The object keeps a plain pointer
// to the folder, so the folder must outlive it.
std::shared_ptr<stFILE> create_file_object(stFOLD &f, const std::string &name, uint32_t first_cluster, uint32_t slot,
                                           const uint8_t *entry) {
    auto file = std::make_shared<stFILE>();
    file->name = name;
    file->first_cluster = first_cluster;
    file->entry_index = slot;
    std::memcpy(file->entry, entry, kEntrySize);
    file->size = le32(entry + kEntrySizeField);
    file->folder = &f;
    file->fd = next_file_handle();
    // The lock is taken only once the object is complete, so other threads cannot find it half
    // filled.
    std::lock_guard<std::mutex> lock(f.list_lock);
    f.files.push_back(file);
    return file;
}

// Compares names exactly, case included, and returns the first match, or null if there is none.
std::shared_ptr<stFILE> find_file_object(stFOLD &f, const std::string &name) {
    std::lock_guard<std::mutex> lock(f.list_lock);
    for (auto &file : f.files)
        if (file->name == name)
            return file;
    return nullptr;
}

// Takes the front of the list, since new objects are appended at the back; null when the folder
// has no files.
std::shared_ptr<stFILE> oldest_file(stFOLD &f) {
    std::lock_guard<std::mutex> lock(f.list_lock);
    return f.files.empty() ? nullptr : f.files.front();
}

std::shared_ptr<stFILE> newest_file(stFOLD &f) {
    std::lock_guard<std::mutex> lock(f.list_lock);
    return f.files.empty() ? nullptr : f.files.back();
}

// Searches the entries on the card from the head onwards and builds an object from the first valid
// one with this name. The file list is not checked, so a caller should try find_file_object first
// to avoid a second object for the same file.
std::shared_ptr<stFILE> generate_file_object(stPART &p, stFOLD &f, const std::string &name) {
    std::unique_lock<std::mutex> lock(f.entry_lock);
    if (f.fe_hdr_index < 0)
        return nullptr;
    const uint32_t last = (uint32_t(f.tail) + 1) % f.n_fes_totals;
    uint32_t slot = uint32_t(f.fe_hdr_index);
    for (uint32_t visited = 0; visited < f.n_fes_totals; ++visited, slot = (slot + 1) % f.n_fes_totals) {
        if (load_entry_sector(p, f, slot) != 0) {
            log_error("[ERROR]generate_file_object, read_file_entry_sector failed, sector:%d\n",
                      int(p.first_sector + entry_sector(p, f, slot)));
            return nullptr;
        }
        const uint8_t *entry = cached_entry(f, slot);
        if (slot_state(entry) == SlotState::Valid) {
            DecodedEntry d;
            if (extract_file_entry(entry, &d) != 0) {
                log_error("[ERROR]generate_file_object, invalid file entry\n");
                return nullptr;
            }
            if (d.name == name) {
                // The entry is copied because the cache may be loaded with another sector as soon
                // as the entry lock is released. Releasing it first also keeps it from being held
                // while create_file_object takes the list lock.
                uint8_t copy[kEntrySize];
                std::memcpy(copy, entry, kEntrySize);
                lock.unlock();
                auto file = create_file_object(f, d.name, d.first_cluster, slot, copy);
                if (!file)
                    log_error("[ERROR]generate_file_object, create_file_object failed\n");
                return file;
            }
        }
        if (slot == last)
            break;
    }
    log_error("[ERROR]generate_file_object, doesn't find file entry, reach last, entry_index:%d, %d, %d\n", int(slot),
              f.fe_hdr_index, f.tail);
    log_error("[ERROR]find_file_entry, doesn't find file entry\n");
    return nullptr;
}

// Returns a plain pointer that the partition still owns; it is good only as long as the folder
// stays in the partition's list.
stFOLD *get_folder_object(stPART &p, const std::string &name) {
    std::lock_guard<std::mutex> lock(p.folder_lock);
    for (auto &f : p.folders)
        if (f->name == name)
            return f.get();
    return nullptr;
}

} // namespace jekt
