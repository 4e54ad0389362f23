#include "read_ahead.h"

#include "file_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace jekt {
namespace {

// JEKT_READ_AHEAD=0 turns it off, for measuring what it gains.
bool read_ahead_on() {
    static const bool on = [] {
        const char *value = std::getenv("JEKT_READ_AHEAD");
        return !value || std::strcmp(value, "0") != 0;
    }();
    return on;
}

// Where a read that ended at `position` leaves the record.
void place_after_read(stOPEN_FILE &rec, int64_t position) {
    rec.position = int32_t(position);
    if (position > 0) {
        rec.chain.cur_cluster = rec.chain.clusters[size_t((position - 1) / kClusterBytes)];
        rec.chain.offset = uint32_t((position - 1) % kClusterBytes) + 1;
    }
}

// Bytes of consecutive clusters from `from` on, at most kReadAheadBytes.
uint32_t stretch_from(const stCLUS_CHAIN &chain, uint32_t from) {
    size_t index = from / kClusterBytes;
    uint32_t length = kClusterBytes - from % kClusterBytes;
    while (length < kReadAheadBytes && index + 1 < chain.clusters.size() &&
           chain.clusters[index + 1] == chain.clusters[index] + 1) {
        ++index;
        length += kClusterBytes;
    }
    return std::min(length, kReadAheadBytes);
}

bool inside(const stREAD_AHEAD &a, int64_t position) {
    return position >= a.start && position < a.start + int64_t(a.size);
}

bool holds(const stREAD_AHEAD &a, int64_t position, uint32_t size) {
    return position >= a.start && position + size <= a.start + int64_t(a.size);
}

int serve(stOPEN_FILE &rec, uint8_t *buffer, uint32_t size) {
    const stREAD_AHEAD &a = rec.ahead;
    const int64_t position = rec.position;
    const int64_t end = std::min<int64_t>(position + size, a.start + int64_t(a.size));
    const uint32_t n = uint32_t(std::max<int64_t>(end - position, 0));
    if (n > 0)
        std::memcpy(buffer, a.bytes.get() + (position - a.start), n);
    place_after_read(rec, position + n);
    return int(n);
}

// Fetches the stretch from the record's position (from its sector's start,
// so that the device gets whole sectors in one request). A failure leaves
// nothing fetched, so no old bytes can stand for the ones that failed.
bool fill(stPART &p, stOPEN_FILE &rec) {
    stREAD_AHEAD &a = rec.ahead;
    const int32_t position = rec.position;
    const uint32_t from = uint32_t(position) / kSectorSize * kSectorSize;
    uint32_t want = stretch_from(rec.chain, from);
    // Bytes past the file's end are never served: not worth fetching.
    if (const uint32_t size = rec.file->size; size > from)
        want = std::min(want, (size - from + kSectorSize - 1) / kSectorSize * kSectorSize);
    if (a.capacity < want) {
        a.bytes = std::make_unique_for_overwrite<uint8_t[]>(want);
        a.capacity = want;
    }
    a.size = 0;
    rec.position = int32_t(from);
    const int got = read_chain(p, rec, a.bytes.get(), want);
    rec.position = position;
    if (got < 0)
        return false;
    a.size = uint32_t(got);
    a.start = from;
    return true;
}

} // namespace

int read_ahead(stPART &p, stOPEN_FILE &rec, uint8_t *buffer, uint32_t size) {
    stREAD_AHEAD &a = rec.ahead;
    const int64_t position = rec.position;
    int n;
    if (position >= 0 && size > 0 && holds(a, position, size)) {
        n = serve(rec, buffer, size);
    } else if (!read_ahead_on() || position < 0 || size == 0 || size >= kReadAheadBytes ||
               uint32_t(position) / kClusterBytes >= rec.chain.clusters.size() ||
               (position != a.next && !inside(a, position))) {
        n = read_chain(p, rec, buffer, size);
    } else if (!fill(p, rec)) {
        n = -1;
    } else {
        // A stretch ends where the clusters stop following each other; the
        // rest of the read comes from beyond it, so no read is cut short.
        n = serve(rec, buffer, size);
        if (uint32_t(n) < size) {
            const int rest = read_chain(p, rec, buffer + n, size - uint32_t(n));
            n = rest < 0 ? -1 : n + rest;
        }
    }
    a.next = n < 0 ? -1 : rec.position;
    return n;
}

void drop_read_ahead(stOPEN_FILE &rec) {
    rec.ahead.size = 0;
    rec.ahead.next = -1;
}

} // namespace jekt
