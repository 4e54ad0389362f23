/*
 * Reads, changes and follows the chains of the allocation table through the partition's single
 * cached sector. The functions that work on the table take fat_lock and then use load, peek and
 * flush, which expect it to be held; the lock is not recursive, so code holding it must not call
 * the locking functions. A change is made in the cached sector and must be flushed before load
 * brings in another one, or it is lost. New clusters come from a cursor that moves round the
 * folder's content area, and a chain is checked against that area as it is walked.
 */
#include "fat.h"

#include "bytes.h"
#include "disk.h"
#include "geometry.h"
#include "jekt.h"
#include "log.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace jekt {
namespace {

uint32_t table_sector(uint32_t cluster) {
    return kFatStart + cluster / kEntriesPerFatSector;
}
// A sector holds 128 entries of four bytes: cluster 300 lies in the table's third sector, at byte
// 176 (44 x 4).
uint8_t *entry_in_cache(stPART &p, uint32_t cluster) {
    return p.fat_cache + (cluster % kEntriesPerFatSector) * 4;
}
// The last clusters of a volume with N = 128 x F have no table entry.
bool has_entry(const stPART &p, uint32_t cluster) {
    return cluster / kEntriesPerFatSector < p.fat_size;
}

// Caller holds fat_lock. 0 or the read's code (the cache is then empty).
int load(stPART &p, uint32_t cluster) {
    uint32_t rel = table_sector(cluster);
    // fat_cached counts from the start of the partition, not of the disk, and is negative while
    // the cache is empty.
    if (p.fat_cached == rel)
        return 0;
    int rc = read_sectors(*p.disk, 1, p.fat_cache, uint64_t(p.first_sector) + rel);
    // A failed read may have overwritten part of the buffer, so the old sector number cannot be
    // kept either.
    p.fat_cached = rc == 0 ? rel : -1;
    if (rc != 0)
        log_error("[ERROR]read_fat_entry_sector, read_sectors failed, sector:%d\n", int(p.first_sector + rel));
    return rc;
}

// Caller holds fat_lock. A failed write empties the cache, so that it never
// holds a value the card does not have.
int flush(stPART &p) {
    if (p.fat_cached < 0)
        return 0;
    uint64_t sector = uint64_t(p.first_sector) + uint64_t(p.fat_cached);
    int rc = write_sectors(*p.disk, 1, p.fat_cache, sector);
    if (rc != 0) {
        log_error("[ERROR]write_fat_entry_sector, write_sectors failed, sector:%d\n", int(sector));
        p.fat_cached = -1;
    }
    return rc;
}

// Caller holds fat_lock. Reads the entry; a cluster without entry is in use.
int peek(stPART &p, uint32_t cluster, uint32_t *value) {
    if (!has_entry(p, cluster)) {
        *value = kEndOfChain;
        return 0;
    }
    int rc = load(p, cluster);
    if (rc == 0)
        *value = le32(entry_in_cache(p, cluster)) & kEntryMask;
    return rc;
}

// Caller holds fat_lock: the forward search of the allocation cursor.
int search_free(stPART &p, stFOLD &f, uint32_t *cluster, const char *failure) {
    const uint32_t n = f.n_fc_clusters;
    const bool known = f.fc_tail_index >= 0 && uint32_t(f.fc_tail_index) < n;
    // With 10 clusters and the cursor at 8, the positions tested are 9, 0, 1 and so on up to 7.
    // Without a usable cursor the search starts at 0 and covers the whole area.
    uint32_t pos = known ? (uint32_t(f.fc_tail_index) + 1) % (n ? n : 1) : 0;
    // The cursor's own cluster, allocated last, is not tested again.
    const uint32_t limit = n == 0 ? 0 : known ? n - 1 : n;
    for (uint32_t tested = 0; tested < limit; ++tested, pos = (pos + 1) % n) {
        uint32_t value = 0;
        int rc = peek(p, f.n_fc_start_cluster + pos, &value);
        if (rc != 0) {
            log_error("[ERROR]%s, read_file_entry_sector failed, sector:%d\n", failure,
                      int(p.first_sector + table_sector(f.n_fc_start_cluster + pos)));
            return rc;
        }
        if (value == 0 && has_entry(p, f.n_fc_start_cluster + pos)) {
            // Moving the cursor is what sets the cluster aside for now: its entry still reads 0,
            // but the next search starts behind it.
            f.fc_tail_index = int32_t(pos);
            *cluster = f.n_fc_start_cluster + pos;
            return 0;
        }
    }
    log_error("[ERROR]%s, doesn't find free fat entry, folder:%s\n", failure, f.name.c_str());
    return JEKT_E_NO_FREE_CLUSTER;
}

} // namespace

