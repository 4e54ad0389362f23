/*
 * Tells a NAL unit's role from its header and, for slices, the first fields of the slice header.
 * ClassifyNal picks the codec's rules by shape.hevc; both sets start from a NalInfo whose role is
 * Bad and return it as soon as a check fails. Slice fields come from ReadGolombs, which reads them
 * through Bits. No state is kept between calls.
 */
#include "nal_unit.h"

#include <algorithm>

namespace dashview::recovery {
namespace {

constexpr size_t kHeaderBytes = 16; // enough for the slice header fields read here

class Bits {
public:
    // Emulation-prevention bytes (00 00 03) are not part of the syntax.
    Bits(const uint8_t *p, size_t n) {
        int zeros = 0;
        for (size_t i = 0; i < n && size_ < kHeaderBytes; ++i) {
            // 00 00 03 01 is stored as 00 00 01. The zero count starts again after a dropped byte,
            // so in 00 00 03 00 00 03 both 03 bytes go.
            if (zeros >= 2 && p[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = p[i] ? 0 : zeros + 1;
            bytes_[size_++] = p[i];
        }
    }
    bool bit(unsigned &v) {
        if (at_ >= size_ * 8)
            return false;
        v = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
        ++at_;
        return true;
    }
    bool skip(int n) {
        unsigned v;
        for (int i = 0; i < n; ++i)
            if (!bit(v))
                return false;
        return true;
    }
    // Counts the zeros before the first 1, then reads as many bits after it: 00101 has two zeros,
    // gives binary 101 = 5, and so the value 4. At most 31 zeros are accepted, which keeps values
    // below 2^32.
    bool golomb(uint64_t &v) {
        int zeros = 0;
        unsigned b = 0;
        while (bit(b) && !b)
            if (++zeros > 31)
                return false;
        // bit() leaves b alone when it fails, so b is still 0 here if the bytes ran out before a
        // 1.
        if (!b)
            return false;
        uint64_t value = 1;
        for (int i = 0; i < zeros; ++i) {
            if (!bit(b))
                return false;
            value = value << 1 | b;
        }
        v = value - 1;
        return true;
    }

private:
    uint8_t bytes_[kHeaderBytes] = {};
    size_t size_ = 0;
    size_t at_ = 0;
};

// An empty list of ids accepts any id.
bool known_pps(const VideoShape &shape, uint64_t pps) {
    return shape.pps_ids.empty() || std::find(shape.pps_ids.begin(), shape.pps_ids.end(), pps) != shape.pps_ids.end();
}

// nal_ref_idc must be zero for some types and non-zero for others.
NalInfo classify_h264(const uint8_t *p, size_t available, const VideoShape &shape) {
    NalInfo info;
    const unsigned ref = (p[0] >> 5) & 3, type = p[0] & 31;
    info.type = int(type);
    if (p[0] & 0x80)
        return info;
    switch (type) {
    case 1:
    case 5: {
        if (type == 5 && !ref)
            return info;
        uint64_t v[3];
        // The codes are the first macroblock, the slice type (0 to 9) and the parameter set id.
        // The bytes 65 88 80 give type 5, then 0, 7 and 0: a key picture's first slice, if id 0 is
        // known.
        if (!ReadGolombs(p + 1, available - 1, 0, 3, v) || v[1] > 9 || !known_pps(shape, v[2]))
            return info;
        // A macroblock count of 0 turns this check off.
        if (shape.macroblocks && v[0] >= shape.macroblocks)
            return info;
        info.first_mb = int64_t(v[0]);
        info.pps = unsigned(v[2]);
        info.key = type == 5;
        info.role = v[0] == 0 ? NalRole::FirstSlice : NalRole::NextSlice;
        return info;
    }
    case 7:
    case 8:
        info.role = ref ? NalRole::Prefix : NalRole::Bad;
        return info;
    case 6:
    case 9:
        info.role = ref ? NalRole::Bad : NalRole::Prefix;
        return info;
    case 13:
    case 14:
    case 15:
        info.role = NalRole::Prefix;
        return info;
    case 10:
    case 11:
    case 12:
        info.role = ref ? NalRole::Bad : NalRole::Suffix;
        return info;
    default:
        return info;
    }
}

// Two header bytes: no layer above the base one, a temporal layer, and the
// random-access pictures and parameter sets on the lowest.
NalInfo classify_hevc(const uint8_t *p, size_t available, const VideoShape &shape) {
    NalInfo info;
    if (available < 2 || (p[0] & 0x80))
        return info;
    const unsigned type = (p[0] >> 1) & 63, layer = ((p[0] & 1u) << 5) | (p[1] >> 3), tid = p[1] & 7u;
    info.type = int(type);
    if (layer != 0 || tid == 0)
        return info;
    const bool irap = type >= 16 && type <= 23;
    if ((irap || (type >= 32 && type <= 34)) && tid != 1)
        return info;
    if (type <= 9 || (type >= 16 && type <= 21)) {
        uint64_t pps = 0;
        // The first-slice flag comes before the id, and random-access pictures have one more flag
        // between them, hence 1 or 2 bits to skip. In 26 01 AF the type is 19, two bits are
        // skipped and the next 1 reads as id 0. Three bytes are also what the p[2] test below
        // needs.
        if (available < 3 || !ReadGolombs(p + 2, available - 2, irap ? 2 : 1, 1, &pps) || pps > 63 ||
            !known_pps(shape, pps))
            return info;
        info.pps = unsigned(pps);
        info.key = irap;
        info.role = (p[2] & 0x80) ? NalRole::FirstSlice : NalRole::NextSlice;
        return info;
    }
    // Type 39 must be taken here, since the range 36 to 40 below includes it. Types that match
    // neither branch stay Bad.
    if ((type >= 32 && type <= 35) || type == 39)
        info.role = NalRole::Prefix;
    else if (type >= 36 && type <= 40)
        info.role = NalRole::Suffix;
    return info;
}

} // namespace

// On failure, out may already hold the codes read before the bytes ran out, so use it only after
// true.
bool ReadGolombs(const uint8_t *p, size_t available, int skip_bits, int count, uint64_t *out) {
    Bits bits(p, available);
    if (!bits.skip(skip_bits))
        return false;
    for (int i = 0; i < count; ++i)
        if (!bits.golomb(out[i]))
            return false;
    return true;
}

NalInfo ClassifyNal(const uint8_t *p, size_t available, const VideoShape &shape) {
    // Both classifiers read p[0] without a check of their own.
    if (!available)
        return {};
    return shape.hevc ? classify_hevc(p, available, shape) : classify_h264(p, available, shape);
}

} // namespace dashview::recovery
