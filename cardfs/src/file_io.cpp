/*
 * Moves file data between a caller's buffer and the card through an open-file record, which holds
 * the position, the clusters known so far and the current cluster. Writing and reading both turn
 * the position into a cluster index and an offset, extend the cluster list when the position
 * reaches its end, and pass the bytes to one sector-level transfer routine. Writing takes new
 * clusters out of the folder's free space, while reading finds them by following the FAT. A
 * written file's size stays in memory until closing ends the chain and then stores the file's
 * entry.
 */
#include "file_io.h"

#include "bytes.h"
#include "disk.h"
#include "entry.h"
#include "fat.h"
#include "folder.h"
#include "jekt.h"
#include "log.h"
#include "read_ahead.h"
#include "reclaim.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace jekt {
namespace {

// Moves `length` bytes at `offset` of a cluster; partial sectors go through a
// sector buffer of their own, whole sectors straight to or from the caller.
int transfer_cluster(stPART &p, uint32_t cluster, uint32_t offset, uint8_t *data, uint32_t length, bool write) {
    uint64_t sector = p.cluster_sector(cluster) + offset / kSectorSize;
    uint32_t in_sector = offset % kSectorSize, done = 0;
    // Writes need the read message too, because a partial sector is read before it is written
    // back.
    const char *read_fail = write ? "[ERROR]write_cluster, read_sectors failed, sector:%d\n"
                                  : "[ERROR]read_cluster, read_sectors failed, sector:%d\n";
    while (done < length) {
        uint32_t left = length - done;
        // One call covers the whole run of full sectors. With 512-byte sectors, offset 700 and
        // length 1000 start at byte 188 of the second sector: 324 bytes go through the buffer, 512
        // go straight, and the last 164 use the buffer again.
        if (in_sector == 0 && left >= kSectorSize) {
            uint32_t count = left / kSectorSize;
            int rc = write ? write_sectors(*p.disk, count, data + done, sector)
                           : read_sectors(*p.disk, count, data + done, sector);
            if (rc != 0) {
                log_error(write ? "[ERROR]write_cluster, write_sectors failed, sector:%d\n" : read_fail, int(sector));
                return -1;
            }
            done += count * kSectorSize;
            sector += count;
            continue;
        }
        uint8_t buf[kSectorSize];
        uint32_t n = std::min(left, kSectorSize - in_sector);
        if (read_sectors(*p.disk, 1, buf, sector) != 0) {
            log_error(read_fail, int(sector));
            return -1;
        }
        // The sector was read first so that its bytes outside the written range go back unchanged.
        if (write) {
            std::memcpy(buf + in_sector, data + done, n);
            if (write_sectors(*p.disk, 1, buf, sector) != 0) {
                log_error("[ERROR]write_cluster, write_sectors failed, sector:%d\n", int(sector));
                return -1;
            }
        } else {
            std::memcpy(data + done, buf + in_sector, n);
        }
        done += n;
        ++sector;
        // Only the first sector can start in the middle; from here on the data lines up with
        // sector starts.
        in_sector = 0;
    }
    return int(done);
}

// Takes one cluster out of the folder's free space. The check and the subtraction share one lock,
// so two files growing in the same folder cannot both take the last cluster.
bool charge_cluster(stFOLD &f) {
    std::lock_guard<std::mutex> lock(f.space_lock);
    if (f.free_space < kClusterBytes) {
        log_error("[ERROR]write_file:invalid free space:%llu\n", (unsigned long long)f.free_space);
        return false;
    }
    f.free_space -= kClusterBytes;
    return true;
}

// Undoes charge_cluster when no cluster could be found after the space was already taken.
void refund_cluster(stFOLD &f) {
    std::lock_guard<std::mutex> lock(f.space_lock);
    f.free_space += kClusterBytes;
}

// The cluster that holds the write position, linking a new one at the end of
// the chain. 0 and the cluster, or -1.
int cluster_for_write(stPART &p, stOPEN_FILE &rec, uint32_t *cluster) {
    stFILE &file = *rec.file;
    stCLUS_CHAIN &chain = rec.chain;
    // The first write through a record uses the cluster the file already has, so nothing is
    // searched or linked, but that cluster is still charged to the folder. The size is cleared
    // only in the memory copy of the entry.
    if (!rec.wrote) {
        chain.alloc();
        chain.clusters.push_back(file.first_cluster);
        rec.position = 0;
        put32(file.entry + kEntrySizeField, 0);
        if (!charge_cluster(*file.folder))
            return -1;
        rec.wrote = true;
        *cluster = file.first_cluster;
        return 0;
    }
    const uint32_t index = uint32_t(rec.position) / kClusterBytes;
    if (index < chain.clusters.size()) {
        *cluster = chain.clusters[index];
        return 0;
    }
    // A position past the chain (after a seek) has no cluster: nothing is
    // written outside the file and nothing is linked from there.
    if (index > chain.clusters.size() || rec.position % kClusterBytes != 0) {
        log_error("[ERROR]write_file, position beyond the file's clusters, pos:%d\n", rec.position);
        return -1;
    }
    // From here the position is exactly at the end of the chain. With three clusters linked, that
    // is index 3 and offset 0; index 3 with offset 10 was refused above.
    if (chain.full()) {
        log_error("[ERROR]write_file, file size is over limit\n");
        return -1;
    }
    // The space is taken before the search, so every failure of the search has to give it back.
    if (!charge_cluster(*file.folder))
        return -1;
    uint32_t next = 0;
    if (get_next_free_cluster(p, *file.folder, chain.clusters.back(), &next) != 0) {
        refund_cluster(*file.folder);
        return -1;
    }
    chain.clusters.push_back(next);
    *cluster = next;
    return 0;
}

} // namespace