FatEntry classify_entry(uint32_t value, uint32_t clusters) {
    // The top four bits are dropped first, so 0x10000000 is free. On a volume of 1000 clusters,
    // 1001 is the last valid next cluster and 1002 is invalid; 1 and 0x0FFFFFF0 to 0x0FFFFFF7 are
    // invalid whatever the size.
    value &= kEntryMask;
    if (value == 0)
        return FatEntry::Free;
    if (value >= 0x0FFFFFF8)
        return FatEntry::End;
    if (value < 2 || value >= 0x0FFFFFF0 || value > clusters + 1)
        return FatEntry::Invalid;
    return FatEntry::Next;
}

int get_next_cluster(stPART &p, uint32_t cluster, uint32_t *value) {
    std::lock_guard<std::mutex> lock(p.fat_lock);
    int rc = peek(p, cluster, value);
    if (rc != 0)
        log_error("[ERROR]get_next_cluster, read_sectors failed\n");
    return rc;
}

int write_fat_entry(stPART &p, uint32_t cluster) {
    std::lock_guard<std::mutex> lock(p.fat_lock);
    if (!has_entry(p, cluster))
        return 0; // counts as in use already
    int rc = load(p, cluster);
    if (rc != 0) {
        log_error("[ERROR]write_fat_entry, read_fat_entry_sector failed\n");
        return rc;
    }
    // The comparison covers all 32 bits and a single end value: an entry of 0x0FFFFFFF also ends a
    // chain, but is rewritten here.
    if (le32(entry_in_cache(p, cluster)) == kEndOfChain) {
        log_info("[INFO]write_fat_entry, already written, 0x%x\n", cluster);
        return 0;
    }
    put32(entry_in_cache(p, cluster), kEndOfChain);
    rc = flush(p);
    if (rc != 0)
        log_error("[ERROR]write_fat_entry, write_fat_entry_sector failed\n");
    return rc;
}

int find_free_fcon_fat_entry(stPART &p, stFOLD &f, uint32_t *cluster) {
    std::lock_guard<std::mutex> lock(p.fat_lock);
    return search_free(p, f, cluster, "find_free_fcon_fat_entry");
}

int get_next_free_cluster(stPART &p, stFOLD &f, uint32_t current, uint32_t *cluster) {
    std::lock_guard<std::mutex> lock(p.fat_lock);
    int rc = search_free(p, f, cluster, "get_next_free_cluster");
    if (rc != 0)
        return rc;
    // The search may have left another table sector in the cache, so the one of `current` is
    // loaded again. The new cluster's own entry stays 0; until it is marked,
    // construct_file_cluster_chain reports the chain as ending Free. If this load fails, the
    // cursor has moved but nothing is linked, and the cluster can be found again a lap later.
    if ((rc = load(p, current)) != 0) {
        log_error("[ERROR]get_next_free_cluster, read_sectors failed\n");
        return rc;
    }
    put32(entry_in_cache(p, current), *cluster);
    if ((rc = flush(p)) != 0)
        log_error("[ERROR]get_next_free_cluster, write_sectors failed, sector:%d\n",
                  int(p.first_sector + table_sector(current)));
    return rc;
}

int write_folder_file_entry_fat_chain(stPART &p, uint32_t start, uint32_t count) {
    std::lock_guard<std::mutex> lock(p.fat_lock);
    for (uint32_t c = start; c < start + count; ++c) {
        // The cache gathers the changes of one sector and is written when the chain crosses into
        // the next, since load would overwrite them. Chaining 3 clusters from 100 stores 101, 102
        // and the end mark.
        if (p.fat_cached >= 0 && uint32_t(p.fat_cached) != table_sector(c) && flush(p) != 0) {
            log_error("[ERROR]write_folder_file_entry_fat_chain, write_fat_entry_sector failed\n");
            return JEKT_E_WRITE;
        }
        int rc = load(p, c);
        if (rc != 0) {
            log_error("[ERROR]write_folder_file_entry_fat_chain, read_fat_entry_sector failed\n");
            return rc;
        }
        put32(entry_in_cache(p, c), c + 1 == start + count ? kEndOfChain : c + 1);
    }
    if (flush(p) != 0) {
        log_error("[ERROR]write_folder_file_entry_fat_chain, write_fat_entry_sector failed\n");
        return JEKT_E_WRITE;
    }
    return 0;
}

