#include "sample_probe.h"

#include "byte_source.h"

#include <algorithm>

namespace dashview::recovery {
namespace {

uint32_t read_length(const uint8_t *p, int n) {
    return uint32_t(ReadBigEndian(p, n));
}

// first_mb_in_slice, the first Exp-Golomb code after the NAL header; the
// few bytes it spans cannot hold an emulation-prevention byte.
int64_t first_macroblock(const uint8_t *payload, size_t size) {
    size_t bits = std::min<size_t>(size, 6) * 8;
    auto bit = [&](size_t i) { return (payload[i / 8] >> (7 - i % 8)) & 1; };
    size_t zeros = 0;
    while (zeros < bits && !bit(zeros))
        ++zeros;
    if (zeros >= 24 || 2 * zeros + 1 > bits)
        return -1;
    uint64_t v = 0;
    for (size_t i = 0; i <= zeros; ++i)
        v = v << 1 | unsigned(bit(zeros + i));
    return int64_t(v) - 1;
}

enum class Nal { Slice, Prefix, Trailer, Bad };

Nal classify(uint8_t header) {
    if (header & 0x80)
        return Nal::Bad;
    switch (header & 31) {
    case 1:
    case 5:
        return Nal::Slice;
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
        return Nal::Prefix;
    case 10:
    case 11:
    case 12:
        return Nal::Trailer;
    default:
        return Nal::Bad;
    }
}

} // namespace

bool VideoCouldStart(const uint8_t *data, size_t available, const VideoShape &shape) {
    size_t n = size_t(shape.nal_length_size);
    if (available <= n)
        return true; // too little left to tell: the file ends inside it
    uint32_t length = read_length(data, shape.nal_length_size);
    Nal kind = classify(data[n]);
    if (length == 0 || length > shape.max_nal || kind == Nal::Bad || kind == Nal::Trailer)
        return false;
    return kind != Nal::Slice || first_macroblock(data + n + 1, std::min<size_t>(available - n - 1, length - 1)) == 0;
}

Probe ProbeVideo(const uint8_t *data, size_t available, const VideoShape &shape, std::vector<size_t> &ends, bool &key) {
    ends.clear();
    key = false;
    const size_t n = size_t(shape.nal_length_size);
    size_t at = 0;
    bool picture = false;
    for (;;) {
        if (available - at <= n)
            return picture ? Probe::Whole : Probe::Incomplete;
        uint32_t length = read_length(data + at, shape.nal_length_size);
        Nal kind = classify(data[at + n]);
        if (length == 0 || length > shape.max_nal || kind == Nal::Bad)
            return picture ? Probe::Whole : Probe::Invalid;
        bool whole = length <= available - at - n;
        // A NAL unit ends in its stop bit, never in a zero byte: a unit that
        // does reaches into the zeros a card leaves after the last write.
        if (whole && data[at + n + length - 1] == 0)
            return picture ? Probe::Whole : Probe::Invalid;
        if (kind == Nal::Slice) {
            int64_t mb = first_macroblock(data + at + n + 1, std::min<size_t>(available - at - n - 1, length - 1));
            if (mb < 0 || (shape.macroblocks && mb >= int64_t(shape.macroblocks)))
                return picture ? Probe::Whole : Probe::Invalid;
            if ((mb == 0) == picture) // a new picture, or a picture without its start
                return picture ? Probe::Whole : Probe::Invalid;
            if (!whole)
                return picture ? Probe::Whole : Probe::Incomplete;
            picture = true;
            key = key || (data[at + n] & 31) == 5;
            at += n + length;
            ends.push_back(at);
            continue;
        }
        if (picture && kind == Nal::Prefix)
            return Probe::Whole; // the next access unit begins
        if (!whole)
            return picture ? Probe::Whole : Probe::Incomplete;
        at += n + length;
        if (picture)
            ends.push_back(at);
    }
}

} // namespace dashview::recovery