// Writes in chunks that end at a cluster boundary at the latest. A failure returns -1, not the
// bytes written so far, although position and size already include the finished chunks.
int write_file(stPART &p, stOPEN_FILE &rec, const uint8_t *buffer, uint32_t size) {
    drop_read_ahead(rec);
    stFILE &file = *rec.file;
    uint32_t written = 0;
    while (written < size) {
        // Checked again on each round, since each chunk may need another cluster.
        if (verify_fold_space_ex(p, *file.folder) != 0) {
            log_error("[ERROR]write_file, verify_fold_space_ex failed\n");
            return -1;
        }
        uint32_t cluster = 0;
        if (cluster_for_write(p, rec, &cluster) != 0)
            return -1;
        rec.chain.cur_cluster = cluster;
        // Worked out only after cluster_for_write, which sets the position to 0 on the first
        // write.
        const uint32_t offset = uint32_t(rec.position) % kClusterBytes;
        const uint32_t chunk = std::min(size - written, kClusterBytes - offset);
        // The const_cast is sound because transfer_cluster only reads from the buffer when its
        // write flag is true.
        int n = transfer_cluster(p, cluster, offset, const_cast<uint8_t *>(buffer + written), chunk, true);
        if (n < 0) {
            log_error("[ERROR]write_file, write_cluster failed, cluster_no:%d\n", int(cluster));
            return -1;
        }
        rec.chain.offset = offset + chunk;
        rec.position += int32_t(chunk);
        written += chunk;
        // The size grows only when the position passes it, so overwriting earlier bytes leaves it
        // alone. The entry copy follows here, and close_file puts it on the card.
        if (uint32_t(rec.position) > file.size) {
            file.size = uint32_t(rec.position);
            put32(file.entry + kEntrySizeField, file.size);
        }
    }
    return int(written);
}

int read_file(stPART &p, stOPEN_FILE &rec, uint8_t *buffer, uint32_t size) {
    return read_ahead(p, rec, buffer, size);
}

// Reads until the request is filled or the chain ends, and returns the bytes read. The file size
// is not looked at here: a caller that wants to stop at it must limit the request.
int read_chain(stPART &p, stOPEN_FILE &rec, uint8_t *buffer, uint32_t size) {
    stCLUS_CHAIN &chain = rec.chain;
    // A negative position means nothing has been read, written or sought yet, so the chain starts
    // from the file's first cluster.
    if (rec.position < 0) {
        if (chain.clusters.empty()) {
            chain.alloc();
            chain.clusters.push_back(rec.file->first_cluster);
        }
        chain.cur_cluster = rec.file->first_cluster;
        rec.position = 0;
    }
    uint32_t done = 0;
    while (done < size) {
        const uint32_t index = uint32_t(rec.position) / kClusterBytes;
        const uint32_t offset = uint32_t(rec.position) % kClusterBytes;
        if (index < chain.clusters.size()) {
            // The chain can be extended only from its last known cluster, at the very start of the
            // next one. A seek past the known clusters sets cur_cluster to 0, which ends the read
            // here.
            chain.cur_cluster = chain.clusters[index];
        } else if (chain.clusters.empty() || index > chain.clusters.size() || offset != 0 || chain.cur_cluster == 0 ||
                   chain.cur_cluster != chain.clusters.back()) {
            return int(done); // no cluster for this position
        } else {
            uint32_t value = 0;
            if (get_next_cluster(p, chain.cur_cluster, &value) != 0)
                return -1;
            // Only a link to another cluster lets the read go on; the other cases return what was
            // read so far, which can be 0.
            switch (classify_entry(value, p.cluster_count)) {
            case FatEntry::End:
                log_error("[ERROR]read_file, EOC:0x%x, total_bytes:%d\n", value, int(size - done));
                return int(done);
            case FatEntry::Free:
                log_error("[ERROR]read_file, free cluster:0x%x, total_bytes:%d\n", value, int(size - done));
                return int(done);
            case FatEntry::Invalid:
                log_error("[ERROR]read_file, invalid cluster:0x%x, total_bytes:%d\n", value, int(size - done));
                return int(done);
            case FatEntry::Next:
                break;
            }
            if (chain.full()) {
                log_error("[ERROR]read_file, file size is over limit\n");
                return -1;
            }
            // A new link is believed only if it lies in this folder's file area and is not in the
            // chain yet. Otherwise a damaged FAT could return another folder's data or keep the
            // read going in a circle.
            const stFOLD &f = *rec.file->folder;
            if (!in_content_area(f, value) ||
                std::find(chain.clusters.begin(), chain.clusters.end(), value) != chain.clusters.end()) {
                log_error("[ERROR]damaged file /%s/%s: chain leaves the folder's file area or loops at cluster %u\n",
                          f.name.c_str(), rec.file->name.c_str(), chain.cur_cluster);
                return -1;
            }
            chain.clusters.push_back(value);
            chain.cur_cluster = value;
        }
        uint32_t chunk = std::min(size - done, kClusterBytes - offset);
        // Clusters that follow each other on the card go in one transfer.
        size_t last = index;
        // Only clusters already in the list are joined. With clusters 10, 11, 12, 20 and a request
        // for all four, the first transfer takes 10 to 12 and the next round takes 20.
        while (chunk < size - done && last + 1 < chain.clusters.size() &&
               chain.clusters[last + 1] == chain.clusters[last] + 1) {
            ++last;
            chunk = std::min(size - done, chunk + kClusterBytes);
        }
        if (transfer_cluster(p, chain.cur_cluster, offset, buffer + done, chunk, false) < 0) {
            log_error("[ERROR]read_file, read_cluster failed, cluster_no:%d\n", int(chain.cur_cluster));
            return -1;
        }
        // The current cluster must be the last one read, because the next round looks up the
        // following link from it.
        if (last != index)
            chain.cur_cluster = chain.clusters[last];
        // Gives 1 to kClusterBytes: a read that ends on a cluster boundary leaves kClusterBytes,
        // not 0, just as write_file does.
        chain.offset = (offset + chunk - 1) % kClusterBytes + 1;
        rec.position += int32_t(chunk);
        done += chunk;
    }
    return int(done);
}