bool in_content_area(const stFOLD &f, uint32_t cluster) {
    // The first test keeps the unsigned subtraction from wrapping. An area of 50 clusters from 100
    // accepts 100 to 149.
    return cluster >= f.n_fc_start_cluster && cluster - f.n_fc_start_cluster < f.n_fc_clusters;
}

std::string describe_chain(const stFOLD &f, const ChainWalk &walk) {
    char text[160];
    switch (walk.end) {
    case ChainEnd::BadFirst:
        std::snprintf(text, sizeof text, "first cluster %u lies outside the folder's file area (clusters %u to %u)",
                      walk.at, f.n_fc_start_cluster, f.n_fc_start_cluster + f.n_fc_clusters - 1);
        break;
    case ChainEnd::Leaves:
        std::snprintf(text, sizeof text, "chain leaves the folder's file area at cluster %u (next: %u)", walk.at,
                      walk.next);
        break;
    case ChainEnd::Loops:
        std::snprintf(text, sizeof text, "chain loops at cluster %u back to cluster %u", walk.at, walk.next);
        break;
    case ChainEnd::TooLong:
        std::snprintf(text, sizeof text, "chain longer than %u clusters", kChainCapacity);
        break;
    case ChainEnd::End:
    case ChainEnd::Free:
        return {};
    }
    return text;
}

namespace {

// A chain that grew as long as a file can be: it loops when a cluster comes
// back. Cuts the chain before the first repeat and names it.
bool cut_loop(stCLUS_CHAIN &chain, ChainWalk &w, uint32_t next) {
    std::unordered_set<uint32_t> seen;
    chain.clusters.push_back(next);
    // After walking 5, 6, 7, 6, 7 with 6 next, the first repeat is the 6 at index 3: the walk
    // reports 7 leading back to 6, and the chain keeps 5, 6, 7. The first insert cannot be a
    // repeat, so index i - 1 exists.
    for (size_t i = 0; i < chain.clusters.size(); ++i)
        if (!seen.insert(chain.clusters[i]).second) {
            w.at = chain.clusters[i - 1];
            w.next = chain.clusters[i];
            chain.clusters.resize(i);
            return true;
        }
    chain.clusters.pop_back();
    return false;
}

} // namespace

int construct_file_cluster_chain(stPART &p, const stFOLD &f, uint32_t first, stCLUS_CHAIN &chain, ChainWalk *walk) {
    ChainWalk local;
    ChainWalk &w = walk ? *walk : local;
    w = ChainWalk{};
    w.at = first;
    chain.cur_cluster = first;
    chain.offset = 0;
    chain.last = 0;
    chain.count = 0;
    if (!chain.allocated) {
        log_error("[ERROR]construct_file_cluster_chain, p_clus_chain mem is not allocated\n");
        return JEKT_E_NOMEM;
    }
    chain.clusters.clear();
    if (!in_content_area(f, first)) {
        w.end = ChainEnd::BadFirst;
        return JEKT_E_NO_CHAIN;
    }
    // Every cluster lies in the area, so a chain longer than the area repeats one.
    const uint32_t limit = std::min(kChainCapacity, f.n_fc_clusters);
    for (uint32_t cur = first;;) {
        chain.clusters.push_back(cur);
        chain.count = uint32_t(chain.clusters.size());
        w.at = cur;
        // A failed read returns with w.end still at its default End, so callers must test the
        // return code before they look at the walk.
        int rc = get_next_cluster(p, cur, &w.next);
        if (rc != 0)
            return rc;
        switch (classify_entry(w.next, p.cluster_count)) {
        case FatEntry::End:
            w.end = ChainEnd::End;
            break;
        case FatEntry::Free:
            w.end = ChainEnd::Free;
            break;
        case FatEntry::Invalid:
            w.end = ChainEnd::Leaves;
            break;
        // Loops are not looked for at each step, only once the walk has reached the limit; until
        // then a repeated cluster is simply appended.
        case FatEntry::Next:
            if (!in_content_area(f, w.next))
                w.end = ChainEnd::Leaves;
            else if (chain.count >= limit)
                w.end = cut_loop(chain, w, w.next) ? ChainEnd::Loops : ChainEnd::TooLong;
            else {
                cur = w.next;
                continue;
            }
        }
        // `last` is set for these two endings alone and stays 0 for a damaged chain, whose count
        // is taken again because cut_loop may have shortened the list.
        if (w.end == ChainEnd::End || w.end == ChainEnd::Free) {
            chain.last = cur;
            return 0;
        }
        chain.count = uint32_t(chain.clusters.size());
        return JEKT_E_NO_CHAIN;
    }
}

