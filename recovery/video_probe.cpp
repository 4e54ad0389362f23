/*
 * Walks the length-prefixed NAL units from `at` and decides where one picture stops. Until a first
 * slice is seen, a unit that does not fit makes the probe Invalid and one cut short makes it
 * Incomplete. Once there is a slice, either merely ends the picture, and the result is Whole with
 * at least one entry in `ends`.
 */
#include "sample_probe.h"

#include "byte_source.h"
#include "nal_unit.h"

#include <algorithm>

namespace dashview::recovery {
namespace {

constexpr int kMaxUnits = 4096; // NAL units in one access unit

} // namespace

Probe ProbeVideo(ByteSource &source, uint64_t at, uint64_t end, const VideoShape &shape, std::vector<uint32_t> &ends,
                 bool &key) {
    ends.clear();
    key = false;
    const size_t n = size_t(shape.nal_length_size), header = shape.hevc ? 2 : 1;
    uint64_t p = at;
    NalInfo first;
    int64_t last_mb = -1;
    bool picture = false;
    for (int units = 0; units < kMaxUnits; ++units) {
        // The answer to a unit that does not fit: bytes after a picture may belong to something
        // else, so they do not undo it.
        const Probe open = picture ? Probe::Whole : Probe::Invalid;
        // At least one payload byte must follow the length field and header.
        if (p >= end || end - p <= n + header)
            return picture ? Probe::Whole : Probe::Incomplete;
        size_t got = 0;
        const uint8_t *d = source.bytes(p, n + 24, got);
        if (got <= n + header)
            return picture ? Probe::Whole : Probe::Incomplete;
        const uint64_t length = ReadBigEndian(d, int(n));
        if (length <= header || length > shape.max_nal)
            return open;
        const NalInfo info = ClassifyNal(d + n, size_t(std::min<uint64_t>(length, got - n)), shape);
        if (info.role == NalRole::Bad)
            return open;
        // Subtracting from `end` avoids overflow in a sum; the check above ensures that p + n lies
        // before `end`.
        const bool whole = length <= end - p - n;
        if (!whole)
            return picture ? Probe::Whole : Probe::Incomplete;
        // A NAL unit ends in its stop bit, never in a zero byte.
        const uint8_t *last = source.bytes(p + n + length - 1, 1, got);
        if (!got || *last == 0)
            return open;
        switch (info.role) {
        // p still stands before this unit, so the next picture's slice stays out of `ends`.
        case NalRole::FirstSlice:
            if (picture)
                return Probe::Whole; // the next picture begins
            picture = true;
            first = info;
            key = info.key;
            last_mb = info.first_mb;
            break;
        case NalRole::NextSlice:
            // The slices of one picture share its type and parameter set,
            // and follow one another down the picture.
            if (!picture || info.type != first.type || info.pps != first.pps ||
                (!shape.hevc && info.first_mb <= last_mb))
                return open;
            last_mb = info.first_mb;
            break;
        // A prefix unit after a slice already belongs to the next access unit.
        case NalRole::Prefix:
            if (picture)
                return Probe::Whole;
            break;
        case NalRole::Suffix:
            if (!picture)
                return Probe::Invalid;
            break;
        case NalRole::Bad:
            return open;
        }
        p += n + length;
        // Lengths count from `at` and include leading prefix units. With 4-byte length fields, a
        // prefix unit of 10 bytes and slices of 100 and 50 give 118 and 172.
        if (picture)
            ends.push_back(uint32_t(p - at));
    }
    // Reached only when the unit limit runs out.
    return picture ? Probe::Whole : Probe::Invalid;
}

} // namespace dashview::recovery
