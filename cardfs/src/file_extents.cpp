#include "file_extents.h"

#include <algorithm>
#include <cstring>

namespace jekt {
namespace {

// Appends a run, joining it to the one before when both are read the same
// way and follow each other in the file and on the device. False when `out`
// is full.
bool add_run(stFILE_EXTENT *out, int max, int *count, uint64_t file_offset, uint64_t length, uint64_t device_offset,
             bool on_device) {
    if (*count > 0) {
        stFILE_EXTENT &last = out[*count - 1];
        const bool last_on_device = last.flags & JEKT_EXTENT_ON_DEVICE;
        if (last.file_offset + last.length == file_offset && last_on_device == on_device &&
            (!on_device || last.device_offset + last.length == device_offset)) {
            last.length += length;
            return true;
        }
    }
    if (*count >= max)
        return false;
    stFILE_EXTENT run;
    std::memset(&run, 0, sizeof run);
    run.file_offset = file_offset;
    run.length = length;
    run.device_offset = on_device ? device_offset : 0;
    run.flags = on_device ? JEKT_EXTENT_ON_DEVICE : 0;
    out[(*count)++] = run;
    return true;
}

} // namespace

int file_extents(stPART &p, const stOPEN_FILE &rec, uint64_t offset, uint64_t length, stFILE_EXTENT *out, int max) {
    const uint64_t end = std::min<uint64_t>(rec.file->size, offset + std::min(length, UINT64_MAX - offset));
    const std::vector<uint32_t> &clusters = rec.chain.clusters;
    int count = 0;
    // The library's read stops where the chain does, so bytes past it are
    // left to that read, which says so.
    const uint64_t chained = std::min<uint64_t>(end, uint64_t(clusters.size()) * kClusterBytes);
    for (uint64_t pos = offset; pos < chained;) {
        const size_t index = size_t(pos / kClusterBytes);
        const uint64_t in_cluster = pos % kClusterBytes;
        const uint64_t n = std::min<uint64_t>(kClusterBytes - in_cluster, chained - pos);
        const uint64_t at = p.cluster_sector(clusters[index]) * kSectorSize + in_cluster;
        bool as_is;
        {
            std::lock_guard<std::mutex> io(p.disk->io_lock);
            as_is = p.disk->device && p.disk->device->stored_as_is(at, n);
        }
        if (!add_run(out, max, &count, pos, n, at, as_is))
            return count;
        pos += n;
    }
    const uint64_t rest_from = std::max(offset, chained);
    if (rest_from < end)
        add_run(out, max, &count, rest_from, end - rest_from, 0, false);
    return count;
}

} // namespace jekt