int close_open_chain(stPART &p, const stCLUS_CHAIN &chain) {
    // The chain must not be empty. One for which construct_file_cluster_chain returned 0 holds at
    // least its first cluster.
    const uint32_t last = chain.clusters.back();
    log_info("[INFO]construct_file_cluster_chain, meet free cluster before EOC, clus_no:0x%x, next_clus:0x0\n", last);
    int rc = write_fat_entry(p, last);
    if (rc != 0)
        log_error("[ERROR]construct_file_cluster_chain, write_fat_entry EOC failed\n");
    return rc;
}

int delete_file_fat_entries(stPART &p, const stCLUS_CHAIN &chain) {
    std::lock_guard<std::mutex> lock(p.fat_lock);
    bool dirty = false;
    // Freeing from the back keeps the front linked to the first cluster: if a write fails midway,
    // what remains is a shorter chain that runs into a free cluster, which
    // construct_file_cluster_chain still accepts.
    for (auto it = chain.clusters.rbegin(); it != chain.clusters.rend(); ++it) {
        uint32_t c = *it;
        if (!has_entry(p, c))
            continue;
        // Successive clusters in the same table sector share one write; the pending sector must go
        // out before load replaces it.
        if (dirty && uint32_t(p.fat_cached) != table_sector(c)) {
            int rc = flush(p);
            if (rc != 0) {
                log_error("[ERROR]delete_file_fat_entries, write_sectors failed\n");
                return rc;
            }
            dirty = false;
        }
        int rc = load(p, c);
        if (rc != 0) {
            log_error("[ERROR]delete_file_fat_entries, read_sectors failed\n");
            return rc;
        }
        put32(entry_in_cache(p, c), 0);
        dirty = true;
    }
    if (dirty && flush(p) != 0) {
        log_error("[ERROR]delete_file_fat_entries, write_sectors failed\n");
        return JEKT_E_WRITE;
    }
    return 0;
}

int count_content_entries(stPART &p, stFOLD &f) {
    std::lock_guard<std::mutex> lock(p.fat_lock);
    // The lock spans the whole scan, so the functions here cannot change the table between two
    // counts. A failed read leaves partial counts.
    f.valid_clusters = f.free_clusters = f.other_clusters = 0;
    for (uint32_t i = 0; i < f.n_fc_clusters; ++i) {
        uint32_t c = f.n_fc_start_cluster + i, value = 0;
        int rc = peek(p, c, &value);
        if (rc != 0) {
            log_error("[ERROR]set_file_entry, read_file_entry_sector failed, sector:%d\n",
                      int(p.first_sector + table_sector(c)));
            return rc;
        }
        // peek answers end of chain for a cluster without a table entry, which would count as
        // valid, so this is tested first. After a full scan the three counters add up to
        // n_fc_clusters.
        if (!has_entry(p, c)) {
            ++f.other_clusters;
            continue;
        }
        switch (classify_entry(value, p.cluster_count)) {
        case FatEntry::Free:
            ++f.free_clusters;
            break;
        case FatEntry::Next:
        case FatEntry::End:
            ++f.valid_clusters;
            break;
        case FatEntry::Invalid:
            ++f.other_clusters;
            break;
        }
    }
    return 0;
}

} // namespace jekt