int seek_file(stOPEN_FILE &rec, int origin, int32_t offset) {
    if (rec.position < 0) {
        rec.position = 0;
        return 0;
    }
    // The sums are done in 64 bits so that a large offset cannot overflow before the clamp below.
    const int64_t size = rec.file->size;
    int64_t target;
    switch (origin & 0xFF) {
    case 2:
        target = size + offset;
        break;
    case 1:
        target = int64_t(rec.position) + offset;
        break;
    // Only this case refuses a target at or past the end. For a file of 1000 bytes, offset 1000
    // fails here, while origin 2 with offset 0 gives position 1000.
    default:
        target = offset < 0 ? 0 : offset;
        if (target >= size) {
            log_error("[ERROR]seek_file, SEEK_SET offset over the file length, offset:%d\n", int(offset));
            return -1;
        }
    }
    rec.position = int32_t(std::clamp<int64_t>(target, 0, INT32_MAX));
    const uint32_t index = uint32_t(rec.position) / kClusterBytes;
    rec.chain.offset = uint32_t(rec.position) % kClusterBytes;
    // A position past the known clusters leaves no current cluster; 0 can mark that because
    // cluster numbers start at 2.
    if (index < rec.chain.clusters.size()) {
        rec.chain.cur_cluster = rec.chain.clusters[index];
    } else {
        log_info("[INFO]setup_file_pos_on_cluster_pos, start cluster have to be registered\n");
        rec.chain.cur_cluster = 0;
    }
    return rec.position;
}

// Puts on the card what write_file kept in memory. Records not in mode 2 and files of size 0
// return success with nothing written.
int close_file(stPART &p, stOPEN_FILE &rec) {
    stFILE &file = *rec.file;
    if (rec.mode != 2 || file.size == 0)
        return 0;
    // An explicitly recorded last cluster wins over the end of the list; 0 means neither exists.
    uint32_t last = rec.chain.last ? rec.chain.last : rec.chain.clusters.empty() ? 0 : rec.chain.clusters.back();
    if (last == 0) {
        log_error("[ERROR]close_file, cluster chain is not setup\n");
        return JEKT_E_NO_CHAIN;
    }
    // The chain is ended before the entry is stored, so if this fails the entry on the card does
    // not get the new size.
    int rc = write_fat_entry(p, last);
    if (rc != 0) {
        log_error("[ERROR]close_file, write_fat_entry EOC failed\n");
        return rc;
    }
    stFOLD &f = *file.folder;
    put32(file.entry + kEntrySizeField, file.size);
    if ((rc = write_file_entry(p, f, file.entry_index, file.entry)) != 0) {
        log_error("[ERROR]close_file, write_file_entry failed\n");
        return rc;
    }
    const RingState ring = ring_state(f);
    log_info("[JEKT]-WR File, Folder:%s, File:%s, End Clus:%d, File Entry:%d, hdr:%d, tail:%d, free:%d\n",
             f.name.c_str(), file.name.c_str(), int(last), int(file.entry_index), ring.head, ring.tail, ring.free);
    return 0;
}

} // namespace jekt
