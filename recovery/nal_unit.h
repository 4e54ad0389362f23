// What the first bytes of an H.264 or H.265 NAL unit say about its place in
// an access unit: the header's type and the start of a slice's header.
#pragma once

#include "sample_probe.h"

#include <cstddef>
#include <cstdint>

namespace dashview::recovery {

enum class NalRole {
    FirstSlice, // opens a picture
    NextSlice,  // continues one
    Prefix,     // parameter sets, SEI, delimiters: before a picture's slices
    Suffix,     // end of sequence or stream, filler, suffix SEI: after them
    Bad,        // no unit of this codec, or one a camera does not write
};

struct NalInfo {
    NalRole role = NalRole::Bad;
    int type = -1;
    bool key = false;
    unsigned pps = 0;
    int64_t first_mb = 0; // H.264 slices: their first macroblock
};

// `p` holds `available` bytes of the unit, header first.
NalInfo ClassifyNal(const uint8_t *p, size_t available, const VideoShape &shape);

// The first unsigned Exp-Golomb codes of the bytes after emulation
// prevention is removed; false when the bytes run out first.
bool ReadGolombs(const uint8_t *p, size_t available, int skip_bits, int count, uint64_t *out);

} // namespace dashview::recovery
